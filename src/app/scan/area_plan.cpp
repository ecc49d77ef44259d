// Probing the areas of a run before the scan.
#include "app/scan/area_plan.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/areas/area_mask.h"
#include "app/scan/scan_positions.h"

namespace {
constexpr int32_t kProbeBuffer = 512;  // the probe reads the base header and the index size

const char* const kBaseExtensions[] = {".JHR", ".JDT", ".JDX", ".JLR",
                                       ".jhr", ".jdt", ".jdx", ".jlr"};

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A base the tosser has not created yet has none of its three files; one with some of them
// is a broken base.
bool NoBaseFileYet(const std::string& path) {
  for (const char* ext : {".JHR", ".JDT", ".JDX", ".jhr", ".jdt", ".jdx"}) {
    if (Exists(path + ext)) return false;
  }
  return true;
}

void Plan(PlannedArea* area, const JamReader& base, const RangeOptions& options, AreaPlan* plan) {
  const int32_t msg_count = base.MsgCount();
  area->info.messages = msg_count;
  area->base_msg_num = base.BaseMsgNum();
  ChooseRange(msg_count, options, &area->start, &area->step, &area->count);
  plan->positions += area->count < 0 ? 0 : area->count;
}
}  // namespace

void ChooseRange(int32_t msg_count, const RangeOptions& options, int32_t* start, int32_t* step,
                 int32_t* count) {
  *step = options.back ? -1 : 1;
  if (options.has_start) {
    *start = options.start;
  } else {
    *start = *step < 0 ? msg_count : 1;
  }
  if (options.has_count) {
    *count = options.count;
  } else {
    *count = *step < 0 ? *start : Wrap(int64_t{msg_count} - *start + 1);
  }
}

void StartAfterSeen(PlannedArea* area, int32_t seen, bool back, AreaPlan* plan) {
  const int32_t messages = area->info.messages;
  plan->positions -= std::max(area->count, 0);
  area->step = back ? -1 : 1;
  area->start = back ? messages : seen + 1;
  area->count = messages - seen;
  plan->positions += area->count;
}

AreaPlan SingleBasePlan(const std::string& path, std::unique_ptr<JamReader> base,
                        const RangeOptions& options) {
  AreaPlan plan;
  PlannedArea area;
  area.info.base_path = path;
  Plan(&area, *base, options, &plan);
  area.reader = std::move(base);
  plan.areas.push_back(std::move(area));
  return plan;
}

AreaPlan AreaListPlan(const AreaList& list, const std::vector<std::string>& masks,
                      const RangeOptions& options) {
  AreaPlan plan;
  plan.from_list = true;
  for (const Area& a : list) {
    plan.tags.push_back(a.tag);
    if (!AreaSelected(a.tag, masks)) continue;
    if (a.format != AreaFormat::kJam) {
      ++plan.other_formats;
      continue;
    }
    if (NoBaseFileYet(a.path)) {
      ++plan.missing;
      continue;
    }
    PlannedArea area;
    area.info.tag = a.tag;
    area.info.base_path = a.path;
    JamReader probe;
    Status opened = probe.Open(a.path, kProbeBuffer);
    if (opened.ok()) {
      Plan(&area, probe, options, &plan);
    } else if (IsEmptyJamBase(a.path)) {
      // A purged area is no failure: nothing to search in it.
      plan.empty.push_back(a);
      continue;
    } else {
      area.state = PlannedArea::kBroken;
      area.failure = opened;
    }
    plan.areas.push_back(std::move(area));
  }
  return plan;
}

std::vector<std::string> BaseFilesOf(const AreaPlan& plan) {
  std::vector<std::string> files;
  for (const PlannedArea& area : plan.areas) {
    for (const char* ext : kBaseExtensions) {
      const std::string name = area.info.base_path + ext;
      if (Exists(name)) files.push_back(name);
    }
  }
  return files;
}
