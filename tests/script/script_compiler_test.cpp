// Script compiler: what a script compiles to, where its errors are, the edge cases of the line
// syntax, and malformed scripts that must end in a script error or compile, never crash.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "lib/calendar.h"
#include "script/script_evaluation.h"
#include "script/search_script.h"
#include "script_test_support.h"

namespace {

using script_test::Compile;

// Where the compile of the script failed: line number, line, first marked byte, bytes marked,
// whether it is reported at all, and what is wrong in words.
using Fault = std::tuple<int, std::string, int, int, bool, std::string>;

// The checks are EXPECT, not ASSERT, so a script that unexpectedly loads still gives back a tuple
// and the caller's comparison goes on to print it beside the expected one. Code 3 goes with the
// script error kind here; OpenScriptFileFailures sees the same number under the run-time kind, so
// both have to be checked.
Fault FaultOf(const std::string& script) {
  SearchScript s;
  const Status loaded = script_test::Load(s, script);
  EXPECT_EQ(loaded.kind(), Failure::kScriptError) << script;
  EXPECT_EQ(loaded.code(), 3) << script;
  const ScriptFault& f = s.Fault();
  return Fault(f.line_no, f.text.str(), f.start, f.length, f.reported, f.reason);
}

using Term = std::tuple<int, int, int, int>;  // Negate, Code, Arg, AndNext

// Flattens the terms into tuples, which compare with == and print in a failure message. Arg is the
// number of a data set counted from 1, 0 when nothing was given or found, and -1 for ARG inside a
// block.
std::vector<Term> Terms(const CriteriaList& list) {
  std::vector<Term> out;
  for (const Criterion& c : list) out.emplace_back(c.Negate, c.Code, c.Arg, c.AndNext);
  return out;
}

std::vector<std::string> Patterns(const DataSet& set) {
  std::vector<std::string> out;
  for (const SearchPattern& p : set.Patterns) out.push_back(p.text.str());
  return out;
}

// The index from counts from 0 while term codes count from 1, so from 24 lists the names of codes
// 25 and up, which are the script's own blocks. A from past the end gives an empty list.
std::vector<std::string> Names(const NameList& list, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t k = from; k < list.names.size(); ++k) out.push_back(list.names[k].str());
  return out;
}

// Only the date is set; the time fields keep what DateTimeRec starts with. The expected bounds
// below are therefore the start of the day.
UnixSeconds Seconds(uint16_t y, uint16_t m, uint16_t d) {
  DateTimeRec rec;
  rec.year = y;
  rec.month = m;
  rec.day = d;
  return DateTimeToSeconds(rec);
}

