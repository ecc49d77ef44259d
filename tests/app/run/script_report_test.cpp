// The script's console reports: the three lines of a script error laid out for the screen,
// the line of a term without data set, and the halts that print them.
#include "app/run/script_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/text_reader.h"
#include "script/compiled_criteria.h"
#include "script/search_script.h"
#include "support/capture_exit.h"
#include "support/temp_dir.h"

namespace {

std::string Joined(const std::vector<ShortStr>& lines) {
  std::string out;
  for (const ShortStr& line : lines) out += line.str() + "\n";
  return out;
}

ScriptFault Fault(int32_t line_no, const std::string& text, int start, int length) {
  ScriptFault f;
  f.line_no = line_no;
  f.text = text;
  f.start = start;
  f.length = length;
  return f;
}

// The line as it is while the marks end by column 75 and it fits 76 columns; past that, the
// 75 bytes up to the end of the marks between "< " and " >", or its first 76 bytes and " >".
TEST(ScriptReportTest, ErrorLines) {
  const std::string s76(76, 'S'), s77(77, 'S'), s100 = std::string(50, 'A') + std::string(50, 'B');
  struct Case {
    ScriptFault fault;
    std::string lines;
  } cases[] = {
      {Fault(4, "FOO(X)", 1, 3), "Error (string 4) :\nFOO(X)\n^^^\n"},
      {Fault(1, "SUBJ", 1, 0), "Error (string 1) :\nSUBJ\n\n"},
      {Fault(12345, "SUBJ(X)|FROM()", 13, 2),
       "Error (string 12345) :\nSUBJ(X)|FROM()\n" + std::string(12, ' ') + "^^\n"},
      {Fault(2, s76, 70, 5),
       "Error (string 2) :\n" + s76 + "\n" + std::string(69, ' ') + "^^^^^\n"},
      {Fault(2, s77, 70, 5),
       "Error (string 2) :\n" + s76 + " >\n" + std::string(69, ' ') + "^^^^^\n"},
      {Fault(2, s100, 70, 6),
       "Error (string 2) :\n< " + s100.substr(0, 75) + " >\n" + std::string(71, ' ') + "^^^^^^\n"},
      {Fault(2, s100, 91, 10), "Error (string 2) :\n< " + s100.substr(25, 75) + " >\n" +
                                   std::string(67, ' ') + std::string(10, '^') + "\n"},
      {Fault(2, s100, 1, 100),
       "Error (string 2) :\n< " + s100.substr(25, 75) + " >\n" + std::string(77, '^') + "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Joined(ScriptErrorLines(c.fault)), c.lines) << c.fault.text.str();
  }
  ScriptFault silent = Fault(1, "", 1, 0);
  silent.reported = false;
  EXPECT_TRUE(ScriptErrorLines(silent).empty());
}

// Scripts with long lines, compiled and reported as the program shows them.
TEST(ScriptReportTest, LongScriptLinesAreShortenedForTheScreen) {
  const std::string dir = TempDir();
  // A name at column 70 of a 100-character line, 10 characters long.
  const std::string set_name(62, 'N');
  const std::string line = "SUBJ(" + set_name + ")|" + "ABCDEFGHIJ(X)" + std::string(18, 'Z');
  ASSERT_EQ(line.size(), 100u);
  const std::string early = "FOO(X)" + std::string(94, 'Z');
  const std::string wide = std::string(100, 'W') + "(X)";
  const std::string cut = std::string(300, 'V') + "(X)";
  struct Case {
    std::string script, lines;
  } cases[] = {
      {"{\nA\n} " + set_name + "\n" + line + "\n", "Error (string 4) :\n< " + line.substr(4, 75) +
                                                       " >\n" + std::string(67, ' ') +
                                                       std::string(10, '^') + "\n"},
      {early, "Error (string 1) :\n" + early.substr(0, 76) + " >\n^^^\n"},
      {wide, "Error (string 1) :\n< " + wide.substr(25, 75) + " >\n" + std::string(77, '^') + "\n"},
      {cut, "Error (string 1) :\n" + std::string(76, 'V') + " >\n\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir + "/long" + std::to_string(++n) + ".scr";
    WriteWholeFile(path, c.script);
    auto reader = TextReader::Open(path, nullptr);
    ASSERT_TRUE(reader);
    SearchScript s;
    EXPECT_EQ(s.Load(*reader).kind(), Failure::kScriptError);
    EXPECT_EQ(Joined(ScriptErrorLines(s.Fault())), c.lines) << c.script;
  }
}

TEST(ScriptReportTest, ArgumentMissedNamesTheKeyword) {
  struct Case {
    int32_t code;
    const char* line;
  } cases[] = {
      {kCodeDate, "Argument missed in DATE"},
      {kCodeNqSize, "Argument missed in NQSIZE"},
      {kCodeSubj + kWildcardOffset, "Argument missed in SUBJ"},
      {kCodeKludge + kWildcardOffset, "Argument missed in KLUDGE"},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentMissedLine(c.code).str(), c.line);
}

TEST(ScriptReportTest, HaltsPrintTheReportAndEndWithItsCode) {
  struct Case {
    std::function<void()> halt;
    int exit_code;
    std::string err;  // the report, on standard error
  } cases[] = {
      {[] { HaltArgumentMissed(kCodeFrom); }, 3, "\nArgument missed in FROM\n"},
      {[] {
         ScriptFault f = Fault(4, "FOO(X)", 1, 3);
         f.reason = "unknown keyword 'FOO'";
         HaltScriptFailure(Status(Failure::kScriptError, 3, ""), f, "mine.scr");
       },
       3, "Error (string 4) :\nFOO(X)\n^^^\ntrawlex: mine.scr:4: unknown keyword 'FOO'\n"},
      // Without a reason the three lines stand alone.
      {[] {
         HaltScriptFailure(Status(Failure::kScriptError, 3, ""), Fault(4, "FOO(X)", 1, 3), "x");
       },
       3, "Error (string 4) :\nFOO(X)\n^^^\n"},
      // The fault without a report still says what is wrong.
      {[] {
         ScriptFault silent = Fault(2, "", 1, 0);
         silent.reported = false;
         silent.reason = "nothing after '&'";
         HaltScriptFailure(Status(Failure::kScriptError, 3, ""), silent, kScriptFromStandardInput);
       },
       3, "trawlex: (standard input):2: nothing after '&'\n"},
      {[] {
         HaltScriptFailure(Status::RunError(2, "open of script file x.scr"), ScriptFault(),
                           "x.scr");
       },
       2, "Runtime error 2 at open of script file x.scr.\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = RunAndCapture(c.halt);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
