// A script of header tests applied to the index record, the header and the subfields where
// they lie in the read windows: the checks of SeekMsg and ReadMsg and the evaluation in one
// pass, with no message built and nothing copied.
#include <algorithm>

#include "jam/base/header_stage.h"
#include "jam/base/jam_reader.h"

namespace {
constexpr int32_t kStretchWindow = 1024 * 1024;
}  // namespace

void JamReader::LeaveNoMessage(int32_t n) {
  header_ = MsgHeader{};
  header_.Attribute = kAttrUnreadable;
  cur_index_ = static_cast<int32_t>(static_cast<uint32_t>(n) - 1u);  // places wrap
}

JamReader::HeaderVerdict JamReader::JudgeHeader(const HeaderScript& script, int32_t n) {
  ForgetMessage();
  // A file that failed before fails the positioning of every message after it.
  const HeaderVerdict verdict =
      FilesOk() ? JudgeAt(script, HeaderStageOf(script), n) : HeaderVerdict::kOpen;
  LeaveNoMessage(n);
  return verdict;
}

int32_t JamReader::JudgeHeaders(const HeaderScript& script, int32_t first, int32_t step,
                                int32_t count, int32_t* read) {
  ForgetMessage();
  // A reader that passes stretches streams the .JHR from end to end, as dd reads it: in
  // windows of up to 1 MiB (one reader alone does so; the workers judge entry by entry).
  if (!stretch_windows_) {
    jhr_->ReadSequentially(kStretchWindow);
    stretch_windows_ = true;
  }
  const HeaderStage& stage = HeaderStageOf(script);
  int32_t judged = 0, counted = 0;
  uint32_t n = static_cast<uint32_t>(first);
  // Only a read that delivers nothing can fail a file: JudgeAt leaves those to the steps.
  if (!FilesOk()) count = 0;
  for (; judged < count; ++judged, n += static_cast<uint32_t>(step)) {
    const HeaderVerdict verdict = JudgeAt(script, stage, static_cast<int32_t>(n));
    if (verdict == HeaderVerdict::kOpen) break;
    counted += verdict != HeaderVerdict::kDeletedAtSeek ? 1 : 0;
  }
  LeaveNoMessage(static_cast<int32_t>(n));
  *read = counted;
  return judged;
}

const HeaderStage& JamReader::HeaderStageOf(const HeaderScript& script) {
  if (!header_stage_ || header_stage_->Serial() != script.Serial()) {
    header_stage_ = std::make_unique<HeaderStage>(script);
  }
  return *header_stage_;
}

// The same checks in the same order as LoadMessage and ReadMsg, and the same reads, so that
// a failing read is met at the message where the scan loop would meet it. The files are
// known to be without failure when it begins.
JamReader::HeaderVerdict JamReader::JudgeAt(const HeaderScript& script, const HeaderStage& stage,
                                            int32_t n) {
  if (n < 1 || n > index_count_) return HeaderVerdict::kDeletedAtSeek;
  const auto gone = [this] {
    return FilesOk() ? HeaderVerdict::kDeletedAtSeek : HeaderVerdict::kOpen;
  };

  const uint8_t* rec = jdx_->ReadInPlace(int64_t{n - 1} * kIndexRecordSize, kIndexRecordSize);
  if (rec == nullptr) return gone();
  const uint32_t hdr_offset = GetLE32(rec + 4);
  if (hdr_offset == kNoHeader) return HeaderVerdict::kDeletedAtSeek;
  const int64_t jhr_size = jhr_->Size();
  const int64_t at = hdr_offset;
  if (at + kMsgHeaderSize > jhr_size) return HeaderVerdict::kDeletedAtSeek;
  const uint8_t* head = jhr_->ReadInPlace(at, kMsgHeaderSize);
  if (head == nullptr) return gone();

  const int32_t sub_len = static_cast<int32_t>(GetLE32(head + 8));
  if (sub_len < 0 || sub_len > kMaxSubfieldLen) return HeaderVerdict::kDeletedAtSeek;
  if ((GetLE32(head + 52) & kAttrDeleted) != 0) return HeaderVerdict::kDeletedAtSeek;
  const int32_t limit =
      static_cast<int32_t>(base_header_.BaseMsgNum + static_cast<uint32_t>(index_count_));
  if (static_cast<int32_t>(GetLE32(head + 48)) > limit) return HeaderVerdict::kDeletedAtSeek;
  if (at + kMsgHeaderSize + sub_len > jhr_size) return HeaderVerdict::kDeletedAtSeek;
  HeaderFields fields;
  fields.written = GetLE32(head + 36);
  fields.text_size = GetLE32(head + 64);
  // Read in place or not at all: an area the window cannot hold is copied out by SeekMsg.
  const uint8_t* area = jhr_->ReadInPlace(at + kMsgHeaderSize, sub_len);
  if (area == nullptr) return HeaderVerdict::kOpen;
  // A message the script cannot match is no match whether or not its subfields are whole:
  // one with broken subfields counts as read and never matches either.
  if (!script.MayMatch(fields, [&](int k) { return stage.RuledOut(k, area, sub_len); })) {
    return HeaderVerdict::kNoMatch;
  }

  // The walk of ReadMsg: a subfield that does not fit the area breaks the message; the last
  // subfield of a kind is the one that counts.
  const uint8_t wanted = script.Fields();
  int64_t p = 0;
  while (p < sub_len) {
    if (p + kSubfieldHeadSize > sub_len) return HeaderVerdict::kNoMatch;
    const uint8_t* sub = area + p;
    const int64_t dat_len = static_cast<int32_t>(GetLE32(sub + 4));
    if (dat_len < 0 || p + kSubfieldHeadSize + dat_len > sub_len) {
      return HeaderVerdict::kNoMatch;
    }
    p += kSubfieldHeadSize + dat_len;
    const std::string_view text(reinterpret_cast<const char*>(sub + kSubfieldHeadSize),
                                static_cast<size_t>(std::min<int64_t>(dat_len, ShortStr::kMaxLen)));
    switch (GetLE16(sub)) {
      case kSfSenderName:
        if (wanted & HeaderScript::kFrom) fields.from = text;
        break;
      case kSfReceiverName:
        if (wanted & HeaderScript::kTo) fields.to = text;
        break;
      case kSfSubject:
        if (wanted & HeaderScript::kSubject) fields.subject = text;
        break;
      default:
        break;
    }
  }
  return script.Matches(fields) ? HeaderVerdict::kOpen : HeaderVerdict::kNoMatch;
}
