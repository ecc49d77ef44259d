// One entry of the scan, from its position to its outcome.
#include "app/scan/scan_entry.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {
std::atomic<int32_t> g_out_of_memory_at{0};
std::atomic<bool> g_whole_messages{true};

EntryOutcome Failed(EntryOutcome::Kind kind, const Status& status, std::string* place) {
  *place = status.place();
  return {kind, status.code()};
}

// What a match costs to hold: its text, its subfields twice (as stored and as kludge lines)
// and the message itself.
int64_t HeldBytes(MessageBase& reader) {
  if (!g_whole_messages.load(std::memory_order_relaxed)) return sizeof(FoundMessage);
  const int64_t subfields = reader.SubfieldSize();
  return reader.StoredTextSize() + 2 * std::max<int64_t>(subfields, 0) +
         static_cast<int64_t>(sizeof(FoundMessage));
}

// The room of the main thread: it holds one match at a time, written before the next.
class OneMatchRoom : public MatchRoom {
 public:
  bool Hold(int64_t bytes) override { return bytes <= kMatchBytesInFlight; }
};
}  // namespace

void TakeWholeMessages(bool whole) {
  g_whole_messages.store(whole);
}

void SetOutOfMemoryAtForTest(int32_t position) {
  g_out_of_memory_at.store(position);
}

EntryOutcome EvaluateEntryHere(MessageBase& reader, ScriptEvaluation& evaluation, int32_t position,
                               int text_width, FoundMessage* found, std::string* place,
                               const LongText* long_text) {
  OneMatchRoom room;
  EntryOutcome outcome =
      EvaluateEntry(reader, evaluation, position, text_width, found, place, room);
  if (outcome.kind != EntryOutcome::kMatchTooLarge) return outcome;
  try {
    reader.TakeMessage(found, false);
  } catch (const std::bad_alloc&) {
    *place = "scan of message " + std::to_string(position);
    return {EntryOutcome::kOutOfMemory, 203};
  }
  found->long_text = long_text;
  return {EntryOutcome::kMatch, 0};
}

int32_t PassQuietEntries(MessageBase& reader, ScriptEvaluation& evaluation, int32_t first,
                         int32_t step, int32_t count, int32_t* read) {
  *read = 0;
  const HeaderScript* header_form = evaluation.HeaderForm();
  // The test hook's entry is evaluated one by one, where it fails.
  if (header_form == nullptr || g_out_of_memory_at.load(std::memory_order_relaxed) != 0) return 0;
  try {
    return reader.JudgeHeaders(*header_form, first, step, count, read);
  } catch (const std::bad_alloc&) {
    *read = 0;
    return 0;  // the entries are evaluated one by one, which meets the failure in its place
  }
}

EntryOutcome EvaluateEntry(MessageBase& reader, ScriptEvaluation& evaluation, int32_t position,
                           int text_width, FoundMessage* found, std::string* place,
                           MatchRoom& room) {
  try {
    // A script of header tests decides most messages where their records lie.
    const HeaderScript* header_form = evaluation.HeaderForm();
    if (header_form != nullptr && position != g_out_of_memory_at.load(std::memory_order_relaxed)) {
      switch (reader.JudgeHeader(*header_form, position)) {
        case MessageBase::HeaderVerdict::kDeletedAtSeek:
          return {EntryOutcome::kDeletedAtSeek, 0};
        case MessageBase::HeaderVerdict::kNoMatch:
          return {EntryOutcome::kNoMatch, 0};
        case MessageBase::HeaderVerdict::kOpen:
          break;
      }
    }
    const bool readable = reader.Seek(position);
    if (!reader.FilesOk()) return Failed(EntryOutcome::kFailedAtSeek, reader.FileStatus(), place);
    if (!readable) return {EntryOutcome::kDeletedAtSeek, 0};
    if (position == g_out_of_memory_at.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (!reader.ReadHeader()) return {EntryOutcome::kDeletedAtRead, 0};
    reader.ScanText(text_width);
    int32_t missed = 0;
    const ScriptEvaluation::Outcome tested = evaluation.Evaluate(reader, &missed);
    EntryOutcome outcome{EntryOutcome::kNoMatch, 0};
    if (tested == ScriptEvaluation::kArgumentMissed)
      outcome = {EntryOutcome::kArgumentMissed, missed};
    if (tested == ScriptEvaluation::kYes) {
      if (!room.Hold(HeldBytes(reader))) {
        outcome.kind = EntryOutcome::kMatchTooLarge;
      } else if (g_whole_messages.load(std::memory_order_relaxed)) {
        reader.TakeMessage(found);
        outcome.kind = EntryOutcome::kMatch;
      } else {
        found->index = reader.CurrentIndex();
        found->position = reader.CurrentIndex() + 1;
        found->long_text = nullptr;
        outcome.kind = EntryOutcome::kMatch;
      }
    }
    // A failed read delivers nothing: whatever was tested or taken after it is not the
    // message's.
    if (!reader.FilesOk()) return Failed(EntryOutcome::kFailed, reader.FileStatus(), place);
    return outcome;
  } catch (const std::bad_alloc&) {
    // The caller names the place: there may be no memory for it here.
    place->clear();
    return {EntryOutcome::kOutOfMemory, 203};
  }
}
