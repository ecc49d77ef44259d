// The text scan of a message held in memory: the same lines, counters, folded body and origin
// line as JamReader's scan of the same text in a .JDT (text_scan.cpp), rule for rule: the line
// limit raised for a quote among the first bytes, a cut line's NUL mark, one LF after a CR
// taken with it, a partial last line dropped when the file ended inside the text, the origin
// line among the last bytes with the rest of the text added. A test runs both over the same
// texts and compares everything they yield.
#include <algorithm>
#include <cstring>

#include "jam/base/jam_reader.h"
#include "jam/base/loaded_message_base.h"
#include "script/search_fold.h"

namespace {

constexpr uint8_t kCR = 13, kLF = 10;
constexpr int kQuoteZone = JamReader::kQuoteZone;

// One line: its bytes in the text, and whether the limit cut it (a cut line ends in the NUL
// mark, which is not among the bytes but counts in size()).
struct Line {
  const uint8_t* bytes = nullptr;
  int len = 0;
  bool cut = false;
  int size() const { return len + (cut ? 1 : 0); }
  uint8_t at(int k) const { return k < len ? bytes[k] : 0; }
};

// The text as the scan reads it: `held` bytes in memory, of a text that claims `end` bytes
// (more when the file ended inside it).
struct HeldText {
  const uint8_t* bytes;
  int64_t held;
  int64_t end;
};

// Takes one line at pos (limit 2 to 255) and moves pos past it and its line end. False for the
// end mark: nothing left, or the file ended inside the line.
bool TakeLine(const HeldText& t, int64_t& pos, int limit, Line* line) {
  const int64_t n64 = std::min(t.held, t.end) - pos;
  if (n64 <= 0) return false;
  const uint8_t* p = t.bytes + pos;
  const int n = static_cast<int>(std::min<int64_t>(n64, 1 << 30));
  int k = 0;
  int end = -1;
  bool cut = false;
  while (k < n && k < kQuoteZone) {
    const uint8_t c = p[k];
    if (c == '>') limit = JamReader::kQuoteLimit;
    if (c == kCR || c == kLF) {
      end = k;
      break;
    }
    ++k;
    if (k + 1 == limit) {
      cut = true;
      break;
    }
  }
  if (end < 0 && !cut && k < n) {
    const int room = limit - 1 - k;
    const int span = std::min(n - k, room);
    int at = 0;
    while (at < span && p[k + at] != kCR && p[k + at] != kLF) ++at;
    if (at < span) {
      end = k + at;
      k = end;
    } else {
      k += span;
      cut = span == room;
    }
  }
  pos += end >= 0 ? end + 1 : k;
  line->bytes = p;
  line->len = k;
  line->cut = cut;
  if (cut) return true;
  if (end < 0) return pos >= t.end;  // the held bytes ran out inside the line
  if (p[end] == kCR && pos < t.end && pos < t.held && t.bytes[pos] == kLF) ++pos;
  return true;
}

int QuotePrefixLength(const Line& line, int q) {
  int j = q;
  while (line.at(j - 1) == '>' && j < line.size()) ++j;
  if (line.at(j - 1) != '>') --j;
  return j;
}

bool IsTearLine(const uint8_t* line, int n) {
  if (n < 3 || line[0] != '-' || line[1] != '-' || line[2] != '-') return false;
  return n == 3 || line[3] == ' ';
}

}  // namespace

void LoadedMessageBase::ScanText(int width) {
  RunDueScan();
  scan_width_ = width;
  scan_due_ = true;
}

void LoadedMessageBase::RunDueScan() {
  if (!scan_due_) return;
  scan_due_ = false;
  ScanNow(scan_width_);
}

void LoadedMessageBase::ScanNow(int width) {
  Complete();
  width = std::clamp(width, 2, 255);
  const int64_t txt_len = static_cast<int32_t>(form_.header.TxtLen);
  const HeldText t{reinterpret_cast<const uint8_t*>(form_.text.data()),
                   static_cast<int64_t>(form_.text.size()), txt_len};
  int64_t pos = 0;
  int64_t left = txt_len;
  counted_lines_ = quote_lines_ = longest_run_ = 0;
  body_.clear();
  int32_t run = 0;
  const uint8_t* fold = ScanFold();
  const TextFolder folder(fold);
  uint8_t out[ShortStr::kMaxLen + 2];  // out[0] is room for the CR of a tear line

  while (left >= 1) {
    Line line;
    if (!TakeLine(t, pos, width, &line)) break;
    left = txt_len - pos;
    const int size = line.size();
    if (size == 0) continue;
    int q = 0;
    for (int k = 0; k < std::min(kQuoteZone, size) && q == 0; ++k)
      if (line.at(k) == '>') q = k + 1;
    ++counted_lines_;
    int from = 0;
    if (q == 0) {
      ++run;
      non_quote_size_ += size;
    } else {
      longest_run_ = std::max(longest_run_, run);
      run = 0;
      ++quote_lines_;
      from = QuotePrefixLength(line, q);
    }
    const bool blank_first = from < size && line.at(from) == ' ';
    while (from < size && (line.at(from) == ' ' || line.at(from) == '\t')) ++from;
    int to = size;
    while (to > from) {
      const uint8_t c = line.at(to - 1);
      if (c != ' ' && c != '\t' && c != 0) break;
      --to;
    }
    uint8_t* text = out + 1;
    int n = 0;
    if (blank_first) text[n++] = fold[' '];
    folder.Fold(line.bytes + from, to - from, text + n);
    n += to - from;
    if (IsTearLine(text, n)) {
      *--text = kCR;
      n = std::min(n + 1, static_cast<int>(ShortStr::kMaxLen));
    }
    const std::string_view folded(reinterpret_cast<const char*>(text), n);
    if (left < JamReader::kOriginWindow &&
        folded.find(JamReader::kOriginMark) != std::string_view::npos) {
      ShortStr origin(folded), raw;
      if (fallback_charset_ != nullptr) {
        if (blank_first) raw.PushBack(' ');
        raw.Append(std::string_view(reinterpret_cast<const char*>(line.bytes) + from,
                                    static_cast<size_t>(to - from)));
      }
      // The rest of the text (fewer than 16 bytes, not folded) belongs to the origin line.
      Line tail;
      if (left >= 2 && TakeLine(t, pos, std::clamp(static_cast<int>(left), 2, 255), &tail)) {
        ShortStr rest(std::string_view(reinterpret_cast<const char*>(tail.bytes), tail.len));
        if (tail.cut) rest.PushBack('\0');
        origin.Append(rest);
        raw.Append(rest);
      }
      origin_raw_ = raw;
      for (int k = origin.size(); k >= 1; --k) {
        if (origin[k - 1] == '(') {
          ParseAddress(origin, k);
          break;
        }
      }
      origin_line_ = origin;
      break;
    }
    body_.append(folded);
  }
  longest_run_ = std::max(longest_run_, run);
}

int32_t LoadedMessageBase::NonQuoteSize() {
  RunDueScan();
  return non_quote_size_;
}
int32_t LoadedMessageBase::MaxUnquotedRun() {
  RunDueScan();
  return longest_run_;
}
std::string_view LoadedMessageBase::OriginLine() {
  RunDueScan();
  return origin_line_.view();
}
int32_t LoadedMessageBase::QuotePercent() {
  RunDueScan();
  if (counted_lines_ == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(quote_lines_) * 100 / counted_lines_);
}
