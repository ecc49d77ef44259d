// The copy form of the result output: every found message appended to a destination JAM
// base, its text after the selection line, its header and subfields as they were read, and an
// index record.
//
// The messages are gathered in batches and each batch is written under the lock on byte 0
// of the .JHR, taken only while it is written: lock, read the base header and the sizes of
// the files again (another program may have appended since), append the texts to the .JDT,
// the headers to the .JHR, the index records to the .JDX, flushing each before the next,
// then write the base header with the count of the complete messages, unlock. So at every
// moment the destination on disk is a valid base: its index points only at whole headers,
// and what lies past the last index record is a harmless orphan. A failed write cuts the
// three files back to where the batch began and writes the base header as it was read.
#include <utility>
#include <vector>

#include "jam/base/index_tail_check.h"
#include "jam/results/result_guard.h"
#include "jam/results/result_writer.h"
#include "lib/buf_file.h"
#include "lib/calendar.h"
#include "lib/file_names.h"

namespace {
constexpr int kNotJamBaseCode = 4;
constexpr int kLockedCode = 33;  // DOS: lock violation
// A batch ends at so many messages or text bytes, whichever comes first.
constexpr size_t kBatchMessages = 1024;
constexpr size_t kBatchBytes = size_t{4} << 20;
constexpr int kPastJamLimitCode = 101;  // as a disk that is full
// JAM offsets into the .JDT and the .JHR are 32-bit: no byte of either lies at 4 GiB or past.
constexpr int64_t kJamFileLimit = int64_t{1} << 32;

// Where the destination ended when a batch began, and the base header read then.
struct CopyMark {
  int64_t jdt = 0, jhr = 0, jdx = 0;
  BaseHeader header{};
  bool header_read = false;
};

// A found message as it will be appended; its offsets and number are set when it is written.
struct StagedMessage {
  MsgHeader header{};
  IndexRecord index{};
  std::vector<uint8_t> subfields;
  std::string text;                     // the selection line, and the text when held
  const LongText* long_text = nullptr;  // the text read from the source while it is written
  int64_t TextSize() const {
    return static_cast<int64_t>(text.size()) + (long_text != nullptr ? long_text->Size() : 0);
  }
};

class CopyWriter : public ResultWriter {
 public:
  ~CopyWriter() override { (void)Finish(); }

  Status Open(const ResultOptions& options, const ProtectedFiles& protect);
  void Write(const FoundMessage& m, int32_t ordinal) override;
  const Status& status() const override;
  Status Finish() override;

 private:
  Status OpenLocked(const std::string& jhr_name, const std::string& jdx_name,
                    const std::string& jdt_name, const std::string& jlr_name);
  Status CheckExisting(bool append, const std::string& path, const std::string& jdx_name);
  void StartNewHeader();
  // Writes the batch under the lock; a failure rolls it back.
  void Commit();
  CopyMark Reread();
  void AppendBatch(const CopyMark& mark);
  void WriteBaseHeader();
  void RollBack(const CopyMark& mark);
  // Cuts the batch before the first message that would end past what JAM offsets address.
  void CutAtJamLimit(const CopyMark& mark);