// One script with a comment, a text set, a range set, a block and a main expression over two
// lines. The second line of the expression is read because the first ends in a join, here &.
TEST(ScriptCompilerTest, WorkedExample) {
  SearchScript s;
  Compile(s,
          "; sysop mail of January 1997 that does not ask to unsubscribe\r\n"
          "{\r\nSYSOP\r\n\"Sysop of the node\"\r\n} NAMES\r\n"
          "[\r\n01.01.97 31.01.97\r\n] JANUARY\r\n"
          "(\r\nFROM(ARG)|TO(ARG)\r\n) PARTY\r\n"
          "PARTY(NAMES)&DATE(JANUARY)&\r\n"
          "!BODY(\"unsubscribe\")|~SUBJ(\"price*list\")\r\n");
  const CompiledCriteria& c = s.Criteria();
  // PARTY is the first block, so its code is 25, and NAMES is set 1. The wildcard form of a
  // keyword is its plain code plus 12: ~SUBJ is 6 + 12 = 18. AndNext describes the join after the
  // term, so BODY has 0 for the | that follows it.
  EXPECT_EQ(Terms(c.main),
            (std::vector<Term>{{0, 25, 1, 1}, {0, 1, 2, 1}, {1, 9, 3, 0}, {0, 18, 4, 0}}));
  ASSERT_EQ(c.blocks.size(), 1u);
  EXPECT_EQ(Terms(c.blocks[0]), (std::vector<Term>{{0, 7, -1, 0}, {0, 8, -1, 0}}));
  // A quoted literal becomes a data set with a generated name: the number of blocks compiled
  // before it, then the place of its term in the expression, from 0. BODY is term 2 after one
  // block, hence 0001_0002.
  EXPECT_EQ(Names(s.DataNames), (std::vector<std::string>{"NAMES", "JANUARY", "CMDDATA_0001_0002",
                                                          "CMDDATA_0001_0003"}));
  // The built-in keywords fill the first 24 names, the plain forms at 0 to 11 and the wildcard
  // forms at 12 to 23. The checks below hold that border in place; a keyword added in between
  // would shift the codes expected throughout these tests.
  EXPECT_EQ(Names(s.TermNames, 24), (std::vector<std::string>{"PARTY"}));
  EXPECT_EQ(Names(s.TermNames, 11).front(), "NQSIZE");
  EXPECT_EQ(Names(s.TermNames, 12).front(), "~DATE");
  ASSERT_EQ(c.sets.size(), 4u);
  const DataSet &names = c.sets[0], &january = c.sets[1];
  EXPECT_EQ(Patterns(names), (std::vector<std::string>{"SYSOP", "SYSOP OF THE NODE"}));
  // A text set has no range lines and keeps the widest bounds, 0 to the largest signed 32-bit
  // value.
  EXPECT_EQ(names.Low, 0);
  EXPECT_EQ(names.High, 2147483647);
  EXPECT_EQ(january.Low, Seconds(1997, 1, 1));
  // The upper bound is the start of 31 January, not its end; the compile does not stretch it to
  // cover the day.
  EXPECT_EQ(january.High, Seconds(1997, 1, 31));
  EXPECT_TRUE(Patterns(january).empty());
  EXPECT_EQ(Patterns(c.sets[2]), (std::vector<std::string>{"UNSUBSCRIBE"}));
  EXPECT_EQ(Patterns(c.sets[3]), (std::vector<std::string>{"PRICE*LIST"}));
  EXPECT_EQ(s.LineNo, 13);
}

