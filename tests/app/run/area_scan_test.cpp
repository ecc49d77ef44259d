// The run over many areas on worker threads against the run on one thread: the same console
// output, standard error, exit code and result bytes, with areas of every size (empty, a few
// messages, more than a window of batches), a broken and a missing one, and a read that fails
// in the middle of an area.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/run/program.h"
#include "app/scan/parallel_scan.h"
#include "support/capture_exit.h"
#include "support/failing_read.h"
#include "support/jam_builder.h"
#include "support/temp_dir.h"

namespace {

constexpr int kAreas = 90;

int SizeOf(int area) {
  if (area % 23 == 0) return 0;
  if (area == 40) return 9000;  // spans many batches and the window of several workers
  return 3 + (area * 37) % 180;
}

struct Fixture {
  std::string dir, list;
  // Texts of areas 61 and 62 whose reads fail at an offset: two failures that a batch of
  // workers may hold at once.
  std::vector<std::pair<std::string, uint32_t>> failing;
};

Fixture MakeAreas() {
  Fixture f;
  f.dir = TempDir();
  std::string list;
  for (int area = 0; area < kAreas; ++area) {
    const std::string tag = "AREA." + std::to_string(area);
    const std::string path = f.dir + "/a" + std::to_string(area);
    list += tag + " " + path + "\n";
    if (area == 17) continue;  // no base yet
    if (area == 33) {
      for (const char* ext : {".JHR", ".JDT", ".JDX"}) WriteWholeFile(path + ext, "broken");
      continue;
    }
    JamBuilder b;
    for (int i = 0; i < SizeOf(area); ++i) {
      FixtureMessage m;
      m.from = (i + area) % 7 == 0 ? "Ivan Petrov" : "Sysop";
      m.to = "All";
      m.subject = "topic " + std::to_string(i % 11);
      m.text = "line " + std::to_string(i) + (i % 5 == 0 ? " unsubscribe\r" : "\r");
      m.date_written = 857545689u + static_cast<uint32_t>(i) * 60u;
      if (i % 41 == 3) m.attribute = 0x80000000u;  // deleted
      b.Add(m);
    }
    b.Write(path);
    if (area == 61 || area == 62) {
      f.failing.emplace_back(b.PathOf(JamFile::kJdt), b.TextOffset(SizeOf(area) / 2));
    }
  }
  f.list = f.dir + "/areas.lst";
  WriteWholeFile(f.list, list);
  return f;
}

struct AreaRun {
  std::string script;
  std::string result;  // /RI, /RF or /RJ
  std::vector<std::string> options;
  bool fail_read = false;
};

struct Outcome {
  ChildResult child;
  std::string results;
};

Outcome RunWith(const Fixture& f, const AreaRun& r, int workers, const std::string& name) {
  const std::string script = f.dir + "/" + name + ".scr";
  WriteWholeFile(script, r.script + "\r\n");
  const std::string result = f.dir + "/" + name + "w" + std::to_string(workers);
  std::vector<std::string> args = {"--areas=" + f.list, "/SF" + script, r.result + result, "/NA"};
  args.insert(args.end(), r.options.begin(), r.options.end());
  Outcome o;
  o.child = RunAndCapture([&] {
    if (r.fail_read) new FailingRead(f.failing);
    TrawlexMain(args, RunOptions::WithScanWorkers(workers));
  });
  const size_t time_line = o.child.out.rfind("Time : ");
  if (time_line != std::string::npos) o.child.out.erase(time_line);
  if (r.result == "/RJ") {
    // The creation and processing stamps follow the clock; the messages must be the same.
    const ParsedBase copy = ReadFixtureBase(result);
    for (const std::string& problem : copy.problems) ADD_FAILURE() << problem;
    for (const ParsedMessage& m : copy.messages) {
      for (const ParsedSubfield& s : m.subfields) o.results += s.data + "|";
      o.results += m.text + "\n";
    }
  } else {
    o.results = ReadWholeFile(result);
  }
  return o;
}

TEST(AreaScanTest, EveryNumberOfWorkersGivesTheSameRun) {
  const Fixture f = MakeAreas();
  const AreaRun runs[] = {
      {"BODY(\"unsubscribe\")", "/RI", {}},
      {"FROM(\"ivan\")", "/RF", {"/NP"}},
      {"BODY(\"unsubscribe\")&FROM(\"ivan\")", "/RJ", {"/NM"}},
      {"BODY(\"unsubscribe\")", "/RI", {"/BACK", "/MSG50", "/MAX300"}},
      {"BODY(\"line\")", "/RF", {"/NP"}, true},
  };
  int n = 0;
  for (const AreaRun& r : runs) {
    SCOPED_TRACE(r.script + " " + r.result);
    const std::string name = "run" + std::to_string(n++);
    const Outcome one = RunWith(f, r, 0, name);
    // Area 33 is the first that cannot be read: its code is the exit code.
    EXPECT_EQ(one.child.exit_code, 4) << one.child.out << one.child.err;
    if (r.fail_read) {
      // Each failing area is named with its own file.
      EXPECT_NE(one.child.err.find("AREA.61: "), std::string::npos) << one.child.err;
      EXPECT_NE(one.child.err.find("/a62.JDT"), std::string::npos) << one.child.err;
    }
    EXPECT_NE(one.results, "");
    for (int workers : {1, 3, 7}) {
      const Outcome many = RunWith(f, r, workers, name);
      EXPECT_EQ(many.child.exit_code, one.child.exit_code) << workers;
      EXPECT_EQ(many.child.out, one.child.out) << workers;
      EXPECT_EQ(many.child.err, one.child.err) << workers;
      EXPECT_TRUE(many.results == one.results) << workers << " workers: results differ";
    }
  }
}

}  // namespace
