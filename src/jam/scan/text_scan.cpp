// The text scan of the current message: its lines from the .JDT, the line and quote counters,
// the folded body text kept in a few large chunks, and the origin line with its address.
// Lines are taken straight from the file's window and folded on their way into the chunks;
// only a line that crosses a window reload is copied first.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jam/base/jam_reader.h"
#include "lib/string_helpers.h"
#include "script/search_fold.h"

namespace {

constexpr uint8_t kCR = 13, kLF = 10;
constexpr int kQuoteZone = JamReader::kQuoteZone;

// One line as ReadTextLine delivers it: its bytes (in the file window or in the caller's copy
// buffer) and whether the limit cut it; a cut line ends in the NUL mark, which is not among
// the bytes but counts in size().
struct RawLine {
  const uint8_t* bytes = nullptr;
  int len = 0;
  bool cut = false;
  int size() const { return len + (cut ? 1 : 0); }
  uint8_t at(int k) const { return k < len ? bytes[k] : 0; }
};

#if defined(__SSE2__)
// Bits of the CR and LF bytes, and of the ">" bytes, among the 16 bytes at p.
inline unsigned LineEndBits(const uint8_t* p, unsigned* quote_bits) {
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8(static_cast<char>(kCR))),
                                    _mm_cmpeq_epi8(w, _mm_set1_epi8(kLF)));
  if (quote_bits != nullptr) {
    *quote_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, _mm_set1_epi8('>'))));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(ends));
}
#endif

// Index of the first CR or LF among the n bytes at p, or n; readable (at least n) bytes at p
// may be read. Sixteen bytes at a time where SSE2 is there (every x86-64).
int FindLineEnd(const uint8_t* p, int n, int readable) {
  int i = 0;
#if defined(__SSE2__)
  for (; i < n && i + 16 <= readable; i += 16) {
    unsigned hit = LineEndBits(p + i, nullptr);
    if (n - i < 16) hit &= (1u << (n - i)) - 1;  // bytes past n are not the line's
    if (hit != 0) return i + __builtin_ctz(hit);
  }
#else
  (void)readable;
#endif
  for (; i < n; ++i)
    if (p[i] == kCR || p[i] == kLF) return i;
  return n;
}

// Reads one line from the file position pos, never at or past text_end (limit 2 to 255), and
// advances pos with the file. False for the end mark: nothing left to take for this line, or
// the file ended inside it. The line's bytes stay valid until the file is read or moved again.
bool TakeLine(BufFile& file, int64_t& pos, int64_t text_end, int limit, uint8_t* copy,
              RawLine* line) {
  int len = 0;                     // line bytes taken so far
  const uint8_t* first = nullptr;  // where they are while they all lie in the window
  bool in_copy = false;            // they are in copy instead
  bool cut = false;
  auto keep = [&] {
    if (in_copy) return;
    if (len > 0) std::memcpy(copy, first, len);
    in_copy = true;
  };
  for (;;) {
    const uint8_t* p = nullptr;
    const int32_t readable = pos < text_end ? file.PeekBytes(&p) : 0;  // bytes in the window
    const int64_t avail = std::min<int64_t>(readable, text_end - pos);
    if (avail <= 0) {
      if (len == 0 || pos < text_end) return false;  // the end of the file drops a partial line
      break;
    }
    const int n = static_cast<int>(avail);
    int k = 0;     // line bytes of this window
    int end = -1;  // index in p of the CR or LF that ends the line
                   // The first places: a ">" among them raises the limit for the rest of the line.
#if defined(__SSE2__)
    if (len == 0 && limit > kQuoteZone + 1 && readable >= 16) {
      // All at once (no cut is possible among them with this limit).
      unsigned quotes = 0;
      unsigned ends = LineEndBits(p, &quotes);
      if (n < 16) ends &= (1u << n) - 1;
      const int e = ends != 0 ? __builtin_ctz(ends) : 16;
      const int zone = std::min(kQuoteZone, n);
      if ((quotes & ((1u << std::min(zone, e)) - 1)) != 0) limit = JamReader::kQuoteLimit;
      if (e < zone) end = e;
      k = std::min(zone, e);
    } else
#endif
      while (k < n && len + k < kQuoteZone) {
        const uint8_t c = p[k];
        if (c == '>') limit = JamReader::kQuoteLimit;
        if (c == kCR || c == kLF) {
          end = k;
          break;
        }
        ++k;
        if (len + k + 1 == limit) {
          cut = true;
          break;
        }
      }
    if (end < 0 && !cut && k < n) {
      const int room = limit - 1 - (len + k);
      const int span = std::min(n - k, room);
      const int at = FindLineEnd(p + k, span, readable - k);
      if (at < span) {
        end = k + at;
        k = end;
      } else {
        k += span;
        cut = span == room;
      }
    }
    if (in_copy) {
      std::memcpy(copy + len, p, k);
    } else {
      first = p;  // len is 0 here: a line that leaves the window is kept in copy
    }
    len += k;
    const int consumed = end >= 0 ? end + 1 : k;
    file.SkipBytes(consumed);
    pos += consumed;
    if (cut) break;
    if (end < 0) {
      keep();  // the window is used up inside the line; the next load overwrites it
      continue;
    }
    if (p[end] == kCR && pos < text_end) {
      // One LF right after the CR belongs to the line end.
      if (end + 1 < n) {
        if (p[end + 1] == kLF) {
          file.SkipBytes(1);
          ++pos;
        }
      } else {
        keep();
        const int next = file.GetByte();
        if (next == kLF) ++pos;
        if (next >= 0 && next != kLF) file.Seek(file.Pos() - 1);
      }
    }
    break;
  }
  line->bytes = in_copy || first == nullptr ? copy : first;
  line->len = len;
  line->cut = cut;
  return true;
}

