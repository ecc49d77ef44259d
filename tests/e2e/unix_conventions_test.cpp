// The built program's GNU side: --help, -h and --version, unusable long options, and the
// warning about ignored arguments, each with its standard output, standard error and exit code.
#include <gtest/gtest.h>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

const char kBanner[] = "Trawlex v0.05/DOS\n";
const char kVeraOrBinkd[] = "FROM(\"vera\")|SUBJ(\"binkd\")\n";

// The usage text as the program prints it on an unusable "/" command line: the banner on
// standard output, the usage text (an error of exit code 2) on standard error.
std::string UsageText() {
  RunResult r = RunTrawlex({});
  EXPECT_EQ(r.out, kBanner);
  return r.err;
}

TEST(UnixConventionsTest, HelpIsTheUsageTextWithLongOptionsAndExitCodes) {
  const std::string usage = UsageText();
  ASSERT_FALSE(usage.empty());
  RunResult help = RunTrawlex({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.compare(0, usage.size(), usage), 0) << help.out;
  EXPECT_EQ(help.out.find("Trawlex v"), std::string::npos) << "no banner";
  for (const char* line : {"\n  --charset=NAME ",  "\n  --msg-charset=NAME ",
                           "\n  --areas[=FILE] ",  "\n  --area=MASK ",
                           "\n  --json=FILE ",     "\n  --new=FILE ",
                           "\n  --progress=WHEN ", "\n  -h, --help ",
                           "\n  --version ",       "\nexit codes are\n",
                           "\n    0  - ",          "\n    1  - ",
                           "\n    2  - ",          "\n   33  - ",
                           "\n  101  - ",          "\n  255  - ",
                           "\npaths are\n",        "\n  /BF<base> ",
                           "\n  /RI- or /RF- ",    "\n  /SF- "}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  }
  for (size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 79u) << help.out.substr(start, end - start);
  }

  // The same text whatever else the line holds: -h, silent mode, a whole search.
  const std::vector<std::vector<std::string>> same = {
      {"-h"}, {"/NM", "--help"}, {"/BFbase", "/SFs", "/RIr", "-h"}, {"--help", "--version"}};
  for (const auto& args : same) {
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, 0) << testing::PrintToString(args);
    EXPECT_EQ(r.err, "") << testing::PrintToString(args);
    EXPECT_EQ(r.out, help.out) << testing::PrintToString(args);
  }
}

TEST(UnixConventionsTest, Version) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"/NM", "--version", "/BFbase", "stray"}}) {
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "trawlex 0.05\n"
              "License MIT <https://opensource.org/licenses/MIT>: there is NO WARRANTY.\n");
  }
}

TEST(UnixConventionsTest, UnusableLongOptionsEndWithExitCode2OnStandardError) {
  const std::string try_help = "trawlex: Try 'trawlex --help' for more information.\n";
  const struct {
    std::vector<std::string> args;
    std::string complaint;
  } cases[] = {
      {{"--foo"}, "trawlex: unrecognized option '--foo'\n"},
      {{"/NM", "/BFbase", "/SFs", "/RIr", "--jsn=x"}, "trawlex: unrecognized option '--jsn=x'\n"},
      {{"--help", "--colour"}, "trawlex: unrecognized option '--colour'\n"},
      {{"/BFbase", "--json"}, "trawlex: option '--json' requires an argument\n"},
      {{"--version=2"}, "trawlex: option '--version' doesn't allow an argument\n"},
  };
  for (const auto& c : cases) {
    RunResult r = RunTrawlex(c.args);
    EXPECT_EQ(r.exit_code, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.complaint + try_help) << testing::PrintToString(c.args);
  }
}

TEST(UnixConventionsTest, LongOptionIsNeverTheScriptPath) {
  // /SF followed by a long option has an empty path: the script comes from standard input.
  SampleRun run = MakeSampleRun();
  RunResult r =
      RunTrawlex({"/BF" + run.base, "/SF", "--json=x.json", "/RI" + run.Path("found.idx"), "/NM"},
                 kVeraOrBinkd);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(FileExists(run.Path("--json=x.json")));
}

TEST(UnixConventionsTest, IgnoredArgumentsAreWarnedAboutWithoutChangingTheRun) {
  SampleRun run = MakeSampleRun();
  const std::vector<std::string> search = {"/BF" + run.base, "/SF" + run.Script(kVeraOrBinkd),
                                           "/RI" + run.Path("found.idx"), "/NA", "/NP"};
  RunResult plain = RunTrawlex(search);
  ASSERT_EQ(plain.exit_code, 1);
  EXPECT_EQ(plain.err, "");

  std::vector<std::string> with_stray = search;
  with_stray.insert(with_stray.begin() + 1, "/MXA10");
  with_stray.push_back("leftover");
  RunResult warned = RunTrawlex(with_stray);
  EXPECT_EQ(warned.exit_code, plain.exit_code);
  EXPECT_EQ(WithoutTimeLine(warned.out), WithoutTimeLine(plain.out));
  EXPECT_EQ(warned.err,
            "trawlex: ignored argument '/MXA10'\n"
            "trawlex: ignored argument 'leftover'\n");

  // An unusable line still warns, and keeps its exit code 2.
  RunResult unusable = RunTrawlex({"/BFbase", "stray"});
  EXPECT_EQ(unusable.exit_code, 2);
  EXPECT_EQ(unusable.err, "trawlex: ignored argument 'stray'\n" + UsageText());

  // Silent mode keeps them back.
  with_stray.push_back("/NM");
  RunResult silent = RunTrawlex(with_stray);
  EXPECT_EQ(silent.exit_code, plain.exit_code);
  EXPECT_EQ(silent.out, "");
  EXPECT_EQ(silent.err, "");
}

// A number option whose value is no number reads 0 (no limit for /MAX), as it always has, and
// says so: the run is the same as without the option.
TEST(UnixConventionsTest, ANumberThatIsNoNumberIsWarnedAbout) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);
  for (const std::vector<std::string>& max :
       std::vector<std::vector<std::string>>{{"/MAX", "two"}, {"/MAX=2"}}) {
    const std::string text = max.size() == 2 ? max[1] : "=2";
    for (const bool silent : {false, true}) {
      std::vector<std::string> args = {"/BF" + run.base, "/SF" + script,
                                       "/RI" + run.Path("found.idx"), "/NA", "/NP"};
      args.insert(args.end(), max.begin(), max.end());
      if (silent) args.push_back("/NM");
      RunResult r = RunTrawlex(args);
      EXPECT_EQ(r.exit_code, 1) << text;
      EXPECT_EQ(r.err, silent ? "" : "trawlex: /MAX value '" + text + "' read as 0\n") << text;
      EXPECT_EQ(ReadWholeFile(run.Path("found.idx")), "0\r\n4\r\n") << text;
    }
  }
}

}  // namespace
