// The text scan of the current message: its lines from the text source, the line and quote
// counters, the folded body text kept in a few large chunks, and the origin line (whose last
// "(" begins the address the reader takes from it).
// Lines are taken straight from the source's window and folded on their way into the chunks;
// only a line that crosses a window reload is copied first.
#include "jam/scan/text_scan.h"

#include <algorithm>
#include <cstring>

#include "script/search_fold.h"

using namespace line_rules;

TextScan::~TextScan() {
  for (TextChunk& chunk : text_store_) delete[] chunk.data;
  for (TextChunk& spare : spare_chunks_) delete[] spare.data;
}

void TextScan::DropStoredBody() {
  // A few blocks are kept for the next messages, so that most need no allocation. The room
  // for them is taken first: a failed allocation half-way would leave a block in both lists.
  spare_chunks_.reserve(kSpareChunks);
  for (TextChunk& chunk : text_store_) {
    if (spare_chunks_.size() < kSpareChunks) {
      spare_chunks_.push_back(chunk);
    } else {
      delete[] chunk.data;
    }
  }
  text_store_.clear();
  stored_bytes_ = 0;
}

ShortStr TextScan::ReadTextLine(int limit, bool* at_end) {
  uint8_t copy[ShortStr::kMaxLen + 1];
  RawLine line;
  int64_t pos = source_->Pos();
  *at_end = !TakeLine(*source_, pos, text_end_, std::clamp(limit, 2, 255), copy, &line);
  if (*at_end) return ShortStr(std::string_view("\0", 1));
  ShortStr text(std::string_view(reinterpret_cast<const char*>(line.bytes), line.len));
  if (line.cut) text.PushBack('\0');  // the mark of a cut line
  return text;
}

int TextScan::Run(const uint8_t* fold, bool keep_raw) {
  scan_due_ = false;
  fold_ = fold;
  keep_raw_ = keep_raw;
  origin_paren_ = 0;
  source_->Seek(scan_from_);
  ScanNow();
  source_->Settle();
  return origin_paren_;
}

void TextScan::ScanNow() {
  counted_lines_ = quote_lines_ = longest_run_ = 0;
  int64_t budget = length_;
  WalkText(scan_width_, true, [&](const uint8_t* line, int32_t n) {
    if (body_dropped_) return false;
    if (stored_bytes_ + n > body_cap_) {
      // Too long to keep: the searches walk it again.
      DropStoredBody();
      body_dropped_ = true;
      return false;
    }
    StoreBodyLine(line, n, budget);
    return false;
  });
}

template <typename Body>
void TextScan::WalkText(int width, bool count, Body body) {
  width = std::clamp(width, 2, 255);
  const int64_t text_end = text_end_;
  int64_t pos = source_->Pos();
  int64_t left = text_end - pos;
  int32_t run = 0;
  const uint8_t* fold = fold_;
  const TextFolder folder(fold);
  uint8_t copy[ShortStr::kMaxLen + 1];
  uint8_t out[ShortStr::kMaxLen + 2];  // out[0] is room for the CR of a tear line

  while (left >= 1) {
    RawLine line;
    if (!TakeLine(*source_, pos, text_end, width, copy, &line)) break;
    left = text_end - pos;
    const int size = line.size();
    if (size == 0) continue;
    int q = 0;
    for (int k = 0; k < std::min(kQuoteZone, size) && q == 0; ++k)
      if (line.at(k) == '>') q = k + 1;
    if (count) ++counted_lines_;
    int from = 0;
    if (q == 0) {
      ++run;
      if (count) non_quote_size_ += size;
    } else {
      if (count) {
        longest_run_ = std::max(longest_run_, run);
        ++quote_lines_;
      }
      run = 0;
      from = QuotePrefixLength(line, q);
    }
    // Both ends trimmed of blanks and tabs (the end also of NULs, so the cut mark goes); a
    // line that began with a blank keeps one.
    const bool blank_first = from < size && line.at(from) == ' ';
    while (from < size && (line.at(from) == ' ' || line.at(from) == '\t')) ++from;
    int to = size;
    while (to > from) {
      const uint8_t c = line.at(to - 1);
      if (c != ' ' && c != '\t' && c != 0) break;
      --to;
    }
    uint8_t* text = out + 1;
    int n = 0;
    if (blank_first) text[n++] = fold[' '];
    folder.Fold(line.bytes + from, to - from, text + n);
    n += to - from;
    if (IsTearLine(text, n)) {
      *--text = kCR;
      n = std::min(n + 1, static_cast<int>(ShortStr::kMaxLen));
    }
    const std::string_view folded(reinterpret_cast<const char*>(text), n);
    if (left < kOriginWindow && folded.find(kOriginMark) != std::string_view::npos) {
      if (!count) break;
      ShortStr raw;
      if (keep_raw_) {
        if (blank_first) raw.PushBack(' ');
        raw.Append(ShortStr(std::string_view(reinterpret_cast<const char*>(line.bytes) + from,
                                             static_cast<size_t>(to - from))));
      }
      TakeOriginLine(ShortStr(folded), raw, left);
      break;
    }
    if (body(text, n)) break;
  }
  if (count) longest_run_ = std::max(longest_run_, run);
}

