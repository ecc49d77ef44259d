// Test fixtures for *.MSG areas: a writer of stored-message files byte by byte from the
// published layout (the 190-byte header, then the text), and a structural checker of an area
// directory. Shares no code with src/ on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MsgFixtureMessage {
  std::string from, to, subject;  // cut to 35, 35 and 71 bytes
  std::string date;               // ASCII ("01 Jan 25  12:00:00"), cut to 19 bytes
  uint16_t times_read = 0, dest_node = 0, orig_node = 0, cost = 0, orig_net = 0, dest_net = 0;
  // Offset 176: date written (DOS date, time), date arrived; or the zones and points.
  std::array<uint16_t, 4> words{};
  uint16_t reply = 0, attr = 0, next_reply = 0;
  std::string text;  // as written; a NUL is added unless no_nul
  bool no_nul = false;
};

// The bytes of one message file.
std::string StoredMessageBytes(const MsgFixtureMessage& m);
// Writes dir/name (the directory must exist); aborts when it cannot.
void WriteStoredMessage(const std::string& dir, const std::string& name,
                        const MsgFixtureMessage& m);

// What a structural read of an area directory found.
struct ParsedStoredMessage {
  int number = 0;
  std::string name, from, to, subject, date, text;
  uint16_t attr = 0;
};
struct ParsedMsgDir {
  std::vector<ParsedStoredMessage> messages;  // by number
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
};

// Reads every file of dir whose name is a number and ".msg" in either case and checks: a
// whole header; the four text fields NUL-terminated within their size; no number given by
// two names. Names that are no message are left alone.
ParsedMsgDir ReadFixtureMsgDir(const std::string& dir);
