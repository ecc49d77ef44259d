// The worker threads of the scan and the window of batches between them and the main thread.
// Batches live in a ring: the main thread fills one and hands it in (kReady, published by
// ready_end_), a worker claims it (next_to_claim_), evaluates its entries and marks it kDone,
// and the main thread takes the outcomes in order and frees the batch (kFree) for the
// positions further on. While the batch it needs next is not done, the main thread claims and
// evaluates batches itself: with one or two workers a waiting main thread would otherwise
// leave a core idle.
#include "app/parallel_scan.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <system_error>

#include "app/halt.h"

namespace {

constexpr int32_t kReaderBuffer = 16384;
constexpr int64_t kMinParallelEntries = 4096;  // below this the threads cost more than they give
constexpr int kMaxWorkers = 32;
// The ring holds every match of its batches (texts included): it is kept short, so that
// memory stays low when many messages match, but long enough that the workers seldom run dry
// (each time they do, waking them costs more than the work of a batch of headers).
constexpr int kBatchesPerWorker = 4;
constexpr size_t kMinBatches = 8;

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
std::atomic<int64_t> g_batch_entries{0};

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
  return g_batch_entries.load();
}

int ScanWorkersFor(int64_t entries) {
  if (g_scan_workers >= 0) return std::min(g_scan_workers, kMaxWorkers);
  if (entries < kMinParallelEntries) return 0;
  return std::clamp(CoresAvailable() - 1, 0, kMaxWorkers);
}

// Aligned so that no two workers share a cache line (each writes its own for every entry).
struct alignas(64) ParallelScan::Worker {
  JamReader reader;
  int32_t source = -1;  // whose files reader reads
  std::unique_ptr<ScriptEvaluation> evaluation;
  std::thread thread;
};

ParallelScan::ParallelScan() = default;

ParallelScan::~ParallelScan() {
  Stop();
}

void ParallelScan::SetSource(int32_t source, const JamReader* base) {
  sources_[source % kSources].store(base, std::memory_order_relaxed);  // published by HandIn
}

bool ParallelScan::Start(const CompiledCriteria& criteria, int workers, int text_width) {
  text_width_ = text_width;
  const auto make_worker = [&] {
    auto w = std::make_unique<Worker>();
    w->evaluation = std::make_unique<ScriptEvaluation>(criteria);
    return w;
  };
  for (int k = 0; k < workers; ++k) workers_.push_back(make_worker());
  helper_ = make_worker();
  size_t slots = kMinBatches;
  while (slots < static_cast<size_t>(workers) * kBatchesPerWorker) slots *= 2;
  batches_ = std::vector<Batch>(slots);
  slot_mask_ = static_cast<int64_t>(slots) - 1;
  // Signals are for the main thread (its handlers set flags it polls): the workers start
  // with every signal held back.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  size_t started = 0;
  for (; started < workers_.size(); ++started) {
    try {
      workers_[started]->thread = std::thread(&ParallelScan::Run, this, workers_[started].get());
    } catch (const std::system_error&) {
      break;  // the scan goes on with the workers there are
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  workers_.resize(started);
  if (started == 0) return false;
  halt_hook_ = AddHaltHook([this] { Stop(); });
  return true;
}

bool ParallelScan::HasRoom() const {
  // Never so far ahead that a batch the main thread has not finished taking is refilled. A
  // batch begun is always filled, so that every entry pushed is handed in; the next one only
  // while the matches in flight leave room.
  const int64_t limit = (taken_ / kBatch + static_cast<int64_t>(batches_.size())) * kBatch;
  return pushed_ < limit;
}

void ParallelScan::Push(int32_t position, int32_t source) {
  Batch& b = Slot(pushed_);
  const int k = static_cast<int>(pushed_ % kBatch);
  // The slot's matches of its last round are written by now: what they hold goes before the
  // slot waits in the ring again.
  if (k == 0) TrimFound(b);
  b.positions[k] = position;
  b.sources[k] = source;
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
  const int sleeping = sleeping_workers_.load();
  if (sleeping > 0) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    // As many as there are batches to take: waking every sleeper for one batch costs each of
    // them a wake-up and the waker a system call per sleeper.
    const int64_t ready = (ready_end_.load() - next_to_claim_.load()) / kBatch;
    if (ready >= sleeping) {
      work_ready_.notify_all();
    } else {
      for (int64_t k = 0; k < ready; ++k) work_ready_.notify_one();
    }
  }
}

EntryOutcome ParallelScan::Take(const FoundMessage** found) {
  Batch& b = Slot(taken_);
  const int k = static_cast<int>(taken_ % kBatch);
  if (k == 0) AwaitDone(b);
  ++taken_;
  const EntryOutcome outcome = b.outcomes[k];
  switch (outcome.kind) {
    case EntryOutcome::kMatch:
      *found = &b.found[b.found_slot[k]];
      break;
    case EntryOutcome::kFailedAtSeek:
    case EntryOutcome::kFailed:
    case EntryOutcome::kOutOfMemory:
      for (const auto& [at, place] : b.failures) {
        if (at == k) failure_place_ = place;
      }
      break;
    default:
      break;
  }
  if (k + 1 == kBatch) b.state.store(kFree, std::memory_order_relaxed);
  return outcome;
}

void ParallelScan::AwaitDone(Batch& b) {
  const auto not_done = [&b] { return b.state.load(std::memory_order_acquire) != kDone; };
  while (not_done()) {
    if (Batch* other = TryClaim()) {
      Evaluate(*helper_, *other);
      g_batch_entries.fetch_add(other->count, std::memory_order_relaxed);
      other->state.store(kDone, std::memory_order_release);
      continue;
    }
    SpinWhile([&] { return not_done() && !Claimable(); });
    if (!not_done() || Claimable()) continue;
    // Only this thread hands batches in, so nothing becomes claimable while it sleeps.
    std::unique_lock<std::mutex> lock(mutex_);
    main_waiting_.store(true);
    batch_done_.wait(lock, [&b] { return b.state.load() == kDone; });
    main_waiting_.store(false);
  }
}

bool ParallelScan::Claimable() const {
  return next_to_claim_.load(std::memory_order_relaxed) <
         ready_end_.load(std::memory_order_relaxed);
}

ParallelScan::Batch* ParallelScan::TryClaim() {
  int64_t at = next_to_claim_.load();
  while (at < ready_end_.load()) {
    if (next_to_claim_.compare_exchange_weak(at, at + kBatch)) return &Slot(at);
  }
  return nullptr;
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
    if (Batch* b = TryClaim()) return b;
    SpinWhile([this] { return !stopping_.load(std::memory_order_relaxed) && !Claimable(); });
    if (Claimable() || stopping_.load()) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    sleeping_workers_.fetch_add(1);
    work_ready_.wait(
        lock, [this] { return stopping_.load() || next_to_claim_.load() < ready_end_.load(); });
    sleeping_workers_.fetch_sub(1);
  }
}