// Each error kind: the line it is in and the stretch marked.
TEST(ScriptCompilerTest, ScriptErrors) {
  const std::string x_set = "{\nA\n} X\n";  // lines 1-3
  // In a Fault the marked byte counts from 1: in SUBJ(NOPE) the name starts at byte 6 and is 4
  // long. For a range section the text is the faulty word alone, not its line, so 2O in "10 2O" is
  // marked from byte 1. Comment lines and empty lines still count in the line number.
  struct Case {
    std::string script;
    Fault fault;
  } cases[] = {
      {"SUBJ\n", {1, "SUBJ", 1, 0, true, "'(' missing"}},
      {"SUBJ(X\n", {1, "SUBJ(X", 1, 0, true, "')' missing"}},
      {x_set + "SUBJ(\"a,b\n", {4, "SUBJ(\"a,b", 1, 0, true, "')' missing"}},
      {"\n; comment\n\nFOO(X)\n", {4, "FOO(X)", 1, 3, true, "unknown keyword 'FOO'"}},
      {"SUBJ(NOPE)\n", {1, "SUBJ(NOPE)", 6, 4, true, "unknown data set 'NOPE'"}},
      {x_set + "SUBJ(X)|FROM()\n", {4, "SUBJ(X)|FROM()", 13, 2, true, "'FROM' needs an argument"}},
      {x_set + "SUBJ(X,abc\n", {4, "SUBJ(X,abc", 7, 3, true, "')' missing after ','"}},
      {"[\n; c\n12:00:00\n]\n",
       {3, "12:00:00", 1, 8, true,
        "'12:00:00' is not a number (a range of dates or times takes two words)"}},
      {"[\n10 2O\n]\n", {2, "2O", 1, 2, true, "'2O' is not a number"}},
      {"[\n$\n]\n", {2, "$", 1, 1, true, "'$' is not a number"}},
      {"[\n2147483648\n]\n", {2, "2147483648", 1, 10, true, "'2147483648' is not a number"}},
      {x_set + "SUBJ(X)&&FROM(X)\n",
       {4, "SUBJ(X)&&FROM(X)", 9, 5, true, "unknown keyword '&FROM'"}},
      {x_set + "!!SUBJ(X)\n", {4, "!!SUBJ(X)", 2, 5, true, "unknown keyword '!SUBJ'"}},
      {x_set + "SUBJ (X)\n", {4, "SUBJ (X)", 1, 5, true, "unknown keyword 'SUBJ '"}},
      {x_set + "SUBJ( X )\n", {4, "SUBJ( X )", 6, 3, true, "unknown data set ' X '"}},
      {x_set + "SUBJ(X)|(X)\n", {4, "SUBJ(X)|(X)", 9, 0, true, "a keyword is missing before '('"}},
      {"(\nsubj()\n)\n", {2, "subj()", 5, 2, true, "'subj' needs an argument"}},
      // A block is looked up when used.
      {"PARTY(X)\n(\nFROM(ARG)\n) PARTY\n", {1, "PARTY(X)", 1, 5, true, "unknown keyword 'PARTY'"}},
      // Only the first 255 bytes of a line are read: the name is cut before its "(".
      {std::string(300, 'V') + "(X)", {1, std::string(255, 'V'), 1, 0, true, "'(' missing"}},
      // ISO dates: both words real dates.
      {"[\n2026-01-01 31.01.26\n]\n",
       {2, "31.01.26", 1, 8, true, "'31.01.26' is not a date of the form YYYY-MM-DD"}},
      {"[\n2026-02-29 2026-03-01\n]\n",
       {2, "2026-02-29", 1, 10, true, "'2026-02-29' is not a date of the form YYYY-MM-DD"}},
      {"[\n2026-01-01 2026-13-01\n]\n",
       {2, "2026-13-01", 1, 10, true, "'2026-13-01' is not a date of the form YYYY-MM-DD"}},
      {"[\n2026-01-01 2040-01-01\n]\n",
       {2, "2040-01-01", 1, 10, true, "'2040-01-01' is not a date of the form YYYY-MM-DD"}},
      {"[\n2026-01-01\n]\n",
       {2, "2026-01-01", 1, 10, true,
        "'2026-01-01' is not a number (a range of dates or times takes two words)"}},
      {"[\n2026-1-1 2026-1-2\n]\n", {2, "2026-1-1", 1, 8, true, "'2026-1-1' is not a number"}},
      // Nothing after a leading join: a script error without a report, but with a reason.
      {"&\n", {1, "", 1, 0, false, "nothing after '&'"}},
      {"+\n", {1, "", 1, 0, false, "nothing after '+'"}},
      {"(\n+\n)\n", {2, "", 1, 0, false, "nothing after '+'"}},
  };
  // In SUBJ(X)&&FROM(X) the first & is the join at byte 8, and the next keyword starts at byte 9
  // whatever stands there, so the unknown keyword is &FROM with 5 bytes. The same rule gives !SUBJ
  // after a first ! has been taken as the negation.
  for (const Case& c : cases) EXPECT_EQ(FaultOf(c.script), c.fault) << c.script;
}

