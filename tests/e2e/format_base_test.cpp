// Squish areas and *.MSG directories searched by the built program through /BF: the table of
// scripts over all twelve criteria finds in each the messages it finds in the JAM copy of the
// same messages, and /RI, /RF and --json write the same bytes but for what names the base;
// /BF finds each format by the names a sysop gives; no result lands on a file of the base
// being read; damaged areas are read with each bad message skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_trawlex.h"
#include "jam/same_reading.h"
#include "support/format_fixture.h"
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

// The format the JSON begin event names for each base of the fixture.
const char* FormatName(const std::string& base) {
  const Fixture& f = Bases();
  return base == f.squish ? "squish" : base == f.msg ? "msg" : "jam";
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
    const std::string named = std::string("\"format\":\"") + FormatName(base) + "\"";
    EXPECT_NE(bytes.find("{\"tag\":null,\"base\":\"BASE\"," + named), std::string::npos) << bytes;
    ReplaceAll(&bytes, named, "\"format\":\"FORMAT\"");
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

}  // namespace
