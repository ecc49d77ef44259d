// Runs a piece of code (or a program) in a child process and collects what it wrote on
// standard output and error and how it ended, for tests of halts and console texts.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ChildResult {
  int exit_code = -1;  // exit status, or 128 + signal number
  std::string out;     // everything written to standard output
  std::string err;     // everything written to standard error
};

ChildResult RunAndCapture(const std::function<void()>& body, const std::string& stdin_text = "");
// Runs the program at path with the arguments (not including argv[0]), in a session of its
// own so that it never finds the tester's terminal.
ChildResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                       const std::string& stdin_text = "");
// In a child process: replaces it by the program at path with the arguments; exit code 127
// when it cannot be run.
[[noreturn]] void ExecProgram(const std::string& path, const std::vector<std::string>& args);
