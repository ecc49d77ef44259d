// Reading the entries of the scan, directly or ahead of the loop.
#include "app/scan_positions.h"

#include "app/config_words.h"
#include "app/parallel_scan.h"

namespace {
// Turns the area plan into one ordered queue of marks and positions. Next takes the front of
// ahead_ and calls Fill when it is empty, while ReadAhead runs the same Fill earlier and also
// hands the positions to the parallel scan. The filling side (current_, taken_, next_source_) may
// therefore be several bases ahead of the loop that takes the entries. That loop has to keep in
// step by taking a note for each noted entry and closing each source after its leave mark.
constexpr int32_t kSourceBufferSize = 16384;

// The area tag of a list entry: the first word after the number (the /RI form of an area
// list run is "17<TAB>RU.LINUX").
std::string FirstWord(const std::string& rest) {
  size_t from = 0;
  while (from < rest.size() && static_cast<unsigned char>(rest[from]) <= 32) ++from;
  // The unsigned cast matters where char is signed: a byte above 127 would be negative there and
  // end the tag.
  size_t to = from;
  while (to < rest.size() && static_cast<unsigned char>(rest[to]) > 32) ++to;
  return rest.substr(from, to - from);
}
}  // namespace

ScanPositions::ScanPositions(AreaPlan* plan, ListFile* list, int32_t list_count)
    : plan_(plan), list_(list), list_count_(list_count), reported_(plan->areas.size(), false) {
  if (plan->from_list) {
    // Every tag of the list starts at -1, then the planned areas overwrite theirs, so an area left
    // out of the plan stays known and is passed over quietly.
    for (const std::string& tag : plan->tags) by_tag_.emplace(UpperAscii(tag), -1);
    for (size_t k = 0; k < plan->areas.size(); ++k) {
      by_tag_[UpperAscii(plan->areas[k].info.tag)] = static_cast<int>(k);
    }
  }
}

ScanPositions::~ScanPositions() = default;

void ScanPositions::Append(ScanEntry e) {
  ahead_.push_back(std::move(e));
}

bool ScanPositions::Enter(int area, ParallelScan* scan) {
  PlannedArea& planned = plan_->areas[static_cast<size_t>(area)];
  ScanEntry e;
  e.area = area;
  if (planned.state == PlannedArea::kBroken) {
    // A list may name a broken area many times; only the first time appends a mark and a note.
    if (!reported_[static_cast<size_t>(area)]) {
      reported_[static_cast<size_t>(area)] = true;
      e.kind = ScanEntry::kBrokenBase;
      notes_.push_back({std::string(), planned.failure});
      Append(std::move(e));
    }
    return false;
  }
  // The plan's reader can be taken once. When a list comes back to an area, the pointer is null
  // and the base is opened anew.
  Source source{area, std::move(planned.reader)};
  if (!source.reader) {
    source.reader = std::make_unique<JamReader>();
    source.reader->SetMessageCharsets(plan_->message_charsets);
    Status opened = source.reader->Open(planned.info.base_path, kSourceBufferSize);
    if (!opened.ok()) {
      // It changed since it was probed: from now on it is a broken area.
      planned.state = PlannedArea::kBroken;
      planned.failure = opened;
      reported_[static_cast<size_t>(area)] = true;
      e.kind = ScanEntry::kBrokenBase;
      notes_.push_back({std::string(), opened});
      Append(std::move(e));
      return false;
    }
  }
  if (open_.empty()) first_open_ = next_source_;
  open_.push_back(std::move(source));
  e.kind = ScanEntry::kEnterBase;
  e.source = next_source_++;
  if (scan != nullptr) scan->SetSource(e.source, open_.back().reader.get());
  Append(std::move(e));
  current_ = area;
  taken_ = 0;
  return true;
}

