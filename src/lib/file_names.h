// Opening files by name for BufFile, and errno turned into DOS-style error codes (the codes
// by which the program reports a failed file operation, and its exit codes for them).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

// DOS-style error codes of the file layer (the run-time error numbers of file failures).
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,       // ENOENT with an existing parent directory
  kDosPathNotFound = 3,       // ENOENT in a missing directory, ENOTDIR, ENAMETOOLONG, ELOOP
  kDosTooManyOpenFiles = 4,   // EMFILE, ENFILE
  kDosAccessDenied = 5,       // EACCES, EPERM, EROFS, EISDIR, ETXTBSY; a directory opened as a file
  kDosInvalidHandle = 6,      // EBADF
  kDosOutOfMemory = 8,        // ENOMEM
  kDosGeneralFailure = 31,    // EIO and every errno not listed here; a file of 4 GiB or more
  kDosDiskFull = 39,          // ENOSPC, EDQUOT, EFBIG outside a block write
  kDosFileExists = 80,        // EEXIST
  kDosInvalidParameter = 87,  // EINVAL; a buffer size below 1; a seek before the start, or past
                              // the largest position of a file read, or in a stream
  kDiskWriteError = 101,      // a block write that wrote fewer bytes than asked (disk full)
};

// An existing FIFO, character device or socket by that name (what BufFile writes as a stream).
bool NamesStream(const std::string& name);

// The folder a name lies in: "." for a bare name, "/" for a name in the root.
std::string FolderOfName(const std::string& name);
// Follows the symbolic links at *name to the name they end in, which need not exist (where
// an open would create its file). False when a link cannot be read or the chain is longer
// than the kernel follows; *name is then unchanged.
bool FollowLinks(std::string* name);
// Syncs the folder of name, so that a file made or renamed in it survives a crash; a folder
// that cannot be opened is passed over.
void SyncFolderOf(const std::string& name);

// errno -> DOS-style code (ENOENT gives 2; OpenByName tells 3 from 2 itself).
int DosErrorCode(int errno_value);
// Text of a DOS-style error code for the console ("path not found", ...).
const char* DosErrorText(int code);
// The reason of a failed call in words, as the system gives it ("is a directory", "read-only
// file system", ...), in lower case as the program's lines have it; the DOS texts where they
// say the same ("access denied", "file not found", "path not found", told apart by code).
// sys_error 0: the text of the DOS-style code.
std::string SystemErrorText(int sys_error, int code);

// Opens name with the open(2) flags (O_CLOEXEC added; created files get mode 0666 less the
// umask). The descriptor, or -1 with *code set to the DOS-style code: a missing file is 2 when
// its directory exists and 3 when the directory is missing; a directory is no file (5, and
// EISDIR as its errno). *sys_error, when given, gets the errno of the failure (0 on success).
// With st, the status of the open file is kept there (a file whose status cannot be had is
// then a failure of the open): the caller needs no fstat(2) of its own.
int OpenByName(const std::string& name, int flags, int* code, int* sys_error = nullptr,
               struct stat* st = nullptr);
