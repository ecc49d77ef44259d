// Conditional blocks and their expressions.
#include "app/areas/config_conditions.h"

#include "app/areas/area_mask.h"
#include "app/areas/config_words.h"

// Keeps one frame per open block on a stack and tells from the top frame alone whether lines
// count, since each frame records the state around it when it is pushed. The branch calls change
// that top frame, and closing a block pops it, which brings the outer state back.
// EvaluateCondition stands apart: it keeps no state and turns expression text into a bool of the
// kind If and ElseIf take.
void ConfigConditions::If(bool value) {
  bool outer = Active();
  frames_.push_back({outer, value, outer && value, false});
}

bool ConfigConditions::ElseIf(bool value) {
  if (frames_.empty() || frames_.back().after_else) return false;
  Frame& frame = frames_.back();
  frame.active = frame.outer_active && !frame.taken && value;
  if (value) frame.taken = true;
  return true;
}

bool ConfigConditions::Else() {
  if (frames_.empty() || frames_.back().after_else) return false;
  Frame& frame = frames_.back();
  frame.active = frame.outer_active && !frame.taken;
  frame.taken = true;
  frame.after_else = true;
  return true;
}

bool ConfigConditions::EndIf() {
  if (frames_.empty()) return false;
  frames_.pop_back();
  return true;
}

bool EvaluateCondition(std::string_view expression, bool* value) {
  *value = false;
  std::string_view text = TrimBlanks(expression);
  bool negate = false;
  std::string_view first, rest;
  SplitKeyword(text, &first, &rest);
  if (SameWord(first, "not")) {
    negate = true;
    text = rest;
  }
  static const char* const kOperators[] = {"==", "!=", "=~", "!~"};
  size_t at = std::string_view::npos;
  std::string_view op;
  for (const char* candidate : kOperators) {
    size_t found = text.find(candidate);
    // The leftmost operator splits the text, and npos, the largest size_t, never wins. In a=~b==c
    // the split is at =~, leaving b==c as the mask.
    if (found < at) {
      at = found;
      op = candidate;
    }
  }
  if (at == std::string_view::npos) return false;
  std::string_view left = Unquoted(TrimBlanks(text.substr(0, at)));
  std::string_view right = Unquoted(TrimBlanks(text.substr(at + 2)));
  bool result;
  if (op == "==" || op == "!=") {
    result = SameWord(left, right) == (op == "==");
  } else {
    result = WildcardMatch(right, left) == (op == "=~");
  }
  *value = result != negate;
  return true;
}
