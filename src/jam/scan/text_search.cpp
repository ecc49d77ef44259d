// The body and kludge searches: one SearchState carried over every chunk of the stored body,
// or over every kludge line, so that a match across a chunk or line boundary is found.
#include <algorithm>
#include <functional>

#include "jam/base/jam_reader.h"
#include "jam/scan/first_stage.h"
#include "jam/scan/text_search_templates.h"

namespace {

// A longer text is not put together for the first stage; the scan reads it as it is.
constexpr int32_t kMaxPrecheckText = 65536;

}  // namespace

bool JamReader::FindInBody(const SearchPattern& p) {
  RunDueScan();
  return SearchBody(p, p.has_classes ? FindClassed : FindWildcard);
}
bool JamReader::BodyRuledOut(const void* kind, std::string_view key,
                             const std::function<StagePattern()>& make) {
  if (!first_stages_) first_stages_ = std::make_shared<FirstStageCache>();
  FirstStage& stage = first_stages_->For(kind);
  const int id = stage.IdOf(key, make);
  if (id < 0) return false;
  if (!stage.LookedAt(text_serial_)) {
    const uint8_t* bytes = nullptr;
    int32_t readable = 0;
    const int32_t n = RawTextOfScan(&bytes, &readable);
    // Nothing to look at (a failed read delivers nothing, a long text is not put together):
    // the exact path decides.
    if (n < 0) return false;
    stage.Look(bytes, n, readable, scan_width_, text_serial_);
  }
  return !stage.MayOccur(id);
}

int32_t JamReader::RawTextOfScan(const uint8_t** bytes, int32_t* readable) {
  // The bytes the scan would read: from its start to the end of the text or of the file.
  const int64_t text_end = TextEnd();
  int64_t left = text_end - scan_from_;
  if (left <= 0) {
    static const uint8_t kNothing = 0;
    *bytes = &kNothing;
    *readable = 0;
    return 0;
  }
  if (left > kMaxPrecheckText) return -1;
  jdt_->Seek(scan_from_);
  const int32_t window = jdt_->PeekBytes(bytes);
  *readable = window;  // the window's bytes past the text may be read too
  int64_t got = std::min<int64_t>(window, left);
  if (got < left && got > 0) {  // the text leaves the window: put it together
    std::vector<uint8_t>& room = first_stages_->Room();
    room.clear();
    while (got > 0) {
      room.insert(room.end(), *bytes, *bytes + got);
      jdt_->SkipBytes(static_cast<int32_t>(got));
      left -= got;
      got = left > 0 ? std::min<int64_t>(jdt_->PeekBytes(bytes), left) : 0;
    }
    *bytes = room.data();
    got = static_cast<int64_t>(room.size());
    *readable = static_cast<int32_t>(got);
  }
  if (got <= 0 || *bytes == nullptr) return -1;
  return static_cast<int32_t>(got);
}

bool JamReader::BodyRuledOutBytes(const SearchPattern& p, const uint8_t* fold) {
  return BodyRuledOut(fold, p.text.view(),
                      [&] { return StagePatternOfBytes(RawByteSetsOf(p.text, fold)); });
}

bool JamReader::FindInBodyLiteral(const SearchPattern& p) {
  if (scan_due_ && BodyRuledOutBytes(p, SearchCaseTable.data())) return false;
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