// The bytes of a quote line's prefix: everything up to the last ">" of the run that starts
// at 1-based place q (so "AB>> text" loses "AB>>", and ">" loses everything).
int QuotePrefixLength(const RawLine& line, int q) {
  int j = q;
  while (line.at(j - 1) == '>' && j < line.size()) ++j;
  if (line.at(j - 1) != '>') --j;
  return j;
}

bool IsTearLine(const uint8_t* line, int n) {
  if (n < 3 || line[0] != '-' || line[1] != '-' || line[2] != '-') return false;
  return n == 3 || line[3] == ' ';
}

// The capacity of the chunk a line of n bytes opens when the last one has no room for it:
// min(kMaxChunk, budget), the budget being what the text's length leaves; a chunk too small
// for its line (the budget used up by chunks left partly empty) is made large enough for it.
int32_t NewChunkCapacity(int32_t n, int64_t& budget) {
  const auto capacity =
      static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(JamReader::kMaxChunk, budget), n));
  budget -= capacity;
  return capacity;
}

}  // namespace

ShortStr JamReader::ReadTextLine(BufFile& file, int limit, bool* at_end) {
  uint8_t copy[ShortStr::kMaxLen + 1];
  RawLine line;
  int64_t pos = file.Pos();
  *at_end = !TakeLine(file, pos, TextEnd(), std::clamp(limit, 2, 255), copy, &line);
  if (*at_end) return ShortStr(std::string_view("\0", 1));
  ShortStr text(std::string_view(reinterpret_cast<const char*>(line.bytes), line.len));
  if (line.cut) text.PushBack('\0');  // the mark of a cut line
  return text;
}

int64_t JamReader::TextEnd() const {
  return static_cast<int64_t>(header_.Offset) + static_cast<int32_t>(header_.TxtLen);
}

void JamReader::ScanText(int width) {
  RunDueScan();  // a scan asked for before runs first, as it would have
  scan_from_ = text_seek_due_ ? text_at_ : jdt_->Pos();
  text_seek_due_ = false;
  ++text_serial_;
  scan_width_ = width;
  scan_due_ = true;
}

void JamReader::RunDueScan() {
  if (!scan_due_) return;
  scan_due_ = false;
  jdt_->Seek(scan_from_);
  ScanNow(scan_width_);
}

void JamReader::ScanNow(int width) {
  counted_lines_ = quote_lines_ = longest_run_ = 0;
  int64_t budget = static_cast<int32_t>(header_.TxtLen);
  WalkText(width, true, [&](const uint8_t* line, int32_t n) {
    if (body_dropped_) return false;
    if (stored_bytes_ + n > body_cap_) {
      // Too long to keep: the searches walk it again.
      DropStoredBody();
      body_dropped_ = true;
      return false;
    }
    StoreBodyLine(line, n, budget);
    return false;
  });
}

template <typename Body>
void JamReader::WalkText(int width, bool count, Body body) {
  width = std::clamp(width, 2, 255);
  const int64_t offset = header_.Offset;
  const int64_t txt_len = static_cast<int32_t>(header_.TxtLen);
  const int64_t text_end = TextEnd();
  int64_t pos = jdt_->Pos();
  int64_t left = txt_len - (pos - offset);
  int32_t run = 0;
  const uint8_t* fold = ScanFold();
  const TextFolder folder(fold);
  uint8_t copy[ShortStr::kMaxLen + 1];
  uint8_t out[ShortStr::kMaxLen + 2];  // out[0] is room for the CR of a tear line

  while (left >= 1) {
    RawLine line;
    if (!TakeLine(*jdt_, pos, text_end, width, copy, &line)) break;
    left = txt_len - (pos - offset);
    const int size = line.size();
    if (size == 0) continue;
    int q = 0;
    for (int k = 0; k < std::min(kQuoteZone, size) && q == 0; ++k)
      if (line.at(k) == '>') q = k + 1;
    if (count) ++counted_lines_;
    int from = 0;
    if (q == 0) {
      ++run;
      if (count) non_quote_size_ += size;
    } else {
      if (count) {
        longest_run_ = std::max(longest_run_, run);
        ++quote_lines_;
      }
      run = 0;
      from = QuotePrefixLength(line, q);
    }
    // Both ends trimmed of blanks and tabs (the end also of NULs, so the cut mark goes); a
    // line that began with a blank keeps one.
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
    if (left < kOriginWindow && folded.find(JamReader::kOriginMark) != std::string_view::npos) {
      if (!count) break;
      ShortStr raw;
      if (fallback_charset_ != nullptr) {
        if (blank_first) raw.PushBack(' ');
        raw.Append(ShortStr(std::string_view(reinterpret_cast<const char*>(line.bytes) + from,
                                             static_cast<size_t>(to - from))));
      }
      TakeOriginLine(ShortStr(folded), raw, left);
      break;
    }
    if (body(text, n)) break;
  }
  if (count) longest_run_ = std::max(longest_run_, run);
}

