// The first stage's common part: the patterns it judges, and a look at a text that runs the
// search inside lines (portable or Vectorscan) and then the walk over the joins for the
// patterns not found yet.
#include "jam/scan/first_stage.h"

#include <algorithm>

#include "jam/scan/first_stage_vectorscan.h"
#include "jam/scan/line_rules.h"
#include "jam/scan/stage_halves.h"
#include "jam/scan/stage_in_line.h"
#include "jam/scan/stage_joins.h"
#include "jam/scan/stage_pattern.h"
#include "jam/scan/stage_short_pieces.h"

namespace {

constexpr uint8_t kCR = 13, kLF = 10;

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

struct FirstStage::Entry {
  LinearPattern linear;
  InLineSearch in_line{linear};
  HalvesOf halves{linear};
  explicit Entry(const LinearPattern& pattern) : linear(pattern) {}
};

bool FirstStage::HasEngine(Engine engine) {
  return engine == Engine::kPortable || VectorscanDatabase::Available();
}

// The vectorised pair filter searched one pattern in the text of a message faster than a
// Vectorscan database of it (about 5 % on the whole run, on AVX2): the portable search is used,
// and Vectorscan stays for the tests, which hold the two to the same answers.
FirstStage::Engine FirstStage::BestEngine() {
  return Engine::kPortable;
}

struct FirstStage::Vectorscan {
  VectorscanDatabase database;
  size_t built_for = 0;  // patterns in the database
  bool failed = false;   // the database could not be made: the portable search looks instead
};

FirstStage::FirstStage(Engine engine, bool gate_walk) : engine_(engine), gate_walk_(gate_walk) {
  if (!HasEngine(engine_)) engine_ = Engine::kPortable;
  if (engine_ == Engine::kVectorscan) vectorscan_ = std::make_unique<Vectorscan>();
}

FirstStage::~FirstStage() = default;

int FirstStage::Add(const StagePattern& pattern) {
  LinearPattern linear;
  if (!Judgeable(pattern) || !LinearOf(pattern, &linear)) return -1;
  entries_.push_back(std::make_unique<Entry>(linear));
  linear_.push_back(&entries_.back()->linear);
  return static_cast<int>(entries_.size()) - 1;
}

void FirstStage::LookInLines(const uint8_t* text, int32_t n, int32_t readable) {
  Vectorscan* vs = vectorscan_.get();
  if (vs != nullptr && !vs->failed && vs->built_for != linear_.size()) {
    vs->failed = !vs->database.Build(linear_);
    vs->built_for = linear_.size();
  }
  if (vs != nullptr && !vs->failed) {
    vs->database.Scan(text, n, &answers_);
    return;
  }
  for (size_t k = 0; k < entries_.size(); ++k)
    answers_[k] = entries_[k]->in_line.Find(text, n, readable) ? 1 : 0;
}

// The halves stand in for the search of the whole pattern where they are searched by vectors
// (a loop byte by byte would cost more than the walk it spares), and where no cut can come
// inside the quote zone (the walk cannot judge those texts).
bool FirstStage::Gated(int line_limit) const {
  if (!gate_walk_ || engine_ != Engine::kPortable) return false;
  if (std::clamp(line_limit, 2, 255) <= line_rules::kQuoteZone + 1) return false;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

namespace {

// What the halves of a pattern tell at a look.
enum Halves : uint8_t {
  kUndecided,  // neither met yet
  kWhole,      // the whole pattern lies inside a line
  kOpen,       // a half was met, or the pattern is not judged by halves: the search and the walk
};

}  // namespace

bool FirstStage::HalvesEndingAt(const uint8_t* text, int32_t n, int32_t end) {
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (halves_[k] != kUndecided) continue;
    const HalvesOf& halves = entries_[k]->halves;
    if (halves.FirstEndsAt(text, end)) {
      halves_[k] = halves.WholeAt(text, n, end + 1 - halves.FirstLength()) ? kWhole : kOpen;
    } else if (halves.SecondEndsAt(text, end)) {
      halves_[k] = kOpen;
    } else {
      continue;
    }
    --undecided_;
  }
  return undecided_ == 0;
}

void FirstStage::LookByHalves(const uint8_t* text, int32_t n, int32_t readable, int line_limit) {
  std::fill(halves_.begin(), halves_.end(), kOpen);
  undecided_ = 0;
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (!entries_[k]->halves.Usable()) continue;
    halves_[k] = kUndecided;
    ++undecided_;
  }
  if (undecided_ > 0) {
    if (!short_pieces_ || short_pieces_for_ != entries_.size()) {
      RawByteSet bytes;
      int longest = 0, shortest_half = 8;
      for (const auto& entry : entries_) {
        if (!entry->halves.Usable()) continue;
        for (int b = 0; b < 256; ++b)
          if (entry->linear.masks[b] != 0) bytes.set(static_cast<size_t>(b));
        longest = std::max(longest, entry->linear.length);
        shortest_half =
            std::min({shortest_half, entry->halves.FirstLength(), entry->halves.SecondLength()});
      }
      short_pieces_ = std::make_unique<ShortPieceTest>(bytes, longest, shortest_half);
      short_pieces_for_ = entries_.size();
    }
    struct Context {
      FirstStage* stage;
      const uint8_t* text;
      int32_t n;
    } context{this, text, n};
    const ShortPieceTest::Found found = short_pieces_->Scan(
        text, n, readable, line_limit,
        [](void* c, int32_t end) {
          auto* at = static_cast<Context*>(c);
          return at->stage->HalvesEndingAt(at->text, at->n, end);
        },
        &context);
    // Neither half met and no line that may lie inside a match: ruled out.
    for (size_t k = 0; k < entries_.size(); ++k) {
      if (halves_[k] != kUndecided) continue;
      if (found == ShortPieceTest::Found::kShortPiece) {
        halves_[k] = kOpen;
      } else {
        ruled_out_[k] = 1;
      }
    }
  }
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (halves_[k] == kWhole) answers_[k] = 1;
    if (halves_[k] == kOpen) answers_[k] = entries_[k]->in_line.Find(text, n, readable) ? 1 : 0;
  }
}

