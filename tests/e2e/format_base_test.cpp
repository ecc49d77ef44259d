// Squish areas and *.MSG directories searched by the built program through /BF: the table of
// scripts over all twelve criteria finds in each the messages it finds in the JAM copy of the
// same messages, and /RI, /RF and --json write the same bytes but for what names the base;
// /BF finds each format by the names a sysop gives; no result lands on a file of the base
// being read; damaged areas are read with each bad message skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/run_trawlex.h"
#include "jam/same_reading.h"
#include "support/format_fixture.h"
#include "support/jam_builder.h"
#include "support/msg_builder.h"
#include "support/squish_builder.h"
#include "support/temp_dir.h"

namespace {

struct Fixture {
  std::string dir, jam, squish, msg;
};

const Fixture& Bases() {
  static const Fixture f = [] {
    Fixture made;
    made.dir = TempDir();
    made.jam = WriteSameJam(made.dir + "/jam");
    made.squish = WriteSameSquish(made.dir + "/squish");
    made.msg = WriteSameMsgDir(made.dir + "/msg");
    return made;
  }();
  return f;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size()) {
    text->replace(at, from.size(), to);
  }
}

// The format the JSON begin event names for a base of the fixture; nullptr for another base.
const char* FormatName(const std::string& base) {
  const Fixture& f = Bases();
  if (base == f.squish) return "squish";
  if (base == f.msg) return "msg";
  return base == f.jam ? "jam" : nullptr;
}

// What a run wrote, with what differs by format alone taken out: the base's path, the
// seconds of the JSON summary, the format of its begin event (checked here), and
// "Msg : x of y" (each format counts its own y).
std::string Result(const std::string& script, const std::string& base, const std::string& form,
                   bool by_characters, int* exit_code) {
  static int count = 0;
  const std::string out = Bases().dir + "/result" + std::to_string(++count);
  std::vector<std::string> args = {"/BF" + base, "/SF" + script, "/NM", "/NA"};
  if (form == "--json") {
    args.push_back("--json=" + out);
  } else {
    args.push_back(form + out);
  }
  if (form == "/RF") args.push_back("/NN");
  if (by_characters) args.push_back("--charset=utf-8");
  const RunResult r = RunTrawlex(args);
  *exit_code = r.exit_code;
  EXPECT_EQ(r.err, "") << base << " " << form;
  std::string bytes = ReadWholeFile(out);
  ReplaceAll(&bytes, base, "BASE");
  if (form == "--json") {
    if (FormatName(base) != nullptr) {
      const std::string named =
          std::string("{\"tag\":null,\"base\":\"BASE\",\"format\":\"") + FormatName(base) + "\"";
      EXPECT_NE(bytes.find(named), std::string::npos) << bytes;
    }
    for (const char* name : {"jam", "squish", "msg"}) {
      ReplaceAll(&bytes, std::string("\"format\":\"") + name + "\"", "\"format\":\"FORMAT\"");
    }
  }
  for (size_t at = 0; (at = bytes.find("\"seconds\"", at)) != std::string::npos;) {
    bytes.erase(at, bytes.find_first_of(",}", at) - at);
  }
  return bytes;
}

TEST(FormatBaseTest, EveryScriptFindsWhatItFindsInTheJamCopy) {
  const Fixture& f = Bases();
  int n = 0;
  for (const same_reading::ScriptCase& c : same_reading::FixtureScripts()) {
    SCOPED_TRACE(c.script);
    const std::string script = f.dir + "/s" + std::to_string(++n) + ".scr";
    ASSERT_TRUE(WriteWholeFile(script, std::string(c.script) + "\r\n"));
    for (const char* form : {"/RI", "/RF", "--json"}) {
      int jam_exit = -1;
      const std::string jam = Result(script, f.jam, form, c.by_characters, &jam_exit);
      EXPECT_EQ(jam_exit, c.matches.empty() ? 0 : 1) << form;
      if (std::string(form) == "/RI") {
        std::string expected;
        for (int32_t position : c.matches) expected += std::to_string(position - 1) + "\r\n";
        EXPECT_EQ(jam, expected) << "the JAM copy itself";
      }
      for (const std::string& other : {f.squish, f.msg}) {
        int other_exit = -1;
        EXPECT_EQ(Result(script, other, form, c.by_characters, &other_exit), jam)
            << other << " " << form;
        EXPECT_EQ(other_exit, jam_exit);
      }
    }
  }
}

