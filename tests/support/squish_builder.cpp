// Squish areas for tests, assembled byte by byte; and a structural checker of areas.
#include "support/squish_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "support/jam_writer.h"
#include "support/temp_dir.h"

namespace {

// Builds areas of a frame file and an index file, and checks them. SquishBuilder collects frames
// in memory, and Write works out all offsets before it encodes anything; the patching calls then
// damage the written files on purpose, so they need Write first. SquishAreaWriter streams instead:
// Create reserves the base header, Add appends, and Close fills in what is known only at the end.
// ReadFixtureSquish compares index, frames and message chain with one another and lists every
// disagreement it finds.
constexpr uint32_t kBaseSize = 256, kFrameHeadSize = 28, kMsgHeadSize = 238, kRecordSize = 12;
constexpr uint32_t kFrameId = 0xAFAE4453u;

uint32_t Get16(const std::string& in, size_t at) {
  return static_cast<uint8_t>(in[at]) |
         (static_cast<uint32_t>(static_cast<uint8_t>(in[at + 1])) << 8);
}
uint32_t Get32(const std::string& in, size_t at) {
  // Goes from the highest byte down, so bytes 05 01 00 00 give 0x105, or 261. The caller must know
  // that four bytes exist at this offset.
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[at + i]);
  return v;
}

// A NUL-padded field of size bytes; the text cut to leave at least one NUL.
std::string Field(const std::string& text, size_t size) {
  std::string f = text.substr(0, size - 1);
  f.resize(size, '\0');
  return f;
}

std::string Until(const std::string& bytes, size_t at, size_t size) {
  std::string f = bytes.substr(at, size);
  return f.substr(0, f.find('\0'));
}

// Encodes 28 bytes: next lies at 4, prev at 8, the three lengths at 12, 16 and 20, and the type at
// 24. Close and ReadFixtureSquish use these offsets as plain numbers, so a change of order here
// must be made there too.
std::string FrameHead(uint32_t id, uint32_t next, uint32_t prev, uint32_t frame_length,
                      uint32_t msg_length, uint32_t clen, uint16_t type) {
  return LE32(id) + LE32(next) + LE32(prev) + LE32(frame_length) + LE32(msg_length) + LE32(clen) +
         LE16(type) + LE16(0);
}

// The fields must add up to kMsgHeadSize, 238 bytes, because frame lengths are computed from that
// constant and not from this string. The umsgid falls at 214, where the reader compares it with
// the index.
std::string MessageHead(const SquishFixtureMessage& m, uint32_t umsgid) {
  std::string h = LE32(m.attr) + Field(m.from, 36) + Field(m.to, 36) + Field(m.subject, 72);
  for (uint16_t v : m.orig) h += LE16(v);
  for (uint16_t v : m.dest) h += LE16(v);
  h += LE16(m.written_date) + LE16(m.written_time) + LE16(m.arrived_date) + LE16(m.arrived_time);
  h += LE16(0);                                // utc_ofs
  h += LE32(0);                                // replyto
  for (int i = 0; i < 9; ++i) h += LE32(0);    // replies
  h += LE32(umsgid) + Field(m.ftsc_date, 20);  // umsgid, ftsc_date
  return h;
}

// The 256-byte base header of an area of num messages.
std::string BaseHeader(uint32_t num, uint32_t uid, uint32_t begin, uint32_t last,
                       uint32_t free_begin, uint32_t free_last, uint32_t end) {
  // num goes in twice, at 4 and 8, and the reader expects both to equal the number of index
  // records. uid lands at 20, the 80-byte name at 24, and begin at 104.
  std::string base = LE16(kBaseSize) + LE16(0) + LE32(num) + LE32(num) + LE32(0) + LE32(0) +
                     LE32(uid) + Field("fixture", 80);
  base += LE32(begin) + LE32(last) + LE32(free_begin) + LE32(free_last);
  base += LE32(end) + LE32(0) + LE16(0) + LE16(kFrameHeadSize);
  base.resize(kBaseSize, '\0');
  return base;
}

// Opens without O_CREAT, so patching a file that was never written aborts the test.
void Patch(const std::string& path, uint32_t offset, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  const bool ok = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), offset) ==
                                 static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  if (!ok) std::abort();
}

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

// Changes ASCII letters only, whatever the locale, so the hash of a name is the same on every
// machine.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

