// Fidoconfig files (with includes) against the areas and warnings read from them. Every case
// writes its files into a fresh folder; "@" in a text stands for that folder.
#include "app/areas/fidoconfig_areas.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "app/areas/config_words.h"
#include "app/areas/fidoconfig_area_line.h"
#include "app/areas/fidoconfig_reader.h"
#include "app/areas/text_lines.h"
#include "support/temp_dir.h"

namespace {

// Runs ReadFidoconfigAreas over small trees of files on disk and compares the areas, warnings or
// failure that come back. Two tables drive the parameterized tests, one for reads that succeed,
// perhaps with warnings, and one for reads that must stop. Fill puts the real folder into the
// files before they are read and into the expected texts before they are compared, so both sides
// name the same paths. The tests after the tables build their files in code, because depth, size
// or the current directory matters there. The test of area kinds needs no files and calls the line
// parser directly.
std::string Fill(const std::string& text, const std::string& dir) {
  std::string out;
  for (char c : text) {
    if (c == '@') {
      out += dir;
    } else {
      out += c;
    }
  }
  return out;
}

struct Case {
  // Becomes the last part of the gtest name, so it must be unique within its table and hold only
  // letters, digits and underscores; a blank or a dash would be refused when the tests are
  // registered.
  const char* title;
  std::vector<std::pair<std::string, std::string>> files;  // the first is the main file
  // In the order the reader meets them, with included areas at the place of their include. Rows
  // give tag, path and format only; the kind is not compared here but in ByKeyword.
  AreaList areas;
  // Compared as a whole and in order, so an empty list demands that the read gives no warning at
  // all.
  std::vector<std::string> warnings;
};

constexpr AreaFormat kJam = AreaFormat::kJam;
constexpr AreaFormat kSquish = AreaFormat::kSquish;
constexpr AreaFormat kMsg = AreaFormat::kMsg;
constexpr AreaFormat kPass = AreaFormat::kPassthrough;
constexpr AreaFormat kOther = AreaFormat::kOther;

const Case kCases[] = {
    {"AreaKinds",
     {{"config",
       "NetmailArea NetMail /fido/netmail -b Msg\n"
       "netarea Net2 /fido/net2\n"
       "BadArea BadMail /fido/bad -b JAM\n"
       "DupeArea Dupes /fido/dupes -b jam\n"
       "LocalArea Local.Sysop /fido/local -b Jam\n"
       "EchoArea LINUX.TALK /fido/linux -b Squish 2:5020/1 2:5020/2\n"
       "ECHOAREA SU.OLD Passthrough 2:5020/1\n"
       "echoarea SU.PASS /fido/su.pass -b Jam -pass\n"
       "EchoArea SU.SDM /fido/sdm -b Sdm\n"}},
     {{"NetMail", "/fido/netmail", kMsg},
      {"Net2", "/fido/net2", kSquish},  // no -b: Squish
      {"BadMail", "/fido/bad", kJam},
      {"Dupes", "/fido/dupes", kJam},
      {"Local.Sysop", "/fido/local", kJam},
      {"LINUX.TALK", "/fido/linux", kSquish},
      {"SU.OLD", "", kPass},
      {"SU.PASS", "", kPass},
      {"SU.SDM", "/fido/sdm", kOther}},
     {"trawlex: @/config:9: area SU.SDM has the unknown base type Sdm"}},
    {"OptionsWithValuesAreSkipped",
     {{"config",
       "EchoArea A1 /f/a1 -a 2:5020/1 -b Jam -g X -d \"Linux -b Squish talk\" -p 30 -$m 500\n"
       "EchoArea A2 /f/a2 -lr 10 -lw 20 -dupeCheck move -dupeHistory 14 -b Jam\n"
       "EchoArea A3 /f/a3 -scan manual -tooOld 30 -tooNew 2 -hide -nopause -b Jam\n"
       "EchoArea A4 /f/a4 -D -b -b Jam\n"      // -D takes -b as its value
       "EchoArea A5 /f/a5 -DUPECHECK -b\n"}},  // the value of -dupeCheck is -b
     {{"A1", "/f/a1", kJam},
      {"A2", "/f/a2", kJam},
      {"A3", "/f/a3", kJam},
      {"A4", "/f/a4", kJam},
      {"A5", "/f/a5", kSquish}},
     {}},
    {"EchoAreaDefaults",
     {{"config",
       "EchoArea BEFORE /f/before\n"
       "EchoAreaDefaults -b Jam -dupeCheck move\n"
       "EchoArea E1 /f/e1 2:5020/1\n"
       "EchoArea E2 /f/e2 -b Squish\n"
       "BadArea Bad /f/bad\n"
       "DupeArea Dupe /f/dupe\n"
       "NetmailArea Net /f/net\n"  // defaults are for echo, bad and dupe areas only
       "LocalArea Loc /f/loc\n"
       "EchoAreaDefaults passthrough\n"
       "EchoArea P1 /f/p1\n"
       "EchoArea P2\n"  // with a passthrough default the path may be left out
       "EchoAreaDefaults OFF\n"
       "EchoArea AFTER /f/after\n"}},
     {{"BEFORE", "/f/before", kSquish},
      {"E1", "/f/e1", kJam},
      {"E2", "/f/e2", kSquish},
      {"Bad", "/f/bad", kJam},
      {"Dupe", "/f/dupe", kJam},
      {"Net", "/f/net", kSquish},
      {"Loc", "/f/loc", kSquish},
      {"P1", "", kPass},
      {"P2", "", kPass},
      {"AFTER", "/f/after", kSquish}},
     {}},
    {"IncompleteAreaLines",
     {{"config",
       "EchoArea\n"
       "EchoArea ONLY.TAG\n"
       "EchoArea NO.PATH -b Jam\n"
       "EchoArea OK /f/ok -b Jam\n"}},
     {{"OK", "/f/ok", kJam}},
     {"trawlex: @/config:1: EchoArea without tag or path; skipped",
      "trawlex: @/config:2: EchoArea without tag or path; skipped",
      "trawlex: @/config:3: EchoArea without tag or path; skipped"}},
    {"Comments",
     {{"config",
       "# a comment line\n"
       "   # indented comment\n"
       "#EchoArea HIDDEN /f/hidden -b Jam\n"
       "EchoArea C1 /f/c1 -b Jam # the rest is a comment -b Squish\n"
       "EchoArea C#2 /f/c#2 -b Jam\n"  // no blank before: part of the word
       "EchoArea C3 /f/c3 -b Jam #no blank after: not a comment\n"
       "EchoArea C4 /f/c4 -b Jam\t#\ttabs are blanks\n"
       "EchoArea C5 /f/c5 -b Jam #\n"
       "CommentChar ;\n"
       "; now this is a comment\n"
       "# and this a line of its own\n"
       "EchoArea C6 /f/c6 -b Jam ; gone -b Squish\n"
       "EchoArea C7 /f/c7 -b Jam # stays -b Squish\n"
       "CommentChar x\n"
       "EchoArea C8 /f/c8 -b Jam ; still ;\n"}},
     {{"C1", "/f/c1", kJam},
      {"C#2", "/f/c#2", kJam},
      {"C3", "/f/c3", kJam},
      {"C4", "/f/c4", kJam},
      {"C5", "/f/c5", kJam},
      {"C6", "/f/c6", kJam},
      {"C7", "/f/c7", kSquish},
      {"C8", "/f/c8", kJam}},
     {"trawlex: @/config:14: CommentChar x ignored (one of !#$%; expected)"}},
    {"ContinuedLines",
     {{"config",
       "EchoArea LONG.ONE /f/long \\\n"
       "   -d \"a long description\" \\\n"
       "   -b Jam\n"
       "EchoArea NOT.CONT /f/nc\\\n"  // no blank before the backslash
       "EchoArea AFTER /f/after -b Jam\n"
       "EchoArea CR /f/cr \\\r\n"
       "  -b Jam\r\n"
       "EchoArea COMMENTED /f/cm \\ # a comment after the backslash\n"
       "  -b Jam\n"
       "EchoArea LAST /f/last -b Jam \\\n"}},
     {{"LONG.ONE", "/f/long", kJam},
      {"NOT.CONT", "/f/nc\\", kSquish},
      {"AFTER", "/f/after", kJam},
      {"CR", "/f/cr", kJam},
      {"COMMENTED", "/f/cm", kJam},
      {"LAST", "/f/last", kJam}},
     {}},
    {"ContinuedLineReportsItsFirstLine",
     {{"config", "\nEchoArea \\\n \\\n  \n"}},
     {},
     {"trawlex: @/config:2: EchoArea without tag or path; skipped"}},
    {"SetAndExpansion",
     {{"config",
       "set base=@/msgbase\n"
       "Set Type = Jam\n"
       "EchoArea [base]/x X -b Jam\n"  // expanded anywhere in the line
       "EchoArea LINUX [BASE]/linux -b [type]\n"
       "EchoArea OS.[OS] /f/[module] -b Jam\n"
       "EchoArea MISSING [TRAWLEX_TEST_NOT_SET]/m -b Jam\n"
       "set type=Squish\n"
       "EchoArea LATER /f/later -b [type]\n"}},
     {{"@/msgbase/x", "X", kJam},
      {"LINUX", "@/msgbase/linux", kJam},
      {"OS.UNIX", "/f/trawlex", kJam},
      {"MISSING", "/m", kJam},
      {"LATER", "/f/later", kSquish}},
     {}},
    {"Conditionals",
     {{"config",
       "set hub=yes\n"
       "ifdef hub\n"
       "  EchoArea HUB.ONLY /f/hub -b Jam\n"
       "else\n"
       "  EchoArea NOT.HUB /f/nothub -b Jam\n"
       "endif\n"
       "ifndef hub\n"
       "  EchoArea NDEF /f/ndef -b Jam\n"
       "endif\n"
       "ifdef TRAWLEX_TEST_NOT_SET\n"
       "  EchoArea ENV.UNSET /f/u -b Jam\n"
       "endif\n"
       "if [module]==hpt\n"
       "  EchoArea FOR.HPT /f/hpt -b Jam\n"
       "elseif [module] =~ traw*\n"
       "  EchoArea FOR.US /f/us -b Jam\n"
       "  if not [OS] == UNIX\n"
       "    EchoArea NOT.UNIX /f/nu -b Jam\n"
       "  elif [OS] != OS2\n"
       "    set nested=1\n"
       "  endif\n"
       "else\n"
       "  EchoArea OTHER /f/other -b Jam\n"
       "endif\n"
       "IFDEF nested\n"
       "  EchoArea NESTED /f/nested -b Jam\n"
       "ENDIF\n"
       "if [module] !~ traw*\n"
       "  include @/does-not-exist\n"  // never read in a branch not taken
       "endif\n"}},
     {{"HUB.ONLY", "/f/hub", kJam}, {"FOR.US", "/f/us", kJam}, {"NESTED", "/f/nested", kJam}},
     {}},
    {"MisplacedConditionals",
     {{"config",
       "endif\n"
       "else\n"
       "elseif a==a\n"
       "if a\n"
       "EchoArea SKIPPED /f/s -b Jam\n"
       "endif\n"
       "if a==a\n"
       "EchoArea OPEN /f/open -b Jam\n"}},
     {{"OPEN", "/f/open", kJam}},
     {"trawlex: @/config:1: endif without if; ignored",
      "trawlex: @/config:2: else without if; ignored",
      "trawlex: @/config:3: elseif without if; ignored",
      "trawlex: @/config:4: condition without ==, !=, =~ or !~; taken as false",
      "trawlex: @/config: if without endif"}},
    {"BackquotesAreNeverRun",
     {{"config",
       "set trawlex_cmd=`touch @/ran`\n"
       "EchoArea CMD `touch @/ran` -b Jam\n"
       "include `echo @/other`\n"
       "if `uname` == Linux\n"
       "  EchoArea IN.IF /f/inif -b Jam\n"
       "else\n"
       "  EchoArea IN.ELSE /f/inelse -b Jam\n"
       "endif\n"
       "if a == b\n"
       "elseif `uname` == Linux\n"
       "  EchoArea IN.ELSEIF /f/elseif -b Jam\n"
       "endif\n"
       "if a == b\n"
       "  EchoArea QUIET `not warned in a branch not taken`\n"
       "endif\n"
       "EchoArea [trawlex_cmd]X /f/x -b Jam\n"}},
     {{"IN.ELSE", "/f/inelse", kJam}, {"X", "/f/x", kJam}},
     {"trawlex: @/config:1: command substitution not run; line skipped",
      "trawlex: @/config:2: command substitution not run; line skipped",
      "trawlex: @/config:3: command substitution not run; line skipped",
      "trawlex: @/config:4: command substitution not run; condition taken as false",
      "trawlex: @/config:10: command substitution not run; condition taken as false"}},
    {"Includes",
     {{"config",
       "set msgbase=@/msgbase\n"
       "EchoAreaDefaults -b Jam\n"
       "include areas\n"  // found beside the including file
       "Include \"@/sub/netmail\"\n"
       "EchoArea MAIN.LAST [msgbase]/last\n"},
      {"areas",
       "# areas of the uplink\n"
       "EchoArea INC.ONE [msgbase]/one\n"
       "include sub/more\n"
       "EchoArea INC.TWO [msgbase]/two -b Squish\n"},
      {"sub/more", "EchoArea MORE [msgbase]/more\n"},
      {"sub/netmail", "NetmailArea NetMail [msgbase]/netmail -b Msg\r\n"}},
     {{"INC.ONE", "@/msgbase/one", kJam},
      {"MORE", "@/msgbase/more", kJam},
      {"INC.TWO", "@/msgbase/two", kSquish},
      {"NetMail", "@/msgbase/netmail", kMsg},
      {"MAIN.LAST", "@/msgbase/last", kJam}},
     {}},
    {"SameFileIncludedTwiceIsNoLoop",
     {{"config", "include @/common\ninclude @/common\n"},
      {"common", "EchoArea COMMON /f/common -b Jam\n"}},
     {{"COMMON", "/f/common", kJam}, {"COMMON", "/f/common", kJam}},
     {}},
    {"EmptyIncludeName",
     {{"config", "include\nEchoArea A /f/a\n"}},
     {{"A", "/f/a", kSquish}},
     {"trawlex: @/config:1: include without a file name; ignored"}},
};

// gtest finds this by argument lookup, so it has to stay in the namespace of Case. Without it a
// failing case would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.title;
}

