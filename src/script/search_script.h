// The compiled search script: data sets (pattern lists or numeric ranges), blocks (named
// criteria lists called with one data set as argument) and the main criteria list, with the
// compiler that builds them from a script file. ScriptEvaluation evaluates them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/calendar.h"
#include "lib/short_str.h"
#include "lib/status.h"
#include "lib/text_reader.h"
#include "script/charset_tables.h"
#include "script/compiled_criteria.h"
#include "script/script_fault.h"

// A list of names (upper-cased) with the first position of every name, so that lookups in
// scripts with thousands of names stay fast.
struct NameList {
  std::vector<ShortStr> names;
  std::unordered_map<std::string, int32_t> first;  // name -> 1-based first position
  void Add(const ShortStr& name);
};

// 1-based position of the first entry equal to UpCaseStr(name), or 0.
int32_t FindName(const ShortStr& name, const NameList& list);

// Range line values: "h:m:s" as seconds since midnight, "d.m.y" as a date (years below 70
// are 20xx, other years below 100 are 19xx; hour, minute and second 0).
int32_t ParseTimeOfDay(const ShortStr& text);
DateTimeRec ParseDate(const ShortStr& text);
// "YYYY-MM-DD" as written (four, two and two digits), whether or not it is a real date.
bool IsIsoDateForm(const ShortStr& word);
// An ISO date that the calendar has and whose midnight UnixSeconds holds; false otherwise.
bool ParseIsoDate(const ShortStr& word, DateTimeRec* date);

// Opens the script file (empty path: standard input). A file that cannot be opened gives a
// run-time error 2, 3 or 5 at "open of script file <path>" and leaves *out empty.
Status OpenScriptFile(const ShortStr& path, std::unique_ptr<TextReader>* out);

class SearchScript {
 public:
  // Compiles the script. A script error gives Status(Failure::kScriptError, 3, "") with
  // Fault() telling where; a failed read of the file gives the reader's status.
  Status Load(TextReader& file);
  void Done();
  // The charset the script is written in: set before Load, the script is decoded from it
  // (a UTF-8 byte-order mark skipped) and its text tests compare characters. Without one
  // (nullptr, the default) they compare code page 866 bytes.
  void SetCharset(const Charset* charset) { charset_ = charset; }
  // Compiles the script once more in charset, as SetCharset(charset) and Load would: from
  // the lines the last Load read, then on from file where they run out, so that a script
  // from a pipe or a terminal is never asked for twice.
  Status Reload(const Charset* charset, TextReader& file);
  // The bytes of the lines the last Load read, as the file gave them, each ended by LF.
  std::string ReadBytes() const;

  // Valid after a Load that gave a script error.
  const ScriptFault& Fault() const { return fault_; }
  // What the compile built; valid until the next Load or Done. Any number of
  // ScriptEvaluations, on any threads, may read it at once.
  const CompiledCriteria& Criteria() const { return criteria_; }

  // Of the compile, for tests and diagnostics.
  int32_t LineNo = 0;
  NameList DataNames, TermNames;

 private:
  enum class LineKind { kCriteria, kTextSet, kRangeSet };
  // Load and Reload: compiles from the lines of replay, then from file.
  Status Compile(TextReader& file, std::vector<ShortStr> replay);
  // Reads the next line that is neither empty nor a comment: trimmed, then folded (text set)
  // or upper-cased (range set); *raw gets it before that change. False at the end of file.
  bool NextLine(TextReader& file, LineKind kind, ShortStr* line, ShortStr* raw = nullptr);
  // Each false on a script error, with fault_ set.
  bool ReadScript(TextReader& file);
  bool ReadTextSet(TextReader& file);
  bool ReadRangeSet(TextReader& file);
  bool ReadBlock(TextReader& file);
  bool CompileLine(const ShortStr& line, CriteriaList& list);
  bool RangeNumber(const ShortStr& word, int32_t* value);
  // The reason of a pattern that does not decode in the script's charset.
  std::string NotInCharset() const;
  // Adds the pattern of text (folded already without a charset) to set.
  // False when the text does not decode in the script's charset (such a pattern could never
  // be meant: the script is in another charset than --charset says).
  [[nodiscard]] bool AddPattern(DataSet& set, const ShortStr& text) const;
  // Records the fault at bytes start..start + length - 1 (1-based) of text, with what is
  // wrong in words; gives false.
  bool Fail(const ShortStr& text, int start, int length, std::string reason);
  // Sets AndNext of the list's last term when the line ends in "&".
  static void JoinByAnd(const ShortStr& line, CriteriaList& list);

  CompiledCriteria criteria_;
  ScriptFault fault_;
  const Charset* charset_ = nullptr;
  std::vector<ShortStr> read_lines_;  // every line read, before any change
  std::vector<ShortStr> replay_;      // lines of an earlier Load that Reload reads first
  size_t replay_next_ = 0;
};
