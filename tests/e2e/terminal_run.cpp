// The pseudo-terminal runner of the end-to-end tests; see terminal_run.h.
#include "e2e/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "e2e/run_trawlex.h"

namespace {

// Repeats the test every 5 ms until it holds or the patience runs out. The test may have side
// effects, such as draining output or reaping the child, so it is not called again once it has
// returned true.
template <typename Test>
bool Until(Test test, Clock::duration patience = kPatience) {
  for (auto end = Clock::now() + patience; Clock::now() < end;) {
    if (test()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Takes only what is ready now: a poll timeout of 0 keeps the read from blocking. A negative
// descriptor is skipped, which is how err_ looks when both streams share the terminal.
void DrainInto(int fd, std::string* text) {
  if (fd < 0) return;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    text->append(buf, static_cast<size_t>(n));
  }
}

void SetColumns(int fd, int columns) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(fd, TIOCSWINSZ, &size);
}

}  // namespace

TerminalRun::TerminalRun(const std::vector<std::string>& args, TerminalOptions options) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
  std::string slave_name = ptsname(master_);
  slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  // With a width given, output processing is switched off too, so a "\n" from the program arrives
  // without an added "\r".
  if (options.columns > 0) {
    SetColumns(slave_, options.columns);
    termios raw{};
    tcgetattr(slave_, &raw);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  // The mode before the program runs, read before it can change it.
  tcgetattr(slave_, &initial_);
  int out_pipe[2], in_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  pid_ = fork();
  if (pid_ == 0) {
    // A new session has no controlling terminal, so the open below, without O_NOCTTY, can make the
    // slave the child's own.
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    dup2(options.script_from_pipe ? in_pipe[0] : slave, STDIN_FILENO);
    dup2(options.output_on_terminal ? slave : out_pipe[1], STDOUT_FILENO);
    dup2(options.errors_on_terminal ? slave : err_pipe[1], STDERR_FILENO);
    // The child must not keep its copy of the write end of in_pipe, or a script read from that
    // pipe would never reach its end.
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
  // A stream on the terminal is read from the terminal; with both there, as the output.
  out_ = options.output_on_terminal ? dup(master_) : out_pipe[0];
  if (options.output_on_terminal) close(out_pipe[0]);
  // With both streams on the terminal their bytes arrive mixed through one master, so err_ is -1
  // and everything collects in out_text_.
  err_ = !options.errors_on_terminal ? err_pipe[0] : options.output_on_terminal ? -1 : dup(master_);
  if (options.errors_on_terminal) close(err_pipe[0]);
  in_ = in_pipe[1];
}

TerminalRun::~TerminalRun() {
  // A child already reaped is left alone, since its pid may belong to another process by now.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_, out_, in_, err_}) close(fd);
}

// The test's own slave descriptor shows the mode the program has set, as both refer to one
// terminal.
bool TerminalRun::WaitForKeyMode() {
  return Until([this] {
    termios t{};
    tcgetattr(slave_, &t);
    return (t.c_lflag & (ICANON | ECHO)) == 0;
  });
}

void TerminalRun::Press(const std::string& bytes) {
  ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Returns once the bytes count as unread input on the slave, so the program must not be taking
// them at that moment. KeysTaken waits for the opposite.
void TerminalRun::Type(const std::string& bytes) {
  Press(bytes);
  ASSERT_TRUE(Until([this] { return Waiting() > 0; }));
}

bool TerminalRun::KeysTaken() {
  return Until([this] { return Waiting() == 0; });
}

void TerminalRun::Resize(int columns) {
  SetColumns(master_, columns);
}

// Searches everything collected since the start, so text that came earlier matches at once.
bool TerminalRun::WaitForOutput(const std::string& text, Clock::duration patience) {
  return Until(
      [&] {
        Drain();
        return out_text_.find(text) != std::string::npos;
      },
      patience);
}

bool TerminalRun::WaitForError(const std::string& text, Clock::duration patience) {
  return Until(
      [&] {
        Drain();
        return err_text_.find(text) != std::string::npos;
      },
      patience);
}

// The status can be reaped only once, so it is kept with exited_ for later calls. The last Drain
// collects what was written just before the exit.
bool TerminalRun::WaitForExit(Clock::duration patience) {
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

// Gives -1 when a signal ended the program; Signal gives 0 when none did. Both rely on the status
// stored by WaitForExit.
int TerminalRun::ExitCode() const {
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int TerminalRun::Signal() const {
  return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

// Compares only the local flags and the two read limits with the mode saved before the fork. The
// slave held open here lets it work after the program has ended.
bool TerminalRun::ModeRestored() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now.c_lflag == initial_.c_lflag && now.c_cc[VMIN] == initial_.c_cc[VMIN] &&
         now.c_cc[VTIME] == initial_.c_cc[VTIME];
}

int TerminalRun::Waiting() {
  int n = 0;
  ioctl(slave_, FIONREAD, &n);
  return n;
}

void TerminalRun::Drain() {
  DrainInto(out_, &out_text_);
  DrainInto(err_, &err_text_);
}
