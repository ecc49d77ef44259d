// Keeping the marks of --new across runs.
#include "app/run/new_marks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "app/areas/config_words.h"
#include "app/run/base_marks.h"
#include "jam/results/result_guard.h"

namespace {
std::string WorkingFolder() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

// "area TAG: " for an area of the list, "BASE: " for the base of /BF.
std::string NoteHead(const AreaPlan& plan, const PlannedArea& area) {
  return plan.from_list ? "area " + area.info.tag + ": " : area.info.base_path + ": ";
}

}  // namespace

// Only the folder goes through realpath; the last part is appended as given, so it need not exist
// as a file and is not followed if it is a link. A bare name such as "echo" is resolved against
// ".".
std::string AbsoluteBasePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) != nullptr) {
    const std::string real(resolved);
    // A base directly under the root has the folder "/", which is dropped here so that "/echo"
    // does not become "//echo" and miss its mark.
    return (real == "/" ? std::string() : real) + "/" + name;
  }
  if (!path.empty() && path.front() == '/') return path;
  return WorkingFolder() + "/" + path;
}

std::string NewMarks::Unusable(const std::vector<std::string>& files,
                               const std::vector<std::string>& message_dirs) const {
  const std::string& state = file_.path();
  struct stat st;
  // A state file that does not exist yet fails stat and passes this check.
  if (::stat(state.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return state + " is not a plain file; not used as the state file of --new";
  }
  for (const std::string& name : {state, file_.TemporaryName()}) {
    bool message = false;
    for (const std::string& dir : message_dirs) message = message || NamesMessageFileIn(name, dir);
    for (const std::string& other : files) {
      if (message || SameResultFile(name, other)) {
        return state +
               " is also a file of the bases, the script, a list or a result of this run; "
               "not used as the state file of --new";
      }
    }
  }
  return std::string();
}

// The text read is kept in read_text_, because Save compares against it to see whether anything
// changed.
Status NewMarks::Read(std::string* format_error) {
  Status read = file_.Read(&read_text_);
  if (!read.ok()) return read;
  if (!ParseStateText(read_text_, &marks_, format_error)) return Status::Ok();
  format_error->clear();
  return Status::Ok();
}

// Tags match whatever their ASCII case, paths only exactly. The pointer returned points into
// marks_, so it holds only until a mark is added.
BaseMark* NewMarks::Find(const char* kind, const std::string& tag, const std::string& path) {
  const std::string upper = UpperAscii(tag);
  for (BaseMark& mark : marks_) {
    if (mark.kind == kind && mark.path == path && UpperAscii(mark.tag) == upper) return &mark;
  }
  return nullptr;
}

void NewMarks::Apply(AreaPlan* plan, bool back, std::vector<std::string>* notes) {
  finished_.assign(plan->areas.size(), 0);
  paths_.clear();
  for (PlannedArea& area : plan->areas) {
    // Areas that are not ready get their path too: Save looks up paths_ by plan index.
    paths_.push_back(AbsoluteBasePath(area.info.base_path));
    if (area.state != PlannedArea::kReady) continue;
    const BaseMark* mark = Find(MarkKindOf(area.info.format), area.info.tag, paths_.back());
    const MarkReading reading = ReadMark(mark, area);
    if (!reading.note.empty()) notes->push_back(NoteHead(*plan, area) + reading.note);
    StartAfterSeen(&area, reading.seen, back, plan);
    area.info.new_range = {area.start, area.step, area.count, reading.seen, reading.rescanned};
  }
}

Status NewMarks::Save(const AreaPlan& plan) {
  // finished_ is empty until Apply has run, so without it no mark of a planned area moves.
  for (size_t k = 0; k < plan.areas.size() && k < finished_.size(); ++k) {
    const PlannedArea& area = plan.areas[k];
    if (area.state != PlannedArea::kReady) continue;
    const int64_t done = finished_[k];
    int32_t records;
    // This test comes before the one for zero: a range with nothing new has count 0 and done 0,
    // and counts as scanned to its end.
    if (done >= area.count) {
      records = area.info.messages;
    } else if (done == 0 || area.step < 0) {
      continue;  // not reached, or stopped on the way down: the records left stay new
    } else {
      // With start 101 and 30 entries finished, the mark moves to 130, and the next run begins at
      // 131.
      records = static_cast<int32_t>(area.start - 1 + done);
    }
    const char* kind = MarkKindOf(area.info.format);
    const std::string tag = plan.from_list ? area.info.tag : std::string();
    BaseMark* mark = Find(kind, tag, paths_[k]);
    BaseMark made;
    made.kind = kind;
    made.tag = tag;
    made.path = paths_[k];
    // A new mark is filled in made and joins marks_ only if MoveMark succeeds, so a failure leaves
    // no half-set mark behind.
    if (!MoveMark(area, records, mark != nullptr ? mark : &made)) continue;
    if (mark == nullptr) marks_.push_back(std::move(made));
  }
  // Whatever comes into an emptied base later is new, even past its old mark with the same
  // BaseMsgNum (an area deleted and made again by the tosser).
  for (const Area& area : plan.empty) {
    BaseMark* mark = Find(kJamMarkKind, area.tag, AbsoluteBasePath(area.path));
    // With records at 0 and the same BaseMsgNum, ReadJamMark later gives 0 positions seen, without
    // a note.
    if (mark != nullptr) mark->records = 0;
  }
  const std::string text = FormatStateText(marks_);
  if (text == read_text_) return Status::Ok();
  Status replaced = file_.Replace(text);
  // Updated only after a successful replace, so a repeated Save after a failure still tries to
  // write.
  if (replaced.ok()) read_text_ = text;
  return replaced;
}
