// LoadedMessageBase: the part of a MessageBase that a format reads whole into memory (Squish
// frames, *.MSG files). The format's reader positions on a message, turns it into the JAM
// form a JAM tosser would store (JamForm) and loads that; from there every answer to the
// criteria, the text scan and the message taken for the writers follow JamReader's rules to
// the byte, so that a message reads the same as its JAM copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jam/base/jam_records.h"
#include "jam/base/message_base.h"
#include "jam/scan/character_search.h"
#include "jam/scan/text_scan.h"
#include "jam/scan/text_source.h"
#include "lib/short_str.h"
#include "script/charset_names.h"

// One message as a JAM base stores it.
struct JamForm {
  MsgHeader header{};  // TxtLen counts text and missing_text
  uint32_t to_crc = 0xFFFFFFFFu;
  std::vector<uint8_t> subfields;  // the subfield area
  std::string text;
  // Bytes of the text the message claims beyond the end of its file: the text is read as far
  // as the file goes, and a last line the end of the file cuts is dropped from the scan, as
  // for a JAM text cut by the end of the .JDT.
  int64_t missing_text = 0;
};

class LoadedMessageBase : public MessageBase {
 public:
  bool ReadHeader() override { return true; }  // a message is loaded whole or not at all
  int32_t CurrentIndex() const override { return cur_index_; }
  void ScanText(int width) override;
  const std::vector<std::string>& KludgeLines() override {
    Complete();
    return kludges_;
  }
  std::string_view RawText(std::string* room) override;
  const Charset* MessageCharsetNow() override;
  using MessageBase::TakeMessage;
  void TakeMessage(FoundMessage* m, bool with_text) override;
  uint32_t FirstMessageNumber() const override { return 1; }
  int64_t StoredTextSize() const override { return static_cast<int64_t>(Form().text.size()); }
  int64_t SubfieldSize() const override { return static_cast<int64_t>(Form().subfields.size()); }
  int32_t ReadStoredTextAt(int64_t from, char* out, int32_t n) override;

  int32_t WrittenDay() override;
  int32_t WrittenTime() override;
  int32_t TextSize() override;
  int32_t QuotePercent() override;
  int32_t MaxUnquotedRun() override;
  int32_t NonQuoteSize() override;
  std::string_view SubjectText() override { return subject_.view(); }
  std::string_view FromName() override { return from_.view(); }
  std::string_view ToName() override { return to_.view(); }
  std::string_view OriginLine() override;
  bool FindInBody(const SearchPattern& p) override;
  bool FindInBodyLiteral(const SearchPattern& p) override;
  bool FindInKludges(const SearchPattern& p) override;
  bool FindInKludgesLiteral(const SearchPattern& p) override;
  bool FindCharacters(TextField field, const UnicodeTextPattern& p, CharacterSearch how) override;

  // What tests look at, after the scan.
  const MsgHeader& Header() const { return Form().header; }
  // The JAM form of the positioned message, made now if it is still due.
  const JamForm& Form() const {
    // Made on first need, it is what the message gives whenever it is made.
    const_cast<LoadedMessageBase*>(this)->Complete();
    return form_;
  }
  OriginAddress Address();
  int32_t CountedLines();
  int32_t QuoteLines();
  std::string StoredBody();  // the folded body the searches look at

 protected:
  void SetMessageCharsets(const Charset* fallback) { fallback_charset_ = fallback; }
  // Forgets the message before: the reader now stands at 0-based index (no message loaded).
  void ForgetMessage(int32_t index);
  // Loads the message at the current index: *form is swapped in, and gets back the room of
  // the form before (emptied) for the next message.
  void Load(JamForm* form);
  // What a message gives before its JAM form is made: a script that asks only for these
  // never has the text split and tossed.
  struct EarlyFields {
    std::string_view from, to, subject;
    uint32_t date_written = 0;
  };
  // Positions on the message at the current index by its early fields; its JAM form is made
  // by Toss when something first needs more of it.
  void LoadLater(const EarlyFields& early);
  // The format's part of LoadLater: the JAM form of the positioned message into *form; and,
  // before that, the text its form will hold, for the first stage of a body search (a message
  // it rules out is never tossed).
  virtual void Toss(JamForm* /*form*/) {}
  virtual std::string_view DueText() { return std::string_view(); }

 private:
  // Makes the JAM form that LoadLater left due.
  void Complete();
  void RunDueScan();
  // A scan still due: the first stage finds no place in the text where the literal byte
  // pattern p could lie in the body the scan would store (the scan then stays due).
  bool BodyRuledOut(const SearchPattern& p);
  void ParseAddress(const ShortStr& text, int pos);
  const uint8_t* ScanFold();
  template <typename Finder>
  bool SearchKludges(const SearchPattern& p, Finder find, const uint8_t* fold) const;
  bool FindInClassBytes(TextField field, const SearchPattern& p, CharacterSearch how,
                        const Charset& charset);
  bool FindInUtf8(TextField field, const UnicodeTextPattern& p, CharacterSearch how,
                  const Charset& charset);

  int32_t cur_index_ = 0;
  JamForm form_;
  bool toss_due_ = false;  // form_ holds only the early fields yet
  JamForm next_form_;      // the room the next form is made in
  ShortStr from_, to_, subject_;
  std::vector<std::string> kludges_;
  OriginAddress origin_address_{};
  TextScan scan_;               // the text scan, as JamReader's
  SpanTextSource text_source_;  // the text of form_ as the scan reads it
  const Charset* fallback_charset_ = nullptr;
  const Charset* charset_ = nullptr;  // of the current message, once found
  CharsetLookup charset_lookup_;
};
