// The scan on worker threads against the scan on one thread: on the same base and command
// line both give the same console output, exit code and result files, byte for byte, also
// when the run stops early (/MAX, a bad /IF entry, a term without its data set, a failing
// read of the base). Each run is a whole program run in a child process.
#include "app/scan/parallel_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/console/halt.h"
#include "app/run/program.h"
#include "lib/file_ops.h"
#include "support/capture_exit.h"
#include "support/jam_builder.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace {

// Message texts of the kinds the scan tells apart; a few carry the words the scripts look for.
std::string TextOf(int i) {
  std::string text = "Hello All,\r";
  if (i % 3 == 0) text += " AB> quoted line " + std::to_string(i) + "\r";
  text += "line of message " + std::to_string(i) + " with some words in it\r\r";
  if (i % 17 == 0) text += "please unsubscribe me\r";
  if (i % 29 == 0) text += "Unsub\rscribe split over two lines\r";
  text += "--- Editor 1.0\r";
  text += " * Origin: Station " + std::to_string(i) + " (2:50" + std::to_string(i % 10) + "/" +
          std::to_string(i) + ")\r";
  return text;
}

constexpr int kMessages = 700;
// Slot of a deleted message with a 20 KB text and subfields; the entry after it (408) is a
// refresh point (every 12th entry of 700).
constexpr int kGapBefore = 406;

struct Fixture {
  std::string dir, base;
  JamBuilder builder;
};

Fixture MakeBase() {
  Fixture f;
  f.dir = TempDir();
  for (int i = 0; i < kMessages; ++i) {
    if (i % 97 == 5) {
      f.builder.AddEmptySlot();
      continue;
    }
    FixtureMessage m;
    m.from = i % 5 == 0 ? "Ivan Petrov" : "Sysop";
    m.to = "All";
    m.subject = i == 520 || i == 610 ? "trigger" : "topic " + std::to_string(i % 13);
    m.text = TextOf(i);
    m.date_written = 857545689u + static_cast<uint32_t>(i) * 3600u;
    m.msgid = "2:5020/1 " + std::to_string(1000 + i);
    m.kludges = {"CHRS: CP866 2"};
    if (i % 89 == 7) m.attribute = 0x80000000u;                 // deleted
    if (i % 101 == 9) m.raw_subfields = {{6, 0, "bad", 400u}};  // unreadable after ReadMsg
    if (i == kGapBefore) {
      // Deleted, so never read: keeps the windows of the messages before it off the next one.
      m.attribute = 0x80000000u;
      m.text = std::string(20000, 'g');
      m.raw_subfields = {{9, 0, std::string(20000, 'h'), std::nullopt}};
    }
    f.builder.Add(m);
  }
  f.base = f.builder.Write(f.dir + "/base");
  return f;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fails every read of one file that would take the byte at `offset` (EIO), and gives the
// files written `room` bytes more to grow by, as a disk that then is full (-1: no limit).
class InjectedFaults : public FileOps {
 public:
  InjectedFaults(const std::string& path, int64_t offset, int64_t room)
      : offset_(offset), room_(room) {
    struct stat st {};
    if (!path.empty()) stat(path.c_str(), &st);
    inode_ = path.empty() ? 0 : st.st_ino;
    SetFileOps(this);
  }
  ssize_t ReadAt(int fd, void* buf, size_t n, int64_t offset) override {
    struct stat st {};
    if (inode_ != 0 && fstat(fd, &st) == 0 && st.st_ino == inode_ && offset <= offset_ &&
        offset_ < offset + static_cast<int64_t>(n)) {
      errno = EIO;
      return -1;
    }
    return FileOps::ReadAt(fd, buf, n, offset);
  }
  ssize_t WriteAt(int fd, const void* buf, size_t n, int64_t offset) override {
    struct stat st {};
    if (room_ >= 0 && fstat(fd, &st) == 0) {
      // Rewriting bytes the file has takes no room; growing it does.
      const int64_t fits = std::max<int64_t>(st.st_size, offset + room_) - offset;
      if (fits <= 0) {
        errno = ENOSPC;
        return -1;
      }
      n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), fits));
      const ssize_t written = FileOps::WriteAt(fd, buf, n, offset);
      if (written > 0) room_ -= std::max<int64_t>(0, offset + written - st.st_size);
      return written;
    }
    return FileOps::WriteAt(fd, buf, n, offset);
  }

 private:
  int64_t offset_;
  int64_t room_;
  ino_t inode_ = 0;
};

