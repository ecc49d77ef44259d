// Reading and writing the text of the state file of --new.
#include "app/run/state_marks.h"

#include <limits>

#include "lib/escaped_field.h"

namespace {
// The parser compares both words exactly, so changing either constant makes state files already on
// disk unreadable.
constexpr char kMagic[] = "trawlex-state";
constexpr char kVersion[] = "1";
constexpr char kNoTag[] = "-";

// Every line here must begin with # and end in a newline; otherwise ParseStateText would take it
// for a mark line, or the first mark would vanish into the comment.
constexpr char kHeaderComment[] =
    "# The marks of trawlex --new, one base a line: KIND TAG PATH and the mark.\n"
    "# jam: the .JDX records seen and the BaseMsgNum; squish: the UMSGID of the last\n"
    "# message seen; msg: the highest message number seen. TAG - is the base of /BF.\n"
    "# Bytes outside ! to ~ and the backslash are written \\xHH.\n";

// A decimal number of at most max without sign or blanks.
bool ReadNumber(std::string_view word, uint64_t max, uint64_t* value) {
  // An empty word would otherwise read as 0. Twenty digits hold any uint64_t.
  if (word.empty() || word.size() > 20) return false;
  uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so v never passes max or wraps. With max 2147483647 and v
    // 214748364, the digit 7 is taken and 8 is refused. Needs a max of at least 9.
    if (v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

// A tag that is "-" itself is written escaped, so that it is not read as no tag.
std::string TagField(const std::string& tag) {
  if (tag.empty()) return kNoTag;
  // ReadMarkLine looks for the bare dash before it unescapes, so \x2D comes back as a real tag.
  return tag == kNoTag ? std::string("\\x2D") : EscapeField(tag);
}

// On false the mark may be partly filled, and the caller drops it.
bool ReadMarkLine(const std::vector<std::string_view>& words, BaseMark* mark, std::string* why) {
  if (words.size() < 3) {
    *why = "a mark line is KIND TAG PATH and the mark";
    return false;
  }
  mark->kind = std::string(words[0]);
  if (words[1] == kNoTag) {
    mark->tag.clear();
  } else if (!UnescapeField(words[1], &mark->tag)) {
    *why = "the tag holds a backslash that is not \\xHH";
    return false;
  }
  if (!UnescapeField(words[2], &mark->path) || mark->path.empty()) {
    *why = "the path is empty or holds a backslash that is not \\xHH";
    return false;
  }
  const bool squish = mark->kind == kSquishMarkKind;
  if (squish || mark->kind == kMsgMarkKind) {
    // The *.MSG limit is that of int32_t, although last_seen is unsigned. Both limits fit
    // last_seen, so the cast below loses nothing.
    const uint64_t max = squish ? std::numeric_limits<uint32_t>::max()
                                : static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    uint64_t last = 0;
    if (words.size() != 4 || !ReadNumber(words[3], max, &last)) {
      *why = squish ? "a squish mark is the UMSGID of the last message seen, one number"
                    : "a msg mark is the highest message number seen, one number";
      return false;
    }
    mark->last_seen = static_cast<uint32_t>(last);
    return true;
  }
  if (mark->kind != kJamMarkKind) {
    // These words are neither unescaped here nor escaped by FormatStateText, so they return
    // unchanged. The tag and path of such a line must still be well formed.
    for (size_t k = 3; k < words.size(); ++k) mark->values.emplace_back(words[k]);
    return true;
  }
  uint64_t records = 0, base = 0;
  if (words.size() != 5 || !ReadNumber(words[3], std::numeric_limits<int32_t>::max(), &records) ||
      !ReadNumber(words[4], std::numeric_limits<uint32_t>::max(), &base)) {
    *why = "a jam mark is the records and the BaseMsgNum, two numbers";
    return false;
  }
  mark->records = static_cast<int32_t>(records);
  mark->base_msg_num = static_cast<uint32_t>(base);
  return true;
}
}  // namespace

// Stops at the first bad line, leaving in marks those read before it. A text of only blank and
// comment lines succeeds with no marks.
bool ParseStateText(std::string_view text, std::vector<BaseMark>* marks, std::string* error) {
  marks->clear();
  bool versioned = false;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Skipped lines count too, so the number in an error matches what an editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> words = SplitFields(line);
    if (words.empty() || words[0].front() == '#') continue;
    std::string why;
    if (!versioned) {
      if (words.size() != 2 || words[0] != kMagic) {
        why = "not a trawlex state file (its first line is \"trawlex-state 1\")";
      } else if (words[1] != kVersion) {
        why = "version " + std::string(words[1]) + " is not known to this program";
      }
      // Only the first line that is neither blank nor comment is checked as the version line; all
      // later ones are marks.
      versioned = why.empty();
    } else {
      BaseMark mark;
      if (ReadMarkLine(words, &mark, &why)) marks->push_back(std::move(mark));
    }
    if (!why.empty()) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

// Comments added by hand are not carried over, since parsing drops them and only the fixed header
// is written.
std::string FormatStateText(const std::vector<BaseMark>& marks) {
  std::string text = std::string(kMagic) + " " + kVersion + "\n" + kHeaderComment;
  for (const BaseMark& mark : marks) {
    text += mark.kind;
    text += ' ';
    text += TagField(mark.tag);
    text += ' ';
    text += EscapeField(mark.path);
    if (mark.kind == kJamMarkKind) {
      // The order of the values must match what ReadMarkLine expects: records, then BaseMsgNum.
      text += ' ' + std::to_string(mark.records) + ' ' + std::to_string(mark.base_msg_num);
    } else if (mark.kind == kSquishMarkKind || mark.kind == kMsgMarkKind) {
      text += ' ' + std::to_string(mark.last_seen);
    } else {
      for (const std::string& value : mark.values) text += ' ' + value;
    }
    text += '\n';
  }
  return text;
}
