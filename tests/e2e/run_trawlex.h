// Runs the built trawlex binary for the end-to-end tests: arguments, standard input, and the
// captured standard output and exit status. The child runs in a session of its own without a
// controlling terminal, so it never sees the keyboard of whoever runs the tests.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  int exit_code = -1;  // -1 when the program died of a signal
  int signal = 0;      // the signal that ended it, or 0
  std::string out;     // everything written to standard output
};

RunResult RunTrawlex(const std::vector<std::string>& args, const std::string& input = "");

// In a child process: replaces it by trawlex with these arguments.
[[noreturn]] void ExecTrawlex(const std::vector<std::string>& args);

bool FileExists(const std::string& path);