struct Outcome {
  int exit_code = -1;
  std::string out;      // console output without the time line
  std::string err;      // the error lines
  std::string results;  // the result file(s)
  int64_t worker_entries = 0;
  int64_t formatted_ahead = 0;        // matches the workers formatted for the writers
  std::vector<std::string> problems;  // of a destination base, by the independent reader
  int copies = 0;                     // messages in a destination base
  uint32_t active_msgs = 0;
};

// The result files of a run; for a copy into a JAM base the two time stamps (creation of the
// base, processing of each message) are zeroed, as they follow the clock.
std::string ResultBytes(const std::string& path, bool jam) {
  if (!jam) return ReadFile(path);
  std::string jhr = ReadFile(path + ".JHR");
  const ParsedBase parsed = ReadFixtureBase(path);
  if (jhr.size() >= 8) jhr.replace(4, 4, 4, '\0');
  for (const ParsedMessage& m : parsed.messages) {
    const size_t at = m.hdr_offset + HeaderFieldOffset(HeaderField::kDateProcessed);
    if (at + 4 <= jhr.size()) jhr.replace(at, 4, 4, '\0');
  }
  return ReadFile(path + ".JDT") + "|" + ReadFile(path + ".JDX") + "|" + jhr;
}

struct ScanRun {
  std::string script;
  std::vector<std::string> options = {};  // besides /BF, /SF and the result
  std::string result = "/RI";             // /RI, /RF or /RJ
  std::string list = "";                  // contents of an /IF list, when not empty
  bool list_fifo = false;                 // the list comes through a FIFO
  int fail_file = -1;                     // a JamFile whose read at fail_offset fails
  uint32_t fail_offset = 0;
  int32_t out_of_memory_at = 0;  // the position whose evaluation finds no memory
  int64_t disk_room = -1;        // bytes the written files may grow by; -1: no limit
  bool json = false;             // JSON lines beside the result, compared with it
};

Outcome RunWith(const Fixture& f, const ScanRun& r, int workers, int n) {
  const std::string tag = std::to_string(n) + "w" + std::to_string(workers);
  const std::string script = f.dir + "/s" + tag + ".scr";
  std::ofstream(script, std::ios::binary) << r.script << "\r\n";
  const std::string result = f.dir + "/r" + tag;
  std::vector<std::string> args = {"/BF" + f.base, "/SF" + script, r.result + result, "/NA"};
  if (!r.list.empty()) {
    // One name for every path: the name shows in the error line of a bad entry.
    const std::string list = f.dir + "/list" + std::to_string(n) + (r.list_fifo ? tag : "");
    if (r.list_fifo) {
      mkfifo(list.c_str(), 0600);
    } else {
      std::ofstream(list, std::ios::binary) << r.list;
    }
    args.push_back("/IF" + list);
  }
  for (const std::string& o : r.options) args.push_back(o);
  if (r.json) args.push_back("--json=" + result + ".json");
  const std::string count_file = f.dir + "/count" + tag;
  const std::string fail_path =
      r.fail_file < 0 ? "" : f.builder.PathOf(static_cast<JamFile>(r.fail_file));
  const uint32_t fail_offset = r.fail_offset;
  const int64_t disk_room = r.disk_room;
  const int32_t out_of_memory_at = r.out_of_memory_at;
  const std::string fifo = r.list_fifo ? args[4].substr(3) : "";
  ChildResult child = RunAndCapture([&] {
    if (!fifo.empty()) {
      // Whoever writes the list: here a thread of the program's own process.
      std::thread([fifo, text = r.list] {
        std::ofstream(fifo, std::ios::binary) << text;
      }).detach();
    }
    if (!fail_path.empty() || disk_room >= 0) new InjectedFaults(fail_path, fail_offset, disk_room);
    SetOutOfMemoryAtForTest(out_of_memory_at);
    AddHaltHook([count_file] {
      std::ofstream(count_file) << EntriesDoneByWorkers() << " " << MatchesFormattedAhead();
    });
    TrawlexMain(args, RunOptions::WithScanWorkers(workers));
  });
  Outcome o;
  o.exit_code = child.exit_code;
  o.out = child.out;
  o.err = child.err;
  const size_t time_line = o.out.rfind("Time : ");
  if (time_line != std::string::npos) o.out.erase(time_line);
  // The result's name differs from run to run; where an error line names it, it counts as one.
  for (std::string* text : {&o.out, &o.err}) {
    for (size_t at; (at = text->find(result)) != std::string::npos;) {
      text->replace(at, result.size(), "RESULT");
    }
  }
  o.results = ResultBytes(result, r.result == "/RJ");
  if (r.json) o.results += "|" + JsonWithoutSeconds(ReadFile(result + ".json"));
  if (r.result == "/RJ") {
    const ParsedBase copy = ReadFixtureBase(result);
    o.problems = copy.problems;
    o.copies = static_cast<int>(copy.messages.size());
    o.active_msgs = copy.active_msgs;
  }
  std::istringstream counts(ReadFile(count_file));
  counts >> o.worker_entries >> o.formatted_ahead;
  return o;
}

class ParallelScanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fixture_ = new Fixture(MakeBase()); }
  static void TearDownTestSuite() { delete fixture_; }

  // Runs r on one thread and on several, and wants the same from all; gives the matches the
  // workers formatted ahead, the fewest of the runs on several threads.
  static int64_t ExpectSameOnEveryPath(const ScanRun& r, int want_exit,
                                       const Fixture* fixture = nullptr) {
    const Fixture& f = fixture != nullptr ? *fixture : *fixture_;
    static int n = 0;
    ++n;
    const Outcome one = RunWith(f, r, 0, n);
    int64_t formatted = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(one.exit_code, want_exit) << one.out << one.err;
    EXPECT_EQ(one.worker_entries, 0);
    // Whatever stopped the run, a destination base is valid and counts what it holds.
    for (const std::string& problem : one.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(one.active_msgs, static_cast<uint32_t>(one.copies));
    EXPECT_EQ(one.formatted_ahead, 0);
    for (int workers : {1, 3, 7}) {
      const Outcome many = RunWith(f, r, workers, n);
      EXPECT_GT(many.worker_entries, 0) << workers;
      EXPECT_EQ(many.exit_code, one.exit_code) << workers << many.err;
      EXPECT_EQ(many.out, one.out) << workers;
      EXPECT_EQ(many.err, one.err) << workers;
      EXPECT_TRUE(many.results == one.results) << workers << " workers: results differ";
      formatted = std::min(formatted, many.formatted_ahead);
    }
    return formatted;
  }

  static Fixture* fixture_;
};
Fixture* ParallelScanTest::fixture_ = nullptr;

TEST_F(ParallelScanTest, ResultsInEveryFormAndRange) {
  const ScanRun runs[] = {
      {"BODY(\"unsubscribe\")", {}},
      {"{\nivan\n} I\n{\ntopic 3\n} T\nFROM(I)&!SUBJ(T)|KLUDGE(\"1100\")", {"/NP"}, "/RF"},
      {"[\n50\n] Q\n~BODY(\"*line ?f*\")&QUOTE(Q)", {"/MAX40"}, "/RJ"},
      {"ORIGIN(\"2:503\")", {"/BACK", "/START650", "/MSG600"}, "/RF"},
      // A range that begins and ends within batches, read ahead a stretch at a time.
      {"BODY(\"unsubscribe\")|FROM(\"ivan\")", {"/START7", "/MSG777"}, "/RI"},
      // The bar at its refresh points, between which entries without a match are counted at
      // once, and a stop by /MAX within such a stretch.
      {"FROM(\"ivan\")", {"--progress=always", "/MAX9"}, "/RF"},
      {"BODY(\"unsubscribe\")", {"--progress=always", "/BACK"}},
      {"[\n4\n] L\n[\n130\n] N\nLINE(L)|NQSIZE(N)", {"/NM"}},
  };
  for (const ScanRun& r : runs) {
    SCOPED_TRACE(r.script);
    ExpectSameOnEveryPath(r, 1);
  }
}

