// The header tests of a script, flattened: an OR of AND-groups over the header's fields.
#include "script/header_script.h"

#include <algorithm>
#include <atomic>

#include "script/pattern_search.h"

namespace {

// Patterns up to this length are compared in place; a longer one goes through the linear
// search over a folded copy, so that no field costs more than a few thousand steps.
constexpr int kInPlaceLength = 16;

// Whether the folded pattern p occurs in the n bytes at text, each folded through fold as it
// is compared: the field is searched where it lies.
bool OccursFolded(const SearchPattern& p, const uint8_t* fold, const uint8_t* text, int n) {
  const int m = p.text.size();
  const uint8_t* pat = reinterpret_cast<const uint8_t*>(p.text.data());
  for (int i = 0; i + m <= n; ++i) {
    if (fold[text[i]] != pat[0]) continue;
    int k = 1;
    while (k < m && fold[text[i + k]] == pat[k]) ++k;
    if (k == m) return true;
  }
  return false;
}

}  // namespace

bool MatchTextField(std::string_view field, const uint8_t* fold, int32_t low, const DataSet& set) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(field.data());
  const int n = static_cast<int>(std::min<size_t>(field.size(), ShortStr::kMaxLen));
  uint8_t text[ShortStr::kMaxLen];
  bool folded = false;  // text holds the folded field
  for (const SearchPattern& p : set.Patterns) {
    const int m = p.text.size();
    if (low != kWildcardMark && m > 0 && m <= kInPlaceLength) {
      if (OccursFolded(p, fold, bytes, n)) return true;
      continue;
    }
    if (!folded) {
      for (int k = 0; k < n; ++k) text[k] = fold[bytes[k]];
      folded = true;
    }
    SearchState state{};
    int32_t r =
        low == kWildcardMark ? FindWildcard(p, state, text, n) : FindPlain(p, state, text, n);
    if (r != -1) return true;
  }
  return false;
}

HeaderScript::HeaderScript() {
  static std::atomic<uint64_t> made{0};
  serial_ = ++made;
}

std::unique_ptr<const HeaderScript> HeaderScript::Of(const CompiledCriteria& criteria) {
  auto script = std::unique_ptr<HeaderScript>(new HeaderScript);
  for (const Criterion& c : criteria.main) {
    // A term the evaluation would report as lacking its data set, wherever it stands.
    if (c.Arg <= 0 || static_cast<size_t>(c.Arg) > criteria.sets.size()) return nullptr;
    Test t;
    t.code = c.Code > kKeywordCount && c.Code < kFirstBlockCode ? c.Code - kWildcardOffset : c.Code;
    t.set = &criteria.sets[static_cast<size_t>(c.Arg - 1)];
    t.low = t.set->Low;
    t.negate = c.Negate;
    t.and_next = c.AndNext;
    switch (t.code) {
      case kCodeDate:
      case kCodeTime:
      case kCodeSize:
        break;
      case kCodeSubj:
      case kCodeFrom:
      case kCodeTo:
        if (criteria.by_characters) return nullptr;
        if (c.Code != t.code) t.low = kWildcardMark;
        {
          const Field field = t.code == kCodeSubj ? kSubject : t.code == kCodeFrom ? kFrom : kTo;
          script->fields_ |= field;
          t.text_test = static_cast<int>(script->text_tests_.size());
          script->text_tests_.push_back({field, t.low == kWildcardMark, t.set});
        }
        break;
      default:
        return nullptr;
    }
    script->tests_.push_back(t);
  }
  return script;
}

bool HeaderScript::Holds(const Test& t, const HeaderFields& h) {
  const uint8_t* fold = SearchCaseTable.data();
  switch (t.code) {
    case kCodeDate:
      return InRange(*t.set, WrittenDayOf(h.written));
    case kCodeTime:
      return InRange(*t.set, WrittenTimeOf(h.written));
    case kCodeSize:
      return InRange(*t.set, static_cast<int32_t>(h.text_size));
    case kCodeSubj:
      return MatchTextField(h.subject, fold, t.low, *t.set);
    case kCodeFrom:
      return MatchTextField(h.from, fold, t.low, *t.set);
    default:
      return MatchTextField(h.to, fold, t.low, *t.set);
  }
}

// The tests have no side effects and every one has its data set, so the groups need not be
// taken in the evaluation's order of short cuts: the first true group decides.
bool HeaderScript::Matches(const HeaderFields& h) const {
  bool group = true;  // the AND of the group's terms so far
  for (const Test& t : tests_) {
    if (group) group = Holds(t, h) != t.negate;
    if (!t.and_next) {
      if (group) return true;
      group = true;
    }
  }
  // A list that ends inside a group: that group counts as ended there.
  return !tests_.empty() && tests_.back().and_next && group;
}
