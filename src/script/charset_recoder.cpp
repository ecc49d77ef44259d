// Recoding by the tables of single-byte charsets and by hand for UTF-8; iconv only for the
// other charsets, one character at a time on the way out, so that one character the target
// lacks costs only itself.
#include "script/charset_recoder.h"

#include <iconv.h>

#include <cerrno>

#include "script/iconv_open.h"
#include "script/utf8_codec.h"

namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// An iconv descriptor closed however the scope is left (a failed allocation among them);
// to == nullptr opens none.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from)
      : cd_(to != nullptr ? OpenIconv(to, from) : kNoIconv) {}
  ~IconvHandle() {
    if (cd_ != kNoIconv) CloseIconv(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Runs text through iconv from -> UTF-32LE, a byte that does not decode skipped as kBadChar.
std::u32string DecodeByIconv(const std::string& from, std::string_view text, bool* all) {
  std::u32string out;
  const IconvHandle handle("UTF-32LE", from.c_str());
  iconv_t cd = handle.get();
  if (cd == kNoIconv) {
    if (!text.empty()) *all = false;
    out.assign(text.size(), kBadChar);
    return out;
  }
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    unsigned char buf[4096];
    char* out_p = reinterpret_cast<char*>(buf);
    size_t out_left = sizeof buf;
    const size_t r = iconv(cd, &in, &in_left, &out_p, &out_left);
    for (size_t k = 0; k + 4 <= sizeof buf - out_left; k += 4)
      out.push_back(static_cast<char32_t>(buf[k]) | static_cast<char32_t>(buf[k + 1]) << 8 |
                    static_cast<char32_t>(buf[k + 2]) << 16 |
                    static_cast<char32_t>(buf[k + 3]) << 24);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out.push_back(kBadChar);  // EILSEQ, or EINVAL: the text ends inside a sequence
      *all = false;
      ++in;
      --in_left;
    }
  }
  return out;
}

// Appends the form of c in a charset of the kOther kind, false when it lacks c.
bool EncodeByIconv(iconv_t cd, char32_t c, std::string* out) {
  // The bytes are laid out by hand in UTF-32LE order whatever the byte order of the machine:
  // U+2500 becomes 00 25 00 00.
  unsigned char in_buf[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                             static_cast<unsigned char>(c >> 16),
                             static_cast<unsigned char>(c >> 24)};
  char buf[32];
  char* in = reinterpret_cast<char*>(in_buf);
  char* out_p = buf;
  size_t in_left = 4, out_left = sizeof buf;
  // A shift state set by an earlier character stays in cd, so one descriptor must serve a whole
  // text and the caller must flush it at the end. On failure out is left as it was.
  if (iconv(cd, &in, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) return false;
  out->append(buf, sizeof buf - out_left);
  return true;
}

}  // namespace

std::u32string DecodeText(const Charset& from, std::string_view text, bool* all_decoded) {
  bool all = true;
  std::u32string out;
  switch (from.kind()) {
    case CharsetKind::kSingleByte:
      out.reserve(text.size());
      for (char b : text) {
        const char32_t c = from.ToUnicode(static_cast<uint8_t>(b));
        all = all && c != kBadChar;
        out.push_back(c);
      }
      break;
    case CharsetKind::kUtf8:
      out = DecodeUtf8(text);
      // DecodeUtf8 returns only the characters, so failures are found by looking for kBadChar
      // among them.
      for (char32_t c : out) all = all && c != kBadChar;
      break;
    case CharsetKind::kOther:
      out = DecodeByIconv(from.name(), text, &all);
      break;
  }
  if (all_decoded != nullptr) *all_decoded = all;
  return out;
}

// Only references to the charsets are kept, so both must outlive the Recoder.
Recoder::Recoder(const Charset& from, const Charset& to) : from_(from), to_(to) {
  by_table_ = from.kind() == CharsetKind::kSingleByte && to.kind() == CharsetKind::kSingleByte;
  if (!by_table_) return;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = from.ToUnicode(static_cast<uint8_t>(b));
    // Both ways to fail, a byte undefined in the source and a character absent from the target,
    // end as -1 and so as "?" in the table.
    const int to_byte = c == kBadChar ? -1 : to.ByteOf(c);
    table_[b] = to_byte < 0 ? '?' : static_cast<char>(to_byte);
  }
}

std::string Recoder::Recode(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  if (by_table_) {
    for (char b : text) out.push_back(table_[static_cast<uint8_t>(b)]);
    return out;
  }
  const IconvHandle handle(to_.kind() == CharsetKind::kOther ? to_.name().c_str() : nullptr,
                           "UTF-32LE");
  iconv_t cd = handle.get();
  for (char32_t c : DecodeText(from_, text, nullptr)) {
    bool held = c != kBadChar;
    if (!held) {
    } else if (to_.kind() == CharsetKind::kUtf8) {
      AppendUtf8(c, &out);
    } else if (to_.kind() == CharsetKind::kSingleByte) {
      const int b = to_.ByteOf(c);
      held = b >= 0;
      if (held) out.push_back(static_cast<char>(b));
    } else {
      held = cd != kNoIconv && EncodeByIconv(cd, c, &out);
    }
    if (!held) out.push_back('?');
  }
  if (cd != kNoIconv) {
    // A stateful target ends in its initial shift state.
    char buf[32];
    char* out_p = buf;
    size_t out_left = sizeof buf;
    if (iconv(cd, nullptr, nullptr, &out_p, &out_left) != static_cast<size_t>(-1))
      out.append(buf, sizeof buf - out_left);
  }
  return out;
}

bool HoldsBoxDrawing(const Charset& charset) {
  switch (charset.kind()) {
    case CharsetKind::kUtf8:
      return true;
    case CharsetKind::kSingleByte:
      return charset.ByteOf(0x2500) >= 0;
    case CharsetKind::kOther:
      break;
  }
  const IconvHandle handle(charset.name().c_str(), "UTF-32LE");
  std::string out;
  return handle.get() != kNoIconv && EncodeByIconv(handle.get(), 0x2500, &out);
}

bool DecodeToUtf8(const Charset& from, std::string_view text, std::string* out) {
  bool all = true;
  // AppendUtf8 only appends, so old content goes first. As this happens before text is read, text
  // must not be a view of *out.
  out->clear();
  for (char32_t c : DecodeText(from, text, &all)) AppendUtf8(c == kBadChar ? 0xFFFD : c, out);
  return all;
}
