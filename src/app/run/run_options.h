// The settings of a run that do not come from its command line.
#pragma once

#include <optional>

#include "app/scan/parallel_scan.h"

// What a run takes from its caller besides the command line. No option sets these: the
// program keeps the defaults, and tests force the scan's threads or shorten a wait.
struct RunOptions {
  int scan_workers = kScanWorkersByMachine;  // see ScanWorkersFor
  // How long the open of a /RJ destination waits for a lock another program holds, in ms;
  // unset, the destination's own wait.
  std::optional<int> lock_wait_ms;

  static RunOptions WithScanWorkers(int workers) {
    RunOptions options;
    options.scan_workers = workers;
    return options;
  }
};
