// Marks of the three formats.
#include "app/run/base_marks.h"

#include <algorithm>

#include "squish/squish_reader.h"

namespace {
constexpr int32_t kIndexBuffer = 512;  // a mark reads single index records

// The unique id of the message at position (the index record's; 0 when it cannot be read).
uint32_t UniqueIdAt(SquishReader& base, int32_t position) {
  base.Seek(position);
  return base.UniqueId();
}

MarkReading ReadJamMark(const BaseMark& mark, const PlannedArea& area) {
  MarkReading r;
  if (mark.records > area.info.messages) {
    r.note = "the index shrank from " + std::to_string(mark.records) + " to " +
             std::to_string(area.info.messages) + " records since the last run; searched whole";
    r.rescanned = true;
  } else if (mark.base_msg_num != area.base_msg_num) {
    r.note = "BaseMsgNum changed from " + std::to_string(mark.base_msg_num) + " to " +
             std::to_string(area.base_msg_num) + " since the last run; searched whole";
    r.rescanned = true;
  } else {
    r.seen = mark.records;
  }
  return r;
}

MarkReading ReadMsgMark(const BaseMark& mark, const PlannedArea& area) {
  MarkReading r;
  if (mark.last_seen > static_cast<uint32_t>(area.info.messages)) {
    r.note = "the highest message number fell from " + std::to_string(mark.last_seen) + " to " +
             std::to_string(area.info.messages) + " since the last run; searched whole";
    r.rescanned = true;
  } else {
    r.seen = static_cast<int32_t>(mark.last_seen);
  }
  return r;
}

MarkReading ReadSquishMark(const BaseMark& mark, const PlannedArea& area) {
  MarkReading r;
  SquishReader base;
  MessageBaseOptions options;
  options.buffer_size = kIndexBuffer;
  // A base that cannot be opened now is searched whole: the scan reports why, and the mark
  // stays.
  if (!base.Open(area.info.base_path, options).ok()) return r;
  // A writer that keeps no next id leaves it 0; one that made the area again starts at 1.
  if (base.NextUniqueId() != 0 && base.NextUniqueId() <= mark.last_seen) {
    r.note = "the next UMSGID " + std::to_string(base.NextUniqueId()) + " is not past the mark " +
             std::to_string(mark.last_seen) +
             " of the last run (the area was made again); searched whole";
    r.rescanned = true;
    return r;
  }
  // The index is in the order of the unique ids: the first position whose id is past the
  // mark, found by halves.
  int32_t low = 0, high = std::min(area.info.messages, base.MessageCount());
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (UniqueIdAt(base, mid + 1) <= mark.last_seen) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  r.seen = low;
  return r;
}
}  // namespace

const char* MarkKindOf(BaseFormat format) {
  switch (format) {
    case BaseFormat::kSquish:
      return kSquishMarkKind;
    case BaseFormat::kMsgDir:
      return kMsgMarkKind;
    case BaseFormat::kJam:
      break;
  }
  return kJamMarkKind;
}

MarkReading ReadMark(const BaseMark* mark, const PlannedArea& area) {
  if (mark == nullptr) return MarkReading();
  switch (area.info.format) {
    case BaseFormat::kSquish:
      return ReadSquishMark(*mark, area);
    case BaseFormat::kMsgDir:
      return ReadMsgMark(*mark, area);
    case BaseFormat::kJam:
      break;
  }
  return ReadJamMark(*mark, area);
}

bool MoveMark(const PlannedArea& area, int32_t positions, BaseMark* mark) {
  switch (area.info.format) {
    case BaseFormat::kSquish: {
      if (positions == 0) return true;  // an empty area: every id to come is new
      SquishReader base;
      MessageBaseOptions options;
      options.buffer_size = kIndexBuffer;
      if (!base.Open(area.info.base_path, options).ok()) return false;
      const uint32_t id = UniqueIdAt(base, positions);
      if (id == 0) return false;
      mark->last_seen = id;
      return true;
    }
    case BaseFormat::kMsgDir:
      mark->last_seen = static_cast<uint32_t>(positions);
      return true;
    case BaseFormat::kJam:
      break;
  }
  mark->records = positions;
  mark->base_msg_num = area.base_msg_num;
  return true;
}
