// The worker threads of the scan and the window of batches between them and the main thread.
// Batches live in a ring: the main thread fills one and hands it in (kReady, published by
// ready_end_), a worker claims it (next_to_claim_), evaluates its entries and marks it kDone,
// and the main thread takes the outcomes in order and frees the batch (kFree) for the
// positions further on.
#include "app/parallel_scan.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <system_error>

#include "lib/buf_file.h"
#include "lib/halt.h"

namespace {

constexpr int32_t kReaderBuffer = 16384;
constexpr int64_t kMinParallelEntries = 4096;  // below this the threads cost more than they give
constexpr int kMaxWorkers = 32;
constexpr int kBatchesPerWorker = 16;
// Waiting threads spin this long before they sleep: a wake-up costs the waker a system call
// and the sleeper tens of microseconds, more than the work of many entries.
constexpr auto kSpinTime = std::chrono::microseconds(100);

// Spins while busy() holds, for at most kSpinTime; gives the core away now and then, so that
// a thread that has work (the main thread above all) is not kept off it.
template <typename Busy>
void SpinWhile(Busy busy) {
  const auto end = std::chrono::steady_clock::now() + kSpinTime;
  for (int round = 1; busy(); ++round) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (round % 64 == 0) {
      if (std::chrono::steady_clock::now() >= end) return;
      std::this_thread::yield();
    }
  }
}

int g_scan_workers = -1;
std::atomic<int64_t> g_worker_entries{0};

int CoresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace

void SetScanWorkers(int workers) {
  g_scan_workers = workers;
}

int64_t EntriesDoneByWorkers() {
  return g_worker_entries.load();
}

int ScanWorkersFor(int64_t entries) {
  if (g_scan_workers >= 0) return std::min(g_scan_workers, kMaxWorkers);
  if (entries < kMinParallelEntries) return 0;
  return std::clamp(CoresAvailable() - 1, 0, kMaxWorkers);
}

// Aligned so that no two workers share a cache line (each writes its own for every entry).
struct alignas(64) ParallelScan::Worker {
  ParallelScan* scan = nullptr;
  JamReader reader;
  std::unique_ptr<ScriptEvaluation> evaluation;
  std::thread thread;
  // The entry in work, for the failure handler.
  Batch* batch = nullptr;
  int index = 0;
  bool at_seek = false;
  bool parked = false;  // stopped for good by a failing file access
};

thread_local ParallelScan::Worker* ParallelScan::current_ = nullptr;

ParallelScan::ParallelScan() = default;

ParallelScan::~ParallelScan() {
  Stop();
}

bool ParallelScan::Start(const JamReader& base, const CompiledCriteria& criteria, int workers,
                         int text_width) {
  text_width_ = text_width;
  for (int k = 0; k < workers; ++k) {
    auto w = std::make_unique<Worker>();
    w->scan = this;
    if (!w->reader.OpenSameBase(base, kReaderBuffer)) {
      workers_.clear();
      return false;
    }
    w->evaluation = std::make_unique<ScriptEvaluation>(criteria);
    workers_.push_back(std::move(w));
  }
  size_t slots = 2;
  while (slots < static_cast<size_t>(workers) * kBatchesPerWorker) slots *= 2;
  batches_ = std::vector<Batch>(slots);
  slot_mask_ = static_cast<int64_t>(slots) - 1;
  // Signals are for the main thread (its handlers set flags it polls): the workers start
  // with every signal held back. The first worker starts the others, so that this thread
  // can go on at once.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  bool started = true;
  spawned_ = 1;  // before the first worker counts the others
  try {
    workers_[0]->thread = std::thread(&ParallelScan::Run, this, workers_[0].get());
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!started) {
    workers_.clear();
    return false;
  }
  halt_hook_ = AddHaltHook([this] { Stop(); });
  return true;
}

