// The program run: settings, scan, progress, summary.
#include "app/search_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "app/bar_glyphs.h"
#include "app/command_line.h"
#include "app/console.h"
#include "app/failure_report.h"
#include "app/halt.h"
#include "app/keyboard.h"
#include "app/list_file.h"
#include "app/parallel_scan.h"
#include "app/run_texts.h"
#include "app/scan_entry.h"
#include "app/scan_positions.h"
#include "app/script_report.h"
#include "app/stop_signals.h"
#include "app/usage_text.h"
#include "jam/result_guard.h"
#include "lib/text_reader.h"

namespace {
constexpr int32_t kSourceBufferSize = 16384;
constexpr int kLineLimit = 80;
constexpr int32_t kRefreshesPerPass = 60;
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

// A list that is not a plain file (a FIFO, a terminal) may be written while the scan runs and
// waits for what it finds: it is read an entry at a time, never ahead, so the scan runs on
// this thread alone.
bool IsPlainFile(const ShortStr& path) {
  struct stat st;
  return ::stat(path.str().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An entry's failure ends the run; the results before it are written.
[[noreturn]] void RaiseEntry(const EntryOutcome& outcome, const std::string& place) {
  if (outcome.kind == EntryOutcome::kArgumentMissed) HaltArgumentMissed(outcome.code);
  ReportFailure(Status::RunError(outcome.code, place));
}

}  // namespace

SearchApp::~SearchApp() {
  if (finish_hook_ != 0) RemoveHaltHook(finish_hook_);
}

bool SearchApp::Init(const ShortStr& version) {
  if (!CheckCommandLine(version, &silent_)) return false;
  LoadScript(OptionText("/SF"));

  base_ = std::make_unique<JamReader>();
  Status opened = base_->Open(JamBasePathOf(OptionText("/BF").str()), kSourceBufferSize);
  if (!opened.ok()) ReportFailure(opened);
  OpenList();
  OpenOutput(version);

  ChooseRange();
  max_found_ = OptionNumber("/MAX");
  if (max_found_ == 0) max_found_ = kNoLimit;
  show_progress_ = !OptionPresent("/NP");
  if (!silent_) {
    for (const ShortStr& line : SettingsBlock(start_pos_, step_, count_, mode_)) {
      ConsoleWriteLn(line);
    }
  }
  show_progress_ = show_progress_ && !silent_;
  return true;
}

void SearchApp::OpenOutput(const ShortStr& version) {
  ResultOptions options;
  options.mode = kResultJamBase;
  options.path = OptionText("/RJ").str();
  if (OptionPresent("/RI")) {
    options.mode = kResultIndex;
    options.path = OptionText("/RI").str();
  } else if (OptionPresent("/RF")) {
    options.mode = kResultText;
    options.path = OptionText("/RF").str();
  }
  options.append = !OptionPresent("/NA");
  options.print_number = !OptionPresent("/NN");
  options.print_kludges = !OptionPresent("/NK");
  options.print_header = !OptionPresent("/NH");
  options.header_text = options.mode == kResultJamBase ? SelectedHeaderText(version)
                                                       : ProcessedHeaderText(version);
  ProtectedFiles protect;
  protect.source_descriptors = base_->Descriptors();
  protect.read_files.push_back(OptionText("/IF").str());
  if (ScriptFromStandardInput()) {
    protect.script_descriptor = STDIN_FILENO;
  } else {
    protect.script_file = OptionText("/SF").str();
  }
  mode_ = options.mode;
  // A result FIFO waits for its reader; nothing is written before, so a signal ends it at once.
  const bool may_wait = options.mode != kResultJamBase;
  if (may_wait) SetImmediateStop(true);
  Status opened = OpenResultWriter(options, protect, &writer_);
  if (may_wait) SetImmediateStop(false);
  if (!opened.ok()) ReportFailure(opened);
  // A halt from here on finishes the output first, so that no result found is lost.
  finish_hook_ = AddHaltHook([this] {
    finish_hook_ = 0;
    if (writer_) (void)writer_->Finish();
  });
}

// "/SF" with an empty value or "-" reads the script from standard input.
bool SearchApp::ScriptFromStandardInput() {
  const ShortStr path = OptionText("/SF");
  return path.empty() || path == ShortStr(kStandardStreamPath);
}

void SearchApp::LoadScript(const ShortStr& path) {
  const bool from_stdin = ScriptFromStandardInput();
  std::unique_ptr<TextReader> file;
  const Status opened = OpenScriptFile(from_stdin ? ShortStr() : path, &file);
  if (!opened) HaltScriptFailure(opened, script_.Fault());
  // Reading a script from a terminal or a pipe may wait for a long time; a signal then ends
  // the program at once (nothing is open for writing yet).
  if (from_stdin) SetImmediateStop(true);
  const Status loaded = script_.Load(*file);
  if (!loaded) HaltScriptFailure(loaded, script_.Fault());
  if (from_stdin) SetImmediateStop(false);
}

// The list is opened before the output, so that a list that cannot be opened stops the run
// before anything is written (a FIFO waits for its writer here; a signal ends that at once).
void SearchApp::OpenList() {
  const ShortStr path = OptionText("/IF");
  if (path.empty()) return;
  SetImmediateStop(true);
  const Status opened = list_.Open(path);
  SetImmediateStop(false);
  if (!opened.ok()) ReportFailure(opened);
}

void SearchApp::ChooseRange() {
  int32_t msg_count = base_->MsgCount();
  step_ = OptionPresent("/BACK") ? -1 : 1;
  if (OptionPresent("/START")) {
    start_pos_ = OptionNumber("/START");
  } else {
    start_pos_ = step_ < 0 ? msg_count : 1;
  }
  if (OptionPresent("/MSG")) {
    count_ = OptionNumber("/MSG");
  } else {
    count_ = step_ < 0 ? start_pos_ : Wrap(int64_t{msg_count} - start_pos_ + 1);
  }
}

void SearchApp::WriteFound(const FoundMessage& m, int32_t running_number) {
  writer_->Write(m, running_number);
  if (!writer_->status().ok()) ReportFailure(writer_->status());
}

void SearchApp::Scan() {
  const int32_t refresh_interval = base_->MsgCount() / kRefreshesPerPass;
  int32_t running_number = Wrap(int64_t{start_pos_} - 1);
  int32_t found = 0, since_refresh = 0, done = 0;

  ShortStr list_path = OptionText("/IF");
  bool use_list = !list_path.empty();
  ListFile& list = list_;  // opened by Init
  ScanPositions positions(start_pos_, step_, count_, use_list ? &list : nullptr);

  // On several cores the entries are evaluated ahead by workers; this thread takes their
  // outcomes in scan order and does everything else exactly as it would alone. Without
  // workers it evaluates each entry itself, in the same place of the loop.
  ParallelScan parallel;
  const int workers = use_list && !IsPlainFile(list_path) ? 0 : ScanWorkersFor(count_);
  const bool threaded =
      workers > 0 && parallel.Start(*base_, script_.Criteria(), workers, kLineLimit);
  ScriptEvaluation evaluation(script_.Criteria());
  FoundMessage inline_found;
  std::string inline_place;

  StartKeys();
  for (;;) {
    if (threaded) positions.ReadAhead(parallel);
    int32_t position = 0;
    bool bad_entry = false;
    if (!positions.Next(&position, &bad_entry)) break;
    ++done;
    if (bad_entry) list.RaiseBadEntry();
    const FoundMessage* message = &inline_found;
    const EntryOutcome outcome =
        threaded ? parallel.Take(&message)
                 : EvaluateEntry(*base_, evaluation, position, kLineLimit, &inline_found,
                                 &inline_place);
    const std::string& place = threaded ? parallel.FailurePlace() : inline_place;
    if (outcome.kind == EntryOutcome::kFailedAtSeek) RaiseEntry(outcome, place);

    if (++since_refresh > refresh_interval) {
      CheckStopRequests();
      if (PollKey() == kKeyEscape) {
        parallel.Stop();
        StopKeys();
        ConsoleWriteLn();
        return;  // cancelled: Found stays false
      }
      if (show_progress_) {
        ConsoleWrite(std::string_view(BarForConsole(ProgressLine(count_, done, found))));
        ConsoleFlush();
      }
      since_refresh = 0;
    }

    if (outcome.kind == EntryOutcome::kDeletedAtSeek) continue;
    running_number = Wrap(int64_t{running_number} + 1);
    if (outcome.kind == EntryOutcome::kNoMatch || outcome.kind == EntryOutcome::kDeletedAtRead) {
      continue;
    }
    if (outcome.kind != EntryOutcome::kMatch) RaiseEntry(outcome, place);
    ++found;
    WriteFound(*message, running_number);
    if (found >= max_found_) break;
  }
  parallel.Stop();
  StopKeys();

  if (show_progress_) ConsoleWrite(std::string_view(BarForConsole(FinalLine(count_, done))));
  if (!silent_) {
    ConsoleWriteLn();
    ConsoleWriteLn(SummaryLine(found));
  }
  found_ = found != 0;
  list.Close();
}

void SearchApp::Done() {
  if (writer_) {
    Status finished = writer_->Finish();
    if (!finished.ok()) ReportFailure(finished);
  }
  if (finish_hook_ != 0) {
    RemoveHaltHook(finish_hook_);
    finish_hook_ = 0;
  }
  writer_.reset();
  base_.reset();
}
