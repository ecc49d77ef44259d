// Fields of the JSON match event.
#include "jam/json_fields.h"

#include <algorithm>
#include <cctype>

#include "jam/jam_records.h"
#include "lib/calendar.h"
#include "lib/json_text.h"
#include "script/charset_recoder.h"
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

// Single-byte charsets decode by their table, with ASCII copied as it is; false at the
// first byte that does not decode.
bool DecodeSingleByte(const Charset& charset, std::string_view bytes, std::string* out) {
  // On a false return out keeps the part decoded before the bad byte, so the caller must not use
  // it.
  out->clear();
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    const char32_t c = charset.ToUnicode(b);
    if (c == kBadChar) return false;
    // The test is on the decoded character, not on the byte, because only characters below 0x80
    // are a single byte in UTF-8.
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else {
      AppendUtf8(c, out);
    }
  }
  return true;
}

bool IsAscii(std::string_view bytes) {
  for (char ch : bytes) {
    if (static_cast<uint8_t>(ch) >= 0x80) return false;
  }
  return true;
}

// Gives out as UTF-8. With no charset, out is filled even when the result is false, so only the
// result tells whether it may be used.
bool Decode(const Charset* charset, std::string_view bytes, std::string* out) {
  if (charset == nullptr) {
    out->assign(bytes);
    return IsAscii(bytes);
  }
  if (charset->kind() == CharsetKind::kSingleByte) return DecodeSingleByte(*charset, bytes, out);
  // Pure ASCII is already valid UTF-8 and is copied without running the decoder.
  if (charset->kind() == CharsetKind::kUtf8 && IsAscii(bytes)) {
    out->assign(bytes);
    return true;
  }
  return DecodeToUtf8(*charset, bytes, out);
}

// Keeps only the last two digits: 7 gives "07", 123 gives "23". v must not be negative, or the
// characters would not be digits.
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
    // Once v has reached 1000000 further digits are passed over but not added, so v stays at or
    // below 9999999 and cannot overflow, while pos still ends after the whole run of digits.
    if (v < 1000000) v = v * 10 + (text[*pos] - '0');
    ++*pos;
  }
  return v;
}
}  // namespace

void AppendJsonText(const Charset* charset, std::string_view bytes, std::string* out) {
  // Kept per thread so that its storage is reused from call to call and threads do not share it.
  thread_local std::string decoded;
  if (Decode(charset, bytes, &decoded)) {
    AppendJsonString(decoded, out);
    return;
  }
  out->append("{\"bytes\":\"");
  // Encodes the original bytes, not the partly decoded text, so nothing of the message is lost.
  AppendBase64(bytes, out);
  out->append("\"}");
}

// The views of unnamed bits point into the strings of unnamed, so the caller must keep that vector
// alive and unchanged as long as it uses the result.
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
      // At most one string is added per bit, so the 32 reserved places suffice and no reallocation
      // moves a string already viewed. Bit 26, for example, gives "bit26".
      unnamed->push_back("bit" + std::to_string(bit));
      names.emplace_back(unnamed->back());
    }
  }
  return names;
}

// The first TZUTC kludge decides: when its offset is not valid the result is empty, and later
// kludges are not tried.
std::string TzutcOffset(const std::vector<std::string>& kludges) {
  for (const std::string& k : kludges) {
    if (k.compare(0, 6, "TZUTC:") != 0) continue;
    size_t p = 6;
    while (p < k.size() && k[p] == ' ') ++p;
    char sign = '+';
    if (p < k.size() && (k[p] == '-' || k[p] == '+')) sign = k[p++];
    const size_t start = p;
    const long hhmm = ReadDigits(k, &p);
    // Exactly four digits are required, which the value alone cannot show because leading zeros
    // vanish: "0530" reads as 530, then splits into 530 / 100 = 5 hours and 530 % 100 = 30
    // minutes.
    if (hhmm < 0 || p - start != 4 || hhmm % 100 >= 60 || hhmm / 100 > 23) return "";
    return std::string(1, sign) + Two(static_cast<int>(hhmm / 100)) + ":" +
           Two(static_cast<int>(hhmm % 100));
  }
  return "";
}

// The offset is only appended; the clock time is not shifted by it. With an empty offset the date
// names no zone.
std::string IsoDate(uint32_t seconds, const std::string& offset) {
  if (seconds == 0) return "";
  const DateTimeRec t = SecondsToDateTime(static_cast<UnixSeconds>(seconds));
  return std::to_string(t.year) + "-" + Two(t.month) + "-" + Two(t.day) + "T" + Two(t.hour) + ":" +
         Two(t.minute) + ":" + Two(t.second) + offset;
}

bool FindSubfield(const std::vector<uint8_t>& area, uint16_t kind, std::string* data) {
  size_t pos = 0;
  // pos never passes the end of the area, as len is cut to what remains, so this unsigned
  // subtraction cannot wrap. A tail too short for a head ends the walk.
  while (area.size() - pos >= static_cast<size_t>(kSubfieldHeadSize)) {
    SubfieldHead head;
    DecodeSubfieldHead(area.data() + pos, &head);
    pos += kSubfieldHeadSize;
    // A length that runs past the area is cut to the bytes present: DatLen 50 with 12 bytes left
    // gives 12.
    const size_t len = std::min<size_t>(head.DatLen, area.size() - pos);
    if (head.LoID == kind) {
      data->assign(reinterpret_cast<const char*>(area.data() + pos), len);
      return true;
    }
    pos += len;
  }
  return false;
}

// A missing point becomes 0 and a domain is dropped: "2:5020/1042@fidonet" gives "2:5020/1042.0".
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
  // Only the end of the text or a domain may follow the numbers; with anything else the text is
  // returned unchanged.
  if (p < text.size() && text[p] != '@') return text;
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

// The lines are views into text, which must outlive them. Empty lines are kept.
std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Skips the LF of a CR LF pair, which would otherwise add an empty line. In "a\r\nb" the CR at
    // 1 ends "a", i moves to 2, and the next line starts at 3.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Searches from the last line back, so the first hit is the wanted one. The mark may stand
// anywhere in the line, and the whole line is returned.
std::string_view StoredOriginLine(const std::vector<std::string_view>& lines) {
  static constexpr std::string_view kMark = "* ORIGIN";
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string_view line = *it;
    // Written as a sum because line.size() - kMark.size() would wrap for a line shorter than the
    // mark.
    for (size_t i = 0; i + kMark.size() <= line.size(); ++i) {
      size_t k = 0;
      while (k < kMark.size() &&
             std::toupper(static_cast<unsigned char>(line[i + k])) == kMark[k]) {
        ++k;
      }
      if (k == kMark.size()) return line;
    }
  }
  return {};
}

void AppendNewRange(const AreaInfo::NewRange& range, std::string* out) {
  out->append("{\"start\":").append(std::to_string(range.start));
  out->append(",\"step\":").append(std::to_string(range.step));
  out->append(",\"count\":").append(std::to_string(range.count));
  out->append(",\"mark\":").append(std::to_string(range.mark));
  // push_back returns nothing, unlike append, so the closing brace has to end the chain.
  out->append(",\"rescanned\":").append(range.rescanned ? "true" : "false").push_back('}');
}
