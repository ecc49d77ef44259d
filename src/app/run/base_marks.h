// The marks of --new by the format of the base: what a mark says of the base as it is now
// (the positions earlier runs have seen, or that the base must be searched whole), and the
// mark a base gets once its first positions are seen.
// - JAM: the .JDX records seen and the BaseMsgNum. An index that shrank or a BaseMsgNum that
//   changed (purged, renumbered, replaced) has the base searched whole.
// - Squish: the UMSGID of the last message seen. Unique ids only grow, so the messages past
//   the mark are those whose id is above it, wherever deletions moved them in the index; a
//   base whose next unique id is not above the mark was made again and is searched whole.
// - *.MSG: the highest message number seen; position n is message n. A highest number below
//   the mark (the area was renumbered, or its newest messages were deleted and their numbers
//   may be given again) has the area searched whole.
#pragma once

#include <cstdint>
#include <string>

#include "app/run/state_marks.h"
#include "app/scan/area_plan.h"

// The kind of mark of a base of format.
const char* MarkKindOf(BaseFormat format);

struct MarkReading {
  int32_t seen = 0;        // positions seen: the scan starts past them
  bool rescanned = false;  // the base is searched whole
  std::string note;        // why, for the console (without the area's name)
};

// What mark (nullptr: none, the base is new) says of the planned base.
MarkReading ReadMark(const BaseMark* mark, const PlannedArea& area);
// Sets the mark's values to the base's first `positions` positions seen; false
// when the base cannot tell them (a Squish index that cannot be read): the mark stays.
bool MoveMark(const PlannedArea& area, int32_t positions, BaseMark* mark);
