// A message of the FidoNet stored-message formats (Squish, *.MSG) put into the form a JAM
// tosser stores it in: the kludge lines out of the control information and the text into
// subfields (MSGID 4, REPLY 5, PID 7, every other one 2000, without the 0x01), the SEEN-BY
// lines at the end of the text into 2001 and the PATH lines into 2002, the names, subject and
// addresses into 2, 3, 6, 0 and 1; the attributes mapped onto JAM's; MSGIDcrc, REPLYcrc and the
// index's ToCRC computed. The text that remains ends with the origin line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jam/base/loaded_message_base.h"
#include "jam/base/message_base.h"

struct FtsAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
};

// The header of a stored message, as the format's reader decoded it.
struct FtsMessage {
  std::string_view from, to, subject;  // up to the first NUL
  FtsAddress orig, dest;
  uint32_t date_written = 0, date_arrived = 0;  // seconds as JAM keeps them; 0 unknown
  uint32_t attribute = 0;                       // JAM's bits (JamAttributes)
  uint32_t number = 0, times_read = 0, cost = 0, reply_to = 0, reply_first = 0;
};

// The kludges of a message and what its text holds besides them. The lines are views into
// the control information and the text that were split, valid while those are.
struct FtsText {
  // without the 0x01: the control information's, then the text's
  std::vector<std::string_view> kludges;
  std::vector<std::string_view> seen_by;  // the node lists, without "SEEN-BY: "
  std::vector<std::string_view> path;     // without "\x01PATH: "
  std::string body;                       // the text without those lines
};

// The bytes of a fixed-size field up to its first NUL.
std::string_view FieldText(const uint8_t* field, size_t size);

// Splits the control information (0x01-separated kludges; a NUL ends it) and the text (lines
// ended by CR, LF or CR LF; a NUL ends it). Every line of the text that begins with 0x01 is a
// kludge, wherever it stands; SEEN-BY lines are taken out only at the end, where nothing but
// SEEN-BY, kludge and empty lines follows them (the empty ones there go with them).
void SplitFtsText(std::string_view control, std::string_view text, FtsText* out);

// INTL (destination and origin zone:net/node), FMPT (origin point) and TOPT (destination
// point) among the kludges, put into the addresses.
void ApplyAddressKludges(const std::vector<std::string_view>& kludges, FtsAddress* orig,
                         FtsAddress* dest);

// A zone still unknown (echomail of a *.MSG area carries none) taken from the MSGID's address
// when that names the same net and node, and with it the point when none is known.
void ApplyMsgIdAddress(const std::vector<std::string_view>& kludges, FtsAddress* orig);

// JAM's attribute bits for the stored-message bits (the low 16) and Squish's high bits, with
// the bit of the area's kind; bits without a JAM counterpart are dropped.
uint32_t JamAttributes(uint32_t stored, AreaKind kind);

// The JAM form of the message into *form (whatever it held before is replaced; its room is
// kept); missing_text: text bytes claimed beyond the end of the file. The body is moved out
// of *text into the form.
void TossToJam(const FtsMessage& m, FtsText* text, int64_t missing_text, JamForm* form);
