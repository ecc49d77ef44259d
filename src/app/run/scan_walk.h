// ScanWalk: the walk of a scan over its entries in scan order (the ranges of the plan's
// bases, or the /IF list), and the handling of each entry's outcome: the area reports, the
// running numbers, the refresh points (progress bar, keys, stop requests), the matches handed
// to the output and the marks of --new moved past what is done. On several cores the entries
// are evaluated ahead by workers; the walk takes their outcomes in order and does everything
// else exactly as it does alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/console/progress_display.h"
#include "app/run/area_run.h"
#include "app/run/new_marks.h"
#include "app/scan/area_plan.h"
#include "app/scan/list_file.h"
#include "app/scan/parallel_scan.h"
#include "app/scan/scan_entry.h"
#include "app/scan/scan_positions.h"
#include "jam/base/message_base.h"
#include "jam/base/stored_text.h"
#include "jam/results/result_writers.h"
#include "script/compiled_criteria.h"
#include "script/script_evaluation.h"

struct ScanWalkSettings {
  int32_t max_found = 0;      // the walk ends after so many matches
  bool show_progress = true;  // the progress bar
  std::string list_path;      // the /IF list (empty: the ranges), named in its diagnostics
  int32_t list_count = 0;     // with the list: the most entries taken from it
  bool silent = false;        // no diagnostics of unknown tags
  int workers = kScanWorkersByMachine;  // the worker threads asked for (see ScanWorkersFor)
};

class ScanWalk {
 public:
  // plan, list (when the settings name one), writer and marks (nullptr without --new) must
  // outlive the walk.
  ScanWalk(AreaPlan* plan, ListFile* list, ResultWriters* writer, const CompiledCriteria& criteria,
           NewMarks* marks, const ScanWalkSettings& settings);

  // Walks every entry; false when the user cancelled with Esc (the workers stopped, the area
  // left, the keys off).
  bool Run();

  int32_t found() const { return found_; }
  int32_t done() const { return done_; }
  const AreaTally& tally() const { return tally_; }

 private:
  enum class Step { kGoOn, kEnough, kCancelled };

  // The area being scanned: what its writer hooks get, and the numbers of its messages.
  struct CurrentArea {
    int32_t source = -1;  // -1: between areas
    int area = 0;
    AreaCounts counts;
    bool skipping = false;  // a read failed: the rest of its entries are passed over
    std::chrono::steady_clock::time_point began;
  };

  // The entries ahead that the walk would only count, counted at once up to the next refresh
  // point: the same numbers, marks and refreshes as one by one. The workers have evaluated
  // them; on one thread a script of header tests judges them here.
  void TakeQuietStretch();
  // The entries that are no message: entering and leaving a base, a broken base, an open
  // that failed, a tag the area list does not know. False for a message.
  bool HandleMark(const ScanEntry& entry);
  Step HandleMessage(const ScanEntry& entry);
  // The outcome of a message evaluated on this thread, through its one reader.
  EntryOutcome EvaluateHere(const ScanEntry& entry);
  MessageBase& ReaderOver(int32_t source);
  void Leave();
  void NoteFinished(int area, int64_t entries = 1) {
    if (marks_ != nullptr) marks_->Finished(area, entries);
  }

  AreaPlan& plan_;
  ListFile* list_;
  ResultWriters& writer_;
  NewMarks* marks_;
  const ScanWalkSettings settings_;
  const bool areas_;
  const int32_t refresh_interval_;
  ScanPositions positions_;
  AreaTally tally_;
  CurrentArea current_;
  ParallelScan parallel_;
  bool threaded_ = false;
  ScriptEvaluation evaluation_;
  ProgressDisplay progress_;
  // Entries evaluated on this thread are read through one reader of its own over each base
  // in turn, as a worker's are: what it builds for the searches (the first stage's
  // databases, its buffers) is kept from base to base, which over thousands of small areas
  // is most of the work. A match too long to be held is written from that reader.
  std::unique_ptr<MessageBase> here_reader_;
  int32_t here_source_ = -1;
  StoredText long_text_{nullptr};  // over here_reader_
  FoundMessage here_found_;
  std::string here_place_;
  int32_t running_number_ = 0;
  int32_t found_ = 0;
  int32_t since_refresh_ = 0;
  int32_t done_ = 0;
};
