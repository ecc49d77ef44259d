// Reading a directory's message names with readdir, sorted once.
#include "msgdir/msg_listing.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "lib/file_names.h"

// Turns the file names of a message directory into a compact sorted list and builds the names back
// from it. NumberOf accepts or rejects a name, Read collects and sorts the accepted ones, and
// NameOf finds a number by binary search, which relies on that order. Names are not stored: the
// number and three case bits are enough, so "12.Msg" is kept as 12 with bits 1.
int32_t MsgListing::NumberOf(const char* name, uint8_t* case_bits) {
  int64_t number = 0;
  int digits = 0;
  const char* p = name;
  if (*p == '0') return 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + (*p - '0');
    if (++digits > 10 || number > INT32_MAX) return 0;
  }
  if (digits == 0 || *p++ != '.') return 0;
  static constexpr char kExt[] = "msg";
  uint8_t bits = 0;
  for (int k = 0; k < 3; ++k, ++p) {
    if (*p == kExt[k]) continue;
    if (*p != kExt[k] - 32) return 0;
    bits = static_cast<uint8_t>(bits | 1u << k);
  }
  if (*p != '\0') return 0;
  *case_bits = bits;
  return static_cast<int32_t>(number);
}

Status MsgListing::Read(int dir_fd, const std::string& path) {
  entries_.clear();
  // closedir closes the descriptor it was given, so the stream gets a duplicate and dir_fd stays
  // open.
  const int fd = dup(dir_fd);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    // Taken before close, which may change errno.
    const int code = DosErrorCode(errno);
    if (fd >= 0) close(fd);
    return Status::RunError(code, "Read of directory " + path);
  }
  // The duplicate shares its read position with dir_fd, so an earlier listing could have left it
  // at the end.
  rewinddir(dir);
  errno = 0;
  while (const dirent* e = readdir(dir)) {
    uint8_t bits = 0;
    const int32_t number = NumberOf(e->d_name, &bits);
    if (number > 0) entries_.push_back(Entry{number, bits, e->d_type == DT_REG});
    // readdir returns null both at the end and on failure; only an errno cleared before each call
    // tells them apart.
    errno = 0;
  }
  const int failed = errno;
  closedir(dir);
  if (failed != 0) {
    entries_.clear();
    return Status::RunError(DosErrorCode(failed), "Read of directory " + path);
  }
  // By number, and within one number the name that sorts first by its bytes: an upper-case
  // letter before a lower-case one, the first letter deciding first.
  const auto sort_key = [](const Entry& e) {
    // Reverses the three bits so the first letter weighs most: "Msg" (bits 1) gets 4 and "mSG"
    // (bits 6) gets 3, so "Msg" comes first.
    return (e.case_bits & 1) << 2 | (e.case_bits & 2) | (e.case_bits & 4) >> 2;
  };
  std::sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
    return a.number != b.number ? a.number < b.number : sort_key(a) > sort_key(b);
  });
  // Keeps the first entry of each number, so it must follow the sort.
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.number == b.number; }),
                 entries_.end());
  entries_.shrink_to_fit();
  return Status::Ok();
}

bool MsgListing::NameOf(int32_t number, char (&name)[kNameRoom], bool* listed_regular) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), number,
                                   [](const Entry& e, int32_t n) { return e.number < n; });
  if (it == entries_.end() || it->number != number) return false;
  // At most ten digits (31 bits), the dot and three letters.
  char digits[10];
  size_t n = 0;
  // Digits come out last first (120 gives 0, 2, 1) and are copied backwards. Listed numbers are
  // above 0, so there is at least one.
  for (uint32_t v = static_cast<uint32_t>(number); v != 0; v /= 10) {
    digits[n++] = static_cast<char>('0' + v % 10);
  }
  size_t at = 0;
  while (n > 0) name[at++] = digits[--n];
  name[at++] = '.';
  static constexpr char kExt[] = "msg";
  for (int k = 0; k < 3; ++k) {
    name[at++] = (it->case_bits & (1u << k)) != 0 ? static_cast<char>(kExt[k] - 32) : kExt[k];
  }
  name[at] = '\0';
  *listed_regular = it->regular;
  return true;
}
