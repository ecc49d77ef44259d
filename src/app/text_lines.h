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
Status ReadTextLines(const std::string& path, std::vector<std::string>* lines,
                     FileIdentity* identity = nullptr);
