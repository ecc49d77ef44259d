// What the criteria read of the current message. The JAM base implements it; the evaluation
// only ever sees this interface, so that it can be tested with a stand-in.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/short_str.h"
#include "script/pattern_search.h"
#include "script/unicode_text_pattern.h"

// The text a search by characters looks at.
enum class TextField { kSubject, kFrom, kTo, kOrigin, kBody, kKludges };

class MessageSource {
 public:
  virtual ~MessageSource() = default;
  virtual int32_t WrittenDay() = 0;
  virtual int32_t WrittenTime() = 0;
  virtual int32_t TextSize() = 0;
  virtual int32_t QuotePercent() = 0;
  virtual int32_t MaxUnquotedRun() = 0;
  virtual int32_t NonQuoteSize() = 0;
  // The header fields and the origin line, at most 255 bytes each, where the source holds
  // them: valid until the source moves to another message.
  virtual std::string_view SubjectText() = 0;
  virtual std::string_view FromName() = 0;
  virtual std::string_view ToName() = 0;
  virtual std::string_view OriginLine() = 0;  // folded already
  virtual bool FindInBody(const SearchPattern& p) = 0;
  virtual bool FindInBodyLiteral(const SearchPattern& p) = 0;
  virtual bool FindInKludges(const SearchPattern& p) = 0;
  virtual bool FindInKludgesLiteral(const SearchPattern& p) = 0;
  // The search by characters (a script with a charset): the field decoded by the message's
  // own charset. A source that knows no charsets finds nothing.
  virtual bool FindCharacters(TextField /*field*/, const UnicodeTextPattern& /*p*/,
                              CharacterSearch /*how*/) {
    return false;
  }
};
