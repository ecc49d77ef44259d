// The work of the scan on one entry, the same on the main thread and on the workers:
// position the reader, skip what is deleted, read the header fields, test the script, and
// take a match for the writers.
#pragma once

#include <cstdint>
#include <string>

#include "jam/base/found_message.h"
#include "jam/base/message_base.h"
#include "script/script_evaluation.h"

struct EntryOutcome {
  enum Kind : uint8_t {
    kDeletedAtSeek,  // deleted or unreadable at its index record, header or subfields
    kDeletedAtRead,  // its subfields are broken
    kNoMatch,
    kMatch,
    kArgumentMissed,  // code: the code of the term that lacks its data set
    kFailedAtSeek,    // a file access of the positioning failed; code: the DOS-style code
    kFailed,          // a file access of the text scan failed
    kOutOfMemory,     // no memory for what the entry needed
    kMatchTooLarge,   // a match the room could not hold: nothing of it taken
  };
  Kind kind = kNoMatch;
  int32_t code = 0;
};

// Where matches are held until they are written: Hold says whether one of so many bytes may
// be held now (and counts it when so).
class MatchRoom {
 public:
  virtual bool Hold(int64_t bytes) = 0;

 protected:
  ~MatchRoom() = default;
};

// A match whose text alone is longer than this is never held: the main thread writes it from
// the reader (StoredText). The same bound is the room of all matches the workers hold.
constexpr int64_t kMatchBytesInFlight = int64_t{8} << 20;

// Evaluates the entry at position (1-based in the index). A match is taken into *found when
// room holds it (kMatchTooLarge when not); the place of a failure goes into *place (none for
// kOutOfMemory: its place is the entry's).
EntryOutcome EvaluateEntry(MessageBase& reader, ScriptEvaluation& evaluation, int32_t position,
                           int text_width, FoundMessage* found, std::string* place,
                           MatchRoom& room);

// The main thread's evaluation, which takes every match: one too large to be held is taken
// without its text, and found->long_text = long_text reads it from the reader when written.
EntryOutcome EvaluateEntryHere(MessageBase& reader, ScriptEvaluation& evaluation, int32_t position,
                               int text_width, FoundMessage* found, std::string* place,
                               const LongText* long_text);

// On one thread: passes over the entries at first, first + step, ... (count at most) whose
// outcomes the scan would only count (deleted, broken or no match), up to the first other
// one, when the script is one of header tests; gives how many were passed and in *read how
// many of them count as read. 0 for any other script, and when memory runs out.
int32_t PassQuietEntries(MessageBase& reader, ScriptEvaluation& evaluation, int32_t first,
                         int32_t step, int32_t count, int32_t* read);

// Whether a match is taken whole (header, subfields, names, kludges, text) or only by its
// index record number, which is all the index form writes: a search that matches many
// messages then keeps little in memory. Set before the scan; whole by default.
void TakeWholeMessages(bool whole);

// Tests: the evaluation of the entry at this position fails for want of memory (0: never).
void SetOutOfMemoryAtForTest(int32_t position);
