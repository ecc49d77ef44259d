// The program run: settings, scan, progress, summary.
#include "app/search_app.h"

#include <sys/stat.h>

#include <limits>

#include "app/bar_glyphs.h"
#include "app/command_line.h"
#include "app/keyboard.h"
#include "app/list_file.h"
#include "app/parallel_scan.h"
#include "app/run_texts.h"
#include "app/scan_positions.h"
#include "app/script_report.h"
#include "app/stop_signals.h"
#include "app/usage_text.h"
#include "lib/console.h"
#include "lib/halt.h"
#include "lib/text_reader.h"
#include "script/script_evaluation.h"

namespace {
constexpr uint16_t kSourceModeWord = 0x4002;  // open existing, read only, deny nothing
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

}  // namespace

bool SearchApp::Init(const ShortStr& version) {
  if (!CheckCommandLine(version, &silent_)) return false;
  header_text_ = ProcessedHeaderText(version);
  LoadScript(OptionText("/SF"));

  base_ = std::make_unique<JamBase>();
  base_->Open(OptionText("/BF"), kSourceModeWord, kSourceBufferSize);

  ResultMode mode = kResultJamBase;
  ShortStr path = OptionText("/RJ");
  if (OptionPresent("/RI")) {
    mode = kResultIndex;
    path = OptionText("/RI");
  } else if (OptionPresent("/RF")) {
    mode = kResultText;
    path = OptionText("/RF");
  }
  base_->ProtectFile(OptionText("/IF"));
  base_->OpenResult(mode, !OptionPresent("/NA"), !OptionPresent("/NN"), !OptionPresent("/NK"),
                    !OptionPresent("/NH"), path);
  if (mode == kResultJamBase) header_text_ = SelectedHeaderText(version);

  ChooseRange();
  max_found_ = OptionNumber("/MAX");
  if (max_found_ == 0) max_found_ = kNoLimit;
  show_progress_ = !OptionPresent("/NP");
  if (!silent_) {
    for (const ShortStr& line : SettingsBlock(start_pos_, step_, count_, mode)) {
      ConsoleWriteLn(line);
    }
  }
  show_progress_ = show_progress_ && !silent_;
  return true;
}

void SearchApp::LoadScript(const ShortStr& path) {
  std::unique_ptr<TextReader> file;
  const Status opened = OpenScriptFile(path, &file);
  if (!opened) HaltScriptFailure(opened, script_.Fault());
  // Reading a script from a terminal or a pipe may wait for a long time; a signal then ends
  // the program at once (nothing is open for writing yet).
  bool from_stdin = path.empty();
  if (from_stdin) SetImmediateStop(true);
  const Status loaded = script_.Load(*file);
  if (!loaded) HaltScriptFailure(loaded, script_.Fault());
  if (from_stdin) SetImmediateStop(false);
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

void SearchApp::Scan() {
  const int32_t refresh_interval = base_->MsgCount() / kRefreshesPerPass;
  int32_t running_number = Wrap(int64_t{start_pos_} - 1);
  int32_t found = 0, since_refresh = 0, done = 0;

  ShortStr list_path = OptionText("/IF");
  bool use_list = !list_path.empty();
  ListFile list;
  if (use_list && !list.Open(list_path)) return;
  ScanPositions positions(start_pos_, step_, count_, use_list ? &list : nullptr);

  // On several cores the messages are read and tested ahead by workers; this thread takes
  // their outcomes in scan order and does everything else exactly as it would alone.
  ParallelScan parallel;
  const int workers = use_list && !IsPlainFile(list_path) ? 0 : ScanWorkersFor(count_);
  const bool threaded =
      workers > 0 && parallel.Start(*base_, script_.Criteria(), workers, kLineLimit);
  ScriptEvaluation evaluation(script_.Criteria());  // of base_'s message, on this thread

  StartKeys();
  for (;;) {
    if (threaded) positions.ReadAhead(parallel);
    int32_t position = 0;
    bool bad_entry = false;
    if (!positions.Next(&position, &bad_entry)) break;
    ++done;
    if (bad_entry) list.RaiseBadEntry();
    EntryOutcome outcome;
    if (threaded) {
      outcome = parallel.Take();
      if (outcome.kind == EntryOutcome::kFailedAtSeek) {
        RunError(outcome.code, parallel.FailurePlace());
      }
    } else {
      base_->SeekMsg(0, position);
    }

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

    if (threaded ? outcome.kind == EntryOutcome::kDeletedAtSeek : base_->IsDeleted()) continue;
    running_number = Wrap(int64_t{running_number} + 1);
    bool match;
    if (threaded) {
      if (outcome.kind == EntryOutcome::kDeletedAtRead) continue;
      if (outcome.kind == EntryOutcome::kFailed) RunError(outcome.code, parallel.FailurePlace());
      if (outcome.kind == EntryOutcome::kArgumentMissed) HaltArgumentMissed(outcome.code);
      match = outcome.kind == EntryOutcome::kMatch;
      if (match) {
        // The writer takes the message from this thread's base.
        base_->SeekMsg(0, position);
        base_->ReadMsg();
        base_->ScanText(kLineLimit);
      }
    } else {
      base_->ReadMsg();
      if (base_->IsDeleted()) continue;
      base_->ScanText(kLineLimit);
      int32_t missed = 0;
      const ScriptEvaluation::Outcome evaluated = evaluation.Evaluate(*base_, &missed);
      if (evaluated == ScriptEvaluation::kArgumentMissed) HaltArgumentMissed(missed);
      match = evaluated == ScriptEvaluation::kYes;
    }
    if (match) {
      ++found;
      base_->WriteMsg(running_number, header_text_);
      if (found >= max_found_) break;
    }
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
  base_.reset();  // the result output first, then the source files
  script_.Done();
}
