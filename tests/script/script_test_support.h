// Test support for the script: scripts written to temporary files and compiled, and a
// stand-in message that counts what the criteria ask of it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lib/text_reader.h"
#include "script/message_source.h"
#include "script/pattern_search.h"
#include "script/search_script.h"
#include "support/temp_dir.h"

namespace script_test {

// Writes a script into a new file of the test program's temporary folder. Called by the
// test process itself (not inside a death test), so that the folder is removed at the end.
inline std::string WriteScript(const std::string& text) {
  static const std::string dir = TempDir();
  static int count = 0;
  std::string path = dir + "/script" + std::to_string(++count) + ".scr";
  WriteWholeFile(path, text);
  return path;
}

// Compiles a script given as text; gives what Load gave.
inline Status Load(SearchScript& script, const std::string& text) {
  Status opened;
  auto reader = TextReader::Open(WriteScript(text), &opened);
  EXPECT_TRUE(opened.ok());
  return script.Load(*reader);
}

// Compiles a script that has no error.
inline void Compile(SearchScript& script, const std::string& text) {
  const Status loaded = Load(script, text);
  EXPECT_TRUE(loaded.ok()) << "script error in line " << script.Fault().line_no << " of:\n" << text;
}

// The current message as the criteria see it; counts the calls that cost time.
class FakeMessage : public MessageSource {
 public:
  int32_t day = 0, time = 0, size = 0, quote = 0, run = 0, nqsize = 0;
  std::string subject, from, to, origin_folded, body, kludges;
  int body_calls = 0, body_literal_calls = 0, kludge_calls = 0, kludge_literal_calls = 0;
  int subject_reads = 0, from_reads = 0, to_reads = 0;

  int32_t WrittenDay() override { return day; }
  int32_t WrittenTime() override { return time; }
  int32_t TextSize() override { return size; }
  int32_t QuotePercent() override { return quote; }
  int32_t MaxUnquotedRun() override { return run; }
  int32_t NonQuoteSize() override { return nqsize; }
  // At most 255 bytes of each, as a message gives them.
  std::string_view SubjectText() override {
    ++subject_reads;
    return Field(subject);
  }
  std::string_view FromName() override {
    ++from_reads;
    return Field(from);
  }
  std::string_view ToName() override {
    ++to_reads;
    return Field(to);
  }
  std::string_view OriginLine() override { return Field(origin_folded); }
  static std::string_view Field(const std::string& text) {
    return std::string_view(text).substr(0, ShortStr::kMaxLen);
  }
  bool FindInBody(const SearchPattern& p) override {
    ++body_calls;
    return Search(p, body, p.has_classes ? FindClassed : FindWildcard);
  }
  bool FindInBodyLiteral(const SearchPattern& p) override {
    ++body_literal_calls;
    return Search(p, body, FindPlain);
  }
  bool FindInKludges(const SearchPattern& p) override {
    ++kludge_calls;
    return Search(p, kludges, FindWildcard);
  }
  bool FindInKludgesLiteral(const SearchPattern& p) override {
    ++kludge_literal_calls;
    return Search(p, kludges, FindPlain);
  }

 private:
  using Finder = int32_t (*)(const SearchPattern&, SearchState&, const uint8_t*, int32_t);
  static bool Search(const SearchPattern& p, const std::string& text, Finder find) {
    ShortStr folded = FoldForSearch(text);
    SearchState s{};
    return find(p, s, reinterpret_cast<const uint8_t*>(folded.data()), folded.size()) != -1;
  }
};

}  // namespace script_test
