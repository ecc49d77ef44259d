// A long text's JSON lines, window by window.
#include "jam/results/json_long_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {
// The first CR or LF of the bytes; their size when none.
size_t FirstLineEnd(std::string_view bytes) {
  const size_t at = bytes.find_first_of("\r\n");
  return at == std::string_view::npos ? bytes.size() : at;
}
}  // namespace

// The floor of 16 bytes keeps FindOrigin moving: each of its windows overlaps the next by 7 bytes,
// so a window of 7 or less would never step back.
JsonLongText::JsonLongText(JsonTextCoder* coder, size_t window)
    : coder_(coder), window_(std::max<size_t>(window, 2 * kOriginMarkSize)) {}

JsonLongText::~JsonLongText() = default;

// Keeps a pointer to the text, not a copy, so the text must outlive the PutOrigin and PutLines
// calls that follow. The window is allocated on the first call and reused by later ones.
Status JsonLongText::Prepare(const LongText& text, bool want_origin) {
  text_ = &text;
  size_ = text.Size();
  origin_from_ = origin_to_ = 0;
  if (buffer_ == nullptr) buffer_.reset(new char[window_]);
  const Status read = text.Read([](std::string_view) {});
  if (!read.ok()) return read;
  return want_origin ? FindOrigin() : Status::Ok();
}

Status JsonLongText::Fill(int64_t from, size_t n) {
  size_t got = 0;
  return text_->ReadRange(from, from + static_cast<int64_t>(n), [&](std::string_view piece) {
    // Pieces come in sizes of the reader's choosing; the clamp keeps the copy within the n bytes
    // asked for.
    const size_t take = std::min(piece.size(), n - got);
    std::memcpy(buffer_.get() + got, piece.data(), take);
    got += take;
  });
}

// From the end, as StoredOriginLine: the windows overlap by the mark's size less one, so
// that a mark across two of them is seen whole.
Status JsonLongText::FindOrigin() {
  if (size_ < static_cast<int64_t>(kOriginMarkSize)) return Status::Ok();
  const auto overlap = static_cast<int64_t>(kOriginMarkSize - 1);
  int64_t limit = size_ - overlap;  // marks that start before it
  int64_t mark = -1;
  while (limit > 0 && mark < 0) {
    // With a window of 16 and a text of 100 bytes, limit is 93 and from 84, so bytes 84 to 99 are
    // read; the next round reads 75 to 90, which holds a mark starting at 83 whole.
    const int64_t from = std::max<int64_t>(0, limit - (static_cast<int64_t>(window_) - overlap));
    const auto n = static_cast<size_t>(limit - from + overlap);
    Status s = Fill(from, n);
    if (!s.ok()) return s;
    const size_t k =
        LastOriginMark(std::string_view(buffer_.get(), n), static_cast<size_t>(limit - from));
    if (k != std::string_view::npos) mark = from + static_cast<int64_t>(k);
    limit = from;
  }
  // Both origin offsets are still 0 here, which HasOrigin reports as none.
  if (mark < 0) return Status::Ok();
  int64_t start = mark;  // after the last CR or LF before the mark
  while (start > 0) {
    const int64_t from = std::max<int64_t>(0, start - static_cast<int64_t>(window_));
    const auto n = static_cast<size_t>(start - from);
    Status s = Fill(from, n);
    if (!s.ok()) return s;
    const std::string_view bytes(buffer_.get(), n);
    const size_t at = bytes.find_last_of("\r\n");
    if (at != std::string_view::npos) {
      start = from + static_cast<int64_t>(at) + 1;
      break;
    }
    // No line break in this window: go on before it. Reaching 0 makes the origin line the first
    // line of the text.
    start = from;
  }
  int64_t end = 0;
  Status s = FindLineEnd(mark + static_cast<int64_t>(kOriginMarkSize), &end);
  if (!s.ok()) return s;
  origin_from_ = start;
  origin_to_ = end;
  return Status::Ok();
}

