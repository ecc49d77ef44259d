// The JAM encoders and the streamed writer of a base; see jam_writer.h.
#include "support/jam_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Turns JAM structures into little-endian bytes and streams them into three buffered files. After
// Create, a caller writes the base header, then for each message calls Place to fix the lengths
// and text offset, WriteMessage to append it, and WriteIndex with the header offset that returned.
// Write failures do not interrupt this sequence: each file keeps its first error, and Close and
// Error report it at the end.
constexpr int kFieldOffsets[kHeaderFieldCount] = {0,  4,  6,  8,  12, 16, 20, 24, 28, 32,
                                                  36, 40, 44, 48, 52, 56, 60, 64, 68, 72};
// Bytes a StreamFile gathers before it writes them.
constexpr size_t kFlushAt = size_t{4} << 20;

void Put16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

int HeaderFieldOffset(HeaderField f) {
  return kFieldOffsets[static_cast<int>(f)];
}
// These two fields share the four bytes at offsets 4 to 7, which is why the offset table steps by
// 2 there and by 4 elsewhere.
int HeaderFieldWidth(HeaderField f) {
  return (f == HeaderField::kRevision || f == HeaderField::kReservedWord) ? 2 : 4;
}
int BaseFieldOffset(BaseField f) {
  return 4 * static_cast<int>(f);
}

// Only ASCII capitals are folded to lower case, so the result does not depend on the locale. There
// is no final inversion, and an empty text gives the start value FFFFFFFF.
uint32_t JamCrc(const std::string& text) {
  // Table-driven: the benchmark generator takes three CRCs of each of a million messages.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Works from the low bit up: for i = 128, seven plain shifts bring c to 1 and the eighth
      // turns it into 0xEDB88320.
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

std::string LE16(uint32_t value) {
  std::string b(2, '\0');
  Put16(b, 0, value);
  return b;
}
std::string LE32(uint32_t value) {
  std::string b(4, '\0');
  Put32(b, 0, value);
  return b;
}

// A signature shorter than 4 bytes is padded with zeros and a longer one is cut; everything after
// BaseMsgNum stays zero.
std::string EncodeBaseHeader(const JamBaseHeader& h) {
  std::string out(kJamBaseHeaderSize, '\0');
  for (size_t i = 0; i < 4 && i < h.signature.size(); ++i) out[i] = h.signature[i];
  Put32(out, BaseFieldOffset(BaseField::kDateCreated), h.date_created);
  Put32(out, BaseFieldOffset(BaseField::kModCounter), h.mod_counter);
  Put32(out, BaseFieldOffset(BaseField::kActiveMsgs), h.active_msgs);
  Put32(out, BaseFieldOffset(BaseField::kPasswordCRC), h.password_crc);
  Put32(out, BaseFieldOffset(BaseField::kBaseMsgNum), h.base_msg_num);
  return out;
}

JamMessageHeader::JamMessageHeader() {
  // Stored low byte first, the number comes out as 4A 41 4D 00.
  Set(HeaderField::kSignature, 0x004D414Au);  // "JAM\0"
  Set(HeaderField::kRevision, 1);
}

std::string EncodeMessageHeader(const JamMessageHeader& h) {
  std::string out(kJamMessageHeaderSize, '\0');
  for (int f = 0; f < kHeaderFieldCount; ++f) {
    if (HeaderFieldWidth(static_cast<HeaderField>(f)) == 2)
      Put16(out, kFieldOffsets[f], h.fields[f]);
    else
      Put32(out, kFieldOffsets[f], h.fields[f]);
  }
  return out;
}

// dat_len changes only the length that is declared; the data is appended whole, with no padding.
void AppendSubfield(std::string& area, uint16_t lo_id, uint16_t hi_id, const std::string& data,
                    std::optional<uint32_t> dat_len) {
  area += LE16(lo_id);
  area += LE16(hi_id);
  area += LE32(dat_len ? *dat_len : static_cast<uint32_t>(data.size()));
  area += data;
}

void AppendSubfield(std::string& area, uint16_t lo_id, const std::string& data) {
  AppendSubfield(area, lo_id, 0, data);
}

std::string EncodeIndexRecord(uint32_t to_crc, uint32_t hdr_offset) {
  return LE32(to_crc) + LE32(hdr_offset);
}

// Closes without flushing, so bytes still in the buffer are lost unless Close was called.
StreamFile::~StreamFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool StreamFile::Create(const std::string& path) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd_ < 0) error_ = "cannot create " + path + ": " + std::strerror(errno);
  return fd_ >= 0;
}

