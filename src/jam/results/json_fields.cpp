// Fields of the JSON match event.
#include "jam/results/json_fields.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jam/base/jam_records.h"
#include "lib/calendar.h"
#include "lib/json_text.h"
#include "script/charset_recoder.h"
#include "script/iconv_open.h"
#include "script/utf8_codec.h"

namespace {
// The JAM attribute bits from bit 0 on; empty where the format names none.
constexpr const char* kAttributeNames[32] = {"local",
                                             "in_transit",
                                             "private",
                                             "read",
                                             "sent",
                                             "kill_sent",
                                             "archive_sent",
                                             "hold",
                                             "crash",
                                             "immediate",
                                             "direct",
                                             "gate",
                                             "file_request",
                                             "file_attach",
                                             "trunc_file",
                                             "kill_file",
                                             "receipt_request",
                                             "confirm_request",
                                             "orphan",
                                             "encrypt",
                                             "compress",
                                             "escaped",
                                             "fpu",
                                             "type_local",
                                             "type_echo",
                                             "type_net",
                                             "",
                                             "",
                                             "",
                                             "no_display",
                                             "locked",
                                             "deleted"};

// The length of the run of ASCII bytes at the start of bytes, eight at a time.
size_t AsciiRun(std::string_view bytes) {
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) < 0x80) ++i;
  return i;
}

bool IsAscii(std::string_view bytes) {
  return AsciiRun(bytes) == bytes.size();
}

// Whether a byte is printable ASCII that a JSON string holds as it is.
bool IsPlainAscii(char ch) {
  return ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\';
}

// The length of the run of plain ASCII bytes at the start of bytes, sixteen at a time where
// the machine has the instructions.
size_t PlainAsciiRun(std::string_view bytes) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\'), del = _mm_set1_epi8(0x7F);
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    // Signed: the bytes from 0x80 on are below the blank too.
    const __m128i odd =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, quote)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, del)));
    const int mask = _mm_movemask_epi8(odd);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < bytes.size() && IsPlainAscii(bytes[i])) ++i;
  return i;
}

// The place of the first CR or LF in text from `from` on (text.size() when there is none).
size_t LineEndFrom(std::string_view text, size_t from) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
  return i;
}

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// The JSON form of character c inside a string.
void PutChar(char32_t c, JsonSink& out) {
  if (c < 0x80) {
    const JsonEscape& e = JsonEscapeOf(static_cast<unsigned char>(c));
    if (e.size == 1) {
      out.Append(static_cast<char>(c));
    } else {
      out.Append(std::string_view(e.text, e.size));
    }
    return;
  }
  char utf8[4];
  out.Append(std::string_view(utf8, static_cast<size_t>(EncodeUtf8(c, utf8))));
}

// Converts what it can of the *in_left bytes at *in into UTF-32LE; each character goes to
// take. 0 when all of them were taken, else the errno of iconv (EINVAL: they end inside a
// sequence, which *in points at).
template <typename Take>
int IconvSome(iconv_t cd, char** in, size_t* in_left, Take take) {
  while (*in_left > 0) {
    unsigned char buf[4096];
    char* out_p = reinterpret_cast<char*>(buf);
    size_t out_left = sizeof buf;
    const size_t r = iconv(cd, in, in_left, &out_p, &out_left);
    const int error = r == static_cast<size_t>(-1) ? errno : 0;  // before take writes
    for (size_t k = 0; k + 4 <= sizeof buf - out_left; k += 4) {
      take(static_cast<char32_t>(buf[k]) | static_cast<char32_t>(buf[k + 1]) << 8 |
           static_cast<char32_t>(buf[k + 2]) << 16 | static_cast<char32_t>(buf[k + 3]) << 24);
    }
    if (error != 0 && error != E2BIG) return error;
  }
  return 0;
}

std::string Two(int v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + v / 10 % 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

// Reads decimal digits at text[*pos]; -1 when there is none.
long ReadDigits(const std::string& text, size_t* pos) {
  if (*pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[*pos]))) return -1;
  long v = 0;
  while (*pos < text.size() && std::isdigit(static_cast<unsigned char>(text[*pos]))) {
    if (v < 1000000) v = v * 10 + (text[*pos] - '0');
    ++*pos;
  }
  return v;
}
}  // namespace

struct JsonTextCoder::Coding {
  const Charset* charset = nullptr;
  std::array<JsonEscape, 256> table{};  // single-byte: the JSON form of each byte; size 0: bad
  std::array<bool, 256> itself{};       // the JSON form of the byte is the byte
  bool every_byte_decodes = false;      // single-byte: no text needs checking before it goes out
  bool ascii_itself = false;            // single-byte: each plain ASCII byte stands for itself
  iconv_t cd = kNoIconv;                // the other multi-byte charsets
};

