// The summary lines of a run over an area list: the areas searched are counted by format
// only when one of them is not JAM, so a run over JAM areas prints what it always printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run/area_run.h"

namespace {

std::string Lines(const std::vector<ShortStr>& lines) {
  std::string text;
  for (const ShortStr& line : lines) text += std::string(line.view()) + "\n";
  return text;
}

TEST(AreaSummaryTest, AreasSearchedByFormat) {
  constexpr BaseFormat kJam = BaseFormat::kJam, kSquish = BaseFormat::kSquish,
                       kMsg = BaseFormat::kMsgDir;
  struct Case {
    std::vector<BaseFormat> formats;
    std::vector<bool> searched;
    std::string lines;
  } cases[] = {
      {{kJam, kJam, kJam}, {true, false, true}, "2 area(s) searched\n"},
      {{}, {}, "0 area(s) searched\n"},
      {{kJam, kSquish, kMsg, kSquish, kJam},
       {true, true, true, true, true},
       "5 area(s) searched: 2 JAM, 2 Squish, 1 *.MSG\n"},
      {{kMsg, kSquish}, {true, true}, "2 area(s) searched: 1 Squish, 1 *.MSG\n"},
      {{kJam, kMsg}, {true, true}, "2 area(s) searched: 1 JAM, 1 *.MSG\n"},
      // Only the areas searched count: a Squish area that could not be read is no format of
      // the search.
      {{kJam, kSquish}, {true, false}, "1 area(s) searched\n"},
  };
  for (const Case& c : cases) {
    AreaPlan plan;
    plan.from_list = true;
    AreaTally tally(c.formats.size());
    for (size_t k = 0; k < c.formats.size(); ++k) {
      plan.areas.emplace_back();
      plan.areas.back().info.format = c.formats[k];
      if (c.searched[k]) tally.Searched(static_cast<int>(k));
    }
    EXPECT_EQ(Lines(AreaSummaryLines(plan, tally)), c.lines);
  }
}

// The lines after it stay as they are, whatever the formats searched.
TEST(AreaSummaryTest, SkippedAreasAfterTheFormats) {
  AreaPlan plan;
  plan.from_list = true;
  plan.missing = 2;
  plan.other_formats = 1;
  plan.empty.resize(3);
  AreaTally tally(2);
  for (BaseFormat format : {BaseFormat::kSquish, BaseFormat::kJam}) {
    plan.areas.emplace_back();
    plan.areas.back().info.format = format;
  }
  tally.Searched(0);
  tally.Searched(1);
  EXPECT_EQ(Lines(AreaSummaryLines(plan, tally)),
            "2 area(s) searched: 1 JAM, 1 Squish\n"
            "2 area(s) without a base yet skipped\n"
            "3 area(s) without messages skipped\n"
            "1 area(s) of other formats skipped\n");
}

}  // namespace
