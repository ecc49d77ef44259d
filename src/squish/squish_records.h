// The fixed records of a Squish base (the .SQD base header, frame headers, message headers,
// the .SQI index records) and their little-endian decoding, byte by byte from the buffers.
#pragma once

#include <cstdint>

constexpr int kSquishBaseHeaderSize = 256, kSquishFrameHeaderSize = 28,
              kSquishMessageHeaderSize = 238, kSquishIndexRecordSize = 12;
constexpr uint32_t kSquishFrameId = 0xAFAE4453u;
constexpr uint16_t kSquishFrameMessage = 0;  // frame_type of a message; 1 is a free frame

struct SquishBaseHeader {
  uint16_t len = 0;
  uint32_t num_msg = 0, high_msg = 0, uid = 0, begin_frame = 0;
};

struct SquishFrameHeader {
  uint32_t id = 0, next_frame = 0, prev_frame = 0, frame_length = 0, msg_length = 0, clen = 0;
  uint16_t frame_type = 0;
};

struct SquishAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
};

// The message header; the text fields stay in the buffer it was decoded from.
struct SquishMessageHeader {
  uint32_t attr = 0;
  const uint8_t* from = nullptr;     // 36 bytes
  const uint8_t* to = nullptr;       // 36 bytes
  const uint8_t* subject = nullptr;  // 72 bytes
  SquishAddress orig, dest;
  uint16_t written_date = 0, written_time = 0, arrived_date = 0, arrived_time = 0;
  uint32_t replyto = 0, umsgid = 0;
  const uint8_t* ftsc_date = nullptr;  // 20 bytes
};
constexpr int kSquishNameSize = 36, kSquishSubjectSize = 72, kSquishDateSize = 20;

struct SquishIndexRecord {
  uint32_t ofs = 0, umsgid = 0, hash = 0;
};

// Each decodes the record's size of bytes at b.
void DecodeSquishBaseHeader(const uint8_t* b, SquishBaseHeader* h);
void DecodeSquishFrameHeader(const uint8_t* b, SquishFrameHeader* f);
void DecodeSquishMessageHeader(const uint8_t* b, SquishMessageHeader* h);
void DecodeSquishIndexRecord(const uint8_t* b, SquishIndexRecord* r);

// A frame header that can hold a message: the id, a message frame, and lengths that agree
// (msg_length from 238 to frame_length, clen within msg_length - 238).
bool IsMessageFrame(const SquishFrameHeader& f);