class FidoconfigAreasTest : public ::testing::TestWithParam<Case> {};

TEST_P(FidoconfigAreasTest, Areas) {
  const Case& c = GetParam();
  std::string dir = TempDir();
  // Made before the files are written, because Includes puts two of its files there. A row that
  // needs another subfolder needs another mkdir here.
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
  for (const auto& file : c.files) {
    ASSERT_TRUE(WriteWholeFile(dir + "/" + file.first, Fill(file.second, dir)));
  }
  AreaList areas;
  std::vector<std::string> warnings;
  // Only the first file is handed to the reader; the others count only if an include leads to
  // them.
  Status status = ReadFidoconfigAreas(dir + "/" + c.files[0].first, &areas, &warnings);
  ASSERT_TRUE(status.ok()) << status.place();
  // A copy, because the parameter is const and its "@" marks still have to be filled in.
  AreaList expected = c.areas;
  for (Area& area : expected) {
    // Tags are filled as well as paths: the first line of SetAndExpansion has [base] where the tag
    // stands, which makes the tag "@/msgbase/x".
    area.tag = Fill(area.tag, dir);
    area.path = Fill(area.path, dir);
  }
  // Has to end the test on a mismatch, since the loop below uses one index for both lists.
  ASSERT_EQ(areas.size(), expected.size());
  for (size_t i = 0; i < areas.size(); ++i) {
    EXPECT_EQ(areas[i].tag, expected[i].tag) << i;
    EXPECT_EQ(areas[i].path, expected[i].path) << areas[i].tag;
    // Comparing the names instead of the enumerators makes a failure show readable formats.
    EXPECT_STREQ(AreaFormatName(areas[i].format), AreaFormatName(expected[i].format))
        << areas[i].tag;
  }
  std::vector<std::string> expected_warnings;
  for (const std::string& warning : c.warnings) expected_warnings.push_back(Fill(warning, dir));
  EXPECT_EQ(warnings, expected_warnings);
  // The touch commands in BackquotesAreNeverRun would create this file. access returns 0 only if
  // it is there, so any other result means that no command ran. The check follows every case, not
  // just that one.
  EXPECT_NE(::access((dir + "/ran").c_str(), F_OK), 0) << "a command was run";
}

