// ParallelScan: the per-entry work of the scan (EvaluateEntry) done ahead on worker threads,
// each with a reader of its own over the descriptors of the main reader and an evaluation of
// its own over the read-only compiled script. The main thread hands in the positions in scan
// order and takes the outcomes back in the same order, so everything the user sees (running
// numbers, refresh points, results, halts) happens there, exactly as in a scan on one thread.
//
// Nothing a worker meets ends the program from the worker: a term without its data set, a
// failing file access and a failed allocation are the entry's outcome, for the main thread to
// raise when it reaches that entry. Every worker is joined when the scan stops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/scan/scan_entry.h"
#include "jam/base/found_message.h"
#include "jam/base/message_base.h"
#include "jam/results/result_writer.h"
#include "script/script_evaluation.h"

// The worker threads a scan asks for: kScanWorkersByMachine as many as the machine has cores
// for, beyond the main thread; 0 never (one thread); n > 0 n workers, however small the scan
// (tests force them so).
constexpr int kScanWorkersByMachine = -1;
// The workers to use for a scan of about `entries` messages: by the machine, 0 for a small
// scan or one core; else as asked (at most the most there may be).
int ScanWorkersFor(int64_t entries, int asked);
// Entries evaluated in batches (by the workers, or by the main thread while it waits) since
// the program started (for tests).
int64_t EntriesDoneByWorkers();
// Matches formatted ahead for the writers since the program started (for tests).
int64_t MatchesFormattedAhead();

class ParallelScan {
 public:
  ParallelScan();
  ~ParallelScan();
  ParallelScan(const ParallelScan&) = delete;
  ParallelScan& operator=(const ParallelScan&) = delete;

  // The folded body a worker's reader keeps of a text at most (a longer one is walked
  // again for each body search).
  static constexpr int64_t kWorkerBodyCap = int64_t{1} << 20;
  // Bases whose entries may be in the window at once (see SetSource): enough for a window
  // full of tiny areas.
  static constexpr int kSources = 1024;

