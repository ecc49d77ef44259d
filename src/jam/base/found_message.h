// FoundMessage: what the result writers are given of a found message, taken from the reader
// when the message was tested, so that writing never reads the source base again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "jam/base/jam_records.h"
#include "lib/status.h"
#include "script/charset_tables.h"

// The text of a match too long to be held in memory: the writer reads it from the source
// base in pieces, while the reader still stands at the message.
class LongText {
 public:
  virtual ~LongText() = default;
  virtual int64_t Size() const = 0;
  // Gives the text to each in consecutive pieces, all of it or up to a failed read.
  Status Read(const std::function<void(std::string_view)>& each) const {
    return ReadRange(0, Size(), each);
  }
  // The same for bytes [from, to) of it (0 <= from <= to <= Size()).
  virtual Status ReadRange(int64_t from, int64_t to,
                           const std::function<void(std::string_view)>& each) const = 0;
};

struct FoundMessage {
  int32_t position = 0;     // 1-based position of the scan
  int32_t index = 0;        // 0-based index record number in the source .JDX
  int32_t active_msgs = 0;  // ActiveMsgs of the source base
  MsgHeader header{};
  IndexRecord index_record{};
  std::vector<uint8_t> subfields;  // the subfield area as stored
  // Held as long as they are (at most 255 bytes), not in 256-byte strings: the workers keep
  // thousands of found messages in flight.
  std::string from, to, subject;
  OriginAddress address{};
  std::vector<std::string> kludges;     // the kludge lines ("MSGID: ...")
  std::string text;                     // the stored text, as far as the .JDT holds it
  const LongText* long_text = nullptr;  // set: text is empty, the stored text is read here
  std::string origin_line;              // as the text scan found it (folded)
  const Charset* charset = nullptr;     // the message's charset under message charsets
  int32_t quote_percent = 0, longest_run = 0, non_quote_size = 0;
};

// The bytes of m's stored text, held or not.
inline int64_t StoredTextSize(const FoundMessage& m) {
  return m.long_text != nullptr ? m.long_text->Size() : static_cast<int64_t>(m.text.size());
}

// Gives m's stored text to each, whole when held, else in pieces from the base.
inline Status ForEachTextPiece(const FoundMessage& m,
                               const std::function<void(std::string_view)>& each) {
  if (m.long_text != nullptr) return m.long_text->Read(each);
  each(m.text);
  return Status::Ok();
}
