// The search fold: FoldForSearch, and the fold of body text by table or, for SearchCaseTable,
// with SSE2 arithmetic that gives the same bytes (the unit test compares all 256).
#include "script/search_fold.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Eight table entries gathered into one word per store (a byte-wise loop is vectorised by the
// compiler into a gather that stalls on its own stores).
void FoldByTable(const uint8_t* table, const uint8_t* from, int n, uint8_t* out) {
  int k = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; k + 8 <= n; k += 8) {
    uint64_t w = 0;
    for (int j = 7; j >= 0; --j) w = (w << 8) | table[from[k + j]];
    std::memcpy(out + k, &w, 8);
  }
#endif
  for (; k < n; ++k) out[k] = table[from[k]];
}

#if defined(__SSE2__)
// Bytes lo..hi (unsigned) of x as all-ones bytes.
inline __m128i InRange(__m128i x, uint8_t lo, uint8_t hi) {
  const __m128i t = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo)));
  return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(hi - lo))), t);
}

// y with its bytes equal to from made to.
inline __m128i Put(__m128i y, uint8_t from, uint8_t to) {
  const __m128i hit = _mm_cmpeq_epi8(y, _mm_set1_epi8(static_cast<char>(from)));
  return _mm_or_si128(_mm_andnot_si128(hit, y),
                      _mm_and_si128(hit, _mm_set1_epi8(static_cast<char>(to))));
}

// SearchCaseTable: a-z and 160-175 lose 32, 224-239 lose 80 (code page 866 upper case), 241,
// 243, 245 and 247 lose 1; then the capitals EN, IE, ER, ES and U, which the small ones have
// become by now, are H, E, P, C, Y.
inline __m128i FoldBlock(__m128i x) {
  const __m128i latin = InRange(x, 'a', 'z');
  if (_mm_movemask_epi8(x) == 0) {  // no byte above 127: only Latin letters change
    return _mm_sub_epi8(x, _mm_and_si128(latin, _mm_set1_epi8(32)));
  }
  const __m128i less32 = _mm_or_si128(latin, InRange(x, 160, 175));
  const __m128i less80 = InRange(x, 224, 239);
  // 240-247 keep their lowest bit here: 1 for the odd (small) ones.
  const __m128i less1 = _mm_and_si128(_mm_and_si128(InRange(x, 240, 247), x), _mm_set1_epi8(1));
  __m128i y = _mm_sub_epi8(x, _mm_and_si128(less32, _mm_set1_epi8(32)));
  y = _mm_sub_epi8(y, _mm_and_si128(less80, _mm_set1_epi8(80)));
  y = _mm_sub_epi8(y, less1);
  y = Put(y, 141, 'H');
  y = Put(y, 133, 'E');
  y = Put(y, 144, 'P');
  y = Put(y, 145, 'C');
  return Put(y, 147, 'Y');
}

#endif

}  // namespace

ShortStr FoldForSearch(const ShortStr& text) {
  ShortStr out = text;
  for (int i = 0; i < out.size(); ++i) out.Set(i, SearchCaseTable[out[i]]);
  return out;
}

namespace {
// The entries of the last table looked at where it differs from SearchCaseTable (-1: more
// than TextFolder takes); a folder is made for every text, a table seldom changes.
struct TableExceptions {
  const uint8_t* table = nullptr;
  int count = 0;
  uint8_t from[TextFolder::kMaxExceptions] = {}, to[TextFolder::kMaxExceptions] = {};
};
thread_local TableExceptions t_exceptions;

const TableExceptions& ExceptionsOf(const uint8_t* table) {
  TableExceptions& e = t_exceptions;
  if (e.table == table) return e;
  e.table = table;
  e.count = 0;
  for (int b = 0; b < 256 && e.count >= 0; ++b) {
    if (table[b] == SearchCaseTable[b]) continue;
    if (e.count == TextFolder::kMaxExceptions) {
      e.count = -1;
      break;
    }
    e.from[e.count] = static_cast<uint8_t>(b);
    e.to[e.count] = table[b];
    ++e.count;
  }
  return e;
}
}  // namespace

TextFolder::TextFolder(const uint8_t* table, bool vectorise) : table_(table) {
#if defined(__SSE2__)
  if (!vectorise) return;
  if (table == SearchCaseTable.data()) {
    vectorised_ = true;
    return;
  }
  const TableExceptions& e = ExceptionsOf(table);
  if (e.count < 0) return;
  vectorised_ = true;
  exceptions_ = e.count;
  for (int k = 0; k < e.count; ++k) {
    except_from_[k] = e.from[k];
    except_to_[k] = e.to[k];
  }
#endif
}

void TextFolder::Fold(const uint8_t* from, int n, uint8_t* out) const {
#if defined(__SSE2__)
  if (vectorised_ && n >= 16) {
    // The entries of a table close to SearchCaseTable, put in over its fold (by the input
    // byte, so that one cannot meet another's output).
    const auto FoldWithExceptions = [this](__m128i x) {
      __m128i y = FoldBlock(x);
      for (int e = 0; e < exceptions_; ++e) {
        const __m128i hit = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(except_from_[e])));
        y = _mm_or_si128(_mm_andnot_si128(hit, y),
                         _mm_and_si128(hit, _mm_set1_epi8(static_cast<char>(except_to_[e]))));
      }
      return y;
    };
    int k = 0;
    for (; k + 16 <= n; k += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), FoldWithExceptions(x));
    }
    if (k < n) {
      // The last sixteen bytes once more, overlapping what is done, instead of a byte tail.
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), FoldWithExceptions(x));
    }
    return;
  }
#endif
  FoldByTable(table_, from, n, out);
}