void FirstStage::Look(const uint8_t* text, int32_t n, int32_t readable, int line_limit,
                      uint64_t serial) {
  looked_ = true;
  serial_ = serial;
  if (answers_.size() != entries_.size()) {
    for (auto* v : {&answers_, &ruled_out_, &halves_, &walk_found_}) v->resize(entries_.size());
  }
  std::fill(answers_.begin(), answers_.end(), 0);
  if (entries_.empty()) return;
  std::fill(ruled_out_.begin(), ruled_out_.end(), 0);
  if (Gated(line_limit)) {
    LookByHalves(text, n, readable, line_limit);
  } else {
    LookInLines(text, n, readable);
  }
  // The walk follows the patterns neither found nor ruled out; to it, the others are found.
  bool any = false;
  for (size_t k = 0; k < entries_.size(); ++k) {
    walk_found_[k] = answers_[k] != 0 || ruled_out_[k] != 0 ? 1 : 0;
    any = any || walk_found_[k] == 0;
  }
  if (!any) return;
  if (!walk_) walk_ = std::make_unique<JoinWalk>();
  if (!walk_->Walk(linear_, &walk_found_, text, n, readable, line_limit)) {
    answers_.assign(entries_.size(), 1);
    return;
  }
  for (size_t k = 0; k < entries_.size(); ++k)
    if (ruled_out_[k] == 0) answers_[k] = walk_found_[k];
}

FirstStage& FirstStageCache::For(const void* table) {
  if (table == last_table_) return *last_stage_;
  std::unique_ptr<FirstStage>& stage = stages_[table];
  if (!stage) stage = std::make_unique<FirstStage>();
  last_table_ = table;
  last_stage_ = stage.get();
  return *stage;
}
