// Runs with --new=STATEFILE: each base is scanned past the mark earlier runs left, and the
// marks move by what was really scanned (to the end, past the last record finished when the
// run stopped, not at all for a base that could not be read or results that could not be
// written). Every run of the sequences is made on one thread and on workers.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run/program.h"
#include "app/scan/parallel_scan.h"
#include "e2e/run_trawlex.h"
#include "e2e/sample_base.h"
#include "lib/file_ops.h"
#include "support/capture_exit.h"
#include "support/failing_read.h"
#include "support/jam_builder.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace {

// Message i of every area: from Oskar when i % 3 == 2, else from Vera (whom the script finds).
FixtureMessage Numbered(int i) {
  FixtureMessage m;
  m.from = i % 3 == 2 ? "Oskar" : "Vera";
  m.to = "All";
  m.subject = "message " + std::to_string(i);
  m.text = "text " + std::to_string(i) + "\r";
  m.date_written = 857545689u + static_cast<uint32_t>(i) * 60u;
  return m;
}

std::string RealFolder(const std::string& dir) {
  char buf[PATH_MAX];
  return realpath(dir.c_str(), buf) != nullptr ? std::string(buf) : dir;
}

struct Area {
  std::string tag, path;
  int messages = 0;
  uint32_t base_msg_num = 1;

  // Writes the base anew with its messages 0 .. messages-1.
  void Write() const {
    JamBuilder b;
    b.base.base_msg_num = base_msg_num;
    for (int i = 0; i < messages; ++i) b.Add(Numbered(i));
    b.Write(path);
  }
  void Break() const {
    for (const char* ext : {".JHR", ".JDT", ".JDX"}) WriteWholeFile(path + ext, "not a base");
  }
};

struct Areas {
  std::string dir, list, script, state, result;
  std::vector<Area> areas;

  Area& operator[](const std::string& tag) {
    for (Area& a : areas) {
      if (a.tag == tag) return a;
    }
    std::abort();
  }
};

Areas MakeAreas(const std::map<std::string, int>& sizes) {
  Areas f;
  f.dir = TempDir();
  f.list = f.dir + "/areas.lst";
  f.script = f.dir + "/vera.scr";
  // In a folder that does not exist yet: a first run makes it.
  f.state = f.dir + "/cache/trawlex/mine.state";
  f.result = f.dir + "/found.idx";
  WriteWholeFile(f.script, "FROM(\"vera\")\r\n");
  std::string list;
  for (const auto& [tag, size] : sizes) {
    Area a{tag, f.dir + "/" + tag, size};
    a.Write();
    list += tag + " " + a.path + "\n";
    f.areas.push_back(a);
  }
  WriteWholeFile(f.list, list);
  return f;
}

struct Outcome {
  ChildResult child;
  std::string results;
};

Outcome RunNew(const Areas& f, const std::vector<std::string>& more, int workers) {
  std::vector<std::string> args = {
      "--areas=" + f.list, "/SF" + f.script, "/RI" + f.result, "/NA", "/NP", "--new=" + f.state};
  args.insert(args.end(), more.begin(), more.end());
  Outcome o;
  o.child = RunAndCapture([&] { TrawlexMain(args, RunOptions::WithScanWorkers(workers)); });
  o.results = ReadWholeFile(f.result);
  return o;
}

// The mark line of a base ("jam TAG PATH RECORDS BASEMSGNUM") without its kind, tag and path:
// "RECORDS BASEMSGNUM"; empty when the state file has none.
std::string MarkOf(const std::string& state_text, const std::string& tag, const std::string& path) {
  std::istringstream in(state_text);
  std::string line;
  const std::string head = "jam " + tag + " " + path + " ";
  while (std::getline(in, line)) {
    if (line.compare(0, head.size(), head) == 0) return line.substr(head.size());
  }
  return std::string();
}

// Index lines "N\tTAG\r\n" ("N\r\n" for the base of /BF, tag empty) of the messages of an area
// from..to (inclusive) that Vera wrote.
std::string VeraLines(const std::string& tag, int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i) {
    if (i % 3 != 2) lines += std::to_string(i) + (tag.empty() ? "" : "\t" + tag) + "\r\n";
  }
  return lines;
}

