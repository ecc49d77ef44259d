// The walk of a scan over its entries, and the handling of each entry's outcome.
#include "app/run/scan_walk.h"

#include <algorithm>
#include <limits>

#include "app/cli/diagnostics.h"
#include "app/console/console.h"
#include "app/console/halt.h"
#include "app/console/keyboard.h"
#include "app/console/stop_signals.h"
#include "app/run/failure_report.h"
#include "app/run/script_report.h"

namespace {
constexpr int32_t kSourceBufferSize = 16384;
constexpr int kLineLimit = 80;
constexpr int32_t kRefreshesPerPass = 60;

int32_t Clamped(int64_t n) {
  return static_cast<int32_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()));
}

// The one base keeps its refresh points where they have always been: at every sixtieth of
// its records.
int32_t RefreshInterval(const AreaPlan& plan) {
  const int64_t base = plan.from_list ? plan.positions : plan.areas.front().info.messages;
  return Clamped(base / kRefreshesPerPass);
}

int32_t BarCount(const AreaPlan& plan) {
  return plan.from_list ? Clamped(plan.positions) : plan.areas.front().count;
}

// An entry's failure ends the run; the results before it are written. The place of a
// failed allocation is made here: where it failed there was no memory for it.
[[noreturn]] void RaiseEntry(const EntryOutcome& outcome, const std::string& place,
                             int32_t position) {
  if (outcome.kind == EntryOutcome::kArgumentMissed) HaltArgumentMissed(outcome.code);
  if (outcome.kind == EntryOutcome::kOutOfMemory) {
    ReportFailure(Status(Failure::kOutOfMemory, kOutOfMemoryCode,
                         "scan of message " + std::to_string(position)));
  }
  ReportFailure(Status::RunError(outcome.code, place));
}

}  // namespace

ScanWalk::ScanWalk(AreaPlan* plan, ListFile* list, ResultWriters* writer,
                   const CompiledCriteria& criteria, NewMarks* marks,
                   const ScanWalkSettings& settings)
    : plan_(*plan),
      list_(settings.list_path.empty() ? nullptr : list),
      writer_(*writer),
      marks_(marks),
      settings_(settings),
      areas_(plan->from_list),
      refresh_interval_(RefreshInterval(*plan)),
      positions_(plan, list_, settings.list_count, settings.workers),
      tally_(plan->areas.size()),
      evaluation_(criteria),
      progress_(settings.show_progress, BarCount(*plan)) {
  TakeWholeMessages(writer_.NeedsWholeMessages());
  const int workers = list_ != nullptr && !list_->IsPlainFile()
                          ? 0
                          : ScanWorkersFor(plan_.positions, settings_.workers);
  parallel_.FormatFor(&writer_);
  threaded_ = workers > 0 && parallel_.Start(criteria, workers, kLineLimit);
  if (threaded_) positions_.UseParallel(&parallel_);
}

bool ScanWalk::Run() {
  StartKeys();
  for (;;) {
    if (current_.source >= 0 && !current_.skipping) TakeQuietStretch();
    if (threaded_) positions_.ReadAhead();
    const ScanEntry entry = positions_.Next();
    if (entry.kind == ScanEntry::kEnd) break;
    if (HandleMark(entry)) continue;
    const Step step = HandleMessage(entry);
    if (step == Step::kCancelled) return false;
    if (step == Step::kEnough) break;
  }
  parallel_.Stop();  // before the base goes: workers may still read entries ahead in it
  Leave();
  StopKeys();
  progress_.DrawFinal(done_);
  return true;
}

void ScanWalk::TakeQuietStretch() {
  int32_t first = 0, step = 0;
  const int32_t most =
      std::min(positions_.PositionsAhead(&first, &step), refresh_interval_ - since_refresh_);
  if (most <= 0) return;
  int32_t read = 0;
  // On one thread a script of header tests passes over them here.
  const int32_t quiet = threaded_ ? parallel_.TakeQuiet(most, &read)
                                  : PassQuietEntries(ReaderOver(current_.source), evaluation_,
                                                     first, step, most, &read);
  if (quiet <= 0) return;
  positions_.SkipPositions(quiet);
  done_ += quiet;
  since_refresh_ += quiet;
  current_.counts.visited += quiet;
  current_.counts.read += read;
  running_number_ = Wrap(int64_t{running_number_} + read);
  NoteFinished(current_.area, quiet);
}

