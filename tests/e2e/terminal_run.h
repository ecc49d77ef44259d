// The built trawlex on a pseudo-terminal of its own, as on a real console: the terminal is
// its controlling terminal (keys, Ctrl+Z, SIGWINCH), and standard input, output and error
// are the terminal or pipes, as a test chooses.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

struct TerminalOptions {
  bool script_from_pipe = false;    // standard input is a pipe (else the terminal)
  bool output_on_terminal = false;  // standard output is the terminal (else a pipe)
  const char* locale = nullptr;     // LC_ALL of the program
  bool errors_on_terminal = false;  // standard error is the terminal (else a pipe)
  // A terminal of that many columns whose output is passed on as written (no CR before
  // each LF), so a test sees the program's bytes; 0 leaves the size unset and the mode as is.
  int columns = 0;
};

class TerminalRun {
 public:
  explicit TerminalRun(const std::vector<std::string>& args, TerminalOptions options = {});
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Waits until the terminal is in key mode (no canonical input, no echo).
  bool WaitForKeyMode();
  // Presses keys on the keyboard.
  void Press(const std::string& bytes);
  // Presses keys and waits until the terminal has them ready to read.
  void Type(const std::string& bytes);
  // Waits until the program has read every key typed.
  bool KeysTaken();
  // Gives the terminal another width; the kernel tells the program by SIGWINCH.
  void Resize(int columns);

  // Waits until the program's output holds text.
  bool WaitForOutput(const std::string& text, Clock::duration patience = kPatience);
  // Waits until the program's standard error holds text.
  bool WaitForError(const std::string& text, Clock::duration patience = kPatience);
  bool WaitForExit(Clock::duration patience = kPatience);

  // What standard output and standard error got; a stream on the terminal gives what reached
  // the terminal (the output alone, when both are there).
  const std::string& Output() const { return out_text_; }
  const std::string& ErrorOutput() const { return err_text_; }
  int ExitCode() const;
  int Signal() const;
  pid_t Pid() const { return pid_; }
  // The terminal mode is what it was before the program ran.
  bool ModeRestored() const;

 private:
  int Waiting();
  void Drain();

  int master_ = -1, slave_ = -1, out_ = -1, in_ = -1, err_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  termios initial_{};
  std::string out_text_, err_text_;
};