// A sequence of runs over three areas, each after a change of the bases: the results are the
// new messages only, and the marks what was scanned.
TEST(NewMessagesTest, EachRunFindsTheMessagesSinceTheLast) {
  struct Step {
    const char* what;
    void (*change)(Areas&);
    std::vector<std::string> options;
    int exit_code;
    std::string (*results)();
    std::map<std::string, std::string> marks;  // tag: "RECORDS BASEMSGNUM", "" none
    std::vector<std::string> notes;            // lines expected on standard error
  };
  const Step steps[] = {
      {"first run: everything is new",
       [](Areas&) {},
       {},
       1,
       [] {
         return VeraLines("A.ONE", 0, 4) + VeraLines("B.TWO", 0, 3) + VeraLines("C.SIX", 0, 5);
       },
       {{"A.ONE", "5 1"}, {"B.TWO", "4 1"}, {"C.SIX", "6 1"}},
       {}},
      {"nothing new",
       [](Areas&) {},
       {},
       0,
       [] { return std::string(); },
       {{"A.ONE", "5 1"}, {"B.TWO", "4 1"}, {"C.SIX", "6 1"}},
       {}},
      {"new messages in two areas",
       [](Areas& f) {
         f["A.ONE"].messages = 8;
         f["C.SIX"].messages = 8;
       },
       {},
       1,
       [] { return VeraLines("A.ONE", 5, 7) + VeraLines("C.SIX", 6, 7); },
       {{"A.ONE", "8 1"}, {"B.TWO", "4 1"}, {"C.SIX", "8 1"}},
       {}},
      {"a purged and a renumbered base are searched whole",
       [](Areas& f) {
         f["B.TWO"].messages = 2;
         f["C.SIX"].base_msg_num = 100;
       },
       {},
       1,
       [] { return VeraLines("B.TWO", 0, 1) + VeraLines("C.SIX", 0, 7); },
       {{"A.ONE", "8 1"}, {"B.TWO", "2 1"}, {"C.SIX", "8 100"}},
       {"trawlex: area B.TWO: the index shrank from 4 to 2 records since the last run; searched "
        "whole",
        "trawlex: area C.SIX: BaseMsgNum changed from 1 to 100 since the last run; searched "
        "whole"}},
      {"an unreadable area keeps its mark, the others move",
       [](Areas& f) {
         f["A.ONE"].messages = -1;  // broken
         f["B.TWO"].messages = 4;
       },
       {},
       4,
       [] { return VeraLines("B.TWO", 2, 3); },
       {{"A.ONE", "8 1"}, {"B.TWO", "4 1"}, {"C.SIX", "8 100"}},
       {}},
      {"stopped by /MAX: the mark moves past the last record finished",
       [](Areas& f) {
         f["A.ONE"].messages = 12;
         f["B.TWO"].messages = 9;
         f["C.SIX"].messages = 10;
       },
       {"/MAX4"},
       1,
       // A: 9 and 10 (8 and 11 are Oskar's); B: 4 and 6, the fourth match.
       [] { return VeraLines("A.ONE", 8, 11) + VeraLines("B.TWO", 4, 6); },
       {{"A.ONE", "12 1"}, {"B.TWO", "7 1"}, {"C.SIX", "8 100"}},
       {}},
      {"the next run goes on from there",
       [](Areas&) {},
       {},
       1,
       [] { return VeraLines("B.TWO", 7, 8) + VeraLines("C.SIX", 8, 9); },
       {{"A.ONE", "12 1"}, {"B.TWO", "9 1"}, {"C.SIX", "10 100"}},
       {}},
      {"an emptied area (made again by the tosser) goes back to no record seen",
       [](Areas& f) { f["B.TWO"].messages = 0; },
       {},
       0,
       [] { return std::string(); },
       {{"A.ONE", "12 1"}, {"B.TWO", "0 1"}, {"C.SIX", "10 100"}},
       {}},
      {"filled again past its old mark, with the same BaseMsgNum: all of it is new",
       [](Areas& f) { f["B.TWO"].messages = 11; },
       {},
       1,
       [] { return VeraLines("B.TWO", 0, 10); },
       {{"A.ONE", "12 1"}, {"B.TWO", "11 1"}, {"C.SIX", "10 100"}},
       {}},
  };
  for (int workers : {0, 3}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    Areas f = MakeAreas({{"A.ONE", 5}, {"B.TWO", 4}, {"C.SIX", 6}});
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.change(f);
      for (const Area& a : f.areas) {
        if (a.messages < 0) {
          a.Break();
        } else {
          a.Write();
        }
      }
      const Outcome o = RunNew(f, step.options, workers);
      EXPECT_EQ(o.child.exit_code, step.exit_code) << o.child.out << o.child.err;
      EXPECT_EQ(o.results, step.results());
      const std::string state = ReadWholeFile(f.state);
      for (const auto& [tag, mark] : step.marks) {
        EXPECT_EQ(MarkOf(state, tag, RealFolder(f.dir) + "/" + tag), mark) << tag << "\n" << state;
      }
      for (const std::string& note : step.notes) {
        EXPECT_NE(o.child.err.find(note + "\n"), std::string::npos) << o.child.err;
      }
      if (step.notes.empty() && step.exit_code < 2) {
        EXPECT_EQ(o.child.err, "");
      }
      if (f["A.ONE"].messages < 0) f["A.ONE"].messages = 12;  // repaired for the next step
    }
  }
}

