// The console texts of a run, against golden byte strings.
#include "app/run/run_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls each text builder with fixed arguments and compares the whole string it returns, so a
// changed space, label or line end fails a test. The helper joins n copies of a string and gives
// an empty one when n is zero or less.
std::string Repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(RunTextsTest, HeaderTexts) {
  ShortStr processed = ProcessedHeaderText("0.05");
  // 45 fill bytes, 29 bytes of bracketed text and 3 fill bytes make 77.
  EXPECT_EQ(processed.size(), 77);
  EXPECT_EQ(processed.str(),
            Repeat("\xC4", 45) + "[ processed by Trawlex v0.05]" + Repeat("\xC4", 3));
  EXPECT_EQ(SelectedHeaderText("0.05").str(), " * Selected by Trawlex v0.05\r\n");
  EXPECT_EQ(SelectedHeaderText("0.05").size(), 30);
}

TEST(RunTextsTest, SettingsBlock) {
  // The sign of the second argument picks the direction word, while the count keeps its own minus
  // sign in the output.
  std::vector<ShortStr> lines = SettingsBlock(250, -1, -49, 2);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].str(), "  Start message         : 250");
  EXPECT_EQ(lines[1].str(), "  Direction             : Backward");
  EXPECT_EQ(lines[2].str(), "  Message(s) to process : -49");
  EXPECT_EQ(lines[3].str(), "  Destination           : JAMBase");
  EXPECT_EQ(lines[4].str(), " Press ESC to cancel...");
  EXPECT_EQ(SettingsBlock(1, 1, 10, 0)[1].str(), "  Direction             : Forward");
  EXPECT_EQ(SettingsBlock(1, 1, 10, 0)[3].str(), "  Destination           : MsgNumber");
  EXPECT_EQ(SettingsBlock(1, 1, 10, 1)[3].str(), "  Destination           : Text");
}

TEST(RunTextsTest, SummaryAndTimeLines) {
  EXPECT_EQ(SummaryLine(0).str(), "0 message(s) found");
  EXPECT_EQ(SummaryLine(12).str(), "12 message(s) found");
  EXPECT_EQ(TimeLine(0).str(), "Time : 00:00:00");
  EXPECT_EQ(TimeLine(3 * 3600 + 4 * 60 + 5).str(), "Time : 03:04:05");
  // 90000 seconds less one day of 86400 leave 3600, one hour.
  EXPECT_EQ(TimeLine(25 * 3600).str(), "Time : 01:00:00");  // whole days are not shown
}

}  // namespace
