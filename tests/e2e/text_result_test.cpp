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
    std::vector<std::string> args = {"/BF" + run.base, "/SF" + run.Script("FROM(\"vera\")\n"),
                                     "/RF" + out, "/NM"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(RunTrawlex(args).exit_code, 1) << testing::PrintToString(c.flags);
    EXPECT_EQ(ReadWholeFile(out), c.welcome) << testing::PrintToString(c.flags);
  }
}

TEST(TextResultTest, MessagesFollowOneAnotherDirectly) {
  SampleRun run = MakeSampleRun();
  std::string out = run.Path("found.txt");
  RunResult r =
      RunTrawlex({"/BF" + run.base, "/SF" + run.Script("BODY(\"hello\")\n"), "/RF" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadWholeFile(out), kWelcomeHeader + kWelcomeNumber + kWelcomeFields + kWelcomeKludges +
                                    kWelcomeText + kQuestionBlock);

  std::string bare = run.Path("bare.txt");
  RunTrawlex({"/BF" + run.base, "/SF" + run.Script("BODY(\"hello\")\n"), "/RF" + bare, "/NM", "/NH",
              "/NK"});
  EXPECT_EQ(ReadWholeFile(bare), std::string(kWelcomeText) + kQuestionText);
}

// Fields at their limits: a 40-byte name is cut to 32, a full 17-byte address has no blank
// after it, and a 255-byte subject or kludge line keeps its line end.
TEST(TextResultTest, LongFieldsKeepTheirLineEnds) {
  JamBuilder b;
  FixtureMessage m;
  m.from = "Bartholomew Maximilian Featherstonehaug";  // 39 bytes
  m.from += "h";
  m.to = Repeat("T", 255);
  m.subject = Repeat("S", 255);
  m.kludges = {Repeat("K", 255)};
  m.oaddress = "32767:32767/32767.32767";
  m.date_written = 0;
  m.text = "x\r";
  b.Add(m);
  std::string dir = TempDir();
  std::string base = b.Write(dir + "/long");
  std::string script = dir + "/s.scr";
  WriteWholeFile(script, "SUBJ(\"SSS\")\n");
  std::string out = dir + "/found.txt";
  EXPECT_EQ(RunTrawlex({"/BF" + base, "/SF" + script, "/RF" + out, "/NM", "/NN"}).exit_code, 1);
  EXPECT_EQ(ReadWholeFile(out), "\r\n" + kHeaderText + "\r\n" +
                                    "From : Bartholomew Maximilian Featherst32767:32767/32767"
                                    "01.01.1970  00:00:00\r\n"
                                    "To   : " +
                                    Repeat("T", 255) + "\r\n" + "Subj : " + Repeat("S", 255) +
                                    "\r\n" + kRule + "." + Repeat("K", 255) + "\r\n" + "x\r");
}

// The text comes from the .JDT exactly as stored, line ends and all, even when it has none.
TEST(TextResultTest, TextIsCopiedRaw) {
  JamBuilder b;
  FixtureMessage m;
  m.from = "A";
  m.subject = "raw";
  static const char kRaw[] = "line one\r\nline two\nno end \x01 \0 \xFF";
  m.text = std::string(kRaw, sizeof kRaw - 1);
  b.Add(m);
  b.jdt_tail = "TRAILING BYTES NOT PART OF THE TEXT";
  std::string dir = TempDir();
  std::string base = b.Write(dir + "/raw");
  std::string script = dir + "/s.scr";
  WriteWholeFile(script, "SUBJ(\"raw\")\n");
  std::string out = dir + "/found.txt";
  EXPECT_EQ(RunTrawlex({"/BF" + base, "/SF" + script, "/RF" + out, "/NM", "/NH"}).exit_code, 1);
  EXPECT_EQ(ReadWholeFile(out), m.text);
}

}  // namespace
