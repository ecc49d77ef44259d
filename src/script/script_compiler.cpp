// The script compiler: the top-level reader, the three kinds of section and the criteria
// line compiler. Every error is reported with the script line and halts with exit code 3.
#include <string>

#include "lib/calendar.h"
#include "lib/console.h"
#include "lib/halt.h"
#include "lib/number_text.h"
#include "lib/string_helpers.h"
#include "script/search_script.h"

namespace {

constexpr uint8_t kQuoteChar = '"';

const char* const kKeywords[kKeywordCount] = {"DATE", "TIME", "SIZE", "QUOTE",  "LINE",   "SUBJ",
                                              "FROM", "TO",   "BODY", "KLUDGE", "ORIGIN", "NQSIZE"};

// Byte at 1-based position i of a line.
uint8_t At(const ShortStr& s, int i) {
  return s[i - 1];
}
// Text from 1-based position from up to position to - 1.
ShortStr Between(const ShortStr& s, int from, int to) {
  return to > from ? s.Sub(from - 1, to - from) : ShortStr();
}
uint8_t LastChar(const ShortStr& s) {
  return s.empty() ? 0 : s[s.size() - 1];
}

ShortStr Decimal(int32_t n) {
  return ZeroPad(n, 0);
}

}  // namespace

const char* KeywordName(int32_t code) {
  return code >= 1 && code <= kKeywordCount ? kKeywords[code - 1] : "";
}

void NameList::Add(const ShortStr& name) {
  names.CInsert(-1, name);
  first.emplace(name.str(), names.CCount());  // keeps the first of equal names
}

void NameList::Done() {
  names.Done();
  first.clear();
}

int32_t FindName(const ShortStr& name, const NameList& list) {
  auto it = list.first.find(UpCaseStr(name).str());
  return it == list.first.end() ? 0 : it->second;
}

void SearchScript::Load(TextReader& file) {
  Done();
  DataNames = NameList();
  TermNames = NameList();
  DataSets = ItemCollection<DataSet>(128);
  Blocks = ItemCollection<CriteriaList>(128);
  MainList = CriteriaList(128);
  for (int32_t code = 1; code <= kKeywordCount; ++code) TermNames.Add(KeywordName(code));
  for (int32_t code = 1; code <= kKeywordCount; ++code) {
    TermNames.Add(ShortStr("~") + KeywordName(code));
  }
  ReadScript(file);
}

void SearchScript::Done() {
  TermNames.Done();
  DataNames.Done();
  MainList.Done();
  for (int32_t k = 0; k < DataSets.CCount(); ++k) DataSets.CItemPtr(k)->Patterns.Done();
  DataSets.Done();
  for (int32_t k = 0; k < Blocks.CCount(); ++k) Blocks.CItemPtr(k)->Done();
  Blocks.Done();
  evaluation_.reset();
  criteria_.reset();
}

bool SearchScript::NextLine(TextReader& file, LineKind kind, ShortStr* line, ShortStr* raw) {
  for (;;) {
    if (file.AtEnd()) return false;
    ++LineNo;
    ShortStr text = TrimLeft(TrimRight(file.ReadLine()));
    if (raw != nullptr) *raw = text;
    if (kind == LineKind::kTextSet) text = FoldForSearch(text);
    if (kind == LineKind::kRangeSet) text = UpCaseStr(text);
    if (text.empty() || text[0] == ';') continue;
    *line = text;
    return true;
  }
}

void SearchScript::JoinByAnd(const ShortStr& line, CriteriaList& list) {
  if (LastChar(line) != '&' || list.CCount() == 0) return;
  list.CItemPtr(list.CCount() - 1)->AndNext = true;
}

