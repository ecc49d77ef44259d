// JamReader: the open source base. Opens and checks the three files, positions on a message
// through its index record, reads its header and subfields, scans its text, and answers what
// the criteria ask of the current message. The base is only ever read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jam/base/found_message.h"
#include "jam/base/jam_records.h"
#include "jam/base/message_base.h"
#include "jam/base/origin_address.h"
#include "jam/scan/character_search.h"
#include "jam/scan/text_scan.h"
#include "jam/scan/text_source.h"
#include "lib/buf_file.h"
#include "lib/short_str.h"
#include "lib/status.h"
#include "script/charset_names.h"
#include "script/charset_tables.h"
#include "script/header_script.h"
#include "script/message_source.h"
#include "script/pattern_search.h"

class HeaderStage;

// The base path a /BF value means: the value itself, or, when value + ".JHR" (or ".jhr") does
// not exist and the value ends in ".jhr", ".jdt", ".jdx" or ".jlr" in any case (the name of
// one of the base's files, as shell completion gives it), the value without that extension.
std::string JamBasePathOf(const std::string& value);
// A base with no message yet or any more: a .JHR with the JAM signature and an empty index
// (which Open refuses as no JAM base, as the program always did for /BF).
bool IsEmptyJamBase(const std::string& base_path);

class JamReader : public MessageBase {
 public:
  static constexpr int32_t kMaxSubfieldLen = 65520;
  // The text scan's limits (line_rules.h, text_scan.h).
  static constexpr int32_t kMaxChunk = TextScan::kMaxChunk;
  static constexpr int64_t kBodyCap = TextScan::kBodyCap;
  static constexpr int kQuoteLimit = line_rules::kQuoteLimit;
  static constexpr int32_t kOriginWindow = line_rules::kOriginWindow;
  static constexpr int kQuoteZone = line_rules::kQuoteZone;

  JamReader();
  JamReader(const JamReader&) = delete;
  JamReader& operator=(const JamReader&) = delete;
  ~JamReader() override;

  // Opens base_path + ".JDT", ".JDX", ".JHR" (each falling back to the lower-case extension
  // when the upper-case file does not exist), always for reading only. A missing file is
  // Failure::kMissing with the file's name, one that cannot be opened for another reason
  // Failure::kCantRead with its name and the errno, a file of 4 GiB or more
  // Failure::kTooLarge with its name, a foreign base Failure::kNotJamBase with the base path
  // (code 4, the exit code of all four).
  Status Open(const std::string& base_path, int32_t buffer_size);

  // As a MessageBase (jam_message_base.cpp): Open with the options' buffer size and
  // charsets, Seek through SeekMsg(0, n) and IsDeleted, ReadHeader through ReadMsg and
  // IsDeleted, a share through ShareBase.
  BaseFormat Format() const override { return BaseFormat::kJam; }
  Status Open(const std::string& base_path, const MessageBaseOptions& options) override;
  using MessageBase::Share;
  std::unique_ptr<MessageBase> Share(int32_t buffer_size,
                                     std::unique_ptr<MessageBase> reuse) const override;
  int32_t MessageCount() const override { return index_count_; }
  int32_t ActiveMessages() override { return ActiveMsgs(); }
  uint32_t FirstMessageNumber() const override { return BaseMsgNum(); }
  bool Seek(int32_t position) override;
  bool ReadHeader() override;
  int32_t CurrentIndex() const override { return cur_index_; }
  std::string_view RawText(std::string* room) override;
  int64_t SubfieldSize() const override { return static_cast<int32_t>(header_.SubfieldLen); }

  // Reads the base that other has open, through other's descriptors (which must stay open
  // while this reader lives), for a reader of its own on another thread.
  void ShareBase(const JamReader& other, int32_t buffer_size);
  // Turns on the search by characters: each message is read in the charset its kludge lines
  // declare, fallback (--msg-charset) where they declare none or one unknown. nullptr (the
  // default) keeps the search on code page 866 bytes.
  void SetMessageCharsets(const Charset* fallback) { fallback_charset_ = fallback; }
  // With message charsets on: the charset of the current message (after ReadMsg), found
  // from its kludge lines on first need; nullptr when they are off.
  const Charset* MessageCharsetNow() override;

  // The first failed file access of the base files (the files keep their first failure).
  Status FileStatus() const override {
    if (FilesOk()) return Status::Ok();
    return FirstFailure();
  }
  bool FilesOk() const override {
    return (!jdx_ || jdx_->ok()) && (!jhr_ || jhr_->ok()) && (!jdt_ || jdt_->ok());
  }
  // The descriptors of the open base files, for the checks that no result overwrites them.
  std::vector<int> Descriptors() const override;
  // The names of the open base files and which files they were when opened.
  std::vector<std::pair<std::string, FileIdentity>> OpenFiles() const;

