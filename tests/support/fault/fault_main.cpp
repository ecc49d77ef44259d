// main() of trawlex_fault_run: trawlex with the allocation hook, for the fault-injection
// tests. TRAWLEX_FAIL_ALLOCATION=n fails the n-th allocation of the run;
// TRAWLEX_COUNT_ALLOCATIONS=path writes the count of the run's allocations into path when it
// ends; TRAWLEX_SCAN_WORKERS=n runs the scan on n worker threads, however small it is.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run/program.h"
#include "support/fault/allocation_hook.h"

namespace {
const char* g_count_file = nullptr;

void WriteCount() {
  if (FILE* f = std::fopen(g_count_file, "w")) {
    std::fprintf(f, "%lld\n", static_cast<long long>(AllocationsCounted()));
    std::fclose(f);
  }
}
}  // namespace

int main(int argc, char** argv) {
  const char* fail_at = std::getenv("TRAWLEX_FAIL_ALLOCATION");
  const char* workers = std::getenv("TRAWLEX_SCAN_WORKERS");
  g_count_file = std::getenv("TRAWLEX_COUNT_ALLOCATIONS");
  if (g_count_file != nullptr) std::atexit(WriteCount);
  const std::vector<std::string> args(argv + 1, argv + argc);
  ArmAllocationFault(fail_at != nullptr ? std::atoll(fail_at) : 0);
  RunOptions options;
  if (workers != nullptr) options.scan_workers = std::atoi(workers);
  TrawlexMain(args, options);
}
