// The lines of a text file (an area list or a configuration file), read whole.
#pragma once

#include <string>
#include <vector>

#include "lib/status.h"

// Lines end in LF or CR LF (the CR is dropped); a last line without LF counts too. The file's
// identity (device and inode) goes to *identity when given, so a caller can spot a file that
// is read a second time under another name. Failures: Failure::kRunError with the DOS-style
// code, at "Open of file <path>" (2 file not found, 3 path not found, 5 access denied, also
// for a directory) or at "Read of file <path>".
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};
// Bounds of what an area list may hold: a line (or a value, once expanded) of more than
// kMaxConfigLine bytes, or more than kMaxAreaListBytes in all (the files an area list
// includes, and what their lines expand to), is no configuration but a runaway (an include of
// /dev/zero, a variable that doubles itself); it fails with kConfigLimitCode, the code of an
// invalid parameter (that of an include loop as well).
constexpr size_t kMaxConfigLine = size_t{1} << 20;
constexpr size_t kMaxAreaListBytes = size_t{16} << 20;
constexpr int kConfigLimitCode = 87;
// "Line longer than 1 MiB (<file>:<line>)" and "Area list larger than 16 MiB (<file>:<line>)".
std::string LineTooLongPlace(const std::string& file, int line);
std::string ListTooLargePlace(const std::string& file, int line);

// Reads at most max_bytes: a file that holds more fails at the line where it passes them
// (ListTooLargePlace); a line of more than kMaxConfigLine bytes fails at it (LineTooLongPlace).
// Both with kConfigLimitCode. *bytes (when given): the count of bytes read.
Status ReadTextLines(const std::string& path, std::vector<std::string>* lines,
                     FileIdentity* identity = nullptr, size_t max_bytes = kMaxAreaListBytes,
                     size_t* bytes = nullptr);
