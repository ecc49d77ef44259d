// A /RJ destination under the things that go wrong around it: a damaged existing base, very
// long paths, special files in place of base files and scripts, signals while the program
// waits for a script, other programs writing the destination at the same time, a SIGKILL
// in the middle of a copy, and a new base that other JAM software must be able to open.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/sample_base.h"
#include "jam/base/jam_reader.h"
#include "support/temp_dir.h"

namespace {

const char kAll[] = "BODY(\"text\")\n";
// The three readable messages of the sample base.
const char kSampleThree[] = "FROM(\"vera\")|FROM(\"oskar\")|SUBJ(\"binkd\")\n";

std::string NumberedText(const std::string& who, int i) {
  return "text " + who + " " + std::to_string(i) + "\r";
}

// A source of n small messages, each with subfields, all found by kAll.
std::string WriteNumberedBase(const std::string& path, int n, bool lower_case = false) {
  JamBuilder b;
  for (int i = 0; i < n; ++i) {
    FixtureMessage m;
    m.from = "Sysop";
    m.to = "All";
    m.subject = "s" + std::to_string(i);
    m.text = NumberedText("src", i);
    b.Add(m);
  }
  return b.Write(path, lower_case);
}

// How often each text occurs in a base; empty when the base is not valid.
std::map<std::string, int> TextCounts(const std::string& base) {
  const ParsedBase parsed = ReadFixtureBase(base);
  for (const std::string& problem : parsed.problems) ADD_FAILURE() << base << ": " << problem;
  EXPECT_EQ(parsed.active_msgs, parsed.messages.size()) << base;
  std::map<std::string, int> counts;
  for (const ParsedMessage& m : parsed.messages) {
    std::string text = m.text;
    const size_t selected = text.find(" * Selected by");
    if (selected == 0) text.erase(0, text.find('\n') + 1);
    ++counts[text];
  }
  return counts;
}

pid_t StartTrawlex(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    ExecTrawlex(args);
  }
  return pid;
}

