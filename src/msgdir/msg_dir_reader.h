// MsgDirReader: an open *.MSG area, a directory of one file a message (N.MSG or n.msg). It
// reads like a JAM base whose message numbers start at 1 and whose index record n - 1 holds
// n.MSG: positions run from 1 to the highest number present, and a number without its file,
// or with a file that cannot hold a message, is a deleted message (skipped). Each message is
// one open and one read of its file, turned into the JAM form a JAM tosser would store. The
// area is only ever read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jam/base/fts_toss.h"
#include "jam/base/loaded_message_base.h"
#include "msgdir/msg_listing.h"

class MsgDirReader : public LoadedMessageBase {
 public:
  MsgDirReader() = default;
  MsgDirReader(const MsgDirReader&) = delete;
  MsgDirReader& operator=(const MsgDirReader&) = delete;
  ~MsgDirReader() override;

  BaseFormat Format() const override { return BaseFormat::kMsgDir; }
  // path: the directory. One that does not exist is Failure::kMissing, a path that is no
  // directory Failure::kNotJamBase (code 4); a directory without messages is an empty area.
  Status Open(const std::string& path, const MessageBaseOptions& options) override;
  using MessageBase::Share;
  std::unique_ptr<MessageBase> Share(int32_t buffer_size,
                                     std::unique_ptr<MessageBase> reuse) const override;
  Status FileStatus() const override { return failure_; }
  std::vector<int> Descriptors() const override;
  bool LowerCaseNames() const override;
  int32_t MessageCount() const override { return listing_ ? listing_->Highest() : 0; }
  int32_t ActiveMessages() override { return MessageCount(); }
  bool Seek(int32_t position) override;

  // The messages present, for the summary.
  int32_t FilesPresent() const { return listing_ ? listing_->Count() : 0; }

 private:
  void Toss(JamForm* form) override;
  std::string_view DueText() override;
  // Reads the file of message number into file_; false when it cannot hold a message. A
  // failure that is not the message's (too many open files, an I/O error) is kept.
  bool ReadFile(int32_t number);
  bool ReadWhole(int fd, const char* name, bool listed_regular);
  bool LoadMessage(int32_t number);
  void Close();

  std::string path_;
  int dir_fd_ = -1;
  bool owns_fd_ = false;
  std::shared_ptr<const MsgListing> listing_;
  MessageBaseOptions options_;
  Status failure_;
  std::vector<uint8_t> file_;  // room kept from message to message; file_size_ bytes read
  size_t file_size_ = 0;
  // Kept from message to message for its room.
  FtsText parts_;
  // The message positioned, until its JAM form is made (views into file_).
  FtsMessage pending_;
  bool split_ = false;  // parts_ holds the pending message's text split
};
