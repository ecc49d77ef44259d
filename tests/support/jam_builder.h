// Test fixtures for JAM bases: a builder that writes the .JHR, .JDT and .JDX files byte by
// byte from the published format (through the independent writer of jam_writer.h), hooks to
// damage them afterwards, and a structural reader for checking bases written by the program.
// Shares no code with src/jam on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/jam_writer.h"

// One subfield written exactly as given; dat_len, when set, is written in place of the true
// data length (to make a subfield lie about its size).
struct FixtureSubfield {
  uint16_t lo_id = 0;
  uint16_t hi_id = 0;
  std::string data;
  std::optional<uint32_t> dat_len;
};

// One message. Empty texts among from/to/subject/oaddress/msgid/reply/pid write no subfield.
// Subfield order: OADDRESS, MSGID, REPLY, PID, the kludges, SENDERNAME, RECEIVERNAME, SUBJECT,
// then extra_subfields, then raw_subfields, then subfield_tail (raw bytes, counted in
// SubfieldLen). standard_subfields = false leaves out everything before extra_subfields.
struct FixtureMessage {
  std::string from, to, subject, text;
  uint32_t date_written = 0;
  uint32_t attribute = 0;
  std::vector<std::pair<uint16_t, std::string>> extra_subfields;
  std::string oaddress, msgid, reply, pid;
  std::vector<std::string> kludges;  // FTSKLUDGE (2000) subfields
  std::vector<FixtureSubfield> raw_subfields;
  std::string subfield_tail;
  bool standard_subfields = true;
  // Written over the computed header fields, in order.
  std::vector<std::pair<HeaderField, uint32_t>> overrides;
  // Index record overrides (the default ToCRC is the JAM CRC of the lower-cased receiver).
  std::optional<uint32_t> to_crc, hdr_offset;

  FixtureMessage& Set(HeaderField f, uint32_t value) {
    overrides.emplace_back(f, value);
    return *this;
  }
};

struct FixtureBaseHeader {
  std::string signature = std::string("JAM\0", 4);  // first 4 bytes are written
  uint32_t date_created = 0;
  uint32_t mod_counter = 0;
  std::optional<uint32_t> active_msgs;  // default: messages without the deleted bit
  uint32_t password_crc = 0;
  uint32_t base_msg_num = 1;
};

class JamBuilder {
 public:
  FixtureBaseHeader base;
  std::string jdt_prefix;  // bytes written before the first text
  std::string jdt_tail;    // bytes written after the last text
  std::string jhr_tail;    // bytes after the last header
  std::string jdx_tail;    // bytes after the last index record (a partial record, say)

  // One index slot holding a message; returns the slot number (0-based).
  int Add(const FixtureMessage& m);
  // One index slot with HdrOffset FFFFFFFF and no header.
  int AddEmptySlot(uint32_t to_crc = 0xFFFFFFFFu);
  int SlotCount() const { return static_cast<int>(slots_.size()); }

  // Writes base + ".JHR" / ".JDT" / ".JDX" (".jhr"... with lower_case_ext) and returns base.
  // Aborts the test program when a file cannot be written.
  std::string Write(const std::string& base_path, bool lower_case_ext = false);

  // After Write: where things went.
  std::string PathOf(JamFile f) const;
  uint32_t HeaderOffset(int slot) const;  // of the message header in the .JHR
  uint32_t SubfieldOffset(int slot) const { return HeaderOffset(slot) + 76; }
  uint32_t TextOffset(int slot) const;  // of the text in the .JDT

  // Damage after writing. Offsets past the end extend the file with zero bytes.
  void PatchBytes(JamFile f, uint32_t offset, const std::string& bytes) const;
  void PatchByte(JamFile f, uint32_t offset, uint8_t value) const;
  void PatchLE32(JamFile f, uint32_t offset, uint32_t value) const;
  void PatchHeader(int slot, HeaderField field, uint32_t value) const;
  void PatchBase(BaseField field, uint32_t value) const;
  void PatchIndex(int slot, uint32_t to_crc, uint32_t hdr_offset) const;
  void TruncateFile(JamFile f, uint32_t size) const;
  void AppendBytes(JamFile f, const std::string& bytes) const;
  void RemoveFile(JamFile f) const;

 private:
  struct Slot {
    bool empty = false;
    uint32_t to_crc = 0;
    FixtureMessage msg;
  };
  std::vector<Slot> slots_;
  std::string paths_[3];
  std::vector<uint32_t> header_offsets_, text_offsets_;
};

// What a structural read of a base found. problems lists every rule broken, in words.
struct ParsedSubfield {
  uint16_t lo_id = 0, hi_id = 0;
  std::string data;
};
struct ParsedMessage {
  int slot = 0;  // 0-based index record number
  uint32_t to_crc = 0, hdr_offset = 0;
  std::array<uint32_t, kHeaderFieldCount> fields{};
  std::vector<ParsedSubfield> subfields;
  std::string text;

  uint32_t Get(HeaderField f) const { return fields[static_cast<int>(f)]; }
  // Data of the first subfield of that kind; empty when there is none.
  std::string Subfield(uint16_t lo_id) const;
  std::vector<std::string> AllSubfields(uint16_t lo_id) const;
};
struct ParsedBase {
  std::string signature;
  uint32_t date_created = 0, mod_counter = 0, active_msgs = 0, password_crc = 0, base_msg_num = 0;
  int slots = 0;                        // index records
  std::vector<ParsedMessage> messages;  // slots with a header, in index order
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
};

// Reads base + the three extensions (upper case, or lower case when the upper-case file does
// not exist) and checks: the base signature; the .JDX a whole number of records; every index
// record not FFFFFFFF points at a header inside the .JHR with the JAM signature; the subfields
// fill SubfieldLen exactly and lie inside the .JHR; the text lies inside the .JDT; message
// numbers are BaseMsgNum + slot; ActiveMsgs counts the headers without the deleted bit.
ParsedBase ReadFixtureBase(const std::string& base_path);

// The bytes of base + ".JHR" with the two time stamps that follow the clock zeroed (the
// creation of the base, the processing of each message), for comparing copies made by runs
// at different times.
std::string JhrWithoutTimes(const std::string& base_path);

// Byte contents of the base files, to show that a base was not changed.
struct BaseSnapshot {
  std::vector<std::pair<std::string, std::string>> files;  // path, bytes
  bool operator==(const BaseSnapshot& o) const { return files == o.files; }
};
BaseSnapshot SnapshotFiles(const std::vector<std::string>& paths);
