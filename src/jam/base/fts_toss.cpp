// Stored messages into JAM form, byte by byte as formats and tossers agree.
#include "jam/base/fts_toss.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "jam/base/jam_crc.h"
#include "jam/base/jam_records.h"

namespace {

constexpr char kSeenBy[] = "SEEN-BY:";
constexpr char kPath[] = "PATH:";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The text after a keyword and the one blank that follows it.
std::string_view AfterKeyword(std::string_view line, size_t keyword) {
  std::string_view rest = line.substr(keyword);
  if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest;
}

// A kludge line (without its 0x01) goes to the kludges, or to the PATH lines.
void TakeKludge(std::string_view line, FtsText* out) {
  if (StartsWith(line, kPath)) {
    out->path.push_back(AfterKeyword(line, std::strlen(kPath)));
  } else {
    out->kludges.push_back(line);
  }
}

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

bool IsKludgeLine(std::string_view content) {
  return !content.empty() && content.front() == '\x01';
}

bool IsSeenByLine(std::string_view content) {
  return !content.empty() && content.front() == 'S' && StartsWith(content, kSeenBy);
}

#if defined(__SSE2__)
// The bits of the CR and LF bytes among the 16 at bytes.
int LineEndBits(const char* bytes) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return _mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
}
#endif

// The first CR or LF in text[from, to), or to. The lines looked at are short (the tail's,
// kludges): 16 bytes a step, without the cost of a call.
size_t FindLineEnd(const char* text, size_t from, size_t to) {
#if defined(__SSE2__)
  for (; to - from >= 16; from += 16) {
    const int bits = LineEndBits(text + from);
    if (bits != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
  }
#endif
  while (from < to && !IsLineEnd(text[from])) ++from;
  return from;
}

// Just past the last CR or LF in text[from, to), or from.
size_t FindLineStart(const char* text, size_t from, size_t to) {
#if defined(__SSE2__)
  for (; to - from >= 16; to -= 16) {
    const int bits = LineEndBits(text + to - 16);
    if (bits != 0)
      return to - 16 + 32 - static_cast<size_t>(__builtin_clz(static_cast<unsigned>(bits)));
  }
#endif
  while (to > from && !IsLineEnd(text[to - 1])) --to;
  return to;
}

// Where the line that starts at text[at] ends (its CR or LF, or the end of the text), and
// where the next one starts (past CR, LF or CR LF).
size_t LineEnd(std::string_view text, size_t at, size_t* next) {
  const size_t end = FindLineEnd(text.data(), at, text.size());
  *next = end;
  if (end < text.size()) {
    ++*next;
    if (text[end] == '\r' && *next < text.size() && text[*next] == '\n') ++*next;
  }
  return end;
}

// The line before the one that starts at text[next] (0 < next): its content is
// text[*start, returned end). CR LF is one line end, and a lone CR or LF one each; the last
// line may have none.
size_t LineBefore(std::string_view text, size_t next, size_t* start) {
  size_t end = next;
  if (end == text.size() && !IsLineEnd(text[end - 1])) {
    // the last line, without a line end
  } else if (text[end - 1] == '\n') {
    --end;
    if (end > 0 && text[end - 1] == '\r') --end;
  } else {
    --end;  // a CR
  }
  *start = FindLineStart(text.data(), 0, end);
  return end;
}

// Where the tail of the text begins: the first SEEN-BY line after the last line that is
// neither a SEEN-BY, a kludge nor an empty line; the end of the text when it has none. Only
// the lines after the last body line are looked at, from the end back.
size_t TailStart(std::string_view text) {
  size_t tail = text.size();
  for (size_t next = text.size(); next > 0;) {
    size_t start = 0;
    const size_t end = LineBefore(text, next, &start);
    const std::string_view content = text.substr(start, end - start);
    if (IsSeenByLine(content)) {
      tail = start;
    } else if (!content.empty() && !IsKludgeLine(content)) {
      break;
    }
    next = start;
  }
  return tail;
}

std::string AddressText(const FtsAddress& a) {
  std::string text =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) text += "." + std::to_string(a.point);
  return text;
}

bool IsSet(const FtsAddress& a) {
  return a.zone != 0 || a.net != 0 || a.node != 0 || a.point != 0;
}

void AppendSubfield(std::vector<uint8_t>* area, uint16_t kind, std::string_view data) {
  uint8_t head[kSubfieldHeadSize];
  EncodeSubfieldHead(SubfieldHead{kind, 0, static_cast<uint32_t>(data.size())}, head);
  area->insert(area->end(), head, head + kSubfieldHeadSize);
  area->insert(area->end(), data.begin(), data.end());
}

