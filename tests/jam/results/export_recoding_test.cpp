// The text export in the user's charset: the sender column, cut and filled by characters of
// the user's charset as the byte form cuts and fills it by bytes; and a long text written in
// pieces: what the pieces make together is what the whole text recoded at once makes,
// wherever a piece ends (inside a CR LF, next to a character of several bytes), and no piece
// holds much more than its share; and a text read in pieces (as one too long to be held is
// written) gives what the whole text gives, wherever the pieces are cut.
#include "jam/results/export_recoding.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The export's rules done the plain way: line ends to LF, NULs dropped, a last LF added, then
// one recoding of the whole.
std::string Reference(const Charset& from, const Charset& to, const std::string& text) {
  std::string lines;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\r') {
      lines.push_back('\n');
      if (k + 1 < text.size() && text[k + 1] == '\n') ++k;
    } else if (text[k] != '\0') {
      lines.push_back(text[k]);
    }
  }
  if (!lines.empty() && lines.back() != '\n') lines.push_back('\n');
  return Recoder(from, to).Recode(lines);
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

TEST(ExportRecodingTest, ALongTextInPiecesIsTheWholeRecoded) {
  struct Case {
    const char* from;
    const char* to;
    std::string text;
  } cases[] = {
      // Lines of 7 bytes, CR LF pairs falling across every possible piece end.
      {"CP866", "UTF-8", Repeat(std::string("\x8F\xE0\xA8\x00 \r\n", 7), 40000)},
      {"CP866", "KOI8-R", Repeat("\x8F\xE0\xA8 \r", 50000) + "no end"},
      // One line of 300 KiB: a single-byte text is cut anywhere.
      {"CP866", "UTF-8", std::string(300 * 1024, '\xAE')},
      // A last piece of NULs only: the line end the text lacks still comes.
      {"CP866", "UTF-8", std::string(64 * 1024, 'a') + std::string(10, '\0')},
      // UTF-8 of two, three and four bytes, a bad byte now and then, LF line ends.
      {"UTF-8", "CP866", Repeat("\xD0\x9F\xE2\x94\x80\xF0\x9F\x98\x80\xFFz\n", 20000)},
      {"UTF-8", "UTF-8", Repeat("\xD0\x9F\xD1\x80\xD0\xB8\r\r\n", 30000)},
      {"KOI8-R", "CP866", Repeat("\xF0\xD2\xC9\r\n\r", 30000)},
  };
  for (const Case& c : cases) {
    const Charset* from = FindCharset(c.from);
    const Charset* to = FindCharset(c.to);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    ExportRecoding recoding(*to);
    std::string pieces;
    size_t largest = 0;
    recoding.WriteText(from, c.text, [&](std::string_view piece) {
      pieces.append(piece);
      largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(pieces, Reference(*from, *to, c.text)) << c.from << " -> " << c.to;
    EXPECT_LT(largest, size_t{256} * 1024) << c.from << " -> " << c.to;
  }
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
