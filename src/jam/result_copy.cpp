// The copy form of the result output: a found message appended to the destination JAM base,
// and the raw text copy that the text form shares.
#include <algorithm>

#include "jam/jam_base.h"
#include "lib/calendar.h"

namespace {
constexpr int32_t kCopyBlock = 8192;
}

int32_t JamBase::CopyText(BufFile& dest) {
  // TxtLen and Offset come from the source header as they stand: the copy never reads past
  // the end of the .JDT, and a negative length copies nothing.
  int64_t left = static_cast<int32_t>(header_.TxtLen);
  int64_t offset = header_.Offset;
  int64_t size = jdt_->SizeInRecs();
  if (left <= 0 || offset >= size) return 0;
  left = std::min(left, size - offset);
  jdt_->SeekRec(0, static_cast<int32_t>(offset));
  uint8_t block[kCopyBlock];
  int32_t copied = 0;
  while (left > 0) {
    int32_t want = static_cast<int32_t>(std::min<int64_t>(kCopyBlock, left));
    int32_t got = jdt_->ReadRecs(block, want);
    left -= want;
    if (got <= 0) break;
    dest.WriteRecs(block, got);
    copied += got;
  }
  return copied;
}

void JamBase::WriteCopy(const ShortStr& header_text) {
  // The reply links point into the source base, where they mean nothing; the source header
  // itself is not touched.
  MsgHeader copy = header_;
  copy.ReplyTo = 0;
  copy.Reply1st = 0;
  copy.ReplyNext = 0;

  result_->SeekRec(2, 0);
  dest_jdx_->SeekRec(2, 0);
  dest_jhr_->SeekRec(2, 0);
  IndexRecord index = index_record_;
  index.HdrOffset = static_cast<uint32_t>(dest_jhr_->PosInRecs());
  ++dest_header_.ActiveMsgs;

  int32_t text_start = result_->PosInRecs();
  int32_t text_length = 0;
  if (print_kludges_) {
    result_->WriteStr(header_text);
    text_length += header_text.size();
  }
  text_length += CopyText(*result_);

  copy.Offset = static_cast<uint32_t>(text_start);
  copy.TxtLen = static_cast<uint32_t>(text_length);
  copy.MessageNumber = dest_header_.BaseMsgNum + static_cast<uint32_t>(dest_index_count_);
  ++dest_index_count_;
  copy.DateProcessed = static_cast<uint32_t>(ClockNow());
  copy.SubfieldLen = static_cast<uint32_t>(SubfieldSize());

  uint8_t raw_header[kMsgHeaderSize];
  EncodeMsgHeader(copy, raw_header);
  dest_jhr_->WriteRecs(raw_header, kMsgHeaderSize);
  dest_jhr_->WriteRecs(SubfieldData(), SubfieldSize());
  uint8_t raw_index[kIndexRecordSize];
  EncodeIndexRecord(index, raw_index);
  dest_jdx_->WriteRecs(raw_index, kIndexRecordSize);
  appended_ = true;
}
