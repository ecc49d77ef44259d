// A quick test over the raw text bytes of a message that can prove a literal pattern does not
// occur in the body the text scan would store, so that the scan need not run for it.
//
// The stored body is the raw text folded, with bytes taken out (line ends, blanks, tabs and
// NULs trimmed at the line ends, quote prefixes of a few bytes and a run of ">"), a CR put in
// before tear lines, and the origin line left off. Let the gap bytes be those whose fold is a
// fold of CR, LF, blank, tab or NUL. With the gap bytes taken out of both the pattern and the
// body, a match of pattern bytes a, b next to each other means: raw a, then raw b at once, or
// a gap byte at once, or a quote prefix at once, which begins a line right after a cut (no
// line end between) and has a ">" among its first five bytes. The test looks for such a place
// for a few chosen pairs of the pattern; a message lacking one for any pair cannot match.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

class BodyPrecheck {
 public:
  // pattern: the folded pattern bytes; fold: the case table (256 entries) the body is folded
  // with. The table is copied.
  BodyPrecheck(const uint8_t* pattern, int m, const uint8_t* fold);

  // False when the test can never rule a message out (a pattern of gap bytes only).
  bool Decisive() const { return decisive_; }
  // False only when the pattern cannot occur in the body stored from the n raw text bytes at
  // text, scanned with the line limit line_limit (2 to 255: the width of ScanText).
  bool MayOccur(const uint8_t* text, int32_t n, int line_limit) const;

  // The ways of the pair test, the same answers on every one (tests compare them): byte by
  // byte, 16 bytes at a time (SSE2), 32 at a time (AVX2, chosen when the processor has it).
  enum class Path { kPortable, kSse2, kAvx2 };
  // Whether this build and processor can take the path.
  static bool HasPath(Path path);
  // The best path used, for tests (by default the best there is).
  static void SetPath(Path path);

 private:
  // The raw bytes whose fold is one pattern byte: four at most for the vector compares.
  struct ByteSet {
    uint8_t bytes[4] = {0, 0, 0, 0};  // the members, the first repeated to fill four places
    int count = 0;
    bool all_in_vector = true;  // the set has one to four bytes
    bool case_pair = false;     // the set is bytes[0] and bytes[0] | 32 (a Latin letter)
    bool member[256] = {};
  };
  struct Pair {
    ByteSet first, second;
  };

  bool PairMayJoin(const Pair& pair, const uint8_t* t, int32_t n, int min_cut) const;
  // The vector test of 64 places at a time, on blocks blocks of bytes at loads (which are
  // the text's from place at on, followed by at least 81 readable bytes).
  bool JoinBlocks(const Pair& pair, const uint8_t* loads, int32_t blocks, const uint8_t* t,
                  int32_t at, int min_cut) const;
  bool JoinBlocksAvx2(const Pair& pair, const uint8_t* loads, int32_t blocks, const uint8_t* t,
                      int32_t at, int min_cut) const;
  // The near quote marks of a block of 64 with first bytes at `first`: true when one may
  // join after a cut.
  static bool QuoteNear(uint64_t first, uint64_t q, uint64_t hi, const uint8_t* t, int32_t at,
                        int min_cut);
  bool AnyOf(const ByteSet& set, const uint8_t* t, int32_t n) const;
  // Place j can begin a line by a cut: no line end in the min_cut bytes before it.
  static bool CutPossible(const uint8_t* t, int32_t j, int min_cut);
  // a at place i is joined to what follows by a quote prefix after a cut.
  static bool QuoteJoin(const uint8_t* t, int32_t n, int32_t i, int min_cut);
  bool PairAtScalar(const Pair& pair, const uint8_t* t, int32_t n, int32_t i, int min_cut) const;
  // Where the bytes that can reach the body end: the start of the origin line when the text
  // surely ends with one that the scan leaves out, else n.
  int32_t StoredEnd(const uint8_t* t, int32_t n, int min_cut) const;

  bool decisive_ = false;
  bool gap_fast_ = true;  // the gap bytes are all below 33: one compare finds them
  bool gap_[256] = {};
  uint8_t filler_ = 0;         // a byte that joins no pair: it follows the text in the vector test
  std::vector<uint8_t> kept_;  // the pattern without its gap bytes
  ByteSet single_;             // kept_ of one byte: its set
  std::vector<Pair> pairs_;    // the pairs tested
  bool origin_[8][256] = {};   // the raw bytes whose folds spell "* ORIGIN"
  // The pairs in the order they are tried: the one that ruled out most messages so far first.
  mutable std::vector<int> order_;
  mutable std::vector<uint32_t> joined_;  // messages in which a pair was found, per pair
  mutable uint32_t checks_ = 0;
};

// The pre-checks of the patterns a reader has met, made once each, and the room a text that
// does not lie in one file window is put together in.
class BodyPrecheckCache {
 public:
  // The check of the folded pattern under the table fold (256 entries). The fold tables of
  // the run (the search case table, the charsets' fold classes) live as long as the program,
  // so a table is known by its address.
  const BodyPrecheck& For(const uint8_t* pattern, int m, const uint8_t* fold);
  std::vector<uint8_t>& Room() { return room_; }

 private:
  // Looked up for every pattern of every message: a script of thousands of words must not
  // walk a list of them each time.
  std::unordered_map<std::string, std::unique_ptr<BodyPrecheck>> entries_;
  std::string key_;  // reused, so that a look-up makes no allocation
  std::vector<uint8_t> room_;
};