// The state of one text given in pieces: a character may be split between two of them.
struct JsonTextCoder::Pieces {
  enum Kind : uint8_t { kAscii, kSingleByte, kUtf8, kIconv };
  Kind kind = kAscii;
  Coding* coding = nullptr;
  bool fed = false;      // bytes were given
  bool ok = true;        // checking: all of them decode so far
  bool decodes = false;  // writing: as a string, else as bytes
  Utf8Decoder utf8;
  char carry[16] = {};  // iconv: the start of a sequence that the last piece cut
  size_t carried = 0;
  Base64Pieces base64;
};

namespace {
// Gives the bytes of the piece to iconv after what the last piece left of a sequence. False
// at a byte that does not decode.
template <typename Take>
bool FeedIconv(iconv_t cd, char* carry, size_t room, size_t* carried, std::string_view piece,
               Take take) {
  while (*carried != 0 && !piece.empty()) {
    if (*carried == room) return false;  // no character is that long
    carry[(*carried)++] = piece.front();
    piece.remove_prefix(1);
    char* in = carry;
    size_t left = *carried;
    const int error = IconvSome(cd, &in, &left, take);
    if (error != 0 && error != EINVAL) return false;
    std::memmove(carry, in, left);
    *carried = left;
  }
  if (piece.empty()) return true;
  char* in = const_cast<char*>(piece.data());
  size_t left = piece.size();
  const int error = IconvSome(cd, &in, &left, take);
  if ((error != 0 && error != EINVAL) || left > room) return false;
  std::memcpy(carry, in, left);
  *carried = left;
  return true;
}

// Decodes and escapes in one pass by the table; ascii_itself: runs of plain ASCII are passed
// over many bytes at a time.
void PutSingleByte(const std::array<JsonEscape, 256>& table, const std::array<bool, 256>& itself,
                   bool ascii_itself, std::string_view bytes, JsonSink& out) {
  size_t same_from = 0;  // runs of bytes that stand for themselves go out whole
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (ascii_itself) {
      i += PlainAsciiRun(bytes.substr(i));
      if (i == bytes.size()) break;
    }
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (itself[b]) continue;
    if (i > same_from) out.Append(bytes.substr(same_from, i - same_from));
    // A few bytes each (a letter of a text in Cyrillic, say): byte by byte, not by memcpy.
    const JsonEscape& e = table[b];
    for (uint8_t k = 0; k < e.size; ++k) out.Append(e.text[k]);
    same_from = i + 1;
  }
  if (bytes.size() > same_from) out.Append(bytes.substr(same_from));
}
}  // namespace

JsonTextCoder::JsonTextCoder() : pieces_(std::make_unique<Pieces>()) {}

JsonTextCoder::~JsonTextCoder() {
  for (const auto& coding : codings_) {
    if (coding->cd != kNoIconv) CloseIconv(coding->cd);
  }
}

void JsonTextCoder::Prepare(const Charset* charset) {
  if (charset != nullptr) (void)CodingOf(*charset);
}

JsonTextCoder::Coding& JsonTextCoder::CodingOf(const Charset& charset) {
  if (last_ != nullptr && last_->charset == &charset) return *last_;
  for (const auto& coding : codings_) {
    if (coding->charset == &charset) return *(last_ = coding.get());
  }
  codings_.reserve(codings_.size() + 1);
  auto coding = std::make_unique<Coding>();
  coding->charset = &charset;
  if (charset.kind() == CharsetKind::kSingleByte) {
    for (int b = 0; b < 256; ++b) {
      const char32_t c = charset.ToUnicode(static_cast<uint8_t>(b));
      JsonEscape& e = coding->table[static_cast<size_t>(b)];
      if (c == kBadChar) {
        e.size = 0;
      } else if (c < 0x80) {
        e = JsonEscapeOf(static_cast<unsigned char>(c));
        if (e.size == 1) e.text[0] = static_cast<char>(c);
        coding->itself[static_cast<size_t>(b)] = e.size == 1 && c == static_cast<char32_t>(b);
      } else {
        e.size = static_cast<uint8_t>(EncodeUtf8(c, e.text));
      }
    }
    coding->every_byte_decodes = std::all_of(coding->table.begin(), coding->table.end(),
                                             [](const JsonEscape& e) { return e.size != 0; });
    coding->ascii_itself = true;
    for (int b = 0x20; b < 0x7F; ++b) {
      if (IsPlainAscii(static_cast<char>(b)) && !coding->itself[static_cast<size_t>(b)]) {
        coding->ascii_itself = false;
      }
    }
  } else if (charset.kind() == CharsetKind::kOther) {
    coding->cd = OpenIconv("UTF-32LE", charset.name().c_str());
    // Without memory for it the texts would turn into bytes: the run fails instead.
    if (coding->cd == kNoIconv && errno == ENOMEM) throw std::bad_alloc();
  }
  codings_.push_back(std::move(coding));
  return *(last_ = codings_.back().get());
}