// Exit status of pid, waiting at most timeout_ms; -1 (and the child killed) past it.
int WaitFor(pid_t pid, int timeout_ms = 20000) {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

struct ByteLock {
  int fd = -1;
  // A POSIX record lock on byte 0, as other JAM software takes it.
  explicit ByteLock(const std::string& jhr) : fd(open(jhr.c_str(), O_RDWR)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    EXPECT_EQ(fcntl(fd, F_SETLKW, &lock), 0);
  }
  ~ByteLock() { close(fd); }
};

void PutLE32(std::string* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(v >> (8 * i));
}
uint32_t GetLE32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// What a tosser does under its lock: one message (no subfields) appended by the format.
void AppendAsTosser(const std::string& base, const std::string& text) {
  const std::string jhr_name = base + ".JHR", jdt_name = base + ".JDT", jdx_name = base + ".JDX";
  // The .JHR only through the locked descriptor: closing another one drops a POSIX lock.
  ByteLock lock(jhr_name);
  struct stat st {};
  fstat(lock.fd, &st);
  std::string head(static_cast<size_t>(st.st_size), '\0');
  ASSERT_EQ(pread(lock.fd, &head[0], head.size(), 0), st.st_size);
  const std::string jdt = ReadWholeFile(jdt_name), jdx = ReadWholeFile(jdx_name);
  std::string header(76, '\0');
  header.replace(0, 4, std::string("JAM\0", 4));
  PutLE32(&header, HeaderFieldOffset(HeaderField::kRevision), 1);
  const uint32_t base_num = GetLE32(head, BaseFieldOffset(BaseField::kBaseMsgNum));
  PutLE32(&header, HeaderFieldOffset(HeaderField::kMessageNumber),
          base_num + static_cast<uint32_t>(jdx.size() / 8));
  PutLE32(&header, HeaderFieldOffset(HeaderField::kOffset), static_cast<uint32_t>(jdt.size()));
  PutLE32(&header, HeaderFieldOffset(HeaderField::kTxtLen), static_cast<uint32_t>(text.size()));
  std::string index(8, '\0');
  PutLE32(&index, 0, 0xFFFFFFFFu);
  PutLE32(&index, 4, static_cast<uint32_t>(head.size()));
  const size_t active = BaseFieldOffset(BaseField::kActiveMsgs);
  PutLE32(&head, active, GetLE32(head, active) + 1);
  ASSERT_TRUE(WriteWholeFile(jdt_name, jdt + text));
  const std::string jhr = head + header;
  ASSERT_EQ(pwrite(lock.fd, jhr.data(), jhr.size(), 0), static_cast<ssize_t>(jhr.size()));
  ASSERT_TRUE(WriteWholeFile(jdx_name, jdx + index));
}

// An existing destination whose index points where no header is: refused before anything is
// written. Only the tail counts: a good last message ends the check.
TEST(CopySafetyTest, ADamagedDestinationIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const JamBuilder&)> damage;
    const char* line;  // after "<dest> is damaged: "; empty: accepted
  };
  const std::vector<Case> cases = {
      {"past the end", [](const JamBuilder& b) { b.PatchIndex(1, 0, b.HeaderOffset(1) + 5000); },
       "index record 1 points past the headers"},
      {"header cut",
       [](const JamBuilder& b) { b.TruncateFile(JamFile::kJhr, b.HeaderOffset(1) + 40); },
       "index record 1 points past the headers"},
      {"no signature", [](const JamBuilder& b) { b.PatchIndex(1, 0, b.HeaderOffset(1) + 4); },
       "index record 1 points at no header"},
      {"base header", [](const JamBuilder& b) { b.PatchIndex(1, 0, 0); },
       "index record 1 points at no header"},
      {"empty slots after a good one", [](const JamBuilder&) {}, ""},
  };
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kSampleThree);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JamBuilder old;
    old.Add(WelcomeMessage());
    old.Add(ReplyMessage());
    old.AddEmptySlot();
    old.AddEmptySlot();
    const std::string dest = old.Write(run.Path("dest" + std::to_string(n++)));
    c.damage(old);
    const std::vector<std::string> files = {dest + ".JHR", dest + ".JDT", dest + ".JDX"};
    const BaseSnapshot before = SnapshotFiles(files);
    const RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RJ" + dest, "/NM"});
    if (std::string(c.line).empty()) {
      EXPECT_EQ(r.exit_code, 1) << r.out;
      continue;
    }
    EXPECT_EQ(r.exit_code, 4);
    // An error line: on standard error, like every line of an exit code above 1.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, dest + " is damaged: " + c.line + "\n");
    EXPECT_TRUE(SnapshotFiles(files) == before);
  }
}

