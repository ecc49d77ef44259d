// The text export in the user's charset: the sender column, cut and filled by characters of
// the user's charset as the byte form cuts and fills it by bytes.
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

}  // namespace