// The names come out as Configs/FidoconfigAreasTest.Areas/Comments, so a single row can be run
// with --gtest_filter. Without the naming function the rows would be numbered, and inserting one
// would rename those after it.
INSTANTIATE_TEST_SUITE_P(Configs, FidoconfigAreasTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.title);
                         });

// The kind of mail each keyword's area holds, which a Squish or *.MSG message carries into its
// JAM attributes; the defaults of EchoAreaDefaults change the format, never the kind.
TEST(FidoconfigAreaKinds, ByKeyword) {
  struct KindCase {
    const char* line;
    AreaKind kind;
  } cases[] = {
      {"EchoArea E /f/e -b Squish", AreaKind::kEchomail},
      {"NetmailArea N /f/n -b Msg", AreaKind::kNetmail},
      {"NetArea N2 /f/n2", AreaKind::kNetmail},
      {"LocalArea L /f/l -b Jam", AreaKind::kLocal},
      {"DupeArea D /f/d", AreaKind::kEchomail},
      {"BadArea B /f/b", AreaKind::kUnknown},
      {"EchoArea P passthrough", AreaKind::kEchomail},
  };
  // Msg differs from the Squish that a line without -b gets when there are no defaults. DupeArea
  // and BadArea below have no -b, so they meet these defaults and must still keep their own kind.
  std::vector<std::string> defaults_words = {"-b", "Msg"};
  const AreaDefaults defaults = ReadAreaDefaults(defaults_words);
  for (const KindCase& c : cases) {
    std::string_view keyword, rest;
    SplitKeyword(c.line, &keyword, &rest);
    Area area;
    std::string unknown;
    // Goes straight to the parser of one area line, without the expansion, conditions and includes
    // of the reader. A line that is refused ends the test, as the kind of a half-read area would
    // prove nothing.
    ASSERT_TRUE(ReadAreaWords(SplitWords(rest), AreaKeywordOf(keyword), defaults, &area, &unknown))
        << c.line;
    EXPECT_EQ(area.kind, c.kind) << c.line;
  }
}