bool TextScan::AnyBodyChunk(const std::function<bool(const uint8_t*, int32_t)>& visit) {
  if (!body_dropped_) {
    for (const TextChunk& chunk : text_store_)
      if (visit(chunk.data, chunk.used)) return true;
    return false;
  }
  // The chunks as StoreBodyLine would have made them, each handed on when the next begins.
  if (!walk_chunk_) walk_chunk_.reset(new uint8_t[kMaxChunk]);
  uint8_t* const chunk = walk_chunk_.get();
  int64_t budget = length_;
  int32_t used = 0, capacity = 0;
  bool found = false;
  source_->Resume();
  const int64_t back_to = source_->Pos();
  source_->Seek(scan_from_);
  WalkText(scan_width_, false, [&](const uint8_t* line, int32_t n) {
    if (n == 0) return false;
    if (capacity == 0 || used + n > capacity) {
      if (capacity != 0 && visit(chunk, used)) return found = true;
      capacity = NewChunkCapacity(n, budget);
      used = 0;
    }
    std::memcpy(chunk + used, line, static_cast<size_t>(n));
    used += n;
    return false;
  });
  if (!found && capacity != 0) found = visit(chunk, used);
  source_->Seek(back_to);
  source_->Settle();
  return found;
}

// The origin line: the rest of the text (fewer than 16 bytes, not folded) is added to it, and
// the address after its last "(" replaces the one of the OADDRESS subfield.
void TextScan::TakeOriginLine(ShortStr line, ShortStr raw, int64_t left) {
  if (left >= 2) {
    bool tail_end = false;
    const ShortStr tail = ReadTextLine(static_cast<int>(left), &tail_end);
    if (!tail_end) {
      line.Append(tail);
      raw.Append(tail);
    }
  }
  origin_raw_ = raw;
  for (int k = line.size(); k >= 1; --k) {
    if (line[k - 1] == '(') {
      origin_paren_ = k;
      break;
    }
  }
  origin_line_ = line;
}

void TextScan::StoreBodyLine(const uint8_t* line, int32_t n, int64_t& budget) {
  if (n == 0) return;  // adds nothing to the text; no chunk needed for it
  TextChunk* last = text_store_.empty() ? nullptr : &text_store_.back();
  if (last == nullptr || last->used + n > last->capacity) {
    TextChunk chunk;
    chunk.capacity = NewChunkCapacity(n, budget);
    // Room first, so that a failed allocation never leaves the block without an owner.
    if (text_store_.size() == text_store_.capacity()) {
      text_store_.reserve(std::max<size_t>(8, 2 * text_store_.capacity()));
    }
    chunk.data = TakeChunkBlock(chunk.capacity, &chunk.block_size);
    text_store_.push_back(chunk);
    last = &text_store_.back();
  }
  std::memcpy(last->data + last->used, line, n);
  last->used += n;
  stored_bytes_ += n;
}

uint8_t* TextScan::TakeChunkBlock(int32_t capacity, int32_t* block_size) {
  for (size_t k = 0; k < spare_chunks_.size(); ++k) {
    if (spare_chunks_[k].block_size >= capacity) {
      uint8_t* data = spare_chunks_[k].data;
      *block_size = spare_chunks_[k].block_size;
      spare_chunks_.erase(spare_chunks_.begin() + static_cast<std::ptrdiff_t>(k));
      return data;
    }
  }
  *block_size = capacity;
  return new uint8_t[capacity];
}

int32_t TextScan::QuotePercent() const {
  if (counted_lines_ == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(quote_lines_) * 100 / counted_lines_);
}

int32_t TextScan::ChunkCount() {
  if (!body_dropped_) return static_cast<int32_t>(text_store_.size());
  int32_t count = 0;
  AnyBodyChunk([&](const uint8_t*, int32_t) { return ++count, false; });
  return count;
}

std::string TextScan::StoredBody() {
  std::string body;
  AnyBodyChunk([&](const uint8_t* data, int32_t n) {
    body.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    return false;
  });
  return body;
}

std::vector<int32_t> TextScan::ChunkSizes() {
  std::vector<int32_t> sizes;
  AnyBodyChunk([&](const uint8_t*, int32_t n) {
    sizes.push_back(n);
    return false;
  });
  return sizes;
}
