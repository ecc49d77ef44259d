// ParallelScan: the per-message work of the scan (SeekMsg, IsDeleted, ReadMsg, IsDeleted,
// ScanText, the script) done ahead on worker threads, each with a reader of its own over the
// same base and an evaluation of its own over the read-only compiled script. The main thread
// hands in the positions in scan order and takes the outcomes back in the same order, so
// everything the user sees (running numbers, refresh points, results, halts) happens there,
// exactly as in a scan on one thread.
//
// Nothing a worker meets ends the program from the worker: a term without its data set and
// a failing file access are recorded as the entry's outcome, for the main thread to raise
// when it reaches that entry.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jam/jam_reader.h"
#include "script/script_evaluation.h"

// Worker threads for a scan: -1 (the default) as many as the machine has cores for, beyond
// the main thread; 0 never (one thread); n > 0 n workers, however small the scan. For tests.
void SetScanWorkers(int workers);
// The workers to use for a scan of about `entries` messages: 0 for a small scan or one core.
int ScanWorkersFor(int64_t entries);
// Entries evaluated by workers since the program started (for tests).
int64_t EntriesDoneByWorkers();

struct EntryOutcome {
  enum Kind : uint8_t {
    kDeletedAtSeek,  // IsDeleted after SeekMsg
    kDeletedAtRead,  // IsDeleted after ReadMsg
    kNoMatch,
    kMatch,
    kArgumentMissed,  // code: the term's code
    kFailedAtSeek,    // a file access of SeekMsg failed; code: the run-time error
    kFailed,          // a file access of the text scan or the script failed
  };
  Kind kind = kNoMatch;
  int32_t code = 0;
};

class ParallelScan {
 public:
  ParallelScan();
  ~ParallelScan();
  ParallelScan(const ParallelScan&) = delete;
  ParallelScan& operator=(const ParallelScan&) = delete;

  // Opens a reader per worker on base's files and starts the workers; false (nothing
  // started) when a reader cannot be opened.
  bool Start(const JamReader& base, const CompiledCriteria& criteria, int workers, int text_width);
  // Push only while there is room ahead of the entries not yet taken back; WantsMore tells
  // that there is room worth filling; WakeWorkers after filling it.
  bool HasRoom() const;
  bool WantsMore() const;
  void Push(int32_t position);
  void WakeWorkers();
  // Hands in a partly filled last batch; nothing may be pushed after it. Safe to call twice.
  void Flush();
  // The outcome of the next entry in scan order (waits for it).
  EntryOutcome Take();
  // The place of the run-time error of the outcome last taken (kFailedAtSeek, kFailed).
  const std::string& FailurePlace() const { return failure_place_; }
  // Ends the workers (after the entries they are on); safe to call twice.
  void Stop();

 private:
  static constexpr int kBatch = 256;  // entries a worker takes at once
  enum BatchState : int { kFree, kReady, kDone };
  // Each on cache lines of its own: the main thread polls state while a worker fills the
  // outcomes.
  struct alignas(64) Batch {
    std::atomic<int> state{kFree};
    char state_line[60];
    int count = 0;  // entries; cut after an entry whose failure stopped its worker
    int32_t positions[kBatch] = {};
    EntryOutcome outcomes[kBatch];
    std::string failure_place;
  };
  struct Worker;

  void HandIn(Batch& b, int count);
  void Run(Worker* worker);
  void StartOthers();  // by the first worker
  // The next batch handed in, or nullptr when the scan stops. Spins a little before it
  // sleeps: a wake-up costs more than the work of many entries.
  Batch* Claim();
  void Evaluate(Worker& w, Batch& batch);
  void MarkDone(Batch& b);
  static void OnFileFailure(int code, const std::string& place);
  static thread_local Worker* current_;  // the worker of this thread
  Batch& Slot(int64_t entry) { return batches_[(entry / kBatch) & slot_mask_]; }

  std::vector<Batch> batches_;  // a power of two of them
  int64_t slot_mask_ = 0;
  std::vector<std::unique_ptr<Worker>> workers_;
  // What the threads share sits on cache lines of its own, away from what only one writes:
  // a line that one thread writes while others poll it costs all of them.
  int64_t pushed_ = 0, taken_ = 0;                     // the main thread's counts of entries
  alignas(64) std::atomic<int64_t> next_to_claim_{0};  // first entry of the next batch to take
  alignas(64) std::atomic<int64_t> ready_end_{0};      // end of the entries handed in
  std::string failure_place_;
  int text_width_ = 0;
  int halt_hook_ = 0;
  bool stopped_ = false;
  bool flushed_ = false;
  alignas(64) std::atomic<bool> stopping_{false};
  // Sleeping: workers without work, and the main thread waiting for a batch.
  alignas(64) std::atomic<int> sleeping_workers_{0};
  alignas(64) std::atomic<bool> main_waiting_{false};
  alignas(64) std::mutex mutex_;
  std::condition_variable work_ready_, batch_done_;
  size_t finished_ = 0;  // workers that left their loop (under mutex_)
  size_t parked_ = 0;    // workers stopped by a failure (under mutex_)
  size_t spawned_ = 0;   // threads started and stored (under mutex_)
  size_t not_started_ = 0;
};