// For zero or a negative count the result is the empty string.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

struct FailureCase {
  const char* title;
  // One entry has to be named "config", since the test starts reading there whatever the order.
  // The name "link" is taken by the test itself.
  std::vector<std::pair<std::string, std::string>> files;
  // Tells apart failures whose place reads alike: all three failed opens say "Open of file", yet a
  // missing file gives 2, a missing folder 3 and a folder in place of a file 5.
  int code;
  // Compared in full. Loops and limits end with the file and line that led to them, while a failed
  // open names only the file it could not open.
  const char* place;
};

const FailureCase kFailures[] = {
    {"IncludesItself",
     {{"config", "EchoArea A /f/a\ninclude config\n"}},
     kIncludeLoopCode,
     "Include of file @/config within itself (@/config:2)"},
    {"LoopThroughOthers",
     {{"config", "include @/one\n"}, {"one", "\n\ninclude two\n"}, {"two", "include config\n"}},
     kIncludeLoopCode,
     "Include of file @/config within itself (@/two:1)"},
    {"LoopThroughALink",
     {{"config", "include @/link\n"}},  // the test links "link" to "config"
     kIncludeLoopCode,
     "Include of file @/link within itself (@/config:1)"},
    {"MissingInclude", {{"config", "include @/absent\n"}}, 2, "Open of file @/absent"},
    {"IncludeInMissingFolder",
     {{"config", "include @/nodir/absent\n"}},
     3,
     "Open of file @/nodir/absent"},
    {"IncludeOfAFolder", {{"config", "include @/sub\n"}}, 5, "Open of file @/sub"},
    // Runaways: a file without line ends, a variable that doubles at every set, a line made
    // long by continuations. Each stops at its bound, not when memory runs out.
    {"IncludeOfDevZero",
     {{"config", "EchoArea A /f/a\ninclude /dev/zero\n"}},
     kConfigLimitCode,
     "Line longer than 1 MiB (/dev/zero:1)"},
    {"DoublingVariable",
     {{"config", "set A=x\n" + Repeat("set A=[A][A]\n", 40)}},
     kConfigLimitCode,
     "Value longer than 1 MiB (@/config:21)"},
    {"DoublingVariableInACondition",
     {{"config", "set A=x\n" + Repeat("set A=[A][A]\n", 19) + "if [A][A][A]==x\nendif\n"}},
     kConfigLimitCode,
     "Value longer than 1 MiB (@/config:21)"},
    {"LongContinuedLine",
     {{"config", "EchoArea A /f/a\n" + Repeat(std::string(1000, 'x') + " \\\n", 1100) + "\n"}},
     kConfigLimitCode,
     "Line longer than 1 MiB (@/config:2)"},
};

