// JamReader as a MessageBase: the calls of the interface over the reader's own.
#include <memory>
#include <string>

#include "jam/base/jam_reader.h"

Status JamReader::Open(const std::string& base_path, const MessageBaseOptions& options) {
  SetMessageCharsets(options.message_charsets);
  return Open(base_path, options.buffer_size);
}

std::unique_ptr<MessageBase> JamReader::Share(int32_t buffer_size,
                                              std::unique_ptr<MessageBase> reuse) const {
  // The reader handed in may be used again, and ShareBase then takes over its file windows.
  std::unique_ptr<JamReader> shared = ReusedOrNew<JamReader>(std::move(reuse));
  shared->ShareBase(*this, buffer_size);
  return shared;
}

bool JamReader::Seek(int32_t position) {
  SeekMsg(0, position);
  // Positions count from 1; one outside the index marks the header unreadable, which IsDeleted
  // reports like a deleted message.
  return !IsDeleted();
}

bool JamReader::ReadHeader() {
  ReadMsg();
  // ReadMsg marks a message with a broken subfield unreadable, so this can fail after Seek
  // succeeded.
  return !IsDeleted();
}

std::string_view JamReader::RawText(std::string* room) {
  room->clear();
  ReadStoredText(room);
  // The view lies in *room and ends with its next change.
  return *room;
}
