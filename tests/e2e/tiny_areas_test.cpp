// Runs over thousands of tiny areas, where the bases are probed on threads and the probes kept
// open for the scan: every kind of area (ready, without a base yet, purged, broken, half made)
// in turn, on one thread and on many, under descriptor limits that keep all, some or none of
// the probes open, with a signal while the probes run. Each must give what one thread gives
// without a limit, byte for byte. And the results that would write a file of one of many
// bases of a folder (which is listed once instead of asking for each name) are refused.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "app/run/program.h"
#include "app/run/run_options.h"
#include "lib/file_ops.h"
#include "support/capture_exit.h"
#include "support/jam_builder.h"
#include "support/temp_dir.h"

namespace {

// Far beyond any of these runs, even under a sanitizer on a loaded machine of two cores.
constexpr unsigned kDeadlineSeconds = 300;
constexpr int kAreas = 1400;
constexpr int kWorkerCounts[] = {0, 1, 3, 8};

enum Kind { kReady, kMissing, kBroken, kEmpty, kHalf };
// The kinds in turn: ready areas between each of the others.
constexpr Kind kCycle[] = {kReady, kMissing, kReady, kBroken, kReady, kEmpty, kHalf};
constexpr int kCycleLength = sizeof kCycle / sizeof kCycle[0];

FixtureMessage Message(int i) {
  FixtureMessage m;
  m.from = i % 3 == 0 ? "Ivan Petrov" : "Sysop";
  m.to = "All";
  m.subject = "topic " + std::to_string(i % 7);
  m.text = "Hello,\rmessage " + std::to_string(i) + " of the area\r";
  m.date_written = 857545689u + static_cast<uint32_t>(i) * 60u;
  return m;
}

struct TinyAreas {
  std::string dir, list, script;
};

// kAreas areas of the kinds in turn in one folder, and their list.
TinyAreas MakeTinyAreas() {
  TinyAreas t;
  t.dir = TempDir();
  std::string list;
  for (int k = 0; k < kAreas; ++k) {
    const std::string path = t.dir + "/a" + std::to_string(k);
    list += "AREA." + std::to_string(k) + " " + path + "\n";
    JamBuilder b;
    switch (kCycle[k % kCycleLength]) {
      case kReady:
        for (int i = 0; i < 1 + k % 4; ++i) b.Add(Message(k + i));
        b.Write(path);
        break;
      case kMissing:
        break;
      case kBroken:
        for (const char* ext : {".JHR", ".JDT", ".JDX"}) WriteWholeFile(path + ext, "broken");
        break;
      case kEmpty:
        b.Write(path);  // a header and an empty index
        break;
      case kHalf:
        b.Add(Message(k));
        b.Write(path);
        b.RemoveFile(JamFile::kJdx);
        break;
    }
  }
  t.list = t.dir + "/areas.lst";
  WriteWholeFile(t.list, list);
  t.script = t.dir + "/s.scr";
  WriteWholeFile(t.script, "FROM(\"Ivan\")|BODY(\"message 4\")\r\n");
  return t;
}

// Raises a signal at the program itself at the n-th open of a file of a base (on whichever
// thread opens it).
class SignalAtOpen : public FileOps {
 public:
  SignalAtOpen(int n, int sig) : left_(n), sig_(sig) { SetFileOps(this); }
  int Open(const char* path, int flags, mode_t mode) override {
    const std::string name = path;
    if (name.size() > 4 && name.compare(name.size() - 4, 2, ".J") == 0 && --left_ == 0) {
      kill(getpid(), sig_);
    }
    return FileOps::Open(path, flags, mode);
  }

