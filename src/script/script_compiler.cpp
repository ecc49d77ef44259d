// The script compiler: the top-level reader, the three kinds of section and the criteria
// line compiler. The first error ends the compile and is kept as the script's fault.
#include <string>

#include "lib/calendar.h"
#include "lib/number_text.h"
#include "lib/string_helpers.h"
#include "script/charset_recoder.h"
#include "script/search_script.h"
#include "script/utf8_codec.h"

namespace {

constexpr uint8_t kQuoteChar = '"';

const char* const kKeywords[kKeywordCount] = {"DATE", "TIME", "SIZE", "QUOTE",  "LINE",   "SUBJ",
                                              "FROM", "TO",   "BODY", "KLUDGE", "ORIGIN", "NQSIZE"};

// Byte at 1-based position i of a line.
uint8_t At(const ShortStr& s, int i) {
  // i runs from 1 to the size of s; the line itself is indexed from 0.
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

// Upper case of the ASCII letters only: the other bytes of a script with a charset may be
// parts of multi-byte characters, which the code page 866 table would break.
ShortStr AsciiUpper(ShortStr text) {
  for (int k = 0; k < text.size(); ++k) {
    const uint8_t c = text[k];
    if (c >= 'a' && c <= 'z') text.data()[k] = static_cast<char>(c - 32);
  }
  return text;
}

// A text of the script between single quotes, for the reason of a fault.
std::string Quoted(const ShortStr& text) {
  return "'" + text.str() + "'";
}

bool AllDigits(const ShortStr& text, int from, int count) {
  for (int k = from; k < from + count; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  return true;
}

// The caller has checked the stretch with AllDigits; "2024" builds up as 2, 20, 202, 2024.
int Digits(const ShortStr& text, int from, int count) {
  int n = 0;
  for (int k = from; k < from + count; ++k) n = n * 10 + (text[k] - '0');
  return n;
}

}  // namespace

// Tests the shape alone, and the length first, so that the fixed places exist. "2024-13-99" passes
// here and is refused by ParseIsoDate.
bool IsIsoDateForm(const ShortStr& word) {
  return word.size() == 10 && word[4] == '-' && word[7] == '-' && AllDigits(word, 0, 4) &&
         AllDigits(word, 5, 2) && AllDigits(word, 8, 2);
}

// The date is written only after the last check, so a false answer leaves the caller's record
// untouched.
bool ParseIsoDate(const ShortStr& word, DateTimeRec* date) {
  if (!IsIsoDateForm(word)) return false;
  const auto year = static_cast<uint16_t>(Digits(word, 0, 4));
  const auto month = static_cast<uint16_t>(Digits(word, 5, 2));
  const auto day = static_cast<uint16_t>(Digits(word, 8, 2));
  // A day that the calendar does not have comes back from the round trip as another day.
  const DayNumber number = DateToDayNumber(year, month, day);
  const CalendarDate back = DayNumberToDate(number);
  if (month < 1 || month > 12 || back.year != year || back.month != month || back.day != day) {
    return false;
  }
  // Its midnight must be a second that a signed 32-bit count from 1970 holds.
  const int64_t seconds = (int64_t{number} - DateToDayNumber(1970, 1, 1)) * 86400;
  // The last day let through is 2038-01-19 (24855 days, 2147472000 seconds), the first 1901-12-14.
  if (seconds < INT32_MIN || seconds > INT32_MAX) return false;
  *date = DateTimeRec();
  date->year = year;
  date->month = month;
  date->day = day;
  return true;
}

// Codes count from 1. A code outside the keywords gives an empty text, never a null pointer.
const char* KeywordName(int32_t code) {
  return code >= 1 && code <= kKeywordCount ? kKeywords[code - 1] : "";
}

const char* TermKeyword(int32_t code) {
  return KeywordName(code > kKeywordCount ? code - kWildcardOffset : code);
}

// A name's number is its place counted from 1, which leaves 0 for "not found". A repeated name
// still takes a place, so the numbers stay in step with the sets or blocks; with "A" added as 1
// and 2, a lookup gives 1.
void NameList::Add(const ShortStr& name) {
  names.push_back(name);
  first.emplace(name.str(), static_cast<int32_t>(names.size()));  // keeps the first of equals
}

// Only the name looked for is put in upper case here; the names in the list must have been added
// that way.
int32_t FindName(const ShortStr& name, const NameList& list) {
  auto it = list.first.find(UpCaseStr(name).str());
  return it == list.first.end() ? 0 : it->second;
}

Status SearchScript::Load(TextReader& file) {
  return Compile(file, {});
}

// The lines read so far are taken out before Compile clears them. They are compiled again first,
// under the new charset, and reading then goes on in the file from where it had stopped.
Status SearchScript::Reload(const Charset* charset, TextReader& file) {
  std::vector<ShortStr> lines = std::move(read_lines_);
  charset_ = charset;
  return Compile(file, std::move(lines));
}

// Gives the lines as they were read, before trimming and folding. The last one gets a line end
// too, whether or not the file had one.
std::string SearchScript::ReadBytes() const {
  std::string bytes;
  for (const ShortStr& line : read_lines_) bytes.append(line.view()).push_back('\n');
  return bytes;
}

Status SearchScript::Compile(TextReader& file, std::vector<ShortStr> replay) {
  // Done empties replay_, so the lines to replay are stored only after it. It leaves charset_
  // alone, which by_characters is set from below.
  Done();
  replay_ = std::move(replay);
  // The order fixes the term codes: the plain keywords, then the same names with "~", then the
  // blocks as ReadBlock adds them. DATE is 1, SUBJ 6 and "~SUBJ" kKeywordCount + 6.
  for (int32_t code = 1; code <= kKeywordCount; ++code) TermNames.Add(KeywordName(code));
  for (int32_t code = 1; code <= kKeywordCount; ++code) {
    TermNames.Add(ShortStr("~") + KeywordName(code));
  }
  criteria_.by_characters = charset_ != nullptr;
  const bool compiled = ReadScript(file);
  // A failed read ended the file early: what was compiled after it does not count.
  if (!file.status().ok()) return file.status();
  if (!compiled) return Status(Failure::kScriptError, 3, "");
  return Status::Ok();
}

void SearchScript::Done() {
  LineNo = 0;
  read_lines_.clear();
  replay_.clear();
  replay_next_ = 0;
  DataNames = NameList();
  TermNames = NameList();
  criteria_ = CompiledCriteria();
  fault_ = ScriptFault();
}

// Always returns false, so that a caller can record the fault and give up in one statement. The
// start counts from 1; a length of 0 marks no stretch of the text.
bool SearchScript::Fail(const ShortStr& text, int start, int length, std::string reason) {
  fault_.line_no = LineNo;
  fault_.text = text;
  fault_.start = start;
  fault_.length = length;
  fault_.reported = true;
  fault_.reason = std::move(reason);
  return false;
}

// On true the line is not empty, so callers may look at line[0] at once. The raw form is trimmed
// but not folded, for names and faults that should show the script's own spelling.
bool SearchScript::NextLine(TextReader& file, LineKind kind, ShortStr* line, ShortStr* raw) {
  for (;;) {
    ShortStr text;
    if (replay_next_ < replay_.size()) {
      text = replay_[replay_next_++];
    } else {
      if (file.AtEnd()) return false;
      text = file.ReadLine();
    }
    ++LineNo;
    // Blank lines and comments are kept and counted as well, and before any change to the text, so
    // a replay sees the same bytes under the same line numbers.
    read_lines_.push_back(text);
    // A byte order mark left in place would hide the first character, such as "{", that tells what
    // the line is.
    if (charset_ != nullptr && LineNo == 1 && charset_->kind() == CharsetKind::kUtf8) {
      text = ShortStr(SkipUtf8Bom(text.view()));
    }
    text = TrimLeft(TrimRight(text));
    if (raw != nullptr) *raw = text;
    // With a charset the bytes stay as they are, since AddPattern has yet to decode them.
    if (kind == LineKind::kTextSet && charset_ == nullptr) text = FoldForSearch(text);
    if (kind == LineKind::kRangeSet)
      text = charset_ == nullptr ? UpCaseStr(text) : AsciiUpper(text);
    if (text.empty() || text[0] == ';') continue;
    *line = text;
    return true;
  }
}

// Needed because CompileLine does not read a sign that ends the line: in "SUBJ(A)&" it stops at
// position 8, the length of the line, with AndNext still false. The last term is then joined to
// the first term of the next line.
void SearchScript::JoinByAnd(const ShortStr& line, CriteriaList& list) {
  if (LastChar(line) != '&' || list.empty()) return;
  list.back().AndNext = true;
}

// Sections may stand before the main expression or between its lines, but names are looked up as
// each line is compiled, so a set or block must come before the line that uses it.
bool SearchScript::ReadScript(TextReader& file) {
  LineNo = 0;
  ShortStr line;
  while (NextLine(file, LineKind::kCriteria, &line)) {
    switch (line[0]) {
      case '{':
        if (!ReadTextSet(file)) return false;
        continue;
      case '[':
        if (!ReadRangeSet(file)) return false;
        continue;
      case '(':
        if (!ReadBlock(file)) return false;
        continue;
      default:
        break;
    }
    if (!CompileLine(line, criteria_.main)) return false;
    uint8_t last = LastChar(line);
    if (last == '&') {
      JoinByAnd(line, criteria_.main);
    } else if (last != '+') {
      return true;  // the main expression is complete; nothing after it is read
    }
  }
  return true;
}

// Without a name after "}" the set is called by its number, "Data3" for the third; literals
// written inside criteria count too. A set cut off by the end of the file is kept under that name.
bool SearchScript::ReadTextSet(TextReader& file) {
  DataSet set;
  ShortStr name = "Data" + Decimal(static_cast<int32_t>(criteria_.sets.size()) + 1);
  ShortStr line, raw;
  while (NextLine(file, LineKind::kTextSet, &line, &raw)) {
    if (line[0] == '}') {
      name = TrimLeft(raw.Sub(1));
      break;
    }
    // A quoted line is one pattern, blanks included; the last byte is dropped as the closing quote
    // without being looked at.
    if (line[0] == kQuoteChar) {
      ShortStr text = line.Sub(1);
      text.Truncate(text.size() - 1);
      if (!AddPattern(set, text)) return Fail(raw, 1, raw.size(), NotInCharset());
      continue;
    }
    // The slash lets a pattern begin with a character that would otherwise steer the reader: "/}"
    // gives the pattern "}" instead of ending the set.
    if (line[0] == '/') line = line.Sub(1);
    int words = WordCount(line, "");
    for (int w = 1; w <= words; ++w) {
      if (!AddPattern(set, GetWord(line, "", w))) {
        return Fail(raw, 1, raw.size(), NotInCharset());
      }
    }
  }
  // The name and the set are added together: a set's number in DataNames is its index in sets plus
  // 1.
  DataNames.Add(UpCaseStr(name));
  criteria_.sets.push_back(std::move(set));
  return true;
}

// Without a charset the text must come in folded. With one, the pattern goes to Characters instead
// of Patterns, and a text that does not decode leaves the set unchanged.
bool SearchScript::AddPattern(DataSet& set, const ShortStr& text) const {
  if (charset_ == nullptr) {
    set.Patterns.push_back(CompilePattern(text));
    return true;
  }
  bool all_decoded = true;
  std::u32string characters = DecodeText(*charset_, text.view(), &all_decoded);
  if (!all_decoded) return false;
  set.Characters.push_back(std::make_shared<const UnicodeTextPattern>(std::move(characters)));
  return true;
}

// Needs a charset; it is called only after AddPattern has returned false, which happens only with
// one.
std::string SearchScript::NotInCharset() const {
  return "the pattern is not valid " + charset_->name();
}

bool SearchScript::RangeNumber(const ShortStr& word, int32_t* value) {
  *value = 0;
  if (ParseNumber(word.view(), value) && !word.empty()) return true;
  std::string reason = Quoted(word) + " is not a number";
  // A date or a time alone reads as a number: the line needs both ends of the range.
  if (word.Find(':') >= 0 || word.Find('.') >= 0 || IsIsoDateForm(word)) {
    reason += " (a range of dates or times takes two words)";
  }
  return Fail(word, 1, word.size(), reason);
}

// The first word alone chooses how both are read: "10:00 12:30" becomes 36000 to 45000. A single
// number sets Low and leaves High as it is, and a later line overwrites the bounds of an earlier
// one.
bool SearchScript::ReadRangeSet(TextReader& file) {
  DataSet set;
  ShortStr name = "Data" + Decimal(static_cast<int32_t>(criteria_.sets.size()) + 1);
  ShortStr line;
  while (NextLine(file, LineKind::kRangeSet, &line)) {
    if (line[0] == ']') {
      name = TrimLeft(line.Sub(1));
      break;
    }
    ShortStr w1 = GetWord(line, "", 1), w2 = GetWord(line, "", 2);
    if (w2.empty()) {
      if (!RangeNumber(w1, &set.Low)) return false;
    } else if (w1.Find(':') >= 0) {
      set.Low = ParseTimeOfDay(w1);
      set.High = ParseTimeOfDay(w2);
    } else if (w1.Find('.') >= 0) {
      set.Low = DateTimeToSeconds(ParseDate(w1));
      set.High = DateTimeToSeconds(ParseDate(w2));
    } else if (IsIsoDateForm(w1)) {
      // Unlike d.m.y, an ISO date is new to scripts: both words must be real dates.
      for (const ShortStr* w : {&w1, &w2}) {
        DateTimeRec date;
        if (!ParseIsoDate(*w, &date)) {
          return Fail(*w, 1, w->size(), Quoted(*w) + " is not a date of the form YYYY-MM-DD");
        }
        (w == &w1 ? set.Low : set.High) = DateTimeToSeconds(date);
      }
    } else if (!RangeNumber(w1, &set.Low) || !RangeNumber(w2, &set.High)) {
      return false;
    }
  }
  DataNames.Add(UpCaseStr(name));
  criteria_.sets.push_back(std::move(set));
  return true;
}

// The name is added only after the block's lines are compiled, so a block can call those before it
// but not itself.
bool SearchScript::ReadBlock(TextReader& file) {
  CriteriaList list;
  ShortStr name = "Block" + Decimal(static_cast<int32_t>(criteria_.blocks.size()) + 1);
  ShortStr line;
  while (NextLine(file, LineKind::kCriteria, &line)) {
    if (line[0] == ')') {
      name = TrimLeft(line.Sub(1));
      break;
    }
    if (!CompileLine(line, list)) return false;
    JoinByAnd(line, list);
  }
  TermNames.Add(UpCaseStr(name));
  criteria_.blocks.push_back(std::move(list));
  return true;
}

// Reads terms of the form name(argument), each with an optional "!" before it and a sign after it,
// using positions from 1. In "SUBJ(A)&FROM(B)" the bracket is at 5, the argument ends at 7, the
// sign is at 8 and the next term starts at 9.
bool SearchScript::CompileLine(const ShortStr& source, CriteriaList& list) {
  ShortStr line = source;
  // A leading sign is dropped without effect on the terms; joining depends on the sign that ends
  // the previous line.
  if (!line.empty() && (line[0] == '&' || line[0] == '+')) line = line.Sub(1);
  if (line.empty()) {
    Fail(line, 1, 0, "nothing after '" + std::string(1, static_cast<char>(source[0])) + "'");
    fault_.reported = false;
    return false;
  }
  const int len = line.size();
  int i = 1;
  while (i < len) {
    Criterion term;
    if (At(line, i) == '!') {
      term.Negate = true;
      ++i;
    }
    int open = line.Find('(', i - 1) + 1;  // 1-based; 0 when there is none
    if (open == 0) return Fail(line, 1, 0, "'(' missing");
    const ShortStr name = Between(line, i, open);
    term.Code = FindName(name, TermNames);
    if (term.Code == 0) {
      return Fail(
          line, i, open - i,
          name.empty() ? "a keyword is missing before '('" : "unknown keyword " + Quoted(name));
    }
    i = open + 1;

    // The argument ends at the first "," or ")" that is not inside a quoted literal.
    int j = i;
    // Inside a literal a "," or ")" counts only right after a quote: in "A,B" with its quotes, the
    // comma follows A and is read over, while the bracket after the closing quote ends the
    // argument.
    while (j <= len) {
      uint8_t c = At(line, j);
      bool quoted = j > i && At(line, i) == kQuoteChar;
      if ((c == ',' || c == ')') && (!quoted || At(line, j - 1) == kQuoteChar)) break;
      ++j;
    }
    if (j > len) return Fail(line, 1, 0, "')' missing");
    ShortStr arg = Between(line, i, j);
    if (!arg.empty() && arg[0] == kQuoteChar) {
      ShortStr text = arg.Sub(1, arg.size() - 2);
      // A literal becomes a data set of its own. Its number is taken from the count of sets, not
      // looked up by name, so it holds even where a main line and the block after it make the same
      // name.
      DataSet set;
      if (!AddPattern(set, charset_ == nullptr ? FoldForSearch(text) : text)) {
        return Fail(line, i, j - i, NotInCharset());
      }
      DataNames.Add("CMDDATA_" + ZeroPad(static_cast<int32_t>(criteria_.blocks.size()), 4) + "_" +
                    ZeroPad(static_cast<int32_t>(list.size()), 4));
      criteria_.sets.push_back(std::move(set));
      term.Arg = static_cast<int32_t>(criteria_.sets.size());
    } else if (UpCaseStr(arg) == ShortStr("ARG")) {
      term.Arg = kArgOfCaller;
    } else {
      term.Arg = FindName(arg, DataNames);
    }
    // 0 means an empty or unknown argument. A block may be called with empty brackets, but a plain
    // keyword may not.
    if (term.Arg == 0) {
      if (arg.empty()) {
        if (term.Code <= kKeywordCount) {
          return Fail(line, i - 1, 2, Quoted(name) + " needs an argument");
        }
      } else {
        return Fail(line, i, j - i, "unknown data set " + Quoted(arg));
      }
    }

    bool second = false;
    if (At(line, j) == ',') {
      int close = line.Find(')', j) + 1;
      if (close == 0) return Fail(line, j, len - j, "')' missing after ','");
      // Any text after the comma asks for the wildcard form, and what it says is not read:
      // "SUBJ(A,1)" has the comma at 7 and the bracket at 9, so it counts, while "SUBJ(A,)" does
      // not.
      second = close > j + 1;
      j = close;
    }
    i = j + 1;
    if (i < len) {
      // Whatever stands here is passed over as the sign; anything but "&" leaves the terms joined
      // by OR.
      term.AndNext = At(line, i) == '&';
      ++i;
    }
    // A "~" keyword or a block is already above kKeywordCount and keeps its code, so the offset is
    // not added twice.
    if (second && term.Code <= kKeywordCount) term.Code += kWildcardOffset;
    list.push_back(term);
  }
  return true;
}

// A missing or unreadable part counts as 0 and no part is held to the clock: "25:70" gives 90000 +
// 4200 = 94200. The cut to 16 bits keeps the sum within 32 bits.
int32_t ParseTimeOfDay(const ShortStr& text) {
  int32_t parts[3];
  for (int w = 0; w < 3; ++w) {
    int32_t v = 0;
    if (!ParseNumber(GetWord(text, ":", w + 1).view(), &v)) v = 0;
    parts[w] = static_cast<int16_t>(v);
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

// Takes day, month, year in that order and does not check them against the calendar.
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
  // The order of the two steps matters: 24 becomes 2024 and is left alone by the next line, which
  // turns 70 to 99 into 1970 to 1999. A missing year reads as 0 and so as 2000.
  if (rec.year < 70) rec.year = static_cast<uint16_t>(rec.year + 2000);
  if (rec.year < 100) rec.year = static_cast<uint16_t>(rec.year + 1900);
  return rec;
}

Status OpenScriptFile(const ShortStr& path, std::unique_ptr<TextReader>* out) {
  Status opened;
  *out = TextReader::Open(path, &opened);
  // On failure the caller gets a null reader, and a status that adds the path to the code and
  // system error of the open.
  if (!*out) {
    return Status(Failure::kRunError, opened.code(), "open of script file " + path.str(),
                  opened.sys_error());
  }
  return Status::Ok();
}
