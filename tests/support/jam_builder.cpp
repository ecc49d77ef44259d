// JAM bases for tests, assembled byte by byte; and a structural reader of written bases.
#include "support/jam_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/temp_dir.h"

namespace {

constexpr int kFieldOffsets[kHeaderFieldCount] = {0,  4,  6,  8,  12, 16, 20, 24, 28, 32,
                                                  36, 40, 44, 48, 52, 56, 60, 64, 68, 72};
constexpr uint32_t kDeletedBit = 0x80000000u;
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
constexpr int kBaseSize = 1024, kHeaderSize = 76, kRecordSize = 8;

void Put16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Append16(std::string& out, uint32_t v) {
  out.append(2, '\0');
  Put16(out, out.size() - 2, v);
}
void Append32(std::string& out, uint32_t v) {
  out.append(4, '\0');
  Put32(out, out.size() - 4, v);
}
uint32_t Get16(const std::string& in, size_t at) {
  return static_cast<uint8_t>(in[at]) |
         (static_cast<uint32_t>(static_cast<uint8_t>(in[at + 1])) << 8);
}
uint32_t Get32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[at + i]);
  return v;
}

void AppendSubfield(std::string& out, uint16_t lo, uint16_t hi, const std::string& data,
                    std::optional<uint32_t> dat_len = std::nullopt) {
  Append16(out, lo);
  Append16(out, hi);
  Append32(out, dat_len ? *dat_len : static_cast<uint32_t>(data.size()));
  out += data;
}

std::string SubfieldArea(const FixtureMessage& m) {
  std::string area;
  if (m.standard_subfields) {
    auto named = [&area](uint16_t lo, const std::string& data) {
      if (!data.empty()) AppendSubfield(area, lo, 0, data);
    };
    named(0, m.oaddress);
    named(4, m.msgid);
    named(5, m.reply);
    named(7, m.pid);
    for (const std::string& k : m.kludges) AppendSubfield(area, 2000, 0, k);
    named(2, m.from);
    named(3, m.to);
    named(6, m.subject);
  }
  for (const auto& [lo, data] : m.extra_subfields) AppendSubfield(area, lo, 0, data);
  for (const FixtureSubfield& s : m.raw_subfields)
    AppendSubfield(area, s.lo_id, s.hi_id, s.data, s.dat_len);
  area += m.subfield_tail;
  return area;
}

