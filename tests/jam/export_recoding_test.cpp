// The text export in the user's charset: the sender column, cut and filled by characters of
// the user's charset as the byte form cuts and fills it by bytes; a message text recoded in
// pieces (as a text too long to be held is written) gives what the whole text gives, wherever
// the pieces are cut: through a CR LF, inside a character of several bytes, inside a line
// longer than the part recoded at once.
#include "jam/export_recoding.h"

#include <gtest/gtest.h>

#include <string>

#include "script/charset_test_support.h"
#include "script/utf8_codec.h"

namespace {

using charset_test::Encode;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// 40 characters: "Александр Константинович Преображенский" is 39, with a blank after it.
const std::string kLongName = "Александр Константинович Преображенский ";

TEST(ExportRecodingTest, TheSenderColumnIsCutAndFilledByCharacters) {
  ASSERT_EQ(DecodeUtf8(kLongName).size(), 40u);
  const std::string cut32 = "Александр Константинович Преобра";
  ASSERT_EQ(DecodeUtf8(cut32).size(), 32u);
  struct Case {
    const char* user;
    const char* message;  // nullptr: code page 866
    std::string name;     // UTF-8
    std::string column;   // UTF-8, brought into the user's charset for the comparison
  } cases[] = {
      {"UTF-8", "UTF-8", kLongName, cut32},
      {"UTF-8", nullptr, kLongName, cut32},
      {"UTF-8", "KOI8-R", kLongName, cut32},
      {"KOI8-R", "UTF-8", kLongName, cut32},
      {"CP1251", nullptr, kLongName, cut32},
      {"UTF-8", "UTF-8", "Вера", "Вера" + std::string(28, ' ')},
      {"UTF-8", "UTF-8", Repeat("я", 32), Repeat("я", 32)},
      {"UTF-8", "UTF-8", Repeat("я", 33), Repeat("я", 32)},
      {"UTF-8", "UTF-8", "", std::string(32, ' ')},
      // A character the user's charset lacks is one "?", and counts as one.
      {"ISO-8859-1", "UTF-8", Repeat("Ж", 40), std::string(32, '?')},
      {"ISO-8859-1", "ISO-8859-1", Repeat("é", 33), Repeat("é", 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " from " + (c.message ? c.message : "CP866") + ": " +
                 c.name);
    ExportRecoding recoding(*FindCharset(c.user));
    const Charset* from = c.message == nullptr ? nullptr : FindCharset(c.message);
    const std::string field = Encode(c.message == nullptr ? "CP866" : c.message, c.name);
    EXPECT_EQ(recoding.Column(from, field, 32), Encode(c.user, c.column));
  }
  // A byte that does not decode is one "?" as well; a UTF-8 sequence is never split.
  ExportRecoding utf8(*FindCharset("UTF-8"));
  EXPECT_EQ(utf8.Column(FindCharset("UTF-8"), "\xFF" + Repeat("ж", 40), 32), "?" + Repeat("ж", 31));
}

std::string InPieces(ExportRecoding& r, const Charset* from, const std::string& text,
                     size_t piece) {
  ExportRecoding::TextPieces state;
  std::string out;
  for (size_t at = 0; at < text.size(); at += piece) {
    out += r.TextPiece(from, std::string_view(text).substr(at, piece), &state);
  }
  return out + r.TextEnd(from, &state);
}

TEST(ExportRecodingTest, ATextInPiecesIsTheWholeText) {
  std::string long_line;
  while (long_line.size() < 200000)
    long_line += "\xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c \xe2\x94\x80 ";
  struct Case {
    const char* from;
    const char* to;
    std::string text;
  };
  const Case cases[] = {
      {"CP866", "UTF-8", std::string("\x8f\xe0\xa8\xa2\xa5\xe2\r\nline\rnext\n") + '\0' + "nul\r"},
      {"CP866", "KOI8-R", "no line end at all \x8f\xe0"},
      {"UTF-8", "CP866", "\xd0\x9f\xd1\x80\xd0\xb8\r\n\r\n\xd0\xb2\xd0\xb5\xd1\x82\r"},
      {"UTF-8", "CP866", long_line + "\r" + long_line},
      {"UTF-8", "UTF-8", "broken \xd0 \xe2\x94 utf-8\r" + long_line.substr(0, 70001) + "\xd0"},
      {"CP866", "UTF-8", std::string(150000, '\xc4') + "\r\n"},
      {"CP866", "UTF-8", ""},
  };
  for (const Case& c : cases) {
    ExportRecoding r(*FindCharset(c.to));
    const Charset* from = FindCharset(c.from);
    const std::string whole = r.Text(from, c.text);
    for (size_t piece : {1, 2, 3, 7, 1001, 65536, 65537, 1000000}) {
      if (piece < 1000 && c.text.size() > 1000) continue;  // byte by byte only the short ones
      SCOPED_TRACE(std::string(c.from) + " to " + c.to + ", pieces of " + std::to_string(piece));
      EXPECT_TRUE(InPieces(r, from, c.text, piece) == whole);
    }
  }
}

}  // namespace
