// Whole-file reading over a POSIX descriptor; the file layer opens it, so a missing file gets
// the same DOS-style code as everywhere else in the program.
#include "app/areas/text_lines.h"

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

std::string LineTooLongPlace(const std::string& file, int line) {
  return "Line longer than 1 MiB (" + file + ":" + std::to_string(line) + ")";
}

std::string ListTooLargePlace(const std::string& file, int line) {
  return "Area list larger than 16 MiB (" + file + ":" + std::to_string(line) + ")";
}

Status ReadTextLines(const std::string& path, std::vector<std::string>* lines,
                     FileIdentity* identity, size_t max_bytes, size_t* bytes_read) {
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
  int line = 1;            // of the byte read next
  size_t line_length = 0;  // bytes of that line before it
  Status failed;
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      for (ssize_t k = 0; k < got; ++k) {
        if (buffer[k] == '\n') {
          ++line;
          line_length = 0;
        } else if (++line_length > kMaxConfigLine + 1) {  // + 1: the CR of a CR LF
          failed = Status::RunError(kConfigLimitCode, LineTooLongPlace(path, line));
          break;
        }
      }
      if (!failed.ok()) break;
      if (bytes.size() + static_cast<size_t>(got) > max_bytes) {
        failed = Status::RunError(kConfigLimitCode, ListTooLargePlace(path, line));
        break;
      }
      bytes.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    code = DosErrorCode(errno);
    failed = Status::RunError(code, "Read of file " + path);
    break;
  }
  // A read-only descriptor has nothing left to flush; its close cannot lose data.
  ::close(fd);
  if (!failed.ok()) return failed;
  if (bytes_read != nullptr) *bytes_read = bytes.size();
  SplitLines(bytes, lines);
  return Status::Ok();
}
