// JAM bases for tests, assembled byte by byte; and a structural reader of written bases.
#include "support/jam_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/temp_dir.h"

namespace {

// Assembles JAM bases from queued messages and empty slots, damages them on request, and parses
// written bases to check their structure. Add and AddEmptySlot only fill the queue; Write passes
// it to a JamWriter and notes the paths and offsets that the patching methods use, so Write has to
// come before them. ReadFixtureBase works from the files alone and collects what is wrong as text,
// going on to the next record where it can.
constexpr uint32_t kDeletedBit = kJamDeletedBit;
constexpr uint32_t kEmptySlot = kJamNoHeader;
constexpr int kBaseSize = kJamBaseHeaderSize, kHeaderSize = kJamMessageHeaderSize,
              kRecordSize = kJamIndexRecordSize;

// Little-endian: the bytes 34 12 give 0x1234. The casts to uint8_t keep bytes from 0x80 up from
// being sign-extended. Neither reader checks bounds, so callers make sure that the bytes are
// there.
uint32_t Get16(const std::string& in, size_t at) {
  return static_cast<uint8_t>(in[at]) |
         (static_cast<uint32_t>(static_cast<uint8_t>(in[at + 1])) << 8);
}
uint32_t Get32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[at + i]);
  return v;
}

std::string SubfieldArea(const FixtureMessage& m) {
  std::string area;
  if (m.standard_subfields) {
    auto named = [&area](uint16_t lo, const std::string& data) {
      // Only these named texts are dropped when empty; an empty kludge or extra subfield is still
      // appended.
      if (!data.empty()) AppendSubfield(area, lo, data);
    };
    named(0, m.oaddress);
    named(4, m.msgid);
    named(5, m.reply);
    named(7, m.pid);
    for (const std::string& k : m.kludges) AppendSubfield(area, 2000, k);
    named(2, m.from);
    named(3, m.to);
    named(6, m.subject);
  }
  for (const auto& [lo, data] : m.extra_subfields) AppendSubfield(area, lo, data);
  for (const FixtureSubfield& s : m.raw_subfields)
    AppendSubfield(area, s.lo_id, s.hi_id, s.data, s.dat_len);
  area += m.subfield_tail;
  return area;
}

[[noreturn]] void CannotWrite(const std::string& what) {
  std::fprintf(stderr, "jam fixture: %s\n", what.c_str());
  std::abort();
}

std::string Lower(std::string s) {
  // Changes ASCII letters only, whatever the locale.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Stores a copy, so the caller may change m and add it again as another message.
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
  JamWriter out;
  if (!out.Create(base_path, lower_case_ext)) CannotWrite(out.Error());
  // The paths are kept because the writer is gone after this call, while later patches open the
  // files again by name.
  for (JamFile f : {JamFile::kJhr, JamFile::kJdt, JamFile::kJdx})
    paths_[static_cast<int>(f)] = out.PathOf(f);
  // Empty slots keep these values: FFFFFFFF as header offset and 0 as text offset.
  header_offsets_.assign(slots_.size(), kEmptySlot);
  text_offsets_.assign(slots_.size(), 0);

  uint32_t active = 0;
  for (const Slot& s : slots_) {
    if (s.empty) continue;
    // The last attribute override wins, just as when the header is filled below; a message deleted
    // only through an override is therefore not counted as active.
    uint32_t attr = s.msg.attribute;
    for (const auto& [f, v] : s.msg.overrides)
      if (f == HeaderField::kAttribute) attr = v;
    if ((attr & kDeletedBit) == 0) ++active;
  }
  JamBaseHeader head;
  head.signature = base.signature;
  head.date_created = base.date_created;
  head.mod_counter = base.mod_counter;
  head.active_msgs = base.active_msgs ? *base.active_msgs : active;
  head.password_crc = base.password_crc;
  head.base_msg_num = base.base_msg_num;
  out.WriteBaseHeader(head);
  out.Append(JamFile::kJdt, jdt_prefix);

  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (s.empty) {
      out.WriteIndex(s.to_crc, kEmptySlot);
      continue;
    }
    const FixtureMessage& m = s.msg;
    const std::string area = SubfieldArea(m);
    JamMessageHeader h;
    out.Place(h, area, m.text);
    h.Set(HeaderField::kMSGIDcrc, m.msgid.empty() ? kEmptySlot : JamCrc(m.msgid));
    h.Set(HeaderField::kREPLYcrc, m.reply.empty() ? kEmptySlot : JamCrc(m.reply));
    h.Set(HeaderField::kDateWritten, m.date_written);
    h.Set(HeaderField::kDateProcessed, m.date_written);
    // Numbers follow the slot and not the count of messages: with a base number of 1, slot 2 gets
    // number 3 even if slot 1 is empty.
    h.Set(HeaderField::kMessageNumber, base.base_msg_num + static_cast<uint32_t>(i));
    h.Set(HeaderField::kAttribute, m.attribute);
    // Applied last, so that a test can replace any field set above, correct or not.
    for (const auto& [f, v] : m.overrides) h.Set(f, v);

    // Taken before the message is written, when the size of the .JDT is still the place where its
    // text will start.
    text_offsets_[i] = static_cast<uint32_t>(out.SizeOf(JamFile::kJdt));
    header_offsets_[i] = out.WriteMessage(h, area, m.text);
    // A given hdr_offset changes the index record only. header_offsets_ keeps the true place, so
    // PatchHeader still finds the header.
    out.WriteIndex(m.to_crc ? *m.to_crc : JamCrc(m.to),
                   m.hdr_offset ? *m.hdr_offset : header_offsets_[i]);
  }
  out.Append(JamFile::kJhr, jhr_tail);
  out.Append(JamFile::kJdt, jdt_tail);
  out.Append(JamFile::kJdx, jdx_tail);
  if (!out.Close()) CannotWrite(out.Error());
  return base_path;
}

