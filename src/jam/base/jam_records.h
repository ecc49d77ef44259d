// The fixed records of a JAM base (base header, message header, subfield head, index record)
// and their little-endian encoding; every byte is assembled explicitly, never read as a struct.
#pragma once

#include <cstdint>
#include <string>

struct BaseHeader {
  uint8_t Signature[4];
  uint32_t DateCreated, ModCounter, ActiveMsgs, PasswordCRC, BaseMsgNum;
};

struct MsgHeader {
  uint8_t Signature[4];
  uint16_t Revision, ReservedWord;
  uint32_t SubfieldLen, TimesRead, MSGIDcrc, REPLYcrc, ReplyTo, Reply1st, ReplyNext, DateWritten,
      DateReceived, DateProcessed, MessageNumber, Attribute, Attribute2, Offset, TxtLen,
      PasswordCRC, Cost;
};

// The 8-byte head of one subfield; DatLen data bytes follow it.
struct SubfieldHead {
  uint16_t LoID, HiID;
  uint32_t DatLen;
};

struct IndexRecord {
  uint32_t ToCRC, HdrOffset;
};

struct OriginAddress {
  uint16_t zone, net, node, point;
};
// "zone:net/node.point", as the text export and the JSON lines give an address.
std::string AddressText(const OriginAddress& a);

// The base header takes 1024 bytes of the .JHR; only its first 24 carry fields.
constexpr int kBaseHeaderSize = 1024, kBaseHeaderUsed = 24, kMsgHeaderSize = 76,
              kIndexRecordSize = 8, kSubfieldHeadSize = 8;

constexpr uint8_t kJamSignature[4] = {'J', 'A', 'M', 0};
constexpr uint32_t kNoHeader = 0xFFFFFFFFu;        // HdrOffset of an empty index slot
constexpr uint32_t kAttrDeleted = 0x80000000u;     // MSG_DELETED
constexpr uint32_t kAttrUnreadable = 0xFFFFFFFFu;  // set in memory for a message not readable

// Subfield kinds the reader takes (LoID).
enum SubfieldKind : uint16_t {
  kSfOAddress = 0,
  kSfDAddress = 1,
  kSfSenderName = 2,
  kSfReceiverName = 3,
  kSfMsgId = 4,
  kSfReplyId = 5,
  kSfSubject = 6,
  kSfPid = 7,
  kSfFtsKludge = 2000,
};

// The text a subfield of kind puts before its data to make a kludge line ("MSGID: "; none for
// the other FTS kludges), or nullptr for a kind that makes no kludge line.
inline const char* KludgePrefixOf(uint16_t kind) {
  switch (kind) {
    case kSfMsgId:
      return "MSGID: ";
    case kSfReplyId:
      return "REPLY: ";
    case kSfPid:
      return "PID: ";
    case kSfFtsKludge:
      return "";
    default:
      return nullptr;
  }
}

inline uint16_t GetLE16(const uint8_t* b) {
  return static_cast<uint16_t>(b[0] | (static_cast<uint16_t>(b[1]) << 8));
}
inline uint32_t GetLE32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline void PutLE16(uint16_t v, uint8_t* b) {
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint32_t v, uint8_t* b) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Decode reads and Encode writes kBaseHeaderUsed, kMsgHeaderSize, kSubfieldHeadSize and
// kIndexRecordSize bytes respectively.
void DecodeBaseHeader(const uint8_t* b, BaseHeader* h);
void EncodeBaseHeader(const BaseHeader& h, uint8_t* b);
void DecodeMsgHeader(const uint8_t* b, MsgHeader* h);
void EncodeMsgHeader(const MsgHeader& h, uint8_t* b);
void DecodeSubfieldHead(const uint8_t* b, SubfieldHead* s);
void EncodeSubfieldHead(const SubfieldHead& s, uint8_t* b);
void DecodeIndexRecord(const uint8_t* b, IndexRecord* r);
void EncodeIndexRecord(const IndexRecord& r, uint8_t* b);

bool HasJamSignature(const uint8_t* signature);
