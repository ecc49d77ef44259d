// TextScan: the text scan of the current message of a base. Reads the stored text from a
// TextSource once: the line and quote counters, the folded body kept in a few large chunks,
// and the origin line; the first stage of a body search looks at the raw text before it.
// The reading waits until something first needs what it yields, so a script that looks
// only at headers never reads the texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jam/scan/line_rules.h"
#include "lib/short_str.h"
#include "script/pattern_search.h"

// One piece of the folded body text; data is a heap block of capacity bytes (block_size
// when the block is reused from an earlier message) owned by the scan.
struct TextChunk {
  int32_t capacity = 0;
  int32_t used = 0;
  uint8_t* data = nullptr;
  int32_t block_size = 0;
};

class FirstStageCache;
struct StagePattern;
class Utf8Pattern;

class TextScan {
 public:
  static constexpr int32_t kMaxChunk = line_rules::kMaxChunk;
  // The most bytes of folded body kept of one message: the body of a longer text is not kept,
  // and each search of it walks the text again from the source, one chunk at a time.
  static constexpr int64_t kBodyCap = int64_t{4} << 20;

  TextScan() = default;
  TextScan(const TextScan&) = delete;
  TextScan& operator=(const TextScan&) = delete;
  ~TextScan();

  // A new message: what the scan found of the one before is forgotten (a scan still due
  // is dropped), and the first stage looks at the next text afresh.
  void NewText() {
    scan_due_ = false;
    ++text_serial_;
  }
  // Forgets the body, the origin line and the counters.
  void Clear() {
    if (!text_store_.empty()) DropStoredBody();
    body_dropped_ = false;
    origin_line_.Truncate(0);
    origin_raw_.Truncate(0);
    counted_lines_ = quote_lines_ = non_quote_size_ = longest_run_ = 0;
  }
  // A scan is due of the text of source from place `from` to text_end (no byte at or past
  // it is read), of a text whose header claims length bytes, lines cut at width. It runs
  // through Run when first needed.
  void Due(TextSource* source, int64_t from, int64_t text_end, int64_t length, int width) {
    source_ = source;
    scan_from_ = from;
    text_end_ = text_end;
    length_ = length;
    ++text_serial_;
    scan_width_ = width;
    scan_due_ = true;
  }
  // Where the due scan reads, for a text whose bytes are at hand only when the scan runs.
  void Place(TextSource* source, int64_t from, int64_t text_end, int64_t length) {
    source_ = source;
    scan_from_ = from;
    text_end_ = text_end;
    length_ = length;
  }
  bool IsDue() const { return scan_due_; }
  // Runs the scan that is due: the body folded through fold (256 entries), the origin line
  // also kept as the text holds it with keep_raw. Gives the 1-based place of the last "(" of
  // the origin line found, where its address begins, or 0.
  int Run(const uint8_t* fold, bool keep_raw);

  int32_t CountedLines() const { return counted_lines_; }
  int32_t QuoteLines() const { return quote_lines_; }
  int32_t NonQuoteSize() const { return non_quote_size_; }
  int32_t MaxUnquotedRun() const { return longest_run_; }
  int32_t QuotePercent() const;
  const ShortStr& OriginLine() const { return origin_line_; }
  // The origin line as the text holds it, unfolded (kept with keep_raw).
  const ShortStr& OriginRaw() const { return origin_raw_; }
  int ScanWidth() const { return scan_width_; }

  // visit(data, n) for each chunk of the body, in order, until it gives true: the stored
  // chunks, or for a body not kept the same chunks made again from the source in one buffer.
  bool AnyBodyChunk(const std::function<bool(const uint8_t*, int32_t)>& visit);
  // The byte search of the body with one state over all of its chunks.
  template <typename Finder>
  bool SearchBody(const SearchPattern& p, Finder find) {
    SearchState state{};
    return AnyBodyChunk(
        [&](const uint8_t* data, int32_t n) { return find(p, state, data, n) != -1; });
  }
  int32_t ChunkCount();
  std::string StoredBody();           // the chunks joined
  std::vector<int32_t> ChunkSizes();  // bytes used in each chunk
  // The body bytes kept of a message at most (kBodyCap unless set); for texts from the next
  // scan on.
  void SetBodyCap(int64_t bytes) { body_cap_ = bytes; }
  // Whether the body of the current text is walked again for each search instead of kept.
  bool BodyWalkedAgain() const { return body_dropped_; }

