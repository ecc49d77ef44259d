// Test support for the script: scripts written to temporary files and compiled, a stand-in
// message that counts what the criteria ask of it, and exact-output matchers for halts.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/string_helpers.h"
#include "lib/text_reader.h"
#include "script/message_source.h"
#include "script/pattern_search.h"
#include "script/search_script.h"

namespace script_test {

// A fresh temporary folder holding one script file; removed with the object.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& content) {
    char tmpl[] = "/tmp/trawlex_script_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) dir_ = tmpl;
    path_ = dir_ + "/search.scr";
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
  }
  ~ScriptFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_, path_;
};

inline void InitTables() {
  BuildUpperTable();
  BuildSearchCaseTable();
}

// Compiles a script given as text ("\n" line ends unless the text says otherwise).
inline void Compile(SearchScript& script, const std::string& text) {
  InitTables();
  ScriptFile file(text);
  int error = 0;
  auto reader = TextReader::Open(file.path(), &error);
  script.Load(*reader);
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

// Runs in a death test: compiles the script, and evaluates it against an empty message when
// evaluate is set, with the console on standard error.
void CompileOnStderr(const std::string& script, bool evaluate = false);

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

inline void CompileOnStderr(const std::string& script, bool evaluate) {
  ConsoleToStderr();
  SearchScript s;
  Compile(s, script);
  FakeMessage m;
  s.SetSource(&m);
  if (evaluate) s.Matches();
}

}  // namespace script_test
