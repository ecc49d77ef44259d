// The text-file reader over a POSIX descriptor with its own buffer.
#include "lib/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lib/halt.h"

namespace {
constexpr int kCtrlZ = 26;
}

int DosOpenError(int err, const ShortStr& path) {
  switch (err) {
    case ENOENT: {
      // DOS tells a missing file in an existing folder from a missing folder.
      std::string dir = path.str();
      size_t slash = dir.rfind('/');
      if (slash == std::string::npos) return 2;
      dir.resize(slash == 0 ? 1 : slash);
      struct stat st;
      return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 2 : 3;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    default:
      return 5;
  }
}

std::unique_ptr<TextReader> TextReader::Open(const ShortStr& path, int* error) {
  if (error != nullptr) *error = 0;
  if (path.empty()) return std::unique_ptr<TextReader>(new TextReader(STDIN_FILENO, path));
  int fd = ::open(path.str().c_str(), O_RDONLY | O_CLOEXEC);
  int code = 0;
  if (fd < 0) {
    code = DosOpenError(errno, path);
  } else {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      code = 5;
    }
  }
  if (code != 0) {
    if (error != nullptr) *error = code;
    return nullptr;
  }
  return std::unique_ptr<TextReader>(new TextReader(fd, path));
}

TextReader::~TextReader() {
  if (fd_ != STDIN_FILENO) ::close(fd_);
}

bool TextReader::Fill() {
  if (pos_ < len_) return true;
  if (eof_) return false;
  for (;;) {
    ssize_t got = ::read(fd_, buffer_, kBufferSize);
    if (got > 0) {
      pos_ = 0;
      len_ = static_cast<int32_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      RunError(100,
               "read of file " + (name_.empty() ? std::string("standard input") : name_.str()));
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
      if (PeekByte() == '\n') ++pos_;
      break;
    }
    if (n < ShortStr::kMaxLen) line[n++] = static_cast<char>(c);
  }
  return ShortStr(std::string_view(line, n));
}
