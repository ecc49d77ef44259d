// Variables of a fidoconfig: set, the environment and [NAME] expansion.
#include "app/areas/config_variables.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Pins down where a bracketed name gets its value: from a set first, then from the environment or
// a built-in name such as OS, and otherwise from nothing. The fixture gives one environment
// variable a known value and removes another before each test, so the shell that starts the tests
// cannot change the results. Each test builds its own ConfigVariables, so its sets end with it.
class ConfigVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TRAWLEX_TEST_ENV", "from-env", 1);
    unsetenv("TRAWLEX_TEST_UNSET");
  }
  void TearDown() override { unsetenv("TRAWLEX_TEST_ENV"); }
};

TEST_F(ConfigVariablesTest, Expansion) {
  ConfigVariables vars;
  ASSERT_TRUE(vars.Set("base=/var/spool/fido"));
  ASSERT_TRUE(vars.Set(" Quoted = \"a b\" "));
  ASSERT_TRUE(vars.Set("empty"));
  ASSERT_TRUE(vars.Set("TRAWLEX_TEST_ENV=from-set"));
  EXPECT_FALSE(vars.Set("=value"));
  struct Case {
    const char* line;
    const char* expanded;
  } const cases[] = {
      {"[base]/jam/linux", "/var/spool/fido/jam/linux"},
      {"[BASE]/x", "/var/spool/fido/x"},  // set names are case-blind
      {"[quoted]", "a b"},
      {"[empty]x", "x"},
      {"[TRAWLEX_TEST_ENV]", "from-set"},  // set wins over the environment
      {"[TRAWLEX_TEST_UNSET]x", "x"},      // neither: nothing
      {"[OS] [module]", "UNIX trawlex"},
      {"no brackets", "no brackets"},
      {"[unclosed", "[unclosed"},
      {"a]b", "a]b"},
      {"[[base]", ""},  // the name is "[base"
      {"[base][base]", "/var/spool/fido/var/spool/fido"},
      {"[]", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vars.Expand(c.line), c.expanded) << c.line;
}

TEST_F(ConfigVariablesTest, EnvironmentAndDefined) {
  ConfigVariables vars;
  EXPECT_EQ(vars.Expand("[TRAWLEX_TEST_ENV]"), "from-env");
  EXPECT_TRUE(vars.Defined("TRAWLEX_TEST_ENV"));
  EXPECT_FALSE(vars.Defined("TRAWLEX_TEST_UNSET"));
  EXPECT_TRUE(vars.Defined("module"));
  // Set in upper case and asked for in lower case below: Defined ignores case for set names, as
  // Expand does.
  ASSERT_TRUE(vars.Set("TRAWLEX_TEST_UNSET=1"));
  EXPECT_TRUE(vars.Defined("trawlex_test_unset"));
  // A set never reaches the environment of the process.
  EXPECT_EQ(std::getenv("TRAWLEX_TEST_UNSET"), nullptr);
  // OS is UNIX without a set, so this shows that built-in names can be replaced too.
  ASSERT_TRUE(vars.Set("OS=OS2"));
  EXPECT_EQ(vars.Expand("[OS]"), "OS2");
}

}  // namespace
