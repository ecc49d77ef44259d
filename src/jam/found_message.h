// FoundMessage: what the result writers are given of a found message, taken from the reader
// when the message was tested, so that writing never reads the source base again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jam/jam_records.h"
#include "script/charset_tables.h"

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
  std::vector<std::string> kludges;  // the kludge lines ("MSGID: ...")
  std::string text;                  // the stored text, as far as the .JDT holds it
  std::string origin_line;           // as the text scan found it (folded)
  const Charset* charset = nullptr;  // the message's charset under message charsets
  int32_t quote_percent = 0, longest_run = 0, non_quote_size = 0;
};
