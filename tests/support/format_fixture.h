// One set of messages written as a JAM base (as a JAM tosser stores them: kludges, SEEN-BY and
// PATH in subfields), as a Squish area and as a *.MSG directory (kludges, SEEN-BY and PATH in
// the stored text, zones and points of netmail in INTL, FMPT, TOPT), each by the writers of
// the test support. A reader of either format must read every message as the JAM reader
// reads its JAM copy. The messages: Cyrillic in CP866 and UTF-8 with CHRS, Latin-1, quotes,
// tear and origin lines, SEEN-BY and PATH, a SEEN-BY line quoted in the body, netmail with
// points, a long text, lines cut at the line limit, CR LF line ends, and a message that is
// deleted (JAM), unreadable (Squish: a frame whose id is wrong) and missing (*.MSG).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SameMessage {
  std::string from, to, subject;
  std::array<uint16_t, 4> orig{}, dest{};  // zone, net, node, point
  int year = 2025, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  uint16_t stored_attr = 0;          // the stored-message bits
  uint32_t jam_attr = 0;             // what the JAM copy holds for them
  std::vector<std::string> kludges;  // without the 0x01, in the order stored
  std::string body;                  // the text as JAM stores it
  std::vector<std::string> seen_by, path;
  bool gone = false;  // deleted in JAM, unreadable in Squish, missing in *.MSG
};

// The messages, position 1 first.
const std::vector<SameMessage>& SameMessages();

// Seconds since 1970 of the message's date (worked out here, not by the program).
uint32_t SameMessageSeconds(const SameMessage& m);

// Each writes the messages at path (a base path; for *.MSG a directory it makes) and
// returns it.
std::string WriteSameJam(const std::string& path);
std::string WriteSameSquish(const std::string& path, bool lower_case_ext = false);
std::string WriteSameMsgDir(const std::string& path);
