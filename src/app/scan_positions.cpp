// Reading the entries of the scan, directly or ahead of the loop.
#include "app/scan_positions.h"

#include "app/parallel_scan.h"

ScanPositions::Entry ScanPositions::Read() {
  if (ended_ || int64_t{read_} + 1 > count_ || (list_ != nullptr && list_->Exhausted())) {
    ended_ = true;
    return {Kind::kEnd, 0};
  }
  ++read_;
  if (list_ == nullptr) return {Kind::kPosition, Wrap(start_ + int64_t{read_ - 1} * step_)};
  int32_t entry = 0;
  if (!list_->TryNextEntry(&entry)) {
    ended_ = true;
    return {Kind::kBad, 0};
  }
  return {Kind::kPosition, Wrap(int64_t{entry} + 1)};
}

bool ScanPositions::Next(int32_t* position, bool* bad) {
  Entry e;
  if (ahead_.empty()) {
    e = Read();
  } else {
    e = ahead_.front();
    ahead_.pop_front();
  }
  *bad = e.kind == Kind::kBad;
  *position = e.position;
  return e.kind != Kind::kEnd;
}

void ScanPositions::ReadAhead(ParallelScan& scan) {
  if (ended_ || !scan.WantsMore()) return;
  while (!ended_ && scan.HasRoom()) {
    Entry e = Read();
    ahead_.push_back(e);
    if (e.kind == Kind::kPosition) scan.Push(e.position);
  }
  if (ended_) scan.Flush();  // the last batch goes in however full it is
  scan.WakeWorkers();
}
