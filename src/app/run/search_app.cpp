// The program run: settings, scan, progress, summary.
#include "app/run/search_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <limits>
#include <new>
#include <string>

#include "app/areas/area_list.h"
#include "app/areas/area_mask.h"
#include "app/cli/command_line.h"
#include "app/cli/diagnostics.h"
#include "app/cli/long_options.h"
#include "app/cli/usage_text.h"
#include "app/console/console.h"
#include "app/console/halt.h"
#include "app/console/keyboard.h"
#include "app/console/progress_display.h"
#include "app/console/stop_signals.h"
#include "app/run/area_run.h"
#include "app/run/failure_report.h"
#include "app/run/result_sync.h"
#include "app/run/run_texts.h"
#include "app/run/script_report.h"
#include "app/scan/list_file.h"
#include "app/scan/parallel_scan.h"
#include "app/scan/scan_entry.h"
#include "app/scan/scan_positions.h"
#include "jam/base/stored_text.h"
#include "jam/results/result_guard.h"
#include "lib/text_reader.h"

namespace {
constexpr int32_t kSourceBufferSize = 16384;
constexpr int kLineLimit = 80;
constexpr int32_t kRefreshesPerPass = 60;
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

// A script that is not a plain file (a terminal, a pipe, a FIFO) may keep its reader waiting.
bool IsPlainFile(const ShortStr& path) {
  struct stat st;
  return ::stat(path.str().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int g_lock_wait_ms = -1;  // -1: the writer's default

// An entry's failure ends the run; the results before it are written. The place of a
// failed allocation is made here: where it failed there was no memory for it.
[[noreturn]] void RaiseEntry(const EntryOutcome& outcome, const std::string& place,
                             int32_t position) {
  if (outcome.kind == EntryOutcome::kArgumentMissed) HaltArgumentMissed(outcome.code);
  if (outcome.kind == EntryOutcome::kOutOfMemory) {
    ReportFailure(Status(Failure::kOutOfMemory, kOutOfMemoryCode,
                         "scan of message " + std::to_string(position)));
  }
  ReportFailure(Status::RunError(outcome.code, place));
}

RangeOptions RangeFromCommandLine() {
  RangeOptions range;
  range.back = OptionPresent("/BACK");
  range.has_start = OptionPresent("/START");
  range.start = OptionNumber("/START");
  range.has_count = OptionPresent("/MSG");
  range.count = OptionNumber("/MSG");
  return range;
}

int32_t Clamped(int64_t n) {
  return static_cast<int32_t>(std::min<int64_t>(n, kNoLimit));
}

// The area being scanned: what its writer hooks get, and the numbers of its messages.
struct CurrentArea {
  int32_t source = -1;  // -1: between areas
  int area = 0;
  AreaCounts counts;
  bool skipping = false;  // a read failed: the rest of its entries are passed over
  std::chrono::steady_clock::time_point began;
};

}  // namespace

void SetLockWaitForTest(int ms) {
  g_lock_wait_ms = ms;
}

SearchApp::~SearchApp() {
  if (finish_hook_ != 0) RemoveHaltHook(finish_hook_);
}

bool SearchApp::Init(const ShortStr& version) {
  std::string charset_error;
  if (!ChooseCharsets(&charsets_, &charset_error)) {
    PrintDiagnostic(charset_error);
    Halt(2);
  }
  if (!CheckCommandLine(version, &silent_)) return false;
  if (LongOptionPresent("--new")) RefuseWithNew();
  script_.SetCharset(charsets_.user);
  SetRunStage("read of the script");
  LoadScript(OptionText("/SF"));
  PlanAreas();
  SetRunStage("open of the list");
  OpenList();
  SetRunStage("open of the result");
  OpenOutput(version);
  SetRunStage("start-up");

  max_found_ = OptionNumber("/MAX");
  if (max_found_ == 0) max_found_ = kNoLimit;
  if (!silent_) {
    const int32_t step = OptionPresent("/BACK") ? -1 : 1;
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
  show_progress_ = ShowsProgress(ProgressWhenOf(LongOptionValue("--progress")),
                                 OptionPresent("/NP"), silent_, isatty(ConsoleDescriptor()) == 1);
  return true;
}

void SearchApp::RefuseWithNew() const {
  if (LongOptionValue("--new").empty()) {
    PrintDiagnostic("--new needs the name of its state file (--new=FILE)");
    Halt(2);
  }
  // These choose the messages to scan themselves; the marks would not say what was scanned.
  for (const char* option : {"/START", "/MSG", "/IF"}) {
    if (!OptionPresent(option)) continue;
    PrintDiagnostic(std::string("--new scans the messages past its marks; ") + option +
                    " cannot be used with it");
    Halt(2);
  }
}

// The lock is taken before the bases are probed, so that the marks read and the records
// counted belong together when another run with the same state file has just ended.
void SearchApp::OpenMarks() {
  if (!LongOptionPresent("--new")) return;
  marks_ = std::make_unique<NewMarks>(LongOptionValue("--new"));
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
    const std::string path = OptionText(option).str();
    if (!path.empty()) files.push_back(path);
  }
  if (OptionPresent("/RJ")) {
    for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR", ".jhr", ".jdt", ".jdx", ".jlr"}) {
      files.push_back(OptionText("/RJ").str() + ext);
    }
  }
  const std::string json = LongOptionValue("--json");
  if (!json.empty()) files.push_back(json);
  return files;
}

// Every file of the run by name, that the state file must not be: it is replaced by rename.
std::vector<std::string> SearchApp::FilesOfRun() const {
  std::vector<std::string> files = BaseFilesOf(plan_);
  for (const std::string& path : ResultFilesOfRun()) {
    if (path != kStandardStreamPath) files.push_back(path);
  }
  for (const std::string& path : {OptionText("/SF").str(), LongOptionValue("--areas")}) {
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
  marks_->Apply(&plan_, OptionPresent("/BACK"), &notes);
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
  const std::vector<std::string> masks = LongOptionValues("--area");
  if (!LongOptionPresent("--areas")) {
    SetRunStage("open of the base");
    if (!masks.empty() && !silent_) PrintDiagnostic("warning: --area is ignored without --areas");
    auto base = std::make_unique<JamReader>();
    base->SetMessageCharsets(MessageCharsetsOfRun());
    const std::string path = JamBasePathOf(OptionText("/BF").str());
    Status opened = base->Open(path, kSourceBufferSize);
    if (!opened.ok()) {
      // An emptied base is no base to search, but what comes into it later is all new.
      if (marks_ && IsEmptyJamBase(path)) ForgetEmptyBase(path);
      ReportFailure(opened);
    }
    plan_ = SingleBasePlan(path, std::move(base), RangeFromCommandLine());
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
  Status read = ReadAreaList(LongOptionValue("--areas"), &list, &warnings);
  SetImmediateStop(false);
  if (!silent_) {
    // The reader's warnings carry the program's name already.
    for (const std::string& w : warnings) {
      PrintDiagnostic(w.rfind("trawlex: ", 0) == 0 ? std::string_view(w).substr(9) : w);
    }
  }
  if (!read.ok()) ReportFailure(read);
  plan_ = AreaListPlan(list, masks, RangeFromCommandLine());
  // A mistyped mask would look like a run that found nothing.
  if (!masks.empty() && !AnyAreaSelected(plan_.tags, masks)) {
    const std::string file = LongOptionValue("--areas");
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
  options.user_charset = charsets_.user;
  options.header_text =
      options.mode == kResultJamBase ? SelectedHeaderText(version) : ProcessedHeaderText(version);
  // A destination without files takes the case of the source's files (the first area's).
  const PlannedArea* first = plan_.areas.empty() ? nullptr : &plan_.areas.front();
  options.lower_case_names = first != nullptr && LowerCaseBase(first->info.base_path);
  if (g_lock_wait_ms >= 0) options.lock_wait_ms = g_lock_wait_ms;
  if (!silent_) {
    options.lock_waiting = [](const std::string& name) {
      ConsoleWriteLn(name + " is locked by another program; waiting");
    };
  }
  ProtectedFiles protect;
  if (plan_.from_list) {
    protect.source_files = BaseFilesOf(plan_);
    protect.read_files.push_back(LongOptionValue("--areas"));
  } else {
    protect.source_descriptors = plan_.areas.front().reader->Descriptors();
  }
  protect.read_files.push_back(OptionText("/IF").str());
  if (ScriptFromStandardInput()) {
    protect.script_descriptor = STDIN_FILENO;
  } else {
    protect.script_file = OptionText("/SF").str();
  }
  writer_ = std::make_unique<ResultWriters>();
  mode_ = kResultJson;
  const bool primary_given = OptionPresent("/RI") || OptionPresent("/RF") || OptionPresent("/RJ");
  if (primary_given && LongOptionPresent("--json")) {
    const Status usable = CheckSecondResultFile(LongOptionValue("--json"), options, protect);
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
  if (!LongOptionPresent("--json")) return;
  ResultOptions options = like;
  options.mode = kResultJson;
  options.path = LongOptionValue("--json");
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
bool SearchApp::ScriptFromStandardInput() {
  const ShortStr path = OptionText("/SF");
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
  const ShortStr path = OptionText("/IF");
  if (path.empty()) return;
  SetImmediateStop(true);
  const Status opened = list_.Open(path);
  SetImmediateStop(false);
  if (!opened.ok()) ReportFailure(opened);
}

void SearchApp::WriteFound(const FoundMessage& m, int32_t running_number) {
  writer_->Write(m, running_number);
  if (!writer_->status().ok()) ReportFailure(writer_->status());
}

int SearchApp::ExitCode() const {
  if (failure_code_ != 0) return failure_code_;
  return found_ ? 1 : 0;
}

void SearchApp::Scan() {
  SetRunStage("scan");
  const bool areas = plan_.from_list;
  // The one base keeps its refresh points where they have always been: at every sixtieth of
  // its records.
  const int64_t refresh_base = areas ? plan_.positions : plan_.areas.front().info.messages;
  const int32_t refresh_interval = Clamped(refresh_base / kRefreshesPerPass);
  const int32_t bar_count = areas ? Clamped(plan_.positions) : plan_.areas.front().count;
  int32_t running_number = 0;
  int32_t found = 0, since_refresh = 0, done = 0;

  ShortStr list_path = OptionText("/IF");
  bool use_list = !list_path.empty();
  ListFile& list = list_;  // opened by Init
  // With the list, /MSG (or the size of the one base) limits the entries taken from it.
  const int32_t list_count = !areas                  ? plan_.areas.front().count
                             : OptionPresent("/MSG") ? OptionNumber("/MSG")
                                                     : kNoLimit;
  ScanPositions positions(&plan_, use_list ? &list : nullptr, list_count);
  AreaTally tally(plan_.areas.size());
  CurrentArea current;

  // On several cores the entries are evaluated ahead by workers; this thread takes their
  // outcomes in scan order and does everything else exactly as it would alone. Without
  // workers it evaluates each entry itself, in the same place of the loop.
  TakeWholeMessages(writer_->NeedsWholeMessages());
  ParallelScan parallel;
  const int workers = use_list && !list.IsPlainFile() ? 0 : ScanWorkersFor(plan_.positions);
  const bool threaded = workers > 0 && parallel.Start(script_.Criteria(), workers, kLineLimit);
  if (threaded) positions.UseParallel(&parallel);
  ScriptEvaluation evaluation(script_.Criteria());
  ProgressDisplay progress(show_progress_, bar_count);
  FoundMessage inline_found;
  std::string inline_place;
  // Entries evaluated on this thread are read through one reader of its own over each base
  // in turn, as a worker's are: what it builds for the searches (the first stage's databases,
  // its buffers) is kept from base to base, which over thousands of small areas is most of
  // the work. A match too long to be held is written from that reader.
  JamReader here_reader;
  int32_t here_source = -1;
  auto here_base = [&](int32_t source) -> JamReader& {
    if (source != here_source) {
      here_source = -1;  // until the reader is over the new base's files
      here_reader.ShareBase(positions.Base(source), kSourceBufferSize);
      here_source = source;
    }
    return here_reader;
  };
  const StoredText long_text(&here_reader);
  auto evaluate_here = [&](const ScanEntry& entry) {
    return EvaluateEntryHere(here_base(entry.source), evaluation, entry.position, kLineLimit,
                             &inline_found, &inline_place, &long_text);
  };

  auto leave = [&] {
    if (current.source < 0) return;
    PlannedArea& area = plan_.areas[static_cast<size_t>(current.area)];
    current.counts.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - current.began).count();
    writer_->EndArea(area.info, current.counts);
    positions.Close(current.source);
    current.source = -1;
  };

  scan_begun_ = true;
  StartKeys();
  for (;;) {
    if (current.source >= 0 && !current.skipping) {
      // The entries ahead that the loop would only count are counted at once, up to the
      // next refresh point: the same numbers, marks and refreshes as one by one. On one
      // thread a script of header tests passes over them here.
      int32_t first = 0, step = 0;
      const int32_t most =
          std::min(positions.PositionsAhead(&first, &step), refresh_interval - since_refresh);
      int32_t read = 0;
      int32_t quiet = 0;
      if (most > 0) {
        quiet = threaded ? parallel.TakeQuiet(most, &read)
                         : PassQuietEntries(here_base(current.source), evaluation, first, step,
                                            most, &read);
      }
      if (quiet > 0) {
        positions.SkipPositions(quiet);
        done += quiet;
        since_refresh += quiet;
        current.counts.visited += quiet;
        current.counts.read += read;
        running_number = Wrap(int64_t{running_number} + read);
        NoteFinished(current.area, quiet);
      }
    }
    if (threaded) positions.ReadAhead();
    ScanEntry entry = positions.Next();
    if (entry.kind == ScanEntry::kEnd) break;
    switch (entry.kind) {
      case ScanEntry::kBad:
        list.RaiseBadEntry();  // does not return
      case ScanEntry::kEnterBase: {
        const PlannedArea& area = plan_.areas[static_cast<size_t>(entry.area)];
        current =
            CurrentArea{entry.source, entry.area, {}, false, std::chrono::steady_clock::now()};
        running_number = Wrap(int64_t{area.start} - 1);
        tally.Searched(entry.area);
        writer_->BeginArea(area.info);
        continue;
      }
      case ScanEntry::kLeaveBase:
        leave();
        continue;
      case ScanEntry::kBrokenBase:
        tally.Broken(plan_.areas[static_cast<size_t>(entry.area)].info,
                     positions.TakeNote().failure);
        continue;
      case ScanEntry::kOpenFailure:
        ReportFailure(positions.TakeNote().failure);  // does not return
      case ScanEntry::kUnknownTag:
        if (!silent_) {
          PrintDiagnostic(list_path.str() + ": entry '" + positions.TakeNote().text +
                          "' names no area of the area list; skipped");
        } else {
          (void)positions.TakeNote();
        }
        continue;
      default:
        break;
    }
    ++done;
    ++current.counts.visited;
    const FoundMessage* message = &inline_found;
    EntryOutcome outcome = threaded           ? parallel.Take(&message)
                           : current.skipping ? EntryOutcome{EntryOutcome::kNoMatch, 0}
                                              : evaluate_here(entry);
    // A match the workers had no room for is evaluated again here.
    const bool here = !threaded || outcome.kind == EntryOutcome::kMatchTooLarge;
    if (threaded && here && !current.skipping) {
      message = &inline_found;
      outcome = evaluate_here(entry);
    }
    const std::string& place = here ? inline_place : parallel.FailurePlace();
    const bool failed =
        outcome.kind == EntryOutcome::kFailedAtSeek || outcome.kind == EntryOutcome::kFailed;
    if (failed && !areas && outcome.kind == EntryOutcome::kFailedAtSeek)
      RaiseEntry(outcome, place, entry.position);

    if (++since_refresh > refresh_interval) {
      CheckStopRequests();
      if (PollKey() == kKeyEscape) {
        // The workers first: they may still read the base that is closed on leaving it.
        parallel.Stop();
        leave();
        StopKeys();
        ConsoleWriteLn();
        failure_code_ = tally.FailureCode();
        return;  // cancelled: Found stays false
      }
      progress.Draw(done, found);
      since_refresh = 0;
    }

    if (current.skipping) continue;
    if (failed && areas) {
      // One area's broken files end the search in that area, not the run.
      tally.FailedDuringScan(plan_.areas[static_cast<size_t>(current.area)].info, outcome.code,
                             place);
      current.skipping = true;
      continue;
    }
    if (outcome.kind == EntryOutcome::kDeletedAtSeek) {
      NoteFinished(current.area);
      continue;
    }
    running_number = Wrap(int64_t{running_number} + 1);
    if (outcome.kind == EntryOutcome::kNoMatch || outcome.kind == EntryOutcome::kDeletedAtRead) {
      ++current.counts.read;
      NoteFinished(current.area);
      continue;
    }
    if (outcome.kind != EntryOutcome::kMatch) RaiseEntry(outcome, place, entry.position);
    ++current.counts.read;
    ++current.counts.found;
    ++found;
    WriteFound(*message, running_number);
    NoteFinished(current.area);
    if (found >= max_found_) break;
  }
  parallel.Stop();  // before the base goes: workers may still read entries ahead in it
  leave();
  StopKeys();

  progress.DrawFinal(done);
  if (!silent_) {
    ConsoleWriteLn();
    ConsoleWriteLn(SummaryLine(found));
    if (areas) {
      for (const ShortStr& line : AreaSummaryLines(plan_, tally)) ConsoleWriteLn(line);
    }
  }
  found_ = found != 0;
  failure_code_ = tally.FailureCode();
  list.Close();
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
