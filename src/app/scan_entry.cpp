// One entry of the scan, from its position to its outcome.
#include "app/scan_entry.h"

#include <atomic>
#include <new>

namespace {
// Positions start at 1, so 0 matches no entry.
std::atomic<int32_t> g_out_of_memory_at{0};
std::atomic<bool> g_whole_messages{true};

// Besides the out-of-memory handler, only this writes *place; ParallelScan::Evaluate relies on it
// staying empty for outcomes without a failure.
EntryOutcome Failed(EntryOutcome::Kind kind, const Status& status, std::string* place) {
  *place = status.place();
  return {kind, status.code()};
}
}  // namespace

void TakeWholeMessages(bool whole) {
  g_whole_messages.store(whole);
}

void SetOutOfMemoryAtForTest(int32_t position) {
  g_out_of_memory_at.store(position);
}

EntryOutcome EvaluateEntry(JamReader& reader, ScriptEvaluation& evaluation, int32_t position,
                           int text_width, FoundMessage* found, std::string* place) {
  try {
    reader.SeekMsg(0, position);
    Status files = reader.FileStatus();
    if (!files.ok()) return Failed(EntryOutcome::kFailedAtSeek, files, place);
    if (reader.IsDeleted()) return {EntryOutcome::kDeletedAtSeek, 0};
    if (position == g_out_of_memory_at.load(std::memory_order_relaxed)) throw std::bad_alloc();
    reader.ReadMsg();
    if (reader.IsDeleted()) return {EntryOutcome::kDeletedAtRead, 0};
    reader.ScanText(text_width);
    int32_t missed = 0;
    const ScriptEvaluation::Outcome tested = evaluation.Evaluate(reader, &missed);
    EntryOutcome outcome{EntryOutcome::kNoMatch, 0};
    if (tested == ScriptEvaluation::kArgumentMissed)
      outcome = {EntryOutcome::kArgumentMissed, missed};
    if (tested == ScriptEvaluation::kYes) {
      if (g_whole_messages.load(std::memory_order_relaxed)) {
        reader.TakeMessage(found);
      } else {
        found->index = reader.CurIndex();
        found->position = reader.CurIndex() + 1;
      }
      outcome.kind = EntryOutcome::kMatch;
    }
    // A failed read delivers nothing: whatever was tested or taken after it is not the
    // message's.
    files = reader.FileStatus();
    if (!files.ok()) return Failed(EntryOutcome::kFailed, files, place);
    return outcome;
  } catch (const std::bad_alloc&) {
    // The caller names the place: there may be no memory for it here.
    place->clear();
    return {EntryOutcome::kOutOfMemory, 203};
  }
}
