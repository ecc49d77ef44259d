// Evaluation of a compiled script against one message. Any number of ScriptEvaluations, each
// with its own frames and block memo, may evaluate one CompiledCriteria at once.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "script/compiled_criteria.h"
#include "script/header_script.h"
#include "script/message_source.h"

// On cache lines of its own: evaluations of other threads must not share its lines, which
// change on every evaluation.
class alignas(64) ScriptEvaluation {
 public:
  explicit ScriptEvaluation(const CompiledCriteria& criteria)
      : criteria_(criteria), header_form_(HeaderScript::Of(criteria)) {}

  enum Outcome { kNo, kYes, kArgumentMissed };
  // Evaluates the main list against source. A term that lacks its data set ends the
  // evaluation with kArgumentMissed and *missed_code set to the term's code (TermKeyword
  // names it); the caller reports it.
  Outcome Evaluate(MessageSource& source, int32_t* missed_code);
  // The script as tests of the header alone, for a reader that can test headers where they
  // lie; nullptr when it reads more than the header.
  const HeaderScript* HeaderForm() const { return header_form_.get(); }

 private:
  Outcome EvaluateList(MessageSource& source, const CriteriaList& list, int32_t arg,
                       int32_t* missed_code);
  bool RunTest(MessageSource& source, int32_t code, const DataSet& set);
  void PushFrame(const CriteriaList* list, int32_t arg, uint64_t memo_key);

  const CompiledCriteria& criteria_;
  std::unique_ptr<const HeaderScript> header_form_;
  struct Frame {
    const CriteriaList* list;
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
