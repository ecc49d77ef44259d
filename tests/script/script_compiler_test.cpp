// Script compiler: what a script compiles to, the error reports, the edge cases of the line
// syntax, and malformed scripts that must end in a script error or compile, never crash.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "lib/calendar.h"
#include "script/search_script.h"
#include "script_test_support.h"

namespace {

using script_test::Compile;
using script_test::CompileOnStderr;
using script_test::ConsoleToStderr;
using script_test::Exactly;

// Compiling the script halts with exit code 3 and exactly this console output.
void ExpectScriptError(const std::string& script, const std::string& output) {
  std::string path = script_test::WriteScript(script);
  EXPECT_EXIT(CompileOnStderr(path), ::testing::ExitedWithCode(3), Exactly(output)) << script;
}

using Term = std::tuple<int, int, int, int>;  // Negate, Code, Arg, AndNext

std::vector<Term> Terms(const CriteriaList& list) {
  std::vector<Term> out;
  for (int32_t k = 0; k < list.CCount(); ++k) {
    Criterion c = list.CGet(k);
    out.emplace_back(c.Negate, c.Code, c.Arg, c.AndNext);
  }
  return out;
}

std::vector<std::string> Patterns(const DataSet& set) {
  std::vector<std::string> out;
  for (int32_t k = 0; k < set.Patterns.CCount(); ++k)
    out.push_back(set.Patterns.CGet(k).text.str());
  return out;
}

std::vector<std::string> Names(const NameList& list, int32_t from = 0) {
  std::vector<std::string> out;
  for (int32_t k = from; k < list.names.CCount(); ++k) out.push_back(list.names.CGet(k).str());
  return out;
}

UnixSeconds Seconds(uint16_t y, uint16_t m, uint16_t d) {
  DateTimeRec rec;
  rec.year = y;
  rec.month = m;
  rec.day = d;
  return DateTimeToSeconds(rec);
}

TEST(ScriptCompilerTest, WorkedExample) {
  SearchScript s;
  Compile(s,
          "; sysop mail of January 1997 that does not ask to unsubscribe\r\n"
          "{\r\nSYSOP\r\n\"Sysop of the node\"\r\n} NAMES\r\n"
          "[\r\n01.01.97 31.01.97\r\n] JANUARY\r\n"
          "(\r\nFROM(ARG)|TO(ARG)\r\n) PARTY\r\n"
          "PARTY(NAMES)&DATE(JANUARY)&\r\n"
          "!BODY(\"unsubscribe\")|~SUBJ(\"price*list\")\r\n");
  EXPECT_EQ(Terms(s.MainList),
            (std::vector<Term>{{0, 25, 1, 1}, {0, 1, 2, 1}, {1, 9, 3, 0}, {0, 18, 4, 0}}));
  ASSERT_EQ(s.Blocks.CCount(), 1);
  EXPECT_EQ(Terms(s.Blocks.CGet(0)), (std::vector<Term>{{0, 7, -1, 0}, {0, 8, -1, 0}}));
  EXPECT_EQ(Names(s.DataNames), (std::vector<std::string>{"NAMES", "JANUARY", "CMDDATA_0001_0002",
                                                          "CMDDATA_0001_0003"}));
  EXPECT_EQ(Names(s.TermNames, 24), (std::vector<std::string>{"PARTY"}));
  EXPECT_EQ(Names(s.TermNames, 11).front(), "NQSIZE");
  EXPECT_EQ(Names(s.TermNames, 12).front(), "~DATE");
  ASSERT_EQ(s.DataSets.CCount(), 4);
  DataSet names = s.DataSets.CGet(0), january = s.DataSets.CGet(1);
  EXPECT_EQ(Patterns(names), (std::vector<std::string>{"SYSOP", "SYSOP OF THE NODE"}));
  EXPECT_EQ(names.Low, 0);
  EXPECT_EQ(names.High, 2147483647);
  EXPECT_EQ(january.Low, Seconds(1997, 1, 1));
  EXPECT_EQ(january.High, Seconds(1997, 1, 31));
  EXPECT_TRUE(Patterns(january).empty());
  EXPECT_EQ(Patterns(s.DataSets.CGet(2)), (std::vector<std::string>{"UNSUBSCRIBE"}));
  EXPECT_EQ(Patterns(s.DataSets.CGet(3)), (std::vector<std::string>{"PRICE*LIST"}));
  EXPECT_EQ(s.LineNo, 13);
}

// Each error kind with its three lines and exit code 3.
TEST(ScriptCompilerDeathTest, ErrorReports) {
  const std::string x_set = "{\nA\n} X\n";  // lines 1-3
  struct Case {
    std::string script, output;
  } cases[] = {
      {"SUBJ\n", "Error (string 1) :\nSUBJ\n\n"},
      {"SUBJ(X\n", "Error (string 1) :\nSUBJ(X\n\n"},
      {x_set + "SUBJ(\"a,b\n", "Error (string 4) :\nSUBJ(\"a,b\n\n"},
      {"\n; comment\n\nFOO(X)\n", "Error (string 4) :\nFOO(X)\n^^^\n"},
      {"SUBJ(NOPE)\n", "Error (string 1) :\nSUBJ(NOPE)\n     ^^^^\n"},
      {x_set + "SUBJ(X)|FROM()\n", "Error (string 4) :\nSUBJ(X)|FROM()\n            ^^\n"},
      {x_set + "SUBJ(X,abc\n", "Error (string 4) :\nSUBJ(X,abc\n      ^^^\n"},
      {"[\n; c\n12:00:00\n]\n", "Error (string 3) :\n12:00:00\n^^^^^^^^\n"},
      {"[\n10 2O\n]\n", "Error (string 2) :\n2O\n^^\n"},
      {"[\n$\n]\n", "Error (string 2) :\n$\n^\n"},
      {"[\n2147483648\n]\n", "Error (string 2) :\n2147483648\n^^^^^^^^^^\n"},
      {x_set + "SUBJ(X)&&FROM(X)\n", "Error (string 4) :\nSUBJ(X)&&FROM(X)\n        ^^^^^\n"},
      {x_set + "!!SUBJ(X)\n", "Error (string 4) :\n!!SUBJ(X)\n ^^^^^\n"},
      {x_set + "SUBJ (X)\n", "Error (string 4) :\nSUBJ (X)\n^^^^^\n"},
      {x_set + "SUBJ( X )\n", "Error (string 4) :\nSUBJ( X )\n     ^^^\n"},
      {"(\nSUBJ()\n)\n", "Error (string 2) :\nSUBJ()\n    ^^\n"},
  };
  for (const Case& c : cases) {
    ExpectScriptError(c.script, c.output);
  }
}

TEST(ScriptCompilerDeathTest, EmptyLineAfterLeadingJoinHaltsSilently) {
  for (const char* script : {"&\n", "+\n", "(\n+\n)\n"}) {
    ExpectScriptError(script, "");
  }
}

TEST(ScriptCompilerDeathTest, LongLinesAreShortenedForTheScreen) {
  // A name at column 70 of a 100-character line, 10 characters long.
  std::string set_name(62, 'N');
  std::string prefix = "SUBJ(" + set_name + ")|";  // columns 1-69
  std::string line = prefix + "ABCDEFGHIJ(X)" + std::string(18, 'Z');
  ASSERT_EQ(line.size(), 100u);
  std::string script = "{\nA\n} " + set_name + "\n" + line + "\n";
  ExpectScriptError(script, "Error (string 4) :\n< " + line.substr(4, 75) + " >\n" +
                                std::string(67, ' ') + std::string(10, '^') + "\n");

  // Marks before column 76 in a long line: its first 76 characters and " >".
  std::string early = "FOO(X)" + std::string(94, 'Z');
  ExpectScriptError(early, "Error (string 1) :\n" + early.substr(0, 76) + " >\n^^^\n");

  // A marked stretch wider than the shown text: the marks fill the shown line.
  std::string wide = std::string(100, 'W') + "(X)";
  ExpectScriptError(
      wide, "Error (string 1) :\n< " + wide.substr(25, 75) + " >\n" + std::string(77, '^') + "\n");

  // Only the first 255 characters of a line are seen: the name is cut before its "(".
  std::string cut = std::string(300, 'V') + "(X)";
  ExpectScriptError(cut, "Error (string 1) :\n" + std::string(76, 'V') + " >\n\n");
}

TEST(ScriptCompilerTest, ReadingStopsAtTheEndOfTheMainExpression) {
  SearchScript s;
  Compile(s, "{\nA\n} X\nSUBJ(X)+\nFROM(X)\n{\nB\n} Y\nFOO(bar)\n");
  EXPECT_EQ(Terms(s.MainList), (std::vector<Term>{{0, 6, 1, 0}, {0, 7, 1, 0}}));
  EXPECT_EQ(s.DataSets.CCount(), 1);
  EXPECT_EQ(s.LineNo, 5);

  SearchScript stray;
  Compile(stray, "}\nFOO(bar)\n");
  EXPECT_EQ(stray.MainList.CCount(), 0);

  SearchScript sections_only;
  Compile(sections_only, "; nothing but sections\n{\nA\n}\n(\n)\n");
  EXPECT_EQ(sections_only.MainList.CCount(), 0);
  EXPECT_EQ(sections_only.Blocks.CCount(), 1);
}

TEST(ScriptCompilerTest, LineSyntaxEdgeCases) {
  const std::string sets = "{\nA\n} X\n{\nB\n} Y\n{\nC\n} Z\n{\nD\n} my data\n";
  struct Case {
    std::string line;
    std::vector<Term> terms;
  } cases[] = {
      {"SUBJ(X)Q", {{0, 6, 1, 0}}},
      {"SUBJ(X)QFROM(Y)", {{0, 6, 1, 0}, {0, 7, 2, 0}}},
      {"&SUBJ(X)+FROM(Y)", {{0, 6, 1, 0}, {0, 7, 2, 0}}},
      {"SUBJ(X)&FROM(Y)|TO(Z)", {{0, 6, 1, 1}, {0, 7, 2, 0}, {0, 8, 3, 0}}},
      {"!subj(x)", {{1, 6, 1, 0}}},
      {"SUBJ(X,W)", {{0, 18, 1, 0}}},
      {"~SUBJ(X)", {{0, 18, 1, 0}}},
      {"SUBJ(X,)", {{0, 6, 1, 0}}},
      {"~SUBJ(X,W)", {{0, 18, 1, 0}}},
      {"~SUBJ()", {{0, 18, 0, 0}}},
      {"DATE(X,1)", {{0, 13, 1, 0}}},
      {"SUBJ(MY DATA)", {{0, 6, 4, 0}}},
      {"SUBJ(arg)", {{0, 6, -1, 0}}},
      {"X", {}},
  };
  for (const Case& c : cases) {
    SearchScript s;
    Compile(s, sets + c.line + "\n");
    EXPECT_EQ(Terms(s.MainList), c.terms) << c.line;
  }

  SearchScript trailing;  // an AND with nothing after it
  Compile(trailing, sets + "SUBJ(X)&");
  EXPECT_EQ(Terms(trailing.MainList), (std::vector<Term>{{0, 6, 1, 1}}));
}

TEST(ScriptCompilerTest, BlocksJoinTheirLines) {
  SearchScript s;
  Compile(s,
          "{\nA\n} X\n{\nB\n} Y\n{\nC\n} Z\n"
          "(\nSUBJ(X)\nFROM(Y)&\nTO(Z)\n) SOME\n(\nTO(X)\n)\n(\nFROM(X)\n"
          "SOME(X)|(Y)|some()\n");
  ASSERT_EQ(s.Blocks.CCount(), 3);
  EXPECT_EQ(Terms(s.Blocks.CGet(0)), (std::vector<Term>{{0, 6, 1, 0}, {0, 7, 2, 1}, {0, 8, 3, 0}}));
  // The third block runs to the end of the file and keeps its generated name; the empty
  // name of the second block is found by an empty term name.
  EXPECT_EQ(Names(s.TermNames, 24), (std::vector<std::string>{"SOME", "", "BLOCK3"}));
  EXPECT_EQ(Terms(s.Blocks.CGet(2)),
            (std::vector<Term>{{0, 7, 1, 0}, {0, 25, 1, 0}, {0, 26, 2, 0}, {0, 25, 0, 0}}));
  EXPECT_EQ(s.MainList.CCount(), 0);
}

TEST(ScriptCompilerDeathTest, BlockCallsNeedADefinedBlock) {
  ExpectScriptError("PARTY(X)\n(\nFROM(ARG)\n) PARTY\n", "Error (string 1) :\nPARTY(X)\n^^^^^\n");
}

TEST(ScriptCompilerTest, QuotedLiterals) {
  SearchScript s;
  Compile(s, "(\nSUBJ(\"x\")\n)\nSUBJ(\"a,b)c\")|FROM(\"Sam\")|TO(\"Sam\")|SUBJ(\")|TO(\"\")\n");
  EXPECT_EQ(
      Names(s.DataNames),
      (std::vector<std::string>{"CMDDATA_0000_0000", "CMDDATA_0001_0000", "CMDDATA_0001_0001",
                                "CMDDATA_0001_0002", "CMDDATA_0001_0003", "CMDDATA_0001_0004"}));
  EXPECT_EQ(Patterns(s.DataSets.CGet(1)), (std::vector<std::string>{"A,B)C"}));
  EXPECT_EQ(Patterns(s.DataSets.CGet(2)), (std::vector<std::string>{"SAM"}));
  EXPECT_EQ(Patterns(s.DataSets.CGet(3)), (std::vector<std::string>{"SAM"}));
  EXPECT_EQ(Patterns(s.DataSets.CGet(4)), (std::vector<std::string>{""}));
  EXPECT_EQ(Patterns(s.DataSets.CGet(5)), (std::vector<std::string>{""}));
  EXPECT_EQ(Terms(s.MainList)[2], Term(0, 8, 4, 0));
}

TEST(ScriptCompilerTest, TextDataSets) {
  SearchScript s;
  Compile(s,
          "{\n  one two\t three  \n\"abc\n\"\n\" spaced \"\n/;not a comment\n/}\n"
          "; a comment\n}  Mixed \xa5nd\n{\nlast\n");
  ASSERT_EQ(s.DataSets.CCount(), 2);
  EXPECT_EQ(Patterns(s.DataSets.CGet(0)),
            (std::vector<std::string>{"ONE", "TWO", "THREE", "AB", "", " SPACED ", ";NOT", "A",
                                      "COMMENT", "}"}));
  EXPECT_EQ(s.DataSets.CGet(0).Patterns.BlockSize(), 32);
  // The closing name is upper-cased only (small IE becomes capital IE, not E).
  EXPECT_EQ(Names(s.DataNames), (std::vector<std::string>{"MIXED \x85ND", "DATA2"}));
  EXPECT_EQ(FindName("mixed \xa5nd", s.DataNames), 1);
  EXPECT_EQ(FindName("MIXED END", s.DataNames), 0);
  EXPECT_EQ(Patterns(s.DataSets.CGet(1)), (std::vector<std::string>{"LAST"}));

  SearchScript folded;  // patterns are folded for the search
  Compile(folded, "{\n\xa5\xe0\xad\n}\n");
  EXPECT_EQ(Patterns(folded.DataSets.CGet(0)), (std::vector<std::string>{"EP\x8d"}));
}

TEST(ScriptCompilerTest, RangeDataSets) {
  struct Case {
    std::string lines;
    int32_t low, high;
  } cases[] = {
      {"1000", 1000, 2147483647},
      {"10 20\n30", 30, 20},
      {"-5 $ff", -5, 255},
      {"+7 -$1", 7, -1},
      {"17:30:00 8:5", 17 * 3600 + 30 * 60, 8 * 3600 + 5 * 60},
      {"x:5 25", 5 * 60, 25 * 3600},  // only the first word decides the form
      {"31.01.97 01.02.05", Seconds(1997, 1, 31), Seconds(2005, 2, 1)},
      {"01.02.1997 1.1.69", Seconds(1997, 2, 1), Seconds(2069, 1, 1)},
      {"1.1.70 1.1.99", Seconds(1970, 1, 1), Seconds(1999, 1, 1)},
      {"1.1.100 1.1.0", Seconds(100, 1, 1), Seconds(2000, 1, 1)},
  };
  for (const Case& c : cases) {
    SearchScript s;
    Compile(s, "[\n" + c.lines + "\n] when\n");
    ASSERT_EQ(s.DataSets.CCount(), 1) << c.lines;
    DataSet set = s.DataSets.CGet(0);
    EXPECT_EQ(set.Low, c.low) << c.lines;
    EXPECT_EQ(set.High, c.high) << c.lines;
    EXPECT_EQ(Names(s.DataNames), (std::vector<std::string>{"WHEN"}));
  }
}

TEST(ScriptCompilerTest, TimeAndDateWords) {
  EXPECT_EQ(ParseTimeOfDay("17:30:00"), 63000);
  EXPECT_EQ(ParseTimeOfDay("8:5"), 8 * 3600 + 300);
  EXPECT_EQ(ParseTimeOfDay("::7"), 7 * 3600);  // empty words are skipped by the word rule
  EXPECT_EQ(ParseTimeOfDay("65537:0"), 3600);  // taken as a 16-bit value
  EXPECT_EQ(ParseTimeOfDay("-1:00"), -3600);
  DateTimeRec d = ParseDate("31.01.97");
  EXPECT_EQ(std::make_tuple(d.year, d.month, d.day, d.hour), std::make_tuple(1997, 1, 31, 0));
  d = ParseDate("01.02.05");
  EXPECT_EQ(d.year, 2005);
  d = ParseDate("40.13.x");  // not checked against the calendar
  EXPECT_EQ(std::make_tuple(d.year, d.month, d.day), std::make_tuple(2000, 13, 40));
}

TEST(ScriptCompilerTest, LineEndsAndEmptyNames) {
  // Sections closed by a bare "}" share the empty name; an empty argument finds the first.
  SearchScript s;
  Compile(s, "{\rA\r}\r\n{\nB\n}\rSUBJ()|~FROM()\r\n");
  EXPECT_EQ(Names(s.DataNames), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(Terms(s.MainList), (std::vector<Term>{{0, 6, 1, 0}, {0, 19, 1, 0}}));
  EXPECT_EQ(s.LineNo, 7);
}

TEST(ScriptCompilerDeathTest, OpenScriptFileFailure) {
  EXPECT_EXIT(
      {
        ConsoleToStderr();
        OpenScriptFile("/nonexistent_trawlex_dir/x.scr");
      },
      ::testing::ExitedWithCode(3),
      Exactly("Runtime error 3 at open of script file /nonexistent_trawlex_dir/x.scr.\n"));
}

// Compiles and evaluates a script in a child process; gives its exit code, or -1 when it
// did not end by itself within the time limit or ended by a signal.
int CompileInChild(const std::string& script) {
  std::string path = script_test::WriteScript(script);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    alarm(20);
    SearchScript s;
    script_test::CompileFile(s, path);
    script_test::FakeMessage m;
    m.subject = m.from = m.to = m.body = m.kludges = "abc x 12";
    s.SetSource(&m);
    s.Matches();
    s.Matches();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ScriptCompilerTest, MalformedScriptsEndInAScriptErrorOrCompile) {
  const std::string pieces[] = {
      "{",      "}",
      "[",      "]",
      "(",      ")",
      "\"",     ",",
      "&",      "+",
      "|",      "!",
      "~",      "ARG",
      "SUBJ",   "~BODY",
      "DATE",   "X",
      "B",      "12:00",
      "1.1.97", "$ff",
      "-",      " ",
      "\t",     "\n",
      "\r",     "\r\n",
      ";",      "/",
      "BLOCK1", "DATA1",
      "\x1a",   std::string(1, '\0'),
      "\xff",   "\xad",
      "#*?",    "2147483648",
  };
  std::mt19937 rng(2024);
  std::vector<std::string> scripts;
  for (int n = 0; n < 300; ++n) {
    std::string script;
    int len = 1 + static_cast<int>(rng() % 60);
    for (int k = 0; k < len; ++k) {
      script += rng() % 8 == 0 ? std::string(1, static_cast<char>(rng() % 256))
                               : pieces[rng() % (sizeof pieces / sizeof *pieces)];
    }
    scripts.push_back(script);
  }
  scripts.push_back(std::string(300, '(') + "\n" + std::string(300, ')'));
  scripts.push_back("SUBJ(\"" + std::string(400, '"') + ")");
  scripts.push_back("{\n" + std::string(1000, 'a') + "\n} " + std::string(1000, 'N'));
  scripts.push_back(std::string("SUBJ(") + std::string(5000, ','));
  std::string binary;
  for (int k = 0; k < 4096; ++k) binary += static_cast<char>(rng() % 256);
  scripts.push_back(binary);
  for (const std::string& script : scripts) {
    int code = CompileInChild(script);
    EXPECT_TRUE(code == 0 || code == 3) << "exit " << code << " for script:\n" << script;
  }
}

TEST(ScriptCompilerTest, ThousandsOfNames) {
  std::string script;
  for (int k = 0; k < 3000; ++k) {
    std::string n = std::to_string(k);
    script +=
        "{\nw" + n + "\n} S" + n + "\n(\nSUBJ(S" + n + ")|FROM(\"q" + n + "\")\n) B" + n + "\n";
  }
  script += "B2999(S0)|SUBJ(S2999)";
  SearchScript s;
  Compile(s, script);
  EXPECT_EQ(s.DataSets.CCount(), 6000);
  EXPECT_EQ(s.Blocks.CCount(), 3000);
  EXPECT_EQ(Terms(s.MainList), (std::vector<Term>{{0, 25 + 2999, 1, 0}, {0, 6, 5999, 0}}));
  EXPECT_EQ(Names(s.DataNames, 5999).front(), "CMDDATA_2999_0001");
}

}  // namespace
