// The marks of --new: which records of each base earlier runs have scanned. Before the scan
// the range of every base of the plan becomes its records past its mark; during the scan the
// run tells which entry of which area it finished (in scan order, on the main thread); after
// it the marks move by what was really scanned and the state file is replaced:
// - a base scanned to the end of its range: its mark moves to the end;
// - a base where the run stopped: forward, past the last record finished; back, it stays;
// - a base that could not be read, or was not reached: its mark stays;
// - a base that holds no message: its mark goes back to none of its records.
// Marks of bases the run did not search stay as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/run/state_file.h"
#include "app/run/state_marks.h"
#include "app/scan/area_plan.h"
#include "lib/status.h"

class NewMarks {
 public:
  explicit NewMarks(const std::string& path) : file_(path) {}

  // Locks the state file (see StateFile::Lock).
  Status Lock(const std::function<void(const std::string&)>& waiting) {
    return file_.Lock(waiting);
  }
  // Empty when the state file (or its temporary file) is none of files (the other files the
  // run reads or writes), no message of the *.MSG directories message_dirs and no device,
  // FIFO or folder; else why it cannot be used.
  std::string Unusable(const std::vector<std::string>& files,
                       const std::vector<std::string>& message_dirs) const;
  // Reads the marks; a missing file has none. A text that is no state file gives
  // *format_error and an Ok status.
  Status Read(std::string* format_error);
  // Narrows every base of the plan to the positions past its mark; a base without a mark is
  // new as a whole. A base that its mark no longer fits (base_marks.h: an index that shrank,
  // a BaseMsgNum that changed, ...) is scanned whole, with a note for the console in *notes.
  void Apply(AreaPlan* plan, bool back, std::vector<std::string>* notes);
  // The scan finished its next entry in the area (plan index): its result, if any, written.
  void Finished(int area, int64_t entries = 1) { finished_[static_cast<size_t>(area)] += entries; }
  // Moves the marks of the plan's bases by what was finished and replaces the state file
  // (not written when no mark changed).
  Status Save(const AreaPlan& plan);

  const std::string& path() const { return file_.path(); }

 private:
  BaseMark* Find(const char* kind, const std::string& tag, const std::string& path);

  StateFile file_;
  std::string read_text_;
  std::vector<BaseMark> marks_;
  std::vector<std::string> paths_;  // of the plan's bases, absolute
  std::vector<int64_t> finished_;   // entries finished, by plan index
};

// The path by which a base is known in the state file: its folder made absolute and free of
// symbolic links when it exists (so /BF from another working folder finds the same mark).
std::string AbsoluteBasePath(const std::string& path);
