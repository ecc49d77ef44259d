// Opening files by name on POSIX with DOS-style access codes and error codes.
#include "lib/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/file_ops.h"
#include "lib/halt.h"

namespace {

bool g_long_names = false;
int g_last_open_error = kDosOk;

// A missing file is 2 when its directory exists and 3 when the directory itself is missing.
int MissingFileCode(const std::string& name) {
  std::string dir = name;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  size_t slash = dir.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
  } else {
    dir.resize(slash == 0 ? 1 : slash);
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  return kDosFileNotFound;
}

void Open(LfnFileVar& file, int access_code, int32_t rec_size, int extra_flags) {
  file.rec_size = rec_size;
  file.handle = -1;
  file.open = false;
  int flags;
  switch (access_code & 7) {
    case 0:
      flags = O_RDONLY;
      break;
    case 1:
      flags = O_WRONLY;
      break;
    case 2:
      flags = O_RDWR;
      break;
    default:
      g_last_open_error = kDosInvalidAccess;
      return;
  }
  int fd;
  do {
    fd = ::open(file.name.c_str(), flags | extra_flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    g_last_open_error = err == ENOENT ? MissingFileCode(file.name) : DosErrorCode(err);
    return;
  }
  // open(2) accepts a directory for reading; a directory is no file to read records from.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    g_last_open_error = kDosAccessDenied;
    return;
  }
  file.handle = fd;
  file.open = true;
  g_last_open_error = kDosOk;
}

}  // namespace

int DosErrorCode(int errno_value) {
  switch (errno_value) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosOutOfMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EEXIST:
      return kDosFileExists;
    case EINVAL:
      return kDosInvalidParameter;
    default:
      return kDosGeneralFailure;
  }
}

void DetectLongNames() {
  g_long_names = true;
}

bool LongNamesActive() {
  return g_long_names;
}

std::unique_ptr<LfnFileVar> AllocFileVar(const ShortStr& name) {
  auto file = std::make_unique<LfnFileVar>();
  file->name = name.str();
  return file;
}

void OpenExisting(LfnFileVar& file, int access_code, int32_t rec_size) {
  Open(file, access_code, rec_size, 0);
}

void CreateTruncate(LfnFileVar& file, int access_code, int32_t rec_size) {
  Open(file, access_code, rec_size, O_CREAT | O_TRUNC);
}

int LastOpenError() {
  return g_last_open_error;
}

void CloseFileVar(std::unique_ptr<LfnFileVar>& file) {
  if (!file) return;
  if (file->open) {
    int fd = file->handle;
    file->handle = -1;
    file->open = false;
    // The descriptor is gone after close(2) even when it reports an error: never retry.
    if (CurrentFileOps().Close(fd) != 0 && errno != EINTR) {
      int code = DosErrorCode(errno);
      std::string place = "Close of file " + file->name;
      file.reset();
      RunError(code, place);
    }
  }
  file.reset();
}

void FreeFileVar(std::unique_ptr<LfnFileVar>& file) {
  file.reset();
}

const char* DosErrorText(int code) {
  switch (code) {
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyOpenFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "access denied";
    case kDosOutOfMemory:
      return "not enough memory";
    case kDosInvalidAccess:
      return "invalid access";
    case kDosGeneralFailure:
      return "general failure";
    case kDosDiskFull:
      return "disk full";
    default:
      return "error";
  }
}
