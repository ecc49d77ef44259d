// A message text recoded in pieces (as a text too long to be held is written) gives what the
// whole text gives, wherever the pieces are cut: through a CR LF, inside a character of
// several bytes, inside a line longer than the part recoded at once.
#include "jam/export_recoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
