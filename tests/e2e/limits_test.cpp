// Mistakes that once passed in silence, and the limits of the file sizes: values too long to
// be used whole, numbers beyond 32 bits, the script as a result, result files past 2 GiB, a
// copy that would take a JAM file past 4 GiB, source files of 4 GiB and messages past 2 GiB,
// and /BF naming a file of the base with its extension. Large files are sparse: they take no room
// on the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

const char kBanner[] = "Trawlex v0.05/DOS\n";
const char kVeraOrBinkd[] = "FROM(\"vera\")|SUBJ(\"binkd\")\n";
const int64_t kTwoGiB = int64_t{1} << 31;
const int64_t kFourGiB = int64_t{1} << 32;

int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

std::string ReadAt(const std::string& path, int64_t offset, size_t n) {
  std::string bytes(n, '\0');
  int fd = open(path.c_str(), O_RDONLY);
  ssize_t got = fd < 0 ? -1 : pread(fd, &bytes[0], n, offset);
  if (fd >= 0) close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

uint32_t Le32At(const std::string& path, int64_t offset) {
  const std::string b = ReadAt(path, offset, 4);
  if (b.size() != 4) return 0xDEADBEEFu;
  return static_cast<uint32_t>(static_cast<uint8_t>(b[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24;
}

TEST(LimitsTest, ValuesThatWouldBeCutAreRefused) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);
  const std::string long_path = run.dir + "/" + std::string(300 - run.dir.size(), 'r');
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"/BF" + run.base, "/SF" + script, "/RF" + long_path}, "/RF value is longer than 255 bytes"},
      {{"/BF" + long_path, "/SF" + script, "/RI" + run.Path("x")},
       "/BF value is longer than 255 bytes"},
      {{"/BF" + run.base, "/SF" + script, "/RI" + run.Path("x"), "/START4294967297"},
       "/START number out of range"},
      {{"/BF" + run.base, "/SF" + script, "/RI" + run.Path("x"), "/MSG", "-2147483649"},
       "/MSG number out of range"},
      {{"/BF" + run.base, "/SF" + script, "/RI" + run.Path("x"), "/MAX$1FFFFFFFF"},
       "/MAX number out of range"},
      // Refused also on a line that lacks what a run needs.
      {{"/RF" + long_path}, "/RF value is longer than 255 bytes"},
  };
  for (const Case& c : cases) {
    RunResult r = RunTrawlex(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.line;
    EXPECT_EQ(r.out, kBanner) << c.line;
    EXPECT_EQ(r.err, c.line + "\n");
    std::vector<std::string> silent = c.args;
    silent.push_back("/NM");
    r = RunTrawlex(silent);
    EXPECT_EQ(r.exit_code, 2) << c.line;
    EXPECT_EQ(r.out, "") << c.line;
    EXPECT_EQ(r.err, c.line + "\n");
  }
  EXPECT_FALSE(FileExists(long_path.substr(0, 255)));
  // The numbers at the ends of the range are used.
  RunResult r = RunTrawlex(
      {"/BF" + run.base, "/SF" + script, "/RI" + run.Path("f.idx"), "/NM", "/MAX2147483647"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(ReadWholeFile(run.Path("f.idx")), "0\r\n4\r\n");
  r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RI" + run.Path("f.idx"), "/NP",
                  "/START-2147483648", "/MSG3"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  Start message         : -2147483648\n"), std::string::npos) << r.out;
}

// The script is a file the run reads: never a result, whichever name leads to it.
TEST(LimitsTest, TheScriptIsNeverWritten) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);
  symlink(script.c_str(), run.Path("link.scr").c_str());
  for (const std::vector<std::string>& result : {std::vector<std::string>{"/RI" + script, "/NA"},
                                                 {"/RF" + script},
                                                 {"/RF" + run.Path("link.scr"), "/NA"}}) {
    std::vector<std::string> args = {"/BF" + run.base, "/SF" + script};
    args.insert(args.end(), result.begin(), result.end());
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, result[0].substr(3) + " is the script of this run; not written\n");
    EXPECT_EQ(ReadWholeFile(script), kVeraOrBinkd);
  }
  // A script read from standard input redirected from the file is that file too.
  setenv("TRAWLEX_FILE", script.c_str(), 1);
  RunResult r =
      RunProgram("/bin/sh", {"-c", "exec \"$0\" \"$@\" <\"$TRAWLEX_FILE\"", TRAWLEX_BINARY,
                             "/BF" + run.base, "/SF-", "/RI" + script, "/NA", "/NM"});
  unsetenv("TRAWLEX_FILE");
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.err, script + " is the script of this run; not written\n");
  EXPECT_EQ(ReadWholeFile(script), kVeraOrBinkd);
}

