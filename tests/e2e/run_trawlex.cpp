// Child-process runner of the end-to-end tests; see run_trawlex.h.
#include "e2e/run_trawlex.h"

#include <sys/stat.h>
#include <unistd.h>

void ExecTrawlex(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  static char program[] = TRAWLEX_BINARY;
  argv.push_back(program);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program, argv.data());
  _exit(127);
}

RunResult RunTrawlex(const std::vector<std::string>& args, const std::string& input) {
  return RunAndCapture(
      [&args] {
        setsid();
        ExecTrawlex(args);
      },
      input);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}
