// The text of the state file of --new: marks read back byte for byte whatever their tags and
// paths hold, marks of kinds this program does not know kept, and texts that are no state
// file refused with the line and the reason.
#include "app/run/state_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/escaped_field.h"

namespace {

// Checks the state file text in both directions: FormatStateText turns a list of marks into lines,
// and ParseStateText turns such a text back into marks or refuses it with a line number and a
// reason. The tests go from marks to text and back, or from hand-written text to marks and to text
// again, so writer and reader have to agree on separators, escapes and number ranges. The escaping
// of single fields, which tags and paths depend on, is tested by itself at the end. The helper
// builds the jam marks for the first test.
BaseMark Jam(const std::string& tag, const std::string& path, int32_t records, uint32_t base) {
  BaseMark m;
  m.kind = kJamMarkKind;
  m.tag = tag;
  m.path = path;
  m.records = records;
  m.base_msg_num = base;
  return m;
}

TEST(StateMarksTest, MarksReadBackByteForByte) {
  // The values sit at the edges: an empty tag, a tag that is itself a dash, the largest int32 and
  // uint32 numbers, and bytes that would break a line or a field. The last path is given its
  // length of 10, since without it the string would end at the NUL, after "/nul".
  const std::vector<BaseMark> marks = {
      Jam("", "/var/spool/ftn/ru.linux", 0, 0),
      Jam("-", "/a b/c\\d", 2147483647, 4294967295u),
      Jam("RU.\xA0\xE0\xA5\xAD\xA0", "/home/u/\xD0\xBF\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0", 12, 501),
      Jam("TAB\tAND\nLINE", std::string("/nul\0byte\r", 10), 1, 1),
  };
  const std::string text = FormatStateText(marks);
  // One mark a line, the text ASCII alone.
  for (char c : text) EXPECT_TRUE(c == '\n' || (c >= ' ' && c < 0x7F)) << int(c);
  // An empty tag is written as a dash so that the line keeps its number of fields. The newline at
  // the front of the pattern shows that the mark starts a line of its own.
  EXPECT_NE(text.find("\njam - /var/spool/ftn/ru.linux 0 0\n"), std::string::npos) << text;
  // A tag that really is a dash has to be escaped as \x2D, or it would read back as the empty tag.
  // The space in the path becomes \x20 because a bare one would end the field.
  EXPECT_NE(text.find("\njam \\x2D /a\\x20b/c\\x5Cd 2147483647 4294967295\n"), std::string::npos)
      << text;
  std::vector<BaseMark> back;
  std::string error;
  ASSERT_TRUE(ParseStateText(text, &back, &error)) << error;
  // Stops the test on a wrong count, as the loop below indexes both lists with the same k.
  ASSERT_EQ(back.size(), marks.size());
  for (size_t k = 0; k < marks.size(); ++k) {
    EXPECT_EQ(back[k].tag, marks[k].tag) << k;
    EXPECT_EQ(back[k].path, marks[k].path) << k;
    EXPECT_EQ(back[k].records, marks[k].records) << k;
    EXPECT_EQ(back[k].base_msg_num, marks[k].base_msg_num) << k;
  }
}

// The marks of other kinds survive a run that does not know them, word for word; comments,
// blank lines and CR LF line ends are read.
TEST(StateMarksTest, OtherKindsAreKept) {
  // The comment and the blank line stand before the version line, so that line need not be the
  // first of the text. The jam line mixes several spaces and a tab between its fields.
  const std::string text =
      "# kept by hand\r\n"
      "\r\n"
      "trawlex-state 1\r\n"
      "hudson RU.HUDSON /var/spool/ftn/hudson 8812 3\r\n"
      "jam   ONE\t/j/one  5 1\n";
  std::vector<BaseMark> marks;
  std::string error;
  ASSERT_TRUE(ParseStateText(text, &marks, &error)) << error;
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].kind, "hudson");
  // The words after the path of an unknown kind stay strings, with no number check, so they can be
  // written back unchanged.
  EXPECT_EQ(marks[0].values, (std::vector<std::string>{"8812", "3"}));
  EXPECT_EQ(marks[1].path, "/j/one");
  const std::string again = FormatStateText(marks);
  // Both marks are sought as one piece, which also proves that their order is kept. The runs of
  // blanks in the jam line come out as single spaces.
  EXPECT_NE(again.find("\nhudson RU.HUDSON /var/spool/ftn/hudson 8812 3\njam ONE /j/one 5 1\n"),
            std::string::npos)
      << again;
}