  // whence 0: n is the 1-based place in the index; 1: relative to the current index; 2: from
  // the last record (n <= 0). A message that cannot be read is marked deleted.
  void SeekMsg(int whence, int32_t n);
  int32_t MsgCount() const { return index_count_; }
  // The message number of the first index record, from the base header.
  uint32_t BaseMsgNum() const { return base_header_.BaseMsgNum; }
  // The base was found by its lower-case names (".jhr"), as Linux tossers write them.
  bool LowerCaseNames() const override {
    return jhr_ && !jhr_->Name().empty() && jhr_->Name().back() == 'r';
  }
  int32_t CurIndex() const { return cur_index_; }
  void ClearMsg();
  void ReadMsg();
  bool IsDeleted();
  int32_t ActiveMsgs();

  // The header form judged where the index record, the header and the subfields lie in
  // the windows (MessageBase::JudgeHeader): the checks of SeekMsg and ReadMsg and the
  // evaluation in one pass, with the same reads as SeekMsg. kOpen also for a subfield area
  // larger than the window.
  HeaderVerdict JudgeHeader(const HeaderScript& script, int32_t n) override;
  int32_t JudgeHeaders(const HeaderScript& script, int32_t first, int32_t step, int32_t count,
                       int32_t* read) override;

  // Reads the current message's text once (TextScan): counters, folded body store, origin
  // line. The reading itself waits until something first needs what it yields (the four
  // counters, the origin line and address, the body searches), so a script that looks only
  // at headers never reads the texts; the results are those of a scan at this call.
  void ScanText(int width) override;

  int32_t WrittenDay() override;
  int32_t WrittenTime() override;
  int32_t TextSize() override;
  int32_t QuotePercent() override;
  int32_t MaxUnquotedRun() override;
  int32_t NonQuoteSize() override;
  // The names and the subject lie in the subfields as read (valid until the next SeekMsg).
  std::string_view SubjectText() override { return subject_; }
  std::string_view FromName() override { return from_; }
  std::string_view ToName() override { return to_; }
  std::string_view OriginLine() override;
  bool FindInBody(const SearchPattern& p) override;
  bool FindInBodyLiteral(const SearchPattern& p) override;
  bool FindInKludges(const SearchPattern& p) override;
  bool FindInKludgesLiteral(const SearchPattern& p) override;
  bool FindCharacters(TextField field, const UnicodeTextPattern& p, CharacterSearch how) override;

  // Sets the originating address from the numbers after 1-based place pos of text.
  void ParseAddress(const ShortStr& text, int pos);
  // The numbers of an address (origin_address.h).
  static int SkipToDigit(const ShortStr& text, int pos) { return ::SkipToDigit(text, pos); }
  static int32_t ReadNumber(const ShortStr& text, int& pos) { return ::ReadNumber(text, pos); }

  // What tests and the result writers look at.
  OriginAddress Address() {
    RunDueScan();
    SettleAddress();
    return origin_address_;
  }
  const MsgHeader& Header() const { return header_; }
  int32_t CountedLines() {
    RunDueScan();
    return scan_.CountedLines();
  }
  int32_t QuoteLines() {
    RunDueScan();
    return scan_.QuoteLines();
  }
  int32_t ChunkCount() {
    RunDueScan();
    return scan_.ChunkCount();
  }
  std::string StoredBody() {  // the chunks joined
    RunDueScan();
    return scan_.StoredBody();
  }
  std::vector<int32_t> ChunkSizes() {  // bytes used in each chunk
    RunDueScan();
    return scan_.ChunkSizes();
  }
  // The body bytes kept of a message at most (kBodyCap unless set); for texts from the next
  // scan on.
  void SetBodyCap(int64_t bytes) override { scan_.SetBodyCap(bytes); }
  // Whether the body of the current message is walked again for each search instead of kept.
  bool BodyWalkedAgain() {
    RunDueScan();
    return scan_.BodyWalkedAgain();
  }
  const std::vector<std::string>& KludgeLines() override;

  // What a result writer needs of the current message (after SeekMsg, ReadMsg and
  // ScanText), taken into *m: the header, subfields, names, address, kludge lines and the
  // stored text as far as the .JDT holds it. Nothing of it is read again later, so a
  // message changed in the base after it was tested is written as it was tested.
  // Without with_text, m->text is left empty: a text too long to be held is read later
  // through ReadStoredTextAt.
  using MessageBase::TakeMessage;
  void TakeMessage(FoundMessage* m, bool with_text) override;
  // Appends the current message's stored text to *text, as far as the .JDT holds it;
  // gives the number of bytes taken.
  int32_t ReadStoredText(std::string* text);
  // The bytes of the stored text that ReadStoredText would take.
  int64_t StoredTextSize() const override;
  // Up to n bytes of the stored text from byte `from` of it into out; gives the bytes read.
  int32_t ReadStoredTextAt(int64_t from, char* out, int32_t n) override;