// A decimal number at text[*at] (at most five digits, as FidoNet numbers are 16 bits).
bool ReadPart(std::string_view text, size_t* at, uint16_t* value) {
  uint32_t v = 0;
  size_t digits = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && digits < 5) {
    v = v * 10 + static_cast<uint32_t>(text[(*at)++] - '0');
    ++digits;
  }
  if (digits == 0 || v > 0xFFFF) return false;
  *value = static_cast<uint16_t>(v);
  return true;
}

// "zone:net/node" at text[*at]; the address keeps its point.
bool ReadZoneAddress(std::string_view text, size_t* at, FtsAddress* a) {
  while (*at < text.size() && text[*at] == ' ') ++*at;
  FtsAddress read = *a;
  if (!ReadPart(text, at, &read.zone) || *at >= text.size() || text[(*at)++] != ':') return false;
  if (!ReadPart(text, at, &read.net) || *at >= text.size() || text[(*at)++] != '/') return false;
  if (!ReadPart(text, at, &read.node)) return false;
  *a = read;
  return true;
}

bool ReadPoint(std::string_view text, uint16_t* point) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  return ReadPart(text, &at, point);
}

// The kludges of the control information: each begins with a 0x01, and a NUL ends them all.
// One pass over the bytes (16 a step) finds both.
void SplitControl(std::string_view control, FtsText* out) {
  const char* const bytes = control.data();
  const size_t size = control.size();
  size_t kludge = std::string_view::npos;  // where the kludge being read begins
  // A 0x01 or the NUL at bytes[at]: the kludge before it ends there. False at the NUL.
  const auto mark = [&](size_t at) {
    if (kludge != std::string_view::npos && at > kludge) {
      TakeKludge(control.substr(kludge, at - kludge), out);
    }
    kludge = at + 1;
    return bytes[at] != '\0';
  };
  size_t at = 0;
#if defined(__SSE2__)
  for (; size - at >= 16; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    // 0x00 and 0x01 are the bytes below 2.
    auto bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(1)), v)));
    for (; bits != 0; bits &= bits - 1) {
      if (!mark(at + static_cast<size_t>(__builtin_ctz(bits)))) return;
    }
  }
#endif
  for (; at < size; ++at) {
    if (static_cast<unsigned char>(bytes[at]) < 2 && !mark(at)) return;
  }
  if (kludge != std::string_view::npos && size > kludge) {
    TakeKludge(control.substr(kludge), out);
  }
}

}  // namespace

std::string_view FieldText(const uint8_t* field, size_t size) {
  const void* nul = std::memchr(field, 0, size);
  const size_t n =
      nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : size;
  return std::string_view(reinterpret_cast<const char*>(field), n);
}

void SplitFtsText(std::string_view control, std::string_view text, FtsText* out) {
  // Emptied, not made anew: a reader splits one message after another into the same one.
  out->kludges.clear();
  out->seen_by.clear();
  out->path.clear();
  out->body.clear();
  SplitControl(control, out);
  text = text.substr(0, text.find('\0'));
  // Before the tail every line is body but the kludge lines, which begin with a 0x01: the
  // body is taken a run at a time between them, found by memchr, and no other line is looked
  // at. In the tail every line is a SEEN-BY, kludge or empty line.
  const size_t tail = TailStart(text);
  const char* const bytes = text.data();
  size_t run = 0;
  for (size_t at = 0; at < tail;) {
    const void* hit = std::memchr(bytes + at, '\x01', tail - at);
    if (hit == nullptr) break;
    const size_t k = static_cast<size_t>(static_cast<const char*>(hit) - bytes);
    at = k + 1;
    if (k > 0 && !IsLineEnd(bytes[k - 1])) continue;  // a 0x01 inside a line
    size_t next = 0;
    const size_t end = LineEnd(text, k, &next);
    out->body.append(bytes + run, k - run);
    if (end - k > 1) TakeKludge(text.substr(k + 1, end - k - 1), out);
    run = at = next;
  }
  out->body.append(bytes + run, tail - run);
  for (size_t at = tail; at < text.size();) {
    size_t next = 0;
    const size_t end = LineEnd(text, at, &next);
    const std::string_view content = text.substr(at, end - at);
    if (IsKludgeLine(content)) {
      if (content.size() > 1) TakeKludge(content.substr(1), out);
    } else if (!content.empty()) {
      out->seen_by.push_back(AfterKeyword(content, std::strlen(kSeenBy)));
    }
    at = next;
  }
}

void ApplyAddressKludges(const std::vector<std::string_view>& kludges, FtsAddress* orig,
                         FtsAddress* dest) {
  for (const std::string_view line : kludges) {
    if (StartsWith(line, "INTL ")) {
      size_t at = 5;
      FtsAddress to = *dest, from = *orig;
      if (ReadZoneAddress(line, &at, &to) && ReadZoneAddress(line, &at, &from)) {
        *dest = to;
        *orig = from;
      }
    } else if (StartsWith(line, "FMPT")) {
      ReadPoint(line.substr(4), &orig->point);
    } else if (StartsWith(line, "TOPT")) {
      ReadPoint(line.substr(4), &dest->point);
    }
  }
}

