// The conditional blocks of a fidoconfig: if / ifdef / ifndef open a block, elseif (elif)
// and else switch to the next branch, endif closes it. Lines count only where every open
// block is in its taken branch.
#pragma once

#include <string_view>
#include <vector>

class ConfigConditions {
 public:
  bool Active() const { return frames_.empty() || frames_.back().active; }
  // Whether the block around the current one is active (the branch tests of elseif are
  // only worth evaluating, and warning about, there).
  bool OuterActive() const { return frames_.empty() || frames_.back().outer_active; }
  bool Open() const { return !frames_.empty(); }

  void If(bool value);
  // False when misplaced (no open block, or after else); the line is then ignored.
  bool ElseIf(bool value);
  bool Else();
  bool EndIf();

 private:
  struct Frame {
    bool outer_active;
    bool taken;  // one branch was taken already
    bool active;
    bool after_else;
  };
  std::vector<Frame> frames_;
};

// The expression of if / elseif, already expanded: [not] LEFT op RIGHT with op one of ==, !=
// (compare case-blind), =~, !~ (RIGHT is a wildcard mask); the operands are trimmed and lose
// one pair of double quotes. False when there is no operator (*value is then false).
bool EvaluateCondition(std::string_view expression, bool* value);