  // Starts the workers, with every signal held back (signals are the main thread's); false
  // when not one could be started. Each worker reads through a reader of its own over the
  // files of the source of the entry it is on.
  bool Start(const CompiledCriteria& criteria, int workers, int text_width);
  // Before Start: the workers format each match they take for writer (when it formats
  // ahead), each with a formatter of its own; writer must outlive the scan.
  void FormatFor(const ResultWriter* writer);
  // The base of the entries of source number `source` (numbers rise through the run). Set
  // before the first of its entries is pushed; the base stays open until the last of them
  // is taken, and at most kSources numbers are in use at once.
  void SetSource(int32_t source, const MessageBase* base);
  // Push only while there is room ahead of the entries not yet taken back (there always is
  // when every entry pushed has been taken); WantsMore tells that there is room worth
  // filling. HandIn after filling wakes the workers, and hands in the batch begun however
  // full when it is the last (otherwise it fills on, or Take hands it in).
  bool HasRoom() const;
  bool WantsMore() const;
  void Push(int32_t position, int32_t source = 0);
  // Pushes count positions from first on, step apart (the wrap of signed 32 bits), of one
  // source: at most RoomInBatch of them, the room left in the batch being filled.
  void PushRun(int32_t first, int32_t step, int32_t count, int32_t source);
  int32_t RoomInBatch() const { return kBatch - fill_count_; }
  void HandIn(bool last);
  // The outcome of the next entry in scan order (waits for it; a batch not yet handed in is
  // handed in first). For a match, *found is the message, valid until the next Take. While
  // it waits, a signal that ends the program is acted on.
  EntryOutcome Take(const FoundMessage** found);
  // After an entry taken by Take, takes at once up to `most` further entries of its batch
  // whose outcomes the loop only counts (no match, deleted), up to the first that is not
  // such; returns how many, and in *read those read (not deleted at their index record).
  // 0 when the batch of the entry taken last is over (Take goes on).
  int32_t TakeQuiet(int32_t most, int32_t* read);
  // The bytes formatted ahead of the match taken last, valid until the next Take; empty when
  // it was not (no room for them, a failed allocation, or no formatting ahead).
  std::string_view Ready() const { return last_ready_; }
  // The place of the failure of the outcome last taken.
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
    int count = 0;
    int32_t positions[kBatch] = {};
    int32_t sources[kBatch] = {};
    EntryOutcome outcomes[kBatch];
    int16_t found_slot[kBatch] = {};
    int32_t held[kBatch] = {};        // bytes of the room each entry's match holds
    std::vector<FoundMessage> found;  // the matches of the batch; kept for their capacity
    // The bytes formatted ahead of the matches, one after the other, and each entry's share
    // (size 0: none).
    std::string ready;
    uint32_t ready_from[kBatch] = {};
    uint32_t ready_size[kBatch] = {};
    // The places of the entries that failed, by their index in the batch: with an area list
    // a failure ends only its area, so a batch over several areas may hold more than one.
    std::vector<std::pair<int, std::string>> failures;
  };
  struct Worker;
  class Room;

  void HandIn(Batch& b, int count);
  void WakeWorkers();
  void Run(Worker* worker);
  // The next batch handed in, or nullptr when the scan stops. Spins a little before it
  // sleeps: a wake-up costs more than the work of many entries.
  Batch* Claim();
  // The next batch handed in and not yet claimed, claimed now; nullptr when there is none.
  Batch* TryClaim();
  bool Claimable() const;
  // Until b is done, evaluates the batches no worker has claimed yet on this thread.
  void AwaitDone(Batch& b);
  void Evaluate(Worker& w, Batch& batch);
  // Formats the match of entry k (in *slot) into the batch's ready bytes, holding room for
  // them; leaves it as it is when that fails.
  void FormatAhead(Worker& w, Batch& batch, int k, FoundMessage* slot, Room& room);
  void MarkDone(Batch& b);
  // Gives back the room of the match taken last, and what its text held.
  void ReleaseTaken();
  // Lets go of the found messages of a batch's last round but a few.
  static void TrimFound(Batch& b);
  Batch& Slot(int64_t batch) { return batches_[batch & slot_mask_]; }
  int64_t FreeSlots() const;

  std::vector<Batch> batches_;  // a power of two of them
  std::atomic<const MessageBase*> sources_[kSources] = {};
  int64_t slot_mask_ = 0;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::unique_ptr<Worker> helper_;  // the main thread's reader and evaluation for AwaitDone
  // The main thread's places, counted in batches: the one being filled (fill_count_ entries
  // in it so far) and the one being taken (take_next_ entries of it taken).
  int64_t fill_batch_ = 0, take_batch_ = 0;
  int fill_count_ = 0, take_next_ = 0;
  bool batch_taken_ = false;            // every entry of take_batch_ is taken
  int64_t pushed_ = 0, taken_ = 0;      // entries
  FoundMessage* last_found_ = nullptr;  // the match taken last
  int32_t last_held_ = 0;               // and the room it held
  std::string_view last_ready_;         // and what was formatted of it
  const ResultWriter* format_for_ = nullptr;
  // A match formatted ahead keeps only its numbers: the writers need no more of it.
  bool keep_numbers_only_ = false;
  // What the threads share sits on cache lines of its own, away from what only one writes:
  // a line that one thread writes while others poll it costs all of them.
  alignas(64) std::atomic<int64_t> next_to_claim_{0};  // the next batch to claim
  alignas(64) std::atomic<int64_t> ready_end_{0};      // batches handed in
  // Bytes the matches in the ring hold, up to kMatchBytesInFlight.
  alignas(64) std::atomic<int64_t> held_bytes_{0};

  std::string failure_place_;
  int text_width_ = 0;
  int halt_hook_ = 0;
  bool stopped_ = false;
  alignas(64) std::atomic<bool> stopping_{false};
  // Sleeping: workers without work, and the main thread waiting for a batch.
  alignas(64) std::atomic<int> sleeping_workers_{0};
  alignas(64) std::atomic<bool> main_waiting_{false};
  alignas(64) std::mutex mutex_;
  std::condition_variable work_ready_, batch_done_;
};