void ApplyMsgIdAddress(const std::vector<std::string_view>& kludges, FtsAddress* orig) {
  if (orig->zone != 0) return;
  for (const std::string_view line : kludges) {
    if (!StartsWith(line, "MSGID: ")) continue;
    size_t at = 7;
    FtsAddress id;
    if (!ReadZoneAddress(line, &at, &id) || id.net != orig->net || id.node != orig->node) return;
    orig->zone = id.zone;
    if (orig->point == 0 && at < line.size() && line[at] == '.') {
      ++at;
      ReadPart(line, &at, &orig->point);
    }
    return;
  }
}

uint32_t JamAttributes(uint32_t stored, AreaKind kind) {
  static constexpr struct {
    uint32_t stored, jam;
  } kMap[] = {
      {0x0001, 0x00000004},     {0x0002, 0x00000100}, {0x0004, 0x00000008},
      {0x0008, 0x00000010},     {0x0010, 0x00002000}, {0x0020, 0x00000002},
      {0x0040, 0x00040000},     {0x0080, 0x00000020}, {0x0100, 0x00000001},
      {0x0200, 0x00000080},     {0x0400, 0x00000400}, {0x0800, 0x00001000},
      {0x1000, 0x00010000},     {0x4000, 0x00020000}, {0x00040000, 0x00000200},
      {0x40000000, 0x40000000},
  };
  uint32_t jam = 0;
  for (const auto& bit : kMap)
    if ((stored & bit.stored) != 0) jam |= bit.jam;
  switch (kind) {
    case AreaKind::kEchomail:
      jam |= 0x01000000;
      break;
    case AreaKind::kNetmail:
      jam |= 0x02000000;
      break;
    case AreaKind::kLocal:
      jam |= 0x00800000;
      break;
    case AreaKind::kUnknown:
      break;
  }
  return jam;
}

void TossToJam(const FtsMessage& m, FtsText* text_parts, int64_t missing_text, JamForm* form) {
  const FtsText& text = *text_parts;
  form->header = MsgHeader{};
  std::vector<uint8_t>& area = form->subfields;
  area.clear();
  if (IsSet(m.orig)) AppendSubfield(&area, kSfOAddress, AddressText(m.orig));
  if (IsSet(m.dest)) AppendSubfield(&area, kSfDAddress, AddressText(m.dest));
  if (!m.from.empty()) AppendSubfield(&area, kSfSenderName, m.from);
  if (!m.to.empty()) AppendSubfield(&area, kSfReceiverName, m.to);
  if (!m.subject.empty()) AppendSubfield(&area, kSfSubject, m.subject);
  MsgHeader& h = form->header;
  h.MSGIDcrc = h.REPLYcrc = 0xFFFFFFFFu;
  for (const std::string_view line : text.kludges) {
    if (StartsWith(line, "MSGID: ")) {
      AppendSubfield(&area, kSfMsgId, line.substr(7));
      h.MSGIDcrc = JamCrc32(line.substr(7));
    } else if (StartsWith(line, "REPLY: ")) {
      AppendSubfield(&area, kSfReplyId, line.substr(7));
      h.REPLYcrc = JamCrc32(line.substr(7));
    } else if (StartsWith(line, "PID: ")) {
      AppendSubfield(&area, kSfPid, line.substr(5));
    } else {
      AppendSubfield(&area, kSfFtsKludge, line);
    }
  }
  constexpr uint16_t kSfSeenBy = 2001, kSfPath = 2002;
  for (const std::string_view s : text.seen_by) AppendSubfield(&area, kSfSeenBy, s);
  for (const std::string_view p : text.path) AppendSubfield(&area, kSfPath, p);

  std::memcpy(h.Signature, kJamSignature, 4);
  h.Revision = 1;
  h.SubfieldLen = static_cast<uint32_t>(area.size());
  h.TimesRead = m.times_read;
  h.ReplyTo = m.reply_to;
  h.Reply1st = m.reply_first;
  h.DateWritten = m.date_written;
  h.DateProcessed = m.date_arrived;
  h.MessageNumber = m.number;
  h.Attribute = m.attribute;
  h.TxtLen = static_cast<uint32_t>(static_cast<int64_t>(text.body.size()) + missing_text);
  h.PasswordCRC = 0xFFFFFFFFu;
  h.Cost = m.cost;
  form->to_crc = JamCrc32(m.to);
  form->text.swap(text_parts->body);
  text_parts->body.clear();
  form->missing_text = missing_text;
}
