// The built trawlex run through the test support's child-process runner; see run_trawlex.h.
#include "e2e/run_trawlex.h"

#include <sys/stat.h>

RunResult RunTrawlex(const std::vector<std::string>& args, const std::string& input) {
  return RunProgram(TRAWLEX_BINARY, args, input);
}

void ExecTrawlex(const std::vector<std::string>& args) {
  ExecProgram(TRAWLEX_BINARY, args);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}