// Many tiny areas, every message a match, a run stopped by /MAX at every kind of place (the
// first record, the middle and the end of an area, past the last): the workers evaluate
// entries of the areas ahead, but the marks count only what was written, so the stopped run
// and the next one together write every message once, in order.
TEST(NewMessagesTest, AStopAmongManyTinyAreasLosesAndRepeatsNothing) {
  std::map<std::string, int> sizes;
  int total = 0;
  for (int k = 0; k < 30; ++k) {
    const int size = 1 + (k * 7) % 4;
    sizes["AREA." + std::to_string(100 + k)] = size;
    total += size;
  }
  for (int workers : {0, 3}) {
    for (int max : {1, 2, 3, 17, 38, total - 1, total, total + 5}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, /MAX" + std::to_string(max));
      Areas f = MakeAreas(sizes);
      WriteWholeFile(f.script, "TO(\"all\")\r\n");
      const Outcome stopped = RunNew(f, {"/NM", "/MAX" + std::to_string(max)}, workers);
      EXPECT_EQ(stopped.child.exit_code, 1) << stopped.child.err;
      const auto lines = [](const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
      };
      EXPECT_EQ(lines(stopped.results), std::min(max, total));
      const Outcome rest = RunNew(f, {"/NM"}, workers);
      EXPECT_EQ(rest.child.exit_code, max >= total ? 0 : 1) << rest.child.err;
      std::string all;
      for (const Area& a : f.areas) {
        for (int i = 0; i < a.messages; ++i) all += std::to_string(i) + "\t" + a.tag + "\r\n";
      }
      EXPECT_TRUE(stopped.results + rest.results == all) << stopped.results << "--\n"
                                                         << rest.results;
      const std::string state = ReadWholeFile(f.state);
      for (const Area& a : f.areas) {
        EXPECT_EQ(MarkOf(state, a.tag, RealFolder(f.dir) + "/" + a.tag),
                  std::to_string(a.messages) + " 1")
            << a.tag;
      }
    }
  }
}

// With /BACK the new messages come newest first, down to the mark; a run that stops on the
// way leaves the mark where it was, so the next run sees the same new messages.
TEST(NewMessagesTest, BackwardsNewestFirstAndAStopKeepsTheMark) {
  struct Step {
    int messages;  // of the base before the run
    std::vector<std::string> options;
    std::string results;
    std::string mark;
  };
  const Step steps[] = {
      {4, {"/MAX2"}, "3\r\n1\r\n", ""},
      {4, {}, "3\r\n1\r\n0\r\n", "4 1"},
      {9, {"/MAX1"}, "7\r\n", "4 1"},
      {9, {}, "7\r\n6\r\n4\r\n", "9 1"},
  };
  for (int workers : {0, 3}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    Areas f = MakeAreas({{"ONE", 4}});
    const std::string json = f.dir + "/found.json";
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::PrintToString(step.options));
      f["ONE"].messages = step.messages;
      f["ONE"].Write();
      const std::string base = f["ONE"].path;
      std::vector<std::string> args = {
          "/BF" + base, "/SF" + f.script, "/RI" + f.result,  "--json=" + json, "/NA",
          "/NP",        "/BACK",          "--new=" + f.state};
      args.insert(args.end(), step.options.begin(), step.options.end());
      const ChildResult r =
          RunAndCapture([&] { TrawlexMain(args, RunOptions::WithScanWorkers(workers)); });
      EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
      EXPECT_EQ(ReadWholeFile(f.result), step.results);
      EXPECT_EQ(MarkOf(ReadWholeFile(f.state), "-", RealFolder(f.dir) + "/ONE"), step.mark);
      // The JSON begin event carries the range: newest first, down past the mark.
      const std::vector<JsonValue> events = ParseJsonLines(ReadWholeFile(json));
      ASSERT_FALSE(events.empty());
      const JsonValue& range = events.front()["data"]["range"];
      const int mark = step.messages == 9 ? 4 : 0;
      EXPECT_EQ(range, Json("{\"start\":" + std::to_string(step.messages) +
                            ",\"step\":-1,\"count\":" + std::to_string(step.messages - mark) +
                            ",\"mark\":" + std::to_string(mark) + ",\"rescanned\":false}"))
          << range.Dump();
      std::remove(json.c_str());
    }
  }
}

// The base of /BF is known by its absolute path: a run from its own folder with a relative
// path finds the mark a run with the absolute path left. The settings block shows the range
// and the state file.
TEST(NewMessagesTest, TheBaseOfBFByItsPathFromAnyFolder) {
  Areas f = MakeAreas({{"ONE", 5}});
  const std::string base = f["ONE"].path;
  RunResult first = RunTrawlex(
      {"/BF" + base, "/SF" + f.script, "/RI" + f.result, "/NA", "/NP", "--new=" + f.state});
  EXPECT_EQ(first.exit_code, 1) << first.out << first.err;
  f["ONE"].messages = 7;
  f["ONE"].Write();
  const ChildResult second = RunAndCapture([&] {
    if (chdir(f.dir.c_str()) != 0) std::abort();
    const std::string folder = f.dir.substr(f.dir.rfind('/') + 1);
    TrawlexMain(
        {"/BF../" + folder + "/ONE", "/SFvera.scr", "/RInext.idx", "/NP", "--new=" + f.state});
  });
  EXPECT_EQ(second.exit_code, 1) << second.out << second.err;
  EXPECT_EQ(ReadWholeFile(f.dir + "/next.idx"), "6\r\n");
  EXPECT_NE(second.out.find("  Start message         : 6\n"
                            "  Direction             : Forward\n"
                            "  Message(s) to process : 2\n"
                            "  Destination           : MsgNumber\n"
                            "  New since the marks of: " +
                            f.state + "\n Press ESC to cancel..."),
            std::string::npos)
      << second.out;
}

