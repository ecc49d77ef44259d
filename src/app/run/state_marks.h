// The text of the state file of --new: the marks of the bases a run has searched, one base a
// line. The file is a versioned text file that a sysop can read and edit:
//
//   trawlex-state 1
//   # comment lines and blank lines are passed over
//   jam RU.LINUX /var/spool/ftn/ru.linux 1234 1
//
// A mark line is KIND TAG PATH and the mark's values, words split by blanks. TAG is "-" for
// the base of /BF; bytes outside '!'..'~' and the backslash are written \xHH (see
// escaped_field.h), so any tag and path reads back byte for byte. A JAM mark holds the
// .JDX records seen and the base's BaseMsgNum, a Squish mark the unique message id of the
// last message seen, a *.MSG mark the highest message number seen:
//
//   squish SU.HARDW /var/spool/ftn/su.hardw 8812
//   msg NETMAIL /var/spool/ftn/netmail 17
//
// Lines of other kinds are kept as they are read, so a program that does not know a kind
// never loses its marks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kJamMarkKind[] = "jam";
inline constexpr char kSquishMarkKind[] = "squish";
inline constexpr char kMsgMarkKind[] = "msg";

struct BaseMark {
  std::string kind;                 // one of the kinds above, or a kind kept as read
  std::string tag;                  // empty: the base of /BF
  std::string path;                 // the base path, absolute, without extension
  std::vector<std::string> values;  // of a kind kept as read: its words unchanged
  // Of a JAM mark.
  int32_t records = 0;
  uint32_t base_msg_num = 0;
  // Of a Squish mark: the UMSGID of the last message seen; of a *.MSG mark: the highest
  // message number seen.
  uint32_t last_seen = 0;
};

// The marks of a state file's text; an empty text has none. False with *error ("line 3: ...")
// for a text that is no state file of version 1 or holds a line that is not a mark.
bool ParseStateText(std::string_view text, std::vector<BaseMark>* marks, std::string* error);
// The text of a state file holding marks, in their order.
std::string FormatStateText(const std::vector<BaseMark>& marks);