// Destinations whose files the copy must not take as they are: a FIFO among the four files (it
// would wait for a reader while holding the lock), headers without their index (the copies
// would reuse the numbers of the headers there), and, with /NA, an index that cannot be opened
// (the text file must not be emptied before the run stops). Nothing of them is changed.
TEST(CopySafetyTest, DestinationFilesThatCannotBeTakenAreLeftAsTheyAre) {
  struct Case {
    const char* name;
    const char* fifo_ext;   // a FIFO in place of this file of a new base
    bool drop_index;        // an existing base without its .JDX
    bool index_unwritable;  // an existing base whose .JDX is read-only, with /NA
    int exit_code;
    const char* line;  // on standard error, after the destination's path
  } cases[] = {
      {"a FIFO as the lastread file", ".JLR", false, false, 4, " isn't a JAM base !"},
      {"a FIFO as the index", ".JDX", false, false, 4, " isn't a JAM base !"},
      {"headers without an index", nullptr, true, false, 4, " isn't a JAM base !"},
      {"an index that cannot be opened, with /NA", nullptr, false, true, 5,
       ".JDX can't be opened for writing (is a directory)"},
  };
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script(kSampleThree);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dest = run.Path("kept" + std::to_string(n++));
    std::vector<std::string> args = {"/BF" + run.base, "/SF" + script, "/RJ" + dest, "/NM"};
    if (c.fifo_ext != nullptr) {
      ASSERT_EQ(mkfifo((dest + c.fifo_ext).c_str(), 0600), 0);
    } else {
      JamBuilder old;
      old.Add(WelcomeMessage());
      old.Add(ReplyMessage());
      old.Write(dest);
      if (c.drop_index) {
        ASSERT_EQ(unlink((dest + ".JDX").c_str()), 0);
      }
      if (c.index_unwritable) {
        // A folder in place of the index cannot be opened, also by root.
        ASSERT_EQ(unlink((dest + ".JDX").c_str()), 0);
        ASSERT_EQ(mkdir((dest + ".JDX").c_str(), 0700), 0);
        args.push_back("/NA");
      }
    }
    std::vector<std::string> files;
    for (const char* ext : {".JHR", ".JDT", ".JDX"}) {
      struct stat st {};
      if (stat((dest + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(dest + ext);
    }
    const BaseSnapshot before = SnapshotFiles(files);
    const RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, dest + c.line + "\n");
    EXPECT_TRUE(SnapshotFiles(files) == before);
  }
}

// A directory path that makes dir + "/" + tail exactly length bytes long.
std::string PathOfLength(const std::string& dir, size_t length) {
  std::string path = dir;
  mkdir(path.c_str(), 0700);
  while (length - path.size() > 120) {
    path += "/" + std::string(100, 'd');
    mkdir(path.c_str(), 0700);
  }
  return path + "/" + std::string(length - path.size() - 1, 'b');
}

// Paths of 252 and 255 bytes (the longest option value) as destination and as source: the
// names with their extensions are whole.
TEST(CopySafetyTest, LongPathsKeepTheirExtensions) {
  for (size_t length : {252u, 255u}) {
    SCOPED_TRACE(length);
    SampleRun run = MakeSampleRun();
    const std::string script = run.Script(kSampleThree);
    const std::string dest = PathOfLength(run.Path("d"), length);
    ASSERT_EQ(dest.size(), length);
    RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RJ" + dest, "/NM"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR"}) {
      EXPECT_TRUE(FileExists(dest + ext)) << ext;
    }
    EXPECT_EQ(TextCounts(dest).size(), 3u);

    const std::string source = PathOfLength(run.Path("s"), length);
    run.builder.Write(source);
    const std::string list = run.Path("found.idx");
    r = RunTrawlex({"/BF" + source, "/SF" + script, "/RI" + list, "/NM"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(ReadWholeFile(list), "0\r\n1\r\n4\r\n");
    unlink((source + ".JDT").c_str());
    r = RunTrawlex({"/BF" + source, "/SF" + script, "/RI" + list, "/NM"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, source + ".JDT does not exist\n");
  }
}

// A FIFO or a device in place of a base file is no base; the open does not wait for a
// writer of the FIFO.
TEST(CopySafetyTest, ABaseFileThatIsNoRegularFile) {
  for (const char* ext : {".JDT", ".JHR", ".JDX"}) {
    SCOPED_TRACE(ext);
    SampleRun run = MakeSampleRun();
    const std::string file = run.base + ext;
    unlink(file.c_str());
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const RunResult r =
        RunTrawlex({"/BF" + run.base, "/SF" + run.Script(kAll), "/RI" + run.Path("o.idx"), "/NM"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, run.base + " isn't a JAM base !\n");
  }
  SampleRun run = MakeSampleRun();
  unlink((run.base + ".JDX").c_str());
  ASSERT_EQ(symlink("/dev/zero", (run.base + ".JDX").c_str()), 0);
  const RunResult r =
      RunTrawlex({"/BF" + run.base, "/SF" + run.Script(kAll), "/RI" + run.Path("o.idx"), "/NM"});
  EXPECT_EQ(r.exit_code, 4);
}

// A script named as a FIFO is read as it comes; a signal ends a program that waits for it,
// in the open (no writer yet) or in a read (a writer that writes nothing).
TEST(CopySafetyTest, ASignalEndsAProgramWaitingForAFifoScript) {
  struct Case {
    int sig;
    bool writer;
    int want;  // the wait status
  };
  const Case cases[] = {
      {SIGTERM, false, SIGTERM}, {SIGHUP, false, SIGHUP},  {SIGINT, false, 255 << 8},
      {SIGTERM, true, SIGTERM},  {SIGINT, true, 255 << 8},
  };
  SampleRun run = MakeSampleRun();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sig) + (c.writer ? " in read" : " in open"));
    const std::string fifo = run.Path("script" + std::to_string(n++));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = c.writer ? open(fifo.c_str(), O_RDWR) : -1;
    const pid_t pid = StartTrawlex({"/BF" + run.base, "/SF" + fifo, "/RI" + run.Path("o.idx")});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, c.sig);
    EXPECT_EQ(WaitFor(pid, 3000), c.want);
    if (writer >= 0) close(writer);
  }
  // Through a FIFO with a writer the script still works.
  const std::string fifo = run.Path("script-ok");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread feed([&] { WriteWholeFile(fifo, kSampleThree); });
  const RunResult r =
      RunTrawlex({"/BF" + run.base, "/SF" + fifo, "/RI" + run.Path("o.idx"), "/NM"});
  feed.join();
  EXPECT_EQ(r.exit_code, 1);
}

