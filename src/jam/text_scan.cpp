// The text scan of the current message: its lines from the .JDT, the line and quote counters,
// the folded body text kept in a few large chunks, and the origin line with its address.
#include <algorithm>
#include <cstring>

#include "jam/jam_reader.h"
#include "lib/string_helpers.h"

namespace {

constexpr uint8_t kCR = 13, kLF = 10, kNul = 0;
constexpr int kQuoteZone = 5;  // a ">" among the first five bytes makes a quote line

bool IsTearLine(const ShortStr& line) {
  if (line.size() < 3 || line[0] != '-' || line[1] != '-' || line[2] != '-') return false;
  return line.size() == 3 || line[3] == ' ';
}

// 1-based place of the first ">" among the first five bytes, or 0.
int QuotePlace(const ShortStr& line) {
  const int zone = std::min(kQuoteZone, line.size());
  for (int k = 0; k < zone; ++k)
    if (line[k] == '>') return k + 1;
  return 0;
}

// Removes the quote prefix: everything up to the last ">" of the run that starts at place q
// (so "AB>> text" keeps " text", and ">" keeps nothing).
void RemoveQuotePrefix(ShortStr& line, int q) {
  int j = q;
  while (line[j - 1] == '>' && j < line.size()) ++j;
  if (line[j - 1] != '>') --j;
  line.Erase(0, j);
}

}  // namespace

ShortStr JamReader::ReadTextLine(BufFile& file, int limit, bool* at_end) {
  limit = std::clamp(limit, 2, 255);
  const int64_t text_end =
      static_cast<int64_t>(header_.Offset) + static_cast<int32_t>(header_.TxtLen);
  int64_t pos = file.PosInRecs();
  char buf[ShortStr::kMaxLen];
  int len = 0;  // bytes of the line; the next place is len + 1
  *at_end = false;
  for (;;) {
    const int c = pos < text_end ? file.GetByte() : -1;
    if (c < 0) {
      // A partial line is kept at the end of the text, dropped at the end of the file.
      if (len == 0 || pos < text_end) {
        *at_end = true;
        return ShortStr(std::string_view("\0", 1));
      }
      break;
    }
    ++pos;
    if (len + 1 <= kQuoteZone && c == '>') limit = JamReader::kQuoteLimit;
    if (c == kCR) {
      if (pos < text_end) {
        const int next = file.GetByte();
        if (next >= 0) {
          ++pos;
          if (next != kLF) {
            file.SeekRec(1, -1);
            --pos;
          }
        }
      }
      break;
    }
    if (c == kLF) break;
    buf[len++] = static_cast<char>(c);
    if (len + 1 == limit) {
      buf[len++] = static_cast<char>(kNul);  // the mark of a cut line
      break;
    }
  }
  return ShortStr(std::string_view(buf, len));
}

void JamReader::ScanText(int width) {
  const int64_t offset = header_.Offset;
  const int64_t txt_len = static_cast<int32_t>(header_.TxtLen);
  auto left_now = [&]() { return txt_len - (jdt_->PosInRecs() - offset); };
  int64_t left = left_now();
  counted_lines_ = quote_lines_ = longest_run_ = 0;
  int64_t budget = txt_len;
  int32_t run = 0;

  while (left >= 1) {
    bool at_end = false;
    ShortStr line = ReadTextLine(*jdt_, width, &at_end);
    if (at_end) break;
    left = left_now();
    const int q = QuotePlace(line);
    if (line.empty()) continue;
    ++counted_lines_;
    if (q == 0) {
      ++run;
      non_quote_size_ += line.size();
    } else {
      longest_run_ = std::max(longest_run_, run);
      run = 0;
      ++quote_lines_;
      RemoveQuotePrefix(line, q);
    }
    const bool blank_first = !line.empty() && line[0] == ' ';
    line = TrimRight(TrimLeft(line));
    if (blank_first) line.Insert(0, " ");
    for (int k = 0; k < line.size(); ++k) line.Set(k, SearchCaseTable[line[k]]);
    if (IsTearLine(line)) line.Insert(0, "\r");

    if (left < kOriginWindow && line.Find("* ORIGIN") >= 0) {
      if (left >= 2) {
        bool tail_end = false;
        const ShortStr tail = ReadTextLine(*jdt_, static_cast<int>(left), &tail_end);
        if (!tail_end) line.Append(tail);
      }
      for (int k = line.size(); k >= 1; --k) {
        if (line[k - 1] == '(') {
          ParseAddress(line, k);
          break;
        }
      }
      origin_line_ = line;
      break;
    }
    StoreBodyLine(line, budget);
  }
  longest_run_ = std::max(longest_run_, run);
}

void JamReader::StoreBodyLine(const ShortStr& line, int64_t& budget) {
  const int32_t n = line.size();
  if (n == 0) return;  // adds nothing to the text; no chunk needed for it
  const int32_t count = text_store_.CCount();
  TextChunk* last = count > 0 ? text_store_.CItemPtr(count - 1) : nullptr;
  if (last == nullptr || last->used + n > last->capacity) {
    TextChunk chunk;
    // min(61440, budget); a chunk too small for its line (the budget used up by chunks left
    // partly empty) is made large enough for it.
    chunk.capacity =
        static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(kMaxChunk, budget), n));
    budget -= chunk.capacity;
    chunk.data = new uint8_t[chunk.capacity];
    text_store_.CInsert(-1, chunk);
    last = text_store_.CItemPtr(text_store_.CCount() - 1);
  }
  std::memcpy(last->data + last->used, line.data(), n);
  last->used += n;
}

int32_t JamReader::NonQuoteSize() {
  return non_quote_size_;
}
int32_t JamReader::MaxUnquotedRun() {
  return longest_run_;
}
ShortStr JamReader::OriginLine() {
  return origin_line_;
}

int32_t JamReader::QuotePercent() {
  if (counted_lines_ == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(quote_lines_) * 100 / counted_lines_);
}

std::string JamReader::StoredBody() const {
  std::string body;
  for (int32_t k = 0; k < text_store_.CCount(); ++k) {
    const TextChunk* chunk = text_store_.CItemPtr(k);
    body.append(reinterpret_cast<const char*>(chunk->data), chunk->used);
  }
  return body;
}

std::vector<int32_t> JamReader::ChunkSizes() const {
  std::vector<int32_t> sizes;
  for (int32_t k = 0; k < text_store_.CCount(); ++k) sizes.push_back(text_store_.CItemPtr(k)->used);
  return sizes;
}
