// Opening the result output. Every check that can refuse the output runs before the first
// byte is written.
#include <utility>

#include "jam/result_guard.h"
#include "jam/result_writer.h"
#include "lib/buf_file.h"

namespace {
constexpr int32_t kBufferSize = 16384;
constexpr int kFileBeingReadCode = 5;  // DOS: access denied
constexpr char kStandardOutputName[] = "-";
}  // namespace

// Files are compared by device and inode, not by spelling, so a link or another path to a
// protected file is refused too. A name that does not exist yet matches nothing and passes.
Status RefuseProtected(const std::string& name, const ProtectedFiles& protect) {
  // The descriptor identifies the file actually open, even if it was renamed after opening.
  for (int fd : protect.source_descriptors) {
    if (NamesOpenFile(name, fd)) return Status(Failure::kFileBeingRead, kFileBeingReadCode, name);
  }
  for (const std::string& source : protect.source_files) {
    if (NamesSameFile(name, source))
      return Status(Failure::kFileBeingRead, kFileBeingReadCode, name);
  }
  for (const std::string& read : protect.read_files) {
    if (!read.empty() && NamesSameFile(name, read)) {
      return Status(Failure::kListFileOfRun, kFileBeingReadCode, name);
    }
  }
  return Status::Ok();
}

Status OpenOutputFile(const std::string& name, bool append, std::unique_ptr<BufFile>* out) {
  Status opened =
      BufFile::Open(name, append ? OpenMode::kAppend : OpenMode::kCreate, kBufferSize, out);
  // A failure keeps the code from the open but is reported as kCantWrite with the output's name.
  if (opened.ok()) return opened;
  return Status(Failure::kCantWrite, opened.code(), name);
}

Status OpenResultWriter(const ResultOptions& options, const ProtectedFiles& protect,
                        std::unique_ptr<ResultWriter>* out) {
  // This path returns before the check below, so protect is handed on.
  if (options.mode == kResultJamBase) return OpenCopyWriter(options, protect, out);
  std::unique_ptr<BufFile> file;
  // Only the JSON form takes "-" as standard output; in the line forms it is an ordinary file
  // name.
  if (options.mode == kResultJson && options.path == kStandardOutputName) {
    *out = MakeJsonWriter(options, BufFile::OverDescriptor(1, "standard output", kBufferSize));
    return Status::Ok();
  }
  // Must precede the open, which may create or change the file. On refusal *out stays untouched.
  Status refused = RefuseProtected(options.path, protect);
  if (!refused.ok()) return refused;
  Status opened = OpenOutputFile(options.path, options.append, &file);
  if (!opened.ok()) return opened;
  *out = options.mode == kResultJson ? MakeJsonWriter(options, std::move(file))
                                     : MakeLineWriter(options, std::move(file));
  return Status::Ok();
}
