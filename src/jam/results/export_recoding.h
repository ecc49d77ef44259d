// The text export in the user's charset (--charset): message texts and fields recoded from
// the message's charset, the program's own texts from code page 866 with their horizontal
// lines drawn in U+2500 where the user's charset holds it, every line ended by LF.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "script/charset_recoder.h"
#include "script/charset_tables.h"

class ExportRecoding {
 public:
  explicit ExportRecoding(const Charset& user);

  // A text of the program, in code page 866 (byte 196 draws the horizontal line).
  std::string Own(std::string_view text);
  // A field or kludge line of a message in charset from (nullptr: code page 866).
  std::string Field(const Charset* from, std::string_view text);
  // A message text: CR, CR LF and LF each end a line with LF, NULs are dropped, and a text
  // that does not end its last line gets an LF.
  std::string Text(const Charset* from, std::string_view text);
  // The same handed to write in pieces that end at line ends, so that a long text needs no
  // copy of itself; recoded whole when a charset on either side keeps a state across lines
  // (one iconv knows the way through).
  void WriteText(const Charset* from, std::string_view text,
                 const std::function<void(std::string_view)>& write);
  // The same for a text read in pieces (one too long to be held): each piece's share of the result
  // as far as it can be recoded yet, then the rest from TextEnd. The shares joined are what Text
  // gives.
  struct TextPieces {
    bool after_cr = false;  // the last byte taken was a CR: an LF right after it goes with it
    char last = '\n';       // the last byte of the lines (a LF when there is none)
    bool any = false;
    std::string pending;  // lines taken and not yet recoded (the unfinished last one)
  };
  std::string TextPiece(const Charset* from, std::string_view piece, TextPieces* state);
  std::string TextEnd(const Charset* from, TextPieces* state);
  // A field of a message in charset from as a column of width characters: cut to width
  // characters (never inside one) or filled up with blanks, as the byte form cuts and fills
  // the field to width bytes.
  std::string Column(const Charset* from, std::string_view text, int width);

 private:
  const Recoder& From(const Charset* from);
  // Through UTF-8, where a character is told by its lead byte, whatever the two charsets.
  const Recoder& ToUtf8(const Charset* from);

  const Charset& user_;
  const Charset* cp866_;
  std::string rule_;                                  // one horizontal line character
  std::map<int, std::unique_ptr<Recoder>> recoders_;  // by charset id
  std::map<int, std::unique_ptr<Recoder>> to_utf8_;   // by charset id
  std::unique_ptr<Recoder> from_utf8_;                // into the user's charset
};
