// Opening a *.MSG directory and reading its message files.
#include "msgdir/msg_dir_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "jam/base/fts_toss.h"
#include "lib/buf_file.h"
#include "lib/file_names.h"
#include "lib/fts_dates.h"
#include "msgdir/msg_records.h"

namespace {

constexpr int kBadBaseCode = 4;

// A failure of the program's own (no descriptor or memory left, the disk failing), not of one
// message's file.
bool IsRunFailure(int err) {
  return err == EMFILE || err == ENFILE || err == ENOMEM || err == EIO;
}

}  // namespace

MsgDirReader::~MsgDirReader() {
  Close();
}

void MsgDirReader::Close() {
  if (owns_fd_ && dir_fd_ >= 0) close(dir_fd_);
  dir_fd_ = -1;
  owns_fd_ = false;
  listing_.reset();
}

Status MsgDirReader::Open(const std::string& path, const MessageBaseOptions& options) {
  Close();
  ForgetMessage(0);
  failure_ = Status::Ok();
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return Status(Failure::kMissing, kBadBaseCode, path, ENOENT);
    if (err == ENOTDIR) return Status(Failure::kNotJamBase, kBadBaseCode, path);
    return Status(Failure::kCantRead, kBadBaseCode, path, err);
  }
  auto listing = std::make_shared<MsgListing>();
  const Status listed = listing->Read(fd, path);
  if (!listed.ok()) {
    close(fd);
    return listed;
  }
  path_ = path;
  dir_fd_ = fd;
  owns_fd_ = true;
  listing_ = std::move(listing);
  options_ = options;
  SetMessageCharsets(options.message_charsets);
  return Status::Ok();
}

std::unique_ptr<MessageBase> MsgDirReader::Share(int32_t buffer_size,
                                                 std::unique_ptr<MessageBase> reuse) const {
  std::unique_ptr<MsgDirReader> shared = ReusedOrNew<MsgDirReader>(std::move(reuse));
  shared->Close();
  shared->ForgetMessage(0);
  shared->failure_ = Status::Ok();
  shared->path_ = path_;
  shared->dir_fd_ = dir_fd_;  // this reader's, which outlives the share
  shared->listing_ = listing_;
  shared->options_ = options_;
  shared->options_.buffer_size = buffer_size;
  shared->SetMessageCharsets(options_.message_charsets);
  return shared;
}

std::vector<int> MsgDirReader::Descriptors() const {
  if (dir_fd_ < 0) return {};
  return {dir_fd_};
}

bool MsgDirReader::LowerCaseNames() const {
  return !listing_ || listing_->LowerCaseFirst();
}

bool MsgDirReader::Seek(int32_t position) {
  ForgetMessage(position - 1);
  if (dir_fd_ < 0 || position < 1 || position > MessageCount()) return false;
  return ReadFile(position) && LoadMessage(position);
}

bool MsgDirReader::ReadFile(int32_t number) {
  file_size_ = 0;
  char name[MsgListing::kNameRoom];
  bool listed_regular = false;
  if (!listing_->NameOf(number, name, &listed_regular)) return false;
  // Not blocking on a FIFO that stands under a message's name; only a regular file is read.
  const int fd = openat(dir_fd_, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (IsRunFailure(err) && failure_.ok()) {
      failure_ =
          Status(Failure::kRunError, DosErrorCode(err), "Open of file " + path_ + "/" + name, err);
    }
    return false;
  }
  const bool readable = ReadWhole(fd, name, listed_regular);
  close(fd);
  return readable && file_size_ >= static_cast<size_t>(kMsgHeaderBytes);
}

// One read into the room kept from message to message serves a message that fits it (a
// regular file reads short only at its end). A file the listing did not show as regular,
// and one that fills the first read, are looked at: only a regular file of at most
// BufFile::kMaxReadSize bytes is read, as far as its size then was.
bool MsgDirReader::ReadWhole(int fd, const char* name, bool listed_regular) {
  constexpr size_t kFirstRead = 64 * 1024;
  if (file_.size() < kFirstRead) file_.resize(kFirstRead);
  bool checked = false;
  size_t size = 0;  // of the file, once looked at
  const auto check = [&] {
    struct stat st;
    checked = true;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > BufFile::kMaxReadSize) {
      return false;
    }
    size = static_cast<size_t>(st.st_size);
    if (file_.size() < size) file_.resize(size);
    return true;
  };
  if (!listed_regular && !check()) return false;
  for (;;) {
    const size_t limit = checked ? size : kFirstRead;
    if (file_size_ == limit) {
      if (checked) return true;
      if (!check()) return false;
      continue;
    }
    const ssize_t n = read(fd, file_.data() + file_size_, limit - file_size_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Something that took a message's name after the listing (a directory, a FIFO) is no
      // message; any other failure is the run's.
      if (errno == EISDIR || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINVAL) {
        return false;
      }
      if (failure_.ok()) {
        failure_ = Status::RunError(DosErrorCode(errno), "Read of file " + path_ + "/" + name);
      }
      return false;
    }
    file_size_ += static_cast<size_t>(n);
    if (n == 0 || (!checked && file_size_ < kFirstRead)) return true;
  }
}

bool MsgDirReader::LoadMessage(int32_t number) {
  StoredMsgHeader h;
  DecodeStoredMsgHeader(file_.data(), &h);
  FtsMessage& m = pending_;
  m = FtsMessage{};
  m.from = FieldText(h.from, kMsgNameSize);
  m.to = FieldText(h.to, kMsgNameSize);
  m.subject = FieldText(h.subject, kMsgSubjectSize);
  m.orig = FtsAddress{0, h.orig_net, h.orig_node, 0};
  m.dest = FtsAddress{0, h.dest_net, h.dest_node, 0};
  if (DosDateTimeToSeconds(h.words[0], h.words[1], &m.date_written)) {
    if (!DosDateTimeToSeconds(h.words[2], h.words[3], &m.date_arrived)) m.date_arrived = 0;
  } else {
    // Older software keeps the zones and points there.
    m.dest.zone = h.words[0];
    m.orig.zone = h.words[1];
    m.dest.point = h.words[2];
    m.orig.point = h.words[3];
    const std::string_view ascii(reinterpret_cast<const char*>(h.date), kMsgDateSize);
    if (!ParseFtsDate(ascii, &m.date_written)) m.date_written = 0;
  }
  m.attribute = JamAttributes(h.attr, options_.kind);
  m.number = static_cast<uint32_t>(number);
  m.times_read = h.times_read;
  m.cost = h.cost;
  m.reply_to = h.reply;
  m.reply_first = h.next_reply;
  split_ = false;
  LoadLater({m.from, m.to, m.subject, m.date_written});
  return true;
}

std::string_view MsgDirReader::DueText() {
  if (!split_) {
    const std::string_view text(reinterpret_cast<const char*>(file_.data()) + kMsgHeaderBytes,
                                file_size_ - kMsgHeaderBytes);
    SplitFtsText(std::string_view(), text, &parts_);
  }
  split_ = true;
  return parts_.body;
}

void MsgDirReader::Toss(JamForm* form) {
  DueText();
  ApplyAddressKludges(parts_.kludges, &pending_.orig, &pending_.dest);
  ApplyMsgIdAddress(parts_.kludges, &pending_.orig);
  TossToJam(pending_, &parts_, 0, form);
}