// A failed read of the script is the reader's run-time error, whatever the compile made of
// the lines before it.
TEST(ScriptCompilerTest, AFailedReadIsTheReadersError) {
  const std::string dir = TempDir();
  Status opened;
  auto reader = TextReader::Open(dir, &opened);
  ASSERT_EQ(reader, nullptr);  // a directory is refused at open...
  EXPECT_EQ(opened.code(), 5);
  // ...so standard input is made a directory, which fails on the first read.
  std::fflush(stdout);
  // Keeps a second descriptor for the real standard input, as dup2 below replaces descriptor 0 for
  // the whole test process.
  const int saved = dup(STDIN_FILENO);
  // A directory can be opened for reading, but read on it fails, which gives an error after a
  // successful open.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  dup2(fd, STDIN_FILENO);
  close(fd);
  {
    // The inner block ends the life of the reader and the script before descriptor 0 is put back.
    std::unique_ptr<TextReader> in;
    // An empty file name stands for standard input, as the place checked below shows.
    ASSERT_TRUE(OpenScriptFile(ShortStr(), &in).ok());
    SearchScript s;
    const Status loaded = s.Load(*in);
    EXPECT_EQ(loaded.kind(), Failure::kRunError);
    // The reader still holds its error after Load, and Load must pass on that same code. An input
    // cut short by a failed read would otherwise look like a script that simply ended.
    EXPECT_EQ(loaded.code(), in->status().code());
    EXPECT_NE(loaded.code(), 0);
    EXPECT_EQ(loaded.place(), "Read of file standard input");
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
}

TEST(ScriptCompilerTest, ReadingStopsAtTheEndOfTheMainExpression) {
  SearchScript s;
  Compile(s, "{\nA\n} X\nSUBJ(X)+\nFROM(X)\n{\nB\n} Y\nFOO(bar)\n");
  EXPECT_EQ(Terms(s.Criteria().main), (std::vector<Term>{{0, 6, 1, 0}, {0, 7, 1, 0}}));
  EXPECT_EQ(s.Criteria().sets.size(), 1);
  EXPECT_EQ(s.LineNo, 5);

  // A closing brace with no open section gives no terms and also ends the reading, since FOO(bar)
  // below it would otherwise be a script error.
  SearchScript stray;
  Compile(stray, "}\nFOO(bar)\n");
  EXPECT_EQ(stray.Criteria().main.size(), 0);

  // A script without a main expression still compiles, and an empty block counts as a block.
  SearchScript sections_only;
  Compile(sections_only, "; nothing but sections\n{\nA\n}\n(\n)\n");
  EXPECT_EQ(sections_only.Criteria().main.size(), 0);
  EXPECT_EQ(sections_only.Criteria().blocks.size(), 1);
}

TEST(ScriptCompilerTest, LineSyntaxEdgeCases) {
  // The sets get the numbers 1 to 4 in the order they stand, which are the Arg values expected
  // below. The last name holds a space and is written in lower case, yet SUBJ(MY DATA) finds it.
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
  // A byte between two terms that is not & joins them as | does: Q in SUBJ(X)QFROM(Y) gives
  // AndNext 0. A single byte left over is dropped. A non-empty second argument chooses the
  // wildcard form just as ~ does, and both together still give 18, not 30. ~SUBJ() compiles with
  // Arg 0, while a plain keyword with no argument is an error unless a set has the empty name.
  for (const Case& c : cases) {
    SearchScript s;
    Compile(s, sets + c.line + "\n");
    EXPECT_EQ(Terms(s.Criteria().main), c.terms) << c.line;
  }

  // The last term keeps AndNext 1 although no term follows, so code that walks the list must stop
  // at its end and not rely on a 0 there.
  SearchScript trailing;  // an AND with nothing after it
  Compile(trailing, sets + "SUBJ(X)&");
  EXPECT_EQ(Terms(trailing.Criteria().main), (std::vector<Term>{{0, 6, 1, 1}}));
}

// Inside a block a line without a join does not end the expression as it does in the main one: the
// next line is added as if joined by |. So SUBJ(X) has AndNext 0, and FROM(Y)& has 1.
TEST(ScriptCompilerTest, BlocksJoinTheirLines) {
  SearchScript s;
  Compile(s,
          "{\nA\n} X\n{\nB\n} Y\n{\nC\n} Z\n"
          "(\nSUBJ(X)\nFROM(Y)&\nTO(Z)\n) SOME\n(\nTO(X)\n)\n(\nFROM(X)\n"
          "SOME(X)|(Y)|some()\n");
  ASSERT_EQ(s.Criteria().blocks.size(), 3);
  EXPECT_EQ(Terms(s.Criteria().blocks[0]),
            (std::vector<Term>{{0, 6, 1, 0}, {0, 7, 2, 1}, {0, 8, 3, 0}}));
  // The third block runs to the end of the file and keeps its generated name; the empty
  // name of the second block is found by an empty term name.
  EXPECT_EQ(Names(s.TermNames, 24), (std::vector<std::string>{"SOME", "", "BLOCK3"}));
  // (Y) has an empty term name and calls the second block, code 26; with no block of that name it
  // would be the error "a keyword is missing before '('". some() finds SOME in either case and,
  // unlike a plain keyword, is accepted without an argument, giving Arg 0.
  EXPECT_EQ(Terms(s.Criteria().blocks[2]),
            (std::vector<Term>{{0, 7, 1, 0}, {0, 25, 1, 0}, {0, 26, 2, 0}, {0, 25, 0, 0}}));
  // The unclosed block took in the last line too, so nothing was left for the main expression.
  EXPECT_EQ(s.Criteria().main.size(), 0);
}

// A comma or a closing bracket between quotes belongs to the text. Equal literals are not shared:
// each "Sam" makes a set of its own. A lone quote and an empty pair of quotes both give one empty
// pattern, not an empty set.
TEST(ScriptCompilerTest, QuotedLiterals) {
  SearchScript s;
  Compile(s, "(\nSUBJ(\"x\")\n)\nSUBJ(\"a,b)c\")|FROM(\"Sam\")|TO(\"Sam\")|SUBJ(\")|TO(\"\")\n");
  EXPECT_EQ(
      Names(s.DataNames),
      (std::vector<std::string>{"CMDDATA_0000_0000", "CMDDATA_0001_0000", "CMDDATA_0001_0001",
                                "CMDDATA_0001_0002", "CMDDATA_0001_0003", "CMDDATA_0001_0004"}));
  EXPECT_EQ(Patterns(s.Criteria().sets[1]), (std::vector<std::string>{"A,B)C"}));
  EXPECT_EQ(Patterns(s.Criteria().sets[2]), (std::vector<std::string>{"SAM"}));
  EXPECT_EQ(Patterns(s.Criteria().sets[3]), (std::vector<std::string>{"SAM"}));
  EXPECT_EQ(Patterns(s.Criteria().sets[4]), (std::vector<std::string>{""}));
  EXPECT_EQ(Patterns(s.Criteria().sets[5]), (std::vector<std::string>{""}));
  // TO is the third term, and its set is number 4: one from the block, then a,b)c, then the "Sam"
  // of FROM, then its own.
  EXPECT_EQ(Terms(s.Criteria().main)[2], Term(0, 8, 4, 0));
}

// Words are split at spaces and tabs. A line that starts with a quote is one pattern, and its last
// byte is dropped as the closing quote whatever it is: "abc gives AB, and a lone quote gives an
// empty pattern. A leading / is removed and keeps the ; or } after it from being read as a comment
// or as the end of the set.
TEST(ScriptCompilerTest, TextDataSets) {
  SearchScript s;
  Compile(s,
          "{\n  one two\t three  \n\"abc\n\"\n\" spaced \"\n/;not a comment\n/}\n"
          "; a comment\n}  Mixed \xa5nd\n{\nlast\n");
  ASSERT_EQ(s.Criteria().sets.size(), 2);
  EXPECT_EQ(Patterns(s.Criteria().sets[0]),
            (std::vector<std::string>{"ONE", "TWO", "THREE", "AB", "", " SPACED ", ";NOT", "A",
                                      "COMMENT", "}"}));
  // The closing name is upper-cased only (small IE becomes capital IE, not E).
  EXPECT_EQ(Names(s.DataNames), (std::vector<std::string>{"MIXED \x85ND", "DATA2"}));
  // FindName counts from 1 and gives 0 for a name that is not there. It ignores case but does not
  // treat look-alike letters as equal, so the Latin spelling below is not found.
  EXPECT_EQ(FindName("mixed \xa5nd", s.DataNames), 1);
  EXPECT_EQ(FindName("MIXED END", s.DataNames), 0);
  EXPECT_EQ(Patterns(s.Criteria().sets[1]), (std::vector<std::string>{"LAST"}));

  // Cyrillic letters that look like Latin ones become those Latin letters in a pattern, here E, P
  // and H. Set names are left out of this, as checked above.
  SearchScript folded;  // patterns are folded for the search
  Compile(folded, "{\n\xa5\xe0\xad\n}\n");
  EXPECT_EQ(Patterns(folded.Criteria().sets[0]), (std::vector<std::string>{"EPH"}));
}

TEST(ScriptCompilerTest, RangeDataSets) {
  // One word sets only the lower bound, and a later line writes over an earlier one: 10 20 and
  // then 30 leave 30 and 20. A lower bound above the upper one is accepted as it stands.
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
      // ISO dates beside d.m.y, the first word deciding the form as for the others.
      {"2026-01-01 2026-12-31", Seconds(2026, 1, 1), Seconds(2026, 12, 31)},
      {"1970-01-01 2038-01-19", 0, Seconds(2038, 1, 19)},
      {"1901-12-14 2024-02-29", Seconds(1901, 12, 14), Seconds(2024, 2, 29)},
  };
  // In x:5 25 the colon in the first word makes both words times, so 25 is 25 hours and the
  // unreadable x counts as 0. Two-digit years from 70 on fall in the 1900s and those below in the
  // 2000s; 100 is taken as written. The ISO cases from 1901-12-14 to 2038-01-19 are the first and
  // last midnights a signed 32-bit count of seconds can hold.
  for (const Case& c : cases) {
    SearchScript s;
    Compile(s, "[\n" + c.lines + "\n] when\n");
    ASSERT_EQ(s.Criteria().sets.size(), 1) << c.lines;
    DataSet set = s.Criteria().sets[0];
    EXPECT_EQ(set.Low, c.low) << c.lines;
    EXPECT_EQ(set.High, c.high) << c.lines;
    EXPECT_EQ(Names(s.DataNames), (std::vector<std::string>{"WHEN"}));
  }
}

