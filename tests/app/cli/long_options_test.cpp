// GNU long options: command lines against what is taken out, what is left for the "/"
// options, and the complaint that makes a line unusable.
#include "app/cli/long_options.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

struct Values {
  const char* name;
  Args values;  // every value in order; empty: the option is absent
};

// Rows hold usable lines only, since Reads expects an empty Error() for each of them. Lines with a
// complaint belong in the table of LongOptionsErrorTest.
struct Case {
  const char* title;
  Args args;
  Args rest;  // what is left for the "/" options
  // Options not named here go unchecked, so a row that must prove an option absent has to list it
  // with {}. The row where --charset takes "--version" as its value does this for --version.
  std::vector<Values> expect;
};

class LongOptionsTest : public ::testing::TestWithParam<Case> {};

// Parses the row's arguments once, checks the error and the remainder, then asks for each expected
// option in three ways that must agree: present or not, all values, and the single value that
// counts.
TEST_P(LongOptionsTest, Reads) {
  const Case& c = GetParam();
  LongOptions options(c.args);
  EXPECT_EQ(options.Error(), "") << c.title;
  EXPECT_EQ(options.Rest(), c.rest) << c.title;
  for (const Values& e : c.expect) {
    // An empty list and a list with one empty string differ: {} means absent, {""} means present
    // with no text, as after "--json=", a bare --areas or a flag such as -h.
    EXPECT_EQ(options.Present(e.name), !e.values.empty()) << c.title << " " << e.name;
    EXPECT_EQ(options.Values(e.name), e.values) << c.title << " " << e.name;
    // The last value wins: "--json=a" and "--json=b" give "b" here while Values() keeps both. An
    // absent option reads as "". The empty test must come first, as back() on an empty vector is
    // undefined.
    EXPECT_EQ(options.Value(e.name), e.values.empty() ? "" : e.values.back())
        << c.title << " " << e.name;
  }
}

// Rest keeps the order of the arguments not taken, including "-", "-5" and "-hx", which are not
// long options. The -- is dropped from it, and what follows stays even if it looks like a long
// option.
const Case kCases[] = {
    {"no long options leave every argument",
     {"/BF", "base", "/SFs", "-5", "-", "stray"},
     {"/BF", "base", "/SFs", "-5", "-", "stray"},
     {{"--help", {}}, {"--json", {}}}},
    {"a long option after /SF is not its path",
     {"/SF", "--json=x", "/RIres"},
     {"/SF", "/RIres"},
     {{"--json", {"x"}}}},
    {"value after = or as the next argument",
     {"--charset=koi8-r", "--msg-charset", "cp1251"},
     {},
     {{"--charset", {"koi8-r"}}, {"--msg-charset", {"cp1251"}}}},
    {"the next argument is a value even when it looks like an option",
     {"--json", "-", "--charset", "--version"},
     {},
     {{"--json", {"-"}}, {"--charset", {"--version"}}, {"--version", {}}}},
    {"empty value after =", {"--json="}, {}, {{"--json", {""}}}},
    {"value keeps further = signs", {"--area=a=b"}, {}, {{"--area", {"a=b"}}}},
    {"repeated --area keeps every value in order, --json the last",
     {"--area=fido.*", "/NP", "--area", "!fido.local", "--json=a", "--json=b"},
     {"/NP"},
     {{"--area", {"fido.*", "!fido.local"}}, {"--json", {"a", "b"}}}},
    {"--areas takes its file only after =",
     {"--areas", "/etc/fido/config", "--areas=areas.lst"},
     {"/etc/fido/config"},
     {{"--areas", {"", "areas.lst"}}}},
    {"bare --areas", {"--areas"}, {}, {{"--areas", {""}}, {"--area", {}}}},
    {"-h is --help", {"-h", "/NM"}, {"/NM"}, {{"--help", {""}}}},
    {"--progress takes one of its values, the last counts",
     {"--progress=never", "--progress", "always", "--progress=auto"},
     {},
     {{"--progress", {"never", "always", "auto"}}}},
    {"only -h itself", {"-hx", "-H", "-v"}, {"-hx", "-H", "-v"}, {{"--help", {}}}},
    {"-- ends the long options",
     {"--version", "--", "--json=x", "-h"},
     {"--json=x", "-h"},
     {{"--version", {""}}, {"--json", {}}, {"--help", {}}}},
};

// Each row runs as a test of its own, numbered by its position from 0, so a row inserted in the
// middle renumbers those after it; the title in the failure message identifies the row.
INSTANTIATE_TEST_SUITE_P(Table, LongOptionsTest, ::testing::ValuesIn(kCases));

// A line with one of these is unusable; the complaint names the first fault.
TEST(LongOptionsErrorTest, Complaints) {
  const struct {
    const char* title;
    Args args;
    // Compared as a whole, so wording and quotes count. An unrecognized option is quoted as typed,
    // with its value ('--foo=bar'); the other complaints name the option alone ('--help' for
    // "--help=yes").
    std::string error;
  } cases[] = {
      {"unknown long option", {"/BFbase", "--foo"}, "unrecognized option '--foo'"},
      {"unknown long option with a value", {"--foo=bar"}, "unrecognized option '--foo=bar'"},
      {"names are case-sensitive", {"--HELP"}, "unrecognized option '--HELP'"},
      {"names are written in full", {"--vers"}, "unrecognized option '--vers'"},
      {"three dashes", {"---help"}, "unrecognized option '---help'"},
      {"value missing at the end", {"--json"}, "option '--json' requires an argument"},
      {"value missing after other options",
       {"--area=x", "--area"},
       "option '--area' requires an argument"},
      {"flag given a value", {"--help=yes"}, "option '--help' doesn't allow an argument"},
      {"the first fault is reported",
       {"--version=1", "--foo"},
       "option '--version' doesn't allow an argument"},
      {"--progress takes only its values",
       {"--progress=sometimes"},
       "invalid argument 'sometimes' for '--progress' (valid arguments are 'auto', 'always' or "
       "'never')"},
      {"--progress values are case-sensitive",
       {"--progress", "Always"},
       "invalid argument 'Always' for '--progress' (valid arguments are 'auto', 'always' or "
       "'never')"},
      {"--progress needs a value", {"--progress"}, "option '--progress' requires an argument"},
      {"--progress with an empty value",
       {"--progress="},
       "invalid argument '' for '--progress' (valid arguments are 'auto', 'always' or 'never')"},
      {"--help does not make an unknown option usable",
       {"--help", "--foo"},
       "unrecognized option '--foo'"},
  };
  for (const auto& c : cases) {
    // Only the complaint is checked here; what Rest() or Values() return for an unusable line is
    // left open by this test.
    EXPECT_EQ(LongOptions(c.args).Error(), c.error) << c.title;
  }
}

}  // namespace
