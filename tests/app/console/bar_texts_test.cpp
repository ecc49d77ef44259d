// The lines of the progress bar and their glyphs on a UTF-8 console, against golden bytes.
#include "app/console/bar_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "app/console/bar_glyphs.h"
#include "lib/string_helpers.h"

namespace {

TEST(BarTextsTest, ProgressAndFinalLines) {
  // 250 entries: 250 div 60 is 4, so 20 of 250 fills 5 cells.
  EXPECT_EQ(ProgressLine(250, 20, 3).str(),
            "\r" + std::string(5, '\xDB') + std::string(55, '\xB0') + " 8%, msg: 3");
  EXPECT_EQ(ProgressLine(3, 3, 0).str(), "\r" + std::string(60, '\xDB') + " 100%, msg: 0");
  EXPECT_EQ(FinalLine(250, 20).str(), "\r" + std::string(5, '\xDB') + std::string(55, '\xB0') +
                                          " 100%" + std::string(10, ' '));
  // A count of 0: total equals current, a full bar. A negative count: an empty one.
  EXPECT_EQ(FinalLine(0, 0).str(), "\r" + std::string(60, '\xDB') + " 100%" + std::string(10, ' '));
  EXPECT_EQ(FinalLine(-49, 0).str(),
            "\r" + std::string(60, '\xB0') + " 100%" + std::string(10, ' '));
  // Percentages of very large bases do not overflow.
  EXPECT_EQ(ProgressLine(2000000000, 1000000000, 7).str().substr(62), "50%, msg: 7");
}

TEST(BarTextsTest, BarGlyphsForConsole) {
  ShortStr line = ProgressLine(2, 1, 0);
  SetBarGlyphsUtf8(false);
  EXPECT_EQ(BarForConsole(line), line.str());
  SetBarGlyphsUtf8(true);
  std::string utf8 = BarForConsole(line);
  SetBarGlyphsUtf8(false);
  EXPECT_EQ(utf8, "\r" + RepeatStr(ShortStr("\xE2\x96\x88"), 30).str() +
                      RepeatStr(ShortStr("\xE2\x96\x91"), 30).str() + " 50%, msg: 0");
  // Other bytes above 127 pass unchanged.
  SetBarGlyphsUtf8(true);
  EXPECT_EQ(BarForConsole(ShortStr("\xC4\xB1")), "\xC4\xB1");
  SetBarGlyphsUtf8(false);
}

}  // namespace
