// Opening and checking a JAM base, positioning on a message through the index, and reading
// its header, subfields and address. Every offset and length from the files is checked
// against what the files really deliver before it is used.
#include "jam/base/jam_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "jam/base/header_stage.h"

namespace {

constexpr int kBadBaseCode = 4;

// A scan reads the base files from start to end: windows up to these sizes (a subfield area
// of kMaxSubfieldLen bytes fits whole). Every reader of a base (one per thread) has windows
// of their own: larger ones gained nothing measurable and cost every thread their size.
constexpr int32_t kTextWindow = 128 * 1024, kHeaderWindow = 128 * 1024, kIndexWindow = 64 * 1024;
static_assert(kHeaderWindow >= JamReader::kMaxSubfieldLen, "a subfield area fits a window");

bool Exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Opens base_path + ext; when no file has that name, the same name with the extension in
// lower case, as Linux tossers write it. (BufFile refuses a directory in place of a file.)
// The status of the open that counts: the lower-case one only when the upper-case file is
// missing.
Status OpenBaseFile(const std::string& base_path, const char* ext, int32_t buffer_size,
                    std::unique_ptr<BufFile>* file) {
  const std::string name = base_path + ext;
  Status opened = BufFile::Open(name, OpenMode::kRead, buffer_size, file);
  if (!opened.ok() && opened.sys_error() == ENOENT) {
    opened = BufFile::Open(base_path + LowerCase(ext), OpenMode::kRead, buffer_size, file);
  }
  return opened;
}

// A base file that cannot be opened: missing (by the upper-case name, under neither name),
// too large, or refused for the reason the system gave (by the name that was tried).
Status BaseFileFailure(const Status& opened, const std::string& base_path, const char* ext) {
  if (opened.kind() == Failure::kTooLarge) {
    return Status(Failure::kTooLarge, kBadBaseCode, opened.place());
  }
  if (opened.sys_error() == ENOENT) {
    return Status(Failure::kMissing, kBadBaseCode, base_path + ext, ENOENT);
  }
  return Status(Failure::kCantRead, kBadBaseCode, opened.place(), opened.sys_error());
}

}  // namespace

bool IsEmptyJamBase(const std::string& base_path) {
  std::unique_ptr<BufFile> jhr, jdx;
  if (!OpenBaseFile(base_path, ".JDX", 64, &jdx).ok() || jdx->Size() != 0) return false;
  if (!OpenBaseFile(base_path, ".JHR", kBaseHeaderUsed, &jhr).ok()) return false;
  uint8_t signature[4] = {};
  return jhr->Size() >= kBaseHeaderUsed && jhr->Read(signature, 4) == 4 &&
         HasJamSignature(signature);
}

std::string JamBasePathOf(const std::string& value) {
  if (Exists(value + ".JHR") || Exists(value + ".jhr")) return value;
  constexpr size_t kExtLength = 4;
  if (value.size() <= kExtLength || value[value.size() - kExtLength - 1] == '/') return value;
  const std::string ext = LowerCase(value.substr(value.size() - kExtLength));
  for (const char* base_ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    if (ext == base_ext) return value.substr(0, value.size() - kExtLength);
  }
  return value;
}

JamReader::JamReader() = default;

JamReader::~JamReader() = default;

