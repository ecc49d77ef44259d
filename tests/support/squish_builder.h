// Test fixtures for Squish areas: a builder that writes the .SQD and .SQI files byte by byte
// from the published layout (base header, frames of a doubly linked message chain, message
// headers, index records), hooks to damage them, and a structural checker of an area. Shares
// no code with src/ on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/jam_writer.h"

// A frame that is written in place of what the message would give, field by field.
struct SquishFrameOverride {
  std::optional<uint32_t> id, frame_length, msg_length, clen;
  std::optional<uint16_t> frame_type;
};

struct SquishFixtureMessage {
  uint32_t attr = 0;
  std::string from, to, subject;                // cut to 35, 35 and 71 bytes
  std::array<uint16_t, 4> orig{}, dest{};       // zone, net, node, point
  uint16_t written_date = 0, written_time = 0;  // DOS words
  uint16_t arrived_date = 0, arrived_time = 0;
  std::string ftsc_date;           // ASCII, cut to 19 bytes
  std::optional<uint32_t> umsgid;  // default: 1-based place in the area
  std::string control;             // the control information, as written
  std::string text;                // the text, as written
  uint32_t slack = 0;              // unused frame bytes after the message
  SquishFrameOverride frame;
};

// A DOS date word and time word.
uint16_t DosDate(int year, int month, int day);
uint16_t DosTime(int hour, int minute, int second);
// The hash of the .SQI: of the lower-cased name, 31 bits.
uint32_t SquishNameHash(const std::string& name);

class SquishBuilder {
 public:
  int Add(const SquishFixtureMessage& m);  // returns the 0-based index record
  // A deleted message's frame on the free chain (no index record points at it).
  void AddFreeFrame(uint32_t length);
  // Writes base_path + ".SQD" / ".SQI" (".sqd" / ".sqi" with lower_case_ext), returns base_path.
  std::string Write(const std::string& base_path, bool lower_case_ext = false);

  std::string SqdPath() const { return sqd_; }
  std::string SqiPath() const { return sqi_; }
  uint32_t FrameOffset(int record) const { return frame_offsets_[record]; }

  // Damage after writing (offsets past the end extend the file with zeros).
  void PatchSqd(uint32_t offset, const std::string& bytes) const;
  void PatchSqi(uint32_t offset, const std::string& bytes) const;
  // Index record `record` pointing at ofs.
  void PointIndex(int record, uint32_t ofs) const;
  void TruncateSqd(uint32_t size) const;

 private:
  struct Frame {
    bool free = false;
    uint32_t free_length = 0;
    SquishFixtureMessage msg;
  };
  std::vector<Frame> frames_;
  std::vector<uint32_t> frame_offsets_;  // of the message frames, by index record
  std::string sqd_, sqi_;
};

// Writes an area message by message (base_path + ".SQD" and ".SQI"), for areas too large to be
// held whole: every frame a message frame just large enough, chained in the order written,
// no free frames. The umsgid is the message's, else its 1-based place.
class SquishAreaWriter {
 public:
  bool Create(const std::string& base_path);
  void Add(const SquishFixtureMessage& m);
  // Mends the last frame's link and writes the base header; false when anything failed.
  bool Close();
  uint32_t Count() const { return count_; }
  uint64_t SqdSize() const { return sqd_.Size(); }
  uint64_t SqiSize() const { return sqi_.Size(); }
  // The first failure in words; empty while every write worked.
  const std::string& Error() const { return error_.empty() ? sqd_.Error() : error_; }

 private:
  StreamFile sqd_, sqi_;
  uint32_t count_ = 0, first_ = 0, last_ = 0, uid_ = 1;
  std::string error_;
};

// What a structural read of an area found; problems lists every rule broken, in words.
struct ParsedSquishMessage {
  uint32_t ofs = 0, umsgid = 0, hash = 0;
  uint32_t attr = 0;
  std::string from, to, subject, control, text;
};
struct ParsedSquish {
  uint32_t num_msg = 0, high_msg = 0, uid = 0;
  std::vector<ParsedSquishMessage> messages;  // by index record
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
};

// Reads base_path + ".SQD"/".SQI" (or lower case) and checks: the base header's size fields;
// num_msg and high_msg equal to the index records; the .SQI a whole number of records; every
// record pointing at a whole message frame (id, type 0, lengths that agree, inside the file)
// whose umsgid the record repeats; the message chain from begin_frame to last_frame linked
// both ways through exactly the frames of the index; end_frame the size of the file.
ParsedSquish ReadFixtureSquish(const std::string& base_path);