 private:
  // What ReadMsg and ScanText leave to be done when first needed, all of it: the text scan,
  // the address from the OADDRESS subfield, the kludge list. Whoever reads origin_address_,
  // kludges_, the counters, the origin line or the body store directly (the text writer)
  // calls it first.
  void CompleteMessage() {
    RunDueScan();
    SettleAddress();
    BuildDueKludges();
  }
  // Runs a text scan that ScanText left due.
  void RunDueScan();
  // Parses the OADDRESS text that ReadMsg kept, unless a later parse (of the origin line)
  // has replaced that address already.
  void SettleAddress() {
    if (address_due_) ParseAddress(ShortStr(address_text_), 1);
  }
  // Makes the kludge list from the subfields when ReadMsg left it to be made.
  void BuildDueKludges();

  Status FirstFailure() const;

  OriginAddress origin_address_{};
  // In the subfields of the current message (subfields_), as long as it is current.
  std::string_view subject_, from_, to_;
  std::vector<std::string> kludges_;  // see BuildDueKludges
  int32_t index_count_ = 0;
  int32_t cur_index_ = 0;
  BaseHeader base_header_{};
  MsgHeader header_{};
  IndexRecord index_record_{};
  std::unique_ptr<BufFile> jhr_, jdx_, jdt_;

  // One subfield of the area: its kind and its first min(DatLen, 255) data bytes.
  struct Subfield {
    uint16_t kind = 0;
    const char* data = nullptr;
    int text_len = 0;
  };
  // The subfield at byte p of the area; p moves past it. False at the end of the area, or at
  // a subfield that does not fit in it (*broken set; the walk ends there).
  bool NextSubfield(int64_t& p, Subfield* field, bool* broken) const;
  // The kludge line a subfield makes ("MSGID: " and the text, ...; 255 bytes at most) in out;
  // -1 for a kind that makes none.
  static int KludgeLine(const Subfield& field, char* out);

  // JudgeHeader without the clearing before and after it; stage: the script's.
  HeaderVerdict JudgeAt(const HeaderScript& script, const HeaderStage& stage, int32_t n);
  // The first stage of the script, made on first use.
  const HeaderStage& HeaderStageOf(const HeaderScript& script);
  // What SeekMsg forgets of the message before, and what it leaves of no message (the
  // place judged last: n).
  void ForgetMessage();
  void LeaveNoMessage(int32_t n);

  // Reads index record i, its header and subfields; false when the message is unreadable.
  bool LoadMessage(int32_t i);
  int64_t TextEnd() const;  // Offset + TxtLen: no text byte is read at or past it
  // The table the text scan folds the body with: SearchCaseTable, or under message charsets
  // the class bytes of a single-byte charset (ASCII folded alone for the others).
  const uint8_t* ScanFold();
  // The searches by characters of a single-byte charset and of the others (through UTF-8).
  bool FindInClassBytes(TextField field, const SearchPattern& p, CharacterSearch how,
                        const Charset& charset);
  bool FindInUtf8(TextField field, const UnicodeTextPattern& p, CharacterSearch how,
                  const Charset& charset);
  // visit(line, n) for each kludge line (a copy it may change) until it gives true.
  template <typename Visit>
  bool AnyKludgeLine(Visit visit) const;
  // The kludge lines folded through fold (256 entries), one state over all of them.
  template <typename Finder>
  bool SearchKludges(const SearchPattern& p, Finder find, const uint8_t* fold) const;

  TextScan scan_;               // the text scan of the current message
  FileTextSource text_source_;  // the .JDT as the scan reads it
  // The subfield area of the current message: in the window of the .JHR where it lies
  // whole, else read into subfield_buffer_ (grown when needed, never shrunk).
  const uint8_t* subfields_ = nullptr;
  int32_t subfield_size_ = 0;
  std::vector<uint8_t> subfield_buffer_;
  // SeekMsg leaves the .JDT where the text starts only on paper: text_at_ is that place, and
  // the file is moved when a scan runs.
  bool text_seek_due_ = false;
  int64_t text_at_ = 0;
  std::string_view address_text_;  // the last OADDRESS text of the message (in subfields_)
  bool address_due_ = false;       // origin_address_ is still to be parsed from address_text_
  bool kludges_due_ = false;       // ReadMsg ran and the kludge list is not made yet
  const Charset* fallback_charset_ = nullptr;  // message charsets on when set
  const Charset* charset_ = nullptr;           // of the current message, once found
  CharsetLookup charset_lookup_;               // keeps what the last message's kludges gave
  std::unique_ptr<HeaderStage> header_stage_;  // of the header script judged last
  bool stretch_windows_ = false;               // the .JHR is read in the windows of stretches
};
