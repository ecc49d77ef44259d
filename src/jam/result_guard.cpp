// File identity, destination names and the .JHR lock of the result output.
#include "jam/result_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace {
constexpr int kLockRetryMs = 100;

bool StatName(const std::string& name, struct stat* st) {
  return !name.empty() && stat(name.c_str(), st) == 0;
}

bool HeldByOther(int err) {
  return err == EACCES || err == EAGAIN;
}
}  // namespace

std::string DestinationFileName(const std::string& path, const char* upper_ext, bool lower_case) {
  std::string upper = path + upper_ext;
  std::string lower_ext(upper_ext);
  for (char& c : lower_ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string lower = path + lower_ext;
  const std::string& first = lower_case ? lower : upper;
  const std::string& second = lower_case ? upper : lower;
  struct stat st {};
  if (StatName(first, &st)) return first;
  return StatName(second, &st) ? second : first;
}

bool NamesOpenFile(const std::string& name, int fd) {
  struct stat by_name {
  }, open{};
  if (fd < 0 || !StatName(name, &by_name) || fstat(fd, &open) != 0) return false;
  return by_name.st_dev == open.st_dev && by_name.st_ino == open.st_ino;
}

bool ResultOnStandardOutput(const std::string& path) {
  if (path == kStandardStreamPath) return true;
  // A terminal or /dev/null takes the console beside the results as it always did (a cron
  // job's "/RI /dev/null >/dev/null" must stay quiet); a pipe or a file would mix them.
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) != 0 || S_ISCHR(out.st_mode)) return false;
  return NamesOpenFile(path, STDOUT_FILENO);
}

bool SameOpenFile(int a, int b) {
  struct stat sa {
  }, sb{};
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool NamesSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (!StatName(a, &sa) || !StatName(b, &sb)) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {
// F_OFD_SETLK, or F_SETLK where the kernel has no open-file-description locks.
int SetLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  lock.l_pid = 0;  // required by F_OFD_SETLK
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno != EINVAL) return -1;
  return fcntl(fd, F_SETLK, &lock);
}
}  // namespace

bool LockFirstByte(int fd, int wait_ms, const std::function<void()>& on_wait) {
  for (int waited = 0;; waited += kLockRetryMs) {
    if (SetLock(fd, F_WRLCK) == 0) return true;
    int err = errno;
    if (err == EINTR) continue;
    if (!HeldByOther(err)) return true;
    if (wait_ms != kWaitForever && waited >= wait_ms) return false;
    if (waited == 0 && on_wait) on_wait();
    usleep(kLockRetryMs * 1000);
  }
}

void UnlockFirstByte(int fd) {
  while (SetLock(fd, F_UNLCK) != 0 && errno == EINTR) {
  }
}
