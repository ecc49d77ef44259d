// Opening and finishing the result output of JamBase. Every check that can refuse the output
// runs before the first byte is written.
#include <sys/stat.h>

#include "jam/jam_base.h"
#include "jam/result_guard.h"
#include "lib/calendar.h"
#include "lib/console.h"
#include "lib/file_names.h"
#include "lib/halt.h"

namespace {
constexpr uint16_t kAppendModeWord = 0x4006;     // open or create, read and write, at the end
constexpr uint16_t kOverwriteModeWord = 0x4001;  // create or truncate
constexpr int32_t kRecSize = 1;
constexpr int32_t kBufferSize = 16384;
constexpr int kLockWaitMs = 3000;

constexpr int kExitNotJamBase = 4;
constexpr int kExitFileBeingRead = 5;  // DOS: access denied
constexpr int kExitLocked = 33;        // DOS: lock violation

[[noreturn]] void Refuse(const ShortStr& line, int code) {
  ConsoleWriteLn(line);
  Halt(code);
}
}  // namespace

JamBase::~JamBase() {
  FinishResult();
}

void JamBase::ProtectFile(const ShortStr& path) {
  if (!path.empty()) protected_files_.push_back(path);
}

void JamBase::RefuseFilesBeingRead(const std::vector<ShortStr>& names) {
  for (const ShortStr& name : names) {
    for (const std::unique_ptr<BufFile>* source : {&jhr_, &jdx_, &jdt_}) {
      if (*source && NamesOpenFile(name, (*source)->Descriptor())) {
        Refuse(name + " is a file of the base being searched; not written", kExitFileBeingRead);
      }
    }
    for (const ShortStr& read : protected_files_) {
      if (NamesSameFile(name, read)) {
        Refuse(name + " is the list file of this run; not written", kExitFileBeingRead);
      }
    }
  }
}

std::unique_ptr<BufFile> JamBase::OpenOutputFile(uint16_t mode_word, const ShortStr& name) {
  int error = 0;
  std::unique_ptr<BufFile> file = BufFile::OpenFile(mode_word, name, kRecSize, kBufferSize, &error);
  if (!file) {
    Refuse(name + " can't be opened for writing (" + DosErrorText(error) + ")",
           error != 0 ? error : 5);
  }
  return file;
}

void JamBase::OpenResult(ResultMode mode, bool append, bool print_number, bool print_kludges,
                         bool print_header, const ShortStr& path) {
  mode_ = mode;
  print_number_ = print_number;
  print_kludges_ = print_kludges;
  print_header_ = print_header;
  uint16_t mode_word = append ? kAppendModeWord : kOverwriteModeWord;
  if (mode == kResultJamBase) {
    OpenDestination(mode_word, append, path);
  } else {
    RefuseFilesBeingRead({path});
    result_ = OpenOutputFile(mode_word, path);
  }
  output_open_ = true;
  halt_hook_ = AddHaltHook([this] { FinishResult(); });
}

void JamBase::OpenDestination(uint16_t mode_word, bool append, const ShortStr& path) {
  ShortStr jdt_name = DestinationFileName(path, ".JDT");
  ShortStr jdx_name = DestinationFileName(path, ".JDX");
  ShortStr jhr_name = DestinationFileName(path, ".JHR");
  RefuseFilesBeingRead({jdt_name, jdx_name, jhr_name});
  LockDestination(jhr_name);
  CheckExistingDestination(append, path, jdx_name);

  result_ = OpenOutputFile(mode_word, jdt_name);
  dest_jdx_ = OpenOutputFile(mode_word, jdx_name);
  dest_jhr_ = OpenOutputFile(mode_word, jhr_name);
  if (dest_jhr_->SizeInRecs() == 0) {
    StartNewDestinationHeader();
  } else {
    uint8_t raw[kBaseHeaderUsed] = {};
    dest_jhr_->SeekRec(0, 0);
    dest_jhr_->ReadRecs(raw, kBaseHeaderUsed);
    DecodeBaseHeader(raw, &dest_header_);
  }
  dest_index_count_ = dest_jdx_->SizeInRecs() / kIndexRecordSize;
}

// The lock is held through an open file of its own, opened (without cutting it) before any
// file of the destination is created or cut, and kept until the end: closing any other
// descriptor of the .JHR would drop a POSIX record lock, so no other one is closed before.
void JamBase::LockDestination(const ShortStr& jhr_name) {
  dest_lock_ = OpenOutputFile(kAppendModeWord, jhr_name);
  if (!LockFirstByte(dest_lock_->Descriptor(), kLockWaitMs)) {
    Refuse(jhr_name + " is locked by another program; try again later", kExitLocked);
  }
}

// An existing destination must be a JAM base: a .JHR that begins with the signature and holds
// the whole base header. When messages are to be appended, its index must hold whole records.
void JamBase::CheckExistingDestination(bool append, const ShortStr& path,
                                       const ShortStr& jdx_name) {
  int32_t size = dest_lock_->SizeInRecs();
  if (size == 0) return;
  uint8_t signature[4] = {};
  bool jam = false;
  if (size >= kBaseHeaderSize) {
    dest_lock_->SeekRec(0, 0);
    jam = dest_lock_->ReadRecs(signature, 4) == 4 && HasJamSignature(signature);
  }
  struct stat index {};
  if (jam && append && stat(jdx_name.str().c_str(), &index) == 0) {
    jam = index.st_size % kIndexRecordSize == 0;
  }
  if (!jam) Refuse(path + " isn't a JAM base !", kExitNotJamBase);
}

// A new base: its creation date is the .JHR's time stamp; no password (FFFFFFFF); numbering
// from 1. The reserved rest of the 1024-byte header is zero.
void JamBase::StartNewDestinationHeader() {
  dest_header_ = BaseHeader{};
  for (int i = 0; i < 4; ++i) dest_header_.Signature[i] = kJamSignature[i];
  dest_header_.DateCreated = static_cast<uint32_t>(DateTimeToSeconds(dest_jhr_->GetFileTime()));
  dest_header_.ModCounter = 0;
  dest_header_.ActiveMsgs = 0;
  dest_header_.PasswordCRC = 0xFFFFFFFFu;
  dest_header_.BaseMsgNum = 1;
  uint8_t raw[kBaseHeaderSize] = {};
  EncodeBaseHeader(dest_header_, raw);
  dest_jhr_->WriteRecs(raw, kBaseHeaderSize);
}

void JamBase::FinishResult() {
  if (!output_open_) return;
  output_open_ = false;
  RemoveHaltHook(halt_hook_);
  result_->Close();
  if (mode_ == kResultJamBase) {
    // The JAM format asks every writer to count its changes to the base.
    if (appended_) ++dest_header_.ModCounter;
    uint8_t raw[kBaseHeaderUsed] = {};
    EncodeBaseHeader(dest_header_, raw);
    dest_jhr_->SeekRec(0, 0);
    dest_jhr_->WriteRecs(raw, kBaseHeaderUsed);
    dest_jdx_->Close();
    dest_jhr_->Close();
    dest_lock_->Close();
  }
}