void JsonTextCoder::Put(const Charset* charset, std::string_view bytes, JsonSink& out) {
  if (charset != nullptr && charset->kind() == CharsetKind::kSingleByte) {
    // Every byte decodes: nothing to check first, nothing kept between pieces.
    const Coding& c = CodingOf(*charset);
    if (c.every_byte_decodes) {
      out.Append('"');
      PutSingleByte(c.table, c.itself, c.ascii_itself, bytes, out);
      out.Append('"');
      return;
    }
  }
  BeginCheck(charset);
  Check(bytes);
  Open(charset, Checked(), out);
  Write(bytes, out);
  Close(out);
}

void JsonTextCoder::BeginCheck(const Charset* charset) {
  Pieces& p = *pieces_;
  p.coding = charset != nullptr ? &CodingOf(*charset) : nullptr;
  p.kind = charset == nullptr                            ? Pieces::kAscii
           : charset->kind() == CharsetKind::kSingleByte ? Pieces::kSingleByte
           : charset->kind() == CharsetKind::kUtf8       ? Pieces::kUtf8
                                                         : Pieces::kIconv;
  p.fed = false;
  p.ok = true;
  p.utf8 = Utf8Decoder();
  p.carried = 0;
  if (p.kind == Pieces::kIconv && p.coding->cd != kNoIconv) {
    iconv(p.coding->cd, nullptr, nullptr, nullptr, nullptr);
  }
}

void JsonTextCoder::Check(std::string_view piece) {
  Pieces& p = *pieces_;
  if (piece.empty() || !p.ok) return;
  p.fed = true;
  switch (p.kind) {
    case Pieces::kAscii:
      p.ok = IsAscii(piece);
      break;
    case Pieces::kSingleByte:
      if (p.coding->every_byte_decodes) break;
      for (char ch : piece) p.ok = p.ok && p.coding->table[static_cast<uint8_t>(ch)].size != 0;
      break;
    case Pieces::kUtf8:
      // Runs of ASCII between characters pass at once; the first bad character decides.
      for (size_t i = 0; i < piece.size() && p.ok; ++i) {
        if (!p.utf8.Pending()) {
          i += AsciiRun(piece.substr(i));
          if (i == piece.size()) break;
        }
        char32_t c;
        bool again;
        if (p.utf8.Feed(static_cast<uint8_t>(piece[i]), &c, &again) && c == kBadChar) p.ok = false;
      }
      break;
    case Pieces::kIconv:
      p.ok = p.coding->cd != kNoIconv &&
             FeedIconv(p.coding->cd, p.carry, sizeof p.carry, &p.carried, piece, [](char32_t) {});
      break;
  }
}

bool JsonTextCoder::Checked() {
  const Pieces& p = *pieces_;
  if (!p.fed) return true;
  return p.ok && !p.utf8.Pending() && p.carried == 0;
}

void JsonTextCoder::Open(const Charset* charset, bool decodes, JsonSink& out) {
  BeginCheck(charset);  // the same state from the start
  pieces_->decodes = decodes;
  out.Append(decodes ? "\"" : "{\"bytes\":\"");
}

void JsonTextCoder::Write(std::string_view piece, JsonSink& out) {
  Pieces& p = *pieces_;
  if (!p.decodes) {
    p.base64.Put(piece, out);
  } else if (p.kind == Pieces::kAscii || p.kind == Pieces::kUtf8) {
    PutJsonStringInside(piece, out);  // valid UTF-8 already
  } else if (p.kind == Pieces::kSingleByte) {
    PutSingleByte(p.coding->table, p.coding->itself, p.coding->ascii_itself, piece, out);
  } else {
    (void)FeedIconv(p.coding->cd, p.carry, sizeof p.carry, &p.carried, piece,
                    [&out](char32_t c) { PutChar(c, out); });
  }
}

void JsonTextCoder::Close(JsonSink& out) {
  Pieces& p = *pieces_;
  if (!p.decodes) {
    p.base64.End(out);
    out.Append("\"}");
  } else {
    out.Append('"');
  }
}