Status JamReader::Open(const std::string& base_path, int32_t buffer_size) {
  subfield_buffer_.clear();
  subfield_buffer_.shrink_to_fit();
  subfields_ = nullptr;
  subfield_size_ = 0;
  header_ = MsgHeader{};
  index_record_ = IndexRecord{};
  jdt_.reset();
  jdx_.reset();
  jhr_.reset();

  std::unique_ptr<BufFile> jdt, jdx, jhr;
  Status opened = OpenBaseFile(base_path, ".JDT", buffer_size, &jdt);
  if (!jdt) return BaseFileFailure(opened, base_path, ".JDT");
  opened = OpenBaseFile(base_path, ".JDX", buffer_size, &jdx);
  if (!jdx) return BaseFileFailure(opened, base_path, ".JDX");
  opened = OpenBaseFile(base_path, ".JHR", buffer_size, &jhr);
  if (!jhr) return BaseFileFailure(opened, base_path, ".JHR");

  ClearMsg();
  const int64_t jdx_size = jdx->Size();
  uint8_t head[kBaseHeaderUsed] = {};
  jhr->Seek(0);
  // A .JHR too short for these fields is no base (its zero fill could pass for the signature).
  const bool whole = jhr->Read(head, kBaseHeaderUsed) == kBaseHeaderUsed;
  DecodeBaseHeader(head, &base_header_);
  // A FIFO or a device in place of a base file is no base either.
  const bool regular = !jdt->IsStream() && !jdx->IsStream() && !jhr->IsStream();
  if (!regular || !whole || !HasJamSignature(base_header_.Signature) ||
      jdx_size < kIndexRecordSize || jdx_size % kIndexRecordSize != 0) {
    return Status(Failure::kNotJamBase, kBadBaseCode, base_path);
  }
  index_count_ = static_cast<int32_t>(jdx_size / kIndexRecordSize);
  cur_index_ = 0;
  jdt->ReadSequentially(kTextWindow);
  jdx->ReadSequentially(kIndexWindow);
  jhr->ReadSequentially(kHeaderWindow);
  stretch_windows_ = false;
  jdt_ = std::move(jdt);
  jdx_ = std::move(jdx);
  jhr_ = std::move(jhr);
  return Status::Ok();
}

void JamReader::ShareBase(const JamReader& other, int32_t buffer_size) {
  // A scan still due belongs to a message of the base before: run over this base's .JDT at
  // that message's offsets it would read another text, or past the file's end.
  scan_.NewText();
  text_seek_due_ = false;
  // The windows of the base before are taken over: a worker going from area to area
  // allocates them once.
  jdt_ = BufFile::ShareOf(*other.jdt_, buffer_size, std::move(jdt_));
  jdx_ = BufFile::ShareOf(*other.jdx_, buffer_size, std::move(jdx_));
  jhr_ = BufFile::ShareOf(*other.jhr_, buffer_size, std::move(jhr_));
  stretch_windows_ = false;
  fallback_charset_ = other.fallback_charset_;
  ClearMsg();
  base_header_ = other.base_header_;
  index_count_ = other.index_count_;
  cur_index_ = 0;
  header_ = MsgHeader{};
  index_record_ = IndexRecord{};
}

Status JamReader::FirstFailure() const {
  for (const std::unique_ptr<BufFile>* file : {&jdx_, &jhr_, &jdt_}) {
    if (*file && !(*file)->ok()) return (*file)->status();
  }
  return Status::Ok();
}

std::vector<std::pair<std::string, FileIdentity>> JamReader::OpenFiles() const {
  std::vector<std::pair<std::string, FileIdentity>> files;
  for (const std::unique_ptr<BufFile>* file : {&jdx_, &jhr_, &jdt_}) {
    if (*file) files.emplace_back((*file)->Name(), (*file)->Identity());
  }
  return files;
}

std::vector<int> JamReader::Descriptors() const {
  std::vector<int> fds;
  for (const std::unique_ptr<BufFile>* file : {&jdx_, &jhr_, &jdt_}) {
    if (*file) fds.push_back((*file)->Descriptor());
  }
  return fds;
}

void JamReader::ForgetMessage() {
  scan_.NewText();  // what a scan of the message before would find is of no use now
  text_seek_due_ = false;
  ClearMsg();
  subfields_ = nullptr;  // the subfields of the message before are not this one's
  subfield_size_ = 0;
  address_due_ = false;  // its OADDRESS text lay in them
  charset_ = nullptr;
}

void JamReader::SeekMsg(int whence, int32_t n) {
  ForgetMessage();
  int64_t i = -1;
  bool valid = false;
  switch (whence) {
    case 0:
      i = static_cast<int64_t>(n) - 1;
      valid = n >= 1 && n <= index_count_;
      break;
    case 1:
      i = static_cast<int64_t>(cur_index_) + n;
      valid = i >= 0 && i < index_count_;
      break;
    case 2:
      i = static_cast<int64_t>(index_count_) - 1 + n;
      valid = n <= 0 && i >= 0;
      break;
    default:
      break;
  }
  if (!valid) {
    header_.Attribute = kAttrUnreadable;
    cur_index_ = n;
    return;
  }
  cur_index_ = static_cast<int32_t>(i);
  if (!LoadMessage(cur_index_)) header_.Attribute = kAttrUnreadable;
}

