// The JSON Lines output (--json) of the built program: every field of a match against a base
// of known values, texts that do not decode, standard output into a pipe, the same messages
// as the other destinations, halts, and the schema of doc/.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "e2e/sample_base.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace {

// Slot 1 of the field base: every field set. Cyrillic in code page 866 (the text begins with
// "Привет", the subject is "Тест").
const char kFieldText[] =
    "\x8F\xE0\xA8\xA2\xA5\xE2 All!\r\r VL> quoted line\rOwn words\rSecond own\r"
    " * Origin: Test Point (2:5020/1042.3)\r";

std::string MakeFieldBase(const std::string& dir) {
  JamBuilder b;
  b.base.base_msg_num = 100;
  b.Add(QuestionMessage());
  FixtureMessage m;
  m.from = "Vera Lindqvist";
  m.to = "Ilya Morozov";
  m.subject = "\x92\xA5\xE1\xE2";
  m.oaddress = "2:5020/1042.3";
  m.msgid = "2:5020/1042.3 5f00abcd";
  m.reply = "2:5030/815 5f001234";
  m.kludges = {"CHRS: CP866 2", "TZUTC: -0500"};
  m.extra_subfields = {{1, "2:5030/815"}};  // DADDRESS
  m.date_written = kWelcomeWritten;         // 1997-03-05 07:08:09
  m.Set(HeaderField::kDateProcessed, kWelcomeWritten + 3600);
  // local, private, read, type_echo and bit 26, which has no name.
  m.attribute = 0x0500000Du;
  m.text = kFieldText;
  b.Add(m);
  return b.Write(dir + "/fields");
}

std::string ExpectedFieldMatch(const std::string& base) {
  return R"J({"type":"match","data":{"tag":null,"base":")J" + base + R"J(",
    "position":2,"index":1,"number":101,"ordinal":2,
    "from":"Vera Lindqvist","to":"Ilya Morozov","subject":"Тест",
    "from_address":"2:5020/1042.3","to_address":"2:5030/815.0",
    "date_written":"1997-03-05T07:08:09-05:00","date_processed":"1997-03-05T08:08:09",
    "attributes":["local","private","read","type_echo","bit26"],
    "msgid":"2:5020/1042.3 5f00abcd","reply":"2:5030/815 5f001234",
    "kludges":["MSGID: 2:5020/1042.3 5f00abcd","REPLY: 2:5030/815 5f001234",
               "CHRS: CP866 2","TZUTC: -0500"],
    "origin":" * Origin: Test Point (2:5020/1042.3)","charset":"CP866",
    "sizes":{"text":)J" +
         std::to_string(sizeof kFieldText - 1) + R"J(,"quote_percent":20,
             "longest_run":3,"non_quote":67},
    "text":["Привет All!",""," VL> quoted line","Own words","Second own",
            " * Origin: Test Point (2:5020/1042.3)"]}})J";
}

std::vector<JsonValue> OfType(const std::vector<JsonValue>& events, const std::string& type) {
  std::vector<JsonValue> out;
  for (const JsonValue& e : events) {
    if (e["type"].string == type) out.push_back(e["data"]);
  }
  return out;
}

TEST(JsonResultTest, EveryFieldOfAMatchAndTheAreaEvents) {
  const std::string dir = TempDir();
  const std::string base = MakeFieldBase(dir);
  const std::string out = dir + "/found.json";
  WriteWholeFile(dir + "/s.scr", "FROM(\"vera\")\n");
  RunResult r = RunTrawlex({"/BF" + base, "/SF" + dir + "/s.scr", "--json=" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<JsonValue> events = ParseJsonLines(ReadWholeFile(out));
  ASSERT_EQ(events.size(), 4u) << ReadWholeFile(out);
  EXPECT_EQ(events[0], Json(R"J({"type":"begin","data":{"tag":null,"base":")J" + base +
                            R"J(","format":"jam","messages":2}})J"))
      << events[0].Dump();
  EXPECT_EQ(events[1], Json(ExpectedFieldMatch(base))) << events[1].Dump();
  JsonValue end = events[2];
  EXPECT_EQ(end["data"]["seconds"].kind, JsonValue::kNumber);
  end.object["data"].object.erase("seconds");
  EXPECT_EQ(end, Json(R"J({"type":"end","data":{"tag":null,"base":")J" + base +
                      R"J(","visited":2,"read":2,"matches":1}})J"))
      << end.Dump();
  JsonValue summary = events[3];
  summary.object["data"].object.erase("seconds");
  EXPECT_EQ(summary, Json(R"J({"type":"summary","data":{"areas":1,"visited":2,"read":2,
                          "matches":1,"exit_code":1}})J"))
      << summary.Dump();
}