// These parsers do not report bad words, they only compute. 65537 wraps to 1 in 16 bits and gives
// 3600 seconds, and a minus sign is kept, giving a negative time.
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
  // The unreadable year x counts as 0 and so becomes 2000.
  EXPECT_EQ(std::make_tuple(d.year, d.month, d.day), std::make_tuple(2000, 13, 40));
}

TEST(ScriptCompilerTest, LineEndsAndEmptyNames) {
  // Sections closed by a bare "}" share the empty name; an empty argument finds the first.
  SearchScript s;
  Compile(s, "{\rA\r}\r\n{\nB\n}\rSUBJ()|~FROM()\r\n");
  EXPECT_EQ(Names(s.DataNames), (std::vector<std::string>{"", ""}));
  // Both terms refer to set 1, although two sets have the empty name. ~FROM is 7 + 12 = 19.
  EXPECT_EQ(Terms(s.Criteria().main), (std::vector<Term>{{0, 6, 1, 0}, {0, 19, 1, 0}}));
  EXPECT_EQ(s.LineNo, 7);
}

TEST(ScriptCompilerTest, OpenScriptFileFailures) {
  const std::string dir = TempDir();
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {"/nonexistent_trawlex_dir/x.scr", 3},
      {dir + "/missing.scr", 2},
      {dir, 5},
  };
  // The code tells the failures apart: 3 when a directory of the path is missing, 2 when only the
  // file is, 5 when the path is itself a directory. The reader pointer must stay null in all
  // three.
  for (const Case& c : cases) {
    std::unique_ptr<TextReader> file;
    const Status opened = OpenScriptFile(c.path, &file);
    EXPECT_EQ(opened.kind(), Failure::kRunError) << c.path;
    EXPECT_EQ(opened.code(), c.code) << c.path;
    EXPECT_EQ(opened.place(), "open of script file " + c.path);
    EXPECT_EQ(file, nullptr);
  }
  std::unique_ptr<TextReader> file;
  EXPECT_TRUE(OpenScriptFile(script_test::WriteScript("SUBJ(\"x\")"), &file).ok());
  EXPECT_NE(file, nullptr);
}

