// The messages of a *.MSG directory: the names that are a message number in decimal (1 and up,
// without leading zeros, within 31 bits) and ".msg" in any letter case. Every other name is
// no message of the area. Eight bytes a message, whatever the names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/status.h"

class MsgListing {
 public:
  // Lists the open directory (the descriptor stays the caller's). A failed listing is a
  // run-time error with the directory's name.
  Status Read(int dir_fd, const std::string& path);
  // The highest message number present; 0 for none.
  int32_t Highest() const { return entries_.empty() ? 0 : entries_.back().number; }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // The lowest-numbered message's name has ".msg" in lower case (true for no message).
  bool LowerCaseFirst() const { return entries_.empty() || entries_.front().case_bits == 0; }
  // Room for a message's file name and its NUL.
  static constexpr size_t kNameRoom = 16;
  // The file name of message number into name (NUL-ended); false when the area has no such
  // message. *listed_regular: the listing showed a regular file under that name (a file
  // system that does not tell the kind of a name shows none). Where two names give one
  // number (1.MSG and 1.msg), the one that sorts first counts, as the upper-case extension
  // counts first for the other formats.
  bool NameOf(int32_t number, char (&name)[kNameRoom], bool* listed_regular) const;

  // The number a file name gives, or 0 when it is not the name of a message; *case_bits gets
  // the letter case of "msg" (bit k set: letter k is upper case).
  static int32_t NumberOf(const char* name, uint8_t* case_bits);

 private:
  struct Entry {
    int32_t number;
    uint8_t case_bits;
    bool regular;
  };
  std::vector<Entry> entries_;  // by number
};
