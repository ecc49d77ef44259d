// JamReader: the open source base. Opens and checks the three files, positions on a message
// through its index record, reads its header and subfields, scans its text, and answers what
// the criteria ask of the current message. The base is only ever read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jam/jam_records.h"
#include "lib/buf_file.h"
#include "lib/collections.h"
#include "lib/short_str.h"
#include "lib/str_list.h"
#include "script/message_source.h"
#include "script/pattern_search.h"

// One piece of the folded body text; data is a heap block of capacity bytes owned by the
// reader's text store (freed by ClearMsg).
struct TextChunk {
  int32_t capacity = 0;
  int32_t used = 0;
  uint8_t* data = nullptr;
};

class JamReader : public MessageSource {
 public:
  static constexpr int32_t kMaxSubfieldLen = 65520;
  static constexpr int32_t kMaxChunk = 61440;
  static constexpr int kQuoteLimit = 250;
  static constexpr int32_t kOriginWindow = 16;

  JamReader();
  JamReader(const JamReader&) = delete;
  JamReader& operator=(const JamReader&) = delete;
  ~JamReader() override;

  // Opens base_path + ".JDT", ".JDX", ".JHR" (each falling back to the lower-case extension
  // when the upper-case file does not exist), always for reading only (the open mode of
  // mode_word is replaced by 2, its sharing bits are kept). A missing file or a foreign base
  // prints its line and halts with exit code 4.
  void Open(const ShortStr& base_path, uint16_t mode_word, int32_t buffer_size);

  // whence 0: n is the 1-based place in the index; 1: relative to the current index; 2: from
  // the last record (n <= 0). A message that cannot be read is marked deleted.
  virtual void SeekMsg(int whence, int32_t n);
  virtual int32_t MsgCount();
  virtual int32_t CurIndex();
  void ClearMsg();
  void ReadMsg();
  bool IsDeleted();
  int32_t ActiveMsgs();

  // Reads the current message's text once: counters, folded body store, origin line.
  void ScanText(int width);
  // One line of the current message's text from the file position (limit 2 to 255). At the
  // end of the text or of the file with nothing taken, *at_end is set and the result is the
  // one-byte end mark (a NUL); a partial line that the end of the file cuts is dropped.
  ShortStr ReadTextLine(BufFile& file, int limit, bool* at_end);

  int32_t WrittenDay() override;
  int32_t WrittenTime() override;
  int32_t TextSize() override;
  int32_t QuotePercent() override;
  int32_t MaxUnquotedRun() override;
  int32_t NonQuoteSize() override;
  ShortStr SubjectText() override;
  ShortStr FromName() override;
  ShortStr ToName() override;
  ShortStr OriginLine() override;
  bool FindInBody(const SearchPattern& p) override;
  bool FindInBodyLiteral(const SearchPattern& p) override;
  bool FindInKludges(const SearchPattern& p) override;
  bool FindInKludgesLiteral(const SearchPattern& p) override;

  // Sets the originating address from the numbers after 1-based place pos of text.
  void ParseAddress(const ShortStr& text, int pos);
  // 1-based place of the first decimal digit at or after pos; 0 when there is none.
  static int SkipToDigit(const ShortStr& text, int pos);
  // The decimal number at or after pos (0 when none, or when it does not fit 32 signed bits);
  // pos is left just after its digits (0 when there were none).
  static int32_t ReadNumber(const ShortStr& text, int& pos);

  // What tests and the result writers look at.
  OriginAddress Address() const { return origin_address_; }
  const MsgHeader& Header() const { return header_; }
  int32_t CountedLines() const { return counted_lines_; }
  int32_t QuoteLines() const { return quote_lines_; }
  int32_t ChunkCount() const { return text_store_.CCount(); }
  std::string StoredBody() const;           // the chunks joined
  std::vector<int32_t> ChunkSizes() const;  // bytes used in each chunk
  std::vector<std::string> KludgeLines() const;

 protected:
  // Bytes of the current message's subfield area held in the buffer (0 when not read).
  const uint8_t* SubfieldData() const { return subfield_buffer_.data(); }
  int32_t SubfieldSize() const { return subfield_size_; }

  OriginAddress origin_address_{};
  ShortStr subject_, from_, to_;
  ItemCollection<TextChunk> text_store_;
  StrNode* kludges_ = nullptr;
  int32_t counted_lines_ = 0, quote_lines_ = 0, non_quote_size_ = 0, longest_run_ = 0;
  int32_t index_count_ = 0;
  int32_t cur_index_ = 0;
  BaseHeader base_header_{};
  MsgHeader header_{};
  IndexRecord index_record_{};
  std::unique_ptr<BufFile> jhr_, jdx_, jdt_;
  ShortStr origin_line_;

 private:
  // Reads index record i, its header and subfields; false when the message is unreadable.
  bool LoadMessage(int32_t i);
  void StoreBodyLine(const ShortStr& line, int64_t& budget);
  template <typename Finder>
  bool SearchBody(const SearchPattern& p, Finder find) const;
  template <typename Finder>
  bool SearchKludges(const SearchPattern& p, Finder find) const;

  std::vector<uint8_t> subfield_buffer_;  // grown when needed, never shrunk
  int32_t subfield_size_ = 0;
};