void StreamFile::Put(const void* data, size_t n) {
  buffer_.append(static_cast<const char*>(data), n);
  if (buffer_.size() >= kFlushAt) Flush();
}

// The flush comes first so that the bytes to be replaced are already in the file. pwrite leaves
// the file position alone, so later writes still go to the end.
void StreamFile::Rewrite(uint64_t at, const std::string& bytes) {
  Flush();
  if (fd_ < 0 || ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at)) !=
                     static_cast<ssize_t>(bytes.size()))
    Fail("write");
}

bool StreamFile::Close() {
  Flush();
  if (fd_ >= 0 && ::close(fd_) != 0) Fail("close");
  // Keeps the destructor, or a second Close, from closing the descriptor again.
  fd_ = -1;
  return error_.empty();
}

void StreamFile::Flush() {
  const char* p = buffer_.data();
  size_t n = buffer_.size();
  // write may take only part of the buffer, so the loop goes on with the rest. The first error
  // ends it and turns later flushes into no-ops.
  while (n > 0 && error_.empty()) {
    const ssize_t k = fd_ < 0 ? -1 : ::write(fd_, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      Fail("write");
      break;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  // The whole buffer is counted even after a failure.
  written_ += buffer_.size();
  buffer_.clear();
}

void StreamFile::Fail(const char* what) {
  // Later failures are usually consequences of the first, so they do not replace it.
  if (error_.empty())
    error_ = "cannot " + std::string(what) + " " + path_ + ": " + std::strerror(errno);
}

bool JamWriter::Create(const std::string& base_path, bool lower_case_ext) {
  const char* ext[3] = {".JHR", ".JDT", ".JDX"};
  const char* lower_ext[3] = {".jhr", ".jdt", ".jdx"};
  bool ok = true;
  for (int i = 0; i < 3; ++i)
    ok = files_[i].Create(base_path + (lower_case_ext ? lower_ext : ext)[i]) && ok;
  return ok;
}

void JamWriter::WriteBaseHeader(const JamBaseHeader& h) {
  StreamFile& jhr = files_[static_cast<int>(JamFile::kJhr)];
  // The first call appends the header; a later one overwrites it in place, which lets a caller
  // correct the counts after the messages are written.
  if (jhr.Size() == 0)
    jhr.Put(EncodeBaseHeader(h));
  else
    jhr.Rewrite(0, EncodeBaseHeader(h));
}

// Must run before the text is appended, since the text offset is the .JDT size at this moment.
void JamWriter::Place(JamMessageHeader& h, const std::string& subfields,
                      const std::string& text) const {
  h.Set(HeaderField::kSubfieldLen, static_cast<uint32_t>(subfields.size()));
  h.Set(HeaderField::kOffset, static_cast<uint32_t>(SizeOf(JamFile::kJdt)));
  h.Set(HeaderField::kTxtLen, static_cast<uint32_t>(text.size()));
}

uint32_t JamWriter::WriteMessage(const JamMessageHeader& h, const std::string& subfields,
                                 const std::string& text) {
  // Read before the appends, so it is where this header begins.
  const uint32_t at = static_cast<uint32_t>(SizeOf(JamFile::kJhr));
  Append(JamFile::kJhr, EncodeMessageHeader(h));
  Append(JamFile::kJhr, subfields);
  Append(JamFile::kJdt, text);
  return at;
}

void JamWriter::WriteIndex(uint32_t to_crc, uint32_t hdr_offset) {
  Append(JamFile::kJdx, EncodeIndexRecord(to_crc, hdr_offset));
}

bool JamWriter::Close() {
  bool ok = true;
  // f.Close() comes first so that each file is flushed and closed even after another has failed.
  for (StreamFile& f : files_) ok = f.Close() && ok;
  return ok;
}

const std::string& JamWriter::Error() const {
  for (const StreamFile& f : files_)
    if (!f.Error().empty()) return f.Error();
  // No file has failed here, so this is an empty string.
  return files_[0].Error();
}
