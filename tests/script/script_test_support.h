// Test support for the script: scripts written to temporary files and compiled, a stand-in
// message that counts what the criteria ask of it, and exact-output matchers for halts.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "lib/string_helpers.h"
#include "lib/text_reader.h"
#include "script/message_source.h"
#include "script/pattern_search.h"
#include "script/search_script.h"
#include "support/temp_dir.h"

namespace script_test {

inline void InitTables() {
  BuildUpperTable();
  BuildSearchCaseTable();
}

// Writes a script into a new file of the test program's temporary folder. Called by the
// test process itself (not inside a death test), so that the folder is removed at the end.
inline std::string WriteScript(const std::string& text) {
  static const std::string dir = TempDir();
  static int count = 0;
  std::string path = dir + "/script" + std::to_string(++count) + ".scr";
  WriteWholeFile(path, text);
  return path;
}

inline void CompileFile(SearchScript& script, const std::string& path) {
  InitTables();
  int error = 0;
  auto reader = TextReader::Open(path, &error);
  script.Load(*reader);
}

// Compiles a script given as text.
inline void Compile(SearchScript& script, const std::string& text) {
  CompileFile(script, WriteScript(text));
}

// The whole text as a POSIX extended regular expression that matches only itself.
inline std::string Exactly(const std::string& text) {
  std::string re = "^";
  for (char c : text) {
    if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re + "$";
}

// Runs in a death test: the program's console output goes to standard error, where the
// death test reads it.
inline void ConsoleToStderr() {
  std::fflush(stdout);
  dup2(2, 1);
}

class FakeMessage;

// Runs in a death test: compiles the script file, and evaluates it against an empty message
// when evaluate is set, with the console on standard error.
void CompileOnStderr(const std::string& path, bool evaluate = false);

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
  ShortStr SubjectText() override {
    ++subject_reads;
    return subject;
  }
  ShortStr FromName() override {
    ++from_reads;
    return from;
  }
  ShortStr ToName() override {
    ++to_reads;
    return to;
  }
  ShortStr OriginLine() override { return origin_folded; }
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

inline void CompileOnStderr(const std::string& path, bool evaluate) {
  ConsoleToStderr();
  SearchScript s;
  CompileFile(s, path);
  FakeMessage m;
  s.SetSource(&m);
  if (evaluate) s.Matches();
}

}  // namespace script_test
