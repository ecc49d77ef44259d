// JAM record encoding: field offsets and byte order against hand-written bytes.
#include "jam/base/jam_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Hand-written little-endian bytes go through each decoder, and the decoded fields are compared
// with values worked out by hand. The message header, base header and subfield head are then
// encoded again and must give back the same bytes, so a matching mistake in both directions is
// still caught by the field checks.
TEST(JamRecordsTest, MessageHeaderFieldsSitAtTheirOffsets) {
  // Every 32-bit field from offset 8 holds its own offset, so a shifted field shows at once.
  std::vector<uint8_t> b(kMsgHeaderSize);
  // Four bytes take in the literal's closing NUL, which is the signature's last byte.
  std::memcpy(b.data(), "JAM", 4);
  // Low byte first: 0x34, 0x12 reads as 0x1234. 0xABCD has its top bit set, so a signed 16-bit
  // read would not match.
  b[4] = 0x34, b[5] = 0x12, b[6] = 0xCD, b[7] = 0xAB;
  for (int at = 8; at < kMsgHeaderSize; at += 4) {
    b[at] = static_cast<uint8_t>(at);
    b[at + 3] = 0x80;  // the top byte, so sign extension or a lost bit would show
  }
  MsgHeader h;
  DecodeMsgHeader(b.data(), &h);
  EXPECT_TRUE(HasJamSignature(h.Signature));
  EXPECT_EQ(h.Revision, 0x1234);
  EXPECT_EQ(h.ReservedWord, 0xABCD);
  EXPECT_EQ(h.SubfieldLen, 0x80000008u);
  EXPECT_EQ(h.DateWritten, 0x80000024u);
  EXPECT_EQ(h.MessageNumber, 0x80000030u);
  EXPECT_EQ(h.Attribute, 0x80000034u);
  EXPECT_EQ(h.Offset, 0x8000003Cu);
  EXPECT_EQ(h.TxtLen, 0x80000040u);
  EXPECT_EQ(h.Cost, 0x80000048u);
  // No byte of b is 0xEE, so one the encoder leaves unwritten fails the comparison, even in fields
  // not checked by name above.
  std::vector<uint8_t> again(kMsgHeaderSize, 0xEE);
  EncodeMsgHeader(h, again.data());
  EXPECT_EQ(again, b);
}

TEST(JamRecordsTest, BaseHeaderIndexRecordAndSubfieldHead) {
  const uint8_t base[kBaseHeaderUsed] = {'J',  'A',  'M',  0,    1,    0,    0, 0,
                                         2,    0,    0,    0,    3,    0,    0, 0,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x27, 0, 0};
  BaseHeader bh;
  DecodeBaseHeader(base, &bh);
  EXPECT_EQ(bh.DateCreated, 1u);
  EXPECT_EQ(bh.ModCounter, 2u);
  EXPECT_EQ(bh.ActiveMsgs, 3u);
  EXPECT_EQ(bh.PasswordCRC, 0xFFFFFFFFu);
  // 0x10, 0x27 is 0x2710, or 10000.
  EXPECT_EQ(bh.BaseMsgNum, 10000u);
  uint8_t out[kBaseHeaderUsed] = {};
  EncodeBaseHeader(bh, out);
  EXPECT_EQ(std::memcmp(out, base, kBaseHeaderUsed), 0);

  const uint8_t idx[kIndexRecordSize] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
  IndexRecord r;
  DecodeIndexRecord(idx, &r);
  EXPECT_EQ(r.ToCRC, 0x12345678u);
  EXPECT_EQ(r.HdrOffset, kNoHeader);

  // DatLen 0x05, 0x01 is 256 + 5 = 261, so reading only its low byte would give 5.
  const uint8_t head[kSubfieldHeadSize] = {0xD0, 0x07, 0x01, 0x00, 0x05, 0x01, 0x00, 0x00};
  SubfieldHead s;
  DecodeSubfieldHead(head, &s);
  EXPECT_EQ(s.LoID, kSfFtsKludge);
  EXPECT_EQ(s.HiID, 1);
  EXPECT_EQ(s.DatLen, 261u);
  uint8_t head_out[kSubfieldHeadSize] = {};
  EncodeSubfieldHead(s, head_out);
  EXPECT_EQ(std::memcmp(head_out, head, kSubfieldHeadSize), 0);
}

TEST(JamRecordsTest, SignatureNeedsTheZeroByte) {
  const uint8_t good[4] = {'J', 'A', 'M', 0};
  // Differs from good only in the fourth byte, so comparing just the three letters would accept
  // it.
  const uint8_t bad[4] = {'J', 'A', 'M', ' '};
  EXPECT_TRUE(HasJamSignature(good));
  EXPECT_FALSE(HasJamSignature(bad));
}

}  // namespace