bool ScanWalk::HandleMark(const ScanEntry& entry) {
  switch (entry.kind) {
    case ScanEntry::kBad:
      list_->RaiseBadEntry();  // does not return
    case ScanEntry::kEnterBase: {
      const PlannedArea& area = plan_.areas[static_cast<size_t>(entry.area)];
      current_ = CurrentArea{entry.source, entry.area, {}, false, std::chrono::steady_clock::now()};
      running_number_ = Wrap(int64_t{area.start} - 1);
      tally_.Searched(entry.area);
      writer_.BeginArea(area.info);
      return true;
    }
    case ScanEntry::kLeaveBase:
      Leave();
      return true;
    case ScanEntry::kBrokenBase:
      tally_.Broken(plan_.areas[static_cast<size_t>(entry.area)].info,
                    positions_.TakeNote().failure);
      return true;
    case ScanEntry::kOpenFailure:
      ReportFailure(positions_.TakeNote().failure);  // does not return
    case ScanEntry::kUnknownTag:
      if (!settings_.silent) {
        PrintDiagnostic(settings_.list_path + ": entry '" + positions_.TakeNote().text +
                        "' names no area of the area list; skipped");
      } else {
        (void)positions_.TakeNote();
      }
      return true;
    default:
      return false;
  }
}

ScanWalk::Step ScanWalk::HandleMessage(const ScanEntry& entry) {
  ++done_;
  ++current_.counts.visited;
  const FoundMessage* message = &here_found_;
  EntryOutcome outcome = threaded_           ? parallel_.Take(&message)
                         : current_.skipping ? EntryOutcome{EntryOutcome::kNoMatch, 0}
                                             : EvaluateHere(entry);
  // A match the workers had no room for is evaluated again here.
  const bool here = !threaded_ || outcome.kind == EntryOutcome::kMatchTooLarge;
  if (threaded_ && here && !current_.skipping) {
    message = &here_found_;
    outcome = EvaluateHere(entry);
  }
  const std::string& place = here ? here_place_ : parallel_.FailurePlace();
  const bool failed =
      outcome.kind == EntryOutcome::kFailedAtSeek || outcome.kind == EntryOutcome::kFailed;
  if (failed && !areas_ && outcome.kind == EntryOutcome::kFailedAtSeek)
    RaiseEntry(outcome, place, entry.position);

  if (++since_refresh_ > refresh_interval_) {
    CheckStopRequests();
    if (PollKey() == kKeyEscape) {
      // The workers first: they may still read the base that is closed on leaving it.
      parallel_.Stop();
      Leave();
      StopKeys();
      ConsoleWriteLn();
      return Step::kCancelled;
    }
    progress_.Draw(done_, found_);
    since_refresh_ = 0;
  }

  if (current_.skipping) return Step::kGoOn;
  if (failed && areas_) {
    // One area's broken files end the search in that area, not the run.
    tally_.FailedDuringScan(plan_.areas[static_cast<size_t>(current_.area)].info, outcome.code,
                            place);
    current_.skipping = true;
    return Step::kGoOn;
  }
  if (outcome.kind == EntryOutcome::kDeletedAtSeek) {
    NoteFinished(current_.area);
    return Step::kGoOn;
  }
  running_number_ = Wrap(int64_t{running_number_} + 1);
  if (outcome.kind == EntryOutcome::kNoMatch || outcome.kind == EntryOutcome::kDeletedAtRead) {
    ++current_.counts.read;
    NoteFinished(current_.area);
    return Step::kGoOn;
  }
  if (outcome.kind != EntryOutcome::kMatch) RaiseEntry(outcome, place, entry.position);
  ++current_.counts.read;
  ++current_.counts.found;
  ++found_;
  // A match the workers took is written with what they formatted of it ahead.
  writer_.WriteFormatted(*message, running_number_, here ? std::string_view() : parallel_.Ready());
  if (!writer_.status().ok()) ReportFailure(writer_.status());
  NoteFinished(current_.area);
  return found_ >= settings_.max_found ? Step::kEnough : Step::kGoOn;
}

EntryOutcome ScanWalk::EvaluateHere(const ScanEntry& entry) {
  return EvaluateEntryHere(ReaderOver(entry.source), evaluation_, entry.position, kLineLimit,
                           &here_found_, &here_place_, &long_text_);
}

MessageBase& ScanWalk::ReaderOver(int32_t source) {
  if (source != here_source_) {
    here_source_ = -1;  // until the reader is over the new base's files
    here_reader_ = positions_.Base(source).Share(kSourceBufferSize, std::move(here_reader_));
    long_text_ = StoredText(here_reader_.get());
    here_source_ = source;
  }
  return *here_reader_;
}

void ScanWalk::Leave() {
  if (current_.source < 0) return;
  PlannedArea& area = plan_.areas[static_cast<size_t>(current_.area)];
  current_.counts.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - current_.began).count();
  writer_.EndArea(area.info, current_.counts);
  positions_.Close(current_.source);
  current_.source = -1;
}
