// The first stage's common part and its portable engine: a shift-and automaton per pattern
// (its first 64 places, which a match of the whole needs too), with the gap G of first_stage.h
// as states that wait; while no state is alive it skips to the next byte of the first place,
// sixteen bytes at a time where SSE2 is there.
#include "jam/first_stage.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jam/first_stage_vectorscan.h"
#include "jam/jam_reader.h"

namespace {

constexpr uint8_t kCR = 13, kLF = 10;
constexpr int kQuoteZone = JamReader::kQuoteZone;  // a quote prefix ends in the first five bytes
constexpr int kMaxPortablePlaces = 64;

bool IsLineEnd(uint8_t c) {
  return c == kCR || c == kLF;
}
bool IsGapByte(uint8_t c) {
  return c == 0 || c == '\t' || c == ' ' || IsLineEnd(c);
}

// Whether the stage can judge the pattern: it has a place, every set has a byte, and none
// holds a line end (which the body never keeps, but for the CR put before a tear line).
bool Judgeable(const StagePattern& pattern) {
  if (pattern.places.empty()) return false;
  for (const auto& place : pattern.places) {
    if (place.empty()) return false;
    for (const auto& spelling : place) {
      if (spelling.empty()) return false;
      for (const RawByteSet& set : spelling)
        if (set.none() || set.test(kCR) || set.test(kLF)) return false;
    }
  }
  return true;
}

}  // namespace

StagePattern StagePatternOfBytes(const std::vector<RawByteSet>& sets) {
  StagePattern pattern;
  for (const RawByteSet& set : sets) pattern.places.push_back({{set}});
  return pattern;
}

StagePattern StagePatternOfUtf8(const std::vector<std::vector<std::string>>& spellings) {
  StagePattern pattern;
  for (const auto& forms : spellings) {
    std::vector<std::vector<RawByteSet>> place;
    for (const std::string& form : forms) {
      std::vector<RawByteSet> spelling;
      for (char c : form) spelling.emplace_back().set(static_cast<uint8_t>(c));
      place.push_back(spelling);
    }
    pattern.places.push_back(place);
  }
  return pattern;
}

int FirstStage::CutLength(int line_limit) {
  return std::min(std::clamp(line_limit, 2, 255), JamReader::kQuoteLimit) - 1;
}

// The automaton of one pattern whose places have one spelling of one set each.
struct FirstStage::Portable {
  uint64_t masks[256] = {};  // bit k: the byte is in the set of place k
  uint64_t last = 0;         // the bit of the last place looked for
  uint8_t first_bytes[4] = {};
  bool first_in_vector = false;  // the first set has one to four bytes
  RawByteSet first;

  static std::unique_ptr<Portable> Of(const StagePattern& pattern) {
    auto p = std::make_unique<Portable>();
    int places = 0;
    for (const auto& place : pattern.places) {
      if (place.size() != 1 || place[0].size() != 1) break;
      if (places == kMaxPortablePlaces) break;
      const RawByteSet& set = place[0][0];
      for (int b = 0; b < 256; ++b)
        if (set.test(static_cast<size_t>(b))) p->masks[b] |= uint64_t{1} << places;
      ++places;
    }
    // A UTF-8 character of several forms: only its first places could be looked for, and
    // nothing of it would rule much out.
    if (places < static_cast<int>(pattern.places.size()) && places < kMaxPortablePlaces)
      return nullptr;
    p->last = uint64_t{1} << (places - 1);
    p->first = pattern.places[0][0][0];
    const size_t count = p->first.count();
    p->first_in_vector = count <= 4;
    int k = 0;
    for (int b = 0; b < 256 && k < 4; ++b)
      if (p->first.test(static_cast<size_t>(b))) p->first_bytes[k++] = static_cast<uint8_t>(b);
    for (; k < 4; ++k) p->first_bytes[k] = p->first_bytes[0];
    return p;
  }

  // The next place at or after i holding a byte of the first set, or n.
  int32_t SkipToFirst(const uint8_t* t, int32_t i, int32_t n) const {
#if defined(__SSE2__)
    if (first_in_vector) {
      const __m128i b0 = _mm_set1_epi8(static_cast<char>(first_bytes[0]));
      const __m128i b1 = _mm_set1_epi8(static_cast<char>(first_bytes[1]));
      const __m128i b2 = _mm_set1_epi8(static_cast<char>(first_bytes[2]));
      const __m128i b3 = _mm_set1_epi8(static_cast<char>(first_bytes[3]));
      for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, b0), _mm_cmpeq_epi8(x, b1)),
                         _mm_or_si128(_mm_cmpeq_epi8(x, b2), _mm_cmpeq_epi8(x, b3)));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (bits != 0) return i + __builtin_ctz(bits);
      }
    }