// The records are decoded where they lie in the windows of the files; only a subfield area
// larger than the window can become is copied out.
bool JamReader::LoadMessage(int32_t i) {
  const uint8_t* rec = jdx_->ReadInPlace(int64_t{i} * kIndexRecordSize, kIndexRecordSize);
  if (rec == nullptr) return false;
  DecodeIndexRecord(rec, &index_record_);
  if (index_record_.HdrOffset == kNoHeader) return false;

  const int64_t jhr_size = jhr_->Size();
  const int64_t at = index_record_.HdrOffset;
  if (at + kMsgHeaderSize > jhr_size) return false;
  const uint8_t* head = jhr_->ReadInPlace(at, kMsgHeaderSize);
  if (head == nullptr) return false;
  DecodeMsgHeader(head, &header_);

  const int32_t sub_len = static_cast<int32_t>(header_.SubfieldLen);
  if (sub_len < 0 || sub_len > kMaxSubfieldLen) return false;
  if ((header_.Attribute & kAttrDeleted) != 0) return false;
  // The limit is compared as a signed 32-bit number, as the base's own numbering wraps.
  const int32_t limit =
      static_cast<int32_t>(base_header_.BaseMsgNum + static_cast<uint32_t>(index_count_));
  if (static_cast<int32_t>(header_.MessageNumber) > limit) return false;
  // No free-memory test for TxtLen: the text is read in bounded chunks whatever it claims.

  if (at + kMsgHeaderSize + sub_len > jhr_size) return false;
  const uint8_t* area = jhr_->ReadInPlace(at + kMsgHeaderSize, sub_len);
  if (area == nullptr) {
    if (!jhr_->ok()) return false;
    if (subfield_buffer_.size() < static_cast<size_t>(sub_len)) {
      subfield_buffer_.clear();
      subfield_buffer_.resize(sub_len);
    }
    jhr_->Seek(at + kMsgHeaderSize);
    if (jhr_->Read(subfield_buffer_.data(), sub_len) != sub_len) return false;
    area = subfield_buffer_.data();
  }
  subfields_ = area;
  subfield_size_ = sub_len;

  // A text past the end of the .JDT reads as ending at once.
  const int64_t jdt_size = jdt_->Size();
  const int64_t text_at = header_.Offset;
  text_at_ = std::min(text_at, jdt_size);
  text_seek_due_ = true;
  return true;
}

void JamReader::ClearMsg() {
  RunDueScan();  // its address and file place outlive the clearing
  scan_.Clear();
  kludges_.clear();
  kludges_due_ = false;
}

bool JamReader::NextSubfield(int64_t& p, Subfield* field, bool* broken) const {
  const int64_t len = subfield_size_;
  *broken = false;
  if (p >= len) return false;
  if (p + kSubfieldHeadSize > len) {
    *broken = true;
    return false;
  }
  // LoID at 0, HiID at 2 (not looked at), DatLen at 4.
  const uint8_t* head = subfields_ + p;
  const int64_t dat_len = static_cast<int32_t>(GetLE32(head + 4));
  if (dat_len < 0 || p + kSubfieldHeadSize + dat_len > len) {
    *broken = true;
    return false;
  }
  field->kind = GetLE16(head);
  field->data = reinterpret_cast<const char*>(subfields_ + p + kSubfieldHeadSize);
  // Every subfield is taken as a text of at most 255 bytes.
  field->text_len = static_cast<int>(std::min<int64_t>(dat_len, ShortStr::kMaxLen));
  p += kSubfieldHeadSize + dat_len;
  return true;
}

int JamReader::KludgeLine(const Subfield& field, char* out) {
  const char* prefix = KludgePrefixOf(field.kind);
  if (prefix == nullptr) return -1;
  const int head = static_cast<int>(std::strlen(prefix));
  const int tail = std::min(field.text_len, ShortStr::kMaxLen - head);
  std::memcpy(out, prefix, head);
  std::memcpy(out + head, field.data, tail);
  return head + tail;
}

