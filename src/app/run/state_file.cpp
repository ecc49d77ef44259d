// The lock, the reading and the replacement of the state file of --new.
#include "app/run/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "lib/file_names.h"
#include "lib/file_ops.h"

namespace {
// The reason goes with the status, so that the line names it as the system gives it.
Status CantWrite(const std::string& name, int err) {
  return Status(Failure::kCantWrite, DosErrorCode(err), name, err);
}

// mkdir -p of the folder of path: each missing folder on the way is made (mode 0777 less
// the umask), as a cache folder such as ~/.cache/trawlex is on a fresh account.
Status MakeFolders(const std::string& path) {
  const std::string folder = FolderOfName(path);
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
}  // namespace

StateFile::StateFile(std::string path) : path_(std::move(path)), file_(path_) {
  (void)FollowLinks(&file_);  // a link that cannot be read: the name as given
}

StateFile::~StateFile() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

Status StateFile::Lock(const std::function<void(const std::string&)>& waiting) {
  Status made = MakeFolders(file_);
  if (!made.ok()) return made;
  const std::string name = file_ + ".lock";
  int code = 0, err = 0;
  // Not through a link: in a shared folder a planted link would make the file elsewhere.
  lock_fd_ = OpenByName(name, O_RDWR | O_CREAT | O_NOFOLLOW, &code, &err);
  if (lock_fd_ < 0) return Status(Failure::kCantWrite, code, name, err);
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
  int code = 0, open_err = 0;
  const int fd = OpenByName(path_, O_RDONLY, &code, &open_err);
  if (fd < 0) {
    if (code == kDosFileNotFound) return Status::Ok();  // no run has kept marks yet
    return Status(Failure::kCantOpen, code, path_, open_err);
  }
  char buf[65536];
  for (int64_t at = 0;;) {
    const ssize_t n = CurrentFileOps().ReadAt(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      CurrentFileOps().Close(fd);
      return Status(Failure::kCantOpen, DosErrorCode(err), path_, err);
    }
    if (n == 0) break;
    text->append(buf, static_cast<size_t>(n));
    at += n;
  }
  CurrentFileOps().Close(fd);
  return Status::Ok();
}

Status StateFile::Replace(const std::string& text) const {
  const std::string temporary = TemporaryName();
  // One left by a run that died is ours to remove (the lock is held). It is made anew and
  // never opened through a link, which could point at any file of the account.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return CantWrite(temporary, errno);
  int code = 0, open_err = 0;
  const int fd = OpenByName(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, &code, &open_err);
  if (fd < 0) return Status(Failure::kCantWrite, code, temporary, open_err);
  struct stat old;
  if (::stat(file_.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);
  const bool written = WriteAll(fd, text) && CurrentFileOps().Sync(fd) == 0;
  const int err = errno;
  const bool closed = CurrentFileOps().Close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    return CantWrite(path_, written ? errno : err);
  }
  if (::rename(temporary.c_str(), file_.c_str()) != 0) {
    const int rename_err = errno;
    ::unlink(temporary.c_str());
    return CantWrite(path_, rename_err);
  }
  SyncFolderOf(file_);  // the rename is only durable once the folder's entry is too
  return Status::Ok();
}
