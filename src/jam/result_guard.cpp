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

std::string DestinationFileName(const std::string& path, const char* upper_ext) {
  std::string upper = path + upper_ext;
  struct stat st {};
  if (StatName(upper, &st)) return upper;
  std::string lower_ext(upper_ext);
  for (char& c : lower_ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string lower = path + lower_ext;
  return StatName(lower, &st) ? lower : upper;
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

bool NamesStream(const std::string& name) {
  struct stat st {};
  return StatName(name, &st) &&
         (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
}

bool NamesSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (!StatName(a, &sa) || !StatName(b, &sb)) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool LockFirstByte(int fd, int wait_ms) {
  for (int waited = 0;; waited += kLockRetryMs) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    if (fcntl(fd, F_SETLK, &lock) == 0) return true;
    int err = errno;
    if (err == EINTR) continue;
    if (!HeldByOther(err)) return true;
    if (waited >= wait_ms) return false;
    usleep(kLockRetryMs * 1000);
  }
}
