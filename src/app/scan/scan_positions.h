// The entries of a scan in order: for each base of the plan, the positions of its range, or
// the entries of the /IF list, between the marks where the scan enters and leaves a base.
// The parallel scan reads them ahead of the loop, which then takes them from what was read
// ahead, so the loop sees the same entries, the same end and the same bad list entry (raised
// in its place) either way.
//
// Each stretch of entries in one base is a source: the base is opened when the entries are
// read (ahead) and closed when the loop has left it, so a long area list never has more than
// a few bases open at once.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "app/scan/area_plan.h"
#include "app/scan/list_file.h"

class BaseOpener;
class ParallelScan;

// Positions and counts are signed 32-bit values that wrap, as they always have; the sums are
// taken in 64 bits and wrapped explicitly.
inline int32_t Wrap(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The bases whose files fit within the descriptor limit beside the descriptors open now and a
// spare for the writers and libraries (a large number when there is no limit).
size_t BasesWithinDescriptorRoom();

// Makes the descriptor table hold at least n descriptors now (within the limit). Grown while
// other threads run, it waits for all of them to pass a quiescent point at each doubling;
// grown while there is one thread, it costs an allocation.
void ReserveDescriptors(size_t n);

// Kept small: the entries read ahead are many.
struct ScanEntry {
  enum Kind : uint8_t {
    kPosition,     // position in the base of source
    kEnd,          // nothing follows
    kBad,          // a list entry that is not a number (the caller raises it through the list)
    kEnterBase,    // the entries of source follow
    kLeaveBase,    // the entries of source are over; its base may be closed
    kBrokenBase,   // area cannot be read (why: TakeNote)
    kUnknownTag,   // a list entry names no area of the list (the entry: TakeNote)
    kOpenFailure,  // a base cannot be opened for want of descriptors, none of the scan's
                   // being open (why: TakeNote): the run ends
  };
  Kind kind = kEnd;
  int32_t position = 0;
  int32_t source = 0;
  int area = 0;
  // Read ahead, a kPosition of a range stands for `run` positions `step` apart: a range is
  // read a stretch at a time, not entry by entry. Next hands them out one by one (run 1).
  int32_t run = 1;
  int32_t step = 0;
};

// What a kBrokenBase or kUnknownTag entry tells.
struct ScanNote {
  std::string text;
  Status failure;
};

class ScanPositions {
 public:
  // list: the open /IF list, or nullptr for the ranges. With a list, count limits the entries
  // taken from it. workers: the worker threads asked of the scan (see ScanWorkersFor), which
  // the threads that open bases ahead follow.
  ScanPositions(AreaPlan* plan, ListFile* list, int32_t list_count, int workers);
  ~ScanPositions();

  // The next entry; after kEnd or kBad only kEnd.
  ScanEntry Next();
  // From now on every position read (ahead or by Next) is pushed into scan, so that the
  // loop never takes one that scan was not given.
  void UseParallel(ParallelScan* scan) { scan_ = scan; }
  // Reads entries ahead and hands their positions to the scan while it has room and the
  // bases open stay within the bound. Whatever stops it, no position read is left out of
  // reach: a batch begun goes in when full, at the end, or when the loop reaches it.
  void ReadAhead();
  // The positions Next hands out from now on without a mark between them (0: a mark or
  // nothing read ahead comes first; the first of them in *first, step apart), and passing
  // over n <= PositionsAhead of them.
  int32_t PositionsAhead(int32_t* first = nullptr, int32_t* step = nullptr) const;
  void SkipPositions(int32_t n);
  // The note of the kBrokenBase or kUnknownTag entry just taken.
  ScanNote TakeNote();
  // The open base of a source between its kEnterBase and kLeaveBase.
  MessageBase& Base(int32_t source);
  // Closes the base of the source left (after kLeaveBase).
  void Close(int32_t source);

 private:
  struct Source {
    int area;
    std::unique_ptr<MessageBase> reader;
  };
  // Appends the entries up to and including the next position, mark or end to ahead_ (none
  // for a list entry that is passed over, or while an area waits for descriptors) and pushes
  // the positions into scan_.
  void Fill();
  void FillFromRanges();
  void FillFromList();
  // Enters area: appends kEnterBase, or kBrokenBase when its base cannot be opened now. For
  // want of descriptors while other bases are open, the area waits (false, nothing appended)
  // until one of them is closed; with none open it is kOpenFailure.
  bool Enter(int area);
  // A new reader of the base of area, opened.
  Status OpenBase(int area, std::unique_ptr<MessageBase>* reader) const;
  // For want of descriptors: stops opening bases ahead (closing those opened and not taken)
  // and closes the probes of the plan kept open for areas not entered yet (they are opened
  // again when entered), once; false when none of them was open.
  bool ReleaseDescriptors();
  // Enters the area that waits for descriptors once a base was closed, with the list entry
  // that waits with it.
  void EnterWaiting();
  void AppendPosition(int32_t position);
  // Appends the next `run` positions of the range from position on, `step` apart.
  void AppendRun(int32_t position, int32_t step, int32_t run);
  bool Waiting() const { return waiting_area_ >= 0; }
  void Leave();
  void Append(ScanEntry e);
  int ListArea(const std::string& tag, bool* known);

  AreaPlan* plan_;
  ListFile* list_;
  int32_t list_count_;
  int32_t list_read_ = 0;
  bool ended_ = false;
  int next_area_ = 0;  // of the ranges: the next area to enter
  int current_ = -1;   // the area entered, -1 none
  int32_t taken_ = 0;  // positions of the current range taken
  int32_t next_source_ = 0;
  std::deque<Source> open_;  // sources entered and not yet closed, oldest first
  int32_t first_open_ = 0;   // the source number of open_.front()
  ParallelScan* scan_ = nullptr;
  size_t max_open_;  // bases open at once, within the descriptor limit
  // The area that waits for descriptors, the bases open when it failed to open, and the
  // position of the list entry that waits with it (0: none).
  bool probes_released_ = false;
  int waiting_area_ = -1;
  size_t waiting_open_ = 0;
  bool waiting_with_entry_ = false;
  int32_t waiting_position_ = 0;
  std::deque<ScanEntry> ahead_;
  std::deque<ScanNote> notes_;          // of the entries in ahead_ that have one, in order
  std::vector<bool> reported_;          // broken areas already reported
  std::map<std::string, int> by_tag_;   // upper-case tag: plan index, -1 not searched
  std::unique_ptr<BaseOpener> opener_;  // last: its threads end before the rest goes
};
