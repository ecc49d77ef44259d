// SearchApp: the run of the program. Init reads the settings from the command line, compiles
// the script, opens the base, the /IF list and the result output and prints the settings; Scan walks the
// messages of a range or of the /IF list and hands every match to the output; Done finishes
// the output and closes the base.
#pragma once

#include <cstdint>
#include <memory>

#include "app/list_file.h"
#include "jam/jam_reader.h"
#include "jam/result_writer.h"
#include "lib/short_str.h"
#include "script/search_script.h"

class SearchApp {
 public:
  ~SearchApp();
  // False when the command line is not usable (the caller prints the usage text).
  bool Init(const ShortStr& version);
  void Scan();
  void Done();

  bool Found() const { return found_; }
  bool Silent() const { return silent_; }

 private:
  static bool ScriptFromStandardInput();
  void LoadScript(const ShortStr& path);
  void OpenList();
  void OpenOutput(const ShortStr& version);
  void ChooseRange();
  // Writes a match; a failed write ends the run.
  void WriteFound(const FoundMessage& m, int32_t running_number);

  bool found_ = false;
  bool silent_ = false;
  SearchScript script_;
  int32_t start_pos_ = 1;
  int32_t step_ = 1;
  int32_t count_ = 0;
  int32_t max_found_ = 0;
  bool show_progress_ = true;
  ResultMode mode_ = kResultIndex;
  std::unique_ptr<JamReader> base_;
  ListFile list_;
  std::unique_ptr<ResultWriter> writer_;
  int finish_hook_ = 0;
};
