// The rules by which the text scan takes a stored text apart into lines, the same for every
// format: the line limit (raised for a ">" among a line's first bytes), a cut line's NUL mark,
// one LF after a CR taken with it, a partial last line dropped when the file ends inside the
// text, the quote prefix, the tear line and the chunks the folded body is kept in. The first
// stage of the body searches follows them to the byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jam/scan/text_source.h"

namespace line_rules {

// The largest chunk of the folded body.
constexpr int32_t kMaxChunk = 61440;
// A ">" among a line's first kQuoteZone bytes makes a quote line, and raises the line's limit
// to kQuoteLimit; the origin line holds kOriginMark and starts fewer than kOriginWindow bytes
// before the end of the text.
constexpr int kQuoteLimit = 250;
constexpr int32_t kOriginWindow = 16;
constexpr int kQuoteZone = 5;
constexpr char kOriginMark[] = "* ORIGIN";

constexpr uint8_t kCR = 13, kLF = 10;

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
inline int FindLineEnd(const uint8_t* p, int n, int readable) {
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
inline bool TakeLine(TextSource& file, int64_t& pos, int64_t text_end, int limit, uint8_t* copy,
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
      if ((quotes & ((1u << std::min(zone, e)) - 1)) != 0) limit = kQuoteLimit;
      if (e < zone) end = e;
      k = std::min(zone, e);
    } else
#endif
      while (k < n && len + k < kQuoteZone) {
        const uint8_t c = p[k];
        if (c == '>') limit = kQuoteLimit;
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
inline int QuotePrefixLength(const RawLine& line, int q) {
  int j = q;
  while (line.at(j - 1) == '>' && j < line.size()) ++j;
  if (line.at(j - 1) != '>') --j;
  return j;
}

inline bool IsTearLine(const uint8_t* line, int n) {
  if (n < 3 || line[0] != '-' || line[1] != '-' || line[2] != '-') return false;
  return n == 3 || line[3] == ' ';
}

// The capacity of the chunk a line of n bytes opens when the last one has no room for it:
// min(kMaxChunk, budget), the budget being what the text's length leaves; a chunk too small
// for its line (the budget used up by chunks left partly empty) is made large enough for it.
inline int32_t NewChunkCapacity(int32_t n, int64_t& budget) {
  const auto capacity =
      static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(kMaxChunk, budget), n));
  budget -= capacity;
  return capacity;
}

}  // namespace line_rules