TEST_F(ParallelScanTest, AListWithABadEntryStopsAtThatEntry) {
  std::string list;
  for (int i = 0; i < 600; i += 3) list += std::to_string(i) + "\r\n";
  ScanRun r{"BODY(\"message\")", {}, "/RI", list + "12x\r\n" + "bad\r\n3\r\n"};
  ExpectSameOnEveryPath(r, 106);
  r.list = list;
  ExpectSameOnEveryPath(r, 1);
}

// A list that is not a plain file is read an entry at a time by the walk on one thread: the
// program must not wait for entries ahead before it has handled the ones it has.
TEST_F(ParallelScanTest, AListThroughAFifoIsNotReadAhead) {
  std::string list;
  for (int i = 0; i < 600; i += 7) list += std::to_string(i) + "\r\n";
  ScanRun r{"BODY(\"message\")", {}, "/RI", list, true};
  const Outcome one = RunWith(*fixture_, r, 0, 90);
  const Outcome many = RunWith(*fixture_, r, 3, 90);
  EXPECT_EQ(one.exit_code, 1);
  EXPECT_EQ(many.worker_entries, 0);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(many.err, one.err);
  EXPECT_TRUE(many.results == one.results);
}

TEST_F(ParallelScanTest, AMissingArgumentHaltsAtTheFirstMessageThatReachesIt) {
  // Messages 520 and 610 have the subject; the results before 520 are written, none after.
  ScanRun r{"BODY(\"unsubscribe\")|SUBJ(\"trigger\")&DATE(ARG)", {}};
  ExpectSameOnEveryPath(r, 3);
}

TEST_F(ParallelScanTest, AFailingReadEndsTheRunAtItsMessage) {
  const JamBuilder& b = fixture_->builder;
  // The text of the message after the gap, read by the body search; then its header, read
  // by SeekMsg before the refresh point of that entry.
  ScanRun text{"BODY(\"unsubscribe\")"};
  text.fail_file = static_cast<int>(JamFile::kJdt);
  text.fail_offset = b.TextOffset(kGapBefore + 1);
  constexpr int kGeneralFailure = 31;  // what EIO becomes
  ExpectSameOnEveryPath(text, kGeneralFailure);
  ScanRun header = text;
  header.fail_file = static_cast<int>(JamFile::kJhr);
  header.fail_offset = b.HeaderOffset(kGapBefore + 1);
  ExpectSameOnEveryPath(header, kGeneralFailure);
}

// A worker that failed on an entry the main thread never reaches: the run ends early (/MAX,
// or the end of a short range) with every worker joined and nothing of the failure shown.
TEST_F(ParallelScanTest, AWorkerFailureBeyondAnEarlyStopIsNeverRaised) {
  const JamBuilder& b = fixture_->builder;
  // The message after the gap: no window of a message before the gap reaches its text.
  ScanRun text{"BODY(\"message\")", {"/MAX1"}};
  text.fail_file = static_cast<int>(JamFile::kJdt);
  text.fail_offset = b.TextOffset(kGapBefore + 1);
  ExpectSameOnEveryPath(text, 1);
  text.options = {"/MSG" + std::to_string(kGapBefore - 2)};
  ExpectSameOnEveryPath(text, 1);
}

// The whole index of this base lies in the reader's first window: its failure ends the run at
// the first entry.
TEST_F(ParallelScanTest, AFailingIndexReadEndsTheRunAtItsEntry) {
  ScanRun r{"BODY(\"unsubscribe\")", {}, "/RF"};
  r.fail_file = static_cast<int>(JamFile::kJdx);
  r.fail_offset = (kGapBefore + 1) * 8;
  ExpectSameOnEveryPath(r, 31);
}

// Out of memory ends the run like a halt: the results before it are written (the copy's base
// header too), then "Runtime error 203 at ...".
TEST_F(ParallelScanTest, OutOfMemoryEndsTheRunWithTheResultsBeforeIt) {
  for (const char* result : {"/RI", "/RJ"}) {
    ScanRun r{"BODY(\"message\")", {"/NP"}, result};
    r.out_of_memory_at = 480;
    SCOPED_TRACE(result);
    ExpectSameOnEveryPath(r, 203);
    const Outcome one = RunWith(*fixture_, r, 0, 300);
    EXPECT_EQ(one.err, "Runtime error 203 at scan of message 480.\n");
    EXPECT_EQ(one.out.find("Runtime error"), std::string::npos) << one.out;
  }
}

