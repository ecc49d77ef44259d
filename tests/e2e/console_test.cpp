// The console on a real terminal: keys from the controlling terminal in key mode (ESC
// cancels, escape sequences do not), Ctrl+C and SIGTERM ending the run with the results
// kept, and the terminal's mode given back on every way out.
//
// The program runs on a pseudo-terminal of its own, and takes its list of positions from a
// FIFO that the test feeds entry by entry, so every key and signal arrives at a known point
// of the scan.
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/sample_base.h"
#include "e2e/terminal_run.h"
#include "support/temp_dir.h"

namespace {

const char kVera[] = "FROM(\"vera\")\n";

TEST(ConsoleTest, EscapeCancelsAndEscapeSequencesDoNot) {
  FifoScan scan;
  TerminalRun run(scan.Args(kVera));
  ASSERT_TRUE(run.WaitForKeyMode());
  // One key is read at each refresh point (every entry on this small base).
  run.Type("\x1b[A");  // arrow up: dropped
  scan.Entry("0\n");
  ASSERT_TRUE(run.WaitForOutput(" 20%, msg: 0"));
  ASSERT_TRUE(run.KeysTaken());
  run.Type("x");  // any other key: dropped
  scan.Entry("2\n");
  ASSERT_TRUE(run.WaitForOutput(" 40%, msg: 1"));
  run.Type("\x1bOP");  // F1: dropped
  scan.Entry("3\n");
  ASSERT_TRUE(run.WaitForOutput(" 60%, msg: 1"));
  ASSERT_TRUE(run.KeysTaken());
  run.Type("\x1b");  // ESC alone
  scan.Entry("4\n");
  ASSERT_TRUE(run.WaitForExit());
  // Cancelled: a line end, no final line or summary, and exit code 0 though Vera was found.
  EXPECT_EQ(run.ExitCode(), 0);
  std::string out = WithoutTimeLine(run.Output());
  ASSERT_GE(out.size(), 13u);
  EXPECT_EQ(out.substr(out.size() - 13), " 60%, msg: 1\n") << out;
  EXPECT_EQ(ReadWholeFile(scan.found), "0\r\n");
  EXPECT_TRUE(run.ModeRestored());
}

// Ctrl+C ends the run with "^C" (on standard error, the line of exit code 255) and exit code
// 255, SIGTERM with the signal itself; both at the next refresh point, with the output
// finished and the terminal given back.
TEST(ConsoleTest, SignalsEndTheRunWithTheResultsKept) {
  struct Case {
    int signal;
    int exit_code, died_of;
    std::string tail, err;
  } cases[] = {
      {SIGINT, 255, 0, " 40%, msg: 1", "^C\n"},
      {SIGTERM, -1, SIGTERM, " 40%, msg: 1", ""},
  };
  for (const Case& c : cases) {
    FifoScan scan;
    TerminalRun run(scan.Args(kVera));
    ASSERT_TRUE(run.WaitForKeyMode());
    scan.Entry("0\n");
    scan.Entry("2\n");
    ASSERT_TRUE(run.WaitForOutput(" 40%, msg: 1"));  // Vera's message is written
    kill(run.Pid(), c.signal);
    scan.Entry("4\n");
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.ExitCode(), c.exit_code);
    EXPECT_EQ(run.Signal(), c.died_of);
    ASSERT_GE(run.Output().size(), c.tail.size());
    EXPECT_EQ(run.Output().substr(run.Output().size() - c.tail.size()), c.tail);
    EXPECT_EQ(run.ErrorOutput(), c.err);
    EXPECT_EQ(ReadWholeFile(scan.found), "0\r\n");
    EXPECT_TRUE(run.ModeRestored());
  }
}

TEST(ConsoleTest, CtrlCTypedOnTheTerminal) {
  FifoScan scan;
  TerminalRun run(scan.Args(kVera));
  ASSERT_TRUE(run.WaitForKeyMode());
  scan.Entry("0\n");
  ASSERT_TRUE(run.WaitForOutput(" 20%, msg: 0"));
  run.Press("\x03");
  // The terminal turns the key into SIGINT on its own time; feed entries until it has landed.
  for (int entry = 1; entry <= 4; ++entry) {
    scan.Entry(std::to_string(entry) + "\n");
    if (run.WaitForError("^C\n", std::chrono::milliseconds(500))) break;
  }
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.ExitCode(), 255);
  EXPECT_EQ(ReadWholeFile(scan.found), "0\r\n");
  EXPECT_TRUE(run.ModeRestored());
}

TEST(ConsoleTest, SignalsWhileTheScriptIsRead) {
  SampleRun base = MakeSampleRun();
  std::vector<std::string> args = {"/BF" + base.base, "/SF", "/RI" + base.Path("found.idx")};
  {
    TerminalRun run(args, {/*script_from_pipe=*/true});
    ASSERT_TRUE(run.WaitForOutput("Trawlex v0.05/DOS\n"));
    kill(run.Pid(), SIGINT);
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.ExitCode(), 255);
    EXPECT_EQ(run.Output(), "Trawlex v0.05/DOS\n");
    EXPECT_EQ(run.ErrorOutput(), "^C\n");
  }
  {
    TerminalRun run(args, {/*script_from_pipe=*/true});
    ASSERT_TRUE(run.WaitForOutput("Trawlex v0.05/DOS\n"));
    kill(run.Pid(), SIGTERM);
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.Signal(), SIGTERM);
    EXPECT_TRUE(run.ModeRestored());
  }
}

