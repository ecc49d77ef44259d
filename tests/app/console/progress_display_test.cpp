// The progress bar's decision (--progress, /NP, silent mode, a terminal or not) and its fit to
// a terminal's width, without a terminal.
#include "app/console/progress_display.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProgressDisplayTest, WhenTheBarIsDrawn) {
  struct Case {
    const char* when;
    bool np, silent, terminal, shown;
  } cases[] = {
      {"", false, false, true, true},        {"", false, false, false, false},
      {"auto", false, false, true, true},    {"auto", false, false, false, false},
      {"always", false, false, false, true}, {"never", false, false, true, false},
      {"always", true, false, true, false},  {"always", false, true, true, false},
      {"auto", false, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShowsProgress(ProgressWhenOf(c.when), c.np, c.silent, c.terminal), c.shown)
        << c.when << " /NP " << c.np << " /NM " << c.silent << " terminal " << c.terminal;
  }
}

std::string Bar(int cells, int full) {
  return std::string(static_cast<size_t>(full), '\xDB') +
         std::string(static_cast<size_t>(cells - full), '\xB0');
}

// The cells: 60 where the bar, its text (12 columns and the digits of the count, or the final
// line's 15) and a free last column fit; fewer otherwise, none at the narrowest.
TEST(ProgressDisplayTest, CellsForAWidth) {
  struct Case {
    int columns;
    int32_t count;
    int cells;
  } cases[] = {
      {0, 5, 60},        {-1, 5, 60},        {132, 5, 60},        {80, 5, 60},   {76, 5, 60},
      {75, 5, 59},       {60, 5, 44},        {40, 5, 24},         {16, 5, 0},    {1, 5, 0},
      {80, 9999999, 60}, {80, 10000000, 59}, {40, 123456789, 18}, {40, -49, 24}, {40, 0, 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutForTerminal(c.columns, c.count).cells, c.cells)
        << c.columns << " columns, count " << c.count;
  }
}

// Lines never reach the last column of a known width; where the width is unknown or the 60
// cells fit they are the old bytes.
TEST(ProgressDisplayTest, LinesForAWidth) {
  struct Case {
    int columns;
    int32_t count, done, found;
    std::string progress, final_line;
  } cases[] = {
      {0, 5, 1, 0, "\r" + Bar(60, 12) + " 20%, msg: 0",
       "\r" + Bar(60, 12) + " 100%" + std::string(10, ' ')},
      {80, 5, 5, 2, "\r" + Bar(60, 60) + " 100%, msg: 2",
       "\r" + Bar(60, 60) + " 100%" + std::string(10, ' ')},
      {40, 5, 2, 1, "\r" + Bar(24, 8) + " 40%, msg: 1",
       "\r" + Bar(24, 8) + " 100%" + std::string(10, ' ')},
      // A count of more digits leaves more room for the text, and the final line's blanks
      // reach as far.
      {40, 100000, 50000, 12345, "\r" + Bar(21, 10) + " 50%, msg: 12345",
       "\r" + Bar(21, 10) + " 100%" + std::string(13, ' ')},
      // Narrower than the text: no cells, the text cut before the last column.
      {10, 5, 1, 0, "\r 20%, msg", "\r 100%    "},
      {1, 5, 1, 0, "\r", "\r"},
      // More found than the count has digits (a list longer than the count): cut too.
      {40, 5, 5, 1234567, "\r" + Bar(24, 24) + " 100%, msg: 123",
       "\r" + Bar(24, 24) + " 100%" + std::string(10, ' ')},
      // Unknown width: never cut.
      {0, 5, 5, 1234567890, "\r" + Bar(60, 60) + " 100%, msg: 1234567890",
       "\r" + Bar(60, 60) + " 100%" + std::string(10, ' ')},
  };
  for (const Case& c : cases) {
    const BarLayout layout = LayoutForTerminal(c.columns, c.count);
    EXPECT_EQ(FittedProgressLine(layout, c.count, c.done, c.found).str(), c.progress) << c.columns;
    EXPECT_EQ(FittedFinalLine(layout, c.count, c.done).str(), c.final_line) << c.columns;
  }
}

}  // namespace
