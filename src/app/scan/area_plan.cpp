// Probing the areas of a run before the scan.
#include "app/scan/area_plan.h"

#include <algorithm>

#include "app/areas/area_mask.h"
#include "app/scan/open_base.h"
#include "app/scan/scan_positions.h"

namespace {
constexpr int32_t kProbeBuffer = 512;  // the probe reads the base header and the index size

bool ReadFormat(AreaFormat format) {
  return format == AreaFormat::kJam || format == AreaFormat::kSquish || format == AreaFormat::kMsg;
}

void Plan(PlannedArea* area, const MessageBase& base, const RangeOptions& options, AreaPlan* plan) {
  const int32_t msg_count = base.MessageCount();
  area->info.messages = msg_count;
  area->info.format = base.Format();
  area->base_msg_num = base.FirstMessageNumber();
  ChooseRange(msg_count, options, &area->start, &area->step, &area->count);
  plan->positions += area->count < 0 ? 0 : area->count;
}
}  // namespace

MessageBaseOptions BaseOptionsOf(const PlannedArea& area, const AreaPlan& plan,
                                 int32_t buffer_size) {
  MessageBaseOptions options;
  options.buffer_size = buffer_size;
  options.kind = area.kind;
  options.message_charsets = plan.message_charsets;
  return options;
}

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

AreaPlan SingleBasePlan(const std::string& path, AreaFormat format,
                        std::unique_ptr<MessageBase> base, const RangeOptions& options) {
  AreaPlan plan;
  PlannedArea area;
  area.info.base_path = path;
  area.format = format;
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
    if (!ReadFormat(a.format)) {
      ++plan.other_formats;
      continue;
    }
    if (NoBaseYet(a.format, a.path)) {
      ++plan.missing;
      continue;
    }
    PlannedArea area;
    area.info.tag = a.tag;
    area.info.base_path = a.path;
    area.format = a.format;
    area.kind = a.kind;
    std::unique_ptr<MessageBase> probe;
    Status opened =
        OpenMessageBase(a.format, a.path, BaseOptionsOf(area, plan, kProbeBuffer), &probe);
    if (opened.ok()) {
      Plan(&area, *probe, options, &plan);
    } else if (IsEmptyBase(a.format, a.path)) {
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
    for (std::string& name : BaseFilesAt(area.format, area.info.base_path)) {
      files.push_back(std::move(name));
    }
  }
  return files;
}

std::vector<std::string> MessageDirectoriesOf(const AreaPlan& plan) {
  std::vector<std::string> dirs;
  for (const PlannedArea& area : plan.areas) {
    std::string dir = MessageDirectoryOf(area.format, area.info.base_path);
    if (!dir.empty()) dirs.push_back(std::move(dir));
  }
  return dirs;
}
