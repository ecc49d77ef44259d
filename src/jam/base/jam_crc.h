// The JAM CRC-32 of a text lower-cased in ASCII, as JAM keeps it for the receiver (ToCRC of
// the index) and for the MSGID and REPLY texts (MSGIDcrc, REPLYcrc of the header).
#pragma once

#include <cstdint>
#include <string_view>

// Reflected polynomial EDB88320, started at FFFFFFFF, not inverted at the end: the empty
// text gives FFFFFFFF, the value JAM software writes for "none".
uint32_t JamCrc32(std::string_view text);
