// The progress bar of the built program: on a terminal only as wide as the terminal (fewer
// cells when the 60 and their text do not fit), fitted again when the terminal is resized,
// and not drawn at all into a pipe or a file unless --progress=always asks for it.
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/sample_base.h"
#include "e2e/terminal_run.h"
#include "support/temp_dir.h"

namespace {

const char kVeraOrBinkd[] = "FROM(\"vera\")|SUBJ(\"binkd\")\n";
const std::string kFull = "\xDB", kEmpty = "\xB0";

const std::string kSettings =
    "Trawlex v0.05/DOS\n"
    "  Start message         : 1\n"
    "  Direction             : Forward\n"
    "  Message(s) to process : 5\n"
    "  Destination           : MsgNumber\n"
    " Press ESC to cancel...\n";
const std::string kSummary = "2 message(s) found\n";

std::string Bar(int cells, int full, const std::string& on = kFull,
                const std::string& off = kEmpty) {
  return Repeat(on, full) + Repeat(off, cells - full);
}

// The progress lines of a run over the five records of the sample base (a bar of `cells`
// cells fills cells / 5 of them per record, all of them at the end), then the final line.
std::string Bars(int cells, const std::string& on = kFull, const std::string& off = kEmpty) {
  std::string out;
  for (int k = 1; k <= 5; ++k) {
    out += "\r" + Bar(cells, k == 5 ? cells : k * (cells / 5), on, off) + " " +
           std::to_string(k * 20) + "%, msg: " + (k == 1 ? "0" : "1");
  }
  return out + "\r" + Bar(cells, cells, on, off) + " 100%" + std::string(10, ' ');
}

// The widest line the console showed, in columns (a carriage return or line end starts a new
// one; a UTF-8 character is one column).
int WidestLine(const std::string& out) {
  int widest = 0, now = 0;
  for (unsigned char c : out) {
    if (c == '\r' || c == '\n') {
      now = 0;
    } else if ((c & 0xC0) != 0x80) {
      widest = std::max(widest, ++now);
    }
  }
  return widest;
}

bool HasLocale(const char* name) {
  locale_t installed = newlocale(LC_CTYPE_MASK, name, nullptr);
  if (installed != nullptr) freelocale(installed);
  return installed != nullptr;
}

std::vector<std::string> Search(const SampleRun& run, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"/BF" + run.base, "/SF" + run.Script(kVeraOrBinkd),
                                   "/RI" + run.Path("found.idx"), "/NA"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(ProgressBarTest, TheBarFitsTheTerminal) {
  struct Case {
    int columns;
    int cells;  // 60 and the old bytes where they fit, else what leaves the text whole
    const char* locale;
  } cases[] = {
      {40, 24, "C"}, {60, 44, "C"},  {75, 59, "C"},       {76, 60, "C"},
      {80, 60, "C"}, {132, 60, "C"}, {40, 24, "C.UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, " + c.locale);
    if (!HasLocale(c.locale)) continue;  // not on this machine
    const bool utf8 = std::string(c.locale) != "C";
    SampleRun run = MakeSampleRun();
    TerminalRun term(Search(run), {false, /*output_on_terminal=*/true, c.locale, false, c.columns});
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.ExitCode(), 1);
    const std::string want = utf8 ? Bars(c.cells, "\xE2\x96\x88", "\xE2\x96\x91") : Bars(c.cells);
    EXPECT_EQ(WithoutTimeLine(term.Output()), kSettings + want + "\n" + kSummary);
    EXPECT_LT(WidestLine(term.Output()), c.columns);
  }
}

// Into a pipe or a file (cron mail, a log) the bar is not drawn unless asked for, and then with
// its old bytes; on a terminal --progress=never and /NP keep it away.
TEST(ProgressBarTest, NoBarWhereNobodyWatchesIt) {
  SampleRun run = MakeSampleRun();
  const std::string without = kSettings + "\n" + kSummary;  // as with /NP
  struct Case {
    std::vector<std::string> options;
    std::string out;
  } cases[] = {
      {{}, without},
      {{"--progress=auto"}, without},
      {{"--progress=never"}, without},
      {{"--progress=always"}, kSettings + Bars(60) + "\n" + kSummary},
      {{"--progress=always", "/NP"}, without},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const RunResult piped = RunTrawlex(Search(run, c.options));
    EXPECT_EQ(piped.exit_code, 1);
    EXPECT_EQ(WithoutTimeLine(piped.out), c.out);
    const std::string log = run.Path("console.log");
    const ChildResult filed = RunAndCapture([&] {
      setsid();
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, STDOUT_FILENO);
      ExecTrawlex(Search(run, c.options));
    });
    EXPECT_EQ(filed.exit_code, 1);
    EXPECT_EQ(WithoutTimeLine(ReadWholeFile(log)), c.out);
  }
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"--progress=never"}, {"/NP"}}) {
    TerminalRun term(Search(run, options), {false, true, "C", false, 80});
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(WithoutTimeLine(term.Output()), without) << options[0];
  }
}

// With the result on standard output the console is standard error: that stream decides.
TEST(ProgressBarTest, TheConsoleStreamDecides) {
  SampleRun run = MakeSampleRun();
  const std::vector<std::string> args = {"/BF" + run.base, "/SF" + run.Script(kVeraOrBinkd),
                                         "/RI-"};
  const std::string results = "0\r\n4\r\n";
  {
    // The results on the terminal, the console into a pipe: no bar.
    TerminalRun term(args, {false, /*output_on_terminal=*/true, "C", false, 80});
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Output(), results);
    EXPECT_EQ(WithoutTimeLine(term.ErrorOutput()), kSettings + "\n" + kSummary);
  }
  {
    // The results into a pipe, the console on a terminal of 60 columns: a bar that fits.
    TerminalRun term(args, {false, false, "C", /*errors_on_terminal=*/true, 60});
    ASSERT_TRUE(term.WaitForExit());
    EXPECT_EQ(term.Output(), results);
    EXPECT_EQ(WithoutTimeLine(term.ErrorOutput()), kSettings + Bars(44) + "\n" + kSummary);
  }
}

// A terminal made narrower during the scan (SIGWINCH) gets a narrower bar from the next line on.
TEST(ProgressBarTest, AResizedTerminalGetsTheBarFittedAgain) {
  FifoScan scan;
  TerminalRun term(scan.Args("FROM(\"vera\")\n"), {false, true, "C", false, 132});
  ASSERT_TRUE(term.WaitForKeyMode());
  scan.Entry("0\n");
  ASSERT_TRUE(term.WaitForOutput("\r" + Bar(60, 12) + " 20%, msg: 0"));
  term.Resize(40);
  scan.Entry("1\n");
  ASSERT_TRUE(term.WaitForOutput("\r" + Bar(24, 8) + " 40%, msg: 1"));
  term.Resize(132);
  scan.Entry("2\n");
  ASSERT_TRUE(term.WaitForOutput("\r" + Bar(60, 36) + " 60%, msg: 1"));
  scan.Entry("3\n4\n");  // the last of the five entries of the base ends the scan
  ASSERT_TRUE(term.WaitForExit());
  EXPECT_EQ(term.ExitCode(), 1);
  EXPECT_TRUE(term.ModeRestored());
}

}  // namespace
