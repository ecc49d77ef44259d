// The search by characters and the readable export (--charset) of the built program: one
// message in each of five charsets, each declared by its CHRS kludge, searched by a UTF-8
// script; a UTF-8 script without --charset; --charset=locale in an ASCII locale; unknown
// charset names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "e2e/sample_base.h"
#include "script/charset_test_support.h"
#include "script/utf8_codec.h"
#include "support/temp_dir.h"

namespace {

using charset_test::Encode;

struct Letter {
  const char* charset;  // iconv name of its bytes
  const char* chrs;     // its CHRS kludge
  const char* from;     // UTF-8, as all the texts here
  const char* subject;
  const char* text;  // lines ended by CR
};

// Index record 0 to 4.
const Letter kLetters[] = {
    {"CP866", "CHRS: CP866 2", "Сергей Иванов", "Снова о сети",
     "Сеть работает снова.\rПривет всем!\r * Origin: Наша сеть (2:5020/1)\r"},
    {"KOI8-R", "CHRS: KOI8-R 2", "Пётр Сидоров", "СЕТЬ УПАЛА", "СНОВА сеть упала\r"},
    {"CP1251", "CHRS: CP1251 2", "Анна", "Праздник", "ёлка и Ёжик\rнет сети 42\r"},
    {"ISO-8859-1", "CHRS: LATIN-1 2", "José", "Café", "Un café olé 1999\r"},
    {"UTF-8", "CHRS: UTF-8 4", "сергей", "снова", "Снова работает сеть 2024, café\r"},
};

std::string WriteLetters(const std::string& dir) {
  JamBuilder b;
  for (const Letter& l : kLetters) {
    FixtureMessage m;
    m.from = Encode(l.charset, l.from);
    m.to = "All";
    m.subject = Encode(l.charset, l.subject);
    m.text = Encode(l.charset, l.text);
    m.oaddress = "2:5020/1";
    m.kludges = {l.chrs};
    b.Add(m);
  }
  return b.Write(dir + "/letters");
}

// The index record numbers of the /RI result.
std::set<int> Found(const std::string& path) {
  std::set<int> found;
  std::istringstream in(FileExists(path) ? ReadWholeFile(path) : "");
  for (std::string line; std::getline(in, line);) found.insert(std::stoi(line));
  return found;
}

TEST(CharsetSearchTest, EachWordFindsTheMessagesThatHoldIt) {
  const std::string dir = TempDir();
  const std::string base = WriteLetters(dir);
  struct Case {
    const char* criteria;
    std::set<int> found;
  };
  const Case cases[] = {
      {"BODY(\"сеть\")", {0, 1, 4}},   // lower case finds every case
      {"BODY(\"СНОВА\")", {0, 1, 4}},  // upper case
      {"BODY(\"ЁлКа\")", {2}},         // mixed case, and yo as ie
      {"BODY(\"елка\")", {2}},
      {"BODY(\"CAFÉ\")", {3, 4}},       // Latin-1 letter with an accent, from two charsets
      {"BODY(\"cafe\")", {}},           // the accent counts
      {"BODY(\"с?ть\",x)", {0, 1, 4}},  // "?" is one character, two bytes in UTF-8
      {"BODY(\"н*сети\",x)", {2}},
      // Classes per character; the look-alikes С Е count as Latin letters, as in byte mode.
      {"BODY(\"$$&&_####\",x)", {4}},
      {"BODY(\"ol?_####\",x)", {3}},
      {"BODY(\"&&&&\",x)", {0, 1, 4}},  // "бота" of "работает"
      {"SUBJ(\"снова\")", {0, 4}},
      {"SUBJ(\"сеть\")", {1}},
      {"FROM(\"СЕРГЕЙ\")", {0, 4}},
      {"FROM(\"jos?\",x)", {3}},
      {"FROM(\"пётр\")", {1}},
      {"ORIGIN(\"наша сеть\")", {0}},
      {"KLUDGE(\"chrs: koi8\")", {1}},
      {"BODY(\"Ωμέγα\")", {}},  // no charset here holds it
  };
  for (const Case& c : cases) {
    const std::string script = dir + "/s.scr";
    WriteWholeFile(script, std::string(c.criteria) + "\n");
    const std::string out = dir + "/found.idx";
    const RunResult r =
        RunTrawlex({"--charset=utf-8", "/BF" + base, "/SF" + script, "/RI" + out, "/NM", "/NA"});
    EXPECT_EQ(r.exit_code, c.found.empty() ? 0 : 1) << c.criteria << r.err;
    EXPECT_EQ(Found(out), c.found) << c.criteria;
  }
}

// Without --charset a script that holds more than UTF-8 letters (a dash in a comment) stays
// bytes: the UTF-8 script finds nothing in the 8-bit messages, only the UTF-8 one, byte for
// byte.
TEST(CharsetSearchTest, ByteModeComparesBytes) {
  const std::string dir = TempDir();
  const std::string base = WriteLetters(dir);
  const std::string script = dir + "/s.scr";
  WriteWholeFile(script, "; работает — works\nBODY(\"работает\")\n");
  const std::string out = dir + "/found.idx";
  const RunResult r = RunTrawlex({"/BF" + base, "/SF" + script, "/RI" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(Found(out), std::set<int>{4});
}

TEST(CharsetSearchTest, ScriptCharsetAndByteOrderMark) {
  const std::string dir = TempDir();
  const std::string base = WriteLetters(dir);
  struct Case {
    const char* charset;
    std::string script;
  };
  const Case cases[] = {
      {"--charset=utf-8",
       "\xEF\xBB\xBF"
       "BODY(\"сеть\")\n"},
      {"--charset=KOI8-R", Encode("KOI8-R", "BODY(\"сеть\")\n")},
      {"--charset=CP866", Encode("CP866", "BODY(\"сеть\")\n")},
  };
  for (const Case& c : cases) {
    const std::string script = dir + "/s.scr";
    WriteWholeFile(script, c.script);
    const std::string out = dir + "/found.idx";
    RunTrawlex({c.charset, "/BF" + base, "/SF" + script, "/RI" + out, "/NM", "/NA"});
    EXPECT_EQ(Found(out), (std::set<int>{0, 1, 4})) << c.charset;
  }
}

// A message without CHRS is read in --msg-charset (CP866 when not given).
TEST(CharsetSearchTest, UndeclaredMessagesTakeTheMessageCharset) {
  const std::string dir = TempDir();
  JamBuilder b;
  FixtureMessage m;
  m.subject = "x";
  m.text = Encode("KOI8-R", "сеть\r");
  b.Add(m);
  m.kludges = {"CHRS: IBMPC 2"};
  b.Add(m);
  m.kludges = {"CHRS: IBMPC 2", "CODEPAGE: 866"};
  b.Add(m);
  const std::string base = b.Write(dir + "/plain");
  const std::string script = dir + "/s.scr";
  WriteWholeFile(script, "BODY(\"СЕТЬ\")\n");
  const std::string out = dir + "/found.idx";
  RunTrawlex({"--charset=utf-8", "/BF" + base, "/SF" + script, "/RI" + out, "/NM", "/NA"});
  EXPECT_EQ(Found(out), std::set<int>{});
  RunTrawlex({"--charset=utf-8", "--msg-charset=KOI8-R", "/BF" + base, "/SF" + script, "/RI" + out,
              "/NM", "/NA"});
  EXPECT_EQ(Found(out), (std::set<int>{0, 1}));
}

TEST(CharsetSearchTest, ExportIsReadableUtf8) {
  const std::string dir = TempDir();
  const std::string base = WriteLetters(dir);
  const std::string script = dir + "/s.scr";
  WriteWholeFile(script, "KLUDGE(\"chrs\")\n");
  const std::string out = dir + "/found.txt";
  const RunResult r =
      RunTrawlex({"--charset=utf-8", "/BF" + base, "/SF" + script, "/RF" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string text = ReadWholeFile(out);
  EXPECT_EQ(DecodeUtf8(text).find(kBadChar), std::u32string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);

  const std::string rule = Repeat("─", 77);
  const std::string head =
      "\n" + Repeat("─", 45) + "[ processed by Trawlex v0.05]" + Repeat("─", 3) + "\n";
  auto block = [&](int n, const std::string& from, const std::string& subject,
                   const std::string& chrs, const std::string& body) {
    // The name is padded to 32 characters, not bytes.
    const std::string padded = from + std::string(32 - DecodeUtf8(from).size(), ' ');
    return head + "Msg  : " + std::to_string(n) + " of 5\n" + "From : " + padded +
           "2:5020/1.0       01.01.1970  00:00:00\n" + "To   : All\n" + "Subj : " + subject + "\n" +
           rule + "\n." + chrs + "\n" + body;
  };
  const std::string expected =
      block(1, "Сергей Иванов", "Снова о сети", "CHRS: CP866 2",
            "Сеть работает снова.\nПривет всем!\n * Origin: Наша сеть (2:5020/1)\n") +
      block(2, "Пётр Сидоров", "СЕТЬ УПАЛА", "CHRS: KOI8-R 2", "СНОВА сеть упала\n") +
      block(3, "Анна", "Праздник", "CHRS: CP1251 2", "ёлка и Ёжик\nнет сети 42\n") +
      block(4, "José", "Café", "CHRS: LATIN-1 2", "Un café olé 1999\n") +
      block(5, "сергей", "снова", "CHRS: UTF-8 4", "Снова работает сеть 2024, café\n");
  EXPECT_EQ(text, expected);
}

// What the user's charset cannot hold becomes "?", and the lines are drawn with "-" where it
// has no box drawing.
TEST(CharsetSearchTest, ExportIntoANarrowCharset) {
  const std::string dir = TempDir();
  const std::string base = WriteLetters(dir);
  const std::string script = dir + "/s.scr";
  WriteWholeFile(script, "KLUDGE(\"koi8\")\n");
  const std::string out = dir + "/found.txt";
  RunTrawlex({"--charset=ISO-8859-1", "/BF" + base, "/SF" + script, "/RF" + out, "/NM", "/NH"});
  EXPECT_EQ(ReadWholeFile(out), ".CHRS: KOI8-R 2\n????? ???? ?????\n");
  RunTrawlex({"--charset=ISO-8859-1", "/BF" + base, "/SF" + script, "/RF" + out, "/NM", "/NA",
              "/NK", "/NN"});
  EXPECT_EQ(ReadWholeFile(out).substr(0, 4), "\n---");
}

// Without --charset a script whose bytes above 127 are all UTF-8 letters is read as with
// --charset=utf-8, with a note that /NM keeps back (the search is the same with it); any other
// script stays bytes.
TEST(CharsetSearchTest, Utf8ScriptWithoutCharsetIsReadAsUtf8) {
  const std::string dir = TempDir();
  const std::string base = WriteLetters(dir);
  const std::string note = "trawlex: the script is UTF-8; searching as with --charset=utf-8\n";
  const std::set<int> by_characters = {0, 1, 4};
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> options;
    std::string err;
    std::set<int> found;
  };
  const Case cases[] = {
      {"UTF-8", "BODY(\"сеть\")\n", {}, note, by_characters},
      {"UTF-8, silent", "BODY(\"сеть\")\n", {"/NM"}, "", by_characters},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF"
       "BODY(\"сеть\")\n",
       {},
       note,
       by_characters},
      {"UTF-8 in a text data set", "{\nсеть\n} NET\nBODY(NET)\n", {}, note, by_characters},
      {"--charset given", "BODY(\"сеть\")\n", {"--charset=utf-8"}, "", by_characters},
      {"code page 866", Encode("CP866", "BODY(\"сеть\")\n"), {}, "", {0}},
      {"ASCII", "BODY(\"2024\")\n", {}, "", {4}},
      // Only the lines read count: a dash after the end of the main expression is never read.
      {"UTF-8, a dash after the end", "BODY(\"сеть\")\n; —\n", {}, note, by_characters},
  };
  for (const Case& c : cases) {
    const std::string script = dir + "/s.scr";
    WriteWholeFile(script, c.script);
    const std::string out = dir + "/x.idx";
    std::vector<std::string> args = {"/BF" + base, "/SF" + script, "/RI" + out, "/NA"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.exit_code, c.found.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(Found(out), c.found) << c.what;
  }
  // A script error is reported as UTF-8 mode finds it, after the note; from standard input
  // too, which is read once.
  const std::string bad = "BODY(\"сеть\")|FORM(X)\n";
  const RunResult r = RunTrawlex({"/BF" + base, "/SF", "/RI" + dir + "/y.idx"}, bad);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.err, note + "Error (string 1) :\n" + bad + std::string(17, ' ') + "^^^^\n" +
                       "trawlex: (standard input):1: unknown keyword 'FORM'\n");
}

// --charset=locale where the locale's charset is ASCII (LANG unset, as under cron): a script
// that is not ASCII is refused with the reason, before anything is opened; an ASCII one runs.
TEST(CharsetSearchTest, AnAsciiLocaleWithAScriptThatIsNotAscii) {
  const std::string dir = TempDir();
  const std::string base = WriteLetters(dir);
  struct Case {
    std::string script;
    int exit_code;
    std::string err;
  } cases[] = {
      {"BODY(\"сеть\")\n", 2,
       "trawlex: the locale's charset is ASCII (is LANG set?); give --charset=NAME\n"},
      {"; сеть\nBODY(\"2024\")\n", 2,
       "trawlex: the locale's charset is ASCII (is LANG set?); give --charset=NAME\n"},
      {"BODY(\"2024\")\n", 1, ""},
  };
  for (const Case& c : cases) {
    const std::string script = dir + "/s.scr";
    WriteWholeFile(script, c.script);
    const std::string out = dir + "/x.idx";
    const ChildResult r = RunAndCapture([&] {
      unsetenv("LANG");
      unsetenv("LC_CTYPE");
      setenv("LC_ALL", "C", 1);
      ExecTrawlex({"--charset=locale", "/BF" + base, "/SF" + script, "/RI" + out, "/NA", "/NM"});
    });
    EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
    EXPECT_EQ(FileExists(out), c.exit_code != 2) << c.script;
  }
}

// A script in another charset than --charset names (an old code page 866 script run with
// --charset=utf-8) would find nothing without a word: the pattern that does not decode is a
// script error, with the carets under it, in a quoted term and in a text data set alike.
TEST(CharsetSearchTest, AScriptThatDoesNotDecodeIsAScriptError) {
  const std::string dir = TempDir();
  const std::string base = WriteLetters(dir);
  const std::string term = Encode("CP866", "BODY(\"сеть\")");
  const std::string set_line = Encode("CP866", "сеть");
  struct Case {
    std::string script;
    std::string report;
  } cases[] = {
      {term + "\n", "Error (string 1) :\n" + term + "\n     " + std::string(6, '^') + "\n" +
                        "trawlex: " + dir + "/s.scr:1: the pattern is not valid UTF-8\n"},
      {"{\n" + set_line + "\n} NET\nBODY(NET)\n",
       "Error (string 2) :\n" + set_line + "\n" + std::string(4, '^') + "\n" + "trawlex: " + dir +
           "/s.scr:2: the pattern is not valid UTF-8\n"},
  };
  for (const Case& c : cases) {
    const std::string script = dir + "/s.scr";
    WriteWholeFile(script, c.script);
    const RunResult r =
        RunTrawlex({"--charset=utf-8", "/BF" + base, "/SF" + script, "/RI" + dir + "/x.idx"});
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_EQ(r.err, c.report);
  }
}

TEST(CharsetSearchTest, UnknownCharsetNameIsAnUnusableCommandLine) {
  const std::string dir = TempDir();
  const std::string base = WriteLetters(dir);
  const std::string script = dir + "/s.scr";
  WriteWholeFile(script, "BODY(\"x\")\n");
  for (const std::string option : {"--charset=NO-SUCH-SET", "--msg-charset=NO-SUCH-SET"}) {
    const RunResult r = RunTrawlex({option, "/BF" + base, "/SF" + script, "/RI" + dir + "/x"});
    EXPECT_EQ(r.exit_code, 2) << option;
    EXPECT_EQ(r.out, "") << option;
    EXPECT_NE(r.err.find("unknown charset 'NO-SUCH-SET'"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir + "/x")) << option;
  }
}

}  // namespace

namespace {

// A sender name longer than its column is cut to 32 characters with --charset, as the byte
// form cuts it to 32 bytes, so that the address after it stays in its place.
TEST(CharsetSearchTest, ALongSenderNameIsCutToItsColumn) {
  const std::string long_name = "Александр Константинович Преображенский ";  // 40 characters
  const std::string cut = "Александр Константинович Преобра";                // its first 32
  const std::string dir = TempDir();
  JamBuilder b;
  for (const char* charset : {"UTF-8", "CP866"}) {
    FixtureMessage m;
    m.from = Encode(charset, long_name);
    m.to = "All";
    m.subject = "long";
    m.text = "text\r";
    m.oaddress = "2:5020/1";
    m.kludges = {std::string("CHRS: ") + charset + " 2"};
    b.Add(m);
  }
  const std::string base = b.Write(dir + "/long");
  WriteWholeFile(dir + "/s.scr", "SUBJ(\"long\")\n");
  const std::string from_line = "From : " + cut + "2:5020/1.0       01.01.1970  00:00:00";
  const struct {
    std::vector<std::string> args;
    std::string line;  // the From line of each of the two messages
  } cases[] = {
      {{"--charset=utf-8"}, from_line + "\n"},
      {{"--charset=KOI8-R"}, Encode("KOI8-R", from_line) + "\n"},
      {{}, Encode("CP866", from_line) + "\r\n"},  // the byte form: 32 bytes of code page 866
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const std::string out = dir + "/found.txt";
    std::vector<std::string> args = {"/BF" + base, "/SF" + dir + "/s.scr", "/RF" + out, "/NM",
                                     "/NA"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RunTrawlex(args).exit_code, 1);
    const std::string text = ReadWholeFile(out);
    std::vector<std::string> lines;
    for (size_t p = text.find("From : "); p != std::string::npos; p = text.find("From : ", p + 1))
      lines.push_back(text.substr(p, text.find('\n', p) + 1 - p));
    if (c.args.empty()) {
      // Byte mode takes the first 32 bytes of the UTF-8 name: only the CP866 one is whole.
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[1], c.line);
    } else {
      EXPECT_EQ(lines, std::vector<std::string>(2, c.line));
    }
  }
}

}  // namespace
