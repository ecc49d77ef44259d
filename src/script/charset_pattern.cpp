// Pattern translation and the per-charset patterns, kept lock-free: the first thread to
// need a charset's translation publishes it; a thread that lost the race drops its own.
#include "script/charset_pattern.h"

#include "script/pattern_machine.h"
#include "script/unicode_fold.h"
#include "script/utf8_codec.h"

namespace {

char32_t MarkOf(char32_t c) {
  switch (c) {
    case '*':
      return kMarkAnyRun;
    case '?':
      return kMarkAnyOne;
    case '#':
      return kMarkDigit;
    case '_':
      return kMarkBlank;
    case '$':
      return kMarkLatin;
    case '&':
      return kMarkCyrillic;
    default:
      return 0;
  }
}

// Takes only values that IsMark accepts. kBytes must list the marks in the order of their enum:
// kMarkDigit is kMarkAnyRun + 2 and so gives "#".
uint8_t MarkByte(char32_t mark) {
  static const char kBytes[] = "*?#_$&";
  return static_cast<uint8_t>(kBytes[mark - kMarkAnyRun]);
}

// A rough rank of how often a folded character occurs in echomail (higher: more often).
int Commonness(char32_t c) {
  static const char kLatin[] = "ETAOINSRHLDCUMFPGWYBVKXJQZ";  // most common first
  if (c == ' ') return 100;
  if (c >= 'A' && c <= 'Z') {
    // E, at index 0, ranks 90 and Z, at index 25, ranks 15, so every letter stays above the 10
    // given to leftover characters.
    for (int i = 0; kLatin[i] != 0; ++i)
      if (static_cast<char32_t>(kLatin[i]) == c) return 90 - i * 3;
  }
  if (IsSearchCyrillic(c)) return 60;
  if (c == '.' || c == ',' || c == '-' || c == '>') return 40;
  if (c >= '0' && c <= '9') return 30;
  return 10;
}

}  // namespace

UnicodePattern MakeUnicodePattern(std::u32string_view text, bool wildcard) {
  UnicodePattern p;
  for (char32_t c : text) {
    const char32_t mark = wildcard ? MarkOf(c) : 0;
    p.chars.push_back(mark != 0 ? mark : FoldChar(c));
    // Relies on the enum order: "*" and "?" come before kMarkDigit, and a literal has mark 0, so
    // neither sets the flag.
    p.has_classes = p.has_classes || mark >= kMarkDigit;
  }
  return p;
}

// When this returns false, bytes holds only the part translated before the missing character.
bool ToClassBytes(const UnicodePattern& pattern, const Charset& charset, ShortStr* bytes) {
  bytes->Truncate(0);
  for (char32_t c : pattern.chars) {
    int b = IsMark(c) ? MarkByte(c) : charset.ClassByteOf(c);
    if (b < 0) return false;
    bytes->PushBack(static_cast<char>(b));
  }
  return true;
}

SearchPattern CompileClassPattern(const ShortStr& bytes, const Charset& charset) {
  SearchPattern p = CompilePattern(bytes);
  p.machine = BuildPatternMachine(bytes, &charset.Classes());
  // The strict comparison keeps the first of equally rare bytes. For "THE" the ranks are 87, 66
  // and 90, so best is 1, the H.
  int best = 0;
  for (int i = 1; i < bytes.size(); ++i)
    if (Commonness(charset.FoldedOfClass(bytes[i])) <
        Commonness(charset.FoldedOfClass(bytes[best])))
      best = i;
  p.rare = best;
  return p;
}

CharsetPatterns::~CharsetPatterns() {
  // The slots own their entries, so pointers returned by For to kept patterns end here, and no
  // thread may still be using them.
  for (auto& slot : kept_) delete slot.load();
}

std::unique_ptr<const CharsetPatterns::Entry> CharsetPatterns::Make(const Charset& charset) const {
  auto entry = std::make_unique<Entry>();
  ShortStr bytes;
  entry->matchable = ToClassBytes(pattern_, charset, &bytes);
  if (entry->matchable) entry->pattern = CompileClassPattern(bytes, charset);
  return entry;
}

const SearchPattern* CharsetPatterns::For(const Charset& charset, SearchPattern* spare) const {
  // Ids from kKept up have no slot: each call translates again, and the result lives in the
  // caller's spare.
  if (charset.id() >= kKept) {
    const std::unique_ptr<const Entry> entry = Make(charset);
    if (entry->matchable) *spare = entry->pattern;
    return entry->matchable ? spare : nullptr;
  }
  std::atomic<const Entry*>& slot = kept_[charset.id()];
  // Acquire pairs with the release in the exchange below, so a thread that sees the pointer also
  // sees the finished entry.
  const Entry* entry = slot.load(std::memory_order_acquire);
  if (entry == nullptr) {
    std::unique_ptr<const Entry> made = Make(charset);
    // On failure entry holds the one another thread published, and made goes.
    if (slot.compare_exchange_strong(entry, made.get(), std::memory_order_acq_rel)) {
      entry = made.release();
    }
  }
  // An unmatchable entry is kept too, so a charset lacking a character of the pattern isn't
  // translated again on later calls.
  return entry->matchable ? &entry->pattern : nullptr;
}
