// The program run of the built binary: the settings block, the progress and final lines, the
// summary, the range options, running numbers, the /IF list and the exit codes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

const char kVeraOrBinkd[] = "FROM(\"vera\")|SUBJ(\"binkd\")\n";
const std::string kFull = "\xDB";
const std::string kEmpty = "\xB0";

std::string Settings(const std::string& start, const std::string& direction,
                     const std::string& count, const std::string& destination) {
  return "Trawlex v0.05/DOS\n"
         "  Start message         : " +
         start +
         "\n"
         "  Direction             : " +
         direction +
         "\n"
         "  Message(s) to process : " +
         count +
         "\n"
         "  Destination           : " +
         destination +
         "\n"
         " Press ESC to cancel...\n";
}

// A bar of 60 cells with the first full ones.
std::string Bar(int full) {
  return Repeat(kFull, full) + Repeat(kEmpty, 60 - full);
}

TEST(ScanTest, ConsoleOfAWholeRun) {
  SampleRun run = MakeSampleRun();
  // The console goes into a pipe: the bar is asked for, and its bytes are the old ones.
  RunResult r = RunTrawlex({"--progress=always", "/BF" + run.base, "/SF" + run.Script(kVeraOrBinkd),
                            "/RI" + run.Path("found.idx")});
  EXPECT_EQ(r.exit_code, 1);
  bool time_line = false;
  // Fewer than 60 records: the line is drawn at every entry, with the matches before it.
  EXPECT_EQ(WithoutTimeLine(r.out, &time_line), Settings("1", "Forward", "5", "MsgNumber") +  //
                                                    "\r" + Bar(12) + " 20%, msg: 0" +         //
                                                    "\r" + Bar(24) + " 40%, msg: 1" +         //
                                                    "\r" + Bar(36) + " 60%, msg: 1" +         //
                                                    "\r" + Bar(48) + " 80%, msg: 1" +         //
                                                    "\r" + Bar(60) + " 100%, msg: 1" +        //
                                                    "\r" + Bar(60) + " 100%" + Repeat(" ", 10) +
                                                    "\n" + "2 message(s) found\n");
  EXPECT_TRUE(time_line);
}