std::string JamBuilder::PathOf(JamFile f) const {
  return paths_[static_cast<int>(f)];
}
// at() throws std::out_of_range for a slot that was not part of the last Write, or when there was
// none.
uint32_t JamBuilder::HeaderOffset(int slot) const {
  return header_offsets_.at(slot);
}
uint32_t JamBuilder::TextOffset(int slot) const {
  return text_offsets_.at(slot);
}

void JamBuilder::PatchBytes(JamFile f, uint32_t offset, const std::string& bytes) const {
  // Opened without O_CREAT or O_TRUNC: the file must exist already, and the bytes around the patch
  // stay as they are.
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
  PatchBytes(f, offset, LE32(value));
}

// Writes as many bytes as the field is wide, so that patching a 2-byte field leaves its neighbour
// alone. The slot must hold a message, since an empty one has no header to patch.
void JamBuilder::PatchHeader(int slot, HeaderField field, uint32_t value) const {
  PatchBytes(JamFile::kJhr, HeaderOffset(slot) + HeaderFieldOffset(field),
             HeaderFieldWidth(field) == 2 ? LE16(value) : LE32(value));
}

void JamBuilder::PatchBase(BaseField field, uint32_t value) const {
  PatchLE32(JamFile::kJhr, BaseFieldOffset(field), value);
}

void JamBuilder::PatchIndex(int slot, uint32_t to_crc, uint32_t hdr_offset) const {
  // A record is the ToCRC followed by the header offset, 8 bytes together: slot 3 has them at 24
  // and 28.
  PatchLE32(JamFile::kJdx, slot * kRecordSize, to_crc);
  PatchLE32(JamFile::kJdx, slot * kRecordSize + 4, hdr_offset);
}

void JamBuilder::TruncateFile(JamFile f, uint32_t size) const {
  // A size beyond the present end makes the file longer, filled with zero bytes.
  if (::truncate(PathOf(f).c_str(), size) != 0) std::abort();
}

void JamBuilder::AppendBytes(JamFile f, const std::string& bytes) const {
  if (!WriteWholeFile(PathOf(f), ReadWholeFile(PathOf(f)) + bytes))
    CannotWrite("cannot write " + PathOf(f));
}

void JamBuilder::RemoveFile(JamFile f) const {
  // The result is ignored, so a file that is already gone is no error.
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
  // The choice between upper and lower case is made for each file separately.
  auto path = [&base_path](const char* upper) {
    std::string p = base_path + upper;
    return Exists(p) ? p : base_path + Lower(upper);
  };
  const std::string jhr = ReadWholeFile(path(".JHR"));
  const std::string jdt = ReadWholeFile(path(".JDT"));
  const std::string jdx = ReadWholeFile(path(".JDX"));
  auto problem = [&out](const std::string& text) { out.problems.push_back(text); };

  // Nothing can be read without the fixed header, so this is the one problem that ends the check
  // at once.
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
  // A partial record at the end is reported above and then left out by the division: 20 bytes are
  // 2 slots.
  out.slots = static_cast<int>(jdx.size() / kRecordSize);

  uint32_t active = 0;
  for (int slot = 0; slot < out.slots; ++slot) {
    const std::string where = "index record " + std::to_string(slot) + ": ";
    uint32_t to_crc = Get32(jdx, slot * kRecordSize);
    uint32_t hdr = Get32(jdx, slot * kRecordSize + 4);
    if (hdr == kEmptySlot) continue;
    // The offset is compared with the size before the subtraction, which would otherwise wrap
    // round. In a .JHR of 1000 bytes the last offset accepted is 924, with exactly 76 bytes left
    // for the header.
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
                        ? Get16(jhr, hdr + HeaderFieldOffset(static_cast<HeaderField>(f)))
                        : Get32(jhr, hdr + HeaderFieldOffset(static_cast<HeaderField>(f)));
    }
    if (jhr.compare(hdr, 4, std::string("JAM\0", 4)) != 0)
      problem(where + "header without the JAM signature");
    // Summed in 64 bits, because a damaged 32-bit length near the maximum would wrap and seem to
    // fit.
    uint64_t sub_start = static_cast<uint64_t>(hdr) + kHeaderSize;
    uint64_t sub_len = m.Get(HeaderField::kSubfieldLen);
    if (sub_start + sub_len > jhr.size()) {
      problem(where + "subfields past the end of the .JHR");
    } else {
      uint64_t p = 0;
      while (p < sub_len) {
        // A subfield head takes 8 bytes. With 20 bytes of subfields and 5 bytes of data in the
        // first, p is 13 and the 7 bytes left are reported.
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
    // Text of length 0 exactly at the end of the .JDT is accepted. After a problem the message is
    // still kept, with its text empty.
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
  // Headers skipped as outside the .JHR are not in this count, so one bad offset can also lead to
  // this problem.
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

std::string JhrWithoutTimes(const std::string& base_path) {
  // Only the upper-case name is read here, so the base must have been written with upper-case
  // extensions.
  std::string jhr = ReadWholeFile(base_path + ".JHR");
  const ParsedBase parsed = ReadFixtureBase(base_path);
  // Bytes 4 to 7 hold the creation date. Zeroing in place keeps the length and all other offsets,
  // so the remaining fields, the modification counter among them, still take part in the
  // comparison.
  if (jhr.size() >= 8) jhr.replace(4, 4, 4, '\0');
  for (const ParsedMessage& m : parsed.messages) {
    const size_t at = m.hdr_offset + HeaderFieldOffset(HeaderField::kDateProcessed);
    if (at + 4 <= jhr.size()) jhr.replace(at, 4, 4, '\0');
  }
  return jhr;
}