// The same hook as for Case: it keeps the long generated file texts of the limit rows out of the
// failure output.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.title;
}

class FidoconfigFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FidoconfigFailureTest, Status) {
  const FailureCase& c = GetParam();
  std::string dir = TempDir();
  // IncludeOfAFolder needs this folder to exist; otherwise it would fail as a missing file and not
  // as a folder.
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
  // The link is made before config is written, which works because symlink does not ask whether
  // its target exists.
  ASSERT_EQ(::symlink((dir + "/config").c_str(), (dir + "/link").c_str()), 0);
  for (const auto& file : c.files) {
    ASSERT_TRUE(WriteWholeFile(dir + "/" + file.first, Fill(file.second, dir)));
  }
  AreaList areas;
  std::vector<std::string> warnings;
  Status status = ReadFidoconfigAreas(dir + "/config", &areas, &warnings);
  EXPECT_EQ(status.kind(), Failure::kRunError);
  EXPECT_EQ(status.code(), c.code);
  EXPECT_EQ(status.place(), Fill(c.place, dir));
  EXPECT_TRUE(areas.empty());
}

INSTANTIATE_TEST_SUITE_P(Configs, FidoconfigFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.title);
                         });

// A chain of includes far deeper than any real configuration is read to its end: the files
// being read are kept on a stack of the reader's own, not on the call stack.
TEST(FidoconfigIncludeTest, ADeepChainOfIncludes) {
  const std::string dir = TempDir();
  // Has to stay small enough for all the files together to fit the 16 MiB bound tested below; a
  // far larger depth would meet that bound and no longer test the nesting.
  constexpr int kDepth = 15000;
  for (int k = 0; k < kDepth; ++k) {
    // Each file includes the next one, and the last, f14999, holds the area DEEP instead, so the
    // chain ends without a loop.
    const std::string next = k + 1 < kDepth ? "include " + dir + "/f" + std::to_string(k + 1) + "\n"
                                            : "EchoArea DEEP /f/deep\n";
    ASSERT_TRUE(WriteWholeFile(dir + "/f" + std::to_string(k),
                               "EchoArea A" + std::to_string(k) + " /f/a\n" + next));
  }
  AreaList areas;
  std::vector<std::string> warnings;
  Status status = ReadFidoconfigAreas(dir + "/f0", &areas, &warnings);
  ASSERT_TRUE(status.ok()) << status.place();
  // One area from each of the 15000 files, and DEEP from the last: 15001.
  ASSERT_EQ(areas.size(), size_t{kDepth} + 1);
  // Each file names its own area before its include, so the outermost file comes first and the
  // innermost last.
  EXPECT_EQ(areas.front().tag, "A0");
  EXPECT_EQ(areas.back().tag, "DEEP");
  EXPECT_TRUE(warnings.empty());
}

