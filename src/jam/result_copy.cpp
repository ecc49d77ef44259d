// The copy form of the result output: every found message appended to a destination JAM
// base, its text after the selection line, its header and subfields as they were read, and an
// index record.
//
// The messages are committed in batches, in the order of a JAM writer's discipline: the .JDT
// first, then the .JHR, then the .JDX, then the base header with the count of the complete
// messages. So at every moment the destination on disk is a valid base: its index points only
// at whole headers, and what lies past the last index record is a harmless orphan. A failed
// write rolls the three files back to the end of the last batch committed.
#include <sys/stat.h>

#include <utility>

#include "jam/result_guard.h"
#include "jam/result_writer.h"
#include "lib/buf_file.h"
#include "lib/calendar.h"

namespace {
constexpr int kNotJamBaseCode = 4;
constexpr int kLockedCode = 33;  // DOS: lock violation
constexpr int kPastJamLimitCode = 101;  // as a disk that is full
// JAM offsets into the .JDT and the .JHR are 32-bit: no byte of either lies at 4 GiB or past.
constexpr int64_t kJamFileLimit = int64_t{1} << 32;
// Messages of a batch. The index window (16384 bytes, 2048 records) must never fill within a
// batch: it would write index records before their headers.
constexpr int32_t kBatchMessages = 1024;

// Where the destination ends: the sizes of its files and the counts that go with them.
struct CopyMark {
  int64_t jdt = 0, jhr = 0, jdx = 0;
  uint32_t active = 0;
  int32_t index_count = 0;
};

class CopyWriter : public ResultWriter {
 public:
  ~CopyWriter() override { (void)Finish(); }

  Status Open(const ResultOptions& options, const ProtectedFiles& protect);
  void Write(const FoundMessage& m, int32_t ordinal) override;
  const Status& status() const override;
  Status Finish() override;

 private:
  Status CheckExisting(bool append, const std::string& path, const std::string& jdx_name);
  void StartNewHeader();
  // Puts the batch on disk in the order of the discipline; on a failure rolls back.
  void Commit();
  void WriteBaseHeader();
  void RollBack();
  bool StopAtJamLimit(const FoundMessage& m);
  CopyMark Here() const;

