// SquishReader: an open Squish area (base path + ".SQD" and ".SQI", or the lower-case names).
// Position n is index record n - 1; its frame is checked whole before anything of it is used,
// and a record whose frame cannot hold a message is an unreadable message, skipped as a
// deleted JAM message is. Each message is read whole (in place in the data file's window) and
// turned into the JAM form a JAM tosser would store. The area is only ever read; no lock is needed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jam/base/fts_toss.h"
#include "jam/base/loaded_message_base.h"
#include "lib/buf_file.h"

// The base path a value names: the value itself, or, when value + ".SQD" (or ".sqd") does not
// exist and the value ends in ".sqd", ".sqi" or ".sql" in any case, the value without it.
std::string SquishBasePathOf(const std::string& value);
// Whether base_path + ".SQD" or ".sqd" exists.
bool HasSquishData(const std::string& base_path);

class SquishReader : public LoadedMessageBase {
 public:
  SquishReader() = default;
  SquishReader(const SquishReader&) = delete;
  SquishReader& operator=(const SquishReader&) = delete;

  BaseFormat Format() const override { return BaseFormat::kSquish; }
  Status Open(const std::string& base_path, const MessageBaseOptions& options) override;
  using MessageBase::Share;
  std::unique_ptr<MessageBase> Share(int32_t buffer_size,
                                     std::unique_ptr<MessageBase> reuse) const override;
  Status FileStatus() const override;
  std::vector<int> Descriptors() const override;
  bool LowerCaseNames() const override { return lower_case_; }
  int32_t MessageCount() const override { return count_; }
  // The messages the index lists: a deleted message leaves it.
  int32_t ActiveMessages() override { return count_; }
  bool Seek(int32_t position) override;

  // The unique id of the positioned message (from its index record), and the next one the
  // area will give: the marks of a run that scans only new messages.
  uint32_t UniqueId() const { return unique_id_; }
  uint32_t NextUniqueId() const { return next_uid_; }

 private:
  void Toss(JamForm* form) override;
  std::string_view DueText() override;
  bool LoadFrame(int32_t index);

  std::unique_ptr<BufFile> sqd_, sqi_;
  MessageBaseOptions options_;
  int32_t count_ = 0;
  bool lower_case_ = false;
  uint32_t unique_id_ = 0, next_uid_ = 0;
  // The message part of the current frame when it is larger than the window can hold it
  // (otherwise it is read in place, and the views below point into sqd_'s window).
  std::vector<uint8_t> frame_;
  // Kept from message to message for its room.
  FtsText parts_;
  // The message positioned, until its JAM form is made (views into the frame read).
  FtsMessage pending_;
  std::string_view pending_control_, pending_text_;
  int64_t pending_missing_ = 0;
  bool split_ = false;  // parts_ holds the pending message's text split
};