  ResultOptions options_;
  BaseHeader header_{};
  std::unique_ptr<BufFile> jdt_, jdx_, jhr_;
  std::unique_ptr<BufFile> lock_;  // the .JHR open for its lock on byte 0
  bool open_ = false;
  std::vector<StagedMessage> batch_;
  size_t batch_bytes_ = 0;
  Status failure_;     // the first failure of the output, kept past the rollback
  Status past_limit_;  // a message that would take a file past what JAM offsets address
};

Status CopyWriter::Open(const ResultOptions& options, const ProtectedFiles& protect) {
  options_ = options;
  const std::string& path = options.path;
  // All four in one case: JAM software finds a base by one spelling of its names.
  const DestinationFiles names = DestinationFilesOf(path, options.lower_case_names);
  const std::string& jdt_name = names.jdt;
  const std::string& jdx_name = names.jdx;
  const std::string& jhr_name = names.jhr;
  const std::string& jlr_name = names.jlr;
  for (const std::string* name : {&jdt_name, &jdx_name, &jhr_name, &jlr_name}) {
    Status refused = RefuseProtected(*name, protect);
    if (!refused.ok()) return refused;
    // Refused before any file is opened: a FIFO would wait for a reader, under the lock.
    if (NamesStream(*name)) return Status(Failure::kNotJamBase, kNotJamBaseCode, path);
  }
  // The lock is taken through an open file of its own, opened (without cutting it) before
  // any file of the destination is created or cut.
  Status opened = OpenOutputFile(jhr_name, true, &lock_);
  if (!opened.ok()) return opened;
  if (!LockFirstByte(lock_->Descriptor(), options.lock_wait_ms)) {
    return Status(Failure::kLocked, kLockedCode, jhr_name);
  }
  opened = OpenLocked(jhr_name, jdx_name, jdt_name, jlr_name);
  UnlockFirstByte(lock_->Descriptor());
  return opened;
}

// The part of the open that runs under the lock: the checks of an existing base, and the
// header of a new one.
Status CopyWriter::OpenLocked(const std::string& jhr_name, const std::string& jdx_name,
                              const std::string& jdt_name, const std::string& jlr_name) {
  // What the base is now: another program may have written it while this one waited.
  if (!lock_->Reload().ok()) return lock_->status();
  Status checked = CheckExisting(options_.append, options_.path, jdx_name);
  if (!checked.ok()) return checked;
  // Opened without cutting them; /NA empties them only once all three are open, so a file
  // that cannot be opened leaves the others as they were.
  for (auto [name, file] : {std::pair{&jdt_name, &jdt_}, {&jdx_name, &jdx_}, {&jhr_name, &jhr_}}) {
    Status opened = OpenOutputFile(*name, true, file);
    if (!opened.ok()) return opened;
  }
  if (!options_.append) {
    for (const std::unique_ptr<BufFile>* file : {&jdt_, &jdx_, &jhr_}) {
      if (!(*file)->Truncate(0).ok()) return (*file)->status();
    }
  }
  open_ = true;
  if (jhr_->Size() != 0) return status();
  // A new base is on disk with its header and an empty lastread file before the first
  // message; a header that does not fit leaves the files empty, as a base not yet created.
  StartNewHeader();
  if (!jhr_->Flush().ok()) {
    failure_ = jhr_->TakeFailure();
    for (const std::unique_ptr<BufFile>* file : {&jdt_, &jhr_, &jdx_}) (*file)->Truncate(0);
    return status();
  }
  std::unique_ptr<BufFile> jlr;
  Status opened = OpenOutputFile(jlr_name, true, &jlr);
  if (opened.ok()) opened = jlr->Close();
  if (!opened.ok()) failure_ = opened;
  return status();
}

// An existing destination must be a JAM base: a .JHR that begins with the signature and holds
// the whole base header. When messages are to be appended, its index must hold whole records
// and its last message a header where the index points.
Status CopyWriter::CheckExisting(bool append, const std::string& path,
                                 const std::string& jdx_name) {
  const int64_t size = lock_->Size();
  if (size == 0) return Status::Ok();
  uint8_t signature[4] = {};
  bool jam = false;
  if (size >= kBaseHeaderSize) {
    lock_->Seek(0);
    jam = lock_->Read(signature, 4) == 4 && HasJamSignature(signature);
  }
  std::unique_ptr<BufFile> jdx;
  if (jam && append) {
    const Status opened = BufFile::Open(jdx_name, OpenMode::kRead, kIndexRecordSize * 512, &jdx);
    if (opened.ok()) {
      jam = jdx->Size() % kIndexRecordSize == 0;
      if (jam) return CheckIndexTail(*lock_, *jdx, path);
    } else {
      // Headers without their index: numbering the copies from the start would give them the
      // numbers of the headers there.
      jam = !(opened.code() == kDosFileNotFound && size > kBaseHeaderSize);
    }
  }
  if (!jam) return Status(Failure::kNotJamBase, kNotJamBaseCode, path);
  return Status::Ok();
}

// A new base: its creation date is the .JHR's time stamp; no password (FFFFFFFF); numbering
// from 1. The reserved rest of the 1024-byte header is zero.
void CopyWriter::StartNewHeader() {
  header_ = BaseHeader{};
  for (int i = 0; i < 4; ++i) header_.Signature[i] = kJamSignature[i];
  header_.DateCreated = static_cast<uint32_t>(DateTimeToSeconds(LocalDateTime(jhr_->ModTime())));
  header_.ModCounter = 0;
  header_.ActiveMsgs = 0;
  header_.PasswordCRC = 0xFFFFFFFFu;
  header_.BaseMsgNum = 1;
  uint8_t raw[kBaseHeaderSize] = {};
  EncodeBaseHeader(header_, raw);
  jhr_->Write(raw, kBaseHeaderSize);
}

void CopyWriter::Write(const FoundMessage& m, int32_t /*ordinal*/) {
  if (!open_ || !status().ok()) return;
  StagedMessage staged;
  staged.header = m.header;
  // The reply links point into the source base, where they mean nothing.
  staged.header.ReplyTo = 0;
  staged.header.Reply1st = 0;
  staged.header.ReplyNext = 0;
  // A source header read without its signature must not make the copy a damaged base.
  for (int i = 0; i < 4; ++i) staged.header.Signature[i] = kJamSignature[i];
  staged.header.SubfieldLen = static_cast<uint32_t>(m.subfields.size());
  staged.index = m.index_record;
  staged.subfields = m.subfields;
  if (options_.print_kludges) staged.text = options_.header_text.str();
  staged.text += m.text;
  // A text too long to be held goes in a batch of its own, read from the source as it is
  // appended.
  if (m.long_text != nullptr) Commit();
  staged.long_text = m.long_text;
  batch_bytes_ += staged.text.size() + staged.subfields.size();
  batch_.push_back(std::move(staged));
  if (m.long_text != nullptr || batch_.size() >= kBatchMessages || batch_bytes_ >= kBatchBytes) {
    Commit();
  }
}

void CopyWriter::Commit() {
  if (!batch_.empty() && failure_.ok()) {
    LockFirstByte(lock_->Descriptor(), kWaitForever, [this] {
      if (options_.lock_waiting) options_.lock_waiting(jhr_->Name());
    });
    const CopyMark mark = Reread();
    if (status().ok()) CutAtJamLimit(mark);
    if (status().ok() && !batch_.empty()) AppendBatch(mark);
    if (status().ok()) WriteBaseHeader();
    if (!status().ok()) RollBack(mark);
    UnlockFirstByte(lock_->Descriptor());
    if (failure_.ok() && !past_limit_.ok()) failure_ = past_limit_;
  }
  batch_.clear();
  batch_bytes_ = 0;
}

// The destination as another program may have left it since the last batch.
CopyMark CopyWriter::Reread() {
  CopyMark mark;
  for (const std::unique_ptr<BufFile>* file : {&jdt_, &jhr_, &jdx_}) (*file)->Reload();
  if (!status().ok()) return mark;
  mark.jdt = jdt_->Size();
  mark.jhr = jhr_->Size();
  mark.jdx = jdx_->Size() / kIndexRecordSize * kIndexRecordSize;  // never after a partial record
  uint8_t raw[kBaseHeaderUsed] = {};
  jhr_->Seek(0);
  mark.header_read = jhr_->Read(raw, kBaseHeaderUsed) == kBaseHeaderUsed;
  if (mark.header_read) DecodeBaseHeader(raw, &header_);
  mark.header = header_;
  return mark;
}

// The batch after the mark: all texts, then all headers, then all index records, each file
// flushed before the next is written.
void CopyWriter::AppendBatch(const CopyMark& mark) {
  // The time the batch goes into the base, read once for all of it.
  const uint32_t now = static_cast<uint32_t>(ClockNow());
  jdt_->Seek(mark.jdt);
  for (StagedMessage& s : batch_) {
    s.header.DateProcessed = now;
    s.header.Offset = static_cast<uint32_t>(jdt_->Pos());
    s.header.TxtLen = static_cast<uint32_t>(s.TextSize());
    jdt_->Write(s.text);
    if (s.long_text == nullptr) continue;
    Status read = s.long_text->Read([this](std::string_view piece) { jdt_->Write(piece); });
    if (!read.ok()) {
      failure_ = std::move(read);  // rolled back by the caller
      return;
    }
  }
  if (!jdt_->Flush().ok()) return;
  // Numbers continue from the index as it is now.
  uint32_t number = header_.BaseMsgNum + static_cast<uint32_t>(mark.jdx / kIndexRecordSize);
  jhr_->Seek(mark.jhr);
  for (StagedMessage& s : batch_) {
    s.index.HdrOffset = static_cast<uint32_t>(jhr_->Pos());
    s.header.MessageNumber = number++;
    uint8_t raw_header[kMsgHeaderSize];
    EncodeMsgHeader(s.header, raw_header);
    jhr_->Write(raw_header, kMsgHeaderSize);
    jhr_->Write(s.subfields.data(), static_cast<int64_t>(s.subfields.size()));
  }
  if (!jhr_->Flush().ok()) return;
  // The window of the .JHR moves to the base header now, so that its write follows the
  // index records at once: a kill between the two leaves the count short by this batch.
  jhr_->Seek(0);
  jdx_->Seek(mark.jdx);
  for (const StagedMessage& s : batch_) {
    uint8_t raw_index[kIndexRecordSize];
    EncodeIndexRecord(s.index, raw_index);
    jdx_->Write(raw_index, kIndexRecordSize);
  }
  if (!jdx_->Flush().ok()) return;
  header_.ActiveMsgs += static_cast<uint32_t>(batch_.size());
  // The JAM format asks every writer to count its changes to the base.
  ++header_.ModCounter;
}

// A message whose text or header would end past what JAM offsets address is not copied: the
// messages of the batch before it are, and the copy then stops with the file that is full.
void CopyWriter::CutAtJamLimit(const CopyMark& mark) {
  int64_t jdt_end = mark.jdt, jhr_end = mark.jhr;
  for (size_t k = 0; k < batch_.size(); ++k) {
    jdt_end += batch_[k].TextSize();
    jhr_end += kMsgHeaderSize + static_cast<int64_t>(batch_[k].subfields.size());
    const BufFile* full = jdt_end > kJamFileLimit   ? jdt_.get()
                          : jhr_end > kJamFileLimit ? jhr_.get()
                                                    : nullptr;
    if (full == nullptr) continue;
    batch_.resize(k);
    past_limit_ = Status(Failure::kPastJamLimit, kPastJamLimitCode, full->Name());
    return;
  }
}

void CopyWriter::WriteBaseHeader() {
  uint8_t raw[kBaseHeaderUsed] = {};
  EncodeBaseHeader(header_, raw);
  jhr_->Seek(0);
  jhr_->Write(raw, kBaseHeaderUsed);
  jhr_->Flush();
}

// Cuts the three files back to where the batch began and writes the base header read then.
// The first failure stays the output's; whatever fails here is past mending and not reported.
void CopyWriter::RollBack(const CopyMark& mark) {
  if (failure_.ok()) failure_ = status();
  for (const std::unique_ptr<BufFile>* file : {&jdt_, &jhr_, &jdx_}) (void)(*file)->TakeFailure();
  jdx_->Truncate(mark.jdx);
  jhr_->Truncate(mark.jhr);
  jdt_->Truncate(mark.jdt);
  header_ = mark.header;
  if (mark.header_read && mark.jhr >= kBaseHeaderSize) WriteBaseHeader();
}

const Status& CopyWriter::status() const {
  if (!failure_.ok()) return failure_;
  for (const std::unique_ptr<BufFile>* file : {&jdt_, &jdx_, &jhr_, &lock_}) {
    if (*file && !(*file)->ok()) return (*file)->status();
  }
  return failure_;
}

Status CopyWriter::Finish() {
  if (!open_) return status();
  open_ = false;
  Commit();
  jdt_->Close();
  jdx_->Close();
  jhr_->Close();
  lock_->Close();
  return status();
}
}  // namespace

Status OpenCopyWriter(const ResultOptions& options, const ProtectedFiles& protect,
                      std::unique_ptr<ResultWriter>* out) {
  auto writer = std::make_unique<CopyWriter>();
  Status opened = writer->Open(options, protect);
  if (opened.ok()) *out = std::move(writer);
  return opened;
}
