// Syncing the result files of a run with --new.
#include "app/run/result_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "jam/results/result_guard.h"
#include "lib/file_names.h"
#include "lib/file_ops.h"

namespace {
// 0, or the errno of the failed sync of the plain file open as fd.
int SyncPlainFile(int fd) {
  struct stat st;
  if (CurrentFileOps().Stat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return CurrentFileOps().Sync(fd) == 0 ? 0 : errno;
}
}  // namespace

Status SyncResultFiles(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    int err = 0;
    if (name == kStandardStreamPath) {
      err = SyncPlainFile(STDOUT_FILENO);
    } else {
      int code = 0;
      // Not blocking: a FIFO would wait for a writer here.
      const int fd = OpenByName(name, O_RDONLY | O_NONBLOCK, &code);
      if (fd < 0) continue;  // not made (a destination file of the other case, say)
      err = SyncPlainFile(fd);
      CurrentFileOps().Close(fd);
      if (err == 0) SyncFolderOf(name);  // a result made by this run
    }
    if (err != 0) {
      return Status(Failure::kRunError, DosErrorCode(err), "Sync of file " + name, err);
    }
  }
  return Status::Ok();
}