// A disk that fills up during a copy: exit code 101, and the destination a valid base that
// counts the messages it holds whole.
TEST_F(ParallelScanTest, AFullDiskDuringACopyLeavesAValidDestination) {
  for (int64_t room : {1030, 20000, 150000}) {
    ScanRun r{"BODY(\"message\")", {"/NP"}, "/RJ"};
    r.disk_room = room;
    SCOPED_TRACE(room);
    ExpectSameOnEveryPath(r, 101);
  }
  // No room for the header of a new base: nothing is scanned, and no half header is left.
  for (int64_t room : {0, 500}) {
    ScanRun r{"BODY(\"message\")", {"/NP"}, "/RJ"};
    r.disk_room = room;
    const Outcome o = RunWith(*fixture_, r, 0, 400 + static_cast<int>(room));
    EXPECT_EQ(o.exit_code, 101) << room;
    EXPECT_EQ(ReadFile(fixture_->dir + "/r" + std::to_string(400 + room) + "w0.JHR"), "") << room;
  }
}

// A base whose matches take every way of the writers: message charsets of each kind (one
// that names no charset there is, one whose bytes do not decode), control bytes, quotes and
// backslashes, fields longer than their columns, kludges longer than a line of the export,
// subfields of the JSON fields, and texts of every size up to some of 40 KB.
Fixture MakeMixedBase() {
  static const char* const kCharsets[] = {
      "CHRS: CP866 2", "CHRS: KOI8-R 2", "CHRS: UTF-8 4", "CHRS: LATIN-1 2", "", "CHRS: NOSUCH 2"};
  static const char* const kWords[] = {"\x8f\xe0\xa8\xa2\xa5\xe2",
                                       "\xf0\xd2\xc9\xd7",
                                       "\xd0\x9f\xd1\x80\xd0\xb8",
                                       "caf\xe9",
                                       "plain",
                                       "\xff\xfe bad"};
  Fixture f;
  f.dir = TempDir();
  for (int i = 0; i < 1500; ++i) {
    const int kind = i % 6;
    FixtureMessage m;
    m.from = i % 7 == 0 ? "A name longer than the column of the export " + std::string(kWords[kind])
                        : "Sysop " + std::string(kWords[kind]);
    m.to = i % 11 == 0 ? "\"All\" \\ of them\t" : "All";
    m.subject = "topic " + std::to_string(i % 13) + " " + kWords[kind];
    std::string text = "Hello All,\r";
    if (i % 3 != 2) text += "a keyword in " + std::string(kWords[(i / 6) % 6]) + "\r\n";
    text += "control \x01\x07 bytes, a \"quote\" and a \\ here\n";
    if (i % 5 == 0) text += " AB> quoted " + std::string(kWords[kind]) + "\r";
    if (i % 97 == 3) {
      for (int line = 0; text.size() < 40000; ++line) {
        text += "long line " + std::to_string(line) + " " + kWords[kind] + "\r";
      }
    }
    if (i % 4 != 1)
      text += " * Origin: Station " + std::to_string(i) + " (2:5020/" + std::to_string(i) + ")\r";
    if (i % 9 == 4) text += std::string("no line end at the end\0", 23);
    m.text = text;
    m.date_written = 857545689u + static_cast<uint32_t>(i) * 3607u;
    m.attribute = (static_cast<uint32_t>(i) * 2654435761u) & 0x7C03FFFFu;
    m.msgid = "2:5020/1 " + std::to_string(1000 + i);
    if (i % 2 == 0) m.reply = "2:5020/2 " + std::to_string(i);
    if (kCharsets[kind][0] != '\0') m.kludges.push_back(kCharsets[kind]);
    if (i % 8 == 0) m.kludges.push_back(i % 16 == 0 ? "TZUTC: 0300" : "TZUTC: -0530");
    if (i % 50 == 0) m.kludges.push_back("PATH: " + std::string(300, '1'));
    if (i % 3 == 0) m.extra_subfields = {{1, "2:5020/" + std::to_string(i) + ".3@fidonet"}};
    f.builder.Add(m);
  }
  f.base = f.builder.Write(f.dir + "/mixed");
  return f;
}

