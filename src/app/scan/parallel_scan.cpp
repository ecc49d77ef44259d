// The worker threads of the scan and the window of batches between them and the main thread.
// Batches live in a ring: the main thread fills one and hands it in (kReady, published by
// ready_end_), a worker claims it (next_to_claim_), evaluates its entries and marks it kDone,
// and the main thread takes the outcomes in order and frees the batch (kFree) for the
// positions further on. While the batch it needs next is not done, the main thread claims and
// evaluates batches itself: with one or two workers a waiting main thread would otherwise
// leave a core idle.
#include "app/scan/parallel_scan.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <system_error>

#include "app/console/halt.h"
#include "app/console/stop_signals.h"

namespace {

constexpr int32_t kReaderBuffer = 16384;
constexpr int64_t kMinParallelEntries = 4096;  // below this the threads cost more than they give
constexpr int kMaxWorkers = 32;
// The ring is long enough that the workers seldom run dry (each time they do, waking them
// costs more than the work of a batch of headers); the bytes its matches hold are bounded
// apart from its length.
constexpr int kBatchesPerWorker = 4;
constexpr size_t kMinBatches = 8;

// Waiting threads spin this long before they sleep: a wake-up costs the waker a system call
// and the sleeper tens of microseconds, more than the work of many entries.
constexpr auto kSpinTime = std::chrono::microseconds(100);
// A main thread asleep for a batch looks at the signals this often.
constexpr auto kSignalPoll = std::chrono::milliseconds(20);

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

std::atomic<int64_t> g_batch_entries{0};

int CoresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace

int64_t EntriesDoneByWorkers() {
  return g_batch_entries.load();
}

int ScanWorkersFor(int64_t entries, int asked) {
  if (asked >= 0) return std::min(asked, kMaxWorkers);
  if (entries < kMinParallelEntries) return 0;
  return std::clamp(CoresAvailable() - 1, 0, kMaxWorkers);
}

// Aligned so that no two workers share a cache line (each writes its own for every entry).
struct alignas(64) ParallelScan::Worker {
  std::unique_ptr<MessageBase> reader;  // a share of the base of source
  int32_t source = -1;                  // whose files reader reads
  std::unique_ptr<ScriptEvaluation> evaluation;
  std::unique_ptr<MatchFormatter> formatter;  // nullptr: matches are not formatted ahead
  FoundMessage taken;                         // a match formatted ahead, taken here whole
  std::thread thread;
};

ParallelScan::ParallelScan() = default;

ParallelScan::~ParallelScan() {
  Stop();
}

void ParallelScan::SetSource(int32_t source, const MessageBase* base) {
  sources_[source % kSources].store(base, std::memory_order_relaxed);  // published by HandIn
}

void ParallelScan::FormatFor(const ResultWriter* writer) {
  format_for_ = writer->FormatsAhead() ? writer : nullptr;
  keep_numbers_only_ = format_for_ != nullptr && !writer->NeedsMessageOnceFormatted();
}

bool ParallelScan::Start(const CompiledCriteria& criteria, int workers, int text_width) {
  text_width_ = text_width;
  const auto make_worker = [&] {
    auto w = std::make_unique<Worker>();
    w->evaluation = std::make_unique<ScriptEvaluation>(criteria);
    if (format_for_ != nullptr) w->formatter = format_for_->MakeFormatter();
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

int64_t ParallelScan::FreeSlots() const {
  return take_batch_ + static_cast<int64_t>(batches_.size()) - fill_batch_;
}

// The matches of the ring are held to a byte budget: while they hold half of it, no further
// batch is begun (a batch begun is filled), and a worker that finds a match the rest of the
// room cannot hold leaves it to the main thread (kMatchTooLarge). An empty ring always has
// room, so that every entry the loop takes has been pushed.
bool ParallelScan::HasRoom() const {
  if (fill_count_ > 0 || pushed_ == taken_) return true;  // the batch begun, or an empty ring
  return FreeSlots() > 0 && held_bytes_.load(std::memory_order_relaxed) < kMatchBytesInFlight / 2;
}

bool ParallelScan::WantsMore() const {
  // Refilled in steps of an eighth of the ring, so that one wake-up serves many batches.
  const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(batches_.size()) / 8);
  return FreeSlots() >= step && HasRoom();
}

void ParallelScan::Push(int32_t position, int32_t source) {
  Batch& b = Slot(fill_batch_);
  const int k = fill_count_;
  // The slot's matches of its last round are written by now: what they hold goes before the
  // slot waits in the ring again.
  if (k == 0) TrimFound(b);
  b.positions[k] = position;
  b.sources[k] = source;
  ++pushed_;
  if (++fill_count_ == kBatch) HandIn(b, kBatch);
}

void ParallelScan::PushRun(int32_t first, int32_t step, int32_t count, int32_t source) {
  Batch& b = Slot(fill_batch_);
  int k = fill_count_;
  if (k == 0) TrimFound(b);
  uint32_t position = static_cast<uint32_t>(first);
  for (const int end = k + count; k < end; ++k) {
    b.positions[k] = static_cast<int32_t>(position);
    b.sources[k] = source;
    position += static_cast<uint32_t>(step);
  }
  pushed_ += count;
  fill_count_ = k;
  if (fill_count_ == kBatch) HandIn(b, kBatch);
}

void ParallelScan::HandIn(bool last) {
  // A batch begun goes in at once only when nothing follows it; else it fills on with the
  // entries of the next bases (handing in each part where the read-ahead stops costs more in
  // wake-ups than it gives), and Take hands it in should the loop reach it first.
  if (fill_count_ > 0 && last) HandIn(Slot(fill_batch_), fill_count_);
  WakeWorkers();
}

void ParallelScan::HandIn(Batch& b, int count) {
  b.count = count;
  b.state.store(kReady, std::memory_order_relaxed);
  ++fill_batch_;
  fill_count_ = 0;
  ready_end_.fetch_add(1);  // publishes the batch
}

void ParallelScan::WakeWorkers() {
  // A worker going to sleep counts itself before it looks for work once more, under the
  // lock; so either it sees the batches handed in, or it is counted here and woken.
  const int sleeping = sleeping_workers_.load();
  if (sleeping > 0) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    // As many as there are batches to take: waking every sleeper for one batch costs each of
    // them a wake-up and the waker a system call per sleeper.
    const int64_t ready = ready_end_.load() - next_to_claim_.load();
    if (ready >= sleeping) {
      work_ready_.notify_all();
    } else {
      for (int64_t k = 0; k < ready; ++k) work_ready_.notify_one();
    }
  }
}

// Found messages a batch keeps between its uses, and the room a kept one keeps: its matches
// stay in memory until the main thread has written them, and the ring holds thousands of
// entries ahead.
constexpr size_t kKeptFound = 4;
constexpr size_t kKeptTextRoom = 4096;
// The room a batch keeps for the bytes formatted ahead, and a worker for the match it formats.
constexpr size_t kKeptReadyRoom = 32768;
constexpr size_t kKeptTakenRoom = 65536;

void ParallelScan::ReleaseTaken() {
  if (last_held_ != 0) held_bytes_.fetch_sub(last_held_, std::memory_order_relaxed);
  last_held_ = 0;
  last_ready_ = {};
  if (last_found_ != nullptr) {
    // Written: a long text is let go now, not when its batch comes round again.
    if (last_found_->text.capacity() > kKeptTextRoom) std::string().swap(last_found_->text);
    if (last_found_->subfields.capacity() > kKeptTextRoom) {
      std::vector<uint8_t>().swap(last_found_->subfields);
      std::vector<std::string>().swap(last_found_->kludges);
    }
    last_found_ = nullptr;
  }
  // The batch whose last entry was taken is free only now: that entry's match was in use
  // until this Take.
  if (batch_taken_) {
    Slot(take_batch_).state.store(kFree, std::memory_order_relaxed);
    ++take_batch_;
    take_next_ = 0;
    batch_taken_ = false;
  }
}

EntryOutcome ParallelScan::Take(const FoundMessage** found) {
  ReleaseTaken();
  // The entry is in the batch still being filled: whatever stopped the filling, it goes in
  // as it is.
  if (take_batch_ == fill_batch_ && fill_count_ > 0) HandIn(Slot(fill_batch_), fill_count_);
  Batch& b = Slot(take_batch_);
  const int k = take_next_;
  if (k == 0) AwaitDone(b);
  const EntryOutcome outcome = b.outcomes[k];
  last_held_ = b.held[k];
  switch (outcome.kind) {
    case EntryOutcome::kMatch:
      last_found_ = &b.found[static_cast<size_t>(b.found_slot[k])];
      *found = last_found_;
      if (b.ready_size[k] != 0) {
        last_ready_ = std::string_view(b.ready).substr(b.ready_from[k], b.ready_size[k]);
      }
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
  ++taken_;
  batch_taken_ = ++take_next_ == b.count;
  return outcome;
}

int32_t ParallelScan::TakeQuiet(int32_t most, int32_t* read) {
  *read = 0;
  // The batch of the entry taken last is done; the one after it may not be.
  if (take_next_ == 0 || batch_taken_) return 0;
  ReleaseTaken();
  const Batch& b = Slot(take_batch_);
  const int end = static_cast<int>(std::min<int64_t>(b.count, int64_t{take_next_} + most));
  int k = take_next_;
  int32_t counted = 0;
  for (; k < end; ++k) {
    const EntryOutcome::Kind kind = b.outcomes[k].kind;
    if (kind == EntryOutcome::kNoMatch || kind == EntryOutcome::kDeletedAtRead) {
      ++counted;
    } else if (kind != EntryOutcome::kDeletedAtSeek) {
      break;
    }
  }
  const int32_t n = k - take_next_;
  *read = counted;
  taken_ += n;
  take_next_ = k;
  batch_taken_ = take_next_ == b.count;
  return n;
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
    {
      // Only this thread hands batches in, so nothing becomes claimable while it sleeps. It
      // wakes now and then for the signals, which its handlers only note.
      std::unique_lock<std::mutex> lock(mutex_);
      main_waiting_.store(true);
      batch_done_.wait_for(lock, kSignalPoll, [&b] { return b.state.load() == kDone; });
      main_waiting_.store(false);
    }
    CheckStopRequests();
  }
}

bool ParallelScan::Claimable() const {
  return next_to_claim_.load(std::memory_order_relaxed) <
         ready_end_.load(std::memory_order_relaxed);
}

ParallelScan::Batch* ParallelScan::TryClaim() {
  int64_t at = next_to_claim_.load();
  while (at < ready_end_.load()) {
    if (next_to_claim_.compare_exchange_weak(at, at + 1)) return &Slot(at);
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

void ParallelScan::TrimFound(Batch& batch) {
  if (batch.found.size() > kKeptFound) batch.found.resize(kKeptFound);
  // A kept message keeps the room of the largest text it ever held; in every batch of the
  // ring that adds up.
  for (FoundMessage& kept : batch.found) {
    if (kept.text.capacity() > kKeptTextRoom) std::string().swap(kept.text);
  }
  if (batch.ready.capacity() > kKeptReadyRoom) std::string().swap(batch.ready);
  batch.ready.clear();
}

// A worker's share of the room of the matches in flight.
class ParallelScan::Room : public MatchRoom {
 public:
  explicit Room(std::atomic<int64_t>* held) : held_(held) {}
  bool Hold(int64_t bytes) override {
    int64_t now = held_->load(std::memory_order_relaxed);
    do {
      if (now + bytes > kMatchBytesInFlight) return false;
    } while (!held_->compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
    last_ += static_cast<int32_t>(bytes);
    return true;
  }
  // Holds bytes for the entry evaluated last instead of what it holds: false (and the room
  // unchanged) when they do not fit.
  bool HoldInstead(int64_t bytes) {
    if (bytes > last_) return Hold(bytes - last_);
    held_->fetch_sub(last_ - bytes, std::memory_order_relaxed);
    last_ = static_cast<int32_t>(bytes);
    return true;
  }
  // The bytes held for the entry evaluated last (0: none), reset for the next.
  int32_t TakeLast() { return std::exchange(last_, 0); }

 private:
  std::atomic<int64_t>* held_;
  int32_t last_ = 0;
};

void ParallelScan::Evaluate(Worker& w, Batch& batch) {
  size_t found = 0;
  batch.failures.clear();
  TrimFound(batch);
  Room room(&held_bytes_);
  for (int k = 0; k < batch.count; ++k) {
    batch.held[k] = 0;
    if (stopping_.load(std::memory_order_relaxed)) break;  // nobody takes these any more
    EntryOutcome& o = batch.outcomes[k];
    // A failed allocation is the entry's outcome, whatever of the work it hit; the main
    // thread names its place when it takes it.
    try {
      if (found == batch.found.size()) batch.found.emplace_back();
      if (batch.sources[k] != w.source) {
        w.source = -1;  // until the reader is over the new base's files
        const MessageBase* base =
            sources_[batch.sources[k] % kSources].load(std::memory_order_relaxed);
        w.reader = base->Share(kReaderBuffer, std::move(w.reader));
        // Every worker may be scanning a long text at once: each keeps less of one than the
        // main thread does, so that together they stay within a few MB.
        w.reader->SetBodyCap(kWorkerBodyCap);
        w.source = batch.sources[k];
      }
      std::string place;
      FoundMessage* const slot = &batch.found[found];
      const bool ahead = w.formatter != nullptr;
      o = EvaluateEntry(*w.reader, *w.evaluation, batch.positions[k], text_width_,
                        ahead && keep_numbers_only_ ? &w.taken : slot, &place, room);
      batch.ready_size[k] = 0;
      if (ahead && o.kind == EntryOutcome::kMatch) FormatAhead(w, batch, k, slot, room);
      batch.held[k] = room.TakeLast();
      if (o.kind == EntryOutcome::kMatch) {
        batch.found_slot[k] = static_cast<int16_t>(found++);
      } else if (!place.empty()) {
        batch.failures.emplace_back(k, std::move(place));
      }
    } catch (const std::bad_alloc&) {
      batch.held[k] = room.TakeLast();
      o = {EntryOutcome::kOutOfMemory, kOutOfMemoryCode};
    }
  }
}

namespace {
std::atomic<int64_t> g_formatted_ahead{0};
}  // namespace

int64_t MatchesFormattedAhead() {
  return g_formatted_ahead.load();
}

void ParallelScan::FormatAhead(Worker& w, Batch& batch, int k, FoundMessage* slot, Room& room) {
  FoundMessage& m = keep_numbers_only_ ? w.taken : *slot;
  const size_t from = batch.ready.size();
  bool made = false;
  try {
    w.formatter->Format(m, &batch.ready);
    const size_t size = batch.ready.size() - from;
    // Held in place of the message, or beside it when the writers still need it.
    made = size > 0 && static_cast<int64_t>(size) <= kMatchBytesInFlight &&
           (keep_numbers_only_ ? room.HoldInstead(static_cast<int64_t>(size + sizeof m))
                               : room.Hold(static_cast<int64_t>(size)));
    if (made) {
      batch.ready_from[k] = static_cast<uint32_t>(from);
      batch.ready_size[k] = static_cast<uint32_t>(size);
      g_formatted_ahead.fetch_add(1, std::memory_order_relaxed);
    }
  } catch (const std::bad_alloc&) {
  }
  if (!made) batch.ready.resize(from);  // the main thread formats it as it writes it
  if (keep_numbers_only_) {
    // The match goes to the batch whole, or formatted with only its numbers: its texts stay
    // here, their room kept for the next.
    std::swap(*slot, w.taken);
    if (made) {
      slot->text.swap(w.taken.text);
      slot->subfields.swap(w.taken.subfields);
      slot->kludges.swap(w.taken.kludges);
      slot->from.swap(w.taken.from);
      slot->to.swap(w.taken.to);
      slot->subject.swap(w.taken.subject);
      slot->origin_line.swap(w.taken.origin_line);
      for (std::string* s :
           {&slot->text, &slot->from, &slot->to, &slot->subject, &slot->origin_line}) {
        s->clear();
      }
      slot->subfields.clear();
      slot->kludges.clear();
    }
    if (w.taken.text.capacity() > kKeptTakenRoom) std::string().swap(w.taken.text);
    if (w.taken.subfields.capacity() > kKeptTakenRoom) {
      std::vector<uint8_t>().swap(w.taken.subfields);
      std::vector<std::string>().swap(w.taken.kludges);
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
