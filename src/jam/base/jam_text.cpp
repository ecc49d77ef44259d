// The text scan of the current message of a JAM base: its text in the .JDT, read by the
// reader's TextScan; the scan's origin line gives the message its address.
#include "jam/base/jam_reader.h"

int64_t JamReader::TextEnd() const {
  return static_cast<int64_t>(header_.Offset) + static_cast<int32_t>(header_.TxtLen);
}

void JamReader::ScanText(int width) {
  RunDueScan();  // a scan asked for before runs first, as it would have
  const int64_t from = text_seek_due_ ? text_at_ : jdt_->Pos();
  text_seek_due_ = false;
  text_source_.Use(jdt_.get());
  scan_.Due(&text_source_, from, TextEnd(), static_cast<int32_t>(header_.TxtLen), width);
}

void JamReader::RunDueScan() {
  if (!scan_.IsDue()) return;
  text_source_.Use(jdt_.get());  // the .JDT open now: ShareBase may have changed it since
  const int paren = scan_.Run(ScanFold(), fallback_charset_ != nullptr);
  // The address after the origin line's last "(" replaces the one of the OADDRESS subfield.
  if (paren > 0) ParseAddress(scan_.OriginLine(), paren);
}

int32_t JamReader::NonQuoteSize() {
  RunDueScan();
  return scan_.NonQuoteSize();
}
int32_t JamReader::MaxUnquotedRun() {
  RunDueScan();
  return scan_.MaxUnquotedRun();
}
std::string_view JamReader::OriginLine() {
  RunDueScan();
  return scan_.OriginLine().view();
}
int32_t JamReader::QuotePercent() {
  RunDueScan();
  return scan_.QuotePercent();
}
