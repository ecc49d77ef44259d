// Charset names and the charset a message declares in its kludge lines.
#include "script/charset_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests CanonicalCharsetName, which brings the spellings of a charset to one name, and
// MessageCharset, which takes kludge lines one by one through SeeKludge and answers in Result.
// Names outside the known set give an empty string, so a path or a //TRANSLIT suffix is refused
// rather than passed on. Result returns the fallback given to it when no line settles the charset.
TEST(CharsetNamesTest, CanonicalNames) {
  const struct {
    const char* given;
    const char* canonical;
  } cases[] = {
      {"cp866", "CP866"},
      {"+7_FIDO", "CP866"},
      {"+7", "CP866"},
      {"FIDO7", "CP866"},
      {"rus", "CP866"},
      {"IBM866", "CP866"},
      {"CP-866", "CP866"},
      {"LATIN-1", "ISO-8859-1"},
      {"latin-2", "ISO-8859-2"},
      {"LATIN-5", "ISO-8859-9"},
      {"LATIN-9", "ISO-8859-15"},
      {"koi8-r", "KOI8-R"},
      {"KOI8-U", "KOI8-U"},
      {"CP1251", "CP1251"},
      {"CP1125", "CP1125"},
      {"CP850", "CP850"},
      {"CP437", "CP437"},
      {"utf-8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {"ISO-8859-5", "ISO-8859-5"},
      {"NO-SUCH-CHARSET", ""},
      {"", ""},
      {"UTF-8//TRANSLIT", ""},
      {"../../tmp/x", ""},
      {"CP866 2", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalCharsetName(c.given), c.canonical) << c.given;
}

TEST(CharsetNamesTest, LocaleCharsetIsKnownAndLeavesTheProgramLocale) {
  EXPECT_NE(CanonicalCharsetName(LocaleCharsetName()), "");
  // A null locale only asks for the current setting. A program starts in "C", so another answer
  // would mean that looking up the locale charset had changed it for the whole process.
  EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
}

// IBMPC names no charset by itself and leaves the choice to a CODEPAGE line, which may come before
// or after it: "CODEPAGE: 437" followed by "CHRS: IBMPC 2" gives CP437. The keyword must start the
// line, so a CHRS inside a PID line does not count.
TEST(CharsetNamesTest, MessageCharsetFromKludges) {
  const std::string fallback = "KOI8-U";  // stands for --msg-charset
  const struct {
    std::vector<std::string> kludges;
    const char* charset;
  } cases[] = {
      {{}, "KOI8-U"},
      {{"MSGID: 2:5020/1 12345678"}, "KOI8-U"},
      {{"CHRS: CP866 2"}, "CP866"},
      {{"CHRS: +7_FIDO 2"}, "CP866"},
      {{"CHRS: +7 2"}, "CP866"},
      {{"CHRS: FIDO7 2"}, "CP866"},
      {{"CHRS: RUS 2"}, "CP866"},
      {{"CHRS: IBM866 2"}, "CP866"},
      {{"CHRS: CP-866 2"}, "CP866"},
      {{"CHRS:CP866 2"}, "CP866"},
      {{"CHRS: LATIN-1 2"}, "ISO-8859-1"},
      {{"CHRS: LATIN-2 2"}, "ISO-8859-2"},
      {{"CHRS: LATIN-5 2"}, "ISO-8859-9"},
      {{"CHRS: LATIN-9 2"}, "ISO-8859-15"},
      {{"CHRS: KOI8-R 2"}, "KOI8-R"},
      {{"CHRS: KOI8-U 2"}, "KOI8-U"},
      {{"CHRS: CP1251 2"}, "CP1251"},
      {{"CHRS: cp1251 2"}, "CP1251"},
      {{"CHRS: CP1125 2"}, "CP1125"},
      {{"CHRS: CP850 2"}, "CP850"},
      {{"CHRS: CP437 2"}, "CP437"},
      {{"CHRS: UTF-8 4"}, "UTF-8"},
      {{"CHARSET: KOI8-R"}, "KOI8-R"},
      {{"CHRS: IBMPC 2"}, "KOI8-U"},
      {{"CHRS: IBMPC 2", "CODEPAGE: 866"}, "CP866"},
      {{"CODEPAGE: 437", "CHRS: IBMPC 2"}, "CP437"},
      {{"CODEPAGE: 1251"}, "CP1251"},
      {{"CHRS: IBMPC 2", "CODEPAGE: 99999"}, "KOI8-U"},
      {{"CHRS: KOI8-R 2", "CODEPAGE: 866"}, "KOI8-R"},  // only IBMPC takes the code page
      {{"CHRS: WHATEVER 2"}, "KOI8-U"},
      {{"CHRS: ../../etc 2"}, "KOI8-U"},
      {{"CHRS: CP1251 2", "CHRS: KOI8-R 2"}, "CP1251"},  // the first one counts
      {{"PID: CHRS: KOI8-R 2"}, "KOI8-U"},
  };
  for (const auto& c : cases) {
    // Each row needs a fresh object, since it remembers what earlier lines declared.
    MessageCharset detect;
    std::string seen;
    for (const std::string& line : c.kludges) {
      detect.SeeKludge(line);
      seen += line + "|";
    }
    EXPECT_EQ(detect.Result(fallback), c.charset) << seen;
  }
}

}  // namespace