// Matches formatted ahead on the workers reach every destination as one thread writes them:
// each destination of a run its own bytes, the recoded export, the area-less and the headless
// forms, and a disk that fills in the middle of the output.
TEST_F(ParallelScanTest, MatchesFormattedAheadAreWrittenAsOneThreadWritesThem) {
  static const Fixture mixed = MakeMixedBase();
  constexpr char kScript[] = "BODY(\"keyword\")";
  struct Case {
    const char* result;
    std::vector<std::string> options;
    bool json;
    int64_t disk_room;
    int want_exit;
  };
  const Case cases[] = {
      {"/RF", {}, false, -1, 1},
      {"/RF", {}, true, -1, 1},
      {"/RI", {}, true, -1, 1},
      {"/RJ", {}, true, -1, 1},
      {"/RF", {"--charset=koi8-r"}, true, -1, 1},
      {"/RF", {"--charset=utf-8"}, false, -1, 1},
      {"/RF", {"/NK", "/NN"}, true, -1, 1},
      {"/RF", {"/NH", "/MAX333"}, false, -1, 1},
      {"/RF", {"/BACK"}, true, 150000, 101},
      {"/RF", {"--charset=utf-8"}, true, 700000, 101},
      {"/RJ", {}, true, 300000, 101},
  };
  for (const Case& c : cases) {
    ScanRun r{kScript, c.options, c.result};
    r.options.push_back("/NP");
    r.json = c.json;
    r.disk_room = c.disk_room;
    SCOPED_TRACE(std::string(c.result) + (c.json ? " and JSON" : "") + " room " +
                 std::to_string(c.disk_room));
    const int64_t formatted = ExpectSameOnEveryPath(r, c.want_exit, &mixed);
    // Whatever the run, the workers formatted many of its matches (for the copy, never).
    EXPECT_GT(formatted, 50);
  }
}

TEST(ScanWorkersTest, SmallScansStayOnOneThread) {
  EXPECT_EQ(ScanWorkersFor(100, kScanWorkersByMachine), 0);
  EXPECT_GE(ScanWorkersFor(1000000, kScanWorkersByMachine), 0);
  EXPECT_EQ(ScanWorkersFor(10, 3), 3);
  EXPECT_EQ(ScanWorkersFor(1000000, 0), 0);
}

}  // namespace

