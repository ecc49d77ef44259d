// File identity, destination names and the .JHR lock of the result output.
#include "jam/results/result_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "lib/file_names.h"

namespace {
constexpr int kLockRetryMs = 100;

bool StatName(const std::string& name, struct stat* st) {
  return !name.empty() && stat(name.c_str(), st) == 0;
}

bool HeldByOther(int err) {
  return err == EACCES || err == EAGAIN;
}
}  // namespace

namespace {
constexpr const char* kDestinationExtensions[] = {".JHR", ".JDT", ".JDX", ".JLR"};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether name exists as anything, also a symbolic link that leads nowhere.
bool Exists(const std::string& name) {
  struct stat st {};
  return !name.empty() && lstat(name.c_str(), &st) == 0;
}
}  // namespace

namespace {
// digits ".msg" in any case.
bool IsMessageName(const std::string& leaf) {
  const size_t dot = leaf.rfind('.');
  if (dot == std::string::npos || dot == 0 || Lower(leaf.substr(dot)) != ".msg") return false;
  for (size_t k = 0; k < dot; ++k) {
    if (!std::isdigit(static_cast<unsigned char>(leaf[k]))) return false;
  }
  return true;
}

// The path name leads to: the file itself when it exists, else its directory's with the last
// component as written.
std::string ResolvedName(const std::string& name) {
  char resolved[PATH_MAX];
  if (realpath(name.c_str(), resolved) != nullptr) return resolved;
  const size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  if (realpath(dir.c_str(), resolved) == nullptr) return name;
  return std::string(resolved) + "/" + name.substr(slash == std::string::npos ? 0 : slash + 1);
}
// Whether file, found by a name elsewhere, is a message of dir all the same: by another hard
// link in it, or where one of its message names is a symbolic link to it.
bool IsMessageOf(const struct stat& file, const std::string& dir) {
  if (!S_ISREG(file.st_mode)) return false;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (const dirent* e = readdir(listing)) {
    const bool linked = e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
    if ((e->d_ino != file.st_ino && !linked) || !IsMessageName(e->d_name)) continue;
    struct stat st {};
    if (fstatat(dirfd(listing), e->d_name, &st, 0) == 0 && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino) {
      found = true;
      break;
    }
  }
  closedir(listing);
  return found;
}
}  // namespace

bool NamesMessageFileIn(const std::string& name, const std::string& dir) {
  std::string path = name;
  if (name == kStandardStreamPath) {
    char target[PATH_MAX];
    const ssize_t n = readlink("/proc/self/fd/1", target, sizeof target - 1);
    if (n <= 0) return false;
    path.assign(target, static_cast<size_t>(n));
  }
  path = ResolvedName(path);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  struct stat in {
  }, area{}, file{};
  if (!StatName(dir, &area)) return false;
  if (IsMessageName(path.substr(slash + 1)) &&
      StatName(slash == 0 ? "/" : path.substr(0, slash), &in) && in.st_dev == area.st_dev &&
      in.st_ino == area.st_ino) {
    return true;
  }
  return StatName(path, &file) && IsMessageOf(file, dir);
}

DestinationFiles DestinationFilesOf(const std::string& path, bool lower_case) {
  for (const char* ext : kDestinationExtensions) {
    if (Exists(path + ext)) {
      lower_case = false;
      break;
    }
    if (Exists(path + Lower(ext))) {
      lower_case = true;
      break;
    }
  }
  std::string names[4];
  for (size_t k = 0; k < 4; ++k) {
    const std::string upper = path + kDestinationExtensions[k];
    const std::string lower = path + Lower(kDestinationExtensions[k]);
    if (Exists(upper)) {
      names[k] = upper;
    } else if (Exists(lower)) {
      names[k] = lower;
    } else {
      names[k] = lower_case ? lower : upper;
    }
  }
  return {names[0], names[1], names[2], names[3]};
}

bool LowerCaseBase(const std::string& base_path) {
  return !Exists(base_path + ".JHR") && Exists(base_path + ".jhr");
}

namespace {
// What a result name would write: the file when it exists; else the directory it would be
// made in and the name in it. A symbolic link that leads nowhere is followed to where the
// open would create its file.
struct ResultKey {
  bool exists = false;
  bool device = false;  // a character device
  dev_t dev = 0;
  ino_t ino = 0;
  std::string leaf;  // the name in the directory (dev, ino) when !exists
};

bool KeyOf(std::string name, ResultKey* key) {
  struct stat st {};
  if (!FollowLinks(&name)) return false;
  if (StatName(name, &st)) {
    key->exists = true;
    key->device = S_ISCHR(st.st_mode);
    key->dev = st.st_dev;
    key->ino = st.st_ino;
    return true;
  }
  // A name ending in "/" or "." is no file a result could be made as.
  const size_t slash = name.find_last_not_of('/');
  if (slash == std::string::npos || slash + 1 != name.size()) return false;
  const std::string leaf = name.substr(name.rfind('/') + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return false;
  if (!StatName(FolderOfName(name), &st)) return false;
  key->exists = false;
  key->dev = st.st_dev;
  key->ino = st.st_ino;
  key->leaf = leaf;
  return true;
}
}  // namespace

bool SameResultFile(const std::string& a, const std::string& b) {
  ResultKey ka, kb;
  if (!KeyOf(a, &ka) || !KeyOf(b, &kb)) return a == b && !a.empty();
  if (ka.exists != kb.exists || ka.dev != kb.dev || ka.ino != kb.ino) return false;
  return ka.exists ? !ka.device : ka.leaf == kb.leaf;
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

bool IdentityOfResult(const std::string& name, FileIdentity* id) {
  struct stat st {};
  const bool known =
      name == kStandardStreamPath ? fstat(STDOUT_FILENO, &st) == 0 : StatName(name, &st);
  if (known) *id = {st.st_dev, st.st_ino};
  return known;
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