// A base the copy creates has all four files, in the case of the source's extensions, and
// reads back through the fixture's checker and the program's own reader.
TEST(CopySafetyTest, ANewDestinationHasFourFilesInTheSourcesCase) {
  for (bool lower : {false, true}) {
    SCOPED_TRACE(lower ? "lower" : "upper");
    const std::string dir = TempDir();
    const std::string source = WriteNumberedBase(dir + "/src", 5, lower);
    const std::string dest = dir + "/dest";
    WriteWholeFile(dir + "/s.scr", kAll);
    EXPECT_EQ(RunTrawlex({"/BF" + source, "/SF" + dir + "/s.scr", "/RJ" + dest, "/NM"}).exit_code,
              1);
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
      std::string upper = ext;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
      EXPECT_EQ(FileExists(dest + ext), lower) << ext;
      EXPECT_EQ(FileExists(dest + upper), !lower) << ext;
    }
    EXPECT_EQ(ReadWholeFile(dest + (lower ? ".jlr" : ".JLR")), "");
    EXPECT_EQ(TextCounts(dest).size(), 5u);
    JamReader reader;
    ASSERT_TRUE(reader.Open(dest, 4096).ok());
    EXPECT_EQ(reader.MsgCount(), 5);
    EXPECT_EQ(reader.LowerCaseNames(), lower);
  }
}

constexpr int kManyMessages = 2500;

// Two copies into one destination at the same time: every message of each once.
TEST(CopySafetyTest, TwoCopiesIntoOneDestinationAtOnce) {
  const std::string dir = TempDir();
  const std::string source = WriteNumberedBase(dir + "/src", kManyMessages);
  WriteWholeFile(dir + "/s.scr", kAll);
  const std::string dest = dir + "/dest";
  const std::vector<std::string> args = {"/BF" + source, "/SF" + dir + "/s.scr", "/RJ" + dest};
  const pid_t a = StartTrawlex(args), b = StartTrawlex(args);
  EXPECT_EQ(WaitFor(a), 1 << 8);
  EXPECT_EQ(WaitFor(b), 1 << 8);
  const std::map<std::string, int> counts = TextCounts(dest);
  EXPECT_EQ(counts.size(), static_cast<size_t>(kManyMessages));
  for (const auto& [text, count] : counts) EXPECT_EQ(count, 2) << text;
}

