// The entries of a scan in order: the positions of the range (start, step, count) or of the
// /IF list. The parallel scan reads them ahead of the loop, which then takes them from what
// was read ahead, so the loop sees the same entries, the same end and the same bad list
// entry (raised in its place) either way.
#pragma once

#include <cstdint>
#include <deque>

#include "app/list_file.h"

class ParallelScan;

// Positions and counts are signed 32-bit values that wrap, as they always have; the sums are
// taken in 64 bits and wrapped explicitly.
inline int32_t Wrap(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

class ScanPositions {
 public:
  // list: the open /IF list, or nullptr for the range.
  ScanPositions(int32_t start, int32_t step, int32_t count, ListFile* list)
      : start_(start), step_(step), count_(count), list_(list) {}

  // The next entry: false at the end (count entries taken, or the list exhausted); *bad set
  // for a list entry that is not a number (the caller raises it through the list).
  bool Next(int32_t* position, bool* bad);
  // Reads entries ahead and hands their positions to scan while it has room.
  void ReadAhead(ParallelScan& scan);

 private:
  enum class Kind { kPosition, kEnd, kBad };
  struct Entry {
    Kind kind;
    int32_t position;
  };
  Entry Read();

  int32_t start_, step_, count_;
  ListFile* list_;
  int32_t read_ = 0;    // entries read so far
  bool ended_ = false;  // the end or a bad entry was read: nothing follows
  std::deque<Entry> ahead_;
};
