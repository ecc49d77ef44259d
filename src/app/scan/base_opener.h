// Opening the bases of an area list ahead of the scan, on threads of their own: the bases of
// the areas whose probes were not kept open, in area order, a few at once (a share of the
// scan's bound on open bases). The scan takes each base as it enters its area; one that no
// thread has begun by then is opened there and then.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/scan/area_plan.h"
#include "jam/base/message_base.h"
#include "lib/status.h"

class BaseOpener {
 public:
  // The areas of plan that are ready and have no base open yet are opened with readers of
  // buffer bytes, on `threads` threads; at most max_ahead of them are open and not yet taken.
  BaseOpener(const AreaPlan& plan, int threads, size_t max_ahead, int32_t buffer);
  ~BaseOpener();
  BaseOpener(const BaseOpener&) = delete;
  BaseOpener& operator=(const BaseOpener&) = delete;

  // Opens the base of area (by its plan index) into *reader, or takes it from a thread that
  // opened it or is opening it.
  Status Take(int area, std::unique_ptr<MessageBase>* reader);
  // Ends the threads; what they opened and nobody took is closed. Safe to call twice.
  void Stop();

 private:
  enum State : uint8_t { kNotWanted, kWaiting, kOpening, kOpened, kTaken };
  struct Slot {
    State state = kNotWanted;
    Status status;
    std::unique_ptr<MessageBase> reader;
  };
  void Run();
  Status Open(int area, std::unique_ptr<MessageBase>* reader) const;

  struct Base {
    AreaFormat format;
    std::string path;
    MessageBaseOptions options;
  };
  std::vector<Base> bases_;
  size_t max_ahead_;
  std::mutex mutex_;
  std::condition_variable work_, opened_;
  std::vector<Slot> slots_;
  size_t next_ = 0;   // the next area a thread may open
  size_t ahead_ = 0;  // bases opened (or being opened) ahead and not taken
  bool stopping_ = false;
  int halt_hook_ = 0;
  std::vector<std::thread> threads_;
};
