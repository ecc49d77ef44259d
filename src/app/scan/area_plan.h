// The bases a run searches, decided before the scan: the one base of /BF, or the JAM areas of
// an area list that the --area masks select, each probed once for its state and message
// count, with the range of positions the scan visits in it. Areas of other formats and areas
// whose base the tosser has not created yet are only counted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "jam/base/jam_reader.h"
#include "jam/results/result_writer.h"
#include "lib/status.h"

// /START, /MSG and /BACK, applied within each base.
struct RangeOptions {
  bool back = false;
  bool has_start = false;
  int32_t start = 0;
  bool has_count = false;
  int32_t count = 0;
};

struct PlannedArea {
  enum State : uint8_t { kReady, kBroken };
  AreaInfo info;
  State state = kReady;
  Status failure;  // why a broken base cannot be read
  int32_t start = 1, step = 1, count = 0;
  uint32_t base_msg_num = 0;          // of the base header, as probed
  std::unique_ptr<JamReader> reader;  // the base of /BF, open from the start
};

struct AreaPlan {
  bool from_list = false;          // --areas: the tags go into the results
  std::vector<PlannedArea> areas;  // the JAM areas to search, in the order of the list
  std::vector<std::string> tags;   // every tag of the list, selected or not
  int other_formats = 0;           // selected areas of other formats
  int missing = 0;                 // selected JAM areas without a base yet
  std::vector<Area> empty;         // selected JAM areas whose base holds no message
  int64_t positions = 0;           // positions of every range together
  // With --charset: the charset of messages that declare none, for every reader of the run.
  const Charset* message_charsets = nullptr;
};

// The range of positions of a base of msg_count records.
void ChooseRange(int32_t msg_count, const RangeOptions& options, int32_t* start, int32_t* step,
                 int32_t* count);

// With --new: the range of area becomes its records after the first seen ones of its index
// (the newest first with back), and the plan's positions are counted again.
void StartAfterSeen(PlannedArea* area, int32_t seen, bool back, AreaPlan* plan);

// The plan of a /BF run over the open base.
AreaPlan SingleBasePlan(const std::string& path, std::unique_ptr<JamReader> base,
                        const RangeOptions& options);
// The plan of an area list: the selected JAM areas in list order, each probed (opened and
// closed again, so a long list never holds more than a few bases open).
AreaPlan AreaListPlan(const AreaList& list, const std::vector<std::string>& masks,
                      const RangeOptions& options);

// The files of every base of the plan that exist, for the checks that no result overwrites
// them (a base with no messages yet may still gain its files during the run: it has none).
std::vector<std::string> BaseFilesOf(const AreaPlan& plan);
