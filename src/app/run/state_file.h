// The state file of --new on disk: the lock that keeps two runs with one state file apart,
// the reading of its text, and its replacement in one step (a temporary file beside it,
// synced, renamed over it), so that a crash or a full disk never leaves half a file.
#pragma once

#include <functional>
#include <string>

#include "lib/status.h"

class StateFile {
 public:
  // A state file that is a symbolic link is kept where the link leads: the lock, the
  // temporary file and the replacement are made beside the file the link names, so the link
  // stays and every name of the file shares one lock.
  explicit StateFile(std::string path);
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;
  ~StateFile();

  // The name given, as the console shows it.
  const std::string& path() const { return path_; }
  // The temporary file the replacement is written to.
  std::string TemporaryName() const { return file_ + ".tmp"; }
  // Makes the state file's folder when it is missing, then locks FILE.lock (an flock of a
  // file that stays there; the state file itself is replaced, so it cannot carry the lock).
  // When another run holds the lock, waiting(lock name) is called once and the lock is
  // waited for. The lock lasts until this object goes or the process ends.
  Status Lock(const std::function<void(const std::string&)>& waiting);
  // The whole text; empty when the file does not exist yet.
  Status Read(std::string* text) const;
  // Replaces the file by text (keeping the permission bits of the file it replaces).
  Status Replace(const std::string& text) const;

 private:
  std::string path_;
  std::string file_;  // path_ with its symbolic links followed
  int lock_fd_ = -1;
};
