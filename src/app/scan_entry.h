// The work of the scan on one entry, the same on the main thread and on the workers:
// position the reader, skip what is deleted, read the header fields, test the script, and
// take a match for the writers.
#pragma once

#include <cstdint>
#include <string>

#include "jam/found_message.h"
#include "jam/jam_reader.h"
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
  };
  Kind kind = kNoMatch;
  int32_t code = 0;
};

// Evaluates the entry at position (1-based in the index). A match is taken into *found; the
// place of a failure goes into *place (none for kOutOfMemory: its place is the entry's).
EntryOutcome EvaluateEntry(JamReader& reader, ScriptEvaluation& evaluation, int32_t position,
                           int text_width, FoundMessage* found, std::string* place);

// Whether a match is taken whole (header, subfields, names, kludges, text) or only by its
// index record number, which is all the index form writes: a search that matches many
// messages then keeps little in memory. Set before the scan; whole by default.
void TakeWholeMessages(bool whole);

// Tests: the evaluation of the entry at this position fails for want of memory (0: never).
void SetOutOfMemoryAtForTest(int32_t position);