void SearchScript::ReadScript(TextReader& file) {
  LineNo = 0;
  ShortStr line;
  while (NextLine(file, LineKind::kCriteria, &line)) {
    switch (line[0]) {
      case '{':
        ReadTextSet(file);
        continue;
      case '[':
        ReadRangeSet(file);
        continue;
      case '(':
        ReadBlock(file);
        continue;
      default:
        break;
    }
    CompileLine(line, MainList);
    uint8_t last = LastChar(line);
    if (last == '&') {
      JoinByAnd(line, MainList);
    } else if (last != '+') {
      return;  // the main expression is complete; nothing after it is read
    }
  }
}

void SearchScript::ReadTextSet(TextReader& file) {
  DataSet set;
  set.Patterns = ItemCollection<SearchPattern>(32);
  ShortStr name = "Data" + Decimal(DataSets.CCount() + 1);
  ShortStr line, raw;
  while (NextLine(file, LineKind::kTextSet, &line, &raw)) {
    if (line[0] == '}') {
      name = TrimLeft(raw.Sub(1));
      break;
    }
    if (line[0] == kQuoteChar) {
      ShortStr text = line.Sub(1);
      text.Truncate(text.size() - 1);
      set.Patterns.CInsert(-1, CompilePattern(text));
      continue;
    }
    if (line[0] == '/') line = line.Sub(1);
    int words = WordCount(line, "");
    for (int w = 1; w <= words; ++w) set.Patterns.CInsert(-1, CompilePattern(GetWord(line, "", w)));
  }
  DataNames.Add(UpCaseStr(name));
  DataSets.CInsert(-1, set);
}

int32_t SearchScript::RangeNumber(const ShortStr& word) {
  int32_t value = 0;
  if (!ParseNumber(word.view(), &value) || word.empty()) ReportScriptError(word, 1, word.size());
  return value;
}

void SearchScript::ReadRangeSet(TextReader& file) {
  DataSet set;
  set.Patterns = ItemCollection<SearchPattern>(1);
  ShortStr name = "Data" + Decimal(DataSets.CCount() + 1);
  ShortStr line;
  while (NextLine(file, LineKind::kRangeSet, &line)) {
    if (line[0] == ']') {
      name = TrimLeft(line.Sub(1));
      break;
    }
    ShortStr w1 = GetWord(line, "", 1), w2 = GetWord(line, "", 2);
    if (w2.empty()) {
      set.Low = RangeNumber(w1);
    } else if (w1.Find(':') >= 0) {
      set.Low = ParseTimeOfDay(w1);
      set.High = ParseTimeOfDay(w2);
    } else if (w1.Find('.') >= 0) {
      set.Low = DateTimeToSeconds(ParseDate(w1));
      set.High = DateTimeToSeconds(ParseDate(w2));
    } else {
      set.Low = RangeNumber(w1);
      set.High = RangeNumber(w2);
    }
  }
  DataNames.Add(UpCaseStr(name));
  DataSets.CInsert(-1, set);
}

void SearchScript::ReadBlock(TextReader& file) {
  CriteriaList list(128);
  ShortStr name = "Block" + Decimal(Blocks.CCount() + 1);
  ShortStr line;
  while (NextLine(file, LineKind::kCriteria, &line)) {
    if (line[0] == ')') {
      name = TrimLeft(line.Sub(1));
      break;
    }
    CompileLine(line, list);
    JoinByAnd(line, list);
  }
  TermNames.Add(UpCaseStr(name));
  Blocks.CInsert(-1, list);
}