void ParallelScan::Run(Worker* w) {
  while (Batch* b = Claim()) {
    Evaluate(*w, *b);
    g_batch_entries.fetch_add(b->count, std::memory_order_relaxed);
    MarkDone(*b);
  }
}

// Found messages a batch keeps between its uses: its matches stay in memory until the main
// thread has written them, and the ring holds thousands of entries ahead.
constexpr size_t kKeptFound = 4;
constexpr size_t kKeptTextRoom = 4096;

void ParallelScan::TrimFound(Batch& batch) {
  if (batch.found.size() > kKeptFound) batch.found.resize(kKeptFound);
  // A kept message keeps the room of the largest text it ever held; in every batch of the
  // ring that adds up.
  for (FoundMessage& kept : batch.found) {
    if (kept.text.capacity() > kKeptTextRoom) std::string().swap(kept.text);
  }
}

void ParallelScan::Evaluate(Worker& w, Batch& batch) {
  size_t found = 0;
  batch.failures.clear();
  TrimFound(batch);
  for (int k = 0; k < batch.count; ++k) {
    if (stopping_.load(std::memory_order_relaxed)) break;  // nobody takes these any more
    EntryOutcome& o = batch.outcomes[k];
    // A failed allocation is the entry's outcome, whatever of the work it hit; the main
    // thread names its place when it takes it.
    try {
      if (found == batch.found.size()) batch.found.emplace_back();
      if (batch.sources[k] != w.source) {
        w.source = -1;  // until the reader is over the new base's files
        w.reader.ShareBase(*sources_[batch.sources[k] % kSources].load(std::memory_order_relaxed),
                           kReaderBuffer);
        w.source = batch.sources[k];
      }
      std::string place;
      o = EvaluateEntry(w.reader, *w.evaluation, batch.positions[k], text_width_,
                        &batch.found[found], &place);
      if (o.kind == EntryOutcome::kMatch) {
        batch.found_slot[k] = static_cast<int16_t>(found++);
      } else if (!place.empty()) {
        batch.failures.emplace_back(k, std::move(place));
      }
    } catch (const std::bad_alloc&) {
      o = {EntryOutcome::kOutOfMemory, kOutOfMemoryCode};
    }
  }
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
  for (auto& w : workers_) {
    if (w->thread.joinable()) w->thread.join();
  }
}