void ParallelScan::StartOthers() {
  const size_t n = workers_.size();
  for (size_t k = 1; k < n; ++k) {
    try {
      std::thread t(&ParallelScan::Run, this, workers_[k].get());
      std::lock_guard<std::mutex> lock(mutex_);
      workers_[k]->thread = std::move(t);
      ++spawned_;
    } catch (const std::system_error&) {
      std::lock_guard<std::mutex> lock(mutex_);
      not_started_ = n - k;  // the scan goes on with the workers there are
      break;
    }
  }
  batch_done_.notify_all();  // for Stop
}

bool ParallelScan::HasRoom() const {
  // Never so far ahead that a batch the main thread has not finished taking is refilled.
  const int64_t limit = (taken_ / kBatch + static_cast<int64_t>(batches_.size())) * kBatch;
  return pushed_ < limit;
}

void ParallelScan::Push(int32_t position) {
  Batch& b = Slot(pushed_);
  const int k = static_cast<int>(pushed_ % kBatch);
  b.positions[k] = position;
  ++pushed_;
  if (k + 1 == kBatch) HandIn(b, kBatch);
}

void ParallelScan::Flush() {
  if (flushed_) return;
  flushed_ = true;
  const int k = static_cast<int>(pushed_ % kBatch);
  if (k != 0) HandIn(Slot(pushed_), k);
}

void ParallelScan::HandIn(Batch& b, int count) {
  b.count = count;
  b.state.store(kReady, std::memory_order_relaxed);
  ready_end_.fetch_add(kBatch);  // publishes the batch
}

bool ParallelScan::WantsMore() const {
  // Refilled in steps of an eighth of the ring, so that one wake-up serves many batches.
  const int64_t limit = (taken_ / kBatch + static_cast<int64_t>(batches_.size())) * kBatch;
  const int64_t step = kBatch * std::max<int64_t>(1, static_cast<int64_t>(batches_.size()) / 8);
  return limit - pushed_ >= step;
}

void ParallelScan::WakeWorkers() {
  // A worker going to sleep counts itself before it looks for work once more, under the
  // lock; so either it sees the batches handed in, or it is counted here and woken.
  if (sleeping_workers_.load() > 0) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    work_ready_.notify_all();
  }
}

EntryOutcome ParallelScan::Take() {
  Batch& b = Slot(taken_);
  const int k = static_cast<int>(taken_ % kBatch);
  if (k == 0 && b.state.load(std::memory_order_acquire) != kDone) {
    SpinWhile([&b] { return b.state.load(std::memory_order_acquire) != kDone; });
    if (b.state.load(std::memory_order_acquire) != kDone) {
      std::unique_lock<std::mutex> lock(mutex_);
      main_waiting_.store(true);
      batch_done_.wait(lock, [&b] { return b.state.load() == kDone; });
      main_waiting_.store(false);
    }
  }
  ++taken_;
  // An entry past the one whose failure stopped its worker is never reached: that failure
  // ends the program first.
  const EntryOutcome outcome = k < b.count ? b.outcomes[k] : EntryOutcome{EntryOutcome::kFailed, 0};
  if (outcome.kind == EntryOutcome::kFailedAtSeek || outcome.kind == EntryOutcome::kFailed) {
    failure_place_ = b.failure_place;
  }
  if (k + 1 == kBatch) b.state.store(kFree, std::memory_order_relaxed);
  return outcome;
}

void ParallelScan::MarkDone(Batch& b) {
  b.state.store(kDone);
  if (main_waiting_.load()) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    batch_done_.notify_all();
  }
}