void WriteOrDie(const std::string& path, const std::string& bytes) {
  if (!WriteWholeFile(path, bytes)) {
    std::fprintf(stderr, "jam fixture: cannot write %s\n", path.c_str());
    std::abort();
  }
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int HeaderFieldOffset(HeaderField f) {
  return kFieldOffsets[static_cast<int>(f)];
}
int HeaderFieldWidth(HeaderField f) {
  return (f == HeaderField::kRevision || f == HeaderField::kReservedWord) ? 2 : 4;
}
int BaseFieldOffset(BaseField f) {
  return 4 * static_cast<int>(f);
}

uint32_t JamCrc(const std::string& text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : Lower(text)) {
    crc ^= static_cast<uint8_t>(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

int JamBuilder::Add(const FixtureMessage& m) {
  Slot s;
  s.msg = m;
  slots_.push_back(s);
  return SlotCount() - 1;
}

int JamBuilder::AddEmptySlot(uint32_t to_crc) {
  Slot s;
  s.empty = true;
  s.to_crc = to_crc;
  slots_.push_back(s);
  return SlotCount() - 1;
}

std::string JamBuilder::Write(const std::string& base_path, bool lower_case_ext) {
  paths_[0] = base_path + (lower_case_ext ? ".jhr" : ".JHR");
  paths_[1] = base_path + (lower_case_ext ? ".jdt" : ".JDT");
  paths_[2] = base_path + (lower_case_ext ? ".jdx" : ".JDX");
  header_offsets_.assign(slots_.size(), kEmptySlot);
  text_offsets_.assign(slots_.size(), 0);

  uint32_t active = 0;
  for (const Slot& s : slots_) {
    if (s.empty) continue;
    uint32_t attr = s.msg.attribute;
    for (const auto& [f, v] : s.msg.overrides)
      if (f == HeaderField::kAttribute) attr = v;
    if ((attr & kDeletedBit) == 0) ++active;
  }

  std::string jhr(kBaseSize, '\0');
  for (int i = 0; i < 4 && i < static_cast<int>(base.signature.size()); ++i)
    jhr[i] = base.signature[i];
  Put32(jhr, 4, base.date_created);
  Put32(jhr, 8, base.mod_counter);
  Put32(jhr, 12, base.active_msgs ? *base.active_msgs : active);
  Put32(jhr, 16, base.password_crc);
  Put32(jhr, 20, base.base_msg_num);

  std::string jdt = jdt_prefix, jdx;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (s.empty) {
      Append32(jdx, s.to_crc);
      Append32(jdx, kEmptySlot);
      continue;
    }
    const FixtureMessage& m = s.msg;
    std::string area = SubfieldArea(m);
    uint32_t fields[kHeaderFieldCount] = {};
    fields[static_cast<int>(HeaderField::kSignature)] = 0x004D414Au;  // "JAM\0"
    fields[static_cast<int>(HeaderField::kRevision)] = 1;
    fields[static_cast<int>(HeaderField::kSubfieldLen)] = static_cast<uint32_t>(area.size());
    fields[static_cast<int>(HeaderField::kMSGIDcrc)] =
        m.msgid.empty() ? kEmptySlot : JamCrc(m.msgid);
    fields[static_cast<int>(HeaderField::kREPLYcrc)] =
        m.reply.empty() ? kEmptySlot : JamCrc(m.reply);
    fields[static_cast<int>(HeaderField::kDateWritten)] = m.date_written;
    fields[static_cast<int>(HeaderField::kDateProcessed)] = m.date_written;
    fields[static_cast<int>(HeaderField::kMessageNumber)] =
        base.base_msg_num + static_cast<uint32_t>(i);
    fields[static_cast<int>(HeaderField::kAttribute)] = m.attribute;
    fields[static_cast<int>(HeaderField::kOffset)] = static_cast<uint32_t>(jdt.size());
    fields[static_cast<int>(HeaderField::kTxtLen)] = static_cast<uint32_t>(m.text.size());
    for (const auto& [f, v] : m.overrides) fields[static_cast<int>(f)] = v;

    text_offsets_[i] = static_cast<uint32_t>(jdt.size());
    jdt += m.text;
    header_offsets_[i] = static_cast<uint32_t>(jhr.size());
    std::string head(kHeaderSize, '\0');
    for (int f = 0; f < kHeaderFieldCount; ++f) {
      if (HeaderFieldWidth(static_cast<HeaderField>(f)) == 2)
        Put16(head, kFieldOffsets[f], fields[f]);
      else
        Put32(head, kFieldOffsets[f], fields[f]);
    }
    jhr += head;
    jhr += area;
    Append32(jdx, m.to_crc ? *m.to_crc : JamCrc(m.to));
    Append32(jdx, m.hdr_offset ? *m.hdr_offset : header_offsets_[i]);
  }
  jhr += jhr_tail;
  jdt += jdt_tail;
  jdx += jdx_tail;
  WriteOrDie(paths_[0], jhr);
  WriteOrDie(paths_[1], jdt);
  WriteOrDie(paths_[2], jdx);
  return base_path;
}

std::string JamBuilder::PathOf(JamFile f) const {
  return paths_[static_cast<int>(f)];
}
uint32_t JamBuilder::HeaderOffset(int slot) const {
  return header_offsets_.at(slot);
}
uint32_t JamBuilder::TextOffset(int slot) const {
  return text_offsets_.at(slot);
}

void JamBuilder::PatchBytes(JamFile f, uint32_t offset, const std::string& bytes) const {
  int fd = ::open(PathOf(f).c_str(), O_WRONLY);
  bool ok = fd >= 0 &&
            ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  if (!ok) std::abort();
}

void JamBuilder::PatchByte(JamFile f, uint32_t offset, uint8_t value) const {
  PatchBytes(f, offset, std::string(1, static_cast<char>(value)));
}

void JamBuilder::PatchLE32(JamFile f, uint32_t offset, uint32_t value) const {
  std::string b(4, '\0');
  Put32(b, 0, value);
  PatchBytes(f, offset, b);
}

void JamBuilder::PatchHeader(int slot, HeaderField field, uint32_t value) const {
  std::string b(HeaderFieldWidth(field), '\0');
  if (b.size() == 2)
    Put16(b, 0, value);
  else
    Put32(b, 0, value);
  PatchBytes(JamFile::kJhr, HeaderOffset(slot) + HeaderFieldOffset(field), b);
}

void JamBuilder::PatchBase(BaseField field, uint32_t value) const {
  PatchLE32(JamFile::kJhr, BaseFieldOffset(field), value);
}

void JamBuilder::PatchIndex(int slot, uint32_t to_crc, uint32_t hdr_offset) const {
  PatchLE32(JamFile::kJdx, slot * kRecordSize, to_crc);
  PatchLE32(JamFile::kJdx, slot * kRecordSize + 4, hdr_offset);
}

void JamBuilder::TruncateFile(JamFile f, uint32_t size) const {
  if (::truncate(PathOf(f).c_str(), size) != 0) std::abort();
}

void JamBuilder::AppendBytes(JamFile f, const std::string& bytes) const {
  WriteOrDie(PathOf(f), ReadWholeFile(PathOf(f)) + bytes);
}

void JamBuilder::RemoveFile(JamFile f) const {
  std::remove(PathOf(f).c_str());
}

std::string ParsedMessage::Subfield(uint16_t lo_id) const {
  for (const ParsedSubfield& s : subfields)
    if (s.lo_id == lo_id) return s.data;
  return std::string();
}

std::vector<std::string> ParsedMessage::AllSubfields(uint16_t lo_id) const {
  std::vector<std::string> out;
  for (const ParsedSubfield& s : subfields)
    if (s.lo_id == lo_id) out.push_back(s.data);
  return out;
}

ParsedBase ReadFixtureBase(const std::string& base_path) {
  ParsedBase out;
  auto path = [&base_path](const char* upper) {
    std::string p = base_path + upper;
    return Exists(p) ? p : base_path + Lower(upper);
  };
  const std::string jhr = ReadWholeFile(path(".JHR"));
  const std::string jdt = ReadWholeFile(path(".JDT"));
  const std::string jdx = ReadWholeFile(path(".JDX"));
  auto problem = [&out](const std::string& text) { out.problems.push_back(text); };

  if (jhr.size() < static_cast<size_t>(kBaseSize)) {
    problem("the .JHR is shorter than the base header");
    return out;
  }
  out.signature = jhr.substr(0, 4);
  out.date_created = Get32(jhr, 4);
  out.mod_counter = Get32(jhr, 8);
  out.active_msgs = Get32(jhr, 12);
  out.password_crc = Get32(jhr, 16);
  out.base_msg_num = Get32(jhr, 20);
  if (out.signature != std::string("JAM\0", 4)) problem("base header without the JAM signature");
  if (jdx.size() % kRecordSize != 0) problem("the .JDX is not a whole number of index records");
  out.slots = static_cast<int>(jdx.size() / kRecordSize);

  uint32_t active = 0;
  for (int slot = 0; slot < out.slots; ++slot) {
    const std::string where = "index record " + std::to_string(slot) + ": ";
    uint32_t to_crc = Get32(jdx, slot * kRecordSize);
    uint32_t hdr = Get32(jdx, slot * kRecordSize + 4);
    if (hdr == kEmptySlot) continue;
    if (hdr < static_cast<uint32_t>(kBaseSize) || hdr > jhr.size() ||
        jhr.size() - hdr < static_cast<size_t>(kHeaderSize)) {
      problem(where + "header offset " + std::to_string(hdr) + " outside the .JHR");
      continue;
    }
    ParsedMessage m;
    m.slot = slot;
    m.to_crc = to_crc;
    m.hdr_offset = hdr;
    for (int f = 0; f < kHeaderFieldCount; ++f) {
      m.fields[f] = HeaderFieldWidth(static_cast<HeaderField>(f)) == 2
                        ? Get16(jhr, hdr + kFieldOffsets[f])
                        : Get32(jhr, hdr + kFieldOffsets[f]);
    }
    if (jhr.compare(hdr, 4, std::string("JAM\0", 4)) != 0)
      problem(where + "header without the JAM signature");
    uint64_t sub_start = static_cast<uint64_t>(hdr) + kHeaderSize;
    uint64_t sub_len = m.Get(HeaderField::kSubfieldLen);
    if (sub_start + sub_len > jhr.size()) {
      problem(where + "subfields past the end of the .JHR");
    } else {
      uint64_t p = 0;
      while (p < sub_len) {
        if (sub_len - p < 8) {
          problem(where + "a subfield head cut by the end of the subfields");
          break;
        }
        size_t at = static_cast<size_t>(sub_start + p);
        ParsedSubfield s;
        s.lo_id = static_cast<uint16_t>(Get16(jhr, at));
        s.hi_id = static_cast<uint16_t>(Get16(jhr, at + 2));
        uint64_t len = Get32(jhr, at + 4);
        if (p + 8 + len > sub_len) {
          problem(where + "a subfield longer than the subfields");
          break;
        }
        s.data = jhr.substr(at + 8, static_cast<size_t>(len));
        m.subfields.push_back(s);
        p += 8 + len;
      }
    }
    uint64_t off = m.Get(HeaderField::kOffset), len = m.Get(HeaderField::kTxtLen);
    if (off + len > jdt.size())
      problem(where + "text outside the .JDT");
    else
      m.text = jdt.substr(static_cast<size_t>(off), static_cast<size_t>(len));
    if (m.Get(HeaderField::kMessageNumber) != out.base_msg_num + static_cast<uint32_t>(slot))
      problem(where + "message number " + std::to_string(m.Get(HeaderField::kMessageNumber)) +
              " out of sequence");
    if ((m.Get(HeaderField::kAttribute) & kDeletedBit) == 0) ++active;
    out.messages.push_back(m);
  }
  if (active != out.active_msgs)
    problem("ActiveMsgs " + std::to_string(out.active_msgs) + " but " + std::to_string(active) +
            " messages are not deleted");
  return out;
}

BaseSnapshot SnapshotFiles(const std::vector<std::string>& paths) {
  BaseSnapshot snap;
  for (const std::string& p : paths) snap.files.emplace_back(p, ReadWholeFile(p));
  return snap;
}
