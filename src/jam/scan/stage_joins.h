// The first stage's test of the joins: a stored match that is not inside one line runs across
// the place where the scan joins two lines (a line end, or a cut at the line-length limit),
// with the bytes the scan takes out there removed. The raw text is cut into the lines the scan
// reads; at each line the stage keeps, per pattern, the prefixes of it that the stored body
// ends with. While no pattern has one, a line's last kept byte tells whether it can begin one;
// only then is the line taken apart exactly as the scan takes it (quote prefix, blanks, the
// blank kept at the start, trailing NULs) and the patterns followed through its bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "jam/scan/stage_pattern.h"

class JoinWalk {
 public:
  // Walks the n raw bytes of a text that the scan reads with the line limit line_limit
  // (readable: the bytes at text that may be read, n or more), following the patterns; found[k] is
  // set to 1 for each one found across a join (or in a line the walk took apart), and a pattern
  // with found[k] already 1 is not followed. False when the walk cannot judge the text (a limit of
  // a few bytes, which may cut a line inside its quote zone): every pattern may occur then.
  bool Walk(const std::vector<const LinearPattern*>& patterns, std::vector<uint8_t>* found,
            const uint8_t* text, int32_t n, int32_t readable, int line_limit);

 private:
  void Line(int32_t start, int32_t end);
  void Piece(int32_t start, int32_t end, bool cut);
  bool Quiet(int32_t start, int32_t end);
  void TakeApart(int32_t start, int32_t end, bool cut);

  const std::vector<const LinearPattern*>* patterns_ = nullptr;
  std::vector<int32_t> ends_;       // the line ends of the text walked
  std::vector<uint64_t> prefixes_;  // per pattern: the prefixes the body ends with
  std::vector<uint8_t>* found_ = nullptr;
  uint8_t calm_[256] = {};  // 1: a piece with this last byte leaves no prefix pending
  size_t calm_for_ = 0;     // the patterns calm_ was made for
  const uint8_t* text_ = nullptr;
  int width_ = 0;
  int shortest_cut_ = 0;      // a shorter line is never cut
  bool any_prefix_ = false;   // some entry of prefixes_ is not 0
  bool blank_first_ = false;  // some pattern may begin with the blank a line start keeps
  int open_ = 0;              // patterns not found yet
};