std::vector<std::string_view> AttributeNames(uint32_t attribute,
                                             std::vector<std::string>* unnamed) {
  std::vector<std::string_view> names;
  unnamed->clear();
  unnamed->reserve(32);  // the views below must not move
  for (int bit = 0; bit < 32; ++bit) {
    if ((attribute & (uint32_t{1} << bit)) == 0) continue;
    if (kAttributeNames[bit][0] != '\0') {
      names.emplace_back(kAttributeNames[bit]);
    } else {
      unnamed->push_back("bit" + std::to_string(bit));
      names.emplace_back(unnamed->back());
    }
  }
  return names;
}

std::string TzutcOffset(const std::vector<std::string>& kludges) {
  for (const std::string& k : kludges) {
    if (k.compare(0, 6, "TZUTC:") != 0) continue;
    size_t p = 6;
    while (p < k.size() && k[p] == ' ') ++p;
    char sign = '+';
    if (p < k.size() && (k[p] == '-' || k[p] == '+')) sign = k[p++];
    const size_t start = p;
    const long hhmm = ReadDigits(k, &p);
    if (hhmm < 0 || p - start != 4 || hhmm % 100 >= 60 || hhmm / 100 > 23) return "";
    return std::string(1, sign) + Two(static_cast<int>(hhmm / 100)) + ":" +
           Two(static_cast<int>(hhmm % 100));
  }
  return "";
}

std::string IsoDate(uint32_t seconds, const std::string& offset) {
  if (seconds == 0) return "";
  const DateTimeRec t = SecondsToDateTime(static_cast<UnixSeconds>(seconds));
  return std::to_string(t.year) + "-" + Two(t.month) + "-" + Two(t.day) + "T" + Two(t.hour) + ":" +
         Two(t.minute) + ":" + Two(t.second) + offset;
}

bool FindSubfield(const std::vector<uint8_t>& area, uint16_t kind, std::string* data) {
  size_t pos = 0;
  while (area.size() - pos >= static_cast<size_t>(kSubfieldHeadSize)) {
    SubfieldHead head;
    DecodeSubfieldHead(area.data() + pos, &head);
    pos += kSubfieldHeadSize;
    const size_t len = std::min<size_t>(head.DatLen, area.size() - pos);
    if (head.LoID == kind) {
      data->assign(reinterpret_cast<const char*>(area.data() + pos), len);
      return true;
    }
    pos += len;
  }
  return false;
}

std::string AddressForm(const std::string& text) {
  size_t p = 0;
  const long zone = ReadDigits(text, &p);
  if (zone < 0 || p >= text.size() || text[p++] != ':') return text;
  const long net = ReadDigits(text, &p);
  if (net < 0 || p >= text.size() || text[p++] != '/') return text;
  const long node = ReadDigits(text, &p);
  if (node < 0) return text;
  long point = 0;
  if (p < text.size() && text[p] == '.') {
    ++p;
    point = ReadDigits(text, &p);
    if (point < 0) return text;
  }
  if (p < text.size() && text[p] != '@') return text;
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

bool TextLineCursor::Next(std::string_view* line) {
  if (at_ >= text_.size()) return false;
  const size_t end = LineEndFrom(text_, at_);
  *line = text_.substr(at_, end - at_);
  at_ = end + 1;
  if (end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n') ++at_;
  return true;
}

// The mark holds no line end, so its last place in the text lies in the last line that holds
// it: found from the end, with the line around it.
std::string_view StoredOriginLine(std::string_view text) {
  const size_t limit = text.size() < kOriginMarkSize ? 0 : text.size() - kOriginMarkSize + 1;
  const size_t at = LastOriginMark(text, limit);
  if (at == std::string_view::npos) return {};
  size_t start = at, end = at + kOriginMarkSize;
  while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n') --start;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  return text.substr(start, end - start);
}

size_t LastOriginMark(std::string_view text, size_t limit) {
  static constexpr std::string_view kMark = "* ORIGIN";
  static_assert(kMark.size() == kOriginMarkSize);
  const char* data = text.data();
  while (limit > 0) {
    const void* star = memrchr(data, '*', limit);
    if (star == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(star) - data);
    size_t k = 1;
    while (k < kMark.size() && at + k < text.size() &&
           std::toupper(static_cast<unsigned char>(data[at + k])) == kMark[k]) {
      ++k;
    }
    if (k == kMark.size()) return at;
    limit = at;
  }
  return std::string_view::npos;
}

void PutNewRange(const AreaInfo::NewRange& range, JsonSink& out) {
  out.Append("{\"start\":");
  PutJsonNumber(range.start, out);
  out.Append(",\"step\":");
  PutJsonNumber(range.step, out);
  out.Append(",\"count\":");
  PutJsonNumber(range.count, out);
  out.Append(",\"mark\":");
  PutJsonNumber(range.mark, out);
  out.Append(range.rescanned ? ",\"rescanned\":true}" : ",\"rescanned\":false}");
}
