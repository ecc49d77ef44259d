// The compiled search script: data sets (pattern lists or numeric ranges), blocks (named
// criteria lists called with one data set as argument) and the main criteria list, with the
// compiler that builds them from a script file and the evaluation against one message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/calendar.h"
#include "lib/collections.h"
#include "lib/short_str.h"
#include "lib/text_reader.h"
#include "script/message_source.h"
#include "script/pattern_search.h"
#include "script/script_evaluation.h"

// A named data set: the patterns of a text criterion, or the bounds of a numeric one.
struct DataSet {
  int32_t Low = 0;            // first bound; 0 for text data sets (101 marks wildcard mode)
  int32_t High = 2147483647;  // second bound
  ItemCollection<SearchPattern> Patterns;  // empty for a range data set
};

// One term of a criteria list.
struct Criterion {
  bool Negate = false;   // written with "!" in front
  int32_t Code = 0;      // 1-12 keyword, 13-24 its wildcard form, 25 and up block Code - 24
  int32_t Arg = 0;       // 1-based data set number; kArgOfCaller for "ARG"; 0 for none
  bool AndNext = false;  // joined to the next term by AND (else OR, or last)
};
constexpr int32_t kArgOfCaller = -1;

using CriteriaList = ItemCollection<Criterion>;

// Keyword codes; the wildcard form of keyword k is k + kWildcardOffset.
enum KeywordCode : int32_t {
  kCodeDate = 1,
  kCodeTime,
  kCodeSize,
  kCodeQuote,
  kCodeLine,
  kCodeSubj,
  kCodeFrom,
  kCodeTo,
  kCodeBody,
  kCodeKludge,
  kCodeOrigin,
  kCodeNqSize
};
constexpr int32_t kKeywordCount = 12;
constexpr int32_t kWildcardOffset = 12;
constexpr int32_t kFirstBlockCode = 25;
constexpr int32_t kWildcardMark = 101;  // Low of a working data set in wildcard mode

// Keyword name of code 1-12.
const char* KeywordName(int32_t code);

// A list of names (upper-cased) with the first position of every name, so that lookups in
// scripts with thousands of names stay fast.
struct NameList {
  StrCollection names{128};
  std::unordered_map<std::string, int32_t> first;  // name -> 1-based first position
  void Add(const ShortStr& name);
  void Done();
};

// 1-based position of the first entry equal to UpCaseStr(name), or 0.
int32_t FindName(const ShortStr& name, const NameList& list);

// Range line values: "h:m:s" as seconds since midnight, "d.m.y" as a date (years below 70
// are 20xx, other years below 100 are 19xx; hour, minute and second 0).
int32_t ParseTimeOfDay(const ShortStr& text);
DateTimeRec ParseDate(const ShortStr& text);

// Opens the script file (empty path: standard input); a file that cannot be opened ends the
// program with run-time error 2, 3 or 5 at "open of script file <path>".
std::unique_ptr<TextReader> OpenScriptFile(const ShortStr& path);

class SearchScript {
 public:
  SearchScript() = default;
  ~SearchScript() { Done(); }
  SearchScript(const SearchScript&) = delete;
  SearchScript& operator=(const SearchScript&) = delete;

  void Load(TextReader& file);            // compiles; every error halts with exit code 3
  void SetSource(MessageSource* source);  // the one current message
  bool Matches();                         // false without a source
  void Done();

  // The compiled script, for tests and diagnostics.
  int32_t LineNo = 0;
  NameList DataNames, TermNames;
  ItemCollection<DataSet> DataSets{128};
  ItemCollection<CriteriaList> Blocks{128};
  CriteriaList MainList{128};

  bool EvaluateList(const CriteriaList& list, int32_t arg);

  // The flat, read-only copy of the compiled script that evaluations read (made on first use
  // after Load; valid until the next Load or Done). Evaluations of other threads use it
  // with ScriptEvaluations of their own.
  const CompiledCriteria& Criteria();
  // Prints the line of a term that lacks its data set and halts with exit code 3.
  [[noreturn]] static void ArgumentMissed(int32_t code);

 private:
  enum class LineKind { kCriteria, kTextSet, kRangeSet };
  // Reads the next line that is neither empty nor a comment: trimmed, then folded (text set)
  // or upper-cased (range set); *raw gets it before that change. False at the end of file.
  bool NextLine(TextReader& file, LineKind kind, ShortStr* line, ShortStr* raw = nullptr);
  void ReadScript(TextReader& file);
  void ReadTextSet(TextReader& file);
  void ReadRangeSet(TextReader& file);
  void ReadBlock(TextReader& file);
  void CompileLine(const ShortStr& line, CriteriaList& list);
  // Sets AndNext of the list's last term when the line ends in "&".
  static void JoinByAnd(const ShortStr& line, CriteriaList& list);
  int32_t RangeNumber(const ShortStr& word);
  [[noreturn]] void ReportScriptError(const ShortStr& text, int start, int length);

  MessageSource* source_ = nullptr;
  std::unique_ptr<CompiledCriteria> criteria_;
  std::unique_ptr<ScriptEvaluation> evaluation_;  // of source_, over criteria_
};
