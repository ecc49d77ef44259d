// String helpers: the edge cases that the console texts and the script reader rely on.
#include "lib/string_helpers.h"

#include <gtest/gtest.h>

namespace {

class StringHelpersTest : public ::testing::Test {};

// Width 0 means no padding, a width of 8 yields only six digits, and a number longer than its
// width keeps its last digits, so 123 at width 2 is "23". The smallest int32_t is written as a
// subtraction because 2147483648 does not fit in an int.
TEST_F(StringHelpersTest, ZeroPadTable) {
  struct Case {
    int32_t number;
    int width;
    const char* expected;
  } cases[] = {
      {5, 0, "5"},    {-5, 2, "-5"}, {7, 8, "000007"}, {7, 2, "07"},
      {123, 2, "23"}, {0, 0, "0"},   {42, 4, "0042"},  {-2147483647 - 1, 0, "-2147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZeroPad(c.number, c.width).str(), c.expected) << c.number << " width " << c.width;
  }
}

// The small letters lie in two runs with different offsets: 160 to 175 move down by 32, 224 to 239
// by 80. The checks sit on both ends of each run and on codes just outside.
TEST_F(StringHelpersTest, UpperTableCoversLatinAndCyrillic) {
  EXPECT_EQ(UpCaseChar('a'), 'A');
  EXPECT_EQ(UpCaseChar('z'), 'Z');
  EXPECT_EQ(UpCaseChar(160), 128);
  EXPECT_EQ(UpCaseChar(175), 143);
  EXPECT_EQ(UpCaseChar(224), 144);
  EXPECT_EQ(UpCaseChar(239), 159);
  EXPECT_EQ(UpCaseChar(241), 241);  // small IO stays as it is
  EXPECT_EQ(UpCaseChar(176), 176);
  EXPECT_EQ(UpCaseChar(240), 240);
  EXPECT_EQ(UpCaseChar(128), 128);
  ShortStr mixed("ab\xa0\xef\xf1");
  EXPECT_EQ(UpCaseStr(mixed).str(), "AB\x80\x9f\xf1");
}

TEST_F(StringHelpersTest, Trimming) {
  EXPECT_EQ(TrimLeft(" \t \t").str(), "");
  // The explicit length keeps the NUL in the string, which a plain literal would end at. A leading
  // NUL stops TrimLeft, while TrimRight drops trailing ones.
  EXPECT_EQ(TrimLeft(std::string("\0 x", 3)).str(), std::string("\0 x", 3));
  EXPECT_EQ(TrimRight(std::string(" x \t\0\0", 6)).str(), " x");
  EXPECT_EQ(TrimLeft(" \tx ").str(), "x ");
}

TEST_F(StringHelpersTest, ProgressBarTable) {
  struct Case {
    int32_t total, current;
    // From 60 up, the expected counts follow whole units per cell: 100 / 60 is 1, so 60 of 100
    // already fills the bar, and 249 of 250 gives 249 / 4 = 62, held to 60. Below 60 they are
    // proportional: 3 * 60 / 10 = 18.
    int full;
  } cases[] = {
      {240, 120, 30}, {0, 0, 60}, {100, 60, 60},  {100, 59, 59}, {10, 3, 18},
      {0, 5, 0},      {-3, 0, 0}, {250, 249, 60}, {61, 1, 1},    {60, 30, 30},
  };
  for (const Case& c : cases) {
    ShortStr bar = ProgressBar(60, c.total, c.current, '.', '#');
    ASSERT_EQ(bar.size(), 60);
    int full = 0;
    for (int i = 0; i < bar.size(); ++i) full += bar[i] == '#';
    EXPECT_EQ(full, c.full) << c.total << "/" << c.current;
    // With the count equal to the position after the last '#', the full cells must be one unbroken
    // run from the left.
    EXPECT_EQ(bar.view().find_last_of('#') == std::string_view::npos
                  ? 0
                  : bar.view().find_last_of('#') + 1,
              static_cast<size_t>(c.full));
  }
  // A terminal too narrow for any cell: an empty bar, whatever the counts.
  for (int32_t total : {0, 1, 60, 1000000}) {
    EXPECT_EQ(ProgressBar(0, total, total / 2, '.', '#').size(), 0) << total;
    EXPECT_EQ(ProgressBar(-1, total, 0, '.', '#').size(), 0) << total;
  }
}

TEST_F(StringHelpersTest, WordsTable) {
  EXPECT_EQ(WordCount("   ", ""), 0);
  EXPECT_EQ(WordCount("12:30:05", ":"), 3);
  EXPECT_EQ(WordCount("one two\tthree", ""), 3);
  // Words are numbered from 1; number 0 and numbers past the last word give an empty string.
  EXPECT_EQ(GetWord("a b", "", 0).str(), "");
  EXPECT_EQ(GetWord("12:30", ":", 3).str(), "");
  EXPECT_EQ(GetWord("12:30", ":", 2).str(), "30");
  for (int n = 2; n <= 5; ++n) EXPECT_EQ(GetWord("12", ":", n).str(), "") << n;
  // Blanks around a word are dropped even when another delimiter is given.
  EXPECT_EQ(GetWord("  31.01.97 ", ".", 3).str(), "97");
  EXPECT_EQ(GetWord(std::string("a\0b", 3), "", 2).str(), "b");
}

TEST_F(StringHelpersTest, TextsAreCutAt255) {
  ShortStr long_text(std::string(300, 'x'));
  EXPECT_EQ(long_text.size(), 255);
  EXPECT_EQ(RepeatStr("abc", 100).size(), 255);
  EXPECT_EQ(PadRight(std::string(40, 'n'), ' ', 32).str(), std::string(32, 'n'));
  EXPECT_EQ(PadRight("ab", ' ', 5).str(), "ab   ");
  EXPECT_EQ(Spaces(3).str(), "   ");
  ShortStr s(std::string(250, 'y'));
  // Only five of the ten characters fit after 250; the rest are dropped.
  s += "0123456789";
  EXPECT_EQ(s.size(), 255);
  EXPECT_EQ(s.view().substr(250), "01234");
}

}  // namespace