// What all files of a list hold together is bounded too: sixteen includes of a file of
// 1 MiB (comments only) pass it.
TEST(FidoconfigIncludeTest, TheWholeListIsBounded) {
  const std::string dir = TempDir();
  // A line is "#", 1022 letters and the line end, 1024 bytes, and 1024 of them make exactly 1 MiB.
  // Short lines keep the separate bound of 1 MiB for one line out of play.
  ASSERT_TRUE(WriteWholeFile(dir + "/big", Repeat("#" + std::string(1022, 'c') + "\n", 1024)));
  ASSERT_TRUE(WriteWholeFile(dir + "/config",
                             Repeat("include " + dir + "/big\n", 15) + "EchoArea A /f/a\n"));
  AreaList areas;
  std::vector<std::string> warnings;
  // Fifteen copies come to 15 MiB, which leaves room for the text of config. The same file read
  // again and again is neither a loop nor too much by itself.
  EXPECT_TRUE(ReadFidoconfigAreas(dir + "/config", &areas, &warnings).ok());
  EXPECT_EQ(areas.size(), 1u);
  // Sixteen copies alone are exactly 16 MiB, and the include lines of config come on top of that.
  ASSERT_TRUE(WriteWholeFile(dir + "/config", Repeat("include " + dir + "/big\n", 16)));
  Status status = ReadFidoconfigAreas(dir + "/config", &areas, &warnings);
  EXPECT_EQ(status.code(), kConfigLimitCode);
  // rfind from position 0 can only match at the very start, so this is a test for the prefix. The
  // line number after the colon is left open.
  EXPECT_EQ(status.place().rfind("Area list larger than 16 MiB (" + dir + "/big:", 0), 0u)
      << status.place();
  // What the lines make counts as well: a warning for each of a million short lines, each
  // naming a file of a long name, would be gigabytes.
  const std::string long_name = dir + "/" + std::string(200, 'n');
  // The text is 600,000 times 8 bytes, 4.8 million, well below the bound, so only the warnings can
  // pass it. With a name of over 200 bytes in each, fewer than 84,000 of them fit into 16 MiB.
  ASSERT_TRUE(WriteWholeFile(long_name, Repeat("include\n", 600000)));
  ASSERT_TRUE(WriteWholeFile(dir + "/config", "include " + long_name + "\n"));
  warnings.clear();
  status = ReadFidoconfigAreas(dir + "/config", &areas, &warnings);
  EXPECT_EQ(status.code(), kConfigLimitCode);
  EXPECT_EQ(status.place().rfind("Area list larger than 16 MiB (" + long_name + ":", 0), 0u)
      << status.place();
}

