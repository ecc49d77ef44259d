// The field helpers of the JSON output: TZUTC offsets, address forms, text lines, origin
// lines, subfield lookup over a damaged area, and texts decoded and escaped.
#include "jam/results/json_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json_text.h"
#include "script/charset_tables.h"
#include "script/utf8_codec.h"

namespace {

TEST(JsonFieldsTest, TzutcOffsets) {
  struct Case {
    std::vector<std::string> kludges;
    std::string offset;
  } cases[] = {
      {{"TZUTC: 0300"}, "+03:00"},
      {{"TZUTC: -0500"}, "-05:00"},
      {{"TZUTC:+0130"}, "+01:30"},
      {{"TZUTC: 300"}, ""},
      {{"TZUTC: 2500"}, ""},
      {{"TZUTC: 0360"}, ""},
      {{"TZUTCX: 0300"}, ""},
      {{}, ""},
      {{"PID: x", "TZUTC: 1000", "TZUTC: 0200"}, "+10:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TzutcOffset(c.kludges), c.offset) << testing::PrintToString(c.kludges);
  }
  EXPECT_EQ(IsoDate(0, "+03:00"), "");
  EXPECT_EQ(IsoDate(951782400, "-05:00"), "2000-02-29T00:00:00-05:00");
}

TEST(JsonFieldsTest, AddressForms) {
  struct Case {
    std::string text, form;
  } cases[] = {
      {"2:5020/1042", "2:5020/1042.0"},
      {"2:5020/1042.3", "2:5020/1042.3"},
      {"2:5020/1042.3@fidonet", "2:5020/1042.3"},
      {"2:5020", "2:5020"},
      {"user@example.org", "user@example.org"},
      {"2:5020/1042 x", "2:5020/1042 x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressForm(c.text), c.form) << c.text;
}

std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::string_view line;
  for (TextLineCursor cursor(text); cursor.Next(&line);) lines.push_back(line);
  return lines;
}

TEST(JsonFieldsTest, TextLinesAndOriginLine) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(TextLines(""), Lines{});
  EXPECT_EQ(TextLines("a\rb\r\nc\nd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(TextLines("\r\r"), (Lines{"", ""}));
  EXPECT_EQ(TextLines("a\n\rb\r"), (Lines{"a", "", "b"}));
  EXPECT_EQ(TextLines("\r\n"), Lines{""});
  EXPECT_EQ(StoredOriginLine("x * origin: y\r * Origin: z\rSEEN-BY: 1/2\r"), " * Origin: z");
  EXPECT_EQ(StoredOriginLine("no origin"), "");
  EXPECT_EQ(StoredOriginLine("* ORIGIN"), "* ORIGIN");
  EXPECT_EQ(StoredOriginLine("* ORIGI"), "");
  EXPECT_EQ(StoredOriginLine("a\r\n* origin b\n\rc* Origin: d\r\ne *"), "c* Origin: d");
  EXPECT_EQ(StoredOriginLine("x * Origin: first\r\r"), "x * Origin: first");
  EXPECT_EQ(StoredOriginLine("\r* * Origin:"), "* * Origin:");
}

// Every byte at every place of a text longer than one block of the vector paths, and the
// texts around it, against the one-byte-at-a-time forms: the line ends found, and the JSON
// string of a single-byte charset (decoded by its table, then escaped; a text with a byte the
// charset lacks as its bytes).
TEST(JsonFieldsTest, EveryByteAtEveryPlaceOfALongText) {
  JsonTextCoder coder;
  for (const char* name : {"CP866", "KOI8-R", "CP1251"}) {
    const Charset* charset = FindCharset(name);
    ASSERT_NE(charset, nullptr) << name;
    for (int b = 0; b < 256; ++b) {
      for (size_t at : {0, 1, 7, 15, 16, 17, 31, 32, 39}) {
        std::string text(40, 'x');
        text[at] = static_cast<char>(b);
        std::string want = "\"";
        for (char ch : text) {
          const char32_t c = charset->ToUnicode(static_cast<uint8_t>(ch));
          if (c < 0x80) {
            const JsonEscape& e = JsonEscapeOf(static_cast<unsigned char>(c));
            want +=
                e.size == 1 ? std::string(1, static_cast<char>(c)) : std::string(e.text, e.size);
          } else {
            AppendUtf8(c, &want);
          }
        }
        want += "\"";
        if (charset->ToUnicode(static_cast<uint8_t>(b)) == kBadChar) {
          // A byte the charset lacks (CP1251 has one): the text goes as its bytes.
          want = "{\"bytes\":\"";
          AppendBase64(text, &want);
          want += "\"}";
        }
        std::string got;
        {
          StringJsonSink sink(&got);
          coder.Put(charset, text, sink);
        }
        ASSERT_EQ(got, want) << name << " byte " << b << " at " << at;
        if (b == '\r' || b == '\n') {
          const std::vector<std::string_view> lines = TextLines(text);
          ASSERT_EQ(lines.size(), at + 1 < text.size() ? 2u : 1u) << at;
          EXPECT_EQ(lines[0], std::string_view(text).substr(0, at)) << at;
        }
      }
    }
  }
}

// A UTF-8 text with a character, or a broken one, at every place around the blocks of ASCII
// that are passed over at once.
TEST(JsonFieldsTest, Utf8CharactersAtEveryPlaceOfALongText) {
  JsonTextCoder coder;
  const Charset* utf8 = FindCharset("UTF-8");
  const struct {
    const char* inserted;
    bool valid;
  } cases[] = {
      {"\xd0\x9f", true}, {"\xd0", false}, {"\x9f", false}, {"\xe2\x82", false}, {"\x01", true}};
  for (const auto& c : cases) {
    for (size_t at : {0, 1, 7, 8, 9, 15, 16, 17, 31, 39}) {
      std::string text(40, 'y');
      text.insert(at, c.inserted);
      std::string want;
      if (c.valid) {
        AppendJsonString(text, &want);
      } else {
        want = "{\"bytes\":\"";
        AppendBase64(text, &want);
        want += "\"}";
      }
      std::string got;
      {
        StringJsonSink sink(&got);
        coder.Put(utf8, text, sink);
      }
      EXPECT_EQ(got, want) << at;
    }
  }
}

TEST(JsonFieldsTest, SubfieldsOfADamagedArea) {
  // MSGID "ab", then a REPLY that claims more bytes than the area holds.
  std::vector<uint8_t> area = {4, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 5, 0, 0, 0, 99, 0, 0, 0, 'c'};
  std::string data;
  EXPECT_TRUE(FindSubfield(area, kSfMsgId, &data));
  EXPECT_EQ(data, "ab");
  EXPECT_TRUE(FindSubfield(area, kSfReplyId, &data));
  EXPECT_EQ(data, "c");
  EXPECT_FALSE(FindSubfield(area, kSfDAddress, &data));
  area.resize(5);  // a head cut short
  EXPECT_FALSE(FindSubfield(area, kSfMsgId, &data));
}

TEST(JsonTextTest, StringsAndBase64) {
  std::string out;
  AppendJsonString("a\"b\\c\n\r\t\x01\x1f\x7f\xD0\x9F", &out);
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u001f\x7f\xD0\x9F\"");
  struct Case {
    std::string bytes, base64;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xFF\xFE\xFD\xFC", "//79/A=="}};
  for (const Case& c : cases) {
    out.clear();
    AppendBase64(c.bytes, &out);
    EXPECT_EQ(out, c.base64) << c.bytes;
  }
}

}  // namespace
