// The console on a real terminal: keys from the controlling terminal in key mode (ESC
// cancels, escape sequences do not), Ctrl+C and SIGTERM ending the run with the results
// kept, and the terminal's mode given back on every way out.
//
// The program runs on a pseudo-terminal of its own, and takes its list of positions from a
// FIFO that the test feeds entry by entry, so every key and signal arrives at a known point
// of the scan.
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <thread>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

struct TerminalOptions {
  bool script_from_pipe = false;    // standard input is a pipe (else the terminal)
  bool output_on_terminal = false;  // standard output is the terminal (else a pipe)
  const char* locale = nullptr;     // LC_ALL of the program
};

class TerminalRun {
 public:
  explicit TerminalRun(const std::vector<std::string>& args, TerminalOptions options = {}) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    std::string slave_name = ptsname(master_);
    // The mode before the program runs, read before it can change it.
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(slave_, &initial_);
    int out_pipe[2], in_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      dup2(options.script_from_pipe ? in_pipe[0] : slave, STDIN_FILENO);
      dup2(options.output_on_terminal ? slave : out_pipe[1], STDOUT_FILENO);
      dup2(err_pipe[1], STDERR_FILENO);
      for (int fd : {slave, slave_, master_, out_pipe[0], out_pipe[1], in_pipe[0], in_pipe[1],
                     err_pipe[0], err_pipe[1]}) {
        close(fd);
      }
      if (options.locale != nullptr) setenv("LC_ALL", options.locale, 1);
      ExecTrawlex(args);
    }
    close(out_pipe[1]);
    close(in_pipe[0]);
    close(err_pipe[1]);
    err_ = err_pipe[0];
    out_ = options.output_on_terminal ? dup(master_) : out_pipe[0];
    if (options.output_on_terminal) close(out_pipe[0]);
    in_ = in_pipe[1];
  }

  ~TerminalRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, out_, in_, err_}) close(fd);
  }

  // Waits until the terminal is in key mode (no canonical input, no echo).
  bool WaitForKeyMode() {
    return Until([this] {
      termios t{};
      tcgetattr(slave_, &t);
      return (t.c_lflag & (ICANON | ECHO)) == 0;
    });
  }

  // Presses keys on the keyboard.
  void Press(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Presses keys and waits until the terminal has them ready to read.
  void Type(const std::string& bytes) {
    Press(bytes);
    ASSERT_TRUE(Until([this] { return Waiting() > 0; }));
  }
  // Waits until the program has read every key typed.
  bool KeysTaken() {
    return Until([this] { return Waiting() == 0; });
  }

  // Waits until the program's output holds text.
  bool WaitForOutput(const std::string& text, Clock::duration patience = kPatience) {
    return Until(
        [&] {
          Drain();
          return out_text_.find(text) != std::string::npos;
        },
        patience);
  }

  // Waits until the program's standard error holds text.
  bool WaitForError(const std::string& text, Clock::duration patience = kPatience) {
    return Until(
        [&] {
          Drain();
          return err_text_.find(text) != std::string::npos;
        },
        patience);
  }

  bool WaitForExit(Clock::duration patience = kPatience) {
    bool done = exited_ || Until(
                               [this] {
                                 int status = 0;
                                 if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
                                 exited_ = true;
                                 status_ = status;
                                 return true;
                               },
                               patience);
    Drain();
    return done;
  }

  const std::string& Output() const { return out_text_; }
  const std::string& ErrorOutput() const { return err_text_; }
  int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  int Signal() const { return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
  pid_t Pid() const { return pid_; }
  // The terminal mode is what it was before the program ran.
  bool ModeRestored() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_lflag == initial_.c_lflag && now.c_cc[VMIN] == initial_.c_cc[VMIN] &&
           now.c_cc[VTIME] == initial_.c_cc[VTIME];
  }

 private:
  template <typename Test>
  bool Until(Test test, Clock::duration patience = kPatience) {
    for (auto end = Clock::now() + patience; Clock::now() < end;) {
      if (test()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  int Waiting() {
    int n = 0;
    ioctl(slave_, FIONREAD, &n);
    return n;
  }
  void Drain() {
    DrainInto(out_, &out_text_);
    DrainInto(err_, &err_text_);
  }
  static void DrainInto(int fd, std::string* text) {
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return;
      text->append(buf, static_cast<size_t>(n));
    }
  }

  int master_ = -1, slave_ = -1, out_ = -1, in_ = -1, err_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  termios initial_{};
  std::string out_text_, err_text_;
};

// The sample base scanned by a list that the test writes into a FIFO.
struct FifoScan {
  SampleRun run = MakeSampleRun();
  std::string fifo = run.Path("list.fifo");
  std::string found = run.Path("found.idx");
  int feed = -1;

  FifoScan() {
    mkfifo(fifo.c_str(), 0600);
    feed = open(fifo.c_str(), O_RDWR);  // never blocks, and keeps the FIFO open for writing
  }
  ~FifoScan() { close(feed); }
  std::vector<std::string> Args(const std::string& script) const {
    return {"/BF" + run.base, "/SF" + run.Script(script), "/RI" + found, "/IF" + fifo};
  }
  void Entry(const std::string& line) {
    ASSERT_EQ(write(feed, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
};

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
