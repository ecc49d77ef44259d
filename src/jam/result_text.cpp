// The index and text forms of the result output. Every item of the text form keeps its line
// end: a field of up to 255 bytes is written whole, never cut together with its label.
#include "jam/jam_base.h"
#include "lib/calendar.h"
#include "lib/str_list.h"
#include "lib/string_helpers.h"

namespace {
constexpr char kLineEnd[] = "\r\n";
constexpr unsigned char kHorizontalLine = 196;
constexpr int kNameWidth = 32;
constexpr int kAddressWidth = 17;
constexpr int kRuleWidth = 77;

ShortStr AddressText(const OriginAddress& a) {
  return ZeroPad(a.zone, 0) + ":" + ZeroPad(a.net, 0) + "/" + ZeroPad(a.node, 0) + "." +
         ZeroPad(a.point, 0);
}

ShortStr DateText(uint32_t date_written) {
  DateTimeRec t = SecondsToDateTime(static_cast<UnixSeconds>(date_written));
  return ZeroPad(t.day, 2) + "." + ZeroPad(t.month, 2) + "." + ZeroPad(t.year, 0) + "  " +
         ZeroPad(t.hour, 2) + ":" + ZeroPad(t.minute, 2) + ":" + ZeroPad(t.second, 2);
}
}  // namespace

void JamBase::WriteMsg(int32_t ordinal, const ShortStr& header_text) {
  switch (mode_) {
    case kResultIndex:
      WriteIndexLine();
      break;
    case kResultText:
      WriteTextBlock(ordinal, header_text);
      break;
    case kResultJamBase:
      WriteCopy(header_text);
      break;
  }
}

// The 0-based index record number: the form the /IF list reads back.
void JamBase::WriteIndexLine() {
  result_->WriteStr(ZeroPad(CurIndex(), 0));
  result_->WriteStr(kLineEnd);
}

void JamBase::WriteTextBlock(int32_t ordinal, const ShortStr& header_text) {
  // The address may come from the origin line, so the text scan must have run; the kludge
  // list is walked below.
  CompleteMessage();
  BufFile& out = *result_;
  auto line = [&out](const ShortStr& label, const ShortStr& field) {
    out.WriteStr(label);
    out.WriteStr(field);
    out.WriteStr(kLineEnd);
  };
  if (print_header_) {
    out.WriteStr(kLineEnd);
    line(ShortStr(), header_text);
    if (print_number_) {
      line("Msg  : ", ZeroPad(ordinal, 0) + " of " + ZeroPad(ActiveMsgs(), 0));
    }
    out.WriteStr("From : ");
    out.WriteStr(PadRight(from_, ' ', kNameWidth));
    out.WriteStr(PadRight(AddressText(origin_address_), ' ', kAddressWidth));
    line(ShortStr(), DateText(header_.DateWritten));
    line("To   : ", to_);
    line("Subj : ", subject_);
    line(ShortStr(), RepeatStr(std::string(1, static_cast<char>(kHorizontalLine)), kRuleWidth));
  }
  if (print_kludges_) {
    for (StrNode* node = kludges_; node != nullptr; node = NextNode(node)) {
      line(".", NodeText(node));
    }
  }
  CopyText(out);
}
