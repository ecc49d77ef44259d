// Evaluation of the compiled criteria against the current message: the lists with their
// short cuts (AND binds tighter than OR), block calls, and the twelve tests.
#include "lib/console.h"
#include "lib/halt.h"
#include "script/search_script.h"

void SearchScript::SetSource(MessageSource* source) {
  source_ = source;
}

bool SearchScript::Matches() {
  if (source_ == nullptr) return false;
  return EvaluateList(MainList, 0);
}

void SearchScript::ArgumentMissed(int32_t code) {
  ConsoleWriteLn();
  ConsoleWriteLn(ShortStr("Argument missed in ") +
                 KeywordName(code > kKeywordCount ? code - kWildcardOffset : code));
  Halt(3);
}

// The list is an OR of AND-groups, evaluated left to right: the rest of a group after its
// first false term, and everything after the first true group, is never evaluated. Block
// calls push a frame instead of recursing, so a long chain of blocks calling each other
// cannot exhaust the native stack.
bool SearchScript::EvaluateList(const CriteriaList& list, int32_t arg) {
  // Block values remembered from an earlier evaluation belong to another message.
  if (++epoch_ == 0) {
    memo_.clear();
    epoch_ = 1;
  }
  frames_.clear();
  frames_.push_back(Frame{&list, arg, 0, list.CCount(), false, false, false, 0});
  bool r = false;
  bool returned = false;  // r holds the value of a block call that just finished
  for (;;) {
    if (!returned) {
      Frame& f = frames_.back();
      if (f.pos >= f.count) {
        bool value = f.acc;
        uint64_t key = f.memo_key;
        frames_.pop_back();
        if (frames_.empty()) return value;
        memo_[key] = Memo{epoch_, value};
        r = value;
        returned = true;
        continue;
      }
      const Criterion& t = *f.list->CItemPtr(f.pos);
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
        int32_t block = t.Code - kFirstBlockCode;
        uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(block)) << 32) |
                       static_cast<uint32_t>(work_arg);
        auto hit = memo_.find(key);
        if (hit != memo_.end() && hit->second.epoch == epoch_) {
          r = hit->second.value;
        } else {
          const CriteriaList* called = Blocks.CItemPtr(block);
          frames_.push_back(
              Frame{called, work_arg, 0, called ? called->CCount() : 0, false, false, false, key});
          continue;
        }
      } else {
        if (work_arg <= 0 || work_arg > DataSets.CCount()) ArgumentMissed(t.Code);
        DataSet set = DataSets.CGet(work_arg - 1);
        r = RunTest(t.Code, set);
      }
    }
    returned = false;
    Frame& f = frames_.back();
    const Criterion& t = *f.list->CItemPtr(f.pos);
    if (t.Negate) r = !r;
    f.acc = f.in_group ? (f.acc && r) : (f.acc || r);
    if (!t.AndNext) {
      if (f.acc) {
        f.pos = f.count;  // a true group makes the list true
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

bool SearchScript::RunTest(int32_t code, DataSet& set) {
  if (code > kKeywordCount) {
    code -= kWildcardOffset;
    if (code >= kCodeSubj && code <= kCodeOrigin) set.Low = kWildcardMark;
  }
  switch (code) {
    case kCodeDate:
      return TestDate(set);
    case kCodeTime:
      return TestTime(set);
    case kCodeSize:
      return TestSize(set);
    case kCodeQuote:
      return TestQuote(set);
    case kCodeLine:
      return TestLine(set);
    case kCodeSubj:
      return TestSubj(set);
    case kCodeFrom:
      return TestFrom(set);
    case kCodeTo:
      return TestTo(set);
    case kCodeBody:
      return TestBody(set);
    case kCodeKludge:
      return TestKludge(set);
    case kCodeOrigin:
      return TestOrigin(set);
    case kCodeNqSize:
      return TestNqSize(set);
    default:
      return false;
  }
}

namespace {
bool InRange(const DataSet& set, int32_t value) {
  return set.Low <= value && value <= set.High;
}
}  // namespace

bool SearchScript::TestDate(const DataSet& set) {
  return InRange(set, source_->WrittenDay());
}
bool SearchScript::TestTime(const DataSet& set) {
  return InRange(set, source_->WrittenTime());
}
bool SearchScript::TestSize(const DataSet& set) {
  return InRange(set, source_->TextSize());
}
bool SearchScript::TestNqSize(const DataSet& set) {
  return InRange(set, source_->NonQuoteSize());
}
bool SearchScript::TestQuote(const DataSet& set) {
  return source_->QuotePercent() <= set.Low;
}
bool SearchScript::TestLine(const DataSet& set) {
  return source_->MaxUnquotedRun() >= set.Low;
}

bool SearchScript::MatchTextField(const ShortStr& folded, const DataSet& set) {
  const uint8_t* text = reinterpret_cast<const uint8_t*>(folded.data());
  for (int32_t k = 0; k < set.Patterns.CCount(); ++k) {
    const SearchPattern& p = *set.Patterns.CItemPtr(k);
    SearchState state{};
    int32_t r = set.Low == kWildcardMark ? FindWildcard(p, state, text, folded.size())
                                         : FindPlain(p, state, text, folded.size());
    if (r != -1) return true;
  }
  return false;
}

bool SearchScript::TestSubj(const DataSet& set) {
  return MatchTextField(FoldForSearch(source_->SubjectText()), set);
}
bool SearchScript::TestFrom(const DataSet& set) {
  return MatchTextField(FoldForSearch(source_->FromName()), set);
}
bool SearchScript::TestTo(const DataSet& set) {
  return MatchTextField(FoldForSearch(source_->ToName()), set);
}
bool SearchScript::TestOrigin(const DataSet& set) {
  return MatchTextField(source_->OriginLine(), set);  // stored folded
}

bool SearchScript::TestBody(const DataSet& set) {
  for (int32_t k = 0; k < set.Patterns.CCount(); ++k) {
    const SearchPattern& p = *set.Patterns.CItemPtr(k);
    if (set.Low > 0 ? source_->FindInBody(p) : source_->FindInBodyLiteral(p)) return true;
  }
  return false;
}

bool SearchScript::TestKludge(const DataSet& set) {
  for (int32_t k = 0; k < set.Patterns.CCount(); ++k) {
    const SearchPattern& p = *set.Patterns.CItemPtr(k);
    if (set.Low > 0 ? source_->FindInKludges(p) : source_->FindInKludgesLiteral(p)) return true;
  }
  return false;
}
