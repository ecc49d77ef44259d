// Probing the areas of a run before the scan.
#include "app/scan/area_plan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "app/areas/area_mask.h"
#include "app/scan/area_probe.h"
#include "app/scan/open_base.h"
#include "app/scan/scan_positions.h"
#include "lib/file_names.h"

namespace {
// The probe reads the base header; the scan reads the files through readers of its own.
constexpr int32_t kProbeBuffer = 64;
// Each kind of file of a JAM base in upper case, then each in lower case.
constexpr size_t kExtensionKinds = 4;
const char* const kJamExtensions[] = {".JHR", ".JDT", ".JDX", ".JLR",
                                      ".jhr", ".jdt", ".jdx", ".jlr"};
// A folder that holds at least this many bases of the plan is listed once, instead of
// looking up each name of each base in it.
constexpr size_t kAreasOfListedFolder = 8;

bool IdentityByName(const std::string& path, FileIdentity* id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

bool ReadFormat(AreaFormat format) {
  return format == AreaFormat::kJam || format == AreaFormat::kSquish || format == AreaFormat::kMsg;
}

void Plan(PlannedArea* area, int32_t msg_count, BaseFormat format, uint32_t base_msg_num,
          const RangeOptions& options, AreaPlan* plan) {
  area->info.messages = msg_count;
  area->info.format = format;
  area->base_msg_num = base_msg_num;
  ChooseRange(msg_count, options, &area->start, &area->step, &area->count);
  plan->positions += area->count < 0 ? 0 : area->count;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The names of base files in a folder, or false when it cannot be listed.
bool ListFolder(const std::string& folder, FolderNames* names) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* e = readdir(dir)) {
    // Only the names of base files matter: they end in ".j" and two letters, in any case.
    const size_t n = strlen(e->d_name);
    if (n < 4 || e->d_name[n - 4] != '.' || (e->d_name[n - 3] | 0x20) != 'j') continue;
    const auto [at, added] = names->try_emplace(LowerAscii(e->d_name), e->d_name);
    if (!added) at->second.clear();  // more than one spelling
  }
  closedir(dir);
  return true;
}

// The names in the folders of paths that hold many of them.
std::map<std::string, FolderNames> ListFolders(const std::vector<std::string>& paths) {
  std::map<std::string, size_t> bases;
  for (const std::string& path : paths) ++bases[FolderOfName(path)];
  std::map<std::string, FolderNames> listed;
  for (const auto& [folder, n] : bases) {
    if (n < kAreasOfListedFolder) continue;
    FolderNames names;
    names.reserve(n * 4);
    if (ListFolder(folder, &names)) listed.emplace(folder, std::move(names));
  }
  return listed;
}

using OpenedFiles = std::vector<std::pair<std::string, FileIdentity>>;

bool Opened(const OpenedFiles& files, const std::string& name) {
  return std::any_of(files.begin(), files.end(),
                     [&name](const auto& f) { return f.first == name; });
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
  Plan(&area, base->MessageCount(), base->Format(), base->FirstMessageNumber(), options, &plan);
  area.reader = std::move(base);
  plan.areas.push_back(std::move(area));
  return plan;
}

AreaPlan AreaListPlan(const AreaList& list, const std::vector<std::string>& masks,
                      const RangeOptions& options, int workers, const Charset* message_charsets) {
  AreaPlan plan;
  plan.from_list = true;
  plan.message_charsets = message_charsets;
  std::vector<PlannedArea> read;
  std::vector<const Area*> of_list;
  std::vector<BaseToProbe> bases;
  std::vector<std::string> paths;
  for (const Area& a : list) {
    plan.tags.push_back(a.tag);
    if (!AreaSelected(a.tag, masks)) continue;
    if (!ReadFormat(a.format)) {
      ++plan.other_formats;
      continue;
    }
    PlannedArea area;
    area.info.tag = a.tag;
    area.info.base_path = a.path;
    area.format = a.format;
    area.kind = a.kind;
    bases.push_back({a.format, a.path, BaseOptionsOf(area, plan, kProbeBuffer)});
    paths.push_back(a.path);
    read.push_back(std::move(area));
    of_list.push_back(&a);
  }
  const size_t room = BasesWithinDescriptorRoom();
  const size_t keep = ProbesToKeep(room, workers);
  // The folders are listed beside the probes (for BaseFileIdentities).
  std::vector<ProbedBase> probed = ProbeBases(
      bases, keep, [&] { plan.listed_folders = ListFolders(paths); }, workers);
  plan.base_room = room - std::min(keep, bases.size());
  for (size_t k = 0; k < read.size(); ++k) {
    ProbedBase& base = probed[k];
    PlannedArea& area = read[k];
    if (base.kind == ProbedBase::kMissing) {
      ++plan.missing;
      continue;
    }
    if (base.kind == ProbedBase::kEmpty) {
      // A purged area is no failure: nothing to search in it.
      plan.empty.push_back(*of_list[k]);
      continue;
    }
    if (base.kind == ProbedBase::kReady) {
      Plan(&area, base.messages, base.format, base.base_msg_num, options, &plan);
      area.reader = std::move(base.reader);
      area.files = std::move(base.files);
    } else {
      area.state = PlannedArea::kBroken;
      area.failure = base.failure;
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

std::vector<FileIdentity> BaseFileIdentities(const AreaPlan& plan) {
  std::vector<FileIdentity> ids;
  std::string name, key;
  for (const PlannedArea& area : plan.areas) {
    if (area.format != AreaFormat::kJam) {
      // A few files of their own (a *.MSG area is protected by its folder).
      FileIdentity id;
      for (const std::string& file : BaseFilesAt(area.format, area.info.base_path)) {
        if (IdentityByName(file, &id)) ids.push_back(id);
      }
      continue;
    }
    for (const auto& [opened, id] : area.files) ids.push_back(id);
    const std::string& path = area.info.base_path;
    const auto folder = plan.listed_folders.find(FolderOfName(path));
    const FolderNames* names = folder == plan.listed_folders.end() ? nullptr : &folder->second;
    const size_t leaf_at = path.rfind('/') + 1;  // 0 without a folder
    for (size_t k = 0; k < kExtensionKinds; ++k) {
      // The folder's spelling of the kind's file, when it is listed.
      const std::string* spelling = nullptr;
      if (names != nullptr) {
        key = LowerAscii(path.substr(leaf_at)) + kJamExtensions[k + kExtensionKinds];
        const auto found = names->find(key);
        if (found == names->end()) continue;  // no file of this kind by any spelling
        spelling = &found->second;
      }
      for (const char* ext : {kJamExtensions[k], kJamExtensions[k + kExtensionKinds]}) {
        name = path + ext;
        if (Opened(area.files, name)) continue;
        // The folder holds the file by another spelling only: the name reaches it where the
        // file system ignores case, and nothing new when that file is one opened.
        if (spelling != nullptr && !spelling->empty() &&
            spelling->compare(0, std::string::npos, name, leaf_at, std::string::npos) != 0 &&
            Opened(area.files, path.substr(0, leaf_at) + *spelling)) {
          continue;
        }
        FileIdentity id;
        if (IdentityByName(name, &id)) ids.push_back(id);
      }
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}
