// An independent writer of JAM bases, byte by byte from the published format: the encoders of
// the base header, the message header, subfields and index records, the JAM CRC-32, and a
// streamed writer of the three files. Shared by the test fixtures, the example generator and
// the benchmark generator; it links nothing of the program, so what it writes never depends
// on the code it is used to test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The fields of the 76-byte message header in file order.
enum class HeaderField {
  kSignature,
  kRevision,
  kReservedWord,
  kSubfieldLen,
  kTimesRead,
  kMSGIDcrc,
  kREPLYcrc,
  kReplyTo,
  kReply1st,
  kReplyNext,
  kDateWritten,
  kDateReceived,
  kDateProcessed,
  kMessageNumber,
  kAttribute,
  kAttribute2,
  kOffset,
  kTxtLen,
  kPasswordCRC,
  kCost,
};
constexpr int kHeaderFieldCount = 20;
int HeaderFieldOffset(HeaderField f);  // byte offset inside the header
int HeaderFieldWidth(HeaderField f);   // 2 or 4 bytes

// The used fields of the 1024-byte base header in file order.
enum class BaseField {
  kSignature,
  kDateCreated,
  kModCounter,
  kActiveMsgs,
  kPasswordCRC,
  kBaseMsgNum
};
int BaseFieldOffset(BaseField f);

enum class JamFile { kJhr, kJdt, kJdx };

constexpr int kJamBaseHeaderSize = 1024, kJamMessageHeaderSize = 76, kJamIndexRecordSize = 8;
constexpr uint32_t kJamDeletedBit = 0x80000000u;  // of Attribute
constexpr uint32_t kJamNoHeader = 0xFFFFFFFFu;    // HdrOffset of an empty index slot

// JAM CRC-32 (as in ToCRC, MSGIDcrc): reflected polynomial EDB88320, start FFFFFFFF, no final
// inversion, over the text lower-cased in ASCII.
uint32_t JamCrc(const std::string& text);

// Little-endian bytes of a value.
std::string LE16(uint32_t value);
std::string LE32(uint32_t value);

struct JamBaseHeader {
  std::string signature = std::string("JAM\0", 4);  // its first 4 bytes are written
  uint32_t date_created = 0;
  uint32_t mod_counter = 0;
  uint32_t active_msgs = 0;
  uint32_t password_crc = 0;
  uint32_t base_msg_num = 1;
};
std::string EncodeBaseHeader(const JamBaseHeader& h);  // 1024 bytes

// A message header as its 20 field values; a new one holds the signature and revision 1.
struct JamMessageHeader {
  std::array<uint32_t, kHeaderFieldCount> fields{};

  JamMessageHeader();
  uint32_t Get(HeaderField f) const { return fields[static_cast<int>(f)]; }
  JamMessageHeader& Set(HeaderField f, uint32_t value) {
    fields[static_cast<int>(f)] = value;
    return *this;
  }
};
std::string EncodeMessageHeader(const JamMessageHeader& h);  // 76 bytes

// Appends one subfield; dat_len, when set, is written in place of the true data length.
void AppendSubfield(std::string& area, uint16_t lo_id, uint16_t hi_id, const std::string& data,
                    std::optional<uint32_t> dat_len = std::nullopt);
void AppendSubfield(std::string& area, uint16_t lo_id, const std::string& data);
std::string EncodeIndexRecord(uint32_t to_crc, uint32_t hdr_offset);  // 8 bytes

// One output file written through a buffer, so that a base of any size streams out.
class StreamFile {
 public:
  StreamFile() = default;
  ~StreamFile();
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  bool Create(const std::string& path);  // created or truncated
  void Put(const void* data, size_t n);
  void Put(const std::string& bytes) { Put(bytes.data(), bytes.size()); }
  // Writes bytes over what was written at offset at.
  void Rewrite(uint64_t at, const std::string& bytes);
  bool Close();  // flushes; false when any write failed
  uint64_t Size() const { return written_ + buffer_.size(); }
  const std::string& Path() const { return path_; }
  // The first failure, as "cannot write PATH: reason"; empty while every write worked.
  const std::string& Error() const { return error_; }

 private:
  void Flush();
  void Fail(const char* what);

  std::string path_, buffer_, error_;
  int fd_ = -1;
  uint64_t written_ = 0;
};

// Writes a base as a stream: the base header first (or rewritten at the end, when its counts
// are known only then), then messages and index records in order.
class JamWriter {
 public:
  // Creates base_path + ".JHR" / ".JDT" / ".JDX" (".jhr"... with lower_case_ext).
  bool Create(const std::string& base_path, bool lower_case_ext = false);
  const std::string& PathOf(JamFile f) const { return files_[static_cast<int>(f)].Path(); }
  uint64_t SizeOf(JamFile f) const { return files_[static_cast<int>(f)].Size(); }

  // Writes the base header at the start of the .JHR; again later to write it over.
  void WriteBaseHeader(const JamBaseHeader& h);
  // Sets SubfieldLen, Offset and TxtLen for subfields and a text written next.
  void Place(JamMessageHeader& h, const std::string& subfields, const std::string& text) const;
  // Writes the header and its subfields to the .JHR and the text to the .JDT, as given;
  // gives the offset of the header in the .JHR.
  uint32_t WriteMessage(const JamMessageHeader& h, const std::string& subfields,
                        const std::string& text);
  void WriteIndex(uint32_t to_crc, uint32_t hdr_offset);
  void Append(JamFile f, const std::string& bytes) { files_[static_cast<int>(f)].Put(bytes); }

  // Flushes and closes the files; false when anything failed (Error says what).
  bool Close();
  const std::string& Error() const;

 private:
  StreamFile files_[3];
};
