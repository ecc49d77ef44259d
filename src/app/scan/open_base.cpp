// The readers of the formats behind one opening.
#include "app/scan/open_base.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "jam/base/jam_reader.h"
#include "jam/results/result_guard.h"
#include "msgdir/msg_dir_reader.h"
#include "msgdir/msg_listing.h"
#include "squish/squish_reader.h"

namespace {

constexpr int kBadBaseCode = 4;

// Both spellings are listed because a file system may tell them apart; a mixed one such as .Jhr is
// not looked for.
const char* const kJamExtensions[] = {".JHR", ".JDT", ".JDX", ".JLR",
                                      ".jhr", ".jdt", ".jdx", ".jlr"};
const char* const kSquishExtensions[] = {".SQD", ".SQI", ".SQL", ".sqd", ".sqi", ".sql"};

// Any failure of stat counts as absent, a dangling link or a folder that may not be searched
// included.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder without a message of its own that holds files of a JAM or Squish base: a sysop
// who names it meant one of those bases, not an empty *.MSG area.
bool HoldsOtherBasesOnly(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  // A folder that cannot be listed is not ruled out, so FindBaseFormat still takes it for a *.MSG
  // area.
  if (d == nullptr) return false;
  bool other = false;
  while (const dirent* e = ::readdir(d)) {
    uint8_t case_bits = 0;
    if (MsgListing::NumberOf(e->d_name, &case_bits) > 0) {
      ::closedir(d);
      return false;
    }
    const size_t n = std::strlen(e->d_name);
    // At least one character must stand before the dot: "a.jhr" (n = 5, dot at index 1) counts,
    // ".jhr" (n = 4) does not.
    if (n > 4 && e->d_name[n - 4] == '.') {
      for (const char* ext : {"jhr", "jdt", "jdx", "sqd", "sqi"}) {
        // The listing goes on after a match, since a message found later still makes the folder a
        // *.MSG area.
        if (::strcasecmp(e->d_name + n - 3, ext) == 0) other = true;
      }
    }
  }
  ::closedir(d);
  return other;
}

// Any of the files that make a base (the lastread file alone makes none).
bool AnyBaseFile(const std::string& path, std::initializer_list<const char*> extensions) {
  for (const char* ext : extensions) {
    if (Exists(path + ext)) return true;
  }
  return false;
}

bool AnyJamFile(const std::string& path) {
  return AnyBaseFile(path, {".JHR", ".JDT", ".JDX", ".jhr", ".jdt", ".jdx"});
}
bool AnySquishFile(const std::string& path) {
  return AnyBaseFile(path, {".SQD", ".SQI", ".sqd", ".sqi"});
}

// Where the file system ignores case, one file is found under both spellings and is listed twice.
template <size_t N>
std::vector<std::string> ExistingFiles(const std::string& path, const char* const (&exts)[N]) {
  std::vector<std::string> files;
  for (const char* ext : exts) {
    const std::string name = path + ext;
    if (Exists(name)) files.push_back(name);
  }
  return files;
}

}  // namespace

BaseFormat BaseFormatOf(AreaFormat format) {
  switch (format) {
    case AreaFormat::kSquish:
      return BaseFormat::kSquish;
    case AreaFormat::kMsg:
      return BaseFormat::kMsgDir;
    default:
      return BaseFormat::kJam;
  }
}

// *base is null after any failure: it is cleared first and gets the reader only once that has
// opened.
Status OpenMessageBase(AreaFormat format, const std::string& path,
                       const MessageBaseOptions& options, std::unique_ptr<MessageBase>* base) {
  base->reset();
  std::unique_ptr<MessageBase> reader;
  switch (format) {
    case AreaFormat::kJam:
      reader = std::make_unique<JamReader>();
      break;
    case AreaFormat::kSquish:
      reader = std::make_unique<SquishReader>();
      break;
    case AreaFormat::kMsg:
      reader = std::make_unique<MsgDirReader>();
      break;
    case AreaFormat::kPassthrough:
    case AreaFormat::kOther:
      return Status(Failure::kNotJamBase, kBadBaseCode, path);
  }
  Status opened = reader->Open(path, options);
  if (opened.ok()) *base = std::move(reader);
  return opened;
}

// The order decides when several fit: with both a .JHR and a .SQD file found, the base is JAM.
// When nothing fits the answer is JAM as well, so the result does not prove that a base exists.
AreaFormat FindBaseFormat(const std::string& value, std::string* base_path) {
  const std::string jam = JamBasePathOf(value);
  if (AnyJamFile(jam)) {
    *base_path = jam;
    return AreaFormat::kJam;
  }
  const std::string squish = SquishBasePathOf(value);
  if (AnySquishFile(squish)) {
    *base_path = squish;
    return AreaFormat::kSquish;
  }
  if (IsDirectory(value) && !HoldsOtherBasesOnly(value)) {
    *base_path = value;
    return AreaFormat::kMsg;
  }
  *base_path = jam;
  return AreaFormat::kJam;
}

// A single file is enough for a base to count as there, so Probe reports an incomplete one as
// broken, not missing. For *.MSG anything at the path counts, even a plain file.
bool NoBaseYet(AreaFormat format, const std::string& path) {
  switch (format) {
    case AreaFormat::kSquish:
      return !AnySquishFile(path);
    case AreaFormat::kMsg:
      return !Exists(path);
    default:
      return !AnyJamFile(path);
  }
}

// Squish and *.MSG give false unexamined, so Probe calls such a base broken when it fails to open.
bool IsEmptyBase(AreaFormat format, const std::string& path) {
  return format == AreaFormat::kJam && IsEmptyJamBase(path);
}

// A *.MSG area gives no files here; its folder comes from MessageDirectoryOf.
std::vector<std::string> BaseFilesAt(AreaFormat format, const std::string& path) {
  switch (format) {
    case AreaFormat::kJam:
      return ExistingFiles(path, kJamExtensions);
    case AreaFormat::kSquish:
      return ExistingFiles(path, kSquishExtensions);
    default:
      return {};
  }
}

bool LowerCaseNamesAt(AreaFormat format, const std::string& path) {
  if (format == AreaFormat::kJam) return LowerCaseBase(path);
  constexpr int32_t kProbeBuffer = 512;
  MessageBaseOptions options;
  options.buffer_size = kProbeBuffer;
  std::unique_ptr<MessageBase> base;
  // The open is tested first because base stays null when it fails; the answer is then false.
  return OpenMessageBase(format, path, options, &base).ok() && base->LowerCaseNames();
}

std::string MessageDirectoryOf(AreaFormat format, const std::string& path) {
  return format == AreaFormat::kMsg ? path : std::string();
}
