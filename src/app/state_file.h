// The state file of --new on disk: the lock that keeps two runs with one state file apart,
// the reading of its text, and its replacement in one step (a temporary file beside it,
// synced, renamed over it), so that a crash or a full disk never leaves half a file.
#pragma once

#include <functional>
#include <string>

#include "lib/status.h"

class StateFile {
 public:
  explicit StateFile(std::string path) : path_(std::move(path)) {}
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;
  ~StateFile();

  const std::string& path() const { return path_; }
  // Makes the state file's folder when it is missing, then locks PATH.lock (an flock of a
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
  int lock_fd_ = -1;
};