ParallelScan::Batch* ParallelScan::Claim() {
  for (;;) {
    if (stopping_.load(std::memory_order_relaxed)) return nullptr;
    int64_t at = next_to_claim_.load();
    if (at < ready_end_.load()) {
      if (next_to_claim_.compare_exchange_weak(at, at + kBatch)) return &Slot(at);
      continue;
    }
    SpinWhile([this] {
      return !stopping_.load(std::memory_order_relaxed) &&
             next_to_claim_.load(std::memory_order_relaxed) >=
                 ready_end_.load(std::memory_order_relaxed);
    });
    if (next_to_claim_.load() < ready_end_.load() || stopping_.load()) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    sleeping_workers_.fetch_add(1);
    work_ready_.wait(
        lock, [this] { return stopping_.load() || next_to_claim_.load() < ready_end_.load(); });
    sleeping_workers_.fetch_sub(1);
  }
}

void ParallelScan::Run(Worker* w) {
  if (w == workers_[0].get()) StartOthers();
  current_ = w;
  BufFile::SetThreadFailureHandler(&ParallelScan::OnFileFailure);
  while (Batch* b = Claim()) {
    Evaluate(*w, *b);
    g_worker_entries.fetch_add(b->count, std::memory_order_relaxed);
    MarkDone(*b);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++finished_;
  }
  batch_done_.notify_all();
}

void ParallelScan::Evaluate(Worker& w, Batch& batch) {
  JamReader& r = w.reader;
  for (int k = 0; k < batch.count; ++k) {
    if (stopping_.load(std::memory_order_relaxed)) return;  // nobody takes these any more
    EntryOutcome& o = batch.outcomes[k];
    w.batch = &batch;
    w.index = k;
    w.at_seek = true;
    r.SeekMsg(0, batch.positions[k]);
    w.at_seek = false;
    o.code = 0;
    if (r.IsDeleted()) {
      o.kind = EntryOutcome::kDeletedAtSeek;
      continue;
    }
    r.ReadMsg();
    if (r.IsDeleted()) {
      o.kind = EntryOutcome::kDeletedAtRead;
      continue;
    }
    r.ScanText(text_width_);
    switch (w.evaluation->Evaluate(r, &o.code)) {
      case ScriptEvaluation::kYes:
        o.kind = EntryOutcome::kMatch;
        break;
      case ScriptEvaluation::kNo:
        o.kind = EntryOutcome::kNoMatch;
        break;
      case ScriptEvaluation::kArgumentMissed:
        o.kind = EntryOutcome::kArgumentMissed;
        break;
    }
  }
}

void ParallelScan::OnFileFailure(int code, const std::string& place) {
  Worker* w = current_;
  if (w == nullptr) return;  // not a worker: the error ends the program
  ParallelScan& scan = *w->scan;
  Batch& b = *w->batch;
  EntryOutcome& o = b.outcomes[w->index];
  o.kind = w->at_seek ? EntryOutcome::kFailedAtSeek : EntryOutcome::kFailed;
  o.code = code;
  b.failure_place = place;
  b.count = w->index + 1;
  {
    std::lock_guard<std::mutex> lock(scan.mutex_);
    w->parked = true;
    ++scan.parked_;
  }
  scan.MarkDone(b);
  scan.batch_done_.notify_all();  // for Stop
  // The main thread raises the error when it reaches this entry, or the scan ends before
  // that; either way this thread has nothing more to do and must not end the program.
  for (;;) pause();
}

void ParallelScan::Stop() {
  if (halt_hook_ != 0) {
    RemoveHaltHook(halt_hook_);
    halt_hook_ = 0;
  }
  if (stopped_ || workers_.empty()) return;
  stopped_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true);
  }
  work_ready_.notify_all();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Every worker has left its loop or is parked, and every thread that was started is known.
    const size_t n = workers_.size();
    batch_done_.wait(lock, [this, n] {
      return finished_ + parked_ + not_started_ == n && spawned_ + not_started_ == n;
    });
  }
  // A parked thread stays inside its reader until the program ends; it never runs again.
  for (auto& w : workers_) {
    if (!w->thread.joinable()) continue;  // never started
    if (w->parked) {
      w->thread.detach();
    } else {
      w->thread.join();
    }
  }
}
