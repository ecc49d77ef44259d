// Evaluation of the compiled criteria against one message: the lists with their short cuts
// (AND binds tighter than OR), block calls, and the twelve tests.
#include "script/script_evaluation.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "script/header_script.h"

ScriptEvaluation::Outcome ScriptEvaluation::Evaluate(MessageSource& source, int32_t* missed_code) {
  return EvaluateList(source, criteria_.main, 0, missed_code);
}

// The list is an OR of AND-groups, evaluated left to right: the rest of a group after its
// first false term, and everything after the first true group, is never evaluated. Block
// calls push a frame instead of recursing, so a long chain of blocks calling each other
// cannot exhaust the native stack.
ScriptEvaluation::Outcome ScriptEvaluation::EvaluateList(MessageSource& source,
                                                         const CriteriaList& list, int32_t arg,
                                                         int32_t* missed_code) {
  static const CriteriaList kNoTerms;
  // Block values remembered from an earlier evaluation belong to another message.
  if (++epoch_ == 0) {
    memo_.clear();
    epoch_ = 1;
  }
  frames_.clear();
  PushFrame(&list, arg, 0);
  bool r = false;
  bool returned = false;  // r holds the value of a block call that just finished
  for (;;) {
    if (!returned) {
      Frame& f = frames_.back();
      if (f.pos >= f.list->size()) {
        bool value = f.acc;
        uint64_t key = f.memo_key;
        frames_.pop_back();
        if (frames_.empty()) return value ? kYes : kNo;
        memo_[key] = Memo{epoch_, value};
        r = value;
        returned = true;
        continue;
      }
      const Criterion& t = (*f.list)[f.pos];
      if (f.skipping) {
        if (f.in_group) {
          if (!t.AndNext) f.in_group = false;
          ++f.pos;
          continue;
        }
        f.skipping = false;
      }
      int32_t work_arg = t.Arg == kArgOfCaller ? f.arg : t.Arg;
      if (t.Code >= kFirstBlockCode) {
        const size_t block = static_cast<size_t>(t.Code - kFirstBlockCode);
        uint64_t key = (static_cast<uint64_t>(block) << 32) | static_cast<uint32_t>(work_arg);
        auto hit = memo_.find(key);
        if (hit != memo_.end() && hit->second.epoch == epoch_) {
          r = hit->second.value;
        } else {
          const CriteriaList* called =
              block < criteria_.blocks.size() ? &criteria_.blocks[block] : &kNoTerms;
          PushFrame(called, work_arg, key);
          continue;
        }
      } else {
        if (work_arg <= 0 || static_cast<size_t>(work_arg) > criteria_.sets.size()) {
          *missed_code = t.Code;
          return kArgumentMissed;
        }
        r = RunTest(source, t.Code, criteria_.sets[work_arg - 1]);
      }
    }
    returned = false;
    Frame& f = frames_.back();
    const Criterion& t = (*f.list)[f.pos];
    if (t.Negate) r = !r;
    f.acc = f.in_group ? (f.acc && r) : (f.acc || r);
    if (!t.AndNext) {
      if (f.acc) {
        f.pos = f.list->size();  // a true group makes the list true
        continue;
      }
      f.in_group = false;
    } else {
      if (!f.in_group) {
        f.acc = r;
        f.in_group = true;
      }
      if (!f.acc) f.skipping = true;
    }
    ++f.pos;
  }
}

// Fills the new frame in place: a frame built aside and copied in is read back before its
// stores have landed, a stall that costs more than the rest of a short evaluation.
void ScriptEvaluation::PushFrame(const CriteriaList* list, int32_t arg, uint64_t memo_key) {
  Frame& f = frames_.emplace_back();
  f.list = list;
  f.arg = arg;
  f.pos = 0;
  f.acc = f.in_group = f.skipping = false;
  f.memo_key = memo_key;
}

namespace {

// Identity: the origin line is stored folded.
constexpr std::array<uint8_t, 256> MakeSameBytes() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);
  return t;
}
constexpr std::array<uint8_t, 256> kSameBytes = MakeSameBytes();

// The text tests of a script compiled with a charset: by characters, in the fields decoded
// by the message's charset. Only the body search knows the classes.
bool MatchCharacters(MessageSource& source, int32_t code, bool wildcard, const DataSet& set) {
  static constexpr TextField kFields[] = {TextField::kSubject, TextField::kFrom,
                                          TextField::kTo,      TextField::kBody,
                                          TextField::kKludges, TextField::kOrigin};
  const TextField field = kFields[code - kCodeSubj];
  for (const auto& p : set.Characters) {
    CharacterSearch how = CharacterSearch::kLiteral;
    if (wildcard) {
      how = field == TextField::kBody && p->wildcard.pattern().has_classes
                ? CharacterSearch::kClassed
                : CharacterSearch::kWildcard;
    }
    if (source.FindCharacters(field, *p, how)) return true;
  }
  return false;
}

}  // namespace

bool ScriptEvaluation::RunTest(MessageSource& source, int32_t code, const DataSet& set) {
  int32_t low = set.Low;  // the working copy's Low: the wildcard forms of the text tests mark it
  if (code > kKeywordCount) {
    code -= kWildcardOffset;
    if (code >= kCodeSubj && code <= kCodeOrigin) low = kWildcardMark;
  }
  if (criteria_.by_characters && code >= kCodeSubj && code <= kCodeOrigin) {
    return MatchCharacters(source, code, low > 0, set);
  }
  switch (code) {
    case kCodeDate:
      return InRange(set, source.WrittenDay());
    case kCodeTime:
      return InRange(set, source.WrittenTime());
    case kCodeSize:
      return InRange(set, source.TextSize());
    case kCodeQuote:
      return source.QuotePercent() <= low;
    case kCodeLine:
      return source.MaxUnquotedRun() >= low;
    case kCodeSubj:
      return MatchTextField(source.SubjectText(), SearchCaseTable.data(), low, set);
    case kCodeFrom:
      return MatchTextField(source.FromName(), SearchCaseTable.data(), low, set);
    case kCodeTo:
      return MatchTextField(source.ToName(), SearchCaseTable.data(), low, set);
    case kCodeBody:
      for (const SearchPattern& p : set.Patterns) {
        if (low > 0 ? source.FindInBody(p) : source.FindInBodyLiteral(p)) return true;
      }
      return false;
    case kCodeKludge:
      for (const SearchPattern& p : set.Patterns) {
        if (low > 0 ? source.FindInKludges(p) : source.FindInKludgesLiteral(p)) return true;
      }
      return false;
    case kCodeOrigin:
      return MatchTextField(source.OriginLine(), kSameBytes.data(), low, set);
    case kCodeNqSize:
      return InRange(set, source.NonQuoteSize());
    default:
      return false;
  }
}
