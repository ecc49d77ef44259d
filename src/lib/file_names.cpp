// Opening files by name on POSIX, and DOS-style error codes.
#include "lib/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "lib/file_ops.h"

namespace {

// A missing file is 2 when its directory exists and 3 when the directory itself is missing.
int MissingFileCode(const std::string& name) {
  // Trailing slashes go first, so that a/b/ is looked up in a and not in a/b; the size test keeps
  // a lone slash.
  std::string dir = name;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  size_t slash = dir.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
  } else {
    // For /x the slash is at 0 and the root itself must stay, as an empty name could not be looked
    // up; a/b becomes a.
    dir.resize(slash == 0 ? 1 : slash);
  }
  struct stat st;
  // A parent that cannot be examined for whatever reason counts as missing too.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  return kDosFileNotFound;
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

// Asks by name without opening, since opening a FIFO can block until its other end is opened. stat
// follows symbolic links, so a link to a FIFO counts; a failed stat gives false.
bool NamesStream(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0 &&
         (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
}

std::string FolderOfName(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

bool FollowLinks(std::string* name) {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit on links in a row
  std::string at = *name;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st;
    if (at.empty() || ::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *name = at;
      return true;
    }
    char target[4096];
    const ssize_t n = ::readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) == sizeof target) return false;
    const std::string to(target, static_cast<size_t>(n));
    at = to[0] == '/' ? to : FolderOfName(at) + "/" + to;
  }
  return false;
}

void SyncFolderOf(const std::string& name) {
  const int fd = ::open(FolderOfName(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)CurrentFileOps().Sync(fd);
  ::close(fd);
}

int OpenByName(const std::string& name, int flags, int* code, int* sys_error, struct stat* st) {
  int unused = 0;
  if (sys_error == nullptr) sys_error = &unused;
  int fd;
  do {
    fd = CurrentFileOps().Open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *sys_error = errno;
    *code = *sys_error == ENOENT ? MissingFileCode(name) : DosErrorCode(*sys_error);
    return -1;
  }
  // open(2) accepts a directory for reading; a directory is no file to read records from.
  struct stat own;
  if (st == nullptr) st = &own;
  const bool known = CurrentFileOps().Stat(fd, st) == 0;
  if (!known && st != &own) {
    *code = DosErrorCode(errno);
    *sys_error = 0;  // the open itself went well
    CurrentFileOps().Close(fd);
    return -1;
  }
  if (known && S_ISDIR(st->st_mode)) {
    CurrentFileOps().Close(fd);
    *code = kDosAccessDenied;
    *sys_error = EISDIR;
    return -1;
  }
  *code = kDosOk;
  *sys_error = 0;
  return fd;
}

// Codes without a text of their own, such as 6, 80, 87 and 101, give the plain "error". The texts
// are string literals, so the caller must not free them.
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
    case kDosGeneralFailure:
      return "general failure";
    case kDosDiskFull:
      return "disk full";
    default:
      return "error";
  }
}

std::string SystemErrorText(int sys_error, int code) {
  switch (sys_error) {
    case 0:
      return DosErrorText(code);
    case ENOENT:
      return code == kDosPathNotFound ? "path not found" : "file not found";
    case EACCES:
      return DosErrorText(kDosAccessDenied);
    case ENOMEM:
      return DosErrorText(kDosOutOfMemory);
    default:
      break;
  }
  // The C library's own words, the same in every locale (strerror follows LC_MESSAGES).
  const char* words = strerrordesc_np(sys_error);
  if (words == nullptr) return "system error " + std::to_string(sys_error);
  std::string text = words;
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}