// A JAM base of n messages at path.
std::string WriteJam(const std::string& path, int n) {
  JamBuilder b;
  for (int k = 0; k < n; ++k) {
    FixtureMessage m;
    m.from = "Jam Writer";
    m.to = "All";
    m.subject = "jam " + std::to_string(k + 1);
    m.text = "a JAM text\r";
    b.Add(m);
  }
  return b.Write(path);
}

// *.MSG files of these numbers in a new directory dir.
std::string WriteMsgDir(const std::string& dir, const std::vector<std::string>& names) {
  mkdir(dir.c_str(), 0755);
  for (const std::string& name : names) {
    MsgFixtureMessage m;
    m.from = "Msg Writer";
    m.to = "Sysop";
    m.subject = name;
    m.date = "01 Jan 25  12:00:00";
    m.text = "a stored message\r";
    WriteStoredMessage(dir, name, m);
  }
  return dir;
}

std::string Console(const RunResult& r) {
  return r.out + r.err;
}

// /BF names a base the way a sysop gives it: JAM first, then Squish, then a *.MSG directory.
// Which one was opened shows in its message count.
TEST(FormatBaseTest, BfFindsJamThenSquishThenAMsgDirectory) {
  const std::string dir = TempDir();
  WriteJam(dir + "/both", 2);
  WriteSameSquish(dir + "/both");  // beside the JAM base, which counts first
  WriteSameSquish(dir + "/area");
  WriteSameSquish(dir + "/lower", true);
  WriteMsgDir(dir + "/net", {"1.msg", "2.MSG", "5.msg", "readme.txt"});
  WriteMsgDir(dir + "/area.d", {"3.msg"});
  const std::string script = dir + "/all.scr";
  ASSERT_TRUE(WriteWholeFile(script, "[\r\n0 1000000\r\n] S\r\nSIZE(S)\r\n"));
  struct Case {
    std::string value;
    int exit_code;
    std::string console;  // a line of the console
  };
  const Case cases[] = {
      {dir + "/both", 1, "Message(s) to process : 2\n"},
      {dir + "/both.JHR", 1, "Message(s) to process : 2\n"},
      {dir + "/area", 1, "Message(s) to process : 7\n"},
      {dir + "/area.SQD", 1, "Message(s) to process : 7\n"},
      {dir + "/area.sqi", 1, "Message(s) to process : 7\n"},
      {dir + "/lower", 1, "Message(s) to process : 7\n"},
      {dir + "/lower.sqd", 1, "Message(s) to process : 7\n"},
      {dir + "/net", 1, "Message(s) to process : 5\n"},
      {dir + "/net/", 1, "Message(s) to process : 5\n"},
      {dir + "/area.d", 1, "Message(s) to process : 3\n"},
      // Nothing there: the failure of a JAM base, as it always was.
      {dir + "/none", 4, dir + "/none.JDT does not exist\n"},
      {dir + "/none.jhr", 4, dir + "/none.JDT does not exist\n"},
      // A Squish area without its index is a broken Squish area.
      {dir + "/half", 4, dir + "/half.SQI does not exist\n"},
      // A folder of other bases and no message is no *.MSG area: its name is taken as a JAM
      // base's, as it always was. A folder of nothing is an empty *.MSG area.
      {dir + "/bases", 4, dir + "/bases.JDT does not exist\n"},
      {dir + "/bases/", 4, dir + "/bases/.JDT does not exist\n"},
      {dir + "/squishes", 4, dir + "/squishes.JDT does not exist\n"},
      {dir + "/empty", 0, "0 message(s) found\n"},
  };
  for (const char* folder : {"/bases", "/squishes", "/empty"})
    ASSERT_EQ(::mkdir((dir + folder).c_str(), 0755), 0);
  WriteJam(dir + "/bases/inside", 2);
  WriteSameSquish(dir + "/squishes/inside");
  ASSERT_TRUE(WriteWholeFile(dir + "/half.SQD", ReadWholeFile(dir + "/area.SQD")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const RunResult r = RunTrawlex({"/BF" + c.value, "/SF" + script, "/RI/dev/null"});
    EXPECT_EQ(r.exit_code, c.exit_code) << Console(r);
    EXPECT_NE(Console(r).find(c.console), std::string::npos) << Console(r);
  }
}

// Squish and *.MSG bases are only read, named by /BF or by an area list: no result of any
// form (nor the state file of --new) lands on one of their files, and none is written under a
// message's name into a *.MSG directory, where it would be a new message of the area.
TEST(FormatBaseTest, NoResultLandsOnTheFilesOfTheBaseBeingRead) {
  const std::string dir = TempDir();
  const std::string squish = WriteSameSquish(dir + "/area");
  const std::string net = WriteMsgDir(dir + "/net", {"1.msg", "2.MSG"});
  const std::string script = dir + "/s.scr";
  ASSERT_TRUE(WriteWholeFile(script, "[\r\n0 1000000\r\n] S\r\nSIZE(S)\r\n"));
  ASSERT_EQ(symlink((net + "/1.msg").c_str(), (dir + "/link.txt").c_str()), 0);
  // Messages by names outside the area: another hard link of one, a file a message name links to.
  ASSERT_EQ(link((net + "/2.MSG").c_str(), (dir + "/hard.txt").c_str()), 0);
  ASSERT_TRUE(WriteWholeFile(dir + "/linked.txt", "what message 4 of the area is"));
  ASSERT_EQ(symlink((dir + "/linked.txt").c_str(), (net + "/4.msg").c_str()), 0);
  const std::string not_written = " is a file of the base being searched; not written\n";
  const std::string no_state =
      " is also a file of the bases, the script, a list or a result of this run; not used as "
      "the state file of --new\n";
  struct Case {
    std::string base, option;
    bool refused;
    const std::string* why = nullptr;  // the end of the refusal, when not not_written
  };
  const Case cases[] = {
      {squish, "/RI" + squish + ".SQD", true},
      {squish, "/RF" + squish + ".SQI", true},
      {squish, "--json=" + squish + ".SQD", true},
      {squish, "/RF" + dir + "/elsewhere.txt", false},
      {net, "/RF" + net + "/1.msg", true},
      {net, "/RI" + net + "/2.MSG", true},
      {net, "/RI" + net + "/7.Msg", true},  // a new message of the area
      {net, "/RI" + dir + "/./net/../net/9.msg", true},
      {net, "/RF" + dir + "/link.txt", true},
      {net, "--json=" + net + "/3.msg", true},
      {net, "/RF" + net + "/found.txt", false},  // no message name
      {net, "/RI" + dir + "/5.msg", false},      // not in the area
      {net, "/RI" + dir + "/hard.txt", true},
      {net, "--json=" + dir + "/linked.txt", true},
      {net, "--new=" + net + "/8.msg", true, &no_state},  // a new message of the area
      {net, "--new=" + dir + "/hard.txt", true, &no_state},
  };
  // The same through an area list of both.
  const std::string config = dir + "/config";
  ASSERT_TRUE(WriteWholeFile(
      config, "EchoArea SQ.AREA " + squish + " -b Squish\nNetmailArea NET " + net + " -b Msg\n"));
  for (const Case& c : cases) {
    for (const std::string& source : {"/BF" + c.base, "--areas=" + config}) {
      SCOPED_TRACE(c.option + " " + source);
      std::vector<std::string> args = {source, "/SF" + script, c.option};
      if (c.option.rfind("--", 0) == 0) args.push_back("/RI/dev/null");
      const std::string before_1 = ReadWholeFile(net + "/1.msg");
      const std::string before_2 = ReadWholeFile(net + "/2.MSG");
      const std::string before_4 = ReadWholeFile(dir + "/linked.txt");
      const std::string before_sqd = ReadWholeFile(squish + ".SQD");
      const RunResult r = RunTrawlex(args);
      if (c.refused) {
        EXPECT_EQ(r.exit_code, 5) << Console(r);
        EXPECT_NE(r.err.find(c.why != nullptr ? *c.why : not_written), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.exit_code, 1) << Console(r);
      }
      EXPECT_EQ(ReadWholeFile(net + "/1.msg"), before_1);
      EXPECT_EQ(ReadWholeFile(net + "/2.MSG"), before_2);
      EXPECT_EQ(ReadWholeFile(dir + "/linked.txt"), before_4);
      EXPECT_EQ(ReadWholeFile(squish + ".SQD"), before_sqd);
    }
  }
  EXPECT_FALSE(FileExists(net + "/7.Msg"));
  EXPECT_FALSE(FileExists(net + "/3.msg"));
  EXPECT_FALSE(FileExists(net + "/8.msg"));
}

SquishFixtureMessage SquishMessage(const std::string& subject) {
  SquishFixtureMessage m;
  m.from = "Squish Writer";
  m.to = "All";
  m.subject = subject;
  m.written_date = DosDate(2025, 1, 2);
  m.written_time = DosTime(3, 4, 6);
  m.control = "\x01MSGID: 2:5020/1 " + subject;
  m.text = "the text of " + subject + "\r";
  return m;
}

// Frames pointing anywhere, control information beyond the frame, files that are no message
// under message names: the program reads past each, finds the good messages and nothing else.
TEST(FormatBaseTest, DamagedAreasAreReadWithEachBadMessageSkipped) {
  const std::string dir = TempDir();
  SquishBuilder b;
  for (const char* subject : {"good one", "far away", "bad id", "huge control", "inside", "last"}) {
    SquishFixtureMessage m = SquishMessage(subject);
    if (std::string(subject) == "bad id") m.frame.id = 0;
    if (std::string(subject) == "huge control") m.frame.clen = 0x7FFFFFFFu;
    b.Add(m);
  }
  const std::string squish = b.Write(dir + "/area");
  b.PointIndex(1, 0x7FFFFFF0u);
  b.PointIndex(4, b.FrameOffset(0) + 40);

  const std::string net = WriteMsgDir(dir + "/net", {"1.msg", "6.msg", "007.msg", "x.msg"});
  ASSERT_TRUE(WriteWholeFile(net + "/2.msg", std::string(100, 'h')));  // shorter than a header
  ASSERT_EQ(mkfifo((net + "/3.msg").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((net + "/4.msg").c_str(), 0755), 0);
  ASSERT_EQ(symlink("5.msg", (net + "/5.msg").c_str()), 0);  // a link to itself

  const std::string script = dir + "/all.scr";
  ASSERT_TRUE(WriteWholeFile(script, "[\r\n0 1000000\r\n] S\r\nSIZE(S)\r\n"));
  for (const std::string& base : {squish, net}) {
    SCOPED_TRACE(base);
    const std::string found = dir + "/found.idx", json = dir + "/found.json";
    const RunResult r =
        RunTrawlex({"/BF" + base, "/SF" + script, "/RI" + found, "--json=" + json, "/NA", "/NM"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadWholeFile(found), "0\r\n5\r\n");
    EXPECT_NE(ReadWholeFile(json).find("\"visited\":6,\"read\":2,\"matches\":2"), std::string::npos)
        << ReadWholeFile(json);
  }
}

// A match whose text is longer than any match held in memory is written from the base while
// the reader still stands at it, in every format the same bytes.
TEST(FormatBaseTest, AMatchTooLongToBeHeldIsWrittenFromItsBase) {
  const std::string dir = TempDir();
  std::string text;
  while (text.size() < (size_t{9} << 20))
    text += "a line of the long text, needle " + std::to_string(text.size()) + "\r";
  text += " * Origin: far away (2:5020/3)\r";
  JamBuilder jam;
  FixtureMessage j;
  j.from = "Long Writer";
  j.to = "All";
  j.subject = "long";
  j.date_written = 1735787044;  // 2025-01-02 03:04:04, which a DOS time holds
  j.Set(HeaderField::kDateProcessed, 0);
  j.text = text;
  jam.Add(j);
  SquishBuilder squish;
  SquishFixtureMessage q;
  q.from = j.from;
  q.to = j.to;
  q.subject = j.subject;
  q.written_date = DosDate(2025, 1, 2);
  q.written_time = DosTime(3, 4, 4);
  q.text = text;
  squish.Add(q);
  mkdir((dir + "/net").c_str(), 0755);
  MsgFixtureMessage m;
  m.from = j.from;
  m.to = j.to;
  m.subject = j.subject;
  m.words = {DosDate(2025, 1, 2), DosTime(3, 4, 4), 0, 0};
  m.text = text;
  WriteStoredMessage(dir + "/net", "1.msg", m);
  const std::string bases[] = {jam.Write(dir + "/jam"), squish.Write(dir + "/area"), dir + "/net"};
  const std::string script = dir + "/s.scr";
  ASSERT_TRUE(WriteWholeFile(script, "BODY(\"needle 4096\")\r\n"));
  for (const char* form : {"/RF", "--json"}) {
    int jam_exit = -1;
    const std::string first = Result(script, bases[0], form, false, &jam_exit);
    EXPECT_EQ(jam_exit, 1);
    EXPECT_GT(first.size(), text.size());
    for (const std::string& other : {bases[1], bases[2]}) {
      int other_exit = -1;
      EXPECT_TRUE(Result(script, other, form, false, &other_exit) == first) << other << " " << form;
      EXPECT_EQ(other_exit, 1);
    }
  }
}

// /RI of a Squish or *.MSG area read back through /IF finds the same messages, as for JAM; /RJ
// copies what it finds into a JAM base, new or existing, as the copy of the JAM base would.
TEST(FormatBaseTest, IndexListsReadBackAndCopiesIntoJam) {
  const Fixture& f = Bases();
  const std::string script = f.dir + "/all-readable.scr";
  ASSERT_TRUE(WriteWholeFile(script, "[\r\n0 1000000\r\n] S\r\nSIZE(S)\r\n"));
  std::string jam_copy;
  for (const std::string& base : {f.jam, f.squish, f.msg}) {
    SCOPED_TRACE(base);
    const std::string list = base + "-list.idx", again = base + "-again.idx";
    ASSERT_EQ(RunTrawlex({"/BF" + base, "/SF" + script, "/RI" + list, "/NM", "/NA"}).exit_code, 1);
    EXPECT_EQ(ReadWholeFile(list), "0\r\n1\r\n3\r\n4\r\n5\r\n6\r\n");
    ASSERT_EQ(RunTrawlex({"/BF" + base, "/SF" + script, "/IF" + list, "/RI" + again, "/NM", "/NA"})
                  .exit_code,
              1);
    EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(list));

    const std::string copy = base + "-copy";
    for (int run = 0; run < 2; ++run) {  // into a new base, then into the same one again
      ASSERT_EQ(RunTrawlex({"/BF" + base, "/SF" + script, "/RJ" + copy, "/NM"}).exit_code, 1);
    }
    const ParsedBase parsed = ReadFixtureBase(copy);
    for (const std::string& problem : parsed.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(parsed.messages.size(), 12u);
    // A new destination takes the letter case of the source's names: the fixture's *.MSG
    // files are lower case.
    const bool lower = base == f.msg;
    ASSERT_TRUE(FileExists(copy + (lower ? ".jhr" : ".JHR")));
    // JhrWithoutTimes reads the upper-case name.
    if (lower) {
      ASSERT_TRUE(WriteWholeFile(copy + ".JHR", ReadWholeFile(copy + ".jhr")));
    }
    const std::string jhr = JhrWithoutTimes(copy);
    const std::string bytes = jhr + "|" + ReadWholeFile(copy + (lower ? ".jdt" : ".JDT")) + "|" +
                              ReadWholeFile(copy + (lower ? ".jdx" : ".JDX"));
    if (base == f.jam) {
      jam_copy = bytes;
    } else {
      EXPECT_TRUE(bytes == jam_copy) << "the copy differs from the JAM base's";
    }
  }
}

}  // namespace
