// The first stage of the body searches: over the raw text bytes of a message, before the text
// scan folds and stores its body, it finds whether there is a place where the whole pattern
// could lie in that body. Only a message with such a place goes on to the text scan and the
// exact search, which stay the judges; a message without one cannot match.
//
// The stored body is the raw text folded, lines joined without their ends, with bytes taken
// out between lines: blanks, tabs and NULs trimmed at the line ends, blanks and tabs at the
// starts (a line that began with a blank keeps one), quote prefixes (up to four bytes and a
// run of ">" among a line's first five bytes), lines left empty by that; a cut at the
// line-length limit starts a line with no line end. Inside one line the kept bytes are the
// raw ones, so a stored match either lies in the raw text as it is (each byte in the set of
// bytes that fold to its place) or runs across a join of lines. The stage looks for both:
// the first with a vectorised search of each pattern (or one Vectorscan database of all of
// them, where the build has it), the second with one walk over the lines as the scan reads
// them (stage_joins.h). The origin line, which the scan leaves out, is looked at too: a match
// there only costs a scan.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/pattern_byte_sets.h"

class JoinWalk;
class ShortPieceTest;
struct LinearPattern;

// A pattern as the stage takes it: a row of places, each one or more spellings, a spelling a
// row of raw byte sets (a folded byte: one spelling of one set; a UTF-8 character: the byte
// sets of each of its forms).
struct StagePattern {
  std::vector<std::vector<std::vector<RawByteSet>>> places;
};
// The pattern of a byte search: one spelling of one set per place.
StagePattern StagePatternOfBytes(const std::vector<RawByteSet>& sets);
// The pattern of the UTF-8 search: the forms of each character.
StagePattern StagePatternOfUtf8(const std::vector<std::vector<std::string>>& spellings);

class FirstStage {
 public:
  enum class Engine { kPortable, kVectorscan };
  // Whether this build has the engine.
  static bool HasEngine(Engine engine);
  static Engine BestEngine();

  // gate_walk false walks the joins for every pattern not found inside a line, where the
  // halves of the patterns would have spared the walk (the tests hold the two to the same
  // answers).
  explicit FirstStage(Engine engine = BestEngine(), bool gate_walk = true);
  ~FirstStage();
  FirstStage(const FirstStage&) = delete;
  FirstStage& operator=(const FirstStage&) = delete;

  // The number of the pattern known by key (made by make() on first sight), or -1 when the
  // stage cannot judge it (the exact search alone decides then).
  template <typename Make>
  int IdOf(std::string_view key, Make make) {
    // A script asks for the same patterns message after message, most often for one.
    if (last_id_ != kNoId && key == last_key_) return last_id_;
    auto [it, added] = ids_.try_emplace(std::string(key), -1);
    if (added) it->second = Add(make());
    last_key_.assign(key.data(), key.size());
    last_id_ = it->second;
    return last_id_;
  }
  int Add(const StagePattern& pattern);

  // Looks at the n raw bytes of a text that the scan reads with the line limit line_limit (2
  // to 255), for every pattern added so far; serial names the text for LookedAt. readable
  // (n or more) bytes at text may be read: what lies past n is read by whole blocks, and
  // never judged.
  void Look(const uint8_t* text, int32_t n, int32_t readable, int line_limit, uint64_t serial);
  bool LookedAt(uint64_t serial) const { return looked_ && serial == serial_; }
  // False only when pattern id cannot occur in the body of the text looked at last. A pattern
  // added after that look is not judged for that text.
  bool MayOccur(int id) const {
    return id < 0 || static_cast<size_t>(id) >= answers_.size() || answers_[id] != 0;
  }

 private:
  struct Entry;
  struct Vectorscan;

  static constexpr int kNoId = -2;

  void LookInLines(const uint8_t* text, int32_t n, int32_t readable);
  bool Gated(int line_limit) const;
  void LookByHalves(const uint8_t* text, int32_t n, int32_t readable, int line_limit);
  // At the end of a run of pattern bytes: the halves of the patterns still undecided that end
  // there; true when none is left.
  bool HalvesEndingAt(const uint8_t* text, int32_t n, int32_t end);

  Engine engine_;
  bool gate_walk_;
  std::unordered_map<std::string, int> ids_;
  std::string last_key_;  // the key asked for last, and its number
  int last_id_ = kNoId;
  std::vector<std::unique_ptr<Entry>> entries_;  // per pattern
  std::vector<const LinearPattern*> linear_;     // per pattern, for the walk over the joins
  std::unique_ptr<Vectorscan> vectorscan_;
  std::unique_ptr<JoinWalk> walk_;
  std::unique_ptr<ShortPieceTest> short_pieces_;  // for the patterns searched by halves
  size_t short_pieces_for_ = 0;                   // the patterns it was made for
  std::vector<uint8_t> answers_;                  // per pattern judged at the last look: may occur
  std::vector<uint8_t> ruled_out_;                // per pattern, at the last look: by its halves
  std::vector<uint8_t> halves_;      // per pattern, during a look: what its halves tell
  int undecided_ = 0;                // patterns whose halves were not met yet
  std::vector<uint8_t> walk_found_;  // per pattern: found by the walk, or not followed by it
  bool looked_ = false;
  uint64_t serial_ = 0;
};

// The first stages of a reader: one per fold table (the byte search's, each single-byte
// charset's) and one for the UTF-8 search, made on first use; and the room a text that does
// not lie in one file window is put together in.
class FirstStageCache {
 public:
  // The tables live as long as the program, so a table (or a charset) is known by address.
  FirstStage& For(const void* table);
  std::vector<uint8_t>& Room() { return room_; }

 private:
  std::unordered_map<const void*, std::unique_ptr<FirstStage>> stages_;
  const void* last_table_ = nullptr;  // the table asked for last, and its stage
  FirstStage* last_stage_ = nullptr;
  std::vector<uint8_t> room_;
};
