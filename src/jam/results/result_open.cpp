// Opening the result output. Every check that can refuse the output runs before the first
// byte is written.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "jam/results/result_guard.h"
#include "jam/results/result_writer.h"
#include "lib/buf_file.h"
#include "lib/file_names.h"

namespace {
constexpr int32_t kBufferSize = 16384;
constexpr int kFileBeingReadCode = 5;  // DOS: access denied
constexpr int kNotJamBaseCode = 4;

// Whether name (or, for "-", standard output) is the plain file open at fd (a script read
// from a terminal does not make the terminal a protected file).
bool IsOpenFile(const std::string& name, int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return name == kStandardStreamPath ? SameOpenFile(STDOUT_FILENO, fd) : NamesOpenFile(name, fd);
}

bool IsNamedFile(const std::string& name, const std::string& other) {
  if (other.empty()) return false;
  return name == kStandardStreamPath ? NamesOpenFile(other, STDOUT_FILENO)
                                     : NamesSameFile(name, other);
}

// Whether standard output is a character device (a terminal, /dev/null): it takes the
// results beside whatever else goes there.
bool OutputIsDevice() {
  struct stat st {};
  return fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

// Whether two results of the run would write one file ("-" is the file open as standard
// output).
bool OneFile(const std::string& a, const std::string& b) {
  if (a == kStandardStreamPath && b == kStandardStreamPath) return true;
  if (a == kStandardStreamPath || b == kStandardStreamPath) {
    const std::string& named = a == kStandardStreamPath ? b : a;
    return !OutputIsDevice() && NamesOpenFile(named, STDOUT_FILENO);
  }
  return SameResultFile(a, b);
}

// The names the primary output writes: its path, or each file of a destination base in both
// cases of its extension (a file of the other case beside a base is taken for one of its
// files by software that looks for that case).
std::vector<std::string> FilesWrittenBy(const ResultOptions& primary) {
  if (primary.mode != kResultJamBase) return {primary.path};
  std::vector<std::string> names;
  for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR", ".jhr", ".jdt", ".jdx", ".jlr"}) {
    names.push_back(primary.path + ext);
  }
  return names;
}

}  // namespace

Status RefuseProtected(const std::string& name, const ProtectedFiles& protect) {
  const std::string& shown = name == kStandardStreamPath ? kStandardOutputName : name;
  for (int fd : protect.source_descriptors) {
    if (IsOpenFile(name, fd)) return Status(Failure::kFileBeingRead, kFileBeingReadCode, shown);
  }
  FileIdentity named;
  if (!protect.source_files.empty() && IdentityOfResult(name, &named) &&
      std::binary_search(protect.source_files.begin(), protect.source_files.end(), named)) {
    return Status(Failure::kFileBeingRead, kFileBeingReadCode, shown);
  }
  for (const std::string& dir : protect.message_dirs) {
    if (NamesMessageFileIn(name, dir))
      return Status(Failure::kFileBeingRead, kFileBeingReadCode, shown);
  }
  for (const std::string& read : protect.read_files) {
    if (IsNamedFile(name, read)) return Status(Failure::kListFileOfRun, kFileBeingReadCode, shown);
  }
  if (IsNamedFile(name, protect.script_file) ||
      (protect.script_descriptor >= 0 && IsOpenFile(name, protect.script_descriptor))) {
    return Status(Failure::kScriptOfRun, kFileBeingReadCode, shown);
  }
  return Status::Ok();
}

Status OpenOutputFile(const std::string& name, bool append, std::unique_ptr<BufFile>* out) {
  if (name == kStandardStreamPath) {
    *out = BufFile::OverDescriptor(STDOUT_FILENO, kStandardOutputName, kBufferSize);
    return Status::Ok();
  }
  Status opened =
      BufFile::Open(name, append ? OpenMode::kAppend : OpenMode::kCreate, kBufferSize, out);
  if (opened.ok()) return opened;
  return Status(Failure::kCantWrite, opened.code(), name, opened.sys_error());
}

Status CheckSecondResultFile(const std::string& name, const ResultOptions& primary,
                             const ProtectedFiles& protect) {
  Status refused = RefuseProtected(name, protect);
  if (!refused.ok()) return refused;
  for (const std::string& other : FilesWrittenBy(primary)) {
    if (!other.empty() && OneFile(name, other)) {
      return Status(Failure::kResultOfRun, kFileBeingReadCode,
                    name == kStandardStreamPath ? kStandardOutputName : name);
    }
  }
  // A FIFO would wait here for its reader; standard output is open already.
  if (name == kStandardStreamPath || NamesStream(name)) return Status::Ok();
  std::unique_ptr<BufFile> file;
  Status opened = OpenOutputFile(name, true, &file);
  if (opened.ok()) opened = file->Close();
  return opened;
}

Status OpenResultWriter(const ResultOptions& options, const ProtectedFiles& protect,
                        std::unique_ptr<ResultWriter>* out) {
  if (options.mode == kResultJamBase) {
    // A destination base is files read back and rewritten in place: standard output cannot
    // be one (the copy refuses a FIFO or a device among its files itself).
    if (options.path == kStandardStreamPath) {
      return Status(Failure::kNotJamBase, kNotJamBaseCode, kStandardOutputName);
    }
    return OpenCopyWriter(options, protect, out);
  }
  Status refused = RefuseProtected(options.path, protect);
  if (!refused.ok()) return refused;
  std::unique_ptr<BufFile> file;
  Status opened = OpenOutputFile(options.path, options.append, &file);
  if (!opened.ok()) return opened;
  *out = options.mode == kResultJson ? MakeJsonWriter(options, std::move(file))
                                     : MakeLineWriter(options, std::move(file));
  return Status::Ok();
}
