// Loading a message in JAM form: its names, address and kludge lines from the subfield area
// by JamReader's rules (each subfield a text of at most 255 bytes, the last of each kind
// counts), its header fields, and the message taken for the writers.
#include "jam/base/loaded_message_base.h"

#include <algorithm>
#include <cstring>

#include "jam/base/origin_address.h"

namespace {

// The kludge line a subfield makes, or false for a kind that makes none.
bool KludgeLineOf(uint16_t kind, std::string_view data, std::string* line) {
  const char* prefix = KludgePrefixOf(kind);
  if (prefix == nullptr) return false;
  line->assign(prefix);
  // The data gets only the room the prefix leaves, so at a limit of 255 a 5-byte prefix leaves 250
  // bytes.
  line->append(data.substr(0, ShortStr::kMaxLen - line->size()));
  return true;
}

}  // namespace

// Has to run before Load or LoadLater: Load appends to kludges_ and leaves a name alone when its
// subfield is absent, so what is not emptied here would show in the next message. Clearing
// toss_due_ drops a form still due for the message before, and a null charset_ makes
// MessageCharsetNow look again.
void LoadedMessageBase::ForgetMessage(int32_t index) {
  cur_index_ = index;
  scan_.NewText();
  // Emptied with its room kept: the next message is loaded into the same blocks.
  form_.header = MsgHeader{};
  form_.to_crc = 0xFFFFFFFFu;
  form_.subfields.clear();
  form_.text.clear();
  form_.missing_text = 0;
  toss_due_ = false;
  from_.Truncate(0);
  to_.Truncate(0);
  subject_.Truncate(0);
  kludges_.clear();
  origin_address_ = OriginAddress{};
  scan_.Clear();
  charset_ = nullptr;
}

void LoadedMessageBase::LoadLater(const EarlyFields& early) {
  from_.Assign(early.from);
  to_.Assign(early.to);
  subject_.Assign(early.subject);
  form_.header.DateWritten = early.date_written;
  toss_due_ = true;
}

// Toss fills next_form_, which Load then swaps with form_. The flag is cleared first, so a call
// that comes back here during the toss, through Form() for instance, returns at once.
void LoadedMessageBase::Complete() {
  if (!toss_due_) return;
  toss_due_ = false;
  Toss(&next_form_);
  Load(&next_form_);
}

void LoadedMessageBase::Load(JamForm* form) {
  std::swap(form_, *form);
  const std::vector<uint8_t>& area = form_.subfields;
  size_t p = 0;
  ShortStr address;
  bool has_address = false;
  std::string line;
  // Each advance of p is checked against the bytes left, so this unsigned subtraction cannot wrap;
  // a tail shorter than a head ends the loop.
  while (area.size() - p >= static_cast<size_t>(kSubfieldHeadSize)) {
    const uint16_t kind = GetLE16(area.data() + p);
    const uint32_t dat_len = GetLE32(area.data() + p + 4);
    p += kSubfieldHeadSize;
    if (dat_len > area.size() - p) break;  // a form made here never has one that does not fit
    const std::string_view data(reinterpret_cast<const char*>(area.data() + p),
                                std::min<size_t>(dat_len, ShortStr::kMaxLen));
    // Skips the full length even when data was cut: a 300-byte subfield gives 255 bytes of text,
    // yet the next head lies 300 bytes on.
    p += dat_len;
    switch (kind) {
      case kSfOAddress:
        address.Assign(data);
        has_address = true;
        break;
      case kSfSenderName:
        from_.Assign(data);
        break;
      case kSfReceiverName:
        to_.Assign(data);
        break;
      case kSfSubject:
        subject_.Assign(data);
        break;
      default:
        if (KludgeLineOf(kind, data, &line)) kludges_.push_back(line);
        break;
    }
  }
  // Parsed after the loop, so only the last address subfield counts; the text scan may still
  // replace the result.
  if (has_address) ParseAddress(address, 1);
}

void LoadedMessageBase::ParseAddress(const ShortStr& text, int pos) {
  origin_address_ = AddressAfter(text, pos);
}

// Integer division drops the seconds within the day: a stamp of 100000 gives 86400 here and 13600
// in WrittenTime. LoadLater already sets DateWritten, so neither needs Complete.
int32_t LoadedMessageBase::WrittenDay() {
  return static_cast<int32_t>(form_.header.DateWritten) / 86400 * 86400;
}
int32_t LoadedMessageBase::WrittenTime() {
  return static_cast<int32_t>(form_.header.DateWritten) % 86400;
}
// TxtLen also counts missing_text, so this can exceed StoredTextSize.
int32_t LoadedMessageBase::TextSize() {
  Complete();
  return static_cast<int32_t>(form_.header.TxtLen);
}

std::string_view LoadedMessageBase::RawText(std::string* /*room*/) {
  Complete();
  return form_.text;
}

// RunDueScan completes the form only when a scan is due, hence the separate Complete.
OriginAddress LoadedMessageBase::Address() {
  Complete();
  RunDueScan();
  return origin_address_;
}
int32_t LoadedMessageBase::CountedLines() {
  RunDueScan();
  return scan_.CountedLines();
}
int32_t LoadedMessageBase::QuoteLines() {
  RunDueScan();
  return scan_.QuoteLines();
}
std::string LoadedMessageBase::StoredBody() {
  Complete();
  RunDueScan();
  return scan_.StoredBody();
}

int32_t LoadedMessageBase::ReadStoredTextAt(int64_t from, char* out, int32_t n) {
  Complete();
  // With 100 bytes held, from 90 and n 16 copy 10 bytes; from 100 copies none.
  const int64_t left = StoredTextSize() - from;
  if (from < 0 || left <= 0 || n <= 0) return 0;
  const auto got = static_cast<size_t>(std::min<int64_t>(n, left));
  std::memcpy(out, form_.text.data() + from, got);
  return static_cast<int32_t>(got);
}

void LoadedMessageBase::TakeMessage(FoundMessage* m, bool with_text) {
  Complete();
  // Runs before the copying because it can replace origin_address_.
  RunDueScan();
  m->index = cur_index_;
  m->position = cur_index_ + 1;
  m->active_msgs = ActiveMessages();
  m->header = form_.header;
  m->index_record = IndexRecord{form_.to_crc, 0};
  m->subfields = form_.subfields;
  m->from.assign(from_.view());
  m->to.assign(to_.view());
  m->subject.assign(subject_.view());
  m->address = origin_address_;
  m->kludges = kludges_;
  m->origin_line.assign(scan_.OriginLine().view());
  m->charset = MessageCharsetNow();
  m->quote_percent = QuotePercent();
  m->longest_run = scan_.MaxUnquotedRun();
  m->non_quote_size = scan_.NonQuoteSize();
  m->long_text = nullptr;
  if (with_text) {
    m->text = form_.text;
  } else {
    m->text.clear();
  }
}
