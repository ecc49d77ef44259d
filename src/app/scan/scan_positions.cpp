// Reading the entries of the scan, directly or ahead of the loop.
#include "app/scan/scan_positions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "app/areas/config_words.h"
#include "app/scan/base_opener.h"
#include "app/scan/open_base.h"
#include "app/scan/parallel_scan.h"

namespace {
// A source's own reader holds its files and reads the base header: the scan reads through
// readers of its own over them.
constexpr int32_t kSourceBufferSize = 64;
// Threads that open bases ahead of the scan at most, and what an open is worth in scan
// entries when they are chosen.
constexpr int kMostOpenerThreads = 4;
constexpr int64_t kOpenWeight = 64;
constexpr size_t kMostOpenedAhead = 64;
// Positions of a range read at once by a scan on one thread.
constexpr int32_t kRunOfRange = 4096;
constexpr size_t kFilesPerBase = 3;  // .JHR, .JDX, .JDT
// Descriptors kept free beyond those open when the scan begins: what the writers and the
// libraries may still open (a copy's lock, iconv's tables).
constexpr size_t kSpareDescriptors = 16;

// Descriptors open now (those of /proc/self/fd but its own).
size_t OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  size_t n = 0;
  while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.' ? 1 : 0;
  closedir(dir);
  return n > 0 ? n - 1 : 0;
}

// The bases the read-ahead may keep open at once: as many as the descriptor limit leaves room
// for beside what is open already, at least one.
size_t BasesWithinDescriptorLimit() {
  return std::clamp<size_t>(BasesWithinDescriptorRoom(), 1, ParallelScan::kSources);
}

}  // namespace

size_t BasesWithinDescriptorRoom() {
  constexpr size_t kNoLimit = size_t{1} << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoLimit;
  const size_t used = OpenDescriptors() + kSpareDescriptors;
  const size_t cur = static_cast<size_t>(limit.rlim_cur);
  if (cur <= used) return 0;
  return std::min((cur - used) / kFilesPerBase, kNoLimit);
}

void ReserveDescriptors(size_t n) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const size_t most = limit.rlim_cur == RLIM_INFINITY ? n : static_cast<size_t>(limit.rlim_cur);
  const size_t highest = std::min(n, most) - 1;
  if (n == 0 || highest > static_cast<size_t>(std::numeric_limits<int>::max())) return;
  const int some = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (some < 0) return;
  const int high = fcntl(some, F_DUPFD_CLOEXEC, static_cast<int>(highest));
  if (high >= 0) ::close(high);
  ::close(some);
}

namespace {
// Whether the plan kept probes open for the scan: it left room for the scan's bases beside
// them then (and counting the descriptors open again would list thousands).
bool KeptProbes(const AreaPlan& plan) {
  return plan.from_list && std::any_of(plan.areas.begin(), plan.areas.end(),
                                       [](const PlannedArea& a) { return a.reader != nullptr; });
}

// The area tag of a list entry: the first word after the number (the /RI form of an area
// list run is "17<TAB>RU.LINUX").
std::string FirstWord(const std::string& rest) {
  size_t from = 0;
  while (from < rest.size() && static_cast<unsigned char>(rest[from]) <= 32) ++from;
  size_t to = from;
  while (to < rest.size() && static_cast<unsigned char>(rest[to]) > 32) ++to;
  return rest.substr(from, to - from);
}
}  // namespace

ScanPositions::ScanPositions(AreaPlan* plan, ListFile* list, int32_t list_count, int workers)
    : plan_(plan),
      list_(list),
      list_count_(list_count),
      max_open_(KeptProbes(*plan) ? std::clamp<size_t>(plan->base_room, 1, ParallelScan::kSources)
                                  : BasesWithinDescriptorLimit()),
      reported_(plan->areas.size(), false) {
  ReserveDescriptors(max_open_ * kFilesPerBase + kSpareDescriptors + 64);
  // The bases of the areas in turn whose probes were not kept are opened ahead on threads
  // (an /IF list goes from area to area in its own order: each is opened when it comes).
  if (plan->from_list && list == nullptr) {
    const int64_t to_open = std::count_if(
        plan->areas.begin(), plan->areas.end(),
        [](const PlannedArea& a) { return a.state == PlannedArea::kReady && !a.reader; });
    const int threads =
        std::min(kMostOpenerThreads, ScanWorkersFor(to_open * kOpenWeight, workers));
    // A share of the bound on open bases is theirs: the read-ahead takes the rest.
    const size_t ahead = std::clamp<size_t>(max_open_ / 4, 1, kMostOpenedAhead);
    if (to_open > 0 && threads > 0 && max_open_ > ahead) {
      max_open_ -= ahead;
      opener_ = std::make_unique<BaseOpener>(*plan, threads, ahead, kSourceBufferSize);
    }
  }
  if (plan->from_list) {
    for (const std::string& tag : plan->tags) by_tag_.emplace(UpperAscii(tag), -1);
    for (size_t k = 0; k < plan->areas.size(); ++k) {
      by_tag_[UpperAscii(plan->areas[k].info.tag)] = static_cast<int>(k);
    }
  }
}

