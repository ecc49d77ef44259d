// The three formats in the runs around the scan, by the built program: a fidoconfig of JAM,
// Squish and *.MSG areas searched in one run (the summary counting each format, the JSON
// begin events naming it, the kind of each area in the messages' attributes), and --new
// keeping a mark of each format's kind across runs.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_trawlex.h"
#include "support/format_fixture.h"
#include "support/json_value.h"
#include "support/msg_builder.h"
#include "support/squish_builder.h"
#include "support/temp_dir.h"

namespace {

// Every message of the fixtures: no text is longer than this.
const char kEveryMessage[] = "[\n0 1000000\n] S\nSIZE(S)\r\n";

std::string Write(const std::string& path, const std::string& text) {
  EXPECT_TRUE(WriteWholeFile(path, text)) << path;
  return path;
}

// "0\tTAG\r\n" for each index of a fixture's messages found (all but the third).
std::string FixtureLines(const std::string& tag) {
  std::string lines;
  for (int index : {0, 1, 3, 4, 5, 6}) lines += std::to_string(index) + "\t" + tag + "\r\n";
  return lines;
}

TEST(FormatAreasTest, AFidoconfigOfTheThreeFormats) {
  const std::string dir = TempDir();
  const std::string jam = WriteSameJam(dir + "/ru.linux");
  const std::string squish = WriteSameSquish(dir + "/su.hardw", true);
  const std::string msg = WriteSameMsgDir(dir + "/netmail");
  const std::string config = Write(dir + "/config",
                                   "address 2:5020/9999\n"
                                   "EchoAreaDefaults -b squish\n"
                                   "EchoArea RU.LINUX " +
                                       jam +
                                       " -b Jam\n"
                                       "EchoArea SU.HARDW " +
                                       squish +
                                       "\n"
                                       "NetmailArea NETMAIL " +
                                       msg +
                                       " -b MSG\n"
                                       "EchoArea SU.NEW " +
                                       dir +
                                       "/su.new\n"
                                       "NetmailArea NET.NEW " +
                                       dir +
                                       "/net.new -b Msg\n"
                                       "EchoArea SU.PASS passthrough\n"
                                       "EchoArea SU.SDM " +
                                       dir + "/sdm -b Sdm\n");
  const std::string script = Write(dir + "/all.scr", kEveryMessage);
  const std::string index = dir + "/found.idx", json = dir + "/found.json";
  const RunResult r =
      RunTrawlex({"--areas=" + config, "/SF" + script, "/RI" + index, "--json=" + json, "/NP"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "trawlex: " + config + ":9: area SU.SDM has the unknown base type Sdm\n");
  EXPECT_EQ(ReadWholeFile(index),
            FixtureLines("RU.LINUX") + FixtureLines("SU.HARDW") + FixtureLines("NETMAIL"));
  EXPECT_NE(r.out.find("18 message(s) found\n"
                       "3 area(s) searched: 1 JAM, 1 Squish, 1 *.MSG\n"
                       "2 area(s) without a base yet skipped\n"
                       "2 area(s) of other formats skipped\n"),
            std::string::npos)
      << r.out;
  std::vector<std::string> begins;
  for (const JsonValue& event : ParseJsonLines(ReadWholeFile(json))) {
    if (event["type"].string == "match") {
      // A Squish or *.MSG message carries the kind of its area as JAM's bit; a JAM message
      // has what its base stored.
      const std::string& tag = event["data"]["tag"].string;
      int typed = 0;
      for (const JsonValue& name : event["data"]["attributes"].array) {
        if (name.string == "type_echo") typed |= 1;
        if (name.string == "type_net") typed |= 2;
      }
      EXPECT_EQ(typed, tag == "SU.HARDW" ? 1 : tag == "NETMAIL" ? 2 : 0) << tag;
    }
    if (event["type"].string != "begin") continue;
    begins.push_back(event["data"]["tag"].string + " " + event["data"]["format"].string + " " +
                     std::to_string(static_cast<int64_t>(event["data"]["messages"].number)));
  }
  EXPECT_EQ(begins,
            (std::vector<std::string>{"RU.LINUX jam 7", "SU.HARDW squish 7", "NETMAIL msg 7"}));

  // JAM areas alone: the summary line of the areas searched is what it always was.
  const std::string jam_only = Write(dir + "/jam.lst", "RU.LINUX " + jam + "\n");
  const RunResult j = RunTrawlex({"--areas=" + jam_only, "/SF" + script, "/RI" + index, "/NP"});
  EXPECT_EQ(j.exit_code, 1) << j.err;
  EXPECT_NE(j.out.find("6 message(s) found\n1 area(s) searched\nTime : "), std::string::npos)
      << j.out;
}

SquishFixtureMessage SquishMessage(uint32_t umsgid) {
  SquishFixtureMessage m;
  m.from = "Sysop";
  m.to = "All";
  m.subject = "id " + std::to_string(umsgid);
  m.umsgid = umsgid;
  m.text = "Squish message " + std::to_string(umsgid) + "\r";
  return m;
}

void WriteSquishArea(const std::string& path, const std::vector<uint32_t>& ids) {
  SquishBuilder b;
  for (uint32_t id : ids) b.Add(SquishMessage(id));
  b.Write(path, true);
}

void WriteMsgFiles(const std::string& dir, const std::vector<int>& numbers) {
  for (int n : numbers) {
    MsgFixtureMessage m;
    m.from = "Sysop";
    m.to = "Point";
    m.subject = "number " + std::to_string(n);
    m.date = "01 Jan 25  12:00:00";
    m.text = "stored message " + std::to_string(n) + "\r";
    WriteStoredMessage(dir, std::to_string(n) + ".msg", m);
  }
}

// Runs over a Squish and a *.MSG area with one state file: each finds the messages that came
// in since the last; a purge in the Squish area moves its index but not its mark; a Squish
// area made again, and a *.MSG area whose newest messages were deleted, are searched whole.
TEST(FormatAreasTest, NewMessagesOfEachFormat) {
  const std::string dir = TempDir();
  const std::string squish = dir + "/su.hardw", msg = dir + "/netmail";
  ASSERT_EQ(::mkdir(msg.c_str(), 0755), 0);
  const std::string list = Write(dir + "/config", "EchoArea SU.HARDW " + squish +
                                                      " -b Squish\n"
                                                      "NetmailArea NETMAIL " +
                                                      msg + " -b Msg\n");
  const std::string script = Write(dir + "/all.scr", kEveryMessage);
  const std::string state = dir + "/marks.state", index = dir + "/found.idx";
  struct Step {
    const char* what;
    std::vector<uint32_t> squish_ids;  // the whole area after the step
    std::vector<int> new_files, removed_files;
    std::string found, err, marks;
  } steps[] = {
      {"first run: everything is new",
       {1, 2, 3},
       {1, 2, 3},
       {},
       "0\tSU.HARDW\r\n1\tSU.HARDW\r\n2\tSU.HARDW\r\n0\tNETMAIL\r\n1\tNETMAIL\r\n2\tNETMAIL\r\n",
       "",
       "squish SU.HARDW " + squish + " 3\nmsg NETMAIL " + msg + " 3\n"},
      {"nothing new",
       {1, 2, 3},
       {},
       {},
       "",
       "",
       "squish SU.HARDW " + squish + " 3\nmsg NETMAIL " + msg + " 3\n"},
      // 1 purged: the index moved up, 4 and 5 are the last two records.
      {"new messages after a purge",
       {2, 3, 4, 5},
       {4, 6},
       {1},
       "2\tSU.HARDW\r\n3\tSU.HARDW\r\n3\tNETMAIL\r\n5\tNETMAIL\r\n",
       "",
       "squish SU.HARDW " + squish + " 5\nmsg NETMAIL " + msg + " 6\n"},
      {"made again, newest deleted",
       {1, 2},
       {},
       {6},
       "0\tSU.HARDW\r\n1\tSU.HARDW\r\n1\tNETMAIL\r\n2\tNETMAIL\r\n3\tNETMAIL\r\n",
       "trawlex: area SU.HARDW: the next UMSGID 3 is not past the mark 5 of the last run (the "
       "area was made again); searched whole\n"
       "trawlex: area NETMAIL: the highest message number fell from 6 to 4 since the last run; "
       "searched whole\n",
       "squish SU.HARDW " + squish + " 2\nmsg NETMAIL " + msg + " 4\n"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    WriteSquishArea(squish, step.squish_ids);
    WriteMsgFiles(msg, step.new_files);
    for (int n : step.removed_files) {
      ASSERT_EQ(::unlink((msg + "/" + std::to_string(n) + ".msg").c_str()), 0);
    }
    const RunResult r = RunTrawlex(
        {"--areas=" + list, "--new=" + state, "/SF" + script, "/RI" + index, "/NA", "/NP"});
    EXPECT_EQ(r.exit_code, step.found.empty() ? 0 : 1) << r.err;
    EXPECT_EQ(r.err, step.err);
    EXPECT_EQ(ReadWholeFile(index), step.found);
    const std::string marks = ReadWholeFile(state);
    EXPECT_NE(marks.find("\n" + step.marks), std::string::npos) << marks;
  }
}

}  // namespace
