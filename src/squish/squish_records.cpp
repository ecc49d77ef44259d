// Offsets as the Squish format description gives them.
#include "squish/squish_records.h"

#include "jam/base/jam_records.h"

namespace {

// Copies little-endian fields out of raw Squish records at fixed offsets, and tells whether a
// frame header can belong to a message. The decoders check neither length nor content, so a caller
// must have the whole record in the buffer and test the values itself, as with IsMessageFrame
// after the frame header is decoded.
SquishAddress AddressAt(const uint8_t* b) {
  return SquishAddress{GetLE16(b), GetLE16(b + 2), GetLE16(b + 4), GetLE16(b + 6)};
}

}  // namespace

void DecodeSquishBaseHeader(const uint8_t* b, SquishBaseHeader* h) {
  h->len = GetLE16(b);
  h->num_msg = GetLE32(b + 4);
  h->high_msg = GetLE32(b + 8);
  h->uid = GetLE32(b + 20);
  h->begin_frame = GetLE32(b + 104);
}

void DecodeSquishFrameHeader(const uint8_t* b, SquishFrameHeader* f) {
  f->id = GetLE32(b);
  f->next_frame = GetLE32(b + 4);
  f->prev_frame = GetLE32(b + 8);
  f->frame_length = GetLE32(b + 12);
  f->msg_length = GetLE32(b + 16);
  f->clen = GetLE32(b + 20);
  f->frame_type = GetLE16(b + 24);
}

void DecodeSquishMessageHeader(const uint8_t* b, SquishMessageHeader* h) {
  h->attr = GetLE32(b);
  // The text fields adjoin: 4 + 36 = 40, 40 + 36 = 76, 76 + 72 = 148. No terminator is looked for,
  // so readers must keep to these widths.
  h->from = b + 4;
  h->to = b + 40;
  h->subject = b + 76;
  h->orig = AddressAt(b + 148);
  h->dest = AddressAt(b + 156);
  h->written_date = GetLE16(b + 164);
  h->written_time = GetLE16(b + 166);
  h->arrived_date = GetLE16(b + 168);
  h->arrived_time = GetLE16(b + 170);
  h->replyto = GetLE32(b + 174);
  h->umsgid = GetLE32(b + 214);
  h->ftsc_date = b + 218;
}

void DecodeSquishIndexRecord(const uint8_t* b, SquishIndexRecord* r) {
  r->ofs = GetLE32(b);
  r->umsgid = GetLE32(b + 4);
  r->hash = GetLE32(b + 8);
}

bool IsMessageFrame(const SquishFrameHeader& f) {
  // The lower bound must be tested before the subtraction: a msg_length of 100 less 238 would wrap
  // to a huge unsigned value and let almost any clen pass.
  return f.id == kSquishFrameId && f.frame_type == kSquishFrameMessage &&
         f.msg_length >= static_cast<uint32_t>(kSquishMessageHeaderSize) &&
         f.msg_length <= f.frame_length &&
         f.clen <= f.msg_length - static_cast<uint32_t>(kSquishMessageHeaderSize);
}
