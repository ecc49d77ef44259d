// SearchApp: the run of the program over its command line. Init reads the settings from it,
// compiles the script, opens the base (or probes the areas of the area list), the /IF list
// and the result output and prints the settings; Scan walks the messages of the ranges or of
// the /IF list, base after base, and hands every match to the output; Done finishes the
// output.
#pragma once

#include <cstdint>
#include <memory>

#include "app/cli/charset_options.h"
#include "app/cli/command_line.h"
#include "app/run/new_marks.h"
#include "app/run/run_options.h"
#include "app/scan/area_plan.h"
#include "app/scan/list_file.h"
#include "jam/results/result_writers.h"
#include "lib/short_str.h"
#include "script/search_script.h"

class SearchApp {
 public:
  SearchApp(CommandLine line, const RunOptions& options);
  ~SearchApp();
  // False when the command line is not usable (the caller prints the usage text).
  bool Init(const ShortStr& version);
  void Scan();
  void Done();

  bool Found() const { return found_; }
  // 1 found, 0 not; the code of the first area that could not be read overrides both.
  int ExitCode() const;
  bool Silent() const { return silent_; }

 private:
  bool ScriptFromStandardInput() const;
  void LoadScript(const ShortStr& path);
  void PlanAreas();
  // --new: refuses the options that choose the messages themselves, locks and reads the
  // state file; after the plan, narrows it to the new records.
  void RefuseWithNew() const;
  void OpenMarks();
  void ApplyMarks();
  // --new with an empty base of /BF: its mark goes back to no record before the run ends.
  void ForgetEmptyBase(const std::string& path);
  std::vector<std::string> ResultFilesOfRun() const;
  std::vector<std::string> FilesOfRun() const;
  // Syncs the results, then moves the marks and replaces the state file.
  Status SaveMarks();
  void RefuseUnusableState(const std::vector<std::string>& files) const;
  const Charset* MessageCharsetsOfRun() const;
  void OpenList();
  void OpenOutput(const ShortStr& version);
  void OpenJsonOutput(const ResultOptions& like, const ProtectedFiles& protect);

  const CommandLine line_;
  const RunOptions options_;
  bool found_ = false;
  bool silent_ = false;
  SearchScript script_;
  AreaPlan plan_;
  int32_t max_found_ = 0;
  bool show_progress_ = true;
  int failure_code_ = 0;
  ResultMode mode_ = kResultIndex;
  ListFile list_;
  std::unique_ptr<ResultWriters> writer_;
  int finish_hook_ = 0;
  std::unique_ptr<NewMarks> marks_;  // with --new
  int marks_hook_ = 0;
  bool scan_begun_ = false;
  CharsetChoice charsets_;
};
