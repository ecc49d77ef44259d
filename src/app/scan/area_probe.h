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

#include "app/areas/area.h"
#include "jam/base/message_base.h"
#include "lib/buf_file.h"
#include "lib/status.h"

// A base to probe: its format, where it is, how it is opened.
struct BaseToProbe {
  AreaFormat format = AreaFormat::kJam;
  std::string path;
  MessageBaseOptions options;
};

struct ProbedBase {
  enum Kind : uint8_t {
    kReady,    // a base to search
    kMissing,  // none of its files is there: the tosser has not made it yet
    kEmpty,    // a base without messages
    kBroken,   // files that cannot be read as a base (failure)
  };
  Kind kind = kMissing;
  Status failure;
  BaseFormat format = BaseFormat::kJam;
  int32_t messages = 0;
  uint32_t base_msg_num = 0;
  // The base open (kReady, when kept for the scan).
  std::unique_ptr<MessageBase> reader;
  // The files the probe opened of a JAM base (kReady), by name, as they were when opened.
  std::vector<std::pair<std::string, FileIdentity>> files;
};

// The bases, in their order; those of the first keep_open of them that are ready stay
// open. beside runs once meanwhile, on one of the threads. workers: the worker threads asked
// of the scan (see ScanWorkersFor), which the probes use as well.
std::vector<ProbedBase> ProbeBases(const std::vector<BaseToProbe>& bases, size_t keep_open,
                                   const std::function<void()>& beside, int workers);

// How many probes may stay open for the scan, of base_room bases whose files fit within the
// descriptor limit: the room less what the scan opens itself and a probe on each thread.
size_t ProbesToKeep(size_t base_room, int workers);
