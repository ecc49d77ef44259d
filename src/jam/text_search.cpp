// The body and kludge searches: one SearchState carried over every chunk of the stored body,
// or over every kludge line, so that a match across a chunk or line boundary is found.
#include <algorithm>

#include "jam/body_precheck.h"
#include "jam/jam_reader.h"
#include "jam/text_search_templates.h"

namespace {

// A longer text is not put together for the pre-check; the scan reads it as it is.
constexpr int32_t kMaxPrecheckText = 65536;

}  // namespace

bool JamReader::FindInBody(const SearchPattern& p) {
  RunDueScan();
  return SearchBody(p, p.has_classes ? FindClassed : FindWildcard);
}
bool JamReader::BodyRuledOut(const SearchPattern& p, const uint8_t* fold) {
  if (!prechecks_) prechecks_ = std::make_shared<BodyPrecheckCache>();
  const BodyPrecheck& check =
      prechecks_->For(reinterpret_cast<const uint8_t*>(p.text.data()), p.text.size(), fold);
  if (!check.Decisive()) return false;
  // The bytes the scan would read: from its start to the end of the text or of the file.
  const int64_t text_end = TextEnd();
  int64_t left = text_end - scan_from_;
  if (left <= 0 || left > kMaxPrecheckText) return false;
  std::vector<uint8_t>& room = prechecks_->Room();
  if (room_holds_message_) {
    // Put together for a pattern before: the file is not read again for the next one.
    return !check.MayOccur(room.data(), static_cast<int32_t>(room.size()), scan_width_);
  }
  jdt_->Seek(scan_from_);
  const uint8_t* bytes = nullptr;
  int64_t got = std::min<int64_t>(jdt_->PeekBytes(&bytes), left);
  if (got < left && got > 0) {  // the text leaves the window: put it together
    room.clear();
    while (got > 0) {
      room.insert(room.end(), bytes, bytes + got);
      jdt_->SkipBytes(static_cast<int32_t>(got));
      left -= got;
      got = left > 0 ? std::min<int64_t>(jdt_->PeekBytes(&bytes), left) : 0;
    }
    bytes = room.data();
    got = static_cast<int64_t>(room.size());
    room_holds_message_ = got == text_end - scan_from_;
  }
  // Nothing to look at (a failed read delivers nothing): the exact path decides.
  if (got <= 0 || bytes == nullptr) return false;
  return !check.MayOccur(bytes, static_cast<int32_t>(got), scan_width_);
}

bool JamReader::FindInBodyLiteral(const SearchPattern& p) {
  if (scan_due_ && BodyRuledOut(p, SearchCaseTable.data())) return false;
  RunDueScan();
  return SearchBody(p, FindPlain);
}
bool JamReader::FindInKludges(const SearchPattern& p) {
  return SearchKludges(p, FindWildcard, SearchCaseTable.data());
}
bool JamReader::FindInKludgesLiteral(const SearchPattern& p) {
  return SearchKludges(p, FindPlain, SearchCaseTable.data());
}

const std::vector<std::string>& JamReader::KludgeLines() {
  BuildDueKludges();
  return kludges_;
}
