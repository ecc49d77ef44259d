// The text scan of a message held in memory: JamReader's TextScan over the text of the
// message's JAM form, so that the lines, counters, folded body and origin line are those of
// the same text in a .JDT. The text claims TxtLen bytes: when the file ended inside it, the
// scan reads as far as the bytes go, and a partial last line is dropped as for a JAM text
// cut by the end of the .JDT.
#include "jam/base/loaded_message_base.h"

void LoadedMessageBase::ScanText(int width) {
  RunDueScan();
  scan_.Due(nullptr, 0, 0, 0, width);
}

void LoadedMessageBase::RunDueScan() {
  if (!scan_.IsDue()) return;
  Complete();
  const int64_t txt_len = static_cast<int32_t>(form_.header.TxtLen);
  text_source_.Use(reinterpret_cast<const uint8_t*>(form_.text.data()),
                   static_cast<int64_t>(form_.text.size()));
  scan_.Place(&text_source_, 0, txt_len, txt_len);
  const int paren = scan_.Run(ScanFold(), fallback_charset_ != nullptr);
  if (paren > 0) ParseAddress(scan_.OriginLine(), paren);
}

int32_t LoadedMessageBase::NonQuoteSize() {
  RunDueScan();
  return scan_.NonQuoteSize();
}
int32_t LoadedMessageBase::MaxUnquotedRun() {
  RunDueScan();
  return scan_.MaxUnquotedRun();
}
std::string_view LoadedMessageBase::OriginLine() {
  RunDueScan();
  return scan_.OriginLine().view();
}
int32_t LoadedMessageBase::QuotePercent() {
  RunDueScan();
  return scan_.QuotePercent();
}