// The base of /BF emptied (it cannot be searched: exit code 4 as ever) and then filled again
// past its old mark with the same BaseMsgNum: every message of it is new.
TEST(NewMessagesTest, AnEmptiedBaseOfBFIsNewAsAWholeAgain) {
  struct Step {
    int messages;
    int exit_code;
    std::string results;
    std::string mark;
  } steps[] = {
      {5, 1, VeraLines("", 0, 4), "5 1"},
      {0, 4, "", "0 1"},
      {7, 1, VeraLines("", 0, 6), "7 1"},
  };
  Areas f = MakeAreas({{"ONE", 5}});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.messages);
    f["ONE"].messages = step.messages;
    f["ONE"].Write();
    std::remove(f.result.c_str());
    const RunResult r = RunTrawlex({"/BF" + f["ONE"].path, "/SF" + f.script, "/RI" + f.result,
                                    "/NP", "/NM", "--new=" + f.state});
    EXPECT_EQ(r.exit_code, step.exit_code) << r.err;
    EXPECT_EQ(ReadWholeFile(f.result), step.results);
    EXPECT_EQ(MarkOf(ReadWholeFile(f.state), "-", RealFolder(f.dir) + "/ONE"), step.mark);
  }
}

// Raises SIGTERM at the first write of a result: the signal lands while entries are in flight
// (read ahead by the workers), and the run ends at its next refresh point.
class SignalAtFirstWrite : public FileOps {
 public:
  SignalAtFirstWrite() { SetFileOps(this); }
  ssize_t Write(int fd, const void* buf, size_t n) override {
    Raise();
    return FileOps::Write(fd, buf, n);
  }
  ssize_t WriteAt(int fd, const void* buf, size_t n, int64_t offset) override {
    Raise();
    return FileOps::WriteAt(fd, buf, n, offset);
  }

 private:
  void Raise() {
    if (!raised_) kill(getpid(), SIGTERM);
    raised_ = true;
  }
  bool raised_ = false;
};

// A run that dies of a signal moves the mark exactly past the results it wrote: every message
// matches, so the mark is the number of index lines, and the next run writes the rest.
TEST(NewMessagesTest, ASignalMovesTheMarkPastTheResultsWritten) {
  constexpr int kMessages = 20000;
  for (int workers : {0, 3}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const std::string dir = TempDir();
    JamBuilder b;
    for (int i = 0; i < kMessages; ++i) {
      FixtureMessage m = Numbered(0);
      m.subject = std::to_string(i);
      b.Add(m);
    }
    const std::string base = b.Write(dir + "/big");
    WriteWholeFile(dir + "/all.scr", "FROM(\"vera\")\r\n");
    const std::string state = dir + "/big.state";
    auto run = [&](const std::string& result, bool signal) {
      return RunAndCapture([&] {
        if (signal) new SignalAtFirstWrite;
        TrawlexMain({"/BF" + base, "/SF" + dir + "/all.scr", "/RI" + result, "/NP", "/NM",
                     "--new=" + state},
                    RunOptions::WithScanWorkers(workers));
      });
    };
    const ChildResult stopped = run(dir + "/first.idx", true);
    EXPECT_EQ(stopped.exit_code, 128 + SIGTERM) << stopped.err;
    const std::string first = ReadWholeFile(dir + "/first.idx");
    const int written = static_cast<int>(std::count(first.begin(), first.end(), '\n'));
    ASSERT_GT(written, 0);
    ASSERT_LT(written, kMessages);
    EXPECT_EQ(MarkOf(ReadWholeFile(state), "-", RealFolder(dir) + "/big"),
              std::to_string(written) + " 1");
    const ChildResult rest = run(dir + "/rest.idx", false);
    EXPECT_EQ(rest.exit_code, 1) << rest.err;
    std::string all;
    for (int i = 0; i < kMessages; ++i) all += std::to_string(i) + "\r\n";
    EXPECT_TRUE(first + ReadWholeFile(dir + "/rest.idx") == all) << "results lost or doubled";
  }
}