void SearchScript::CompileLine(const ShortStr& source, CriteriaList& list) {
  ShortStr line = source;
  if (!line.empty() && (line[0] == '&' || line[0] == '+')) line = line.Sub(1);
  if (line.empty()) Halt(3);
  const int len = line.size();
  int i = 1;
  while (i < len) {
    Criterion term;
    if (At(line, i) == '!') {
      term.Negate = true;
      ++i;
    }
    int open = line.Find('(', i - 1) + 1;  // 1-based; 0 when there is none
    if (open == 0) ReportScriptError(line, 1, 0);
    term.Code = FindName(Between(line, i, open), TermNames);
    if (term.Code == 0) ReportScriptError(line, i, open - i);
    i = open + 1;

    // The argument ends at the first "," or ")" that is not inside a quoted literal.
    int j = i;
    while (j <= len) {
      uint8_t c = At(line, j);
      bool quoted = j > i && At(line, i) == kQuoteChar;
      if ((c == ',' || c == ')') && (!quoted || At(line, j - 1) == kQuoteChar)) break;
      ++j;
    }
    if (j > len) ReportScriptError(line, 1, 0);
    ShortStr arg = Between(line, i, j);
    if (!arg.empty() && arg[0] == kQuoteChar) {
      ShortStr text = FoldForSearch(arg.Sub(1, arg.size() - 2));
      DataSet set;
      set.Patterns = ItemCollection<SearchPattern>(1);
      set.Patterns.CInsert(-1, CompilePattern(text));
      DataNames.Add("CMDDATA_" + ZeroPad(Blocks.CCount(), 4) + "_" + ZeroPad(list.CCount(), 4));
      DataSets.CInsert(-1, set);
      term.Arg = DataSets.CCount();
    } else if (UpCaseStr(arg) == ShortStr("ARG")) {
      term.Arg = kArgOfCaller;
    } else {
      term.Arg = FindName(arg, DataNames);
    }
    if (term.Arg == 0) {
      if (arg.empty()) {
        if (term.Code <= kKeywordCount) ReportScriptError(line, i - 1, 2);
      } else {
        ReportScriptError(line, i, j - i);
      }
    }

    bool second = false;
    if (At(line, j) == ',') {
      int close = line.Find(')', j) + 1;
      if (close == 0) ReportScriptError(line, j, len - j);
      second = close > j + 1;
      j = close;
    }
    i = j + 1;
    if (i < len) {
      term.AndNext = At(line, i) == '&';
      ++i;
    }
    if (second && term.Code <= kKeywordCount) term.Code += kWildcardOffset;
    list.CInsert(-1, term);
  }
}

void SearchScript::ReportScriptError(const ShortStr& text, int start, int length) {
  ConsoleWriteLn("Error (string " + Decimal(LineNo) + ") :");
  int end = start + length;
  if (end > 75) {
    ConsoleWriteLn("< " + text.Sub(end - 75 - 1, 75) + " >");
    start = 78 - length;
    if (start < 1) {  // a stretch wider than the shown text: mark all of it
      start = 1;
      length = 77;
    }
  } else if (text.size() > 76) {
    ConsoleWriteLn(text.Sub(0, 76) + " >");
  } else {
    ConsoleWriteLn(text);
  }
  ConsoleWriteLn(Spaces(start - 1) + RepeatStr("^", length));
  Halt(3);
}

int32_t ParseTimeOfDay(const ShortStr& text) {
  int32_t parts[3];
  for (int w = 0; w < 3; ++w) {
    int32_t v = 0;
    if (!ParseNumber(GetWord(text, ":", w + 1).view(), &v)) v = 0;
    parts[w] = static_cast<int16_t>(v);
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

DateTimeRec ParseDate(const ShortStr& text) {
  uint16_t parts[3];
  for (int w = 0; w < 3; ++w) {
    int32_t v = 0;
    if (!ParseNumber(GetWord(text, ".", w + 1).view(), &v)) v = 0;
    parts[w] = static_cast<uint16_t>(v);
  }
  DateTimeRec rec;
  rec.day = parts[0];
  rec.month = parts[1];
  rec.year = parts[2];
  if (rec.year < 70) rec.year = static_cast<uint16_t>(rec.year + 2000);
  if (rec.year < 100) rec.year = static_cast<uint16_t>(rec.year + 1900);
  return rec;
}

std::unique_ptr<TextReader> OpenScriptFile(const ShortStr& path) {
  int error = 0;
  std::unique_ptr<TextReader> file = TextReader::Open(path, &error);
  if (!file) RunError(error, "open of script file " + path.str());
  return file;
}
