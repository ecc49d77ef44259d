// Runs the built trawlex binary for the end-to-end tests: arguments, standard input, and the
// captured standard output and exit code. The child runs in a session of its own without a
// controlling terminal, so it never sees the keyboard of whoever runs the tests.
#pragma once

#include <string>
#include <vector>

#include "support/capture_exit.h"

using RunResult = ChildResult;

RunResult RunTrawlex(const std::vector<std::string>& args, const std::string& input = "");

// In a child process: replaces it by trawlex with these arguments.
[[noreturn]] void ExecTrawlex(const std::vector<std::string>& args);

bool FileExists(const std::string& path);
