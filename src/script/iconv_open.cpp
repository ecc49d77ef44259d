// The one lock of the process around iconv_open and iconv_close.
#include "script/iconv_open.h"

#include <mutex>

namespace {
std::mutex& IconvLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

iconv_t OpenIconv(const char* to, const char* from) {
  std::lock_guard<std::mutex> one_at_a_time(IconvLock());
  return iconv_open(to, from);
}

void CloseIconv(iconv_t cd) {
  std::lock_guard<std::mutex> one_at_a_time(IconvLock());
  iconv_close(cd);
}
