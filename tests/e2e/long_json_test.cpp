// Matches too long to be held (past the scan's byte budget) in the JSON lines: read from the
// base window by window, on one thread and on workers, with every line and character that a
// window boundary splits given whole.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/run/program.h"
#include "app/scan/parallel_scan.h"
#include "support/capture_exit.h"
#include "support/jam_builder.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace {

constexpr size_t kWindow = 65536;                // of the writer and of the text's reads
constexpr size_t kLong = (size_t{8} << 20) + 3;  // just past the scan's budget

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A text of kLong bytes or more: lines of filler, with `at` written at each of the places.
struct Placed {
  size_t offset;
  std::string bytes;
};
std::string LongText(const std::vector<Placed>& placed, const std::string& tail) {
  std::string text;
  for (size_t line = 0; text.size() < kLong; ++line) {
    text += "filler line " + std::to_string(line) + "\r";
  }
  for (const Placed& p : placed) text.replace(p.offset, p.bytes.size(), p.bytes);
  return text + tail;
}

// The lines as the test reads them: a line ends at CR, CR LF or LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

struct Case {
  const char* title;
  std::string text;
  std::vector<std::string> kludges;
  std::string origin;               // the origin line expected, empty for null
  std::vector<size_t> bytes_lines;  // lines that do not decode: {"bytes": ...}
};

TEST(LongJsonTest, TextsPastTheBudgetAreWrittenWholeOnEveryPath) {
  const std::string cyrillic = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
  const std::string origin = " * Origin: \xd0\x9c\xd0\xb8\xd1\x80 (2:5020/1)";
  const Case cases[] = {
      {"CR LF across window boundaries",
       LongText({{kWindow - 1, "\r\n"}, {2 * kWindow - 1, "\r\n"}, {3 * kWindow - 1, "\r\r\n"}},
                "\r * Origin: here (2:5020/1)\r"),
       {},
       " * Origin: here (2:5020/1)",
       {}},
      {"UTF-8 characters across window boundaries",
       LongText({{kWindow - 1, cyrillic}, {2 * kWindow - 2, cyrillic}, {5 * kWindow - 3, cyrillic}},
                "\r" + origin + "\r"),
       {"CHRS: UTF-8 4"},
       origin,
       {}},
      {"a line of 200 KiB with characters across the pieces, and one that does not decode",
       LongText({{3 * kWindow - 5, std::string(200 << 10, 'w')},
                 {4 * kWindow - 1, cyrillic},
                 {kLong - 200, "\r\xff\xfe\r"}},
                "\r"),
       {"CHRS: UTF-8 4"},
       "",
       {}},
  };
  const std::string dir = TempDir();
  const std::string script = dir + "/s.scr";
  std::ofstream(script, std::ios::binary) << "FROM(\"Sysop\")\r\n";
  int n = 0;
  for (const Case& c : cases) {
    JamBuilder b;
    FixtureMessage short_one;
    short_one.from = "Sysop";
    short_one.subject = "short";
    short_one.text = "a short one\r";
    b.Add(short_one);
    FixtureMessage m = short_one;
    m.subject = "long";
    m.text = c.text;
    m.kludges = c.kludges;
    b.Add(m);
    b.Add(short_one);
    const std::string base = b.Write(dir + "/base" + std::to_string(n++));
    std::vector<std::string> want_lines = Lines(c.text);
    std::vector<JsonValue> first;
    for (int workers : {0, 3}) {
      SCOPED_TRACE(std::string(c.title) + " on " + std::to_string(workers) + " workers");
      const std::string out = base + ".w" + std::to_string(workers) + ".json";
      const ChildResult r = RunAndCapture([&] {
        TrawlexMain({"/BF" + base, "/SF" + script, "--json=" + out, "/NP", "/NA"},
                    RunOptions::WithScanWorkers(workers));
      });
      ASSERT_EQ(r.exit_code, 1) << r.err;
      std::vector<JsonValue> matches;
      for (const JsonValue& event : ParseJsonLines(ReadFile(out))) {
        if (event["type"].string == "match") matches.push_back(event["data"]);
      }
      ASSERT_EQ(matches.size(), 3u);
      const JsonValue& long_one = matches[1];
      EXPECT_EQ(long_one["sizes"]["text"].number, static_cast<double>(c.text.size()));
      if (c.origin.empty()) {
        EXPECT_EQ(long_one["origin"].kind, JsonValue::kNull);
      } else {
        EXPECT_EQ(long_one["origin"].string, c.origin);
      }
      const std::vector<JsonValue>& lines = long_one["text"].array;
      ASSERT_EQ(lines.size(), want_lines.size());
      size_t wrong = 0;
      for (size_t k = 0; k < lines.size(); ++k) {
        const bool bytes = want_lines[k] == "\xff\xfe";
        const bool same =
            bytes ? lines[k]["bytes"].string == "//4="
                  : lines[k].kind == JsonValue::kString && lines[k].string == want_lines[k];
        if (!same && wrong++ < 5) ADD_FAILURE() << "line " << k << ": " << lines[k].Dump();
      }
      if (workers == 0) {
        first = matches;
      } else {
        EXPECT_TRUE(matches == first);
      }
    }
  }
}

}  // namespace
