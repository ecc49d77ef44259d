// Whole-file reading over a POSIX descriptor; the file layer opens it, so a missing file gets
// the same DOS-style code as everywhere else in the program.
#include "app/text_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/file_names.h"

namespace {

void SplitLines(const std::string& bytes, std::vector<std::string>* lines) {
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    if (end > start && bytes[end - 1] == '\r') --end;
    lines->push_back(bytes.substr(start, end - start));
    start = next;
  }
}

}  // namespace

Status ReadTextLines(const std::string& path, std::vector<std::string>* lines,
                     FileIdentity* identity) {
  lines->clear();
  int code = kDosOk, sys_error = 0;
  const int fd = OpenByName(path, O_RDONLY, &code, &sys_error);
  if (fd < 0) return Status(Failure::kRunError, code, "Open of file " + path, sys_error);
  if (identity != nullptr) {
    struct stat st;
    if (::fstat(fd, &st) == 0) {
      identity->device = static_cast<unsigned long long>(st.st_dev);
      identity->inode = static_cast<unsigned long long>(st.st_ino);
    }
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    code = DosErrorCode(errno);
    ::close(fd);
    return Status::RunError(code, "Read of file " + path);
  }
  // A read-only descriptor has nothing left to flush; its close cannot lose data.
  ::close(fd);
  SplitLines(bytes, lines);
  return Status::Ok();
}