uint16_t DosDate(int year, int month, int day) {
  // Seven bits of years since 1980, four of month, five of day: 1 January 2025 is 45 << 9 | 1 << 5
  // | 1 = 23073.
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
uint16_t DosTime(int hour, int minute, int second) {
  // Seconds are stored in steps of two, so an odd second is rounded down: 12:34:57 gives 24576 +
  // 1088 + 28 = 25692, the same as 12:34:56.
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// Ignores ASCII case: "AB" and "ab" both give 97 * 16 + 98 = 1650.
uint32_t SquishNameHash(const std::string& name) {
  uint32_t hash = 0;
  for (char ch : Lower(name)) {
    hash = (hash << 4) + static_cast<uint8_t>(ch);
    const uint32_t g = hash & 0xF0000000u;
    // Folds the top four bits into bits 4 to 7 before the next shift pushes them out, so early
    // letters of a long name still count. The top bits themselves stay set here; the final mask
    // clears only bit 31.
    if (g != 0) hash |= g >> 24 | g;
  }
  return hash & 0x7FFFFFFFu;
}

// Returns the message's index record number, as PointIndex takes it. Free frames have no record:
// after a message, a free frame and another message, the second message is record 1.
int SquishBuilder::Add(const SquishFixtureMessage& m) {
  frames_.push_back(Frame{false, 0, m});
  int records = 0;
  for (const Frame& f : frames_) records += f.free ? 0 : 1;
  return records - 1;
}

void SquishBuilder::AddFreeFrame(uint32_t length) {
  frames_.push_back(Frame{true, length, {}});
}

std::string SquishBuilder::Write(const std::string& base_path, bool lower_case_ext) {
  sqd_ = base_path + (lower_case_ext ? ".sqd" : ".SQD");
  sqi_ = base_path + (lower_case_ext ? ".sqi" : ".SQI");
  // Where each frame goes, and the two chains through them.
  std::vector<uint32_t> at;
  uint32_t end = kBaseSize;
  // First pass: offsets only, as a frame's head names the frame after it. A message with 10 bytes
  // of text and no control or slack takes 28 + 238 + 10 = 276 bytes, so it sits at 256 and the
  // next frame at 532.
  for (const Frame& f : frames_) {
    at.push_back(end);
    const uint32_t length =
        f.free ? f.free_length
               : kMsgHeadSize + static_cast<uint32_t>(f.msg.control.size() + f.msg.text.size()) +
                     f.msg.slack;
    end += kFrameHeadSize + length;
  }
  std::vector<size_t> chain, free_chain;
  // Message frames and free frames are linked separately, each in file order, so a message's next
  // skips a free frame lying between.
  for (size_t i = 0; i < frames_.size(); ++i) (frames_[i].free ? free_chain : chain).push_back(i);
  // Gives the offsets of the frames beside entry k of a chain. 0 marks either end, which no frame
  // can have, since the base header lies there.
  auto neighbours = [&](const std::vector<size_t>& list, size_t k, uint32_t* next, uint32_t* prev) {
    *prev = k > 0 ? at[list[k - 1]] : 0;
    *next = k + 1 < list.size() ? at[list[k + 1]] : 0;
  };
  std::string sqd, sqi;
  frame_offsets_.clear();
  uint32_t uid = 1;
  // uid must exceed every umsgid in use. With ids 1, 10 and 3 it becomes 11; an empty area keeps
  // 1. It is found ahead of the encoding because the base header comes first.
  for (size_t k = 0; k < chain.size(); ++k) {
    const SquishFixtureMessage& m = frames_[chain[k]].msg;
    const uint32_t umsgid = m.umsgid.value_or(static_cast<uint32_t>(k + 1));
    uid = std::max(uid, umsgid + 1);
  }
  const uint32_t num = static_cast<uint32_t>(chain.size());
  sqd = BaseHeader(num, uid, chain.empty() ? 0 : at[chain.front()],
                   chain.empty() ? 0 : at[chain.back()],
                   free_chain.empty() ? 0 : at[free_chain.front()],
                   free_chain.empty() ? 0 : at[free_chain.back()], end);
  size_t record = 0, free_k = 0;
  for (size_t i = 0; i < frames_.size(); ++i) {
    const Frame& f = frames_[i];
    uint32_t next = 0, prev = 0;
    if (f.free) {
      neighbours(free_chain, free_k++, &next, &prev);
      // A free frame has type 1 and no message length, and gets no index record.
      sqd += FrameHead(kFrameId, next, prev, f.free_length, 0, 0, 1);
      sqd += std::string(f.free_length, '\0');
      continue;
    }
    neighbours(chain, record, &next, &prev);
    const SquishFixtureMessage& m = f.msg;
    const uint32_t umsgid = m.umsgid.value_or(static_cast<uint32_t>(record + 1));
    const uint32_t clen = static_cast<uint32_t>(m.control.size());
    const uint32_t msg_length = kMsgHeadSize + clen + static_cast<uint32_t>(m.text.size());
    const SquishFrameOverride& o = m.frame;
    // Overrides change only the stored field. Offsets and bytes were laid out from the true sizes,
    // so one bad head does not move the frames after it.
    sqd += FrameHead(
        o.id.value_or(kFrameId), next, prev, o.frame_length.value_or(msg_length + m.slack),
        o.msg_length.value_or(msg_length), o.clen.value_or(clen), o.frame_type.value_or(0));
    // Slack lies inside the frame length but outside the message length, so a reader must not take
    // it for text.
    sqd += MessageHead(m, umsgid) + m.control + m.text + std::string(m.slack, '\0');
    sqi += LE32(at[i]) + LE32(umsgid) + LE32(SquishNameHash(m.to));
    frame_offsets_.push_back(at[i]);
    ++record;
  }
  if (!WriteWholeFile(sqd_, sqd) || !WriteWholeFile(sqi_, sqi)) std::abort();
  return base_path;
}

void SquishBuilder::PatchSqd(uint32_t offset, const std::string& bytes) const {
  Patch(sqd_, offset, bytes);
}
void SquishBuilder::PatchSqi(uint32_t offset, const std::string& bytes) const {
  Patch(sqi_, offset, bytes);
}
void SquishBuilder::PointIndex(int record, uint32_t ofs) const {
  // The offset is the first field of a 12-byte record, so record 2 is patched at byte 24 and its
  // umsgid and hash stay.
  PatchSqi(static_cast<uint32_t>(record) * kRecordSize, LE32(ofs));
}
void SquishBuilder::TruncateSqd(uint32_t size) const {
  if (::truncate(sqd_.c_str(), size) != 0) std::abort();
}

bool SquishAreaWriter::Create(const std::string& base_path) {
  if (!sqd_.Create(base_path + ".SQD") || !sqi_.Create(base_path + ".SQI")) return false;
  sqd_.Put(std::string(kBaseSize, '\0'));  // written again at the end
  return true;
}

// Unlike SquishBuilder, writes each frame at once and keeps only the running totals. The slack and
// frame overrides of m are not used here.
void SquishAreaWriter::Add(const SquishFixtureMessage& m) {
  const uint64_t at = sqd_.Size();
  const uint32_t clen = static_cast<uint32_t>(m.control.size());
  const uint64_t msg_length = uint64_t{kMsgHeadSize} + clen + m.text.size();
  // Offsets in the files are 32 bits wide, so the sum is made in 64 bits and tested before
  // narrowing. A refused message writes nothing, and error_ makes Close return false.
  if (at + kFrameHeadSize + msg_length > 0xFFFFFFFFull) {
    if (error_.empty()) error_ = sqd_.Path() + " would pass 4 GiB";
    return;
  }
  const uint32_t umsgid = m.umsgid.value_or(count_ + 1);
  const uint32_t here = static_cast<uint32_t>(at);
  // Every frame points at the one that will follow it; the last is mended by Close.
  const uint32_t next = static_cast<uint32_t>(at + kFrameHeadSize + msg_length);
  sqd_.Put(FrameHead(kFrameId, next, last_, static_cast<uint32_t>(msg_length),
                     static_cast<uint32_t>(msg_length), clen, 0));
  sqd_.Put(MessageHead(m, umsgid));
  sqd_.Put(m.control);
  sqd_.Put(m.text);
  sqi_.Put(LE32(here) + LE32(umsgid) + LE32(SquishNameHash(m.to)));
  if (count_ == 0) first_ = here;
  // Moves on only after the head was written, because that head stores the old last_ as its prev.
  last_ = here;
  uid_ = std::max(uid_, umsgid + 1);
  ++count_;
}

bool SquishAreaWriter::Close() {
  const uint32_t end = static_cast<uint32_t>(sqd_.Size());
  // next is the second field of a frame head, 4 bytes in. An empty area has no frame to mend.
  if (count_ > 0) sqd_.Rewrite(last_ + 4, LE32(0));
  sqd_.Rewrite(0, BaseHeader(count_, uid_, first_, last_, 0, 0, end));
  // Closed in a statement of its own, so that a failure here cannot keep the .SQI from being
  // closed as well.
  const bool sqd_ok = sqd_.Close();
  const bool ok = sqi_.Close() && sqd_ok;
  // Keeps an earlier refusal from Add, which is the first cause; otherwise the .SQD's error goes
  // before the .SQI's.
  if (error_.empty()) error_ = !sqd_.Error().empty() ? sqd_.Error() : sqi_.Error();
  return ok && error_.empty();
}

ParsedSquish ReadFixtureSquish(const std::string& base_path) {
  ParsedSquish out;
  auto problem = [&out](const std::string& p) { out.problems.push_back(p); };
  auto file = [](const std::string& base, const char* upper, const char* lower) {
    return Exists(base + upper) ? base + upper : base + lower;
  };
  const std::string sqd = ReadWholeFile(file(base_path, ".SQD", ".sqd"));
  const std::string sqi = ReadWholeFile(file(base_path, ".SQI", ".sqi"));
  // The base fields below are read at fixed offsets up to byte 131, so a shorter file cannot be
  // checked further.
  if (sqd.size() < kBaseSize) {
    problem(".SQD shorter than its base header");
    return out;
  }
  if (Get16(sqd, 0) != kBaseSize) problem("base header len is not 256");
  if (Get16(sqd, 130) != kFrameHeadSize) problem("sz_sqhdr is not 28");
  out.num_msg = Get32(sqd, 4);
  out.high_msg = Get32(sqd, 8);
  out.uid = Get32(sqd, 20);
  const uint32_t begin = Get32(sqd, 104), last = Get32(sqd, 108), end = Get32(sqd, 120);
  if (end != sqd.size()) problem("end_frame is not the size of the .SQD");
  if (sqi.size() % kRecordSize != 0) problem(".SQI is not a whole number of records");
  const uint32_t records = static_cast<uint32_t>(sqi.size() / kRecordSize);
  if (out.num_msg != records || out.high_msg != records)
    problem("num_msg or high_msg is not the index count");
  std::vector<uint32_t> offsets;
  for (uint32_t r = 0; r < records; ++r) {
    ParsedSquishMessage m;
    m.ofs = Get32(sqi, r * kRecordSize);
    m.umsgid = Get32(sqi, r * kRecordSize + 4);
    m.hash = Get32(sqi, r * kRecordSize + 8);
    const std::string where = "record " + std::to_string(r) + ": ";
    // Added in 64 bits, because an offset near 4 GiB plus 28 would wrap and look small. Such a
    // record stays in messages without its texts, but not in offsets, so the chain comparison can
    // report it too.
    if (static_cast<uint64_t>(m.ofs) + kFrameHeadSize > sqd.size() || m.ofs < kBaseSize) {
      problem(where + "frame outside the .SQD");
      out.messages.push_back(m);
      continue;
    }
    const uint32_t frame_length = Get32(sqd, m.ofs + 12), msg_length = Get32(sqd, m.ofs + 16),
                   clen = Get32(sqd, m.ofs + 20);
    if (Get32(sqd, m.ofs) != kFrameId) problem(where + "frame id is wrong");
    if (Get16(sqd, m.ofs + 24) != 0) problem(where + "frame is not a message frame");
    // The first test must come first: below 238 the subtraction in the last one would wrap to a
    // huge number and let any clen pass.
    if (msg_length < kMsgHeadSize || msg_length > frame_length ||
        clen > msg_length - kMsgHeadSize) {
      problem(where + "frame lengths do not agree");
    } else if (static_cast<uint64_t>(m.ofs) + kFrameHeadSize + frame_length > sqd.size()) {
      problem(where + "frame runs past the end of the .SQD");
    } else {
      const size_t h = m.ofs + kFrameHeadSize;
      m.attr = Get32(sqd, h);
      m.from = Until(sqd, h + 4, 36);
      m.to = Until(sqd, h + 40, 36);
      m.subject = Until(sqd, h + 76, 72);
      if (Get32(sqd, h + 214) != m.umsgid) problem(where + "umsgid differs from the header's");
      m.control = sqd.substr(h + kMsgHeadSize, clen);
      // With msg_length 260 and clen 12 the text is 260 - 238 - 12 = 10 bytes. It is taken whole,
      // NULs included, and slack stays out.
      m.text = sqd.substr(h + kMsgHeadSize + clen, msg_length - kMsgHeadSize - clen);
      if (m.hash != SquishNameHash(m.to)) problem(where + "hash is not the receiver's");
    }
    offsets.push_back(m.ofs);
    out.messages.push_back(m);
  }
  // The chain, both ways, through exactly the index's frames in order.
  std::vector<uint32_t> walked;
  std::set<uint32_t> seen;
  uint32_t prev = 0;
  for (uint32_t at = begin; at != 0; at = Get32(sqd, at + 4)) {
    // The bounds test makes the reads of next and prev valid, and the set of visited offsets stops
    // a chain that returns to itself. Leaving by break matters, as the loop's step would read from
    // the bad offset.
    if (static_cast<uint64_t>(at) + kFrameHeadSize > sqd.size() || !seen.insert(at).second) {
      problem("message chain leaves the file or loops");
      break;
    }
    // The first frame must hold 0, as prev starts there.
    if (Get32(sqd, at + 8) != prev) problem("prev_frame of a frame does not point back");
    walked.push_back(at);
    prev = at;
  }
  // Compares order as well as membership: the same frames linked in another order than the index
  // lists them are a problem.
  if (walked != offsets) problem("the message chain is not the index's frames");
  // For an empty area both are 0. The free chain is not walked.
  if (prev != last) problem("last_frame is not the end of the chain");
  return out;
}