ScanPositions::~ScanPositions() = default;

void ScanPositions::Append(ScanEntry e) {
  if (scan_ != nullptr && e.kind == ScanEntry::kPosition) scan_->Push(e.position, e.source);
  ahead_.push_back(std::move(e));
}

void ScanPositions::AppendPosition(int32_t position) {
  ScanEntry e;
  e.kind = ScanEntry::kPosition;
  e.position = position;
  e.source = next_source_ - 1;
  Append(std::move(e));
}

void ScanPositions::AppendRun(int32_t position, int32_t step, int32_t run) {
  ScanEntry e;
  e.kind = ScanEntry::kPosition;
  e.position = position;
  e.source = next_source_ - 1;
  e.run = run;
  e.step = step;
  if (scan_ != nullptr) scan_->PushRun(position, step, run, e.source);
  ahead_.push_back(e);
}

bool ScanPositions::Enter(int area) {
  PlannedArea& planned = plan_->areas[static_cast<size_t>(area)];
  ScanEntry e;
  e.area = area;
  Status failure = planned.failure;
  // An area probed while the descriptors had run out is tried once more here.
  if (planned.state == PlannedArea::kBroken && !failure.OutOfDescriptors()) {
    if (!reported_[static_cast<size_t>(area)]) {
      reported_[static_cast<size_t>(area)] = true;
      e.kind = ScanEntry::kBrokenBase;
      notes_.push_back({std::string(), failure});
      Append(std::move(e));
    }
    return false;
  }
  Source source{area, std::move(planned.reader)};
  if (!source.reader && planned.state != PlannedArea::kBroken) {
    failure = opener_ ? opener_->Take(area, &source.reader) : OpenBase(area, &source.reader);
    if (failure.OutOfDescriptors() && ReleaseDescriptors()) {
      failure = OpenBase(area, &source.reader);
    }
    if (!failure.ok() && !failure.OutOfDescriptors()) {
      // It changed since it was probed: from now on it is a broken area.
      planned.state = PlannedArea::kBroken;
      planned.failure = failure;
      reported_[static_cast<size_t>(area)] = true;
      e.kind = ScanEntry::kBrokenBase;
      notes_.push_back({std::string(), failure});
      Append(std::move(e));
      return false;
    }
  }
  if (!failure.ok()) {
    if (!open_.empty()) {
      waiting_area_ = area;
      waiting_open_ = open_.size();
      return false;
    }
    ended_ = true;
    e.kind = ScanEntry::kOpenFailure;
    notes_.push_back({std::string(), failure});
    Append(std::move(e));
    return false;
  }
  if (open_.empty()) first_open_ = next_source_;
  open_.push_back(std::move(source));
  e.kind = ScanEntry::kEnterBase;
  e.source = next_source_++;
  if (scan_ != nullptr) scan_->SetSource(e.source, open_.back().reader.get());
  Append(std::move(e));
  current_ = area;
  taken_ = 0;
  return true;
}

Status ScanPositions::OpenBase(int area, std::unique_ptr<MessageBase>* reader) const {
  const PlannedArea& planned = plan_->areas[static_cast<size_t>(area)];
  return OpenMessageBase(planned.format, planned.info.base_path,
                         BaseOptionsOf(planned, *plan_, kSourceBufferSize), reader);
}

bool ScanPositions::ReleaseDescriptors() {
  bool any = false;
  if (opener_) {
    opener_.reset();  // closes what it opened ahead
    any = true;
  }
  if (probes_released_) return any;
  probes_released_ = true;
  for (PlannedArea& planned : plan_->areas) {
    if (!planned.reader) continue;
    planned.reader.reset();
    any = true;
  }
  return any;
}

void ScanPositions::EnterWaiting() {
  if (open_.size() >= waiting_open_) return;
  const int area = std::exchange(waiting_area_, -1);
  const bool with_entry = std::exchange(waiting_with_entry_, false);
  if (Enter(area)) {
    if (with_entry) AppendPosition(waiting_position_);
  } else if (Waiting()) {
    waiting_with_entry_ = with_entry;
  }
}

void ScanPositions::Leave() {
  ScanEntry e;
  e.kind = ScanEntry::kLeaveBase;
  e.area = current_;
  e.source = next_source_ - 1;
  Append(std::move(e));
  current_ = -1;
}

MessageBase& ScanPositions::Base(int32_t source) {
  return *open_[static_cast<size_t>(source - first_open_)].reader;
}

