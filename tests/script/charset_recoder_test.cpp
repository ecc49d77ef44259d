// Recoding between charsets, the box-drawing question and decoding to UTF-8.
#include "script/charset_recoder.h"

#include <gtest/gtest.h>

#include <string>

#include "charset_test_support.h"

namespace {

using charset_test::Encode;

// Recodes short texts between pairs of charsets and compares the bytes. The table is written in
// UTF-8, and Encode brings input and expected text into the charsets of the row. A character that
// the target lacks becomes one question mark, however many bytes it took in the source.
// DecodeToUtf8 instead writes U+FFFD for what it cannot decode and reports that by returning
// false.
TEST(CharsetRecoderTest, Recode) {
  const struct {
    const char* from;
    const char* to;
    std::string text;  // UTF-8, brought into from
    std::string out;   // UTF-8, brought into to
  } cases[] = {
      {"CP866", "KOI8-R", "Привет, мир ─ ok", "Привет, мир ─ ok"},
      {"CP866", "UTF-8", "Ёлка ╔═╗", "Ёлка ╔═╗"},
      {"CP866", "ISO-8859-1", "Мир и cafe", "??? ? cafe"},
      {"CP866", "CP1251", "Мир ─", "Мир ?"},
      {"ISO-8859-1", "UTF-8", "café Ø", "café Ø"},
      {"ISO-8859-1", "CP866", "café", "caf?"},
      {"UTF-8", "CP866", "Привет é ─", "Привет ? ─"},
      {"UTF-8", "UTF-8", "x ─ ж", "x ─ ж"},
      {"KOI8-R", "SHIFT_JIS", "Жx", "Жx"},
      {"SHIFT_JIS", "CP866", "Жx", "Жx"},
      {"CP866", "ISO-2022-JP", "Жx─", "Жx─"},  // ends back in ASCII
  };
  for (const auto& c : cases) {
    // Both names must be known to FindCharset, because its result is dereferenced at once.
    const Recoder recoder(*FindCharset(c.from), *FindCharset(c.to));
    EXPECT_EQ(recoder.Recode(Encode(c.from, c.text)), Encode(c.to, c.out))
        << c.from << " -> " << c.to << ": " << c.text;
  }
}

TEST(CharsetRecoderTest, UndecodableBytesBecomeQuestionMarks) {
  const Recoder from_utf8(*FindCharset("UTF-8"), *FindCharset("CP866"));
  // 0x80 is a continuation byte with no lead before it, and 0xD0 is a lead byte cut off by the
  // end; each gives one mark.
  EXPECT_EQ(from_utf8.Recode("a\x80"
                             "b\xD0"),
            "a?b?");
  const Recoder from_1251(*FindCharset("CP1251"), *FindCharset("UTF-8"));
  EXPECT_EQ(from_1251.Recode("a\x98"
                             "b"),
            "a?b");
  // With single-byte charsets on both sides, the undefined 0x98 must give the same mark as on the
  // way to UTF-8.
  const Recoder table(*FindCharset("CP1251"), *FindCharset("KOI8-R"));
  EXPECT_EQ(table.Recode("a\x98"
                         "b"),
            "a?b");
}

TEST(CharsetRecoderTest, HoldsBoxDrawing) {
  const struct {
    const char* name;
    bool holds;
  } cases[] = {
      {"CP866", true},   {"KOI8-R", true},      {"CP437", true},     {"UTF-8", true},
      {"CP1251", false}, {"ISO-8859-1", false}, {"SHIFT_JIS", true}, {"UTF-16", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsBoxDrawing(*FindCharset(c.name)), c.holds) << c.name;
}

TEST(CharsetRecoderTest, DecodeToUtf8TellsWhetherEveryByteDecoded) {
  const struct {
    const char* from;
    std::string bytes;
    std::string utf8;
    bool all;
  } cases[] = {
      {"CP866", "\x8F\xE0\xA8\xA2\xA5\xE2", "Привет", true},
      {"CP1251", "a\x98", "a\xEF\xBF\xBD", false},
      {"UTF-8", "\xD0\xB6\xD0", "ж\xEF\xBF\xBD", false},
      {"UTF-8", "\xD0\xB6", "ж", true},
      {"SHIFT_JIS", "a\x82", "a\xEF\xBF\xBD", false},
  };
  for (const auto& c : cases) {
    std::string out;
    // In the third row D0 B6 decodes to one letter, but the last D0 starts a character that never
    // ends, so EF BF BD is added and the result is false.
    EXPECT_EQ(DecodeToUtf8(*FindCharset(c.from), c.bytes, &out), c.all) << c.from;
    EXPECT_EQ(out, c.utf8) << c.from;
  }
}

}  // namespace
