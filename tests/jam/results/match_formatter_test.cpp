// Matches formatted ahead (by a formatter of their writer, as a scan worker does) and then
// written with those bytes give the file that matches written whole give: every form and
// option of the text export, the recoded export, the JSON lines and several destinations at
// once, over an area with a tag and one without. Written ahead, a match keeps only its
// numbers, as the scan keeps it: a writer that still read its texts would show here.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "jam/base/jam_records.h"
#include "jam/results/result_writers.h"
#include "lib/buf_file.h"
#include "script/charset_tables.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

// A subfield area of one subfield.
void AddSubfield(uint16_t kind, const std::string& data, std::vector<uint8_t>* area) {
  // The head is 8 bytes with the low byte first: two bytes of kind, two zero bytes, four of
  // length. Data of 300 bytes (0x12C) gives the length bytes 2C 01 00 00. The data follows at
  // once, so a second call on the same area simply puts its subfield behind the first.
  const uint32_t len = static_cast<uint32_t>(data.size());
  const uint8_t head[8] = {static_cast<uint8_t>(kind),
                           static_cast<uint8_t>(kind >> 8),
                           0,
                           0,
                           static_cast<uint8_t>(len),
                           static_cast<uint8_t>(len >> 8),
                           static_cast<uint8_t>(len >> 16),
                           static_cast<uint8_t>(len >> 24)};
  area->insert(area->end(), head, head + 8);
  area->insert(area->end(), data.begin(), data.end());
}

// Five matches, one for each text; the place i decides which optional fields are filled, so that
// filled and empty forms of a field both occur in one run.
std::vector<FoundMessage> Matches() {
  std::vector<FoundMessage> all;
  // The s suffix matters for the last text: built from a plain literal, the string would end at
  // its NUL and lose "after a NUL".
  const std::string texts[] = {
      "Hello All,\r\x8f\xe0\xa8\xa2\xa5\xe2 \"quoted\" \\ \x01\r * Origin: Here (2:5020/1)\r"s,
      ""s,
      "no line end \xff\xfe"s,
      "LF\nonly\n\nlines\n"s,
      "CR LF\r\nlines\r\n\0after a NUL"s,
  };
  int i = 0;
  for (const std::string& text : texts) {
    FoundMessage m;
    m.position = 10 + i;
    m.index = 9 + i;
    m.active_msgs = 1000 + i;
    m.header.MessageNumber = 500u + static_cast<uint32_t>(i);
    // A step of 86399 is one second short of a day, so from match to match both the date and the
    // time of day change.
    m.header.DateWritten = 857545689u + static_cast<uint32_t>(i) * 86399u;
    m.header.DateProcessed = i % 2 == 0 ? 0u : 857545689u;
    // The set bits move up one place per match; at i = 4 the value is 0x10000050, still within 32
    // bits.
    m.header.Attribute = 0x01000005u << i;
    m.from = i == 1 ? "A name longer than the column of the export, by far" : "Sysop";
    m.to = "All \x80\x81";
    m.subject = "topic " + std::to_string(i);
    m.address = OriginAddress{2, 5020, static_cast<uint16_t>(i), 0};
    m.kludges = {"MSGID: 2:5020/1 " + std::to_string(i)};
    if (i == 2) m.kludges.push_back("PATH: " + std::string(300, '7'));
    if (i == 3) m.kludges.push_back("TZUTC: -0530");
    // Skips the 7 characters of "MSGID: ", so the subfield holds the bare id. The kludge list must
    // be filled before this.
    AddSubfield(kSfMsgId, m.kludges[0].substr(7), &m.subfields);
    if (i % 2 == 0)
      AddSubfield(kSfDAddress, "2:5020/" + std::to_string(i) + ".1@fidonet", &m.subfields);
    m.text = text;
    if (i == 0) m.origin_line = "* origin: here (2:5020/1)";
    if (i == 3) m.charset = FindCharset("UTF-8");
    if (i == 4) m.charset = FindCharset("KOI8-R");
    m.quote_percent = i * 7;
    m.longest_run = i;
    m.non_quote_size = 40 * i;
    all.push_back(m);
    ++i;
  }
  return all;
}

// What the scan keeps of a match formatted ahead when the writers need no more of it.
FoundMessage NumbersOnly(FoundMessage m) {
  // The match came by value, so clearing these leaves the caller's list whole for the second area.
  for (std::string* s : {&m.text, &m.from, &m.to, &m.subject, &m.origin_line}) s->clear();
  m.subfields.clear();
  m.kludges.clear();
  return m;
}