#endif
    while (i < n && (masks[t[i]] & 1) == 0) ++i;
    return i;
  }

  bool MayOccur(const uint8_t* t, int32_t n) const {
    uint64_t d = 0;               // places matched, waiting for the next one (or a gap byte)
    uint64_t p[kQuoteZone] = {};  // after a line end, having read k bytes of a quote prefix
    uint64_t run = 0;             // in the run of ">" that ends a quote prefix
    bool waiting = false;         // some p is alive
    for (int32_t i = 0; i < n; ++i) {
      if (d == 0 && !waiting && run == 0) {
        i = SkipToFirst(t, i, n);
        if (i == n) break;
      }
      const uint8_t c = t[i];
      uint64_t next = ((d << 1) | 1) & masks[c];
      if (IsGapByte(c)) next |= d;
      if (c == '>') {
        run |= p[0] | p[1] | p[2] | p[3] | p[4];
        next |= run;
      } else {
        run = 0;
      }
      if (IsLineEnd(c)) {
        p[0] = next;
        p[1] = p[2] = p[3] = p[4] = 0;
      } else {
        p[4] = p[3];
        p[3] = p[2];
        p[2] = p[1];
        p[1] = p[0];
        p[0] = 0;
      }
      waiting = (p[1] | p[2] | p[3] | p[4] | p[0]) != 0;
      if ((next & last) != 0) return true;
      d = next;
    }
    return false;
  }
};

namespace {

// Whether a ">" has at least cut_length bytes of its line before it: a cut may have started a
// quote line there. Lines are found sixteen bytes at a time where SSE2 is there.
bool QuoteAfterLongLine(const uint8_t* t, int32_t n, int cut_length) {
  int32_t line_start = 0;
  auto line_ends_at = [&](int32_t end) {
    if (end - line_start > cut_length &&
        std::memchr(t + line_start + cut_length, '>',
                    static_cast<size_t>(end - line_start - cut_length)) != nullptr)
      return true;
    line_start = end + 1;
    return false;
  };
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    unsigned ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(kCR))),
                                       _mm_cmpeq_epi8(x, _mm_set1_epi8(kLF)))));
    while (ends != 0) {
      if (line_ends_at(i + __builtin_ctz(ends))) return true;
      ends &= ends - 1;
    }
  }
#endif
  for (; i < n; ++i)
    if (IsLineEnd(t[i]) && line_ends_at(i)) return true;
  return line_ends_at(n);
}

}  // namespace

bool FirstStage::HasEngine(Engine engine) {
  return engine == Engine::kPortable || VectorscanDatabase::Available();
}

FirstStage::Engine FirstStage::BestEngine() {
  return HasEngine(Engine::kVectorscan) ? Engine::kVectorscan : Engine::kPortable;
}

struct FirstStage::Vectorscan {
  VectorscanDatabase database;
  size_t built_for = 0;  // patterns in the database
  bool failed = false;   // the database could not be made: the portable engine looks instead
};

FirstStage::FirstStage(Engine engine) : engine_(engine) {
  if (!HasEngine(engine_)) engine_ = Engine::kPortable;
  if (engine_ == Engine::kVectorscan) vectorscan_ = std::make_unique<Vectorscan>();
}

FirstStage::~FirstStage() = default;

int FirstStage::Add(const StagePattern& pattern) {
  if (!Judgeable(pattern)) return -1;
  patterns_.push_back(pattern);
  portable_.push_back(Portable::Of(pattern));
  return static_cast<int>(patterns_.size()) - 1;
}

void FirstStage::LookPortable(const uint8_t* text, int32_t n) {
  for (size_t k = 0; k < patterns_.size(); ++k)
    answers_[k] = !portable_[k] || portable_[k]->MayOccur(text, n) ? 1 : 0;
}

void FirstStage::Look(const uint8_t* text, int32_t n, int line_limit, uint64_t serial) {
  looked_ = true;
  serial_ = serial;
  answers_.assign(patterns_.size(), 1);
  if (patterns_.empty()) return;
  // A quote line that a cut may start joins what the gap G does not tell: the scan decides.
  if (QuoteAfterLongLine(text, n, CutLength(line_limit))) return;
  Vectorscan* vs = vectorscan_.get();
  if (vs != nullptr && !vs->failed && vs->built_for != patterns_.size()) {
    vs->failed = !vs->database.Build(patterns_);
    vs->built_for = patterns_.size();
  }
  if (vs == nullptr || vs->failed) {
    LookPortable(text, n);
    return;
  }
  answers_.assign(patterns_.size(), 0);
  vs->database.Scan(text, n, &answers_);
}

FirstStage& FirstStageCache::For(const void* table) {
  std::unique_ptr<FirstStage>& stage = stages_[table];
  if (!stage) stage = std::make_unique<FirstStage>();
  return *stage;
}