// A read that fails in the middle of an area skips the rest of it: its mark moves past the
// records before the failure, and the next run reads on from the record that failed.
TEST(NewMessagesTest, AReadFailureInAnAreaMovesItsMarkToTheFailure) {
  for (int workers : {0, 3}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    Areas f = MakeAreas({{"A.ONE", 9}, {"B.TWO", 4}});
    // Texts longer than the windows in which the .JDT is read, so that only the reads of
    // message 6 take the failing byte.
    JamBuilder b;
    for (int i = 0; i < 9; ++i) {
      FixtureMessage m = Numbered(i);
      m.text += Repeat("long line\r", 4000);
      b.Add(m);
    }
    b.Write(f["A.ONE"].path);
    const std::vector<std::pair<std::string, uint32_t>> failing = {
        {b.PathOf(JamFile::kJdt), b.TextOffset(6) + 20000}};
    // The text of message 6 is read only when the script asks for it.
    WriteWholeFile(f.script, "FROM(\"vera\")&BODY(\"text\")\r\n");
    const ChildResult broken = RunAndCapture([&] {
      new FailingRead(failing);
      TrawlexMain({"--areas=" + f.list, "/SF" + f.script, "/RI" + f.result, "/NA", "/NP", "/NM",
                   "--new=" + f.state},
                  RunOptions::WithScanWorkers(workers));
    });
    EXPECT_EQ(broken.exit_code, 31) << broken.err;
    EXPECT_EQ(ReadWholeFile(f.result), VeraLines("A.ONE", 0, 5) + VeraLines("B.TWO", 0, 3));
    const std::string real = RealFolder(f.dir);
    EXPECT_EQ(MarkOf(ReadWholeFile(f.state), "A.ONE", real + "/A.ONE"), "6 1");
    EXPECT_EQ(MarkOf(ReadWholeFile(f.state), "B.TWO", real + "/B.TWO"), "4 1");
    const Outcome again = RunNew(f, {}, workers);
    EXPECT_EQ(again.child.exit_code, 1) << again.child.err;
    EXPECT_EQ(again.results, VeraLines("A.ONE", 6, 8));
  }
}

// Results that cannot be written (a full disk, a file that cannot be opened) move no mark;
// neither does a base that cannot be opened.
TEST(NewMessagesTest, NoMarkMovesWhenTheResultsAreNotWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> result;
    int exit_code;
  } cases[] = {
      {"/RI on a full disk", {"/RI/dev/full"}, 101},
      {"--json on a full disk", {"--json=/dev/full"}, 101},
      {"/RF in a missing folder", {"/RF/nonexistent-folder/x.txt"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Areas f = MakeAreas({{"ONE", 3}, {"TWO", 3}});
    ASSERT_EQ(RunNew(f, {}, 0).child.exit_code, 1);
    const std::string before = ReadWholeFile(f.state);
    f["ONE"].messages = 6;
    f["ONE"].Write();
    std::vector<std::string> args = {"--areas=" + f.list, "/SF" + f.script, "/NP",
                                     "--new=" + f.state};
    args.insert(args.end(), c.result.begin(), c.result.end());
    const RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(ReadWholeFile(f.state), before);
  }
  // The base of /BF missing: nothing is written.
  Areas f = MakeAreas({{"ONE", 3}});
  const RunResult r =
      RunTrawlex({"/BF" + f.dir + "/none", "/SF" + f.script, "/RI" + f.result, "--new=" + f.state});
  EXPECT_EQ(r.exit_code, 4) << r.err;
  EXPECT_FALSE(FileExists(f.state));
}

// A write of the new state file that fails (a full disk) leaves the old one whole and no
// temporary file beside it; the run reports it and ends with its code.
class FullDiskForState : public FileOps {
 public:
  FullDiskForState() { SetFileOps(this); }
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = FileOps::Open(path, flags, mode);
    const std::string name(path);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) temporary_ = fd;
    return fd;
  }
  ssize_t Write(int fd, const void* buf, size_t n) override {
    if (fd == temporary_ && n > 8) {
      (void)FileOps::Write(fd, buf, 8);
      errno = ENOSPC;
      return -1;
    }
    return FileOps::Write(fd, buf, n);
  }

 private:
  int temporary_ = -1;
};

TEST(NewMessagesTest, AStateFileThatCannotBeReplacedStaysWhole) {
  Areas f = MakeAreas({{"ONE", 3}});
  ASSERT_EQ(RunNew(f, {}, 0).child.exit_code, 1);
  const std::string before = ReadWholeFile(f.state);
  f["ONE"].messages = 5;
  f["ONE"].Write();
  const ChildResult r = RunAndCapture([&] {
    new FullDiskForState;
    TrawlexMain({"--areas=" + f.list, "/SF" + f.script, "/RI" + f.result, "/NP", "/NM",
                 "--new=" + f.state});
  });
  EXPECT_EQ(r.exit_code, 39) << r.err;
  EXPECT_EQ(r.err, f.state + " can't be opened for writing (no space left on device)\n");
  EXPECT_EQ(ReadWholeFile(f.state), before);
  EXPECT_FALSE(FileExists(f.state + ".tmp"));
}