// A field that does not decode in the message's charset is given as its bytes, never
// mangled; the charset is the declared one, else --msg-charset, else CP866.
TEST(JsonResultTest, CharsetsAndUndecodableFields) {
  struct Case {
    std::string name;
    std::vector<std::string> kludges;
    std::string from, subject, text;
    std::vector<std::string> options;
    std::string expected;  // from, subject, charset, text of the match
  } cases[] = {
      {"bad UTF-8",
       {"CHRS: UTF-8 4"},
       "Bad \xFF name",
       "caf\xC3\xA9",
       "ok line\r\xFE\xFF\r",
       {},
       R"J({"from":{"bytes":"QmFkIP8gbmFtZQ=="},"subject":"café","charset":"UTF-8",
           "text":["ok line",{"bytes":"/v8="}]})J"},
      {"no declaration, --msg-charset",
       {},
       "Vera",
       "\xF4\xC5\xD3\xD4",
       "\xF4\xC5\xD3\xD4\r",
       {"--msg-charset=KOI8-R"},
       R"J({"from":"Vera","subject":"Тест","charset":"KOI8-R","text":["Тест"]})J"},
      {"declared wins over --msg-charset",
       {"CHRS: CP866 2"},
       "Vera",
       "\x92\xA5\xE1\xE2",
       "",
       {"--msg-charset=KOI8-R"},
       R"J({"from":"Vera","subject":"Тест","charset":"CP866","text":[]})J"},
      {"unknown name falls back to CP866",
       {"CHRS: NOSUCH 2"},
       "Vera",
       "\x92",
       "a\r\nb\nc",
       {},
       R"J({"from":"Vera","subject":"Т","charset":"CP866","text":["a","b","c"]})J"},
      {"control characters escaped",
       {},
       "Vera",
       "tab\there \"q\" \\",
       "\x01"
       "FLAGS X\r",
       {},
       R"J({"from":"Vera","subject":"tab\there \"q\" \\","charset":"CP866",
           "text":["\u0001FLAGS X"]})J"},
  };
  for (const Case& c : cases) {
    const std::string dir = TempDir();
    JamBuilder b;
    FixtureMessage m;
    m.from = c.from;
    m.subject = c.subject;
    m.kludges = c.kludges;
    m.text = c.text;
    b.Add(m);
    const std::string base = b.Write(dir + "/area");
    const std::string out = dir + "/found.json";
    WriteWholeFile(dir + "/s.scr", "SUBJ(\"\")\n");
    std::vector<std::string> args = {"/BF" + base, "/SF" + dir + "/s.scr", "--json=" + out, "/NM"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, 1) << c.name << r.out << r.err;
    std::vector<JsonValue> matches = OfType(ParseJsonLines(ReadWholeFile(out)), "match");
    ASSERT_EQ(matches.size(), 1u) << c.name;
    JsonValue got;
    got.kind = JsonValue::kObject;
    for (const char* key : {"from", "subject", "charset", "text"}) {
      got.object[key] = matches[0][key];
    }
    EXPECT_EQ(got, Json(c.expected)) << c.name << ": " << got.Dump();
  }
}

