// The form of a script whose every term reads the message header alone (DATE, TIME, SIZE,
// SUBJ, FROM, TO, literal or wildcard): a flat list of tests over the header's fields that a
// reader can apply to a header where it lies, without positioning on the message. It decides
// exactly what ScriptEvaluation decides for such a script.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "script/compiled_criteria.h"

// What the header tests read of a message: DateWritten and TxtLen as stored, and the last
// subject, sender and receiver subfields (at most 255 bytes each, empty when there is none).
struct HeaderFields {
  uint32_t written = 0;
  uint32_t text_size = 0;
  std::string_view subject, from, to;
};

// The day and the time of day the date and time criteria compare, of DateWritten as stored
// (a signed count of seconds).
inline int32_t WrittenDayOf(uint32_t written) {
  return static_cast<int32_t>(written) / 86400 * 86400;
}
inline int32_t WrittenTimeOf(uint32_t written) {
  return static_cast<int32_t>(written) % 86400;
}

// Whether value lies within the bounds of a range test's set.
inline bool InRange(const DataSet& set, int32_t value) {
  return set.Low <= value && value <= set.High;
}

// Whether some pattern of set occurs in the field, each byte folded through fold (256
// entries) as it is compared; low is the Low a text test works with (kWildcardMark for the
// wildcard forms).
bool MatchTextField(std::string_view field, const uint8_t* fold, int32_t low, const DataSet& set);

class HeaderScript {
 public:
  // The header form of the compiled script, or nullptr when a term reads more than the
  // header (the text, the kludges, the origin line), calls a block, lacks its data set, or
  // compares characters of a charset.
  static std::unique_ptr<const HeaderScript> Of(const CompiledCriteria& criteria);

  // The subfields the tests read (any of kSubject, kFrom, kTo): the others need not be
  // looked at.
  enum Field : uint8_t { kSubject = 1, kFrom = 2, kTo = 4 };
  uint8_t Fields() const { return fields_; }

  bool Matches(const HeaderFields& h) const;

  // The text tests (SUBJ, FROM, TO) in the order of the script, for a reader that can tell
  // some of them false before it finds the fields: one of its literal patterns can occur in a
  // field only where it occurs in the bytes the field lies in.
  struct TextTest {
    Field field;
    bool wildcard;
    const DataSet* set;
  };
  const std::vector<TextTest>& TextTests() const { return text_tests_; }
  // Whether the script can be true when the text tests k for which ruled_out(k) holds are
  // false (k: the place in TextTests()) and the other text tests anything; the date, time
  // and size tests are those of h. ruled_out is asked only about the tests that can still
  // decide, in the order of the script.
  template <typename RuledOut>
  bool MayMatch(const HeaderFields& h, RuledOut ruled_out) const;

  // A number of its own for each header form made in the process: what a reader builds for
  // one is known by it.
  uint64_t Serial() const { return serial_; }

 private:
  HeaderScript();
  struct Test {
    int32_t code = 0;  // kCodeDate ... kCodeTo
    int32_t low = 0;   // the set's Low, kWildcardMark for a wildcard text test
    bool negate = false;
    bool and_next = false;
    int text_test = -1;  // of a text test: its place in text_tests_
    const DataSet* set = nullptr;
  };
  static bool Holds(const Test& t, const HeaderFields& h);

  std::vector<Test> tests_;
  std::vector<TextTest> text_tests_;
  uint8_t fields_ = 0;
  uint64_t serial_;
};

// In three values: a test is true, false, or (a text test not ruled out) unknown; a group is
// false when one of its tests is, the list true when one of its groups is.
template <typename RuledOut>
bool HeaderScript::MayMatch(const HeaderFields& h, RuledOut ruled_out) const {
  enum Value : uint8_t { kFalse, kUnknown, kTrue };
  Value group = kTrue, list = kFalse;
  for (const Test& t : tests_) {
    if (group != kFalse) {
      Value v = kUnknown;
      if (t.text_test < 0) {
        v = Holds(t, h) != t.negate ? kTrue : kFalse;
      } else if (ruled_out(t.text_test)) {
        v = t.negate ? kTrue : kFalse;
      }
      if (v < group) group = v;
    }
    if (!t.and_next) {
      if (group > list) list = group;
      if (list == kTrue) return true;
      group = kTrue;
    }
  }
  if (!tests_.empty() && tests_.back().and_next && group > list) list = group;
  return list != kFalse;
}
