// MessageBase: an open message base of any format, as the scan reads it. A reader opens and
// checks the base's files (only ever for reading), positions on a message by its 1-based
// position, reads its header fields, scans its text, and answers what the criteria ask of
// it (MessageSource). A match is taken into a FoundMessage in the form a JAM base stores it
// (header, subfields, text), so the result writers never know which format it came from.
//
// The calls are made once a message (a virtual call each), never once a line or a byte: what
// a scan does within a message stays inside the format's reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jam/base/found_message.h"
#include "lib/status.h"
#include "script/charset_tables.h"
#include "script/header_script.h"
#include "script/message_source.h"

enum class BaseFormat : uint8_t { kJam, kSquish, kMsgDir };
// "jam", "squish", "msg": the format's name in the JSON lines and the summary.
const char* BaseFormatName(BaseFormat format);

// What the area list says an area holds. A JAM base keeps the kind in each message's
// attributes; a Squish or *.MSG message gets JAM's bit for it when it is taken.
enum class AreaKind : uint8_t { kUnknown, kEchomail, kNetmail, kLocal };

struct MessageBaseOptions {
  int32_t buffer_size = 16384;  // of each base file read through a buffer
  AreaKind kind = AreaKind::kUnknown;
  // The search by characters: each message is read in the charset its kludge lines declare,
  // this one (--msg-charset) where they declare none or one unknown. nullptr: byte mode.
  const Charset* message_charsets = nullptr;
};

class MessageBase : public MessageSource {
 public:
  virtual BaseFormat Format() const = 0;

  // Opens and checks the base at path. A missing file or folder is Failure::kMissing with its
  // name, one that cannot be opened for another reason Failure::kCantRead with its name and
  // the errno, a base file of 2 GiB or more Failure::kTooLarge, a base that is not of the
  // format Failure::kNotJamBase with the path (code 4, the exit code of all four).
  virtual Status Open(const std::string& path, const MessageBaseOptions& options) = 0;
  // A reader of its own over the base this one has open, for another thread; this reader
  // must outlive it. reuse, a share of an earlier base that is done with, becomes the new
  // share when it is of this format: what it built for the searches (the first stage's
  // patterns, its buffers) is kept, which over thousands of small areas is most of the work.
  virtual std::unique_ptr<MessageBase> Share(int32_t buffer_size,
                                             std::unique_ptr<MessageBase> reuse) const = 0;
  std::unique_ptr<MessageBase> Share(int32_t buffer_size) const {
    return Share(buffer_size, nullptr);
  }
  // The most bytes of folded body kept of one text, from the next scan on (a longer body is
  // walked again for each search). A base that holds each message whole ignores it.
  virtual void SetBodyCap(int64_t /*bytes*/) {}
  // The first failed file access (a message that cannot be read is no failure: it is
  // skipped); the area ends at one.
  virtual Status FileStatus() const = 0;
  // FileStatus().ok(), asked twice a message: without making a Status.
  virtual bool FilesOk() const { return FileStatus().ok(); }
  // The descriptors held open, for the checks that no result overwrites the base.
  virtual std::vector<int> Descriptors() const = 0;
  // The base's files were found by lower-case names, as Linux software writes them.
  virtual bool LowerCaseNames() const = 0;

  // Positions run from 1 to MessageCount(); "Msg : x of y" shows ActiveMessages().
  virtual int32_t MessageCount() const = 0;
  virtual int32_t ActiveMessages() = 0;
  // The message number of position 1: a JAM base's BaseMsgNum, 1 for the others. A base
  // made again by its tosser may start elsewhere.
  virtual uint32_t FirstMessageNumber() const = 0;

  // Positions on the message at position: its header fields, names and kludge lines. False
  // when it is deleted or cannot be read: it is skipped and not counted as read.
  virtual bool Seek(int32_t position) = 0;
  // The header fields of the positioned message checked whole; false when they are broken:
  // the message counts as read and is never a match.
  virtual bool ReadHeader() = 0;
  // The 0-based index of the positioned message: what the index form (/RI) writes and what
  // a list of positions (/IF) reads back.
  virtual int32_t CurrentIndex() const = 0;

  // What Seek, ReadHeader and the evaluation of a script of header tests (its header form)
  // make of the message at position, for a format that can tell it from where the records
  // lie without positioning on the message: deleted (kDeletedAtSeek), or read and no match
  // (kNoMatch, broken header fields too). kOpen for what only those steps can tell: a match,
  // a failed file access; the default, for a format that judges nothing this way. No message
  // is positioned afterwards.
  enum class HeaderVerdict : uint8_t { kDeletedAtSeek, kNoMatch, kOpen };
  virtual HeaderVerdict JudgeHeader(const HeaderScript& /*script*/, int32_t /*position*/) {
    return HeaderVerdict::kOpen;
  }
  // JudgeHeader for the positions first, first + step, ... (count of them at most; they wrap
  // as 32-bit numbers), up to the first kOpen one: gives how many were judged, and in *read
  // how many of them were kNoMatch. 0 by default.
  virtual int32_t JudgeHeaders(const HeaderScript& /*script*/, int32_t /*first*/, int32_t /*step*/,
                               int32_t /*count*/, int32_t* read) {
    *read = 0;
    return 0;
  }

  // Asks for the text scan at line limit width (2 to 255); it runs when something first
  // needs what it yields.
  virtual void ScanText(int width) = 0;
  virtual const std::vector<std::string>& KludgeLines() = 0;
  // The message's text as stored for the text scan, for a first stage that rules messages
  // out before the scan: a view valid until the next Seek, put together in *room when it
  // does not lie in memory whole.
  virtual std::string_view RawText(std::string* room) = 0;
  // Under message charsets the charset of the positioned message; nullptr in byte mode.
  virtual const Charset* MessageCharsetNow() = 0;

  // What the result writers need of the positioned message (after Seek, ReadHeader and
  // ScanText), taken whole into *m, so that nothing of it is read again later. Without
  // with_text, m->text is left empty: a text too long to be held is read later through
  // ReadStoredTextAt, while the reader still stands at the message.
  virtual void TakeMessage(FoundMessage* m, bool with_text) = 0;
  void TakeMessage(FoundMessage* m) { TakeMessage(m, true); }
  // The bytes of the stored text a taken message holds, and of its subfield area.
  virtual int64_t StoredTextSize() const = 0;
  virtual int64_t SubfieldSize() const = 0;
  // Up to n bytes of the stored text from byte `from` of it into out; gives the bytes read
  // (0 past its end or when the read fails: FileStatus tells which).
  virtual int32_t ReadStoredTextAt(int64_t from, char* out, int32_t n) = 0;
};

// The reader a Share gives: reuse when it is a Reader, else a new one.
template <typename Reader>
std::unique_ptr<Reader> ReusedOrNew(std::unique_ptr<MessageBase> reuse) {
  if (dynamic_cast<Reader*>(reuse.get()) != nullptr) {
    return std::unique_ptr<Reader>(static_cast<Reader*>(reuse.release()));
  }
  return std::make_unique<Reader>();
}