bool JamReader::AnyBodyChunk(const std::function<bool(const uint8_t*, int32_t)>& visit) {
  RunDueScan();
  if (!body_dropped_) {
    for (const TextChunk& chunk : text_store_)
      if (visit(chunk.data, chunk.used)) return true;
    return false;
  }
  // The chunks as StoreBodyLine would have made them, each handed on when the next begins.
  if (!walk_chunk_) walk_chunk_.reset(new uint8_t[kMaxChunk]);
  uint8_t* const chunk = walk_chunk_.get();
  int64_t budget = static_cast<int32_t>(header_.TxtLen);
  int32_t used = 0, capacity = 0;
  bool found = false;
  const int64_t back_to = jdt_->Pos();
  jdt_->Seek(scan_from_);
  WalkText(scan_width_, false, [&](const uint8_t* line, int32_t n) {
    if (n == 0) return false;
    if (capacity == 0 || used + n > capacity) {
      if (capacity != 0 && visit(chunk, used)) return found = true;
      capacity = NewChunkCapacity(n, budget);
      used = 0;
    }
    std::memcpy(chunk + used, line, static_cast<size_t>(n));
    used += n;
    return false;
  });
  if (!found && capacity != 0) found = visit(chunk, used);
  jdt_->Seek(back_to);
  return found;
}

// The origin line: the rest of the text (fewer than 16 bytes, not folded) is added to it, and
// the address after its last "(" replaces the one of the OADDRESS subfield.
void JamReader::TakeOriginLine(ShortStr line, ShortStr raw, int64_t left) {
  if (left >= 2) {
    bool tail_end = false;
    const ShortStr tail = ReadTextLine(*jdt_, static_cast<int>(left), &tail_end);
    if (!tail_end) {
      line.Append(tail);
      raw.Append(tail);
    }
  }
  origin_raw_ = raw;
  for (int k = line.size(); k >= 1; --k) {
    if (line[k - 1] == '(') {
      ParseAddress(line, k);
      break;
    }
  }
  origin_line_ = line;
}

void JamReader::StoreBodyLine(const uint8_t* line, int32_t n, int64_t& budget) {
  if (n == 0) return;  // adds nothing to the text; no chunk needed for it
  TextChunk* last = text_store_.empty() ? nullptr : &text_store_.back();
  if (last == nullptr || last->used + n > last->capacity) {
    TextChunk chunk;
    chunk.capacity = NewChunkCapacity(n, budget);
    // Room first, so that a failed allocation never leaves the block without an owner.
    if (text_store_.size() == text_store_.capacity()) {
      text_store_.reserve(std::max<size_t>(8, 2 * text_store_.capacity()));
    }
    chunk.data = TakeChunkBlock(chunk.capacity, &chunk.block_size);
    text_store_.push_back(chunk);
    last = &text_store_.back();
  }
  std::memcpy(last->data + last->used, line, n);
  last->used += n;
  stored_bytes_ += n;
}

uint8_t* JamReader::TakeChunkBlock(int32_t capacity, int32_t* block_size) {
  for (size_t k = 0; k < spare_chunks_.size(); ++k) {
    if (spare_chunks_[k].block_size >= capacity) {
      uint8_t* data = spare_chunks_[k].data;
      *block_size = spare_chunks_[k].block_size;
      spare_chunks_.erase(spare_chunks_.begin() + static_cast<std::ptrdiff_t>(k));
      return data;
    }
  }
  *block_size = capacity;
  return new uint8_t[capacity];
}

int32_t JamReader::NonQuoteSize() {
  RunDueScan();
  return non_quote_size_;
}
int32_t JamReader::MaxUnquotedRun() {
  RunDueScan();
  return longest_run_;
}
std::string_view JamReader::OriginLine() {
  RunDueScan();
  return origin_line_.view();
}

int32_t JamReader::QuotePercent() {
  RunDueScan();
  if (counted_lines_ == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(quote_lines_) * 100 / counted_lines_);
}

std::string JamReader::StoredBody() {
  RunDueScan();
  std::string body;
  AnyBodyChunk([&](const uint8_t* data, int32_t n) {
    body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    return false;
  });
  return body;
}

std::vector<int32_t> JamReader::ChunkSizes() {
  RunDueScan();
  std::vector<int32_t> sizes;
  AnyBodyChunk([&](const uint8_t*, int32_t n) {
    sizes.push_back(n);
    return false;
  });
  return sizes;
}
