// StoredText: the stored text of the reader's current message, read in pieces when a match
// too long to be held is written.
#pragma once

#include "jam/base/found_message.h"
#include "jam/base/message_base.h"

class StoredText : public LongText {
 public:
  // The reader must stand at the message until the match is written.
  explicit StoredText(MessageBase* reader) : reader_(reader) {}

  int64_t Size() const override { return reader_->StoredTextSize(); }
  Status ReadRange(int64_t from, int64_t to,
                   const std::function<void(std::string_view)>& each) const override;

 private:
  MessageBase* reader_;
};
