// The program run: settings, scan, progress, summary.
#include "app/run/search_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "app/areas/area_list.h"
#include "app/areas/area_mask.h"
#include "app/cli/command_line.h"
#include "app/cli/diagnostics.h"
#include "app/cli/usage_text.h"
#include "app/console/console.h"
#include "app/console/halt.h"
#include "app/console/progress_display.h"
#include "app/console/stop_signals.h"
#include "app/run/area_run.h"
#include "app/run/failure_report.h"
#include "app/run/result_sync.h"
#include "app/run/run_texts.h"
#include "app/run/scan_walk.h"
#include "app/run/script_report.h"
#include "app/scan/list_file.h"
#include "app/scan/open_base.h"
#include "jam/results/result_guard.h"
#include "lib/text_reader.h"

namespace {
constexpr int32_t kSourceBufferSize = 16384;
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

// A script that is not a plain file (a terminal, a pipe, a FIFO) may keep its reader waiting.
bool IsPlainFile(const ShortStr& path) {
  struct stat st;
  return ::stat(path.str().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

RangeOptions RangeFromCommandLine(const CommandLine& line) {
  RangeOptions range;
  range.back = line.OptionPresent("/BACK");
  range.has_start = line.OptionPresent("/START");
  range.start = line.OptionNumber("/START");
  range.has_count = line.OptionPresent("/MSG");
  range.count = line.OptionNumber("/MSG");
  return range;
}

int32_t Clamped(int64_t n) {
  return static_cast<int32_t>(std::min<int64_t>(n, kNoLimit));
}

}  // namespace

SearchApp::SearchApp(CommandLine line, const RunOptions& options)
    : line_(std::move(line)), options_(options) {}

SearchApp::~SearchApp() {
  if (finish_hook_ != 0) RemoveHaltHook(finish_hook_);
}

bool SearchApp::Init(const ShortStr& version) {
  std::string charset_error;
  if (!ChooseCharsets(line_, &charsets_, &charset_error)) {
    PrintDiagnostic(charset_error);
    Halt(2);
  }
  if (!CheckCommandLine(line_, version, &silent_)) return false;
  if (line_.LongOptionPresent("--new")) RefuseWithNew();
  script_.SetCharset(charsets_.user);
  SetRunStage("read of the script");
  LoadScript(line_.OptionText("/SF"));
  PlanAreas();
  SetRunStage("open of the list");
  OpenList();
  SetRunStage("open of the result");
  OpenOutput(version);
  SetRunStage("start-up");

  max_found_ = line_.OptionNumber("/MAX");
  if (max_found_ == 0) max_found_ = kNoLimit;
  if (!silent_) {
    const int32_t step = line_.OptionPresent("/BACK") ? -1 : 1;
    std::vector<ShortStr> lines;
    if (plan_.from_list) {
      lines = AreaSettingsBlock(static_cast<int>(plan_.areas.size()), step,
                                Clamped(plan_.positions), mode_);
    } else {
      const PlannedArea& base = plan_.areas.front();
      lines = SettingsBlock(base.start, base.step, base.count, mode_);
    }
    if (marks_) lines.insert(lines.end() - 1, NewSettingsLine(marks_->path()));
    for (const ShortStr& line : lines) ConsoleWriteLn(line);
  }
  show_progress_ =
      ShowsProgress(ProgressWhenOf(line_.LongOptionValue("--progress")), line_.OptionPresent("/NP"),
                    silent_, isatty(ConsoleDescriptor()) == 1);
  return true;
}

void SearchApp::RefuseWithNew() const {
  if (line_.LongOptionValue("--new").empty()) {
    PrintDiagnostic("--new needs the name of its state file (--new=FILE)");
    Halt(2);
  }
  // These choose the messages to scan themselves; the marks would not say what was scanned.
  for (const char* option : {"/START", "/MSG", "/IF"}) {
    if (!line_.OptionPresent(option)) continue;
    PrintDiagnostic(std::string("--new scans the messages past its marks; ") + option +
                    " cannot be used with it");
    Halt(2);
  }
}

// The lock is taken before the bases are probed, so that the marks read and the records
// counted belong together when another run with the same state file has just ended.
void SearchApp::OpenMarks() {
  if (!line_.LongOptionPresent("--new")) return;
  marks_ = std::make_unique<NewMarks>(line_.LongOptionValue("--new"));
  RefuseUnusableState({});  // a device or a folder, before its lock is made beside it
  std::function<void(const std::string&)> waiting;
  if (!silent_) {
    waiting = [](const std::string& name) {
      ConsoleWriteLn(name + " is locked by another run; waiting");
      ConsoleFlush();
    };
  }
  SetImmediateStop(true);  // nothing is open for writing yet: a signal ends the wait at once
  const Status locked = marks_->Lock(waiting);
  SetImmediateStop(false);
  if (!locked.ok()) ReportFailure(locked);
}

void SearchApp::RefuseUnusableState(const std::vector<std::string>& files) const {
  const std::string unusable = marks_->Unusable(files);
  if (unusable.empty()) return;
  PrintDiagnostic(unusable);
  Halt(5);
}

// The results of the run by name ("-": standard output), each file of a copy in both cases.
std::vector<std::string> SearchApp::ResultFilesOfRun() const {
  std::vector<std::string> files;
  for (const char* option : {"/RI", "/RF"}) {
    const std::string path = line_.OptionText(option).str();
    if (!path.empty()) files.push_back(path);
  }
  if (line_.OptionPresent("/RJ")) {
    for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR", ".jhr", ".jdt", ".jdx", ".jlr"}) {
      files.push_back(line_.OptionText("/RJ").str() + ext);
    }
  }
  const std::string json = line_.LongOptionValue("--json");
  if (!json.empty()) files.push_back(json);
  return files;
}

// Every file of the run by name, that the state file must not be: it is replaced by rename.
std::vector<std::string> SearchApp::FilesOfRun() const {
  std::vector<std::string> files = BaseFilesOf(plan_);
  for (const std::string& path : ResultFilesOfRun()) {
    if (path != kStandardStreamPath) files.push_back(path);
  }
  for (const std::string& path :
       {line_.OptionText("/SF").str(), line_.LongOptionValue("--areas")}) {
    if (!path.empty() && path != kStandardStreamPath) files.push_back(path);
  }
  return files;
}

// The results first: no mark may stand past a result that a crash could still take away.
Status SearchApp::SaveMarks() {
  const Status synced = SyncResultFiles(ResultFilesOfRun());
  if (!synced.ok()) return synced;
  return marks_->Save(plan_);
}

// After the plan, so that the state file is checked against every base of it; the marks are
// read only then, so a file that is not to be used is not read either.
void SearchApp::ApplyMarks() {
  if (!marks_) return;
  RefuseUnusableState(FilesOfRun());
  std::string format_error;
  const Status read = marks_->Read(&format_error);
  if (!read.ok()) ReportFailure(read);
  if (!format_error.empty()) {
    PrintDiagnostic(marks_->path() + ": " + format_error);
    Halt(2);
  }
  std::vector<std::string> notes;
  marks_->Apply(&plan_, line_.OptionPresent("/BACK"), &notes);
  if (!silent_) {
    for (const std::string& note : notes) PrintDiagnostic(note);
  }
  // Added before the output's hook, so it runs after the output is finished: the marks move
  // only when every result found was written.
  marks_hook_ = AddHaltHook([this] {
    marks_hook_ = 0;
    if (!scan_begun_ || !writer_ || !writer_->Finish().ok()) return;
    const Status saved = SaveMarks();
    if (!saved.ok()) ErrorWriteLn(FailureText(saved));
  });
}

void SearchApp::ForgetEmptyBase(const std::string& path) {
  plan_.empty.push_back(Area{std::string(), path, AreaFormat::kJam});
  RefuseUnusableState(FilesOfRun());
  std::string format_error;
  if (!marks_->Read(&format_error).ok() || !format_error.empty()) return;
  const Status saved = marks_->Save(plan_);
  if (!saved.ok()) ErrorWriteLn(FailureText(saved));
}

void SearchApp::PlanAreas() {
  OpenMarks();
  const std::vector<std::string> masks = line_.LongOptionValues("--area");
  if (!line_.LongOptionPresent("--areas")) {
    SetRunStage("open of the base");
    if (!masks.empty() && !silent_) PrintDiagnostic("warning: --area is ignored without --areas");
    std::string path;
    const AreaFormat format = FindBaseFormat(line_.OptionText("/BF").str(), &path);
    MessageBaseOptions options;
    options.buffer_size = kSourceBufferSize;
    options.message_charsets = MessageCharsetsOfRun();
    std::unique_ptr<MessageBase> base;
    Status opened = OpenMessageBase(format, path, options, &base);
    if (!opened.ok()) {
      // An emptied base is no base to search, but what comes into it later is all new.
      if (marks_ && IsEmptyBase(format, path)) ForgetEmptyBase(path);
      ReportFailure(opened);
    }
    plan_ = SingleBasePlan(path, format, std::move(base), RangeFromCommandLine(line_));
    plan_.message_charsets = MessageCharsetsOfRun();
    ApplyMarks();
    return;
  }
  SetRunStage("read of the area list");
  AreaList list;
  std::vector<std::string> warnings;
  // An area list through a pipe or FIFO may keep the program waiting for its writer; nothing
  // is open for writing yet, so a signal then ends it at once.
  SetImmediateStop(true);
  Status read = ReadAreaList(line_.LongOptionValue("--areas"), &list, &warnings);
  SetImmediateStop(false);
  if (!silent_) {
    // The reader's warnings carry the program's name already.
    for (const std::string& w : warnings) {
      PrintDiagnostic(w.rfind("trawlex: ", 0) == 0 ? std::string_view(w).substr(9) : w);
    }
  }
  if (!read.ok()) ReportFailure(read);
  plan_ = AreaListPlan(list, masks, RangeFromCommandLine(line_), options_.scan_workers,
                       MessageCharsetsOfRun());
  // A mistyped mask would look like a run that found nothing.
  if (!masks.empty() && !AnyAreaSelected(plan_.tags, masks)) {
    const std::string file = line_.LongOptionValue("--areas");
    PrintDiagnostic("no area of " +
                    (file.empty() ? FindFidoconfig(DefaultFidoconfigPlaces()) : file) +
                    " matches the --area masks");
    Halt(2);
  }
  plan_.message_charsets = MessageCharsetsOfRun();
  ApplyMarks();
}

// Messages are read by their own charsets only when the user's side has one.
const Charset* SearchApp::MessageCharsetsOfRun() const {
  return charsets_.user != nullptr ? charsets_.messages : nullptr;
}

void SearchApp::OpenOutput(const ShortStr& version) {
  ResultOptions options;
  options.mode = kResultJamBase;
  options.path = line_.OptionText("/RJ").str();
  if (line_.OptionPresent("/RI")) {
    options.mode = kResultIndex;
    options.path = line_.OptionText("/RI").str();
  } else if (line_.OptionPresent("/RF")) {
    options.mode = kResultText;
    options.path = line_.OptionText("/RF").str();
  }
  options.append = !line_.OptionPresent("/NA");
  options.print_number = !line_.OptionPresent("/NN");
  options.print_kludges = !line_.OptionPresent("/NK");
  options.print_header = !line_.OptionPresent("/NH");
  options.user_charset = charsets_.user;
  options.header_text =
      options.mode == kResultJamBase ? SelectedHeaderText(version) : ProcessedHeaderText(version);
  // A destination without files takes the case of the source's files (the first area's).
  const PlannedArea* first = plan_.areas.empty() ? nullptr : &plan_.areas.front();
  options.lower_case_names =
      first != nullptr && LowerCaseNamesAt(first->format, first->info.base_path);
  if (options_.lock_wait_ms) options.lock_wait_ms = *options_.lock_wait_ms;
  if (!silent_) {
    options.lock_waiting = [](const std::string& name) {
      ConsoleWriteLn(name + " is locked by another program; waiting");
    };
  }
  ProtectedFiles protect;
  if (plan_.from_list) {
    protect.source_files = BaseFileIdentities(plan_);
    protect.read_files.push_back(line_.LongOptionValue("--areas"));
  } else {
    protect.source_descriptors = plan_.areas.front().reader->Descriptors();
    // The files the reader does not hold open (the lastread file) are the base's too.
    protect.source_files = BaseFileIdentities(plan_);
  }
  protect.message_dirs = MessageDirectoriesOf(plan_);
  protect.read_files.push_back(line_.OptionText("/IF").str());
  if (ScriptFromStandardInput()) {
    protect.script_descriptor = STDIN_FILENO;
  } else {
    protect.script_file = line_.OptionText("/SF").str();
  }
  writer_ = std::make_unique<ResultWriters>();
  mode_ = kResultJson;
  const bool primary_given =
      line_.OptionPresent("/RI") || line_.OptionPresent("/RF") || line_.OptionPresent("/RJ");
  if (primary_given && line_.LongOptionPresent("--json")) {
    const Status usable = CheckSecondResultFile(line_.LongOptionValue("--json"), options, protect);
    if (!usable.ok()) ReportFailure(usable);
  }
  if (primary_given) {
    mode_ = options.mode;
    std::unique_ptr<ResultWriter> primary;
    // A result FIFO waits for its reader; nothing is written before, so a signal ends that
    // wait at once.
    const bool may_wait = options.mode != kResultJamBase;
    if (may_wait) SetImmediateStop(true);
    Status opened = OpenResultWriter(options, protect, &primary);
    if (may_wait) SetImmediateStop(false);
    if (!opened.ok()) ReportFailure(opened);
    writer_->Add(std::move(primary));
  }
  OpenJsonOutput(options, protect);
  // A halt from here on finishes the output first, so that no result found is lost; the JSON
  // output gets its summary with the exit code of the halt.
  finish_hook_ = AddHaltHook([this] {
    finish_hook_ = 0;
    if (!writer_) return;
    // Without memory for the summary the files are still closed and a copy's header
    // written back.
    try {
      writer_->EndRun(HaltExitCode());
    } catch (const std::bad_alloc&) {
    }
    (void)writer_->Finish();
  });
}

// The JSON Lines output of --json, next to the other destination or alone. A failure to open
// it is reported after the other output was opened (and is finished by the halt).
void SearchApp::OpenJsonOutput(const ResultOptions& like, const ProtectedFiles& protect) {
  if (!line_.LongOptionPresent("--json")) return;
  ResultOptions options = like;
  options.mode = kResultJson;
  options.path = line_.LongOptionValue("--json");
  options.message_charset = charsets_.messages->name();
  std::unique_ptr<ResultWriter> json;
  Status opened = OpenResultWriter(options, protect, &json);
  if (!opened.ok()) {
    (void)writer_->Finish();
    ReportFailure(opened);
  }
  writer_->Add(std::move(json));
}

// "/SF" with an empty value or "-" reads the script from standard input.
bool SearchApp::ScriptFromStandardInput() const {
  const ShortStr path = line_.OptionText("/SF");
  return path.empty() || path == ShortStr(kStandardStreamPath);
}

void SearchApp::LoadScript(const ShortStr& path) {
  // Opening and reading a script from a terminal, a pipe or a FIFO may wait for a long time;
  // a signal then ends the program at once (nothing is open for writing yet).
  const bool from_stdin = ScriptFromStandardInput();
  const bool may_wait = from_stdin || !IsPlainFile(path);
  if (may_wait) SetImmediateStop(true);
  const std::string name = from_stdin ? kScriptFromStandardInput : path.str();
  std::unique_ptr<TextReader> file;
  const Status opened = OpenScriptFile(from_stdin ? ShortStr() : path, &file);
  if (!opened) HaltScriptFailure(opened, script_.Fault(), name);
  Status loaded = script_.Load(*file);
  // What the lines read tell about the script's charset; a failed read has its own report.
  if (loaded.ok() || loaded.kind() == Failure::kScriptError) {
    if (const Charset* utf8 = Utf8ScriptCharset(script_, charsets_)) {
      charsets_.user = utf8;
      if (!silent_) PrintDiagnostic(kUtf8ScriptNote);
      loaded = script_.Reload(utf8, *file);
    }
    const std::string problem = LocaleCharsetProblem(script_, charsets_);
    if (!problem.empty()) {
      PrintDiagnostic(problem);
      Halt(2);
    }
  }
  if (!loaded) HaltScriptFailure(loaded, script_.Fault(), name);
  if (may_wait) SetImmediateStop(false);
}

// The list is opened before the output, so that a list that cannot be opened stops the run
// before anything is written (a FIFO waits for its writer here; a signal ends that at once).
void SearchApp::OpenList() {
  const ShortStr path = line_.OptionText("/IF");
  if (path.empty()) return;
  SetImmediateStop(true);
  const Status opened = list_.Open(path);
  SetImmediateStop(false);
  if (!opened.ok()) ReportFailure(opened);
}

int SearchApp::ExitCode() const {
  if (failure_code_ != 0) return failure_code_;
  return found_ ? 1 : 0;
}

void SearchApp::Scan() {
  SetRunStage("scan");
  ScanWalkSettings settings;
  settings.max_found = max_found_;
  settings.show_progress = show_progress_;
  settings.list_path = line_.OptionText("/IF").str();
  settings.silent = silent_;
  settings.workers = options_.scan_workers;
  // With the list, /MSG (or the size of the one base) limits the entries taken from it.
  settings.list_count = !plan_.from_list              ? plan_.areas.front().count
                        : line_.OptionPresent("/MSG") ? line_.OptionNumber("/MSG")
                                                      : kNoLimit;
  ScanWalk walk(&plan_, &list_, writer_.get(), script_.Criteria(), marks_.get(), settings);
  scan_begun_ = true;
  if (!walk.Run()) {
    failure_code_ = walk.tally().FailureCode();
    return;  // cancelled: Found stays false
  }
  if (!silent_) {
    ConsoleWriteLn();
    ConsoleWriteLn(SummaryLine(walk.found()));
    if (plan_.from_list) {
      for (const ShortStr& line : AreaSummaryLines(plan_, walk.tally())) ConsoleWriteLn(line);
    }
  }
  found_ = walk.found() != 0;
  failure_code_ = walk.tally().FailureCode();
  list_.Close();
}

void SearchApp::Done() {
  SetRunStage("finish of the result");
  if (writer_) {
    writer_->EndRun(ExitCode());
    Status finished = writer_->Finish();
    if (!finished.ok()) ReportFailure(finished);
  }
  if (marks_hook_ != 0) {
    RemoveHaltHook(marks_hook_);
    marks_hook_ = 0;
    const Status saved = SaveMarks();
    if (!saved.ok()) ReportFailure(saved);
  }
  if (finish_hook_ != 0) {
    RemoveHaltHook(finish_hook_);
    finish_hook_ = 0;
  }
  writer_.reset();
  plan_.areas.clear();
}
