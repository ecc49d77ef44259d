// Tag masks: wildcard matching and the selection of --area=MASK / --area=!MASK.
#include "app/areas/area_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AreaMaskTest, WildcardMatch) {
  struct Case {
    const char* mask;
    const char* text;
    bool match;
  } const cases[] = {
      {"LINUX.TALK", "linux.talk", true},  // case-blind
      {"linux.*", "LINUX.TALK", true},
      {"linux.*", "LINUX", false},  // the dot is literal
      {"*", "", true},
      {"", "", true},
      {"", "A", false},
      {"?", "", false},
      {"?", "A", true},
      {"??", "A", false},
      {"R50.?YS*", "R50.SYSOP", true},
      {"R50.?YS*", "R50.SOFT", false},
      {"*.TALK", "LINUX.TALK", true},
      {"*.TALK", "LINUX.TALKS", false},
      {"*A*B*", "XAXXBX", true},
      {"*A*B*", "XBXXAX", false},
      {"*AB", "AAB", true},  // the star has to give back a byte
      {"A*B*C", "ABBBC", true},
      {"A*B*C", "ABBBCX", false},
      {"***", "X", true},
      {"mo?em", "MODEM", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.mask, c.text), c.match) << c.mask << " against " << c.text;
  }
}

TEST(AreaMaskTest, Selection) {
  struct Case {
    std::vector<std::string> masks;
    const char* tag;
    bool selected;
  } const cases[] = {
      {{}, "ANY.AREA", true},  // no mask: every area
      {{"LINUX.*"}, "linux.talk", true},
      {{"LINUX.*"}, "SU.GENERAL", false},
      {{"LINUX.*", "SU.*"}, "SU.GENERAL", true},  // any one of the masks
      {{"!BAD*"}, "SU.GENERAL", true},            // exclusion alone keeps the rest
      {{"!BAD*"}, "BADMAIL", false},
      {{"*", "!*.TEST"}, "SU.TEST", false},  // exclusion wins over inclusion
      {{"!*.TEST", "*"}, "SU.TEST", false},  // in either order
      {{"*", "!*.TEST"}, "SU.GENERAL", true},
      {{"LINUX.*", "!LINUX.OLD"}, "LINUX.OLD", false},
      {{"LINUX.*", "!LINUX.OLD"}, "SU.GENERAL", false},  // not included to begin with
      {{"!"}, "", false},                                // "!" leaves out only the empty tag
      {{"!"}, "A", true},
  };
  for (const Case& c : cases) {
    std::string masks;
    for (const std::string& mask : c.masks) masks += mask + " ";
    EXPECT_EQ(AreaSelected(c.tag, c.masks), c.selected) << "[" << masks << "] " << c.tag;
  }
}

}  // namespace
