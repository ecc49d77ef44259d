// The JSON "text" array and origin line of a match whose text is too long to be held,
// written from the source base as it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "jam/base/found_message.h"
#include "jam/results/json_fields.h"
#include "lib/json_text.h"
#include "lib/status.h"
#include "script/charset_tables.h"

// Writes through a window of fixed size, byte for byte what TextLineCursor, StoredOriginLine
// and JsonTextCoder::Put give for the whole text. A line longer than the window is read
// twice more: once to tell whether it decodes, once to write it.
class JsonLongText {
 public:
  JsonLongText(JsonTextCoder* coder, size_t window);
  ~JsonLongText();
  JsonLongText(const JsonLongText&) = delete;
  JsonLongText& operator=(const JsonLongText&) = delete;

  // Reads the whole text once and finds its origin line (when want_origin). Called before
  // the first byte of the event: a text that cannot be read then fails it before anything
  // of it is written. May throw std::bad_alloc.
  Status Prepare(const LongText& text, bool want_origin);
  bool HasOrigin() const { return origin_to_ > origin_from_; }
  Status PutOrigin(const Charset* charset, JsonSink& out);
  // The lines as a JSON array; the array is closed even when a read fails.
  Status PutLines(const Charset* charset, JsonSink& out);

 private:
  // Bytes [from, from + n) of the text into the window (n <= its size).
  Status Fill(int64_t from, size_t n);
  Status FindOrigin();
  // Bytes [from, to) as one JSON text; the text is closed even when a read fails.
  Status PutRange(int64_t from, int64_t to, const Charset* charset, JsonSink& out);
  // The place of the CR or LF that ends the line starting at from (the text's size when
  // none does).
  Status FindLineEnd(int64_t from, int64_t* end);

  JsonTextCoder* coder_;
  size_t window_;
  std::unique_ptr<char[]> buffer_;
  const LongText* text_ = nullptr;
  int64_t size_ = 0;
  int64_t origin_from_ = 0, origin_to_ = 0;
};
