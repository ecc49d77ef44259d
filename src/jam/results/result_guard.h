// Safety checks of the result output: which files a result path really names (the lower-case
// fallback of Linux bases), whether it is a file being read (same device and inode), and the
// record lock that the JAM format asks a writer to hold on byte 0 of the .JHR.
#pragma once

#include <functional>
#include <string>

#include "lib/buf_file.h"

// The four files of a destination base, in the order .JHR, .JDT, .JDX, .JLR.
struct DestinationFiles {
  std::string jhr, jdt, jdx, jlr;
};
// The files of the destination base at path. A file that exists is taken by its name (the
// upper-case extension first), so that no file of a base is ever left beside a new one; the
// others take the case of the base: that of the first of its files that exists, in the order
// above, or, when none does, lower case if lower_case (the case of the source's files).
DestinationFiles DestinationFilesOf(const std::string& path, bool lower_case);
// Whether the files of the base at base_path are named in lower case: its .JHR exists only
// by the lower-case name (as the reader finds it).
bool LowerCaseBase(const std::string& base_path);

// Whether two result names would write one file: the same file when both exist; for a name
// that does not exist yet, the same directory (however it is spelled: "./sub/../x") and the
// same last component, symbolic links followed. A character device (/dev/null, a terminal)
// takes every result without harm and never counts.
bool SameResultFile(const std::string& a, const std::string& b);
// The path that stands for standard output as a result (and for standard input as the
// script): "-".
constexpr char kStandardStreamPath[] = "-";
// The name standard output has in error lines ("Write of file standard output").
constexpr char kStandardOutputName[] = "standard output";
// True when a result written to path lands on standard output: path is "-", or it names the
// pipe or file open as standard output (/dev/stdout, or the file standard output is
// redirected to). A character device (a terminal, /dev/null) does not count: the console
// stays beside the results there, as it always did.
bool ResultOnStandardOutput(const std::string& path);

// True when a result written to name would land on a message of the *.MSG directory dir: its
// last component (symbolic links followed, "-" the file standard output is redirected to) is
// a number with ".msg" in any case, in that directory however it is spelled. A new file of
// such a name would add a message to the area. An existing file named elsewhere lands on a
// message too when it is one: another hard link of it in the directory, or a message name
// there that is a symbolic link to it.
bool NamesMessageFileIn(const std::string& name, const std::string& dir);

// True when name exists and is the file open at fd.
bool NamesOpenFile(const std::string& name, int fd);
// True when both descriptors are open on one file.
bool SameOpenFile(int a, int b);
// True when both names exist and are one file.
bool NamesSameFile(const std::string& a, const std::string& b);
// The file a result name writes when it exists ("-": the file open as standard output);
// false when there is none.
bool IdentityOfResult(const std::string& name, FileIdentity* id);
// Takes a write lock on byte 0 of the file open at fd, retrying while another program holds
// it, for at most wait_ms milliseconds (kWaitForever: as long as it takes); on_wait, when
// given, is called once when the first try finds the lock held. False when it stays locked.
// A file system without record locks gives true: there is nobody to share the lock with.
//
// The lock belongs to the open file description (F_OFD_SETLK): it conflicts with the POSIX
// record locks of other programs but is not dropped when another descriptor of the file is
// closed.
constexpr int kWaitForever = -1;
bool LockFirstByte(int fd, int wait_ms, const std::function<void()>& on_wait = {});
void UnlockFirstByte(int fd);
