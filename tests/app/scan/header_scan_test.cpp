// Scripts of header tests are judged where the records lie (on one thread a stretch of
// entries at a time, on workers entry by entry); the same script inside a block is evaluated
// the general way. Both give the same console output, exit code and results, byte for byte,
// on one thread and on several, over a base of deleted, empty, broken and matching messages,
// in every result form and range.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/console/halt.h"
#include "app/run/program.h"
#include "app/run/run_options.h"
#include "support/capture_exit.h"
#include "support/jam_builder.h"
#include "support/temp_dir.h"

namespace {

// More entries than the refresh points lie apart (every 25th of 1500), so that the stretches
// between them are long; one thread or workers (at 4096 entries or more they would start of
// their own accord).
constexpr int kMessages = 1500;

struct Base {
  std::string dir, path;
};

const Base& TheBase() {
  static const Base base = [] {
    Base b;
    b.dir = TempDir();
    JamBuilder builder;
    for (int i = 0; i < kMessages; ++i) {
      if (i % 97 == 5) {
        builder.AddEmptySlot();
        continue;
      }
      FixtureMessage m;
      m.from = i % 7 == 0 ? "Ivan Petrov" : i % 11 == 0 ? "Boris Ivanov" : "Sysop";
      m.to = i % 13 == 0 ? "Ivan" : "All";
      m.subject = i % 5 == 0 ? "Linux news " + std::to_string(i) : "topic " + std::to_string(i);
      m.text = "Hello,\rmessage " + std::to_string(i) + "\r";
      m.date_written = 857545689u + static_cast<uint32_t>(i) * 3600u;
      m.msgid = "2:5020/1 " + std::to_string(1000 + i);
      if (i % 3 == 0) m.pid = "IvanTosser";        // the name in the area, not in a field
      if (i % 89 == 7) m.attribute = 0x80000000u;  // deleted
      if (i % 101 == 9) m.raw_subfields = {{6, 0, "bad", 400u}};  // broken subfields
      if (i % 211 == 3) m.Set(HeaderField::kMessageNumber, 99999);
      builder.Add(m);
    }
    b.path = builder.Write(b.dir + "/base");
    return b;
  }();
  return base;
}

struct Outcome {
  int exit_code = -1;
  std::string out, err, results;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Outcome RunScan(const std::string& script, const std::vector<std::string>& options,
                const std::string& result, int workers) {
  static int n = 0;
  const std::string tag = std::to_string(++n);
  const Base& base = TheBase();
  const std::string script_path = base.dir + "/s" + tag + ".scr";
  std::ofstream(script_path, std::ios::binary) << script << "\r\n";
  const std::string result_path = base.dir + "/r" + tag;
  std::vector<std::string> args = {"/BF" + base.path, "/SF" + script_path, result + result_path,
                                   "/NA"};
  args.insert(args.end(), options.begin(), options.end());
  const ChildResult child =
      RunAndCapture([&] { TrawlexMain(args, RunOptions::WithScanWorkers(workers)); });
  Outcome o;
  o.exit_code = child.exit_code;
  o.out = child.out.substr(0, child.out.rfind("Time : "));
  o.err = child.err;
  o.results = ReadFile(result_path);
  // The JSON summary's times are the run's own.
  for (size_t at; (at = o.results.find("\"seconds\":")) != std::string::npos;) {
    const size_t end = o.results.find_first_of(",}", at);
    o.results.erase(at, end - at);
  }
  for (std::string* text : {&o.out, &o.err, &o.results}) {
    for (size_t at; (at = text->find(result_path)) != std::string::npos;) {
      text->replace(at, result_path.size(), "RESULT");
    }
  }
  return o;
}

TEST(HeaderScanTest, HeaderScriptsAsTheGeneralEvaluation) {
  struct Case {
    const char* sets;  // data sets before the expression
    const char* expression;
    std::vector<std::string> options;
    const char* result;
  };
  const Case cases[] = {
      {"", "FROM(\"Ivan\")", {}, "/RI"},
      {"", "FROM(\"Ivan\")&SUBJ(\"linux\")", {"--progress=always"}, "/RF"},
      {"", "!TO(\"all\")|SUBJ(\"topic 1\")", {"/BACK", "/START1400", "/MSG1200"}, "/RF"},
      {"", "~FROM(\"i*n p\")", {"/MAX30"}, "--json="},
      {"{\nsysop\nnews\n} W\n", "!FROM(W)&!SUBJ(W)", {"--progress=always", "/NP"}, "/RI"},
      {"[\n01.01.97 15.03.97\n] D\n", "DATE(D)&TO(\"ivan\")", {}, "--json="},
      {"", "SUBJ(\"nothing like it\")", {"--progress=always"}, "/RI"},
      {"[\n0 10\n] S\n", "!SIZE(S)", {"/START700", "/MSG100"}, "/RI"},
  };
  for (const Case& c : cases) {
    const std::string header = std::string(c.sets) + c.expression;
    // The block form: the same tests, never judged by the header form.
    const std::string general =
        std::string(c.sets) + "{\nx\n} ANY\n(\n" + c.expression + "\n) WHOLE\nWHOLE(ANY)";
    SCOPED_TRACE(header);
    const Outcome expected = RunScan(general, c.options, c.result, 0);
    // Found something or nothing, not a script error or a failure.
    EXPECT_TRUE(expected.exit_code == 0 || expected.exit_code == 1) << expected.out << expected.err;
    for (int workers : {0, 3}) {
      SCOPED_TRACE(workers);
      for (const std::string* script : {&header, &general}) {
        const Outcome o = RunScan(*script, c.options, c.result, workers);
        EXPECT_EQ(o.exit_code, expected.exit_code);
        EXPECT_EQ(o.out, expected.out);
        EXPECT_EQ(o.err, expected.err);
        EXPECT_TRUE(o.results == expected.results) << "results differ";
      }
    }
  }
}

}  // namespace
