// Status: how an operation below the application failed, as a value. The kind says which
// report the application makes of it; code is the DOS-style error code (also the exit code
// of most reports); place names the operation and the file ("Read of file /x/y.JDT"), or the
// path the report is about. A failure that a system call gave also keeps its errno, so that
// the report can name the reason as the system gives it (code alone lumps several together:
// 5 is a denied access, a directory and a read-only file system alike). The application alone
// turns a status into console text and an exit code.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

enum class Failure : unsigned char {
  kNone,
  kRunError,        // "Runtime error <code> at <place>."
  kMissing,         // "<place> does not exist"
  kNotJamBase,      // "<place> isn't a JAM base !"
  kCantWrite,       // "<place> can't be opened for writing (<reason>)"
  kFileBeingRead,   // "<place> is a file of the base being searched; not written"
  kListFileOfRun,   // "<place> is the list file of this run; not written"
  kScriptOfRun,     // "<place> is the script of this run; not written"
  kResultOfRun,     // "<place> is another result of this run; not written"
  kLocked,          // "<place> is locked by another program; try again later"
  kDamagedBase,     // place is the whole line ("<name> is damaged: index record N ...")
  kScriptError,     // the three-line report of a script error (see ScriptFault)
  kArgumentMissed,  // "Argument missed in <keyword>"; code: the term's code
  kOutOfMemory,     // "Runtime error 203 at <place>."
  kCantOpen,        // "<place> can't be opened (<reason>)": a file to read (the list)
  kCantRead,        // "<place> can't be opened for reading (<reason>)": a file of a source base
  kTooLarge,        // "<place> is too large (4 GiB or more)": a file of the source base
  kPastJamLimit,    // "<place> would grow past 4 GiB, ...": a file of a destination base
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Failure kind, int code, std::string place, int sys_error = 0)
      : kind_(kind), code_(code), place_(std::move(place)), sys_error_(sys_error) {}
  static Status Ok() { return Status(); }
  static Status RunError(int code, std::string place) {
    return Status(Failure::kRunError, code, std::move(place));
  }

  bool ok() const { return kind_ == Failure::kNone; }
  explicit operator bool() const { return ok(); }
  Failure kind() const { return kind_; }
  int code() const { return code_; }
  const std::string& place() const { return place_; }
  // The errno of the system call that failed; 0 when the failure did not come from one.
  int sys_error() const { return sys_error_; }
  // The call failed because the process or the system had no descriptor left (EMFILE,
  // ENFILE): worth trying again once other files are closed.
  bool OutOfDescriptors() const { return sys_error_ == EMFILE || sys_error_ == ENFILE; }

 private:
  Failure kind_ = Failure::kNone;
  int code_ = 0;
  std::string place_;
  int sys_error_ = 0;
};