  // With a scan still due: the first stage finds no place in the raw text where the pattern
  // (known by key among the patterns of kind, made by make on first sight) could lie in the
  // body the scan would store (the scan then stays due for whatever else needs it). raw is
  // the text to look at; without it (nullptr) the bytes the scan would read.
  bool BodyRuledOut(const void* kind, std::string_view key,
                    const std::function<StagePattern()>& make,
                    const std::string_view* raw = nullptr);
  // The same for a byte search (p folded by fold) and for the UTF-8 search.
  bool BodyRuledOutBytes(const SearchPattern& p, const uint8_t* fold,
                         const std::string_view* raw = nullptr);
  bool BodyRuledOutUtf8(const Utf8Pattern& p);

 private:
  void ScanNow();
  // The lines of the text from the source's place on, each folded and trimmed as the body
  // holds it and given to body(line, n), which gives true to end the walk; else it ends at
  // the origin line or the text's end.
  // With count it also counts the lines and quotes and takes the origin line.
  template <typename Body>
  void WalkText(int width, bool count, Body body);
  // One line of the text from the source's place (limit 2 to 255). At the end of the text
  // or of the file with nothing taken, *at_end is set and the result is the one-byte end
  // mark (a NUL); a partial line that the end of the file cuts is dropped.
  ShortStr ReadTextLine(int limit, bool* at_end);
  void DropStoredBody();  // the chunks go back to the spare blocks
  // raw: the line unfolded, kept with keep_raw.
  void TakeOriginLine(ShortStr line, ShortStr raw, int64_t left);
  void StoreBodyLine(const uint8_t* line, int32_t n, int64_t& budget);
  // A block of at least capacity bytes for a new chunk: a spare one, or a new one.
  uint8_t* TakeChunkBlock(int32_t capacity, int32_t* block_size);
  // The raw bytes a due scan would read, in the source's window or put together in the first
  // stages' room; -1 when they are not to be had at once (a failed read, a very long text).
  // *readable: the bytes at *bytes that may be read, those of the text and any after it.
  int32_t RawTextOfScan(const uint8_t** bytes, int32_t* readable);

  TextSource* source_ = nullptr;
  int64_t scan_from_ = 0;  // the source place the scan starts at
  int64_t text_end_ = 0;
  int64_t length_ = 0;  // the length the header claims
  int scan_width_ = 0;
  bool scan_due_ = false;  // Due was called and its scan has not run yet
  const uint8_t* fold_ = nullptr;
  bool keep_raw_ = false;
  int origin_paren_ = 0;  // of the last scan's origin line

  std::vector<TextChunk> text_store_;  // the body text of the current message
  int32_t counted_lines_ = 0, quote_lines_ = 0, non_quote_size_ = 0, longest_run_ = 0;
  ShortStr origin_line_;
  ShortStr origin_raw_;  // with keep_raw: the origin line as the text holds it

  static constexpr size_t kSpareChunks = 4;
  std::vector<TextChunk> spare_chunks_;  // blocks of chunks of earlier messages
  int64_t body_cap_ = kBodyCap;
  int64_t stored_bytes_ = 0;                       // body bytes in text_store_
  bool body_dropped_ = false;                      // the body passed body_cap_ and is not kept
  std::unique_ptr<uint8_t[]> walk_chunk_;          // the chunk of a walk again (kMaxChunk bytes)
  std::shared_ptr<FirstStageCache> first_stages_;  // made when the first body search runs
  uint64_t text_serial_ = 0;                       // a new one for each text a scan is due for
};
