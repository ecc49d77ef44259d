// The if-blocks of a fidoconfig: expressions and the nesting of branches.
#include "app/areas/config_conditions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConfigConditionsTest, Expressions) {
  struct Case {
    const char* expression;
    bool well_formed;
    bool value;
  } const cases[] = {
      {"UNIX==UNIX", true, true},
      {"unix == UNIX", true, true},  // case-blind
      {"UNIX == OS2", true, false},
      {"UNIX != OS2", true, true},
      {"UNIX != unix", true, false},
      {"trawlex =~ traw*", true, true},
      {"trawlex =~ ?RAWLEX", true, true},
      {"trawlex =~ hpt", true, false},
      {"trawlex !~ hpt*", true, true},
      {"not UNIX == UNIX", true, false},
      {"NOT UNIX == OS2", true, true},
      {"\"a b\" == \"A B\"", true, true},  // quotes removed, blanks kept
      {" == ", true, true},                // two empty values are equal
      {"== x", true, false},
      {"UNIX", false, false},  // no operator
      {"", false, false},
  };
  for (const Case& c : cases) {
    bool value = !c.value;
    EXPECT_EQ(EvaluateCondition(c.expression, &value), c.well_formed) << c.expression;
    EXPECT_EQ(value, c.value) << c.expression;
  }
}

// Each step is one keyword with its value; the string records Active() after each.
std::string Trace(const std::string& steps) {
  ConfigConditions conditions;
  std::string trace;
  for (size_t i = 0; i < steps.size(); ++i) {
    char step = steps[i];
    bool ok = true;
    switch (step) {
      case 'T':
        conditions.If(true);
        break;
      case 'F':
        conditions.If(false);
        break;
      case 't':
        ok = conditions.ElseIf(true);
        break;
      case 'f':
        ok = conditions.ElseIf(false);
        break;
      case 'e':
        ok = conditions.Else();
        break;
      case '.':
        ok = conditions.EndIf();
        break;
    }
    trace += ok ? (conditions.Active() ? '1' : '0') : '!';
  }
  return trace;
}

TEST(ConfigConditionsTest, Branches) {
  struct Case {
    const char* steps;  // T/F if, t/f elseif, e else, . endif
    const char* trace;  // active after each step, ! where the step was refused
  } const cases[] = {
      {"Te.", "101"},       {"Fe.", "011"}, {"Fte.", "0101"},
      {"Tte.", "1001"},                  // a later true branch is not taken after a taken one
      {"Fftte.", "001001"},              // only the first true branch
      {"FTe.e.", "000011"},              // inside an inactive block nothing is active
      {"TFe..", "10111"},   {"e", "!"},  // else without if
      {".", "!"},           {"t", "!"},     {"Tee", "10!"},  // a second else
      {"Fet", "01!"},                                        // elseif after else
      {"TF.T.", "10111"},
  };
  for (const Case& c : cases) EXPECT_EQ(Trace(c.steps), c.trace) << c.steps;
}

}  // namespace