// A copy while a tosser appends under the lock on byte 0 of the .JHR: the copy waits for the
// lock between its batches (saying so once per batch) and reads the base again, so every
// message of both is there once.
TEST(CopySafetyTest, ACopyWhileAnotherProgramAppendsUnderTheLock) {
  const std::string dir = TempDir();
  const std::string source = WriteNumberedBase(dir + "/src", kManyMessages);
  WriteWholeFile(dir + "/s.scr", kAll);
  JamBuilder old;
  old.Add(WelcomeMessage());
  const std::string dest = old.Write(dir + "/dest");
  const std::string list = dir + "/list";
  ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
  std::string out;
  std::thread program([&] {
    out =
        RunTrawlex({"/BF" + source, "/SF" + dir + "/s.scr", "/RJ" + dest, "/IF" + list, "/NP"}).out;
  });
  const int fifo = open(list.c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  auto feed = [fifo](int from, int to) {
    std::string entries;
    for (int i = from; i < to; ++i) entries += std::to_string(i) + "\r\n";
    ASSERT_EQ(write(fifo, entries.data(), entries.size()), static_cast<ssize_t>(entries.size()));
  };
  auto index_size = [&] { return ReadWholeFile(dest + ".JDX").size(); };
  feed(0, 1024);  // one whole batch
  for (int i = 0; i < 2000 && index_size() == 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(index_size(), 8u * 1025);
  AppendAsTosser(dest, "tosser 1\r");
  {
    // The next batch finds the lock held and waits for it.
    ByteLock lock(dest + ".JHR");
    feed(1024, 2048);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(index_size(), 8u * 1026);
  }
  AppendAsTosser(dest, "tosser 2\r");
  feed(2048, kManyMessages);
  close(fifo);
  program.join();
  const std::string waiting = dest + ".JHR is locked by another program; waiting\n";
  EXPECT_NE(out.find(waiting), std::string::npos) << out;
  EXPECT_EQ(out.find(waiting), out.rfind(waiting)) << out;
  const std::map<std::string, int> counts = TextCounts(dest);
  EXPECT_EQ(counts.size(), static_cast<size_t>(kManyMessages + 3));
  for (const auto& [text, count] : counts) EXPECT_EQ(count, 1) << text;
  EXPECT_EQ(counts.count("tosser 2\r"), 1u);
}

// A SIGKILL at any moment of a copy leaves a valid destination that counts what it holds;
// the next copy appends to it.
TEST(CopySafetyTest, ASigkillAnywhereLeavesAValidCountedDestination) {
  const std::string dir = TempDir();
  const std::string source = WriteNumberedBase(dir + "/src", 4000);
  WriteWholeFile(dir + "/s.scr", kAll);
  std::mt19937 random(20240611);
  for (const char* into : {"new", "existing"}) {
    const std::string dest = dir + "/" + into;
    if (std::string(into) == "existing") {
      JamBuilder old;
      old.Add(WelcomeMessage());
      old.Write(dest);
    }
    size_t before = 0;
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(std::string(into) + " round " + std::to_string(round));
      const pid_t pid = StartTrawlex({"/BF" + source, "/SF" + dir + "/s.scr", "/RJ" + dest});
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
      kill(pid, SIGKILL);
      WaitFor(pid);
      if (!FileExists(dest + ".JHR")) continue;
      const ParsedBase parsed = ReadFixtureBase(dest);
      // The index and the base header are two files: a kill between their two writes (one
      // system call apart) leaves the count short by a batch, never too high.
      for (const std::string& problem : parsed.problems) {
        if (problem.rfind("ActiveMsgs", 0) != 0) ADD_FAILURE() << problem;
      }
      EXPECT_LE(parsed.active_msgs, parsed.messages.size());
      EXPECT_GE(parsed.messages.size(), before);
      before = parsed.messages.size();
    }
  }
}

}  // namespace