void JamReader::ReadMsg() {
  RunDueScan();  // a scan asked for before comes first, as it would have
  kludges_.clear();
  origin_address_ = OriginAddress{};
  address_due_ = false;
  // One at a time: a chained assignment reads back a view just stored, which stalls.
  subject_ = std::string_view();
  from_ = std::string_view();
  to_ = std::string_view();
  int64_t p = 0;
  Subfield field;
  bool broken = false;
  while (NextSubfield(p, &field, &broken)) {
    const std::string_view text(field.data, field.text_len);
    switch (field.kind) {
      case kSfOAddress:
        // Parsed when first needed: a parse sets all four numbers, so only the last
        // OADDRESS counts.
        address_text_ = text;
        address_due_ = true;
        break;
      case kSfSenderName:
        from_ = text;
        break;
      case kSfReceiverName:
        to_ = text;
        break;
      case kSfSubject:
        subject_ = text;
        break;
      default:
        break;  // the kludge lines are made from the subfields when first needed
    }
  }
  kludges_due_ = true;
  // What was taken from the subfields before a broken one stays.
  if (broken) header_.Attribute = kAttrUnreadable;
}

void JamReader::BuildDueKludges() {
  if (!kludges_due_) return;
  kludges_due_ = false;
  int64_t p = 0;
  Subfield field;
  bool broken = false;
  char line[ShortStr::kMaxLen];
  while (NextSubfield(p, &field, &broken)) {
    const int n = KludgeLine(field, line);
    if (n >= 0) kludges_.emplace_back(line, static_cast<size_t>(n));
  }
}

bool JamReader::IsDeleted() {
  return static_cast<int32_t>(header_.Attribute) < 0;
}
int32_t JamReader::ActiveMsgs() {
  return static_cast<int32_t>(base_header_.ActiveMsgs);
}

int32_t JamReader::WrittenDay() {
  const int32_t written = static_cast<int32_t>(header_.DateWritten);
  return written / 86400 * 86400;
}
int32_t JamReader::WrittenTime() {
  return static_cast<int32_t>(header_.DateWritten) % 86400;
}
int32_t JamReader::TextSize() {
  return static_cast<int32_t>(header_.TxtLen);
}

void JamReader::ParseAddress(const ShortStr& text, int pos) {
  address_due_ = false;  // the numbers set here replace any address still to be parsed
  origin_address_ = AddressAfter(text, pos);
}

int64_t JamReader::StoredTextSize() const {
  // TxtLen and Offset come from the header as they stand: the text is never read past the
  // end of the .JDT, and a negative length gives nothing.
  const int64_t length = static_cast<int32_t>(header_.TxtLen);
  const int64_t offset = header_.Offset;
  const int64_t size = jdt_->Size();
  if (length <= 0 || offset >= size) return 0;
  return std::min(length, size - offset);
}

int32_t JamReader::ReadStoredTextAt(int64_t from, char* out, int32_t n) {
  const int64_t left = StoredTextSize() - from;
  if (from < 0 || left <= 0 || n <= 0) return 0;
  jdt_->Seek(int64_t{header_.Offset} + from);
  return std::max(jdt_->Read(out, static_cast<int32_t>(std::min<int64_t>(n, left))), 0);
}

int32_t JamReader::ReadStoredText(std::string* text) {
  const int64_t left = StoredTextSize();
  const int64_t offset = header_.Offset;
  if (left <= 0) return 0;
  const size_t start = text->size();
  text->resize(start + static_cast<size_t>(left));
  jdt_->Seek(offset);
  const int32_t got = jdt_->Read(&(*text)[start], static_cast<int32_t>(left));
  text->resize(start + static_cast<size_t>(std::max(got, 0)));
  return got;
}

void JamReader::TakeMessage(FoundMessage* m, bool with_text) {
  CompleteMessage();
  m->index = cur_index_;
  m->position = cur_index_ + 1;
  m->active_msgs = static_cast<int32_t>(base_header_.ActiveMsgs);
  m->header = header_;
  m->index_record = index_record_;
  m->subfields.assign(subfields_, subfields_ + subfield_size_);
  m->from.assign(from_);
  m->to.assign(to_);
  m->subject.assign(subject_);
  m->address = origin_address_;
  m->kludges = kludges_;
  m->origin_line.assign(scan_.OriginLine().view());
  m->charset = MessageCharsetNow();
  m->quote_percent = QuotePercent();
  m->longest_run = scan_.MaxUnquotedRun();
  m->non_quote_size = scan_.NonQuoteSize();
  m->text.clear();
  m->long_text = nullptr;
  if (with_text) ReadStoredText(&m->text);
}