// Records the files synced, by the names they were opened by; a sync of the file named
// failing fails with EIO.
class RecordedSyncs : public FileOps {
 public:
  explicit RecordedSyncs(std::string failing) : failing_(std::move(failing)) { SetFileOps(this); }
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = FileOps::Open(path, flags, mode);
    if (fd >= 0) names_[fd] = path;
    return fd;
  }
  int Close(int fd) override {
    names_.erase(fd);
    return FileOps::Close(fd);
  }
  int Sync(int fd) override {
    const std::string name = names_.count(fd) != 0 ? names_[fd] : std::string();
    if (!name.empty()) {
      synced_ += name + "\n";
      WriteWholeFile(log_, synced_);  // read by the test after the child ends
    }
    if (!failing_.empty() && name == failing_) {
      errno = EIO;
      return -1;
    }
    return FileOps::Sync(fd);
  }
  static void SetLog(const std::string& log) { log_ = log; }

 private:
  std::string failing_;
  std::map<int, std::string> names_;
  std::string synced_;
  static std::string log_;
};
std::string RecordedSyncs::log_;

// The results are synced before the marks move, so that a power cut after the state file was
// replaced cannot take away results the marks have passed; a sync that fails moves no mark.
TEST(NewMessagesTest, TheResultsAreSyncedBeforeTheMarksMove) {
  struct Case {
    const char* what;
    std::vector<std::string> results;  // DIR: the fixture's folder
    std::vector<std::string> synced;   // before the state file's temporary file
    std::string failing;
    int exit_code;
  } cases[] = {
      {"an index and JSON lines",
       {"/RIDIR/found.idx", "--json=DIR/found.json"},
       {"DIR/found.idx", "DIR/found.json"},
       "",
       1},
      {"a copy",
       {"/RJDIR/copy"},
       {"DIR/copy.JHR", "DIR/copy.JDT", "DIR/copy.JDX", "DIR/copy.JLR"},
       "",
       1},
      {"a text export whose sync fails", {"/RFDIR/found.txt"}, {}, "DIR/found.txt", 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Areas f = MakeAreas({{"ONE", 3}});
    ASSERT_EQ(RunNew(f, {}, 0).child.exit_code, 1);
    const std::string before = ReadWholeFile(f.state);
    f["ONE"].messages = 6;
    f["ONE"].Write();
    const auto in_dir = [&](std::string name) { return name.replace(name.find("DIR"), 3, f.dir); };
    std::vector<std::string> args = {"--areas=" + f.list, "/SF" + f.script, "/NP", "/NM",
                                     "--new=" + f.state};
    for (const std::string& r : c.results) args.push_back(in_dir(r));
    const std::string log = f.dir + "/synced.log";
    const ChildResult r = RunAndCapture([&] {
      RecordedSyncs::SetLog(log);
      new RecordedSyncs(c.failing.empty() ? std::string() : in_dir(c.failing));
      TrawlexMain(args);
    });
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    const std::string synced = ReadWholeFile(log);
    const size_t state_at = synced.find(f.state + ".tmp\n");
    for (const std::string& name : c.synced) {
      const size_t at = synced.find(in_dir(name) + "\n");
      EXPECT_NE(at, std::string::npos) << name << "\n" << synced;
      EXPECT_LT(at, state_at) << name << "\n" << synced;
    }
    if (c.failing.empty()) {
      EXPECT_NE(state_at, std::string::npos) << synced;
      EXPECT_NE(ReadWholeFile(f.state), before);
    } else {
      EXPECT_EQ(r.err, "Runtime error 31 at Sync of file " + in_dir(c.failing) +
                           " (input/output error).\n");
      EXPECT_EQ(ReadWholeFile(f.state), before);
    }
  }
}

// A second run with the same state file waits for the first to end and then reads the marks
// the first left, so the two never scan the same new messages.
TEST(NewMessagesTest, ASecondRunWaitsForTheFirst) {
  Areas f = MakeAreas({{"ONE", 3}});
  ASSERT_EQ(RunNew(f, {}, 0).child.exit_code, 1);
  f["ONE"].messages = 6;
  f["ONE"].Write();
  // The test plays the first run: it holds the lock.
  const int lock = open((f.state + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const std::string out = f.dir + "/second.out";
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    ExecTrawlex({"--areas=" + f.list, "/SF" + f.script, "/RI" + f.result, "/NA", "/NP",
                 "--new=" + f.state});
  }
  bool waiting = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !waiting && std::chrono::steady_clock::now() < end;) {
    waiting = ReadWholeFile(out).find(f.state + ".lock is locked by another run; waiting") !=
              std::string::npos;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waiting) << ReadWholeFile(out);
  // Meanwhile the first run has scanned records 3 and 4.
  const std::string real = RealFolder(f.dir) + "/ONE";
  WriteWholeFile(f.state, "trawlex-state 1\njam ONE " + real + " 5 1\n");
  flock(lock, LOCK_UN);
  close(lock);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(out);  // 5, Oskar's, is all that is left
  EXPECT_EQ(ReadWholeFile(f.result), "");
  EXPECT_EQ(MarkOf(ReadWholeFile(f.state), "ONE", real), "6 1");
}

// The options that choose the messages themselves cannot go with --new, nor can a state file
// that is not one be used; nothing is written then.
TEST(NewMessagesTest, RefusedCommandLinesAndStateFiles) {
  struct Case {
    std::vector<std::string> options;
    std::string state_text;  // empty: no state file
    std::string error;
  } cases[] = {
      {{"/START2"},
       "",
       "trawlex: --new scans the messages past its marks; /START cannot be used with it\n"},
      {{"/MSG2"},
       "",
       "trawlex: --new scans the messages past its marks; /MSG cannot be used with it\n"},
      {{"/IFlist.txt"},
       "",
       "trawlex: --new scans the messages past its marks; /IF cannot be used with it\n"},
      {{"--new="}, "", "trawlex: --new needs the name of its state file (--new=FILE)\n"},
      {{},
       "marks\n",
       "STATE: line 1: not a trawlex state file (its first line is \"trawlex-state 1\")\n"},
      {{},
       "# written by a later version\ntrawlex-state 2\n",
       "STATE: line 2: version 2 is not known to this program\n"},
      {{},
       "trawlex-state 1\njam - /x 5\n",
       "STATE: line 2: a jam mark is the records and the BaseMsgNum, two numbers\n"},
      {{},
       "trawlex-state 1\njam - /x -5 1\n",
       "STATE: line 2: a jam mark is the records and the BaseMsgNum, two numbers\n"},
      {{},
       "trawlex-state 1\njam - /x\\q 5 1\n",
       "STATE: line 2: the path is empty or holds a backslash that is not \\xHH\n"},
      {{},
       "trawlex-state 1\njam ONE\n",
       "STATE: line 2: a mark line is KIND TAG PATH and the mark\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options) + c.state_text);
    Areas f = MakeAreas({{"ONE", 3}});
    WriteWholeFile(f.dir + "/list.txt", "0\n");
    if (!c.state_text.empty()) {
      mkdir((f.dir + "/cache").c_str(), 0700);
      mkdir((f.dir + "/cache/trawlex").c_str(), 0700);
      WriteWholeFile(f.state, c.state_text);
    }
    std::vector<std::string> args = {"/BF" + f["ONE"].path, "/SF" + f.script, "/RI" + f.result,
                                     "/NM", "--new=" + f.state};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ChildResult r = RunAndCapture([&] {
      if (chdir(f.dir.c_str()) != 0) std::abort();
      TrawlexMain(args);
    });
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    std::string error = c.error;
    if (error.compare(0, 5, "STATE") == 0) error = "trawlex: " + f.state + error.substr(5);
    EXPECT_EQ(r.err, error);
    EXPECT_FALSE(FileExists(f.result));
    EXPECT_EQ(ReadWholeFile(f.state), c.state_text);
  }
}

}  // namespace

namespace {

// The state file is replaced by rename: one that is a file of a base, the script, the area
// list or a result, or no plain file at all, is refused before anything is read or written.
TEST(NewMessagesTest, TheStateFileIsNoOtherFileOfTheRun) {
  struct Case {
    const char* what;
    std::string state;  // with DIR for the fixture's folder
    bool areas;
    std::string error;  // after "trawlex: " and the state path
  } cases[] = {
      {"a file of the base of /BF", "DIR/ONE.JHR", false, "also"},
      {"a file of an area", "DIR/ONE.JDX", true, "also"},
      {"the script, by another name", "DIR/sub/../vera.scr", false, "also"},
      {"the area list", "DIR/areas.lst", true, "also"},
      {"the index result", "DIR/found.idx", false, "also"},
      {"a result not made yet", "DIR/found.json", true, "also"},
      {"a character device", "/dev/null", false, "plain"},
      {"a folder", "DIR", false, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Areas f = MakeAreas({{"ONE", 3}});
    mkdir((f.dir + "/sub").c_str(), 0700);
    WriteWholeFile(f.result, "kept\r\n");
    std::string state = c.state;
    if (state.compare(0, 3, "DIR") == 0) state = f.dir + state.substr(3);
    const BaseSnapshot before =
        SnapshotFiles({f["ONE"].path + ".JHR", f["ONE"].path + ".JDX", f.script, f.list, f.result});
    std::vector<std::string> args = {"/SF" + f.script, "/RI" + f.result,
                                     "--json=" + f.dir + "/found.json", "--new=" + state};
    args.push_back(c.areas ? "--areas=" + f.list : "/BF" + f["ONE"].path);
    const RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, 5) << r.out << r.err;
    const std::string want =
        c.error == "plain"
            ? "trawlex: " + state + " is not a plain file; not used as the state file of --new\n"
            : "trawlex: " + state +
                  " is also a file of the bases, the script, a list or a result of this run; not "
                  "used as the state file of --new\n";
    EXPECT_EQ(r.err, want);
    EXPECT_TRUE(SnapshotFiles({f["ONE"].path + ".JHR", f["ONE"].path + ".JDX", f.script, f.list,
                               f.result}) == before);
    EXPECT_FALSE(FileExists(f.dir + "/found.json"));
    if (c.error == "plain") {
      EXPECT_FALSE(FileExists(state + ".lock"));
    }
  }
}

// Whether a name exists as anything, a link that leads nowhere included.
bool NameExists(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

bool IsLink(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The state file, its lock and its temporary file where they cannot be made: the line names
// the file and the reason as the system gives it, and no file is made through a link that
// somebody else could have put there.
TEST(NewMessagesTest, StateFileFailuresNameTheReason) {
  struct Case {
    const char* what;
    void (*setup)(const std::string& state, const std::string& victim);
    const char* state;  // in the fixture's folder
    int exit_code;
    std::string error;  // STATE: the state path
  } cases[] = {
      {"a folder where the lock goes",
       [](const std::string& state, const std::string&) { mkdir((state + ".lock").c_str(), 0700); },
       "mine.state", 5, "STATE.lock can't be opened for writing (is a directory)\n"},
      {"a link where the lock goes",
       [](const std::string& state, const std::string& victim) {
         ASSERT_EQ(symlink(victim.c_str(), (state + ".lock").c_str()), 0);
       },
       "mine.state", 3,
       "STATE.lock can't be opened for writing (too many levels of symbolic links)\n"},
      {"a file where the state file's folder goes",
       [](const std::string& state, const std::string&) {
         WriteWholeFile(state.substr(0, state.rfind('/')), "a file");
       },
       "plain/mine.state", 3, "STATE.lock can't be opened for writing (not a directory)\n"},
      {"a folder where the temporary file goes",
       [](const std::string& state, const std::string&) { mkdir((state + ".tmp").c_str(), 0700); },
       "mine.state", 5, "STATE.tmp can't be opened for writing (is a directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Areas f = MakeAreas({{"ONE", 3}});
    f.state = f.dir + "/" + c.state;
    const std::string victim = f.dir + "/victim";
    c.setup(f.state, victim);
    const Outcome o = RunNew(f, {"/NM"}, 0);
    EXPECT_EQ(o.child.exit_code, c.exit_code) << o.child.err;
    std::string error = c.error;
    error.replace(0, 5, f.state);
    EXPECT_EQ(o.child.err, error);
    EXPECT_FALSE(NameExists(f.state));
    EXPECT_FALSE(NameExists(victim));
  }
}

// A state file reached through a symbolic link (kept with the account's other settings, say)
// is replaced where the link leads, so the link stays and the marks stay in the file it names.
TEST(NewMessagesTest, AStateFileThatIsALinkStaysALink) {
  Areas f = MakeAreas({{"ONE", 3}});
  mkdir((f.dir + "/kept").c_str(), 0700);
  const std::string real = f.dir + "/kept/mine.state";
  f.state = f.dir + "/mine.state";
  ASSERT_EQ(symlink("kept/mine.state", f.state.c_str()), 0);  // leads nowhere yet
  const std::string base = RealFolder(f.dir) + "/ONE";
  for (int messages : {3, 6}) {
    SCOPED_TRACE(messages);
    f["ONE"].messages = messages;
    f["ONE"].Write();
    const Outcome o = RunNew(f, {"/NM"}, 0);
    EXPECT_EQ(o.child.exit_code, 1) << o.child.err;
    EXPECT_EQ(o.results, messages == 3 ? VeraLines("ONE", 0, 2) : VeraLines("ONE", 3, 5));
    EXPECT_TRUE(IsLink(f.state));
    EXPECT_EQ(MarkOf(ReadWholeFile(real), "ONE", base), std::to_string(messages) + " 1");
    // One lock for both names of the file, beside the file itself.
    EXPECT_TRUE(NameExists(real + ".lock"));
    EXPECT_FALSE(NameExists(f.state + ".lock"));
  }
}

// A link at the name of the temporary file (a folder others can write to, or a run that died
// and somebody who knew the name) is not written through: the file it names stays as it was.
TEST(NewMessagesTest, ALinkAtTheTemporaryFileIsNotFollowed) {
  Areas f = MakeAreas({{"ONE", 3}});
  f.state = f.dir + "/mine.state";
  const std::string victim = f.dir + "/victim";
  WriteWholeFile(victim, "not to be touched\n");
  ASSERT_EQ(symlink(victim.c_str(), (f.state + ".tmp").c_str()), 0);
  const Outcome o = RunNew(f, {"/NM"}, 0);
  EXPECT_EQ(o.child.exit_code, 1) << o.child.err;
  EXPECT_EQ(ReadWholeFile(victim), "not to be touched\n");
  EXPECT_EQ(MarkOf(ReadWholeFile(f.state), "ONE", RealFolder(f.dir) + "/ONE"), "3 1");
  EXPECT_FALSE(IsLink(f.state));
  EXPECT_FALSE(NameExists(f.state + ".tmp"));
}

}  // namespace
