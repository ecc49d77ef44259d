// Entry point of trawlex; the run itself is TrawlexMain.
#include <new>
#include <string>
#include <vector>

#include "app/console/halt.h"
#include "app/run/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  try {
    args.assign(argv + 1, argv + argc);
  } catch (const std::bad_alloc&) {
    HaltOutOfMemory();  // "Runtime error 203 at start-up."
  }
  TrawlexMain(args);
}