// A Squish mark is the UMSGID of the last message seen, a *.MSG mark the highest message
// number seen: one number each, read back as written.
TEST(StateMarksTest, SquishAndMsgMarks) {
  // The two kinds differ in range: a squish mark may use all 32 bits, up to 4294967295, while a
  // msg mark ends at 2147483647. Both limits are accepted here, and one more is refused in the
  // next test.
  const std::string text =
      "trawlex-state 1\n"
      "squish SU.HARDW /f/su.hardw 4294967295\n"
      "msg NETMAIL /f/netmail 2147483647\n"
      "squish - /f/new 0\n";
  std::vector<BaseMark> marks;
  std::string error;
  ASSERT_TRUE(ParseStateText(text, &marks, &error)) << error;
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].kind, kSquishMarkKind);
  EXPECT_EQ(marks[0].last_seen, 4294967295u);
  EXPECT_EQ(marks[1].kind, kMsgMarkKind);
  EXPECT_EQ(marks[1].tag, "NETMAIL");
  EXPECT_EQ(marks[1].last_seen, 2147483647u);
  EXPECT_EQ(marks[2].tag, "");
  EXPECT_EQ(marks[2].last_seen, 0u);
  const std::string again = FormatStateText(marks);
  EXPECT_NE(again.find("\nsquish SU.HARDW /f/su.hardw 4294967295\nmsg NETMAIL /f/netmail "
                       "2147483647\nsquish - /f/new 0\n"),
            std::string::npos)
      << again;
}

TEST(StateMarksTest, TextsThatAreNoStateFile) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"jam - /x 1 1\n",
       "line 1: not a trawlex state file (its first line is \"trawlex-state 1\")"},
      {"trawlex-state\n",
       "line 1: not a trawlex state file (its first line is \"trawlex-state 1\")"},
      {"trawlex-state 10\n", "line 1: version 10 is not known to this program"},
      {"trawlex-state 1\njam - /x 1\n",
       "line 2: a jam mark is the records and the BaseMsgNum, two numbers"},
      {"trawlex-state 1\njam - /x 1 1 1\n",
       "line 2: a jam mark is the records and the BaseMsgNum, two numbers"},
      {"trawlex-state 1\njam - /x 2147483648 1\n",
       "line 2: a jam mark is the records and the BaseMsgNum, two numbers"},
      {"trawlex-state 1\njam - /x 1 4294967296\n",
       "line 2: a jam mark is the records and the BaseMsgNum, two numbers"},
      {"trawlex-state 1\njam - /x +1 1\n",
       "line 2: a jam mark is the records and the BaseMsgNum, two numbers"},
      {"trawlex-state 1\n\njam A\\x4 /x 1 1\n",
       "line 3: the tag holds a backslash that is not \\xHH"},
      {"trawlex-state 1\njam A /x\\xZZ 1 1\n",
       "line 2: the path is empty or holds a backslash that is not \\xHH"},
      {"trawlex-state 1\njam A\n", "line 2: a mark line is KIND TAG PATH and the mark"},
      {"trawlex-state 1\nsquish A /x\n",
       "line 2: a squish mark is the UMSGID of the last message seen, one number"},
      {"trawlex-state 1\nsquish A /x 1 1\n",
       "line 2: a squish mark is the UMSGID of the last message seen, one number"},
      {"trawlex-state 1\nsquish A /x 4294967296\n",
       "line 2: a squish mark is the UMSGID of the last message seen, one number"},
      {"trawlex-state 1\nmsg A /x 2147483648\n",
       "line 2: a msg mark is the highest message number seen, one number"},
      {"trawlex-state 1\nmsg A /x -1\n",
       "line 2: a msg mark is the highest message number seen, one number"},
  };
  for (const Case& c : cases) {
    std::vector<BaseMark> marks;
    std::string error;
    EXPECT_FALSE(ParseStateText(c.text, &marks, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::vector<BaseMark> marks;
  std::string error;
  // An empty text is no error, though it lacks the version line: it reads as a state without
  // marks.
  EXPECT_TRUE(ParseStateText("", &marks, &error));
  EXPECT_TRUE(marks.empty());
}

TEST(StateMarksTest, EscapedFields) {
  // An empty string stays empty here, so the dash of an empty tag is added by the mark writer and
  // not by EscapeField. 0x7F is the first byte above the printable range to be escaped.
  struct Case {
    std::string bytes, field;
  } cases[] = {
      {"plain", "plain"}, {"a b", "a\\x20b"}, {"\\", "\\x5C"}, {"\x7F\x80\xFF", "\\x7F\\x80\\xFF"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeField(c.bytes), c.field);
    std::string back;
    EXPECT_TRUE(UnescapeField(c.field, &back));
    EXPECT_EQ(back, c.bytes);
  }
  std::string back;
  // Hex digits are read in either case, though EscapeField writes capitals.
  EXPECT_TRUE(UnescapeField("\\x5c\\x5C", &back));
  EXPECT_EQ(back, "\\\\");
  // In turn: a lone backslash, no digits, one digit, a letter other than x, and a second digit
  // that is not hex.
  for (const char* bad : {"\\", "\\x", "\\x5", "\\y41", "a\\x4g"}) {
    EXPECT_FALSE(UnescapeField(bad, &back)) << bad;
  }
}

}  // namespace