// Result files of /RI and /RF are appended to past 2 GiB and past 4 GiB: the results land at
// the end, whole.
TEST(LimitsTest, ResultFilesGrowPastTwoGigabytes) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);
  for (const char* option : {"/RI", "/RF"}) {
    const std::string plain = run.Path("plain.out");
    ASSERT_EQ(
        RunTrawlex({"/BF" + run.base, "/SF" + script, option + plain, "/NA", "/NM"}).exit_code, 1);
    const std::string bytes = ReadWholeFile(plain);
    for (int64_t size : {kTwoGiB - 1, kTwoGiB + 7, kFourGiB + 3}) {
      SCOPED_TRACE(std::string(option) + " " + std::to_string(size));
      const std::string big = run.Path("big.out");
      WriteWholeFile(big, "");
      ASSERT_EQ(truncate(big.c_str(), size), 0);
      RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + script, option + big, "/NM"});
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(FileSize(big), size + static_cast<int64_t>(bytes.size()));
      EXPECT_EQ(ReadAt(big, size, bytes.size() + 10), bytes);
      unlink(big.c_str());
    }
  }
}

// JAM offsets are 32-bit: a copy stops before the message that would take the .JDT or the
// .JHR past 4 GiB, with the messages before it committed and the destination's header
// counting them.
TEST(LimitsTest, ACopyStopsBeforeAJamFilePasses4GiB) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);  // Vera's welcome, then the question
  const std::string selected = " * Selected by Trawlex v0.05\r\n";
  const int64_t welcome = static_cast<int64_t>(selected.size() + std::string(kWelcomeText).size());

  // The .JDT: the welcome ends exactly at 4 GiB; the question does not fit.
  JamBuilder empty;
  const std::string dest = empty.Write(run.Path("dest"));
  ASSERT_EQ(truncate((dest + ".JDT").c_str(), kFourGiB - welcome), 0);
  RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RJ" + dest, "/NP"});
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.err,
            dest + ".JDT would grow past 4 GiB, the most a JAM base can address; the copy stops\n");
  EXPECT_EQ(r.out.find("would grow"), std::string::npos);
  EXPECT_EQ(FileSize(dest + ".JDT"), kFourGiB);
  EXPECT_EQ(FileSize(dest + ".JDX"), 8);
  const int64_t header_end = FileSize(dest + ".JHR");
  EXPECT_GT(header_end, 1024 + 76);
  EXPECT_EQ(Le32At(dest + ".JDX", 4), 1024u);  // HdrOffset of the copy
  EXPECT_EQ(Le32At(dest + ".JHR", BaseFieldOffset(BaseField::kActiveMsgs)), 1u);
  EXPECT_EQ(Le32At(dest + ".JHR", BaseFieldOffset(BaseField::kModCounter)), 1u);
  EXPECT_EQ(Le32At(dest + ".JHR", 1024 + HeaderFieldOffset(HeaderField::kOffset)),
            static_cast<uint32_t>(kFourGiB - welcome));
  EXPECT_EQ(Le32At(dest + ".JHR", 1024 + HeaderFieldOffset(HeaderField::kTxtLen)),
            static_cast<uint32_t>(welcome));
  EXPECT_EQ(ReadAt(dest + ".JDT", kFourGiB - welcome, static_cast<size_t>(welcome)),
            selected + kWelcomeText);

  // The .JHR: no header fits; nothing is copied and nothing changes.
  JamBuilder other;
  const std::string headers = other.Write(run.Path("headers"));
  ASSERT_EQ(truncate((headers + ".JHR").c_str(), kFourGiB - 50), 0);
  const std::string base_header = ReadAt(headers + ".JHR", 0, 1024);
  r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RJ" + headers, "/NM"});
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, headers +
                       ".JHR would grow past 4 GiB, the most a JAM base can address; the copy "
                       "stops\n");
  EXPECT_EQ(FileSize(headers + ".JHR"), kFourGiB - 50);
  EXPECT_EQ(ReadAt(headers + ".JHR", 0, 1024), base_header);
  EXPECT_EQ(FileSize(headers + ".JDT"), 0);
  EXPECT_EQ(FileSize(headers + ".JDX"), 0);
}

// A source file the reader cannot address (4 GiB or more: the JAM offsets are 32-bit) is
// reported as too large, not as missing.
TEST(LimitsTest, ASourceFileOf4GiBIsTooLarge) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);
  for (const char* ext : {".JDT", ".JDX", ".JHR"}) {
    JamBuilder b;
    b.Add(WelcomeMessage());
    const std::string base = b.Write(run.Path(std::string("big") + (ext + 1)));
    ASSERT_EQ(truncate((base + ext).c_str(), kFourGiB), 0);
    RunResult r = RunTrawlex({"/BF" + base, "/SF" + script, "/RI" + run.Path("f.idx")});
    EXPECT_EQ(r.exit_code, 4) << ext;
    EXPECT_EQ(r.out, kBanner) << ext;
    EXPECT_EQ(r.err, base + ext + " is too large (4 GiB or more)\n");
  }
  // One byte less is read, .JDT and .JHR alike (the rest of each is what no header or index
  // record points at).
  for (const char* ext : {".jdt", ".jhr"}) {
    JamBuilder b;
    b.Add(WelcomeMessage());
    const std::string base = b.Write(run.Path(std::string("largest") + (ext + 1)), true);
    ASSERT_EQ(truncate((base + ext).c_str(), kFourGiB - 1), 0);
    const std::string found = run.Path(std::string("found") + (ext + 1) + ".idx");
    RunResult r = RunTrawlex({"/BF" + base, "/SF" + script, "/RI" + found, "/NM"});
    EXPECT_EQ(r.exit_code, 1) << ext << r.err;
    EXPECT_EQ(ReadWholeFile(found), "0\r\n") << ext;
  }
}