// The bar glyphs are UTF-8 on a UTF-8 terminal, code page 866 bytes on any other.
TEST(ConsoleTest, BarGlyphsFollowTheTerminal) {
  struct Case {
    const char* locale;
    std::string full, empty;
  } cases[] = {
      {"C.UTF-8", "\xE2\x96\x88", "\xE2\x96\x91"},
      {"C", "\xDB", "\xB0"},
  };
  for (const Case& c : cases) {
    locale_t installed = newlocale(LC_CTYPE_MASK, c.locale, nullptr);
    if (installed == nullptr) continue;  // not on this machine
    freelocale(installed);
    SampleRun base = MakeSampleRun();
    TerminalRun run(
        {"/BF" + base.base, "/SF" + base.Script(kVera), "/RI" + base.Path("x.idx"), "/MSG1"},
        {false, /*output_on_terminal=*/true, c.locale});
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.ExitCode(), 1);
    EXPECT_NE(run.Output().find("\r" + Repeat(c.full, 60) + " 100%, msg: 0"), std::string::npos)
        << c.locale << ": " << testing::PrintToString(run.Output());
    EXPECT_EQ(run.Output().find(c.empty), std::string::npos) << c.locale;
  }
  // Through a pipe the bytes stay as they are, whatever the locale.
  FifoScan scan;
  TerminalRun run(scan.Args(kVera), {false, false, "C.UTF-8"});
  ASSERT_TRUE(run.WaitForKeyMode());
  scan.Entry("0\n");
  ASSERT_TRUE(run.WaitForOutput("\r" + Repeat("\xDB", 12) + Repeat("\xB0", 48) + " 20%"));
}

// A base large enough for the scan to run on worker threads, every message of which matches;
// its index lines go to a FIFO that the test drains only when it wants the scan to go on.
// While the FIFO is full, the main thread waits in its write and the workers wait for room.
struct WorkerScan {
  static constexpr int kMessages = 40000;
  std::string dir = TempDir();
  std::string base, fifo = dir + "/found.fifo";
  int drain = -1;

  WorkerScan() {
    JamBuilder b;
    for (int i = 0; i < kMessages; ++i) {
      FixtureMessage m;
      m.from = "Vera";
      m.to = "All";
      m.subject = "s";
      m.text = "t\r";
      b.Add(m);
    }
    base = b.Write(dir + "/big");
    mkfifo(fifo.c_str(), 0600);
    drain = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~WorkerScan() { close(drain); }
  std::vector<std::string> Args() const {
    return {"/BF" + base, "/SF" + Script(), "/RI" + fifo, "/NP"};
  }
  std::string Script() const {
    const std::string path = dir + "/vera.scr";
    WriteWholeFile(path, kVera);
    return path;
  }
  // Waits until the FIFO holds at least `bytes` (the scan is then held at its write).
  bool WaitUntilHeld(size_t bytes) {
    for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
      int queued = 0;
      if (ioctl(drain, FIONREAD, &queued) == 0 && static_cast<size_t>(queued) >= bytes) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Reads what the FIFO holds until the program has ended.
  std::string DrainUntilExit(TerminalRun& run) {
    std::string got;
    char buf[65536];
    for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
      ssize_t n = read(drain, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (run.WaitForExit(std::chrono::milliseconds(10))) {
        while ((n = read(drain, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        break;
      }
    }
    return got;
  }
};

// True when lines holds "0\r\n1\r\n...": the results in scan order, none lost or doubled.
bool InScanOrder(const std::string& lines, int* count) {
  std::string want;
  for (*count = 0; want.size() < lines.size(); ++*count) want += std::to_string(*count) + "\r\n";
  return want == lines;
}

// ESC, Ctrl+C and SIGTERM while workers read ahead: the run ends at the next refresh point with
// the results before it written in order, every worker stopped, and the terminal given back.
TEST(ConsoleTest, KeysAndSignalsWhileWorkersRun) {
  struct Case {
    const char* what;
    int signal;  // 0: the key ESC
    int exit_code, died_of;
  } cases[] = {
      {"ESC", 0, 0, 0},
      {"Ctrl+C", SIGINT, 255, 0},
      {"SIGTERM", SIGTERM, -1, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkerScan scan;
    TerminalRun run(scan.Args());
    ASSERT_TRUE(run.WaitForKeyMode());
    ASSERT_TRUE(scan.WaitUntilHeld(65536 - 4096));  // the FIFO is full
    if (c.signal == 0) {
      run.Press("\x1b");
    } else {
      kill(run.Pid(), c.signal);
    }
    const std::string found = scan.DrainUntilExit(run);
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.ExitCode(), c.exit_code);
    EXPECT_EQ(run.Signal(), c.died_of);
    int count = 0;
    EXPECT_TRUE(InScanOrder(found, &count));
    EXPECT_GT(count, 0);
    EXPECT_LT(count, WorkerScan::kMessages);
    EXPECT_TRUE(run.ModeRestored());
  }
}

// A halt in the middle of the scan gives the terminal back too.
TEST(ConsoleTest, AHaltRestoresTheTerminal) {
  FifoScan scan;
  TerminalRun run(scan.Args("FROM(\"vera\")|DATE(ARG)\n"));
  ASSERT_TRUE(run.WaitForKeyMode());
  scan.Entry("0\n");
  scan.Entry("1\n");
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.ExitCode(), 3);
  EXPECT_EQ(ReadWholeFile(scan.found), "0\r\n");
  EXPECT_TRUE(run.ModeRestored());
}

}  // namespace
