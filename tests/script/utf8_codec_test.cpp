// UTF-8 decoding of well-formed and bad bytes, the byte-order mark and the look of a script.
#include "script/utf8_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8CodecTest, Decode) {
  const char32_t B = kBadChar;
  const struct {
    std::string bytes;
    std::u32string chars;
  } cases[] = {
      {"", U""},
      {"abc", U"abc"},
      {"\xD0\xB6", U"ж"},
      {"\xE2\x94\x80", U"\x2500"},
      {"\xF0\x9F\x98\x80", U"\x1F600"},
      {"\x80", {B}},  // stray continuation byte
      {"\xD0", {B}},  // cut short at the end
      {"\xD0"
       "a",
       {B, 'a'}},                          // cut short by an ASCII byte
      {"\xD0\xD0\xB6", {B, U'ж'}},         // by the lead byte of the next one
      {"\xC0\xAF", {B, B}},                // overlong
      {"\xE0\x80\x80", {B, B, B}},         // overlong, three bytes
      {"\xED\xA0\x80", {B, B, B}},         // surrogate
      {"\xF4\x90\x80\x80", {B, B, B, B}},  // past U+10FFFF
      {"\xE2\x94"
       "x",
       {B, 'x'}},
      {"\xFF\xFEz", {B, B, 'z'}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.bytes), c.chars) << c.bytes;
}

TEST(Utf8CodecTest, EncodeAgreesWithDecode) {
  for (char32_t c : {U'a', U'é', U'ж', U'\x2500', U'\x1F600'}) {
    std::string bytes;
    AppendUtf8(c, &bytes);
    EXPECT_EQ(DecodeUtf8(bytes), std::u32string(1, c));
  }
  std::string bad;
  AppendUtf8(0xD800, &bad);
  EXPECT_EQ(bad, "\xEF\xBF\xBD");
}

TEST(Utf8CodecTest, ByteOrderMark) {
  EXPECT_EQ(SkipUtf8Bom("\xEF\xBB\xBF"
                        "BODY x"),
            "BODY x");
  EXPECT_EQ(SkipUtf8Bom("BODY x"), "BODY x");
  EXPECT_EQ(SkipUtf8Bom("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(SkipUtf8Bom("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
}

TEST(Utf8CodecTest, ScriptLooksUtf8) {
  const struct {
    std::string bytes;
    bool looks;
  } cases[] = {
      {"BODY modem\n", false},                                    // nothing above 127
      {"BODY \xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBC\n", true},  // "модем"
      {"BODY caf\xC3\xA9\n", true},                               // "café"
      {"\xEF\xBB\xBF"
       "BODY \xD0\xB6\n",
       true},
      {"BODY \xAC\xAE\xA4\xA5\xAC\n", false},  // "модем" in code page 866
      {"BODY \xD0\xB6 \xA0\n", false},         // one byte that is no UTF-8
      {"BODY \xE2\x94\x80\n", false},          // valid, but no letter
      {"BODY \xC3\x97\n", false},              // the multiplication sign
      // "╨в" in code page 866, and a valid sequence (Cyrillic TE): taken for UTF-8.
      {"\xD0\xA2", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptLooksUtf8(c.bytes), c.looks) << c.bytes;
}

}  // namespace
