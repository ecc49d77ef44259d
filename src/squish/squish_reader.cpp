// Opening a Squish area and reading its messages through the index.
#include "squish/squish_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>

#include "jam/base/fts_toss.h"
#include "lib/fts_dates.h"
#include "squish/squish_records.h"

namespace {

// Opens the data and index files of a Squish area and makes the message at a given position ready
// for its JAM form. Open checks the base header and counts the index records; Seek has LoadFrame
// follow one record to its frame, check it and fill pending_ and the control and text views.
// Splitting the text waits until DueText is called, and Toss builds the JAM form from the outcome,
// so both need a Seek that succeeded. The views point into the data file's window or frame_, and
// are good only until the next message is read.
constexpr int kBadBaseCode = 4;
// The windows a reader's files grow to while the messages are read in index order (as the
// frames mostly lie): a message that fits the data window is read in place.
constexpr int32_t kDataWindow = 128 * 1024, kIndexWindow = 64 * 1024;

bool Exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

std::string LowerCase(std::string text) {
  // tolower is undefined for a negative char, so bytes above 127 pass through unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Opens base_path + ext, or with the extension in lower case when no file has that name. A
// file that cannot be opened is missing (by the upper-case name, under neither name), too
// large, or refused for the reason the system gave.
Status OpenAreaFile(const std::string& base_path, const char* ext, int32_t buffer_size,
                    std::unique_ptr<BufFile>* file, bool* lower) {
  const std::string name = base_path + ext;
  Status opened = BufFile::Open(name, OpenMode::kRead, buffer_size, file);
  *lower = false;
  // The lower-case name is tried only when the upper-case one does not exist; a file that is there
  // but cannot be opened keeps its own error.
  if (!opened.ok() && !Exists(name)) {
    opened = BufFile::Open(base_path + LowerCase(ext), OpenMode::kRead, buffer_size, file);
    *lower = true;
  }
  if (opened.ok()) return opened;
  if (opened.kind() == Failure::kTooLarge) {
    return Status(Failure::kTooLarge, kBadBaseCode, opened.place());
  }
  if (opened.sys_error() == ENOENT) return Status(Failure::kMissing, kBadBaseCode, name, ENOENT);
  return Status(Failure::kCantRead, kBadBaseCode, opened.place(), opened.sys_error());
}

FtsAddress AddressOf(const SquishAddress& a) {
  return FtsAddress{a.zone, a.net, a.node, a.point};
}

}  // namespace

std::string SquishBasePathOf(const std::string& value) {
  // Comes before any cutting: an area whose data file is "x.sqd.SQD" keeps the base path "x.sqd".
  if (HasSquishData(value)) return value;
  constexpr size_t kExtLength = 4;
  // A name that is only an extension is left whole, since "/f/.sqd" would be cut to the bare
  // folder "/f/". The size test also keeps the index from wrapping below zero.
  if (value.size() <= kExtLength || value[value.size() - kExtLength - 1] == '/') return value;
  const std::string ext = LowerCase(value.substr(value.size() - kExtLength));
  for (const char* area_ext : {".sqd", ".sqi", ".sql"}) {
    if (ext == area_ext) return value.substr(0, value.size() - kExtLength);
  }
  return value;
}

bool HasSquishData(const std::string& base_path) {
  return Exists(base_path + ".SQD") || Exists(base_path + ".sqd");
}

Status SquishReader::Open(const std::string& base_path, const MessageBaseOptions& options) {
  // The old area is let go before anything can fail. The new files are stored only after all the
  // checks, so a failed Open leaves no files and a count of 0, and Seek then returns false.
  sqd_.reset();
  sqi_.reset();
  count_ = 0;
  ForgetMessage(0);
  std::unique_ptr<BufFile> sqd, sqi;
  bool sqd_lower = false, sqi_lower = false;
  Status opened = OpenAreaFile(base_path, ".SQD", options.buffer_size, &sqd, &sqd_lower);
  if (!opened.ok()) return opened;
  opened = OpenAreaFile(base_path, ".SQI", options.buffer_size, &sqi, &sqi_lower);
  if (!opened.ok()) return opened;

  uint8_t head[kSquishBaseHeaderSize] = {};
  // After a short read the rest of head is still zero, so decoding it is defined; whole then
  // refuses the base.
  const bool whole = sqd->Read(head, kSquishBaseHeaderSize) == kSquishBaseHeaderSize;
  SquishBaseHeader base;
  DecodeSquishBaseHeader(head, &base);
  if (sqd->IsStream() || sqi->IsStream() || !whole || base.len != kSquishBaseHeaderSize) {
    return Status(Failure::kNotJamBase, kBadBaseCode, base_path);
  }
  // A partial record at the end of the index (a writer stopped in the middle) is no message.
  count_ = static_cast<int32_t>(sqi->Size() / kSquishIndexRecordSize);
  next_uid_ = base.uid;
  lower_case_ = sqd_lower;
  options_ = options;
  SetMessageCharsets(options.message_charsets);
  sqd->ReadSequentially(kDataWindow);
  sqi->ReadSequentially(kIndexWindow);
  sqd_ = std::move(sqd);
  sqi_ = std::move(sqi);
  return Status::Ok();
}

std::unique_ptr<MessageBase> SquishReader::Share(int32_t buffer_size,
                                                 std::unique_ptr<MessageBase> reuse) const {
  std::unique_ptr<SquishReader> shared = ReusedOrNew<SquishReader>(std::move(reuse));
  // A reused reader may still stand on a message of its former area, whose files are replaced just
  // below.
  shared->ForgetMessage(0);
  shared->unique_id_ = 0;
  // Both files are dereferenced, so Share may be called only on a reader whose Open succeeded.
  shared->sqd_ = BufFile::ShareOf(*sqd_, buffer_size);
  shared->sqi_ = BufFile::ShareOf(*sqi_, buffer_size);
  shared->options_ = options_;
  shared->options_.buffer_size = buffer_size;
  shared->count_ = count_;
  shared->lower_case_ = lower_case_;
  shared->next_uid_ = next_uid_;
  shared->SetMessageCharsets(options_.message_charsets);
  return shared;
}

Status SquishReader::FileStatus() const {
  // The index comes first, so its error is the one reported when both files have failed.
  for (const std::unique_ptr<BufFile>* file : {&sqi_, &sqd_}) {
    if (*file && !(*file)->ok()) return (*file)->status();
  }
  return Status::Ok();
}

std::vector<int> SquishReader::Descriptors() const {
  std::vector<int> fds;
  for (const std::unique_ptr<BufFile>* file : {&sqd_, &sqi_}) {
    if (*file) fds.push_back((*file)->Descriptor());
  }
  return fds;
}

bool SquishReader::Seek(int32_t position) {
  ForgetMessage(position - 1);
  // Reset before the range check, so that a Seek out of range does not leave the id of the message
  // before.
  unique_id_ = 0;
  if (position < 1 || position > count_ || !sqd_) return false;
  return LoadFrame(position - 1);
}

bool SquishReader::LoadFrame(int32_t index) {
  const uint8_t* rec =
      sqi_->ReadInPlace(int64_t{index} * kSquishIndexRecordSize, kSquishIndexRecordSize);
  if (rec == nullptr) return false;
  SquishIndexRecord record;
  DecodeSquishIndexRecord(rec, &record);
  // Set before the frame is checked: UniqueId gives the record's id even when the frame proves
  // unreadable and Seek returns false.
  unique_id_ = record.umsgid;

  const int64_t size = sqd_->Size();
  const int64_t at = record.ofs;
  // ofs can be close to 2^32, so the sum is made in 64 bits, where it cannot wrap round and pass.
  if (at + kSquishFrameHeaderSize > size) return false;
  const uint8_t* head = sqd_->ReadInPlace(at, kSquishFrameHeaderSize);
  if (head == nullptr) return false;
  SquishFrameHeader frame;
  DecodeSquishFrameHeader(head, &frame);
  if (!IsMessageFrame(frame)) return false;
  // The message as far as the file holds it; never more than is really there.
  const int64_t held = std::min<int64_t>(frame.msg_length, size - at - kSquishFrameHeaderSize);
  // Less than 238 bytes would not hold the message header decoded below; the upper bound is there
  // because the reads take an int32_t length.
  if (held < kSquishMessageHeaderSize || held > INT32_MAX) return false;
  // Read in place in the window; a message larger than the window can grow is copied out.
  const uint8_t* message =
      sqd_->ReadInPlace(at + kSquishFrameHeaderSize, static_cast<int32_t>(held));
  if (message == nullptr) {
    // A null pointer with the file still ok means the message did not fit the window; otherwise
    // the read itself failed.
    if (!sqd_->ok()) return false;
    frame_.resize(static_cast<size_t>(held));
    sqd_->Seek(at + kSquishFrameHeaderSize);
    if (sqd_->Read(frame_.data(), static_cast<int32_t>(held)) != held) return false;
    message = frame_.data();
  }

  SquishMessageHeader h;
  DecodeSquishMessageHeader(message, &h);
  const size_t message_size = static_cast<size_t>(held);
  const size_t control_at = kSquishMessageHeaderSize;
  // clen was checked against msg_length, but the file may hold less. With msg_length 1000, clen
  // 600 and 500 bytes held, control gets 500 - 238 = 262 bytes, text is empty and missing is 500.
  const size_t control_len = std::min<size_t>(frame.clen, message_size - control_at);
  const char* bytes = reinterpret_cast<const char*>(message);
  const std::string_view control(bytes + control_at, control_len);
  const std::string_view text(bytes + control_at + control_len,
                              message_size - control_at - control_len);
  // A NUL ends the text: whatever the file lacks lies after it.
  const int64_t missing =
      text.find('\0') != std::string_view::npos ? 0 : static_cast<int64_t>(frame.msg_length) - held;

  FtsMessage& m = pending_;
  m = FtsMessage{};
  m.from = FieldText(h.from, kSquishNameSize);
  m.to = FieldText(h.to, kSquishNameSize);
  m.subject = FieldText(h.subject, kSquishSubjectSize);
  m.orig = AddressOf(h.orig);
  m.dest = AddressOf(h.dest);
  // The binary stamp is preferred; the text date is parsed only when the stamp gives no time, and
  // 0 stands for a date neither could give.
  if (!DosDateTimeToSeconds(h.written_date, h.written_time, &m.date_written)) {
    const std::string_view ascii(reinterpret_cast<const char*>(h.ftsc_date), kSquishDateSize);
    if (!ParseFtsDate(ascii, &m.date_written)) m.date_written = 0;
  }
  if (!DosDateTimeToSeconds(h.arrived_date, h.arrived_time, &m.date_arrived)) m.date_arrived = 0;
  m.attribute = JamAttributes(h.attr, options_.kind);
  // The position in the index counted from 1, not the umsgid, so it changes when records before it
  // leave the index.
  m.number = static_cast<uint32_t>(index) + 1;
  pending_control_ = control;
  pending_text_ = text;
  pending_missing_ = missing;
  // parts_ still holds the split of an earlier message; without this reset DueText would return
  // that one's body.
  split_ = false;
  LoadLater({m.from, m.to, m.subject, m.date_written});
  return true;
}

std::string_view SquishReader::DueText() {
  if (!split_) SplitFtsText(pending_control_, pending_text_, &parts_);
  split_ = true;
  return parts_.body;
}

void SquishReader::Toss(JamForm* form) {
  // Called for its effect: it fills parts_ if nobody has asked for the text yet.
  DueText();
  TossToJam(pending_, &parts_, pending_missing_, form);
}
