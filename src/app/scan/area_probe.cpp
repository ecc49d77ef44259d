// The probes of the bases of an area list, spread over threads.
#include "app/scan/area_probe.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/scan/open_base.h"
#include "app/scan/parallel_scan.h"
#include "app/scan/scan_positions.h"
#include "jam/base/jam_reader.h"

namespace {
// A probe is worth about this many scan entries when the threads are chosen: opening three
// files costs as much as testing that many headers.
constexpr int64_t kProbeWeight = 64;
// Probes kept open at most, whatever the descriptors allow (each holds a reader).
constexpr size_t kMostKept = 4096;
// Bases left to the scan to open itself beside the probes kept.
constexpr size_t kBasesOfTheScan = 64;
constexpr size_t kFilesPerBase = 3;
// Descriptors other than those of the probes, about (the table grows for more all the same).
constexpr size_t kDescriptorsBeside = 256;

void Probe(const BaseToProbe& base, bool keep, ProbedBase* out) {
  std::unique_ptr<MessageBase> reader;
  const Status opened = OpenMessageBase(base.format, base.path, base.options, &reader);
  if (opened.ok()) {
    out->kind = ProbedBase::kReady;
    out->format = reader->Format();
    out->messages = reader->MessageCount();
    out->base_msg_num = reader->FirstMessageNumber();
    if (const auto* jam = dynamic_cast<const JamReader*>(reader.get())) {
      out->files = jam->OpenFiles();
    }
    if (keep) out->reader = std::move(reader);
    return;
  }
  reader.reset();
  if (NoBaseYet(base.format, base.path)) {
    out->kind = ProbedBase::kMissing;
  } else if (IsEmptyBase(base.format, base.path)) {
    out->kind = ProbedBase::kEmpty;  // purged: nothing to search in it
  } else {
    out->kind = ProbedBase::kBroken;
    out->failure = opened;
  }
}

int ProbeThreadsFor(size_t bases, int workers) {
  return ScanWorkersFor(static_cast<int64_t>(bases) * kProbeWeight, workers);
}
}  // namespace

size_t ProbesToKeep(size_t base_room, int workers) {
  const size_t reserved =
      kBasesOfTheScan + static_cast<size_t>(ProbeThreadsFor(kMostKept, workers)) + 1;
  return base_room > reserved ? std::min(base_room - reserved, kMostKept) : 0;
}

std::vector<ProbedBase> ProbeBases(const std::vector<BaseToProbe>& bases, size_t keep_open,
                                   const std::function<void()>& beside, int workers) {
  std::vector<ProbedBase> probed(bases.size());
  std::atomic<bool> beside_taken{false};
  std::atomic<size_t> next{0};
  std::mutex failed_mutex;
  std::exception_ptr failed;  // the first failure of a thread (no memory), raised here
  const auto work = [&] {
    try {
      if (!beside_taken.exchange(true)) beside();
      for (size_t k; (k = next.fetch_add(1)) < bases.size();) {
        Probe(bases[k], k < keep_open, &probed[k]);
      }
    } catch (...) {
      next.store(bases.size());
      std::lock_guard<std::mutex> lock(failed_mutex);
      if (!failed) failed = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  const int wanted = std::min<int64_t>(ProbeThreadsFor(bases.size(), workers),
                                       static_cast<int64_t>(bases.size()) - 1);
  if (wanted > 0) {
    // The table takes the descriptors kept before the threads start.
    ReserveDescriptors(kFilesPerBase * (std::min(keep_open, bases.size()) + wanted + 1) +
                       kDescriptorsBeside);
    // Signals are the main thread's: the helpers start with every signal held back.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    for (int k = 0; k < wanted; ++k) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the probes go on with the threads there are
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  work();
  for (std::thread& t : threads) t.join();
  if (failed) std::rethrow_exception(failed);
  // A probe that found the descriptors taken (by the probes kept, or by those of the other
  // threads) is made again alone, with none kept: as the probes one by one would find it.
  const auto out_of_descriptors = [](const ProbedBase& p) {
    return p.kind == ProbedBase::kBroken && p.failure.OutOfDescriptors();
  };
  if (std::any_of(probed.begin(), probed.end(), out_of_descriptors)) {
    for (ProbedBase& p : probed) p.reader.reset();
    for (size_t k = 0; k < bases.size(); ++k) {
      if (out_of_descriptors(probed[k])) {
        probed[k] = ProbedBase();
        Probe(bases[k], false, &probed[k]);
      }
    }
  }
  return probed;
}
