// The command line as one value: the "/" options see only what the long options leave.
#include "app/cli/command_line.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

// Each row asks one CommandLine about one "/" option and one long option, so it shows which side
// took an argument and what the other was left with.
TEST(CommandLineTest, SlashOptionsReadWhatTheLongOptionsLeave) {
  const struct {
    const char* title;
    Args args;
    std::string error;  // of the long options
    const char* option;
    bool present;
    std::string text;
    const char* long_option;
    // Presence is derived from this list: {} expects the option to be absent, while {""} expects
    // it given without a value, as in the --areas row.
    Args long_values;
    Args ignored;
  } cases[] = {
      {"a long option after /SF is not the script's path",
       {"/SF", "--json=x", "/RIres"},
       "",
       "/SF",
       true,
       "",
       "--json",
       {"x"},
       {}},
      {"a value taken by a long option is no \"/\" argument",
       {"--area", "/fido.*", "/BFbase"},
       "",
       "/BF",
       true,
       "base",
       "--area",
       {"/fido.*"},
       {}},
      {"--areas takes no next argument: it is ignored",
       {"--areas", "/etc/fido/config", "/BFbase"},
       "",
       "/BF",
       true,
       "base",
       "--areas",
       {""},
       {"/etc/fido/config"}},
      {"after -- every argument is for the \"/\" options",
       {"/NP", "--", "--json=x", "-h"},
       "",
       "/NP",
       true,
       "",
       "--json",
       {},
       {"--json=x", "-h"}},
      {"an unusable long option leaves the \"/\" options unread",
       {"/BFbase", "--jsn=x"},
       "unrecognized option '--jsn=x'",
       "/BF",
       false,
       "",
       "--json",
       {},
       {}},
  };
  for (const auto& c : cases) {
    const CommandLine line(c.args);
    EXPECT_EQ(line.LongOptionError(), c.error) << c.title;
    EXPECT_EQ(line.OptionPresent(c.option), c.present) << c.title;
    // The text is compared for absent options too. With --jsn=x on the line, /BF reads as absent
    // and empty although /BFbase was typed.
    EXPECT_EQ(line.OptionText(c.option).str(), c.text) << c.title;
    EXPECT_EQ(line.LongOptionPresent(c.long_option), !c.long_values.empty()) << c.title;
    EXPECT_EQ(line.LongOptionValues(c.long_option), c.long_values) << c.title;
    // In the row with --, both --json=x and -h end up here, because the "/" options know neither;
    // the -- itself is not listed.
    EXPECT_EQ(line.Ignored(), c.ignored) << c.title;
  }
}

}  // namespace