 private:
  std::atomic<int> left_;
  int sig_;
};

struct TinyRun {
  rlim_t descriptors = 0;  // the child's descriptor limit (0: as it is)
  int signal_at_open = 0;  // raise SIGTERM at this open of a base file (0: never)
};

struct Outcome {
  int exit_code = -1;
  std::string out, err, results;
};

Outcome RunOn(const TinyAreas& t, const std::string& result_option, int workers, const TinyRun& r,
              const std::string& name) {
  const std::string result = t.dir + "/" + name;
  ChildResult child = RunAndCapture([&] {
    alarm(kDeadlineSeconds);
    if (r.descriptors != 0) {
      const rlimit limit{r.descriptors, r.descriptors};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (r.signal_at_open != 0) new SignalAtOpen(r.signal_at_open, SIGTERM);
    TrawlexMain({"--areas=" + t.list, "/SF" + t.script, "/NP", result_option + result, "/NA"},
                RunOptions::WithScanWorkers(workers));
  });
  Outcome o;
  o.exit_code = child.exit_code;
  o.out = child.out.substr(0, child.out.rfind("Time : "));
  o.err = child.err;
  for (std::string* text : {&o.out, &o.err}) {
    for (size_t at; (at = text->find(result)) != std::string::npos;) {
      text->replace(at, result.size(), "RESULT");
    }
  }
  o.results = ReadWholeFile(result);
  return o;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST(TinyAreasTest, EveryKindOfTinyAreaGivesWhatOneThreadGives) {
  const TinyAreas t = MakeTinyAreas();
  for (const char* result : {"/RI", "/RF"}) {
    SCOPED_TRACE(result);
    const Outcome one = RunOn(t, result, 0, TinyRun{}, "one");
    // The first unreadable area is one that is no JAM base (code 4).
    EXPECT_EQ(one.exit_code, 4) << one.err;
    const int per_kind = kAreas / kCycleLength;
    EXPECT_EQ(Count(one.err, "; area skipped\n"), static_cast<size_t>(2 * per_kind));
    EXPECT_EQ(Count(one.err, " isn't a JAM base !; area skipped\n"), static_cast<size_t>(per_kind));
    EXPECT_NE(one.out.find(std::to_string(3 * per_kind) + " area(s) searched\n" +
                           std::to_string(per_kind) + " area(s) without a base yet skipped\n" +
                           std::to_string(per_kind) + " area(s) without messages skipped\n" +
                           std::to_string(2 * per_kind) + " area(s) not readable\n"),
              std::string::npos)
        << one.out;
    EXPECT_NE(one.results, "");
    // All probes kept open, some of them (the rest opened again by the scan), none.
    for (rlim_t limit : {rlim_t{0}, rlim_t{300}, rlim_t{48}}) {
      for (int workers : kWorkerCounts) {
        if (limit == 0 && workers == 0) continue;
        SCOPED_TRACE("descriptor limit " + std::to_string(limit) + ", " + std::to_string(workers) +
                     " workers");
        TinyRun r;
        r.descriptors = limit;
        const Outcome o = RunOn(t, result, workers, r, "many");
        EXPECT_EQ(o.exit_code, one.exit_code);
        EXPECT_EQ(o.out, one.out);
        EXPECT_EQ(o.err, one.err);
        EXPECT_TRUE(o.results == one.results) << "results differ";
      }
    }
  }
}

// A signal while the bases are probed on their threads, or opened ahead of the scan, is the
// main thread's: the run ends by it, with the results so far the start of those of the whole
// run.
TEST(TinyAreasTest, ASignalWhileTheBasesAreProbedEndsTheRun) {
  const TinyAreas t = MakeTinyAreas();
  const Outcome full = RunOn(t, "/RI", 0, TinyRun{}, "full");
  ASSERT_EQ(full.exit_code, 4) << full.err;
  // With the probes kept, and with bases opened ahead during the scan.
  for (rlim_t limit : {rlim_t{0}, rlim_t{300}}) {
    for (int workers : kWorkerCounts) {
      // The opens of the probes are some 3,200; those of the scan after them (opened again
      // under the limit).
      for (int at : {1, 700, 2000, limit == 0 ? 3000 : 4500}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, signal at open " + std::to_string(at) +
                     ", descriptor limit " + std::to_string(limit));
        TinyRun r;
        r.descriptors = limit;
        r.signal_at_open = at;
        const Outcome o = RunOn(t, "/RI", workers, r, "cut");
        EXPECT_EQ(o.exit_code, 128 + SIGTERM) << o.err;
        EXPECT_LT(o.results.size(), full.results.size());
        EXPECT_TRUE(full.results.compare(0, o.results.size(), o.results) == 0)
            << "not the start of the full results";
        EXPECT_TRUE(full.err.compare(0, o.err.size(), o.err) == 0) << o.err;
      }
    }
  }
}

// In a folder of many bases (listed once), a result is refused when it names a file of any
// of them: by a hard link or a symbolic link, by another spelling of the path, a lastread
// file, a file of the other case beside the base, a file a base's name links to, the files of
// a broken area; on one thread and on many, with the probes kept open or not.
TEST(TinyAreasTest, AResultOntoAFileOfAnyAreaOfAFolderIsRefused) {
  const std::string dir = TempDir();
  std::string list;
  for (int k = 0; k < 12; ++k) {
    const std::string path = dir + "/a" + std::to_string(k);
    list += "AREA." + std::to_string(k) + " " + path + "\n";
    JamBuilder b;
    b.Add(Message(k * 3));
    b.Write(path);
  }
  list += "BAD " + dir + "/bad\n";
  for (const char* ext : {".JHR", ".JDT", ".JDX"}) WriteWholeFile(dir + "/bad" + ext, "broken");
  WriteWholeFile(dir + "/areas.lst", list);
  WriteWholeFile(dir + "/s.scr", "FROM(\"Ivan\")\r\n");
  ASSERT_EQ(link((dir + "/a3.JDX").c_str(), (dir + "/hard.idx").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/a4.JDT").c_str(), (dir + "/sym.idx").c_str()), 0);
  WriteWholeFile(dir + "/a5.JLR", std::string(16, '\0'));
  WriteWholeFile(dir + "/a6.jhr", "another file beside the base");
  WriteWholeFile(dir + "/linked.idx", "a file a name of a base leads to");
  ASSERT_EQ(symlink((dir + "/linked.idx").c_str(), (dir + "/a7.jlr").c_str()), 0);
  const std::vector<std::string> refused = {
      dir + "/hard.idx",   dir + "/sym.idx",  dir + "/a5.JLR",  dir + "/a6.jhr",
      dir + "/linked.idx", dir + "/./a8.JHR", dir + "/bad.JDT", dir + "/a11.JDX",
  };
  for (rlim_t limit : {rlim_t{0}, rlim_t{48}}) {
    for (int workers : {0, 3}) {
      for (const std::string& name : refused) {
        SCOPED_TRACE(name + " on " + std::to_string(workers) + " workers, limit " +
                     std::to_string(limit));
        const std::string before = ReadWholeFile(name);
        ChildResult r = RunAndCapture([&] {
          alarm(kDeadlineSeconds);
          if (limit != 0) {
            const rlimit l{limit, limit};
            setrlimit(RLIMIT_NOFILE, &l);
          }
          TrawlexMain(
              {"--areas=" + dir + "/areas.lst", "/SF" + dir + "/s.scr", "/NP", "/RI" + name, "/NA"},
              RunOptions::WithScanWorkers(workers));
        });
        EXPECT_EQ(r.exit_code, 5);
        EXPECT_EQ(r.err, name + " is a file of the base being searched; not written\n");
        EXPECT_EQ(ReadWholeFile(name), before);
      }
      // A new file beside them is no file of a base.
      const std::string fresh = dir + "/found" + std::to_string(workers) + ".idx";
      ChildResult r = RunAndCapture([&] {
        alarm(kDeadlineSeconds);
        TrawlexMain(
            {"--areas=" + dir + "/areas.lst", "/SF" + dir + "/s.scr", "/NP", "/RI" + fresh, "/NA"},
            RunOptions::WithScanWorkers(workers));
      });
      EXPECT_EQ(r.exit_code, 4) << r.err;  // the broken area's code; the others searched
      EXPECT_NE(ReadWholeFile(fresh), "");
    }
  }
}

}  // namespace
