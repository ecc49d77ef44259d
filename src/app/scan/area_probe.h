// Probing the bases of an area list before the scan: each is opened once, on as many threads
// as a scan of the run would use, and the probes of those early in the list stay open for the
// scan, so that a base is opened once (as many as the descriptors leave room for beside what
// the scan keeps open itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jam/base/jam_reader.h"
#include "lib/status.h"

struct ProbedBase {
  enum Kind : uint8_t {
    kReady,    // a base to search
    kMissing,  // none of its files is there: the tosser has not made it yet
    kEmpty,    // a base without messages
    kBroken,   // files that cannot be read as a base (failure)
  };
  Kind kind = kMissing;
  Status failure;
  int32_t messages = 0;
  uint32_t base_msg_num = 0;
  // The base open (kReady, when kept for the scan).
  std::unique_ptr<JamReader> reader;
  // The files the probe opened (kReady), by name, as they were when opened.
  std::vector<std::pair<std::string, FileIdentity>> files;
};

// The bases at paths, in their order; those of the first keep_open paths that are ready stay
// open. beside runs once meanwhile, on one of the threads. workers: the worker threads asked
// of the scan (see ScanWorkersFor), which the probes use as well.
std::vector<ProbedBase> ProbeBases(const std::vector<std::string>& paths, size_t keep_open,
                                   const std::function<void()>& beside, int workers);

// How many probes may stay open for the scan, of base_room bases whose files fit within the
// descriptor limit: the room less what the scan opens itself and a probe on each thread.
size_t ProbesToKeep(size_t base_room, int workers);
