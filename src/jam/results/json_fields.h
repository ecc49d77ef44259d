// The pieces of a JSON match event that take some work: texts decoded by the message's
// charset, the attribute names, ISO 8601 dates, subfields and text lines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jam/base/found_message.h"
#include "jam/results/result_writer.h"
#include "lib/json_text.h"
#include "script/charset_tables.h"

// Message bytes as JSON: decoded by their charset into a JSON string, or {"bytes":
// "<base64>"} when a byte does not decode (or the charset is nullptr and a byte is not
// ASCII). Decoding and escaping are one pass, by a table for the single-byte charsets; what
// a charset needs (its table, an iconv descriptor) is made once and kept.
class JsonTextCoder {
 public:
  JsonTextCoder();
  ~JsonTextCoder();
  JsonTextCoder(const JsonTextCoder&) = delete;
  JsonTextCoder& operator=(const JsonTextCoder&) = delete;

  // Makes what texts of charset need, so that Put for it takes no memory (it may throw
  // std::bad_alloc; Put of a charset made ready never does).
  void Prepare(const Charset* charset);
  void Put(const Charset* charset, std::string_view bytes, JsonSink& out);

  // What Put writes, for bytes given in pieces (that may split a character anywhere): each
  // piece to Check, then Checked says whether they all decode; then Open, each piece again
  // to Write, and Close. One such text at a time.
  void BeginCheck(const Charset* charset);
  void Check(std::string_view piece);
  bool Checked();
  void Open(const Charset* charset, bool decodes, JsonSink& out);
  void Write(std::string_view piece, JsonSink& out);
  void Close(JsonSink& out);

 private:
  struct Coding;
  struct Pieces;
  Coding& CodingOf(const Charset& charset);
  std::vector<std::unique_ptr<Coding>> codings_;
  Coding* last_ = nullptr;  // the coding asked for last
  std::unique_ptr<Pieces> pieces_;
};

// The names of the attribute bits set ("local", "private", ...); a bit without a name is
// "bit" and its number (0-based).
std::vector<std::string_view> AttributeNames(uint32_t attribute, std::vector<std::string>* unnamed);

// The offset of a TZUTC kludge ("TZUTC: 0300", "TZUTC: -0500") as "+03:00", "-05:00"; empty
// when there is none or it is not a valid offset.
std::string TzutcOffset(const std::vector<std::string>& kludges);
// "YYYY-MM-DDThh:mm:ss" and the offset; empty for the unset date 0.
std::string IsoDate(uint32_t seconds, const std::string& offset);

// The data of the first subfield of that kind in the stored subfield area; false when none.
bool FindSubfield(const std::vector<uint8_t>& area, uint16_t kind, std::string* data);
// "zone:net/node.point" of an address text ("2:5020/1042", "2:5020/1042.3@fidonet"); the
// text itself when it is not one.
std::string AddressForm(const std::string& text);

// {"start":..,"step":..,"count":..,"mark":..,"rescanned":..}: the range a run with --new
// scans in an area.
void PutNewRange(const AreaInfo::NewRange& range, JsonSink& out);

// The lines of a text one after the other: a line ends at CR, CR LF or LF; the end of the
// text ends the last line when it has bytes.
class TextLineCursor {
 public:
  explicit TextLineCursor(std::string_view text) : text_(text) {}
  // False after the last line.
  bool Next(std::string_view* line);

 private:
  std::string_view text_;
  size_t at_ = 0;
};
// The origin line as stored: the last line of the text that holds "* Origin" (case-blind in
// ASCII); empty view when there is none.
std::string_view StoredOriginLine(std::string_view text);
// The place of the last "* Origin" (case-blind) that starts before limit in text (and may
// run past it); npos when there is none.
size_t LastOriginMark(std::string_view text, size_t limit);
constexpr size_t kOriginMarkSize = 8;