void ScanPositions::Leave() {
  ScanEntry e;
  e.kind = ScanEntry::kLeaveBase;
  e.area = current_;
  // The base stays open here, because entries of it may still wait in ahead_.
  e.source = next_source_ - 1;
  Append(std::move(e));
  current_ = -1;
}

JamReader& ScanPositions::Base(int32_t source) {
  // Sources are numbered without gaps, so with first_open_ 3, source 5 is open_[2].
  return *open_[static_cast<size_t>(source - first_open_)].reader;
}

void ScanPositions::Close(int32_t source) {
  if (open_.empty() || source != first_open_) return;
  open_.pop_front();
  ++first_open_;
}

void ScanPositions::FillFromRanges(ParallelScan* scan) {
  // Each call takes one step: start 5, step -1, count 3 gives enter, 5, 4, 3, leave over five
  // calls.
  if (current_ < 0) {
    if (next_area_ >= static_cast<int>(plan_->areas.size())) {
      ended_ = true;
      Append(ScanEntry{});
      return;
    }
    Enter(next_area_++, scan);
    return;
  }
  const PlannedArea& area = plan_->areas[static_cast<size_t>(current_)];
  if (int64_t{taken_} + 1 > area.count) {
    Leave();
    return;
  }
  ScanEntry e;
  e.kind = ScanEntry::kPosition;
  e.position = Wrap(area.start + int64_t{taken_} * area.step);
  e.source = next_source_ - 1;
  ++taken_;
  Append(std::move(e));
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

void ScanPositions::FillFromList(ParallelScan* scan) {
  if (!plan_->from_list && next_area_ == 0) {
    next_area_ = 1;  // the one base is entered before its first entry, even with none
    Enter(0, scan);
    return;
  }
  // The end takes two calls when a base is entered, first its leave mark and then kEnd.
  if (int64_t{list_read_} + 1 > list_count_ || list_->Exhausted()) {
    if (current_ >= 0) {
      Leave();
      return;
    }
    ended_ = true;
    Append(ScanEntry{});
    return;
  }
  // Entries with an unknown or passed over tag count towards the limit too.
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
  // Areas A, A, B, A make three sources, the last with its own reader. Leave goes first because it
  // needs the old current_ and source number.
  if (area != current_) {
    if (current_ >= 0) Leave();
    if (!Enter(area, scan)) return;
  }
  ScanEntry e;
  e.kind = ScanEntry::kPosition;
  // List numbers are one below positions: 17 becomes 18.
  e.position = Wrap(int64_t{entry} + 1);
  e.source = next_source_ - 1;
  Append(std::move(e));
}

void ScanPositions::Fill(ParallelScan* scan) {
  if (ended_) {
    Append(ScanEntry{});
    return;
  }
  if (list_ == nullptr) {
    FillFromRanges(scan);
  } else {
    FillFromList(scan);
  }
}

ScanNote ScanPositions::TakeNote() {
  // Notes are matched by order alone, so one left untaken would be given to the next noted entry.
  ScanNote note = std::move(notes_.front());
  notes_.pop_front();
  return note;
}

ScanEntry ScanPositions::Next() {
  while (ahead_.empty()) Fill(nullptr);  // a list entry passed over appends nothing
  ScanEntry e = std::move(ahead_.front());
  ahead_.pop_front();
  return e;
}

void ScanPositions::ReadAhead(ParallelScan& scan) {
  if (ended_ || !scan.WantsMore()) return;
  while (!ended_ && scan.HasRoom() && open_.size() < ParallelScan::kSources) {
    // One Fill may append nothing or up to three entries (leave, enter, position); only the new
    // ones are pushed.
    const size_t before = ahead_.size();
    Fill(&scan);
    for (size_t k = before; k < ahead_.size(); ++k) {
      if (ahead_[k].kind == ScanEntry::kPosition) scan.Push(ahead_[k].position, ahead_[k].source);
    }
  }
  if (ended_) scan.Flush();  // the last batch goes in however full it is
  scan.WakeWorkers();
}