// A relative include name is first taken from the current directory, as the tosser does.
TEST(FidoconfigIncludeTest, CurrentDirectoryBeforeIncludingFolder) {
  // Both folders hold a file called areas, with different tags, so the tag that comes back tells
  // which of the two was read.
  std::string dir = TempDir();
  std::string work = TempDir();
  ASSERT_TRUE(WriteWholeFile(dir + "/config", "include areas\n"));
  ASSERT_TRUE(WriteWholeFile(dir + "/areas", "EchoArea BESIDE /f/beside\n"));
  ASSERT_TRUE(WriteWholeFile(work + "/areas", "EchoArea CURRENT /f/current\n"));
  char old[4096];
  // Taken before the change, as there is no other way back. getcwd gives null if the path does not
  // fit the buffer, and the test then ends with the directory untouched.
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  // The current directory belongs to the whole process, so until it is put back this affects
  // everything else that runs in it.
  ASSERT_EQ(::chdir(work.c_str()), 0);
  AreaList areas;
  std::vector<std::string> warnings;
  Status status = ReadFidoconfigAreas(dir + "/config", &areas, &warnings);
  // Comes before the checks of the result: a failed ASSERT leaves the function at once, and later
  // tests would then run in the work folder.
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_TRUE(status.ok()) << status.place();
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].tag, "CURRENT");
}

}  // namespace
