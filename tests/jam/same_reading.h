// A base of another format read against the JAM reader on the JAM copy of its messages: at
// every position the same outcome (readable or skipped), and for a readable message the same
// answers to every question of the criteria, the same text scan, and the same message taken
// for the writers; a table of scripts over all twelve criteria, in byte mode and by
// characters, gives the same matches, and the text and JSON forms of those matches the same
// bytes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "jam/base/jam_reader.h"
#include "jam/base/loaded_message_base.h"
#include "jam/results/result_writer.h"
#include "script/charset_tables.h"
#include "script/script_evaluation.h"
#include "script/search_script.h"
#include "support/temp_dir.h"

namespace same_reading {

// The reader's place: JAM's SeekMsg/ReadMsg or the interface's Seek/ReadHeader.
inline bool Position(JamReader& jam, int32_t n) {
  jam.SeekMsg(0, n);
  if (jam.IsDeleted()) return false;
  jam.ReadMsg();
  return !jam.IsDeleted();
}
inline bool Position(MessageBase& base, int32_t n) {
  return base.Seek(n) && base.ReadHeader();
}

inline void ExpectSameFound(const FoundMessage& a, const FoundMessage& b) {
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.index, b.index);
  EXPECT_EQ(a.from, b.from);
  EXPECT_EQ(a.to, b.to);
  EXPECT_EQ(a.subject, b.subject);
  EXPECT_EQ(AddressText(a.address), AddressText(b.address));
  EXPECT_EQ(a.kludges, b.kludges);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.origin_line, b.origin_line);
  EXPECT_EQ(a.charset, b.charset);
  EXPECT_EQ(a.quote_percent, b.quote_percent);
  EXPECT_EQ(a.longest_run, b.longest_run);
  EXPECT_EQ(a.non_quote_size, b.non_quote_size);
  EXPECT_EQ(a.subfields, b.subfields) << "the subfields a JAM tosser would store";
  EXPECT_EQ(a.index_record.ToCRC, b.index_record.ToCRC);
  const MsgHeader &x = a.header, &y = b.header;
  EXPECT_EQ(x.SubfieldLen, y.SubfieldLen);
  EXPECT_EQ(x.MSGIDcrc, y.MSGIDcrc);
  EXPECT_EQ(x.REPLYcrc, y.REPLYcrc);
  EXPECT_EQ(x.DateWritten, y.DateWritten);
  EXPECT_EQ(x.DateProcessed, y.DateProcessed);
  EXPECT_EQ(x.MessageNumber, y.MessageNumber);
  EXPECT_EQ(x.Attribute, y.Attribute);
  EXPECT_EQ(x.TxtLen, y.TxtLen);
  EXPECT_EQ(x.PasswordCRC, y.PasswordCRC);
}

// Every position of both, with the scan at line limit width.
inline void ExpectSameMessages(JamReader& jam, LoadedMessageBase& other, int width) {
  ASSERT_EQ(other.MessageCount(), jam.MsgCount());
  int readable_count = 0;
  for (int32_t n = 1; n <= jam.MsgCount(); ++n) {
    SCOPED_TRACE("position " + std::to_string(n) + ", width " + std::to_string(width));
    const bool readable = Position(jam, n);
    ASSERT_EQ(Position(other, n), readable);
    if (!readable) continue;
    ++readable_count;
    jam.ScanText(width);
    other.ScanText(width);
    EXPECT_EQ(other.CurrentIndex(), jam.CurIndex());
    EXPECT_EQ(other.WrittenDay(), jam.WrittenDay());
    EXPECT_EQ(other.WrittenTime(), jam.WrittenTime());
    EXPECT_EQ(other.TextSize(), jam.TextSize());
    EXPECT_EQ(std::string(other.SubjectText()), std::string(jam.SubjectText()));
    EXPECT_EQ(std::string(other.FromName()), std::string(jam.FromName()));
    EXPECT_EQ(std::string(other.ToName()), std::string(jam.ToName()));
    EXPECT_EQ(other.KludgeLines(), jam.KludgeLines());
    EXPECT_EQ(other.QuotePercent(), jam.QuotePercent());
    EXPECT_EQ(other.MaxUnquotedRun(), jam.MaxUnquotedRun());
    EXPECT_EQ(other.NonQuoteSize(), jam.NonQuoteSize());
    EXPECT_EQ(other.CountedLines(), jam.CountedLines());
    EXPECT_EQ(other.QuoteLines(), jam.QuoteLines());
    EXPECT_EQ(std::string(other.OriginLine()), std::string(jam.OriginLine()));
    EXPECT_EQ(AddressText(other.Address()), AddressText(jam.Address()));
    EXPECT_EQ(other.StoredBody(), jam.StoredBody());
    std::string room;
    std::string jam_text;
    jam.ReadStoredText(&jam_text);
    EXPECT_EQ(std::string(other.RawText(&room)), jam_text);
    FoundMessage a, b;
    jam.TakeMessage(&a);
    other.TakeMessage(&b);
    ExpectSameFound(a, b);
  }
  EXPECT_GT(readable_count, 0);
}