// A from at or past the size gives the size without a read; on a failed read *end is left as it
// was.
Status JsonLongText::FindLineEnd(int64_t from, int64_t* end) {
  for (int64_t at = from; at < size_;) {
    const auto n =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(window_), size_ - at));
    Status s = Fill(at, n);
    if (!s.ok()) return s;
    const size_t k = FirstLineEnd(std::string_view(buffer_.get(), n));
    if (k < n) {
      *end = at + static_cast<int64_t>(k);
      return Status::Ok();
    }
    at += static_cast<int64_t>(n);
  }
  *end = size_;
  return Status::Ok();
}

Status JsonLongText::PutOrigin(const Charset* charset, JsonSink& out) {
  return PutRange(origin_from_, origin_to_, charset, out);
}

Status JsonLongText::PutRange(int64_t from, int64_t to, const Charset* charset, JsonSink& out) {
  const auto n = static_cast<size_t>(to - from);
  if (n <= window_) {
    Status s = Fill(from, n);
    if (!s.ok()) {
      // An empty JSON text stands in for the value, so the event around it stays well formed.
      out.Append("\"\"");
      return s;
    }
    coder_->Put(charset, std::string_view(buffer_.get(), n), out);
    return Status::Ok();
  }
  // Two passes, because Open must know whether every byte decodes before the first one is written:
  // a string and the base64 form begin differently.
  coder_->BeginCheck(charset);
  Status s = text_->ReadRange(from, to, [this](std::string_view piece) { coder_->Check(piece); });
  coder_->Open(charset, s.ok() && coder_->Checked(), out);
  if (s.ok()) {
    s = text_->ReadRange(from, to,
                         [this, &out](std::string_view piece) { coder_->Write(piece, out); });
  }
  coder_->Close(out);
  return s;
}

Status JsonLongText::PutLines(const Charset* charset, JsonSink& out) {
  out.Append('[');
  bool first = true;
  Status s = Status::Ok();
  for (int64_t at = 0; at < size_ && s.ok();) {
    const auto n =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(window_), size_ - at));
    s = Fill(at, n);
    if (!s.ok()) break;
    const std::string_view window(buffer_.get(), n);
    const bool last = at + static_cast<int64_t>(n) == size_;
    size_t pos = 0;  // the lines that end in the window (a CR at its end may be a CR LF's)
    while (pos < n) {
      const size_t end = pos + FirstLineEnd(window.substr(pos));
      // Unless the text ends here, a line without its end, or with a CR as the window's last byte,
      // waits for the next window. With a window of 16, "0123456789\r\nabc\r\ndef" puts the
      // digits, stops at pos 12 because the CR is byte 15, and reads again from "abc".
      if (!last && (end == n || (end + 1 == n && window[end] == '\r'))) break;
      if (!first) out.Append(',');
      first = false;
      coder_->Put(charset, window.substr(pos, end - pos), out);
      // For a last line without a line break this goes one past n, which ends both loops; a text
      // ending in a break gets no extra empty line.
      pos = end + 1;
      if (pos < n && window[end] == '\r' && window[pos] == '\n') ++pos;
    }
    // When pos is 0 nothing was put, and reading the same window again would loop forever, so the
    // line is handled by its range below.
    if (pos != 0) {
      at += static_cast<int64_t>(pos);
      continue;
    }
    // A line longer than the window.
    int64_t end = 0;
    s = FindLineEnd(at, &end);
    if (!s.ok()) break;
    if (!first) out.Append(',');
    first = false;
    s = PutRange(at, end, charset, out);
    at = end + 1;
    if (s.ok() && at < size_) {
      // The window's old bytes are no longer needed; at < size_ ensures that two bytes exist from
      // end on.
      s = Fill(end, 2);
      if (s.ok() && buffer_[0] == '\r' && buffer_[1] == '\n') ++at;
    }
  }
  out.Append(']');
  return s;
}