// A message whose header and text lie past 2 GiB (sparse files): found by its text and
// exported whole, with the messages before it.
TEST(LimitsTest, AMessagePast2GiBIsReadWhole) {
  SampleRun run = MakeSampleRun();
  const int64_t text_at = kTwoGiB + 4096 + 3;
  const std::string text = "Far out\rThe needle lies past two gibibytes.\r";
  JamBuilder b;
  b.Add(WelcomeMessage());
  FixtureMessage far = WelcomeMessage();
  far.subject = "Far";
  far.text = "";
  far.Set(HeaderField::kOffset, static_cast<uint32_t>(text_at))
      .Set(HeaderField::kTxtLen, static_cast<uint32_t>(text.size()));
  b.Add(far);
  const std::string base = b.Write(run.Path("far"));
  // The text goes where the header says; the header itself moves past 2 GiB as well.
  const int fd = open((base + ".JDT").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, text.data(), text.size(), text_at), static_cast<ssize_t>(text.size()));
  close(fd);
  const std::string headers = base + ".JHR";
  const uint32_t old_at = b.HeaderOffset(1);
  const int64_t header_at = kTwoGiB + 100;
  const std::string header =
      ReadAt(headers, old_at, static_cast<size_t>(FileSize(headers) - old_at));
  const int hfd = open(headers.c_str(), O_WRONLY);
  ASSERT_GE(hfd, 0);
  ASSERT_EQ(pwrite(hfd, header.data(), header.size(), header_at),
            static_cast<ssize_t>(header.size()));
  close(hfd);
  const std::string index = base + ".JDX";
  const int xfd = open(index.c_str(), O_WRONLY);
  ASSERT_GE(xfd, 0);
  const uint32_t at = static_cast<uint32_t>(header_at);
  const uint8_t le[4] = {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8),
                         static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 24)};
  ASSERT_EQ(pwrite(xfd, le, 4, 8 + 4), 4);
  close(xfd);

  const std::string script = run.Script("BODY(\"needle\")\n");
  const std::string out = run.Path("far.txt");
  RunResult r = RunTrawlex({"/BF" + base, "/SF" + script, "/RF" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string exported = ReadWholeFile(out);
  EXPECT_NE(exported.find("Far"), std::string::npos) << exported;
  EXPECT_NE(exported.find("The needle lies past two gibibytes."), std::string::npos) << exported;
  EXPECT_EQ(exported.find("Welcome to the area"), std::string::npos) << exported;
}

// /BF with the name of one of the base's files, as shell completion gives it.
TEST(LimitsTest, ABaseNamedWithTheExtensionOfOneOfItsFiles) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kVeraOrBinkd);
  for (const char* ext : {".JHR", ".jhr", ".JDT", ".jdx", ".Jdx", ".JLR", ".jlr"}) {
    RunResult r =
        RunTrawlex({"/BF" + run.base + ext, "/SF" + script, "/RI" + run.Path("f.idx"), "/NA"});
    EXPECT_EQ(r.exit_code, 1) << ext << ": " << r.err;
    EXPECT_EQ(ReadWholeFile(run.Path("f.idx")), "0\r\n4\r\n") << ext;
  }
  // Another extension is no base file's: the value stays the base path.
  RunResult r =
      RunTrawlex({"/BF" + run.base + ".txt", "/SF" + script, "/RI" + run.Path("f.idx"), "/NM"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.err, run.base + ".txt.JDT does not exist\n");
  // A base whose own name ends in .jhr is that base.
  JamBuilder b;
  b.Add(QuestionMessage());
  const std::string odd = b.Write(run.Path("odd.jhr"));
  r = RunTrawlex({"/BF" + odd, "/SF" + script, "/RI" + run.Path("g.idx"), "/NM"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(ReadWholeFile(run.Path("g.idx")), "0\r\n");
  // The files of the base named so are still protected.
  r = RunTrawlex({"/BF" + run.base + ".jhr", "/SF" + script, "/RI" + run.base + ".JHR", "/NM"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.err, run.base + ".JHR is a file of the base being searched; not written\n");
}

}  // namespace
