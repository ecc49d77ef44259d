// The lock, the reading and the replacement of the state file of --new.
#include "app/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "lib/file_names.h"
#include "lib/file_ops.h"

namespace {
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Status CantWrite(const std::string& name, int err) {
  return Status(Failure::kCantWrite, DosErrorCode(err), name);
}

// mkdir -p of the folder of path: each missing folder on the way is made (mode 0777 less
// the umask), as a cache folder such as ~/.cache/trawlex is on a fresh account.
Status MakeFolders(const std::string& path) {
  const std::string folder = FolderOf(path);
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return Status::Ok();
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return CantWrite(part, errno);
  }
  return Status::Ok();
}

// Writes all of text through the file layer (where tests put in a full disk).
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = CurrentFileOps().Write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The rename is only durable once the folder's entry is on disk too.
void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}
}  // namespace

StateFile::~StateFile() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

Status StateFile::Lock(const std::function<void(const std::string&)>& waiting) {
  Status made = MakeFolders(path_);
  if (!made.ok()) return made;
  const std::string name = path_ + ".lock";
  int code = 0;
  lock_fd_ = OpenByName(name, O_RDWR | O_CREAT, &code);
  if (lock_fd_ < 0) return Status(Failure::kCantWrite, code, name);
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return Status::Ok();
  if (errno != EWOULDBLOCK) return CantWrite(name, errno);
  if (waiting) waiting(name);
  int locked;
  do {
    locked = ::flock(lock_fd_, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  return locked == 0 ? Status::Ok() : CantWrite(name, errno);
}

Status StateFile::Read(std::string* text) const {
  text->clear();
  int code = 0;
  const int fd = OpenByName(path_, O_RDONLY, &code);
  if (fd < 0) {
    if (code == kDosFileNotFound) return Status::Ok();  // no run has kept marks yet
    return Status(Failure::kCantOpen, code, path_);
  }
  char buf[65536];
  for (int64_t at = 0;;) {
    const ssize_t n = CurrentFileOps().ReadAt(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      CurrentFileOps().Close(fd);
      return Status(Failure::kCantOpen, DosErrorCode(err), path_);
    }
    if (n == 0) break;
    text->append(buf, static_cast<size_t>(n));
    at += n;
  }
  CurrentFileOps().Close(fd);
  return Status::Ok();
}

Status StateFile::Replace(const std::string& text) const {
  const std::string temporary = path_ + ".tmp";
  int code = 0;
  const int fd = OpenByName(temporary, O_WRONLY | O_CREAT | O_TRUNC, &code);
  if (fd < 0) return Status(Failure::kCantWrite, code, temporary);
  struct stat old;
  if (::stat(path_.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int err = errno;
  const bool closed = CurrentFileOps().Close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    return CantWrite(path_, written ? errno : err);
  }
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    const int rename_err = errno;
    ::unlink(temporary.c_str());
    return CantWrite(path_, rename_err);
  }
  SyncFolder(path_);
  return Status::Ok();
}
