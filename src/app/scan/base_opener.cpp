// The threads that open the bases of an area list ahead of the scan.
#include "app/scan/base_opener.h"

#include <pthread.h>

#include <csignal>
#include <system_error>

#include "app/console/halt.h"
#include "app/scan/open_base.h"

BaseOpener::BaseOpener(const AreaPlan& plan, int threads, size_t max_ahead, int32_t buffer)
    : max_ahead_(max_ahead), slots_(plan.areas.size()) {
  for (size_t k = 0; k < plan.areas.size(); ++k) {
    const PlannedArea& area = plan.areas[k];
    bases_.push_back({area.format, area.info.base_path, BaseOptionsOf(area, plan, buffer)});
    if (area.state == PlannedArea::kReady && !area.reader) slots_[k].state = kWaiting;
  }
  // Signals are the main thread's: the threads start with every signal held back.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  for (int k = 0; k < threads; ++k) {
    try {
      threads_.emplace_back(&BaseOpener::Run, this);
    } catch (const std::system_error&) {
      break;  // the scan opens what the threads there are do not
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // A halt ends the program from the main thread: these threads are joined first.
  halt_hook_ = AddHaltHook([this] { Stop(); });
}

BaseOpener::~BaseOpener() {
  Stop();
}

void BaseOpener::Stop() {
  if (halt_hook_ != 0) {
    RemoveHaltHook(halt_hook_);
    halt_hook_ = 0;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
  for (Slot& slot : slots_) slot.reader.reset();
}

Status BaseOpener::Open(int area, std::unique_ptr<MessageBase>* reader) const {
  const Base& base = bases_[static_cast<size_t>(area)];
  return OpenMessageBase(base.format, base.path, base.options, reader);
}

void BaseOpener::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (next_ < slots_.size() && slots_[next_].state != kWaiting) ++next_;
    if (stopping_ || next_ == slots_.size()) return;
    if (ahead_ >= max_ahead_) {
      work_.wait(lock);
      continue;
    }
    const size_t k = next_++;
    Slot& slot = slots_[k];
    slot.state = kOpening;
    ++ahead_;
    lock.unlock();
    std::unique_ptr<MessageBase> reader;
    Status status;
    try {
      status = Open(static_cast<int>(k), &reader);
    } catch (const std::bad_alloc&) {
      reader.reset();  // the scan opens it itself, and meets the failure there
    }
    lock.lock();
    if (reader == nullptr || !status.ok()) {
      // The scan opens it itself when it gets there and meets the failure then (for want of
      // descriptors it may wait for a base of its own to close first).
      reader.reset();
      slot.state = kTaken;
      --ahead_;
      opened_.notify_all();
      continue;
    }
    slot.reader = std::move(reader);
    slot.status = status;
    slot.state = kOpened;
    opened_.notify_all();
  }
}

Status BaseOpener::Take(int area, std::unique_ptr<MessageBase>* reader) {
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& slot = slots_[static_cast<size_t>(area)];
  opened_.wait(lock, [&slot] { return slot.state != kOpening; });
  if (slot.state == kOpened) {
    slot.state = kTaken;
    --ahead_;
    *reader = std::move(slot.reader);
    lock.unlock();
    work_.notify_one();
    return Status::Ok();
  }
  slot.state = kTaken;  // opened here, now and each time it is tried again
  lock.unlock();
  return Open(area, reader);
}
