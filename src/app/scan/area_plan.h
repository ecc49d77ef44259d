// The bases a run searches, decided before the scan: the one base of /BF, or the JAM, Squish
// and *.MSG areas of an area list that the --area masks select, each probed once for its
// state and message count, with the range of positions the scan visits in it. Areas of other
// formats and areas whose base the tosser has not created yet are only counted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/areas/area.h"
#include "jam/base/message_base.h"
#include "jam/results/result_writer.h"
#include "lib/buf_file.h"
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
  AreaFormat format = AreaFormat::kJam;
  AreaKind kind = AreaKind::kUnknown;  // what the area list says it holds
  State state = kReady;
  Status failure;  // why a broken base cannot be read
  int32_t start = 1, step = 1, count = 0;
  uint32_t base_msg_num = 0;  // FirstMessageNumber of the base, as probed
  // The base open from the start: that of /BF, or the probe of an area kept for the scan.
  std::unique_ptr<MessageBase> reader;
  // The files the probe opened of a JAM base, as they were then.
  std::vector<std::pair<std::string, FileIdentity>> files;
};

// The names in a folder by their spelling in lower case (a file system may ignore case): the
// spelling found, or "" when the folder holds more than one.
using FolderNames = std::unordered_map<std::string, std::string>;

struct AreaPlan {
  bool from_list = false;          // --areas: the tags go into the results
  std::vector<PlannedArea> areas;  // the areas to search, in the order of the list
  std::vector<std::string> tags;   // every tag of the list, selected or not
  int other_formats = 0;           // selected areas of other formats
  int missing = 0;                 // selected areas without a base yet
  std::vector<Area> empty;         // selected areas whose base holds no message
  int64_t positions = 0;           // positions of every range together
  // With --charset: the charset of messages that declare none, for every reader of the run.
  const Charset* message_charsets = nullptr;
  // With probes kept open: the bases the descriptors left room for beside them.
  size_t base_room = 0;
  // The folders that hold many of the areas, listed once while they were probed.
  std::map<std::string, FolderNames> listed_folders;
};

// The options a base of the plan is opened with.
MessageBaseOptions BaseOptionsOf(const PlannedArea& area, const AreaPlan& plan,
                                 int32_t buffer_size);

// The range of positions of a base of msg_count records.
void ChooseRange(int32_t msg_count, const RangeOptions& options, int32_t* start, int32_t* step,
                 int32_t* count);

// With --new: the range of area becomes its records after the first seen ones of its index
// (the newest first with back), and the plan's positions are counted again.
void StartAfterSeen(PlannedArea* area, int32_t seen, bool back, AreaPlan* plan);

// The plan of a /BF run over the open base of that format.
AreaPlan SingleBasePlan(const std::string& path, AreaFormat format,
                        std::unique_ptr<MessageBase> base, const RangeOptions& options);
// The plan of an area list: the selected areas of the formats read in list order, each
// probed on the threads a scan would use (workers: those asked of the scan, see
// ScanWorkersFor), opened with message_charsets. The probes early in the list stay open for
// the scan, as many as the descriptors leave room for; the others are closed again, and
// opened again by the scan.
AreaPlan AreaListPlan(const AreaList& list, const std::vector<std::string>& masks,
                      const RangeOptions& options, int workers, const Charset* message_charsets);

// The files of every base of the plan that exist, for the checks that no result overwrites
// them (a base with no messages yet may still gain its files during the run: it has none).
std::vector<std::string> BaseFilesOf(const AreaPlan& plan);
// The same files by identity (sorted), for the checks of the results: the files the probes
// opened as they were opened, and the other names of each base (.JLR, the other case) that
// exist. A folder of many bases is listed once instead of asking for each name.
std::vector<FileIdentity> BaseFileIdentities(const AreaPlan& plan);
// The *.MSG directories of the plan, whose message files no result may write.
std::vector<std::string> MessageDirectoriesOf(const AreaPlan& plan);