void ScanPositions::Close(int32_t source) {
  if (open_.empty() || source != first_open_) return;
  open_.pop_front();
  ++first_open_;
}

void ScanPositions::FillFromRanges() {
  if (current_ < 0) {
    if (next_area_ >= static_cast<int>(plan_->areas.size())) {
      ended_ = true;
      Append(ScanEntry{});
      return;
    }
    Enter(next_area_++);
    return;
  }
  const PlannedArea& area = plan_->areas[static_cast<size_t>(current_)];
  if (int64_t{taken_} + 1 > area.count) {
    Leave();
    return;
  }
  const int32_t position = Wrap(area.start + int64_t{taken_} * area.step);
  // As many as the batch being filled takes (the read-ahead looks at the room between
  // batches), or a stretch of them on one thread.
  const int32_t room = scan_ != nullptr ? scan_->RoomInBatch() : kRunOfRange;
  const int32_t run = static_cast<int32_t>(std::min<int64_t>(int64_t{area.count} - taken_, room));
  taken_ += run;
  AppendRun(position, area.step, run);
}

int ScanPositions::ListArea(const std::string& tag, bool* known) {
  if (!plan_->from_list) {
    *known = true;
    return 0;
  }
  auto it = by_tag_.find(UpperAscii(tag));
  *known = it != by_tag_.end();
  return *known ? it->second : -1;
}

void ScanPositions::FillFromList() {
  if (!plan_->from_list && next_area_ == 0) {
    next_area_ = 1;  // the one base is entered before its first entry, even with none
    Enter(0);
    return;
  }
  if (int64_t{list_read_} + 1 > list_count_ || list_->Exhausted()) {
    if (current_ >= 0) {
      Leave();
      return;
    }
    ended_ = true;
    Append(ScanEntry{});
    return;
  }
  ++list_read_;
  int32_t entry = 0;
  std::string rest;
  if (!list_->TryNextEntry(&entry, &rest)) {
    ended_ = true;
    ScanEntry bad;
    bad.kind = ScanEntry::kBad;
    Append(std::move(bad));
    return;
  }
  const std::string tag = FirstWord(rest);
  bool known = false;
  const int area = ListArea(tag, &known);
  if (!known) {
    ScanEntry e;
    e.kind = ScanEntry::kUnknownTag;
    notes_.push_back({std::to_string(entry) + (tag.empty() ? "" : " " + tag), Status::Ok()});
    Append(std::move(e));
    return;
  }
  if (area < 0) return;  // left out by the masks, of another format, or without a base yet
  const int32_t position = Wrap(int64_t{entry} + 1);
  if (area != current_) {
    if (current_ >= 0) Leave();
    if (!Enter(area)) {
      if (Waiting()) {
        waiting_with_entry_ = true;
        waiting_position_ = position;
      }
      return;
    }
  }
  AppendPosition(position);
}

void ScanPositions::Fill() {
  if (ended_) {
    Append(ScanEntry{});
  } else if (Waiting()) {
    EnterWaiting();
  } else if (list_ == nullptr) {
    FillFromRanges();
  } else {
    FillFromList();
  }
}

ScanNote ScanPositions::TakeNote() {
  ScanNote note = std::move(notes_.front());
  notes_.pop_front();
  return note;
}

ScanEntry ScanPositions::Next() {
  // A list entry passed over appends nothing. With ahead_ empty every base entered has been
  // left and closed, so an area that waits for descriptors is entered now.
  while (ahead_.empty()) {
    if (Waiting()) waiting_open_ = std::max(waiting_open_, open_.size() + 1);
    Fill();
  }
  ScanEntry& front = ahead_.front();
  if (front.run > 1) {
    ScanEntry e = front;
    e.run = 1;
    front.position = Wrap(int64_t{front.position} + front.step);
    --front.run;
    return e;
  }
  ScanEntry e = std::move(front);
  ahead_.pop_front();
  return e;
}

int32_t ScanPositions::PositionsAhead(int32_t* first, int32_t* step) const {
  if (ahead_.empty() || ahead_.front().kind != ScanEntry::kPosition) return 0;
  if (first != nullptr) *first = ahead_.front().position;
  if (step != nullptr) *step = ahead_.front().step;
  return ahead_.front().run;
}

void ScanPositions::SkipPositions(int32_t n) {
  if (n <= 0) return;
  ScanEntry& front = ahead_.front();
  if (n >= front.run) {
    ahead_.pop_front();
    return;
  }
  front.position = Wrap(int64_t{front.position} + int64_t{front.step} * n);
  front.run -= n;
}

void ScanPositions::ReadAhead() {
  if (ended_ || !scan_->WantsMore()) return;
  while (!ended_ && scan_->HasRoom() && open_.size() < max_open_) {
    if (Waiting() && open_.size() >= waiting_open_) break;
    Fill();
  }
  scan_->HandIn(ended_);
}
