// The 190-byte header of a stored message (*.MSG) and its little-endian decoding.
#pragma once

#include <cstdint>

constexpr int kMsgHeaderBytes = 190, kMsgNameSize = 36, kMsgSubjectSize = 72, kMsgDateSize = 20;

struct StoredMsgHeader {
  const uint8_t* from = nullptr;     // 36 bytes
  const uint8_t* to = nullptr;       // 36 bytes
  const uint8_t* subject = nullptr;  // 72 bytes
  const uint8_t* date = nullptr;     // 20 bytes, ASCII
  uint16_t times_read = 0, dest_node = 0, orig_node = 0, cost = 0, orig_net = 0, dest_net = 0;
  // Offset 176: the dates written and arrived (DOS date, then time) in newer software, the
  // zones and points in older software.
  uint16_t words[4] = {0, 0, 0, 0};
  uint16_t reply = 0, attr = 0, next_reply = 0;
};

// Decodes kMsgHeaderBytes bytes at b; the text fields stay in that buffer.
void DecodeStoredMsgHeader(const uint8_t* b, StoredMsgHeader* h);
