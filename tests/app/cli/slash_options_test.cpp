// "/" option lookups: argument lists against the values the run would see.
#include "app/cli/slash_options.h"

#include <gtest/gtest.h>

#include "lib/string_helpers.h"

namespace {

struct Expect {
  const char* option;
  bool present;
  int32_t number;
  std::string text;
};

struct Case {
  const char* title;
  std::vector<std::string> args;
  std::vector<Expect> expect;
};

class SlashOptionsTest : public ::testing::TestWithParam<Case> {};

TEST_P(SlashOptionsTest, Lookups) {
  const Case& c = GetParam();
  SlashOptions line(c.args);
  for (const Expect& e : c.expect) {
    EXPECT_EQ(line.OptionPresent(e.option), e.present) << c.title << " " << e.option;
    EXPECT_EQ(line.OptionNumber(e.option), e.number) << c.title << " " << e.option;
    EXPECT_EQ(line.OptionText(e.option).str(), e.text) << c.title << " " << e.option;
  }
}

const Case kCases[] = {
    {"empty", {}, {{"/BF", false, 0, ""}, {"/NM", false, 0, ""}}},
    {"path with slashes never switches options on",
     {"/BF/var/spool/ftn/msgbase/ru.linux", "/RFout/names.txt"},
     {{"/BF", true, 0, "/var/spool/ftn/msgbase/ru.linux"},
      {"/RF", true, 0, "out/names.txt"},
      {"/MSG", false, 0, ""},
      {"/NA", false, 0, ""}}},
    {"value as the next argument",
     {"/BF", "/home/sysop/msgbase/ru.linux"},
     {{"/BF", true, 0, "/home/sysop/msgbase/ru.linux"}}},
    {"value in quotes",
     {"/BF\"/home/sysop/msgbase/ru.linux\""},
     {{"/BF", true, 0, "/home/sysop/msgbase/ru.linux"}}},
    {"quoted value keeps blanks",
     {"/RF", "\"my results.txt\""},
     {{"/RF", true, 0, "my results.txt"}}},
    {"case-blind names, typed case of values",
     {"/bf/Home/Base", "/sF", "Script.TXT"},
     {{"/BF", true, 0, "/Home/Base"}, {"/SF", true, 0, "Script.TXT"}}},
    {"flags joined in one argument", {"/NM/NP"}, {{"/NM", true, 0, ""}, {"/NP", true, 0, ""}}},
    {"number followed by an option", {"/MAX10/NP"}, {{"/MAX", true, 10, ""}, {"/NP", true, 0, ""}}},
    {"number option followed by another option",
     {"/MAX", "/NP"},
     {{"/MAX", true, 0, ""}, {"/NP", true, 0, ""}}},
    {"negative number as next argument", {"/START", "-5"}, {{"/START", true, -5, ""}}},
    {"hexadecimal number", {"/START$1F"}, {{"/START", true, 31, ""}}},
    {"junk after a number is ignored", {"/MSG12abc"}, {{"/MSG", true, 12, ""}}},
    {"no number reads as 0", {"/MAXabc"}, {{"/MAX", true, 0, ""}}},
    {"empty script path before another option",
     {"/SF", "/RIres"},
     {{"/SF", true, 0, ""}, {"/RI", true, 0, "res"}}},
    {"first occurrence counts",
     {"/START5", "/START", "7", "/BFa", "/BF", "b"},
     {{"/START", true, 5, ""}, {"/BF", true, 0, "a"}}},
    {"unknown arguments are ignored",
     {"hello", "/XYZ", "/BFbase"},
     {{"/BF", true, 0, "base"}, {"/XYZ", false, 0, ""}}},
    {"text values take slashes and blanks",
     {"/IF", "lists/a b.lst"},
     {{"/IF", true, 0, "lists/a b.lst"}}},
    {"long value cut at 255",
     {"/BF" + std::string(300, 'p')},
     {{"/BF", true, 0, std::string(255, 'p')}}},
    {"flag with junk rest", {"/BACKWARD", "/NKx"}, {{"/BACK", true, 0, ""}, {"/NK", true, 0, ""}}},
    {"option inside an argument takes the next value",
     {"/NP/SF", "s.txt"},
     {{"/NP", true, 0, ""}, {"/SF", true, 0, "s.txt"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, SlashOptionsTest, ::testing::ValuesIn(kCases));

// The arguments the run warns about: neither an option nor the value one took.
TEST(SlashOptionsIgnoredTest, Arguments) {
  using Args = std::vector<std::string>;
  const struct {
    Args args;
    Args ignored;
  } cases[] = {
      {{}, {}},
      {{"hello", "/XYZ", "/BFbase", "/MXA"}, {"hello", "/XYZ", "/MXA"}},
      {{"/BF", "/var/base", "/MAX", "10", "/SF", "s"}, {}},
      {{"/SF", "/RIres"}, {}},
      {{"/START", "-5"}, {}},
      {{"/NP", "stray"}, {"stray"}},
      {{"/MAX10", "5"}, {"5"}},
      {{"/BACKWARD", "/NP/NMx"}, {}},
      {{"/BFa", "/BF", "b", "c"}, {"c"}},
      {{"/IF", "\"/quoted list\"", "/quoted"}, {"/quoted"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SlashOptions(c.args).Ignored(), c.ignored) << testing::PrintToString(c.args);
  }
}

// A number option whose value holds no number reads as 0 (as it always has) with a warning
// that names the text not read; a value that starts with a number, or no value, is no warning.
TEST(SlashOptionsWarningsTest, NumbersReadAsZero) {
  using Args = std::vector<std::string>;
  const struct {
    Args args;
    Args warnings;
    int32_t max;
  } cases[] = {
      {{"/MAX", "two"}, {"/MAX value 'two' read as 0"}, 0},
      {{"/MAX=2"}, {"/MAX value '=2' read as 0"}, 0},
      {{"/maxabc"}, {"/MAX value 'abc' read as 0"}, 0},
      {{"/START=5", "/MSG", "x", "/MAX$"},
       {"/START value '=5' read as 0", "/MSG value 'x' read as 0", "/MAX value '$' read as 0"},
       0},
      {{"/MAX7"}, {}, 7},
      {{"/MAX", "0"}, {}, 0},
      {{"/MAX10x"}, {}, 10},     // the number in front is read
      {{"/MAX", "/NP"}, {}, 0},  // no value at all
      {{"/MAX"}, {}, 0},
      {{"/MAX5", "/MAXtwo"}, {}, 5},         // only the first occurrence counts
      {{"/MAX99999999999"}, {}, 999999999},  // refused as out of range instead
  };
  for (const auto& c : cases) {
    const SlashOptions line(c.args);
    EXPECT_EQ(line.Warnings(), c.warnings) << testing::PrintToString(c.args);
    EXPECT_EQ(line.OptionNumber("/MAX"), c.max) << testing::PrintToString(c.args);
  }
}

// Values the run refuses instead of cutting them: a text value of more than 255 bytes (quotes
// removed), a number beyond the signed 32-bit range. Only values that count are checked.
TEST(SlashOptionsProblemTest, ValuesTheRunRefuses) {
  using Args = std::vector<std::string>;
  const std::string p255(255, 'p'), p256(256, 'p');
  const struct {
    Args args;
    std::string problem;
  } cases[] = {
      {{"/BF" + p255}, ""},
      {{"/BF" + p256}, "/BF value is longer than 255 bytes"},
      {{"/RF", p256}, "/RF value is longer than 255 bytes"},
      {{"/SF\"" + p255 + "\""}, ""},  // 257 bytes, 255 without the quotes
      {{"/IF\"" + p256 + "\""}, "/IF value is longer than 255 bytes"},
      {{"/RIa", "/RI" + p256}, ""},  // the first occurrence counts
      {{"/RJ" + p256, "/RI" + p256}, "/RJ value is longer than 255 bytes"},
      {{"/START2147483647", "/MSG-2147483648", "/MAX$FFFFFFFF"}, ""},
      {{"/START4294967297"}, "/START number out of range"},
      {{"/START2147483648"}, "/START number out of range"},
      {{"/MSG", "-2147483649"}, "/MSG number out of range"},
      {{"/MAX$100000000"}, "/MAX number out of range"},
      {{"/MAX+99999999999/NP"}, "/MAX number out of range"},
      {{"/MAX 00000000000000000012"}, ""},
      {{"/MSG12abc", "/MAXabc", "/START$", "/BACK"}, ""},
      {{"/START5", "/START99999999999"}, ""},
      {{"/START99999999999", "/BF" + p256}, "/START number out of range"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SlashOptions(c.args).Problem(), c.problem) << testing::PrintToString(c.args);
  }
  // The values stay readable as before (cut), for nothing but the refusal.
  EXPECT_EQ(SlashOptions({"/BF" + p256}).OptionText("/BF").str(), p255);
  EXPECT_EQ(SlashOptions({"/START4294967297"}).OptionNumber("/START"), 429496729);
}

}  // namespace
