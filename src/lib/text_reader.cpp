// The text-file reader over a POSIX descriptor with its own buffer.
#include "lib/text_reader.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "lib/file_ops.h"

namespace {
// Buffered reading of a file or standard input, byte by byte or by line. Fill is the one place
// that reads the descriptor; PeekByte calls it and turns byte 26 into the end, and GetByte, AtEnd
// and ReadLine rest on PeekByte. ReadLine gives an empty text both for a blank line and at the
// end, so callers need AtEnd to tell them apart.
constexpr int kCtrlZ = 26;
}

std::unique_ptr<TextReader> TextReader::Open(const ShortStr& path, Status* status) {
  if (status != nullptr) *status = Status::Ok();
  if (path.empty()) return std::unique_ptr<TextReader>(new TextReader(STDIN_FILENO, path));
  int code = 0, sys_error = 0;
  const int fd = OpenByName(path.str(), O_RDONLY, &code, &sys_error);
  if (fd < 0) {
    if (status != nullptr) {
      *status = Status(Failure::kRunError, code, "open of file " + path.str(), sys_error);
    }
    return nullptr;
  }
  return std::unique_ptr<TextReader>(new TextReader(fd, path));
}

TextReader::TextReader(int fd, const ShortStr& name) : fd_(fd), name_(name) {}

TextReader::~TextReader() {
  if (fd_ != STDIN_FILENO) CurrentFileOps().Close(fd_);
}

bool TextReader::Fill() {
  if (pos_ < len_) return true;
  // The end is remembered, so a terminal or pipe is not read again after it.
  if (eof_) return false;
  for (;;) {
    ssize_t got = ::read(fd_, buffer_, kBufferSize);
    if (got > 0) {
      pos_ = 0;
      len_ = static_cast<int32_t>(got);
      return true;
    }
    // A signal interrupted the read before any data came; this is not a failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      status_ = Status::RunError(
          DosErrorCode(errno),
          "Read of file " + (name_.empty() ? std::string("standard input") : name_.str()));
    }
    eof_ = true;
    return false;
  }
}

int TextReader::PeekByte() {
  if (!Fill()) return -1;
  int c = buffer_[pos_];
  return c == kCtrlZ ? -1 : c;
}

int TextReader::GetByte() {
  int c = PeekByte();
  // Byte 26 is not stepped over, so the end stays the end on later calls.
  if (c >= 0) ++pos_;
  return c;
}

bool TextReader::AtEnd() {
  return PeekByte() < 0;
}

ShortStr TextReader::ReadLine() {
  char line[ShortStr::kMaxLen];
  int n = 0;
  for (;;) {
    int c = GetByte();
    if (c < 0 || c == '\n') break;
    if (c == '\r') {
      // PeekByte refills the buffer if needed, so a CR and LF split between two reads still count
      // as one line end.
      if (PeekByte() == '\n') ++pos_;
      break;
    }
    if (n < ShortStr::kMaxLen) line[n++] = static_cast<char>(c);
  }
  return ShortStr(std::string_view(line, n));
}

bool TextReader::IsRegularFile() const {
  struct stat st;
  return CurrentFileOps().Stat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}
