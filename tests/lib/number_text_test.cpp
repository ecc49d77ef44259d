// The number rule shared by the command line, the list file and range lines.
#include "lib/number_text.h"

#include <gtest/gtest.h>

namespace {

// Checks two ways of reading a signed 32-bit number: ParseNumber must use up the whole text, while
// ReadLeadingNumber takes the numeric start and returns its length. Hex digits after $ fill the 32
// bits, so $FFFFFFFF is -1 while decimal 2147483648 is refused.
TEST(NumberTextTest, WholeTextTable) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"-5", true, -5},
      {"+7", true, 7},
      {"$1F", true, 31},
      {"$1f", true, 31},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"12abc", false, 0},
      {"1 2", false, 0},
      {"  42", true, 42},
      {"12:00:00", false, 0},
      {"1.5", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(ParseNumber(c.text, &v), c.ok) << c.text;
    // The 0 in refused rows is only a filler, so v is compared on success alone.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(NumberTextTest, LeadingNumber) {
  int32_t v = -1;
  EXPECT_EQ(ReadLeadingNumber("10/NP", &v), 2);
  EXPECT_EQ(v, 10);
  EXPECT_EQ(ReadLeadingNumber("abc", &v), 0);
  EXPECT_EQ(v, 0);
  // Reading stops at g.
  EXPECT_EQ(ReadLeadingNumber("$1Fg", &v), 3);
  EXPECT_EQ(v, 31);
  EXPECT_EQ(ReadLeadingNumber("", &v), 0);
}

}  // namespace