// The file passes to the writer made here. A mode other than JSON, the default one included, gets
// the line writer.
std::unique_ptr<ResultWriter> Open(const ResultOptions& o, const std::string& path) {
  std::unique_ptr<BufFile> file;
  EXPECT_TRUE(BufFile::Open(path, OpenMode::kCreate, 16384, &file).ok()) << path;
  return o.mode == kResultJson ? MakeJsonWriter(o, std::move(file))
                               : MakeLineWriter(o, std::move(file));
}

std::string ReadFile(const std::string& path) {
  // Binary, so that line ends are compared as they were written. A file that cannot be opened
  // reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files of the destinations after two areas of the matches, written whole or ahead.
std::vector<std::string> Written(const std::vector<ResultOptions>& forms, bool ahead,
                                 const std::string& name) {
  ResultWriters writers;
  std::vector<std::string> paths;
  for (size_t k = 0; k < forms.size(); ++k) {
    // The place in the list and the last letter keep the files of one case apart: "text+json"
    // written ahead makes text+json0a and text+json1a.
    paths.push_back(TempDir() + "/" + name + std::to_string(k) + (ahead ? "a" : "w"));
    writers.Add(Open(forms[k], paths.back()));
  }
  // Null in the plain run, and also when the writers together do not format ahead; the loop below
  // then writes the matches whole.
  const std::unique_ptr<MatchFormatter> formatter =
      ahead && writers.FormatsAhead() ? writers.MakeFormatter() : nullptr;
  const std::vector<FoundMessage> matches = Matches();
  // Runs on through both areas, from 1 to 10.
  int32_t ordinal = 0;
  for (const char* tag : {"", "FIDO.SYSOP"}) {
    AreaInfo area;
    area.tag = tag;
    area.base_path = std::string("/bases/") + (tag[0] == '\0' ? "one" : "sysop");
    area.messages = 1000;
    writers.BeginArea(area);
    for (const FoundMessage& m : matches) {
      ++ordinal;
      if (formatter == nullptr) {
        writers.Write(m, ordinal);
        continue;
      }
      std::string ready;
      formatter->Format(m, &ready);
      // Stripped after Format, which still gets the full match; the full one is kept where the
      // writers say they need it.
      const FoundMessage kept = writers.NeedsMessageOnceFormatted() ? m : NumbersOnly(m);
      writers.WriteFormatted(kept, ordinal, ready);
    }
    writers.EndArea(area, AreaCounts{5, 5, 5, 0.5});
  }
  writers.EndRun(1);
  // The writers are still alive when the files are read below, so the output has to be finished
  // here first.
  EXPECT_TRUE(writers.Finish().ok());
  std::vector<std::string> files;
  for (const std::string& path : paths) files.push_back(JsonWithoutSeconds(ReadFile(path)));
  return files;
}

TEST(MatchFormatterTest, WrittenAheadAsWrittenWhole) {
  ResultOptions index;
  ResultOptions text;
  text.mode = kResultText;
  text.header_text = "Found by the test \xc4\xc4";
  // The variants are copies of the text form, header text included, so each differs from it just
  // in the fields set after the copy.
  ResultOptions bare = text;
  bare.print_kludges = false;
  bare.print_number = false;
  ResultOptions headless = text;
  headless.print_header = false;
  ResultOptions utf8 = text;
  utf8.user_charset = FindCharset("UTF-8");
  ResultOptions koi8 = text;
  koi8.user_charset = FindCharset("KOI8-R");
  ResultOptions json;
  json.mode = kResultJson;
  const struct {
    const char* name;
    std::vector<ResultOptions> forms;
  } cases[] = {
      {"text", {text}},
      {"bare", {bare}},
      {"headless", {headless}},
      {"utf8", {utf8}},
      {"koi8", {koi8}},
      {"json", {json}},
      {"text+json", {text, json}},
      {"index+json", {index, json}},
      {"utf8+json", {utf8, json}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> whole = Written(c.forms, false, c.name);
    const std::vector<std::string> ahead = Written(c.forms, true, c.name);
    // Fatal, since the loop indexes both lists by the same k.
    ASSERT_EQ(whole.size(), ahead.size());
    for (size_t k = 0; k < whole.size(); ++k) {
      // Two empty files would compare equal, so output that failed alike in both runs has to be
      // caught separately.
      EXPECT_FALSE(whole[k].empty());
      EXPECT_TRUE(whole[k] == ahead[k]) << "destination " << k << ":\n"
                                        << whole[k] << "\n---\n"
                                        << ahead[k];
    }
  }
}

}  // namespace
