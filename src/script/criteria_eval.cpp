// The script's own evaluation of the one current message (the scan's single-thread path):
// a ScriptEvaluation over the flat copy of the compiled script, and the halt of a term that
// lacks its data set.
#include "lib/console.h"
#include "lib/halt.h"
#include "script/search_script.h"

void SearchScript::SetSource(MessageSource* source) {
  source_ = source;
}

const CompiledCriteria& SearchScript::Criteria() {
  if (!criteria_) {
    criteria_ = std::make_unique<CompiledCriteria>(CompiledCriteria::From(*this));
    evaluation_ = std::make_unique<ScriptEvaluation>(*criteria_);
  }
  return *criteria_;
}

bool SearchScript::Matches() {
  if (source_ == nullptr) return false;
  return EvaluateList(MainList, 0);
}

bool SearchScript::EvaluateList(const CriteriaList& list, int32_t arg) {
  if (source_ == nullptr) return false;
  Criteria();
  int32_t missed = 0;
  ScriptEvaluation::Outcome outcome;
  if (&list == &MainList) {
    outcome = evaluation_->Evaluate(*source_, &missed);
  } else {
    CriteriaList terms = list;
    std::vector<Criterion> flat;
    for (int32_t i = 0; i < terms.CCount(); ++i) flat.push_back(terms.CGet(i));
    outcome = evaluation_->EvaluateList(*source_, flat, arg, &missed);
  }
  if (outcome == ScriptEvaluation::kArgumentMissed) ArgumentMissed(missed);
  return outcome == ScriptEvaluation::kYes;
}

void SearchScript::ArgumentMissed(int32_t code) {
  ConsoleWriteLn();
  ConsoleWriteLn(ShortStr("Argument missed in ") +
                 KeywordName(code > kKeywordCount ? code - kWildcardOffset : code));
  Halt(3);
}
