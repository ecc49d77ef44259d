// Evaluation of a compiled script against one message. CompiledCriteria is a flat, read-only
// copy of what the compiler built (the collections move a cursor even when read, so they
// cannot be shared between threads); any number of ScriptEvaluations, each with its own
// frames and block memo, may evaluate one CompiledCriteria at once.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "script/message_source.h"
#include "script/pattern_search.h"

class SearchScript;
struct Criterion;

struct CompiledCriteria {
  struct Set {
    int32_t low = 0, high = 0;
    std::vector<const SearchPattern*> patterns;  // owned by the script's data sets
  };
  std::vector<Set> sets;                       // data set n is sets[n - 1]
  std::vector<std::vector<Criterion>> blocks;  // block code - 25
  std::vector<Criterion> main;

  // Valid while the script is neither loaded again nor done.
  static CompiledCriteria From(const SearchScript& script);
};

// On cache lines of its own: evaluations of other threads must not share its lines, which
// change on every evaluation.
class alignas(64) ScriptEvaluation {
 public:
  explicit ScriptEvaluation(const CompiledCriteria& criteria) : criteria_(criteria) {}

  enum Outcome { kNo, kYes, kArgumentMissed };
  // Evaluates the main list against source. A term that lacks its data set ends the
  // evaluation with kArgumentMissed and *missed_code set to the term's code; the caller
  // raises the halt.
  Outcome Evaluate(MessageSource& source, int32_t* missed_code);
  Outcome EvaluateList(MessageSource& source, const std::vector<Criterion>& list, int32_t arg,
                       int32_t* missed_code);

 private:
  bool RunTest(MessageSource& source, int32_t code, const CompiledCriteria::Set& set);
  void PushFrame(const std::vector<Criterion>* list, int32_t arg, uint64_t memo_key);

  const CompiledCriteria& criteria_;
  struct Frame {
    const std::vector<Criterion>* list;
    int32_t arg;
    size_t pos;
    bool acc, in_group, skipping;
    uint64_t memo_key;
  };
  std::vector<Frame> frames_;
  // Value of a block call (block, argument) for the current message: a block is a pure
  // function of its argument, so it is evaluated at most once per message.
  struct Memo {
    uint32_t epoch;
    bool value;
  };
  std::unordered_map<uint64_t, Memo> memo_;
  uint32_t epoch_ = 0;
};