// --json=- writes the events to standard output (here a pipe); the console texts go to
// standard error then, and a /RF file next to it is written as usual.
TEST(JsonResultTest, StandardOutputIntoAPipe) {
  SampleRun run = MakeSampleRun();
  const std::string rf = run.Path("found.txt");
  RunResult r = RunTrawlex(
      {"/BF" + run.base, "/SF" + run.Script("FROM(\"vera\")\n"), "--json", "-", "/RF" + rf, "/NP"});
  EXPECT_EQ(r.exit_code, 1);
  std::vector<JsonValue> events = ParseJsonLines(r.out);
  ASSERT_EQ(events.size(), 4u) << r.out;
  EXPECT_EQ(events[1]["data"]["from"].string, "Vera Lindqvist");
  EXPECT_EQ(events[3]["type"].string, "summary");
  EXPECT_EQ(WithoutTimeLine(r.err).substr(0, 18), "Trawlex v0.05/DOS\n");
  EXPECT_NE(r.err.find("1 message(s) found"), std::string::npos) << r.err;
  EXPECT_NE(ReadWholeFile(rf).find("From : Vera Lindqvist"), std::string::npos);
  EXPECT_NE(r.err.find("  Destination           : Text\n"), std::string::npos) << r.err;

  // Alone, it is the destination the settings name.
  r = RunTrawlex({"/BF" + run.base, "/SF" + run.Script("FROM(\"vera\")\n"), "--json=-", "/NP"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(OfType(ParseJsonLines(r.out), "match").size(), 1u);
  EXPECT_NE(r.err.find("  Destination           : JSON\n"), std::string::npos) << r.err;
}

// The JSON output next to another destination holds exactly the messages written there.
TEST(JsonResultTest, SameMessagesAsTheOtherDestination) {
  const char* scripts[] = {"BODY(\"hello\")\n", "FROM(\"vera\")|FROM(\"oskar\")\n",
                           "SUBJ(\"none\")\n"};
  for (const char* script : scripts) {
    SampleRun run = MakeSampleRun();
    const std::string json = run.Path("found.json");
    const std::string rf = run.Path("found.txt");
    const std::string ri = run.Path("found.idx");
    RunTrawlex({"/BF" + run.base, "/SF" + run.Script(script), "/RF" + rf, "--json=" + json, "/NM"});
    std::string from_rf;
    const std::string text = ReadWholeFile(rf);
    for (size_t p = text.find("Msg  : "); p != std::string::npos; p = text.find("Msg  : ", p + 1)) {
      from_rf += text.substr(p + 7, text.find(' ', p + 7) - p - 7) + ",";
    }
    std::string from_json;
    for (const JsonValue& m : OfType(ParseJsonLines(ReadWholeFile(json)), "match")) {
      from_json += std::to_string(static_cast<int>(m["ordinal"].number)) + ",";
    }
    EXPECT_EQ(from_json, from_rf) << script;

    const std::string json2 = run.Path("found2.json");
    RunTrawlex(
        {"/BF" + run.base, "/SF" + run.Script(script), "/RI" + ri, "--json=" + json2, "/NM"});
    std::string indexes;
    for (const JsonValue& m : OfType(ParseJsonLines(ReadWholeFile(json2)), "match")) {
      indexes += std::to_string(static_cast<int>(m["index"].number)) + "\r\n";
    }
    EXPECT_EQ(indexes, ReadWholeFile(ri)) << script;
  }
}

// Appended to unless /NA; the files of the source base are never written.
TEST(JsonResultTest, AppendedUnlessNaAndTheSourceIsProtected) {
  SampleRun run = MakeSampleRun();
  const std::string json = run.Path("found.json");
  const std::vector<std::string> args = {"/BF" + run.base, "/SF" + run.Script("FROM(\"vera\")\n"),
                                         "--json=" + json, "/NM"};
  RunTrawlex(args);
  RunTrawlex(args);
  EXPECT_EQ(OfType(ParseJsonLines(ReadWholeFile(json)), "summary").size(), 2u);
  std::vector<std::string> anew = args;
  anew.push_back("/NA");
  RunTrawlex(anew);
  EXPECT_EQ(OfType(ParseJsonLines(ReadWholeFile(json)), "summary").size(), 1u);

  const std::string jdt = run.builder.PathOf(JamFile::kJdt);
  const BaseSnapshot before = SnapshotFiles({jdt});
  RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + run.Script("FROM(\"vera\")\n"),
                            "--json=" + jdt, "/RI" + run.Path("found.idx"), "/NM"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, jdt + " is a file of the base being searched; not written\n");
  EXPECT_TRUE(SnapshotFiles({jdt}) == before);
}

// A base path in UTF-8 (a sysop's home named in Cyrillic) is a string in every event; a path
// that is not UTF-8 is given as bytes.
TEST(JsonResultTest, BasePathsAreStringsWhenTheyAreUtf8) {
  const std::string dir = TempDir();
  for (const std::string& folder : {std::string("сисоп"), std::string("\xF1\xE8\xF1")}) {
    SCOPED_TRACE(folder);
    ASSERT_EQ(mkdir((dir + "/" + folder).c_str(), 0700), 0);
    JamBuilder b;
    b.Add(WelcomeMessage());
    const std::string base = b.Write(dir + "/" + folder + "/area");
    const std::string script = dir + "/s.scr";
    WriteWholeFile(script, "FROM(\"vera\")\n");
    const RunResult r = RunTrawlex({"/BF" + base, "/SF" + script, "--json=-", "/NM"});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    const std::vector<JsonValue> begins = OfType(ParseJsonLines(r.out), "begin");
    ASSERT_EQ(begins.size(), 1u);
    const bool utf8 = folder[0] != '\xF1';
    EXPECT_EQ(begins[0]["base"].kind, utf8 ? JsonValue::kString : JsonValue::kObject);
    if (utf8) {
      EXPECT_EQ(begins[0]["base"].string, base);
    }
  }
}

// A JSON file that cannot be written beside another destination stops the run before either
// is opened: with /NA the other destination keeps what it held. The two naming one file is
// refused too (each would write over the other).
TEST(JsonResultTest, ASecondDestinationThatCannotBeWrittenLeavesTheFirstAlone) {
  SampleRun run = MakeSampleRun();
  const std::string kept = run.Path("kept.idx");
  const std::string script = run.Script("FROM(\"vera\")\n");
  struct Case {
    const char* what;
    std::string json;
    int exit_code;
    std::string line;
  } cases[] = {
      {"a folder that does not exist", run.Path("no/such/x.json"), 3,
       run.Path("no/such/x.json") + " can't be opened for writing (path not found)\n"},
      {"the other destination itself", kept, 5,
       kept + " is another result of this run; not written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteWholeFile(kept, "1\r\n2\r\n"));
    const RunResult r = RunTrawlex(
        {"/BF" + run.base, "/SF" + script, "/RI" + kept, "--json=" + c.json, "/NA", "/NM"});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(ReadWholeFile(kept), "1\r\n2\r\n");
  }
}

// A halt in the middle of the scan leaves whole lines and a summary with the exit code the
// program ends with; the area that was cut has no end event.
TEST(JsonResultTest, HaltLeavesWholeLinesAndTheSummary) {
  struct Case {
    std::string name, script, list;
    int exit_code;
  } cases[] = {
      {"argument missed", "FROM(\"vera\")|DATE(ARG)\n", "", 3},
      {"bad list entry", "FROM(\"vera\")|FROM(\"ilya\")\n", "0\r\nfour\r\n", 106},
  };
  for (const Case& c : cases) {
    SampleRun run = MakeSampleRun();
    const std::string json = run.Path("found.json");
    std::vector<std::string> args = {"/BF" + run.base, "/SF" + run.Script(c.script),
                                     "--json=" + json, "/NM"};
    if (!c.list.empty()) {
      WriteWholeFile(run.Path("list.txt"), c.list);
      args.push_back("/IF" + run.Path("list.txt"));
    }
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    std::vector<JsonValue> events = ParseJsonLines(ReadWholeFile(json));
    ASSERT_EQ(events.size(), 3u) << c.name << ReadWholeFile(json);
    EXPECT_EQ(events[0]["type"].string, "begin");
    EXPECT_EQ(events[1]["data"]["from"].string, "Vera Lindqvist") << c.name;
    EXPECT_EQ(events[2]["type"].string, "summary");
    EXPECT_EQ(events[2]["data"]["exit_code"].number, c.exit_code) << c.name;
    EXPECT_EQ(events[2]["data"]["matches"].number, 1) << c.name;
  }
}

// Writes the outputs of several runs and validates every line against the schema with
// python3-jsonschema (CI installs it and sets TRAWLEX_REQUIRE_JSONSCHEMA so it never skips).
TEST(JsonResultTest, EveryLineValidatesAgainstTheSchema) {
  const bool required = std::getenv("TRAWLEX_REQUIRE_JSONSCHEMA") != nullptr;
  RunResult probe = RunProgram("/bin/sh", {"-c", "python3 -c 'import jsonschema'"});
  if (probe.exit_code != 0) {
    if (required) FAIL() << "python3 with jsonschema is required: " << probe.err;
    GTEST_SKIP() << "python3 or its jsonschema module (Debian: python3-jsonschema) is missing";
  }
  const std::string dir = TempDir();
  const std::string base = MakeFieldBase(dir);
  const std::string json = dir + "/all.json";
  WriteWholeFile(dir + "/s.scr", "FROM(\"vera\")\n");
  WriteWholeFile(dir + "/halt.scr", "FROM(\"ilya\")|DATE(ARG)\n");
  RunTrawlex({"/BF" + base, "/SF" + dir + "/s.scr", "--json=" + json, "/NM"});
  RunTrawlex({"/BF" + base, "/SF" + dir + "/halt.scr", "--json=" + json, "/NM"});
  // With --new the begin events carry the range: of a first run, and of one with nothing new.
  for (int run = 0; run < 2; ++run) {
    RunTrawlex({"/BF" + base, "/SF" + dir + "/s.scr", "--json=" + json, "/NM", "/BACK",
                "--new=" + dir + "/s.state"});
  }
  JamBuilder b;
  FixtureMessage bad;
  bad.from = "Bad \xFF";
  bad.kludges = {"CHRS: UTF-8 4", "TZUTC: 0300"};
  bad.text = "\xFE\r";
  bad.attribute = 0xFFFFFFFFu & ~0x80000000u;
  b.Add(bad);
  const std::string bad_base = b.Write(dir + "/bad");
  RunTrawlex({"/BF" + bad_base, "/SF" + dir + "/s.scr", "--json=" + json, "/NM"});
  WriteWholeFile(dir + "/any.scr", "SUBJ(\"\")\n");
  RunTrawlex({"/BF" + bad_base, "/SF" + dir + "/any.scr", "--json=" + json, "/NM"});
  const std::string text = ReadWholeFile(json);
  ASSERT_GE(OfType(ParseJsonLines(text), "summary").size(), 6u) << text;
  const char kValidate[] =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "v = jsonschema.Draft202012Validator(schema)\n"
      "n = 0\n"
      "for line in open(sys.argv[2], encoding='utf-8'):\n"
      "    v.validate(json.loads(line))\n"
      "    n += 1\n"
      "print(n)\n";
  RunResult r = RunProgram(
      "/bin/sh", {"-c", "python3 -c \"$0\" \"$1\" \"$2\"", kValidate, TRAWLEX_JSON_SCHEMA, json});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, std::to_string(std::count(text.begin(), text.end(), '\n')) + "\n") << r.err;

  // The schema is no rubber stamp: a line without its summary fields fails.
  WriteWholeFile(dir + "/wrong.json", "{\"type\":\"summary\",\"data\":{\"areas\":1}}\n");
  r = RunProgram("/bin/sh", {"-c", "python3 -c \"$0\" \"$1\" \"$2\"", kValidate,
                             TRAWLEX_JSON_SCHEMA, dir + "/wrong.json"});
  EXPECT_NE(r.exit_code, 0);
}

}  // namespace