TEST(ScanTest, SettingsAndSummaryLines) {
  SampleRun run = MakeSampleRun();
  std::string script = run.Script(kVeraOrBinkd);
  struct Case {
    std::vector<std::string> options;
    int exit_code;
    std::string out;
  } cases[] = {
      {{"/NP"}, 1, Settings("1", "Forward", "5", "MsgNumber") + "\n2 message(s) found\n"},
      {{"/NP", "/BACK"}, 1, Settings("5", "Backward", "5", "MsgNumber") + "\n2 message(s) found\n"},
      {{"/NP", "/START", "3"},
       1,
       Settings("3", "Forward", "3", "MsgNumber") + "\n1 message(s) found\n"},
      {{"/NP", "/START3", "/BACK"},
       1,
       Settings("3", "Backward", "3", "MsgNumber") + "\n1 message(s) found\n"},
      {{"/NP", "/MSG2"}, 1, Settings("1", "Forward", "2", "MsgNumber") + "\n1 message(s) found\n"},
      // Past the end: a negative count, nothing visited, an empty bar.
      {{"/START300"},
       0,
       Settings("300", "Forward", "-294", "MsgNumber") + "\r" + Bar(0) + " 100%" + Repeat(" ", 10) +
           "\n0 message(s) found\n"},
      // A count of 0: a full bar.
      {{"/MSG0"},
       0,
       Settings("1", "Forward", "0", "MsgNumber") + "\r" + Bar(60) + " 100%" + Repeat(" ", 10) +
           "\n0 message(s) found\n"},
      // /MAX 1: the scan stops at the first match; the bar shows how far it got.
      {{"/MAX", "1"},
       1,
       Settings("1", "Forward", "5", "MsgNumber") + "\r" + Bar(12) + " 20%, msg: 0" + "\r" +
           Bar(12) + " 100%" + Repeat(" ", 10) + "\n1 message(s) found\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--progress=always", "/BF" + run.base, "/SF" + script,
                                     "/RI" + run.Path("x.idx"), "/NA"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << testing::PrintToString(c.options);
    EXPECT_EQ(WithoutTimeLine(r.out), c.out) << testing::PrintToString(c.options);
  }
}

TEST(ScanTest, DestinationLinesAndTheFirstOutputWins) {
  SampleRun run = MakeSampleRun();
  std::string script = run.Script(kVeraOrBinkd);
  struct Case {
    std::vector<std::string> outputs;
    std::string destination;
  } cases[] = {
      {{"/RF" + run.Path("a.txt")}, "Text"},
      {{"/RJ" + run.Path("jam")}, "JAMBase"},
      {{"/RJ" + run.Path("jam2"), "/RI" + run.Path("b.idx")}, "MsgNumber"},
      {{"/RJ" + run.Path("jam3"), "/RF" + run.Path("c.txt")}, "Text"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"/BF" + run.base, "/SF" + script, "/NP"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(WithoutTimeLine(r.out),
              Settings("1", "Forward", "5", c.destination) + "\n2 message(s) found\n");
  }
  EXPECT_TRUE(FileExists(run.Path("b.idx")));
  EXPECT_FALSE(FileExists(run.Path("jam2.JHR")));
  EXPECT_FALSE(FileExists(run.Path("jam3.JHR")));
}

// Running numbers count the present messages from the start position on, in both directions.
TEST(ScanTest, RunningNumbers) {
  SampleRun run = MakeSampleRun();
  std::string script = run.Script(kVeraOrBinkd);
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> numbers;
  } cases[] = {
      {{}, {"1 of 3", "3 of 3"}},
      {{"/BACK"}, {"5 of 3", "7 of 3"}},
      // From 2 backward over 4 positions: 2, 1, 0, -1; the last two count as entries only.
      {{"/BACK", "/START2", "/MSG4"}, {"3 of 3"}},
  };
  for (const Case& c : cases) {
    std::string out = run.Path("found.txt");
    std::vector<std::string> args = {"/BF" + run.base, "/SF" + script, "/RF" + out, "/NA", "/NM"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunTrawlex(args);
    std::string text = ReadWholeFile(out);
    std::vector<std::string> numbers;
    for (size_t at = text.find("Msg  : "); at != std::string::npos;
         at = text.find("Msg  : ", at + 1)) {
      numbers.push_back(text.substr(at + 7, text.find("\r\n", at) - at - 7));
    }
    EXPECT_EQ(numbers, c.numbers) << testing::PrintToString(c.options);
  }
}

TEST(ScanTest, ListFiles) {
  SampleRun run = MakeSampleRun();
  std::string script = run.Script("BODY(\"hello\")|FROM(\"oskar\")\n");
  struct Case {
    std::string list;
    std::vector<std::string> options;
    std::string found;
  } cases[] = {
      // Visited in list order whatever the direction; junk after a number is ignored; empty
      // lines, LF-only lines and blanks are skipped.
      {"4\r\n0 first message\n\n   \t\n1\r\n\r\n\r\n", {"/BACK"}, "4\r\n0\r\n1\r\n"},
      {"$4\n+0\n", {}, "4\r\n0\r\n"},
      // Numbers outside the index are entries read as deleted.
      {"-1\r\n99\r\n2\r\n3\r\n0\r\n", {}, "0\r\n"},
      // The count caps the entries read; byte 26 ends the list.
      {"4\r\n0\r\n1\r\n", {"/MSG2"}, "4\r\n0\r\n"},
      {"4\r\n\x1a"
       "0\r\n",
       {},
       "4\r\n"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    std::string list = run.Path("list.txt");
    WriteWholeFile(list, c.list);
    std::string out = run.Path("found.idx");
    std::vector<std::string> args = {"/BF" + run.base, "/SF" + script, "/RI" + out, "/NA", "/NM",
                                     "/IF" + list};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, c.found.empty() ? 0 : 1) << testing::PrintToString(c.list);
    EXPECT_EQ(ReadWholeFile(out), c.found) << testing::PrintToString(c.list);
  }
}

// A list that cannot be opened is a failure, never "nothing found": the run stops before the
// output is opened (an existing result is left as it was, even with /NA), with the DOS-style
// code of the reason.
TEST(ScanTest, AListFileThatCannotBeOpenedStopsTheRun) {
  SampleRun run = MakeSampleRun();
  mkdir(run.Path("folder").c_str(), 0755);
  struct Case {
    std::string list;
    int exit_code;
    std::string reason;
  } cases[] = {
      {run.Path("missing.lst"), 2, "file not found"},
      {run.Path("no/such/dir/list.lst"), 3, "path not found"},
      {run.Path("folder"), 5, "is a directory"},
  };
  for (const Case& c : cases) {
    WriteWholeFile(run.Path("found.idx"), "17\r\n");
    RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + run.Script(kVeraOrBinkd),
                              "/RI" + run.Path("found.idx"), "/IF" + c.list, "/NA"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.list;
    EXPECT_EQ(r.out, "Trawlex v0.05/DOS\n") << c.list;
    EXPECT_EQ(r.err, c.list + " can't be opened (" + c.reason + ")\n") << c.list;
    EXPECT_EQ(ReadWholeFile(run.Path("found.idx")), "17\r\n") << c.list;
  }
}

// A halt or a run-time error in the middle of the scan ends the program at once, but what was
// found before it is in the output: a copy's base header is written back.
TEST(ScanTest, HaltsKeepTheResultsFoundBeforeThem) {
  SampleRun run = MakeSampleRun();
  std::string list = run.Path("list.txt");
  WriteWholeFile(list, "0\r\nfour\r\n");
  std::string dest = run.Path("picked");
  RunResult r = RunTrawlex(
      {"/BF" + run.base, "/SF" + run.Script(kVeraOrBinkd), "/RJ" + dest, "/IF" + list, "/NM"});
  EXPECT_EQ(r.exit_code, 106);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Runtime error 106 at read of file " + list + ".\n");
  ParsedBase copy = ReadFixtureBase(dest);
  ASSERT_TRUE(copy.ok()) << copy.problems.front();
  EXPECT_EQ(copy.active_msgs, 1u);
  EXPECT_EQ(copy.mod_counter, 1u);

  // The message after Vera's is not from her, so DATE(ARG) is reached: a script error.
  std::string out = run.Path("found.idx");
  r = RunTrawlex(
      {"/BF" + run.base, "/SF" + run.Script("FROM(\"vera\")|DATE(ARG)\n"), "/RI" + out, "/NP"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, Settings("1", "Forward", "5", "MsgNumber"));
  EXPECT_EQ(r.err, "\nArgument missed in DATE\n");
  EXPECT_EQ(ReadWholeFile(out), "0\r\n");
}

TEST(ScanTest, ExitCodes) {
  SampleRun run = MakeSampleRun();
  std::string out = run.Path("found.idx");
  struct Case {
    std::string script;
    std::string base;
    int exit_code;
    std::string err;  // with /NM nothing goes to standard output
  } cases[] = {
      {"SUBJ(\"binkd\")\n", run.base, 1, ""},
      {"SUBJ(\"nothing of the kind\")\n", run.base, 0, ""},
      {"SUBJ()\n", run.base, 3,
       "Error (string 1) :\nSUBJ()\n    ^^\ntrawlex: " + run.Path("search.scr") +
           ":1: 'SUBJ' needs an argument\n"},
      {"SUBJ(\"binkd\")\n", run.Path("missing"), 4, run.Path("missing") + ".JDT does not exist\n"},
  };
  for (const Case& c : cases) {
    RunResult r = RunTrawlex({"/BF" + c.base, "/SF" + run.Script(c.script), "/RI" + out, "/NM"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
    EXPECT_EQ(r.out, "") << c.script;
  }
  // A base that is not a JAM base.
  WriteWholeFile(run.Path("odd.JHR"), std::string(1024, 'x'));
  WriteWholeFile(run.Path("odd.JDT"), "");
  WriteWholeFile(run.Path("odd.JDX"), std::string(8, '\0'));
  RunResult r = RunTrawlex(
      {"/BF" + run.Path("odd"), "/SF" + run.Script("SUBJ(\"x\")\n"), "/RI" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.err, run.Path("odd") + " isn't a JAM base !\n");
  EXPECT_EQ(r.out, "");
  // A script file that cannot be opened is a run-time error with its DOS-style code.
  r = RunTrawlex({"/BF" + run.base, "/SF" + run.Path("missing.scr"), "/RI" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "Runtime error 2 at open of script file " + run.Path("missing.scr") +
                       " (file not found).\n");
  EXPECT_EQ(r.out, "");
}

TEST(ScanTest, ScriptFromStandardInput) {
  SampleRun run = MakeSampleRun();
  std::string out = run.Path("found.idx");
  // /SF followed by another option: an empty path, the script comes from standard input.
  RunResult r =
      RunTrawlex({"/BF", run.base, "/SF", "/RI", out, "/NM"}, "; from a pipe\nSUBJ(\"binkd\")\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadWholeFile(out), "4\r\n");
}

}  // namespace
