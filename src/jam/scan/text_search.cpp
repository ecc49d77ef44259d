// The first stage of the body searches over the text a scan would read: it rules out a
// message whose raw text holds no place where the pattern could lie in the folded body, so
// that the scan need not run for it.
#include <algorithm>
#include <functional>

#include "jam/scan/first_stage.h"
#include "jam/scan/text_scan.h"
#include "script/pattern_byte_sets.h"

namespace {

// A longer text is not put together for the first stage; the scan reads it as it is.
constexpr int32_t kMaxPrecheckText = 65536;

}  // namespace

bool TextScan::BodyRuledOut(const void* kind, std::string_view key,
                            const std::function<StagePattern()>& make,
                            const std::string_view* raw) {
  if (!first_stages_) first_stages_ = std::make_shared<FirstStageCache>();
  FirstStage& stage = first_stages_->For(kind);
  const int id = stage.IdOf(key, make);
  if (id < 0) return false;
  if (!stage.LookedAt(text_serial_)) {
    const uint8_t* bytes = nullptr;
    int32_t n = 0, readable = 0;
    if (raw != nullptr) {
      if (raw->size() > static_cast<size_t>(INT32_MAX)) return false;
      bytes = reinterpret_cast<const uint8_t*>(raw->data());
      n = readable = static_cast<int32_t>(raw->size());
    } else {
      n = RawTextOfScan(&bytes, &readable);
    }
    // Nothing to look at (a failed read delivers nothing, a long text is not put together):
    // the exact path decides.
    if (n < 0) return false;
    stage.Look(bytes, n, readable, scan_width_, text_serial_);
  }
  return !stage.MayOccur(id);
}

int32_t TextScan::RawTextOfScan(const uint8_t** bytes, int32_t* readable) {
  // The bytes the scan would read: from its start to the end of the text or of the file.
  int64_t left = text_end_ - scan_from_;
  if (left <= 0) {
    static const uint8_t kNothing = 0;
    *bytes = &kNothing;
    *readable = 0;
    return 0;
  }
  if (left > kMaxPrecheckText) return -1;
  source_->Seek(scan_from_);
  const int32_t window = source_->PeekBytes(bytes);
  *readable = window;  // the window's bytes past the text may be read too
  int64_t got = std::min<int64_t>(window, left);
  if (got < left && got > 0) {  // the text leaves the window: put it together
    std::vector<uint8_t>& room = first_stages_->Room();
    room.clear();
    while (got > 0) {
      room.insert(room.end(), *bytes, *bytes + got);
      source_->SkipBytes(static_cast<int32_t>(got));
      left -= got;
      got = left > 0 ? std::min<int64_t>(source_->PeekBytes(bytes), left) : 0;
    }
    *bytes = room.data();
    got = static_cast<int64_t>(room.size());
    *readable = static_cast<int32_t>(got);
  }
  if (got <= 0 || *bytes == nullptr) return -1;
  return static_cast<int32_t>(got);
}

bool TextScan::BodyRuledOutBytes(const SearchPattern& p, const uint8_t* fold,
                                 const std::string_view* raw) {
  return BodyRuledOut(
      fold, p.text.view(), [&] { return StagePatternOfBytes(RawByteSetsOf(p.text, fold)); }, raw);
}