struct ScriptCase {
  const char* script;
  bool by_characters;            // compiled as UTF-8, messages read in their charsets
  std::vector<int32_t> matches;  // the positions the JAM base gives
};

// The positions the script matches, evaluated over the reader as the scan does.
template <typename Reader>
std::vector<int32_t> Matches(Reader& reader, int32_t count, const SearchScript& script,
                             std::vector<FoundMessage>* found) {
  ScriptEvaluation evaluation(script.Criteria());
  std::vector<int32_t> positions;
  for (int32_t n = 1; n <= count; ++n) {
    if (!Position(reader, n)) continue;
    reader.ScanText(80);
    int32_t missed = 0;
    const ScriptEvaluation::Outcome outcome = evaluation.Evaluate(reader, &missed);
    EXPECT_NE(outcome, ScriptEvaluation::kArgumentMissed);
    if (outcome != ScriptEvaluation::kYes) continue;
    positions.push_back(n);
    found->emplace_back();
    reader.TakeMessage(&found->back());
  }
  return positions;
}

inline void CompileScript(const std::string& text, bool by_characters, SearchScript* script) {
  static const std::string dir = TempDir();
  static int count = 0;
  const std::string path = dir + "/script" + std::to_string(++count) + ".scr";
  ASSERT_TRUE(WriteWholeFile(path, text));
  if (by_characters) script->SetCharset(FindCharset("UTF-8"));
  Status opened;
  std::unique_ptr<TextReader> file = TextReader::Open(ShortStr(path), &opened);
  ASSERT_TRUE(file != nullptr);
  ASSERT_TRUE(script->Load(*file).ok()) << text;
}

// The bytes a writer of that form writes for the found messages.
inline std::string Written(const std::vector<FoundMessage>& found, ResultMode mode) {
  static const std::string dir = TempDir();
  static int count = 0;
  ResultOptions options;
  options.mode = mode;
  options.path = dir + "/result" + std::to_string(++count);
  options.append = false;
  options.header_text = ShortStr(" * Selected");
  // "Msg : x of y": y is the count of each format's own (a Squish area counts an unreadable
  // message, a JAM base not its deleted one).
  options.print_number = false;
  std::unique_ptr<ResultWriter> writer;
  EXPECT_TRUE(OpenResultWriter(options, ProtectedFiles{}, &writer).ok());
  if (!writer) return std::string();
  int32_t ordinal = 0;
  for (const FoundMessage& m : found) writer->Write(m, ++ordinal);
  EXPECT_TRUE(writer->Finish().ok());
  std::string bytes = ReadWholeFile(options.path);
  // The JSON summary's time is the run's own.
  const size_t seconds = bytes.find("\"seconds\"");
  return seconds == std::string::npos ? bytes : bytes.substr(0, seconds);
}

