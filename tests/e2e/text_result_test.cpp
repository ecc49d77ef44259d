// The text result (/RF) of the built program, byte for byte: the header block, the number
// line, the kludge lines and the raw text, and what /NH, /NN and /NK leave out.
#include <gtest/gtest.h>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

const std::string kHeaderText =
    Repeat("\xC4", 45) + "[ processed by Trawlex v0.05]" + Repeat("\xC4", 3);
const std::string kRule = Repeat("\xC4", 77) + "\r\n";

// The welcome message as the text result writes it, in its parts.
const std::string kWelcomeHeader = "\r\n" + kHeaderText + "\r\n";
const std::string kWelcomeNumber = "Msg  : 1 of 3\r\n";
const std::string kWelcomeFields =
    "From : Vera Lindqvist                  2:5020/1042.0    05.03.1997  07:08:09\r\n"
    "To   : All\r\n"
    "Subj : Welcome to the area\r\n" +
    kRule;
const std::string kWelcomeKludges =
    ".MSGID: 2:5020/1042 5f001111\r\n"
    ".PID: GoldED+ 1.1.5\r\n"
    ".TZUTC: 0300\r\n";

// The question, found third: the empty and the deleted slot do not count.
const std::string kQuestionBlock = "\r\n" + kHeaderText + "\r\n" +
                                   "Msg  : 3 of 3\r\n"
                                   "From : Ilya Morozov                    2:5030/815.0     "
                                   "01.04.1997  12:00:00\r\n"
                                   "To   : All\r\n"
                                   "Subj : Binkd behind NAT\r\n" +
                                   kRule + kQuestionText;

TEST(TextResultTest, LayoutWithEachFlag) {
  struct Case {
    std::vector<std::string> flags;
    std::string welcome;
  } cases[] = {
      {{}, kWelcomeHeader + kWelcomeNumber + kWelcomeFields + kWelcomeKludges + kWelcomeText},
      {{"/NN"}, kWelcomeHeader + kWelcomeFields + kWelcomeKludges + kWelcomeText},
      {{"/NK"}, kWelcomeHeader + kWelcomeNumber + kWelcomeFields + kWelcomeText},
      {{"/NH"}, kWelcomeKludges + kWelcomeText},
      {{"/NH", "/NN"}, kWelcomeKludges + kWelcomeText},  // /NN changes nothing then
      {{"/NH", "/NK"}, kWelcomeText},
  };
  for (const Case& c : cases) {
    SampleRun run = MakeSampleRun();
    std::string out = run.Path("found.txt");
    std::vector<std::string> more = {"/NM"};
    more.insert(more.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(run.Search("FROM(\"vera\")\n", "/RF" + out, more).exit_code, 1)
        << testing::PrintToString(c.flags);
    EXPECT_EQ(ReadWholeFile(out), c.welcome) << testing::PrintToString(c.flags);
  }
}

TEST(TextResultTest, MessagesFollowOneAnotherDirectly) {
  SampleRun run = MakeSampleRun();
  std::string out = run.Path("found.txt");
  RunResult r = run.Search("BODY(\"hello\")\n", "/RF" + out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadWholeFile(out), kWelcomeHeader + kWelcomeNumber + kWelcomeFields + kWelcomeKludges +
                                    kWelcomeText + kQuestionBlock);

  std::string bare = run.Path("bare.txt");
  run.Search("BODY(\"hello\")\n", "/RF" + bare, {"/NM", "/NH", "/NK"});
  EXPECT_EQ(ReadWholeFile(bare), std::string(kWelcomeText) + kQuestionText);
}

// One message of its own base each, written with the flags given.
TEST(TextResultTest, OneMessageBases) {
  struct Case {
    const char* what;
    FixtureMessage message;
    std::string jdt_tail;
    const char* script;
    std::vector<std::string> flags;
    std::string written;
  };
  std::vector<Case> cases;

  // Fields at their limits: a 40-byte name is cut to 32, a full 17-byte address has no blank
  // after it, and a 255-byte subject or kludge line keeps its line end.
  FixtureMessage limits;
  limits.from = "Bartholomew Maximilian Featherstonehaug";  // 39 bytes
  limits.from += "h";
  limits.to = Repeat("T", 255);
  limits.subject = Repeat("S", 255);
  limits.kludges = {Repeat("K", 255)};
  limits.oaddress = "32767:32767/32767.32767";
  limits.date_written = 0;
  limits.text = "x\r";
  cases.push_back({"long fields keep their line ends",
                   limits,
                   "",
                   "SUBJ(\"SSS\")\n",
                   {"/NN"},
                   "\r\n" + kHeaderText + "\r\n" +
                       "From : Bartholomew Maximilian Featherst32767:32767/32767"
                       "01.01.1970  00:00:00\r\n"
                       "To   : " +
                       Repeat("T", 255) + "\r\n" + "Subj : " + Repeat("S", 255) + "\r\n" + kRule +
                       "." + Repeat("K", 255) + "\r\n" + "x\r"});

  // The text comes from the .JDT exactly as stored, line ends and all, even when it has none.
  FixtureMessage raw;
  raw.from = "A";
  raw.subject = "raw";
  static const char kRaw[] = "line one\r\nline two\nno end \x01 \0 \xFF";
  raw.text = std::string(kRaw, sizeof kRaw - 1);
  cases.push_back({"the text is copied raw",
                   raw,
                   "TRAILING BYTES NOT PART OF THE TEXT",
                   "SUBJ(\"raw\")\n",
                   {"/NH"},
                   raw.text});

  for (const Case& c : cases) {
    JamBuilder b;
    b.Add(c.message);
    b.jdt_tail = c.jdt_tail;
    SampleRun run = MakeRun(b, "one");
    std::string out = run.Path("found.txt");
    std::vector<std::string> more = {"/NM"};
    more.insert(more.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(run.Search(c.script, "/RF" + out, more).exit_code, 1) << c.what;
    EXPECT_EQ(ReadWholeFile(out), c.written) << c.what;
  }
}

}  // namespace
