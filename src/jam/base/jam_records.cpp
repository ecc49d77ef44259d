// Little-endian encoding of the JAM records at the byte offsets of the published format.
#include "jam/base/jam_records.h"

#include <cstring>

namespace {

// The 32-bit fields of MsgHeader from offset 8 on, in file order (4 bytes each).
uint32_t MsgHeader::*const kMsgFields[] = {
    &MsgHeader::SubfieldLen,   &MsgHeader::TimesRead,     &MsgHeader::MSGIDcrc,
    &MsgHeader::REPLYcrc,      &MsgHeader::ReplyTo,       &MsgHeader::Reply1st,
    &MsgHeader::ReplyNext,     &MsgHeader::DateWritten,   &MsgHeader::DateReceived,
    &MsgHeader::DateProcessed, &MsgHeader::MessageNumber, &MsgHeader::Attribute,
    &MsgHeader::Attribute2,    &MsgHeader::Offset,        &MsgHeader::TxtLen,
    &MsgHeader::PasswordCRC,   &MsgHeader::Cost,
};
// Eight bytes of signature, revision and reserved word, then 17 fields of 4: 8 + 68 = 76. A field
// left out of the table stops the build, but two swapped entries pass.
static_assert(8 + 4 * (sizeof(kMsgFields) / sizeof(kMsgFields[0])) == kMsgHeaderSize,
              "MsgHeader layout");

// The order here is the file order from byte 4 on. Decoding and encoding both walk this table, so
// a wrong order would still survive a round trip in memory and show only against real base files.
uint32_t BaseHeader::*const kBaseFields[] = {
    &BaseHeader::DateCreated, &BaseHeader::ModCounter, &BaseHeader::ActiveMsgs,
    &BaseHeader::PasswordCRC, &BaseHeader::BaseMsgNum,
};
static_assert(4 + 4 * (sizeof(kBaseFields) / sizeof(kBaseFields[0])) == kBaseHeaderUsed,
              "BaseHeader layout");

}  // namespace

void DecodeBaseHeader(const uint8_t* b, BaseHeader* h) {
  std::memcpy(h->Signature, b, 4);
  int at = 4;
  for (auto field : kBaseFields) {
    h->*field = GetLE32(b + at);
    at += 4;
  }
}

// Writes 24 bytes only; the rest of the 1024-byte block keeps whatever b held, so the caller has
// to fill it.
void EncodeBaseHeader(const BaseHeader& h, uint8_t* b) {
  std::memcpy(b, h.Signature, 4);
  int at = 4;
  for (auto field : kBaseFields) {
    PutLE32(h.*field, b + at);
    at += 4;
  }
}

// Field by field, without the table: every message of a scan is decoded here.
void DecodeMsgHeader(const uint8_t* b, MsgHeader* h) {
  // The offsets below must agree with kMsgFields, which EncodeMsgHeader walks; the size check on
  // that table does not cover them.
  std::memcpy(h->Signature, b, 4);
  h->Revision = GetLE16(b + 4);
  h->ReservedWord = GetLE16(b + 6);
  h->SubfieldLen = GetLE32(b + 8);
  h->TimesRead = GetLE32(b + 12);
  h->MSGIDcrc = GetLE32(b + 16);
  h->REPLYcrc = GetLE32(b + 20);
  h->ReplyTo = GetLE32(b + 24);
  h->Reply1st = GetLE32(b + 28);
  h->ReplyNext = GetLE32(b + 32);
  h->DateWritten = GetLE32(b + 36);
  h->DateReceived = GetLE32(b + 40);
  h->DateProcessed = GetLE32(b + 44);
  h->MessageNumber = GetLE32(b + 48);
  h->Attribute = GetLE32(b + 52);
  h->Attribute2 = GetLE32(b + 56);
  h->Offset = GetLE32(b + 60);
  h->TxtLen = GetLE32(b + 64);
  h->PasswordCRC = GetLE32(b + 68);
  h->Cost = GetLE32(b + 72);
}

void EncodeMsgHeader(const MsgHeader& h, uint8_t* b) {
  std::memcpy(b, h.Signature, 4);
  PutLE16(h.Revision, b + 4);
  PutLE16(h.ReservedWord, b + 6);
  int at = 8;
  for (auto field : kMsgFields) {
    PutLE32(h.*field, b + at);
    at += 4;
  }
}

// DatLen is passed on as stored, up to 0xFFFFFFFF, so a caller has to hold it against the bytes
// left in the area before using it.
void DecodeSubfieldHead(const uint8_t* b, SubfieldHead* s) {
  s->LoID = GetLE16(b);
  s->HiID = GetLE16(b + 2);
  s->DatLen = GetLE32(b + 4);
}

void EncodeSubfieldHead(const SubfieldHead& s, uint8_t* b) {
  PutLE16(s.LoID, b);
  PutLE16(s.HiID, b + 2);
  PutLE32(s.DatLen, b + 4);
}

// An empty slot comes through unchanged, with HdrOffset equal to kNoHeader; test for it before
// seeking.
void DecodeIndexRecord(const uint8_t* b, IndexRecord* r) {
  r->ToCRC = GetLE32(b);
  r->HdrOffset = GetLE32(b + 4);
}

void EncodeIndexRecord(const IndexRecord& r, uint8_t* b) {
  PutLE32(r.ToCRC, b);
  PutLE32(r.HdrOffset, b + 4);
}

// The fourth byte, a zero, counts too: "JAM" followed by anything else is refused.
bool HasJamSignature(const uint8_t* signature) {
  return std::memcmp(signature, kJamSignature, 4) == 0;
}

// The point is written even when it is 0: zone 2, net 50, node 7 gives "2:50/7.0".
std::string AddressText(const OriginAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}