// Compiles the script and evaluates it twice against one message: a script error or a
// compiled script whose evaluation ends, never a crash or a loop.
void ExpectCompileOrScriptError(const std::string& script) {
  SearchScript s;
  const Status loaded = script_test::Load(s, script);
  // A refused script must be a script error. A run-time error here would mean that the content of
  // a file was taken for a failed read.
  if (!loaded.ok()) {
    EXPECT_EQ(loaded.kind(), Failure::kScriptError) << script;
    EXPECT_EQ(loaded.code(), 3) << script;
    return;
  }
  script_test::FakeMessage m;
  // The five text fields share one text, so the text tests have something to search whichever
  // field they read.
  m.subject = m.from = m.to = m.body = m.kludges = "abc x 12";
  ScriptEvaluation evaluation(s.Criteria());
  for (int round = 0; round < 2; ++round) {
    int32_t missed = 0;
    // When an argument is missed, the evaluation must have set missed to the code of a real term,
    // so that its keyword can be named.
    if (evaluation.Evaluate(m, &missed) == ScriptEvaluation::kArgumentMissed) {
      EXPECT_STRNE(TermKeyword(missed), "") << script;
    }
  }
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
  // The fixed seed gives the same scripts in each run, so a failure can be repeated.
  std::mt19937 rng(2024);
  std::vector<std::string> scripts;
  for (int n = 0; n < 300; ++n) {
    std::string script;
    int len = 1 + static_cast<int>(rng() % 60);
    for (int k = 0; k < len; ++k) {
      // About one step in eight adds a random byte; the rest add pieces of the syntax, which get
      // further into the compiler than pure noise would.
      script += rng() % 8 == 0 ? std::string(1, static_cast<char>(rng() % 256))
                               : pieces[rng() % (sizeof pieces / sizeof *pieces)];
    }
    scripts.push_back(script);
  }
  // Lengths beyond the 255 bytes read from a line, each in a different place: brackets, quotes, a
  // word with its set name, and commas inside an argument.
  scripts.push_back(std::string(300, '(') + "\n" + std::string(300, ')'));
  scripts.push_back("SUBJ(\"" + std::string(400, '"') + ")");
  scripts.push_back("{\n" + std::string(1000, 'a') + "\n} " + std::string(1000, 'N'));
  scripts.push_back(std::string("SUBJ(") + std::string(5000, ','));
  std::string binary;
  for (int k = 0; k < 4096; ++k) binary += static_cast<char>(rng() % 256);
  scripts.push_back(binary);
  for (const std::string& script : scripts) ExpectCompileOrScriptError(script);
}

// Each round adds two sets, S and the literal of FROM, and one block. Set S of round k is
// therefore number 2k + 1, and its block has code 25 + k.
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
  EXPECT_EQ(s.Criteria().sets.size(), 6000);
  EXPECT_EQ(s.Criteria().blocks.size(), 3000);
  // S0 is set 1, and S2999 is 2 * 2999 + 1 = 5999. The literal of the last round is set 6000, at
  // index 5999 of the names.
  EXPECT_EQ(Terms(s.Criteria().main), (std::vector<Term>{{0, 25 + 2999, 1, 0}, {0, 6, 5999, 0}}));
  EXPECT_EQ(Names(s.DataNames, 5999).front(), "CMDDATA_2999_0001");
}

}  // namespace
