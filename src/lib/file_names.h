// Opening files by name for BufFile: the file variable (handle and full name), open and
// create with a DOS-style access code, and errno turned into DOS-style error codes.
// On POSIX every name up to 255 bytes opens as it is, so the long-name path is the only path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/short_str.h"

// DOS-style error codes of the file layer (the run-time error numbers of file failures).
enum DosError : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,    // unknown seek origin
  kDosFileNotFound = 2,       // ENOENT with an existing parent directory
  kDosPathNotFound = 3,       // ENOENT in a missing directory, ENOTDIR, ENAMETOOLONG, ELOOP
  kDosTooManyOpenFiles = 4,   // EMFILE, ENFILE
  kDosAccessDenied = 5,       // EACCES, EPERM, EROFS, EISDIR, ETXTBSY; a directory opened as a file
  kDosInvalidHandle = 6,      // EBADF; an operation on a closed file
  kDosOutOfMemory = 8,        // ENOMEM; no memory for the buffer
  kDosInvalidAccess = 12,     // access code not 0, 1 or 2; open mode outside 1..6
  kDosGeneralFailure = 31,    // EIO and every errno not listed here; a file of 2 GiB or more
  kDosDiskFull = 39,          // ENOSPC, EDQUOT, EFBIG outside a block write
  kDosFileExists = 80,        // EEXIST
  kDosInvalidParameter = 87,  // EINVAL; record or buffer size below 1; a position outside 0..2^31-1
  kDiskWriteError = 101,      // a block write that wrote fewer bytes than asked (disk full)
};

// errno -> DOS-style code (ENOENT gives 2; OpenExisting tells 3 from 2 itself).
int DosErrorCode(int errno_value);
// Text of a DOS-style error code for the console ("path not found", ...).
const char* DosErrorText(int code);

// One file of a BufFile: the open handle (-1 while closed) and the whole name.
struct LfnFileVar {
  int handle = -1;
  bool open = false;
  int32_t rec_size = 0;
  std::string name;
};

// Decides once at start-up how files are opened; on POSIX the long-name path always.
void DetectLongNames();
bool LongNamesActive();

std::unique_ptr<LfnFileVar> AllocFileVar(const ShortStr& name);
// Both take the DOS access code: bits 0-2 the access (0 read, 1 write, 2 read and write).
// The DOS sharing bits above them have no POSIX meaning and are accepted and ignored.
// The outcome is read with LastOpenError; a failure leaves the variable closed.
void OpenExisting(LfnFileVar& file, int access_code, int32_t rec_size);
// Creates the file (mode 0666 less the umask) or empties it, open with the given access.
void CreateTruncate(LfnFileVar& file, int access_code, int32_t rec_size);
// Code of the last OpenExisting / CreateTruncate, 0 when it succeeded.
int LastOpenError();
// Closes the handle and releases the variable (file = nullptr); a failing close stops the
// program with run-time error "<code> at Close of file <name>".
void CloseFileVar(std::unique_ptr<LfnFileVar>& file);
// Releases the variable without closing (after the file was deleted).
void FreeFileVar(std::unique_ptr<LfnFileVar>& file);