  ResultOptions options_;
  int32_t index_count_ = 0;
  BaseHeader header_{};
  std::unique_ptr<BufFile> jdt_, jdx_, jhr_;
  std::unique_ptr<BufFile> lock_;  // holds the record lock on byte 0 of the .JHR
  bool appended_ = false;
  bool open_ = false;
  int32_t in_batch_ = 0;
  CopyMark committed_;
  Status failure_;  // the first failure of the output, kept past the rollback
};

Status CopyWriter::Open(const ResultOptions& options, const ProtectedFiles& protect) {
  options_ = options;
  const std::string& path = options.path;
  const std::string jdt_name = DestinationFileName(path, ".JDT");
  const std::string jdx_name = DestinationFileName(path, ".JDX");
  const std::string jhr_name = DestinationFileName(path, ".JHR");
  for (const std::string* name : {&jdt_name, &jdx_name, &jhr_name}) {
    Status refused = RefuseProtected(*name, protect);
    if (!refused.ok()) return refused;
  }
  // The lock is held through an open file of its own, opened (without cutting it) before any
  // file of the destination is created or cut, and kept until the end: closing any other
  // descriptor of the .JHR would drop a POSIX record lock, so no other one is closed before.
  Status opened = OpenOutputFile(jhr_name, true, &lock_);
  if (!opened.ok()) return opened;
  if (!LockFirstByte(lock_->Descriptor(), options.lock_wait_ms)) {
    return Status(Failure::kLocked, kLockedCode, jhr_name);
  }
  Status checked = CheckExisting(options.append, path, jdx_name);
  if (!checked.ok()) return checked;

  for (auto [name, file] : {std::pair{&jdt_name, &jdt_}, {&jdx_name, &jdx_}, {&jhr_name, &jhr_}}) {
    opened = OpenOutputFile(*name, options.append, file);
    if (!opened.ok()) return opened;
  }
  if (jhr_->Size() == 0) {
    StartNewHeader();
  } else {
    uint8_t raw[kBaseHeaderUsed] = {};
    jhr_->Seek(0);
    jhr_->Read(raw, kBaseHeaderUsed);
    DecodeBaseHeader(raw, &header_);
  }
  index_count_ = static_cast<int32_t>(jdx_->Size() / kIndexRecordSize);
  open_ = true;
  // A new base is on disk with its header before the first message; a header that does not
  // fit leaves the files empty, as a base not yet created.
  if (jhr_->Flush().ok()) {
    committed_ = Here();
  } else if (committed_.jhr == 0) {
    failure_ = jhr_->TakeFailure();
    for (const std::unique_ptr<BufFile>* file : {&jdt_, &jhr_, &jdx_}) (*file)->Truncate(0);
  }
  return status();
}

CopyMark CopyWriter::Here() const {
  return {jdt_->Size(), jhr_->Size(), jdx_->Size(), header_.ActiveMsgs, index_count_};
}

// An existing destination must be a JAM base: a .JHR that begins with the signature and holds
// the whole base header. When messages are to be appended, its index must hold whole records.
Status CopyWriter::CheckExisting(bool append, const std::string& path,
                                 const std::string& jdx_name) {
  const int64_t size = lock_->Size();
  if (size == 0 && !lock_->IsStream()) return Status::Ok();
  uint8_t signature[4] = {};
  bool jam = false;
  if (size >= kBaseHeaderSize && !lock_->IsStream()) {
    lock_->Seek(0);
    jam = lock_->Read(signature, 4) == 4 && HasJamSignature(signature);
  }
  struct stat index {};
  if (jam && append && stat(jdx_name.c_str(), &index) == 0) {
    jam = index.st_size % kIndexRecordSize == 0;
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
  if (!failure_.ok() || !status().ok()) return;
  if (StopAtJamLimit(m)) return;
  // The reply links point into the source base, where they mean nothing.
  MsgHeader copy = m.header;
  copy.ReplyTo = 0;
  copy.Reply1st = 0;
  copy.ReplyNext = 0;

  jdt_->SeekEnd();
  jdx_->SeekEnd();
  jhr_->SeekEnd();
  IndexRecord index = m.index_record;
  index.HdrOffset = static_cast<uint32_t>(jhr_->Pos());

  const int64_t text_start = jdt_->Pos();
  int64_t text_length = 0;
  if (options_.print_kludges) {
    jdt_->Write(options_.header_text.view());
    text_length += options_.header_text.size();
  }
  jdt_->Write(m.text);
  text_length += static_cast<int64_t>(m.text.size());

  copy.Offset = static_cast<uint32_t>(text_start);
  copy.TxtLen = static_cast<uint32_t>(text_length);
  copy.MessageNumber = header_.BaseMsgNum + static_cast<uint32_t>(index_count_);
  ++index_count_;
  copy.DateProcessed = static_cast<uint32_t>(ClockNow());
  copy.SubfieldLen = static_cast<uint32_t>(m.subfields.size());

  uint8_t raw_header[kMsgHeaderSize];
  EncodeMsgHeader(copy, raw_header);
  jhr_->Write(raw_header, kMsgHeaderSize);
  jhr_->Write(m.subfields.data(), static_cast<int64_t>(m.subfields.size()));
  uint8_t raw_index[kIndexRecordSize];
  EncodeIndexRecord(index, raw_index);
  jdx_->Write(raw_index, kIndexRecordSize);
  appended_ = true;
  ++header_.ActiveMsgs;
  if (++in_batch_ >= kBatchMessages || !status().ok()) Commit();
}

// A message whose text or header would end past what JAM offsets address is not copied: the
// messages before it are committed, and the copy stops with the file that is full.
bool CopyWriter::StopAtJamLimit(const FoundMessage& m) {
  const int64_t text_length = (options_.print_kludges ? options_.header_text.size() : 0) +
                              static_cast<int64_t>(m.text.size());
  const int64_t header_length = kMsgHeaderSize + static_cast<int64_t>(m.subfields.size());
  const BufFile* full = nullptr;
  if (jdt_->Size() + text_length > kJamFileLimit) {
    full = jdt_.get();
  } else if (jhr_->Size() + header_length > kJamFileLimit) {
    full = jhr_.get();
  }
  if (full == nullptr) return false;
  Commit();
  if (failure_.ok()) failure_ = Status(Failure::kPastJamLimit, kPastJamLimitCode, full->Name());
  return true;
}

void CopyWriter::WriteBaseHeader() {
  uint8_t raw[kBaseHeaderUsed] = {};
  EncodeBaseHeader(header_, raw);
  jhr_->Seek(0);
  jhr_->Write(raw, kBaseHeaderUsed);
  jhr_->Flush();
  jhr_->SeekEnd();
}

void CopyWriter::Commit() {
  in_batch_ = 0;
  if (status().ok()) {
    jdt_->Flush();
    if (jdt_->ok()) jhr_->Flush();
    if (jdt_->ok() && jhr_->ok()) jdx_->Flush();
  }
  if (!status().ok()) {
    RollBack();
    return;
  }
  // The JAM format asks every writer to count its changes to the base.
  if (appended_ && committed_.index_count != index_count_) ++header_.ModCounter;
  WriteBaseHeader();
  if (!status().ok()) {
    RollBack();
    return;
  }
  committed_ = Here();
}

// Cuts the three files back to the last commit and writes the header that counts it. The
// first failure stays the output's; whatever fails here is past mending and not reported.
void CopyWriter::RollBack() {
  if (failure_.ok()) failure_ = status();
  for (const std::unique_ptr<BufFile>* file : {&jdt_, &jhr_, &jdx_}) (void)(*file)->TakeFailure();
  jdx_->Truncate(committed_.jdx);
  jhr_->Truncate(committed_.jhr);
  jdt_->Truncate(committed_.jdt);
  header_.ActiveMsgs = committed_.active;
  index_count_ = committed_.index_count;
  if (appended_ && committed_.jhr >= kBaseHeaderSize) WriteBaseHeader();
  appended_ = false;
}

const Status& CopyWriter::status() const {
  if (!failure_.ok()) return failure_;
  for (const std::unique_ptr<BufFile>* file : {&jdt_, &jhr_, &jdx_, &lock_}) {
    if (*file && !(*file)->ok()) return (*file)->status();
  }
  return failure_;
}

Status CopyWriter::Finish() {
  if (!open_) return status();
  open_ = false;
  if (failure_.ok()) Commit();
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