namespace {

// One run of the program in a child with room bytes left on the disk (-1: no limit).
int CopyWithRoom(const std::vector<std::string>& args, int64_t room) {
  return RunAndCapture([&] {
           if (room >= 0) new InjectedFaults("", 0, room);
           TrawlexMain(args);
         })
      .exit_code;
}

// The texts of a base checked by the independent reader: valid, counted, in index order.
std::vector<std::string> CheckedTexts(const std::string& base) {
  const ParsedBase parsed = ReadFixtureBase(base);
  for (const std::string& problem : parsed.problems) ADD_FAILURE() << problem;
  EXPECT_EQ(parsed.active_msgs, parsed.messages.size());
  std::vector<std::string> texts;
  for (const ParsedMessage& m : parsed.messages) texts.push_back(m.text);
  return texts;
}

// A disk that fills at many points of a copy into a new and into an existing base, then a
// copy with room: the destination valid after each step, its count its index, and the
// messages it held before intact.
TEST_F(ParallelScanTest, AFullDiskAtAnyPointThenACopyWithRoom) {
  const std::string script = fixture_->dir + "/full.scr";
  std::ofstream(script, std::ios::binary) << "BODY(\"message\")\r\n";
  int n = 0;
  for (bool existing : {false, true}) {
    for (int64_t room : {0, 100, 1023, 1030, 4000, 30000, 100000, 160000, 400000}) {
      SCOPED_TRACE((existing ? "existing, room " : "new, room ") + std::to_string(room));
      const std::string dest = fixture_->dir + "/full" + std::to_string(n++);
      if (existing) {
        JamBuilder old;
        for (const char* text : {"first old\r", "second old\r"}) {
          FixtureMessage m;
          m.from = "Old";
          m.text = text;
          old.Add(m);
        }
        old.Write(dest);
      }
      const std::vector<std::string> args = {"/BF" + fixture_->base, "/SF" + script, "/RJ" + dest,
                                             "/NP", "/NM"};
      const int code = CopyWithRoom(args, room);
      EXPECT_TRUE(code == 101 || code == 1) << code;
      // A new base whose header did not fit is no base yet: its files are empty.
      const bool created = existing || !ReadFile(dest + ".JHR").empty();
      const std::vector<std::string> after_full =
          created ? CheckedTexts(dest) : std::vector<std::string>{};
      if (existing) {
        ASSERT_GE(after_full.size(), 2u);
        EXPECT_EQ(after_full[0], "first old\r");
        EXPECT_EQ(after_full[1], "second old\r");
      }
      EXPECT_EQ(CopyWithRoom(args, -1), 1);
      const std::vector<std::string> after_room = CheckedTexts(dest);
      ASSERT_GT(after_room.size(), after_full.size());
      EXPECT_TRUE(std::equal(after_full.begin(), after_full.end(), after_room.begin()));
    }
  }
}

// A halt for another reason (a bad list entry, 106) whose finishing of the output then finds
// the disk full: the destination is valid and counted, and the exit code is the first one.
TEST_F(ParallelScanTest, AFullDiskWhileFinishingAfterAnotherHaltKeepsTheFirstCode) {
  std::string list;
  for (int i = 0; i < 60; ++i) list += std::to_string(i) + "\r\n";
  list += "bad\r\n";
  for (int64_t room : {1030, 3000}) {
    ScanRun r{"BODY(\"message\")", {"/NP"}, "/RJ", list};
    r.disk_room = room;
    SCOPED_TRACE(room);
    ExpectSameOnEveryPath(r, 106);
  }
}

}  // namespace

namespace {

// A message deleted (or undeleted) by another program while a threaded scan copies: whatever
// state a worker read, the copy holds that message whole, its subfields with it, and never
// a message the worker saw as deleted.
TEST(DeletedDuringScanTest, NoCopyWithoutItsSubfields) {
  const Fixture f = MakeBase();
  const std::string script = f.dir + "/race.scr";
  std::ofstream(script, std::ios::binary) << "BODY(\"message\")\r\n";
  const std::string jhr = f.builder.PathOf(JamFile::kJhr);
  std::vector<uint32_t> attributes;
  // Every other message flips; the rest are copied in every round, so a copy is never empty.
  for (int slot = 0; slot < f.builder.SlotCount(); slot += 2) {
    if (f.builder.HeaderOffset(slot) != 0xFFFFFFFFu) {
      attributes.push_back(f.builder.HeaderOffset(slot) +
                           HeaderFieldOffset(HeaderField::kAttribute) + 3);
    }
  }
  for (int round = 0; round < 4; ++round) {
    const std::string dest = f.dir + "/race" + std::to_string(round);
    const ChildResult child = RunAndCapture([&] {
      std::thread([jhr, attributes] {
        const int fd = open(jhr.c_str(), O_RDWR);
        for (uint8_t flip = 0;; flip ^= 0x80) {
          for (uint32_t at : attributes) (void)!pwrite(fd, &flip, 1, at);
        }
      }).detach();
      TrawlexMain({"/BF" + f.base, "/SF" + script, "/RJ" + dest, "/NP", "/NM"},
                  RunOptions::WithScanWorkers(3));
    });
    EXPECT_TRUE(child.exit_code == 0 || child.exit_code == 1) << child.out;
    const ParsedBase copy = ReadFixtureBase(dest);
    for (const std::string& problem : copy.problems) ADD_FAILURE() << problem;
    EXPECT_GT(copy.messages.size(), 0u);
    for (const ParsedMessage& m : copy.messages) {
      EXPECT_EQ(m.Get(HeaderField::kAttribute) & 0x80000000u, 0u) << m.slot;
      EXPECT_FALSE(m.Subfield(4).empty()) << m.slot;  // the MSGID every source message has
    }
  }
}

}  // namespace