// Opens both bases anew for each script (in byte mode or with message charsets) through
// open(charsets) and checks the table.
template <typename OpenOther>
void ExpectSameMatches(const std::string& jam_base, OpenOther open_other,
                       const std::vector<ScriptCase>& cases) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script);
    SearchScript script;
    CompileScript(c.script, c.by_characters, &script);
    const Charset* charsets = c.by_characters ? FindCharset("CP866") : nullptr;
    JamReader jam;
    ASSERT_TRUE(jam.Open(jam_base, 4096).ok());
    jam.SetMessageCharsets(charsets);
    std::unique_ptr<MessageBase> other = open_other(charsets);
    ASSERT_TRUE(other != nullptr);
    std::vector<FoundMessage> jam_found, other_found;
    const std::vector<int32_t> expected = Matches(jam, jam.MsgCount(), script, &jam_found);
    EXPECT_EQ(expected, c.matches) << "the JAM copy itself";
    EXPECT_EQ(Matches(*other, other->MessageCount(), script, &other_found), expected);
    for (ResultMode mode : {kResultIndex, kResultText, kResultJson}) {
      EXPECT_EQ(Written(other_found, mode), Written(jam_found, mode)) << "result form " << mode;
    }
  }
}

// The script table over the messages of the format fixture: each of the twelve criteria,
// wildcard forms, and the search by characters.
inline const std::vector<ScriptCase>& FixtureScripts() {
  static const std::vector<ScriptCase> cases = {
      {"[\n01.01.24 31.12.25\n] D\nDATE(D)", false, {1, 2, 7}},
      {"[\n09:00:00 13:00:00\n] T\nTIME(T)", false, {1, 4}},
      {"[\n0 100\n] S\nSIZE(S)", false, {2, 4, 7}},
      {"[\n60000 70000\n] S\nSIZE(S)", false, {5}},
      {"[\n0\n] Q\nQUOTE(Q)", false, {4, 6, 7}},
      {"[\n20\n] Q\nQUOTE(Q)", false, {4, 5, 6, 7}},
      {"[\n6\n] L\nLINE(L)", false, {5, 6}},
      {"[\n1 60\n] N\nNQSIZE(N)", false, {4}},
      {"SUBJ(\"re: \")|SUBJ(\"routing\")", false, {2, 4}},
      {"FROM(\"petrov\")|FROM(\"JOS\")", false, {1, 6}},
      {"TO(\"sysop\")", false, {4}},
      {"BODY(\"needle\")", false, {5}},
      {"BODY(\"modem\")&BODY(\"older quote\")", false, {1}},
      {"BODY(\"seen-by\")", false, {6}},     // the quoted line stays, the real ones moved
      {"BODY(\"5020/1042 1\")", false, {}},  // the PATH line moved out of the text
      {"BODY(\"origin\")|BODY(\"goldED\")", false, {1}},  // tear line in, origin line out
      {"~BODY(\"zone #\")", false, {4}},
      {"KLUDGE(\"chrs: utf-8\")|KLUDGE(\"INTL 1:261\")", false, {2, 4}},
      {"KLUDGE(\"path\")|KLUDGE(\"seen\")", false, {}},
      {"~KLUDGE(\"msgid*5020/9 \")&KLUDGE(\"ibmpc\")", false, {5}},
      {"ORIGIN(\"2:5020/77\")|ORIGIN(\"UTF-8 POINT\")", false, {2, 6}},
      {"KLUDGE(\"reply: 2:5020/1 00ff\")&KLUDGE(\"pid: ged\")&KLUDGE(\"tzutc\")", false, {1}},
      {"BODY(\"привет\")", true, {1, 2}},
      {"SUBJ(\"сеть\")|FROM(\"иван\")", true, {1, 2}},
      {"TO(\"привет\")", true, {2}},
      {"ORIGIN(\"сеть\")", true, {1}},
      {"BODY(\"café olé\")|SUBJ(\"CAFÉ\")", true, {6}},
      {"~BODY(\"с?ть\")&KLUDGE(\"chrs\")", true, {1, 2}},
  };
  return cases;
}

}  // namespace same_reading
