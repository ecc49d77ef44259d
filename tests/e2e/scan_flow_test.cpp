// The flow of the threaded scan under the shapes of runs that once stopped it or made it grow:
// many bases each under one batch, an /IF list that alternates between areas, thousands of
// tiny areas under a low descriptor limit, matches that share one long text, and signals in
// the middle of it. Every case runs on 0, 1, 3 and 7 workers and must give what one thread
// gives, byte for byte; each child has a deadline, so that a scan that sticks fails the test
// instead of hanging it.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/console/halt.h"
#include "app/run/program.h"
#include "app/scan/parallel_scan.h"
#include "lib/file_ops.h"
#include "support/capture_exit.h"
#include "support/jam_builder.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasuresMemory = false;  // the sanitizers' own memory would be measured
#else
constexpr bool kMeasuresMemory = true;
#endif

// Far beyond any of these runs, even under ThreadSanitizer on a loaded machine of two cores.
constexpr unsigned kDeadlineSeconds = 300;
// The scripts: one that reads the texts, and one of headers alone for the runs over
// thousands of bases (each base's reader prepares the body search anew).
constexpr char kBodyScript[] = "FROM(\"Ivan\")|BODY(\"message 4\")\r\n";
constexpr char kHeaderScript[] = "FROM(\"Ivan\")|SUBJ(\"topic 4\")\r\n";
constexpr int kWorkerCounts[] = {0, 1, 3, 7};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FixtureMessage Message(int i, const std::string& text) {
  FixtureMessage m;
  m.from = i % 3 == 0 ? "Ivan Petrov" : "Sysop";
  m.to = "All";
  m.subject = "topic " + std::to_string(i % 7);
  m.text = text;
  m.date_written = 857545689u + static_cast<uint32_t>(i) * 60u;
  return m;
}

// A base of n short messages at path.
void WriteBase(const std::string& path, int n, int seed) {
  JamBuilder b;
  for (int i = 0; i < n; ++i) {
    b.Add(Message(seed + i, "Hello,\rmessage " + std::to_string(seed + i) + " of the area\r"));
  }
  b.Write(path);
}

// A plain area list of bases of the given sizes in dir; gives its path.
std::string WriteAreas(const std::string& dir, const std::vector<int>& sizes) {
  std::string list;
  for (size_t k = 0; k < sizes.size(); ++k) {
    const std::string tag = "AREA." + std::to_string(k);
    const std::string path = dir + "/a" + std::to_string(k);
    WriteBase(path, sizes[k], static_cast<int>(k) * 10);
    list += tag + " " + path + "\n";
  }
  const std::string path = dir + "/areas.lst";
  std::ofstream(path, std::ios::binary) << list;
  return path;
}

struct FlowRun {
  std::vector<std::string> args;  // the result is added: /RI, /RF or /RJ with its path
  std::string result = "/RI";
  rlim_t descriptors = 0;  // the descriptor limit of the child (0: as it is)
  bool to_null = false;    // the result goes to /dev/null
  // Opens of base files fail (EMFILE) while so many of them are open (0: never).
  size_t base_file_ceiling = 0;
};

// Descriptors that run out below the limit the program sees (another process of the user,
// a limit lowered under it): an open of a base file fails with EMFILE while `ceiling` base
// files are open.
class DescriptorCeiling : public FileOps {
 public:
  explicit DescriptorCeiling(size_t ceiling) : ceiling_(ceiling) { SetFileOps(this); }
  int Open(const char* path, int flags, mode_t mode) override {
    const std::string name = path;
    const bool base_file = name.find("/a") != std::string::npos && name.size() > 4 &&
                           name.compare(name.size() - 4, 2, ".J") == 0;
    std::lock_guard<std::mutex> lock(mutex_);
    if (base_file && open_.size() >= ceiling_) {
      errno = EMFILE;
      return -1;
    }
    const int fd = FileOps::Open(path, flags, mode);
    if (fd >= 0 && base_file) open_.insert(fd);
    return fd;
  }
  int Close(int fd) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_.erase(fd);
    }
    return FileOps::Close(fd);
  }

 private:
  size_t ceiling_;
  std::mutex mutex_;
  std::set<int> open_;
};

struct Outcome {
  int exit_code = -1;
  std::string out, err, results;
  int64_t peak_kb = 0;  // growth of the resident set over the run
};

int64_t StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
  }
  return 0;
}

Outcome RunOn(const std::string& dir, const FlowRun& r, int workers, const std::string& name) {
  const std::string result = dir + "/" + name + "w" + std::to_string(workers);
  const std::string peak_file = result + ".peak";
  std::vector<std::string> args = r.args;
  args.push_back(r.result + (r.to_null ? std::string("/dev/null") : result));
  args.push_back("/NA");
  ChildResult child = RunAndCapture([&] {
    alarm(kDeadlineSeconds);
    if (r.descriptors != 0) {
      const rlimit limit{r.descriptors, r.descriptors};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (r.base_file_ceiling != 0) new DescriptorCeiling(r.base_file_ceiling);
    // The peak is taken from here: what the test process holds is not the run's.
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t start_kb = StatusKb("VmRSS:");
    AddHaltHook(
        [peak_file, start_kb] { std::ofstream(peak_file) << StatusKb("VmHWM:") - start_kb; });
    TrawlexMain(args, RunOptions::WithScanWorkers(workers));
  });
  Outcome o;
  o.exit_code = child.exit_code;
  o.out = child.out.substr(0, child.out.rfind("Time : "));
  o.err = child.err;
  for (std::string* text : {&o.out, &o.err}) {
    for (size_t at; (at = text->find(result)) != std::string::npos;) {
      text->replace(at, result.size(), "RESULT");
    }
  }
  if (r.to_null) {
    // nothing to compare
  } else if (r.result == "/RJ") {
    const ParsedBase copy = ReadFixtureBase(result);
    for (const std::string& problem : copy.problems) ADD_FAILURE() << problem;
    for (const ParsedMessage& m : copy.messages) o.results += m.text + "|";
  } else if (r.result == "--json=") {
    o.results = JsonWithoutSeconds(ReadFile(result));
  } else {
    o.results = ReadFile(result);
  }
  o.peak_kb = std::stoll("0" + ReadFile(peak_file));
  return o;
}

// Runs r on every worker count; each must give what one thread gives. Gives the outcome of
// one thread.
Outcome ExpectSameOnEveryPath(const std::string& dir, const FlowRun& r, const std::string& name,
                              int want_exit) {
  Outcome one;
  for (int workers : kWorkerCounts) {
    SCOPED_TRACE(name + " on " + std::to_string(workers) + " workers");
    const Outcome o = RunOn(dir, r, workers, name);
    EXPECT_EQ(o.exit_code, want_exit) << o.err;
    if (workers == 0) {
      one = o;
      continue;
    }
    EXPECT_EQ(o.out, one.out);
    EXPECT_EQ(o.err, one.err);
    EXPECT_TRUE(o.results == one.results) << "results differ";
  }
  return one;
}

// Whatever stops the read-ahead (the bound on open bases, the end of an area, the end of the
// list, an area switch of the /IF list), what was read ahead reaches the workers.
TEST(ScanFlowTest, EveryStopOfTheReadAheadHandsInWhatWasRead) {
  struct Case {
    const char* name;
    std::vector<int> sizes;
    bool alternating_list;
    const char* script;
  };
  std::vector<int> small_then_large(64, 1);
  small_then_large.push_back(4100);
  const Case cases[] = {
      {"64 one-message areas, then 4100", small_then_large, false, kBodyScript},
      {"2000 areas of 3", std::vector<int>(2000, 3), false, kHeaderScript},
      {"a list alternating between two areas of 3000", {3000, 3000}, true, kBodyScript},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TempDir();
    const std::string areas = WriteAreas(dir, c.sizes);
    const std::string script = dir + "/s.scr";
    std::ofstream(script, std::ios::binary) << c.script;
    FlowRun r{{"--areas=" + areas, "/SF" + script, "/NP"}};
    if (c.alternating_list) {
      std::string list;
      for (int i = 0; i < 200; ++i) {
        list += std::to_string(i * 13 % 3000) + "\tAREA." + std::to_string(i % 2) + "\r\n";
      }
      std::ofstream(dir + "/list", std::ios::binary) << list;
      r.args.push_back("/IF" + dir + "/list");
    }
    for (const char* result : {"/RI", "/RF", "/RJ", "--json="}) {
      r.result = result;
      const Outcome one = ExpectSameOnEveryPath(dir, r, result + 1, 1);
      EXPECT_NE(one.results, "");
    }
  }
}

// The bases open at once follow the descriptor limit: no area is skipped for want of one.
TEST(ScanFlowTest, ThousandsOfTinyAreasUnderALowDescriptorLimit) {
  const std::string dir = TempDir();
  const std::string areas = WriteAreas(dir, std::vector<int>(2000, 5));
  const std::string script = dir + "/s.scr";
  std::ofstream(script, std::ios::binary) << kHeaderScript;
  FlowRun free_run{{"--areas=" + areas, "/SF" + script, "/NP"}};
  const Outcome unlimited = RunOn(dir, free_run, 0, "free");
  ASSERT_EQ(unlimited.exit_code, 1) << unlimited.err;
  for (rlim_t limit : {150, 40}) {
    SCOPED_TRACE("descriptor limit " + std::to_string(limit));
    FlowRun r = free_run;
    r.descriptors = limit;
    const Outcome one = ExpectSameOnEveryPath(dir, r, "lim" + std::to_string(limit), 1);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.out, unlimited.out);
    EXPECT_TRUE(one.results == unlimited.results);
  }
}

// An open that runs out of descriptors waits until a base of the scan is closed and is tried
// again; with none of them open it ends the run with its own code, the results before it
// written. It is never an area skipped.
TEST(ScanFlowTest, AnOpenOutOfDescriptorsWaitsForABaseToClose) {
  const std::string dir = TempDir();
  std::vector<int> sizes(300, 2);
  sizes.push_back(4100);
  const std::string areas = WriteAreas(dir, sizes);
  const std::string script = dir + "/s.scr";
  std::ofstream(script, std::ios::binary) << kHeaderScript;
  FlowRun free_run{{"--areas=" + areas, "/SF" + script, "/NP"}};
  const Outcome unlimited = RunOn(dir, free_run, 0, "free");
  ASSERT_EQ(unlimited.exit_code, 1) << unlimited.err;
  for (size_t ceiling : {5, 7, 20}) {
    SCOPED_TRACE("base files open at most " + std::to_string(ceiling));
    FlowRun r = free_run;
    r.base_file_ceiling = ceiling;
    const Outcome one = ExpectSameOnEveryPath(dir, r, "ceil" + std::to_string(ceiling), 1);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.out, unlimited.out);
    EXPECT_TRUE(one.results == unlimited.results);
  }
  // Not even one base fits: the run ends at the first area, by the code of the failure.
  FlowRun none = free_run;
  none.base_file_ceiling = 2;
  const Outcome o = ExpectSameOnEveryPath(dir, none, "ceil2", 4);
  EXPECT_EQ(o.err.find("skipped"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("/a0.J"), std::string::npos) << o.err;  // the file that failed
  EXPECT_EQ(o.results, "");
}

// A base whose headers all point at one long text (as a damaged or hostile base may).
std::string SharedTextBase(const std::string& dir, int headers, size_t text_size) {
  JamBuilder b;
  std::string text;
  for (size_t line = 0; text.size() < text_size; ++line) {
    text += "long line " + std::to_string(line) + " of the one text all headers share\r";
  }
  text.resize(text_size);
  b.Add(Message(0, text));
  for (int i = 1; i < headers; ++i) {
    FixtureMessage m = Message(i, "");
    m.Set(HeaderField::kOffset, 0).Set(HeaderField::kTxtLen, static_cast<uint32_t>(text_size));
    b.Add(m);
  }
  return b.Write(dir + "/shared");
}

// Matches of long texts are written as one thread writes them: a text longer than the
// budget from the base as it is read, shorter ones held until the room of the others is
// spent (then left to the main thread).
TEST(ScanFlowTest, LongMatchesAreWrittenAsOneThreadWritesThem) {
  const std::string dir = TempDir();
  const std::string script = dir + "/s.scr";
  std::ofstream(script, std::ios::binary) << "FROM(\"Sysop\")|FROM(\"Ivan\")\r\n";
  struct Case {
    int headers;
    size_t text;
    const char* result;
    const char* charset;  // --charset, or nullptr
  };
  const Case cases[] = {
      {2, 9u << 20, "/RF", nullptr},
      {2, 9u << 20, "/RF", "--charset=UTF-8"},
      {2, 9u << 20, "/RJ", nullptr},
      {32, 300000, "/RF", nullptr},
      {32, 300000, "/RJ", nullptr},
      // Formatted ahead while the room lasts: then, held or not, by the main thread.
      {32, 300000, "--json=", nullptr},
      {32, 300000, "/RF", "--charset=UTF-8"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.headers) + " x " + std::to_string(c.text) + " " + c.result);
    const std::string base = SharedTextBase(dir + "/", c.headers, c.text);
    FlowRun r{{"/BF" + base, "/SF" + script, "/NP"}, c.result};
    if (c.charset != nullptr) r.args.push_back(c.charset);
    const Outcome one = ExpectSameOnEveryPath(dir, r, "id" + std::to_string(n++), 1);
    EXPECT_GT(one.results.size(), c.headers * c.text);
  }
}

// What is in flight is bounded by bytes: matches of long texts are neither held by the
// thousand nor (past the budget) held at all.
TEST(ScanFlowTest, MatchesSharingALongTextStayWithinTheMemoryBound) {
  if (!kMeasuresMemory) GTEST_SKIP() << "the sanitizers' memory is not the program's";
  const std::string dir = TempDir();
  const std::string script = dir + "/s.scr";
  std::ofstream(script, std::ios::binary) << "FROM(\"Sysop\")|FROM(\"Ivan\")\r\n";
  const std::string body_script = dir + "/body.scr";
  std::ofstream(body_script, std::ios::binary) << "BODY(\"headers share\")\r\n";
  struct Bound {
    int headers;
    size_t text;
    const char* result;
    int64_t limit_kb;
    bool body_search = false;  // the texts are searched, not only the headers
  };
  // Held whole by the hundred, any of these would need hundreds of MB.
  const Bound bounds[] = {
      {600, 1u << 20, "/RF", 64 * 1024},
      {300, 2u << 20, "/RF", 64 * 1024},
      {40, 12u << 20, "/RF", 64 * 1024},
      {600, 1u << 20, "/RI", 32 * 1024},
      {40, 12u << 20, "/RF", 64 * 1024, true},
      {40, 12u << 20, "/RI", 32 * 1024, true},
      {300, 2u << 20, "--json=", 64 * 1024},
      // Small matches by the ten thousand, formatted ahead: the bytes made count in the room.
      {20000, 3000, "/RF", 48 * 1024},
      {20000, 3000, "--json=", 48 * 1024},
  };
  for (const Bound& b : bounds) {
    const std::string base = SharedTextBase(dir + "/", b.headers, b.text);
    for (int workers : kWorkerCounts) {
      SCOPED_TRACE(std::to_string(b.headers) + " x " + std::to_string(b.text) + " " + b.result +
                   " on " + std::to_string(workers) + " workers");
      FlowRun r{{"/BF" + base, "/SF" + (b.body_search ? body_script : script), "/NP"}, b.result};
      r.to_null = true;
      const Outcome o = RunOn(dir, r, workers, "mem");
      EXPECT_EQ(o.exit_code, 1) << o.err;
      EXPECT_GT(o.peak_kb, 0);
      EXPECT_LT(o.peak_kb, b.limit_kb);
    }
  }
}

// A match too long to be held reaches the JSON lines whole, as on one thread.
TEST(ScanFlowTest, ALongTextTooLargeToHoldReachesTheJsonLines) {
  const std::string dir = TempDir();
  const std::string script = dir + "/s.scr";
  std::ofstream(script, std::ios::binary) << "FROM(\"Sysop\")|FROM(\"Ivan\")\r\n";
  const size_t text_size = (8u << 20) + 200000;  // just past the budget
  const std::string base = SharedTextBase(dir + "/", 2, text_size);
  std::vector<JsonValue> one;
  for (int workers : kWorkerCounts) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const FlowRun r{{"/BF" + base, "/SF" + script, "/NP"}, "--json="};
    const Outcome o = RunOn(dir, r, workers, "json");
    EXPECT_EQ(o.exit_code, 1) << o.err;
    std::vector<JsonValue> matches;
    for (const JsonValue& event : ParseJsonLines(o.results)) {
      if (event["type"].string == "match") matches.push_back(event);
    }
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[1]["data"]["sizes"]["text"].number, static_cast<double>(text_size));
    EXPECT_GT(matches[1]["data"]["text"].array.size(), 100000u);
    if (workers == 0) {
      one = matches;
    } else {
      EXPECT_TRUE(matches == one);
    }
  }
}

// Status of pid within the deadline; -1 (and the child killed) past it.
int WaitWithin(pid_t pid, int seconds) {
  for (int waited = 0; waited < seconds * 100; ++waited) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Reads what the FIFO gives until its writer closes it or nothing comes for `seconds`.
std::string Drain(int fd, int seconds, size_t at_most) {
  std::string got;
  char buf[65536];
  while (got.size() < at_most) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, seconds * 1000) <= 0) break;
    const ssize_t n = read(fd, buf, std::min(sizeof buf, at_most - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// A signal that ends the program ends it in the shape of run that once left the scan waiting
// for good, with the results so far whole: the output is the start of the full one, as a
// text export and as JSON lines (whose matches the workers format ahead).
TEST(ScanFlowTest, ASignalEndsTheScanWithTheResultsSoFar) {
  const std::string dir = TempDir();
  std::vector<int> sizes(64, 1);
  sizes.push_back(4100);
  const std::string areas = WriteAreas(dir, sizes);
  const std::string script = dir + "/s.scr";
  std::ofstream(script, std::ios::binary) << "FROM(\"Sysop\")|FROM(\"Ivan\")\r\n";
  struct Case {
    int sig;
    int want_exit;
  };
  for (const std::string result : {"/RF", "--json="}) {
    const bool json = result != "/RF";
    const FlowRun full_run{{"--areas=" + areas, "/SF" + script, "/NP"}, result};
    const Outcome full = RunOn(dir, full_run, 0, "full" + std::to_string(json));
    ASSERT_EQ(full.exit_code, 1);
    for (const Case c :
         {Case{SIGTERM, 128 + SIGTERM}, Case{SIGHUP, 128 + SIGHUP}, Case{SIGINT, 255}}) {
      for (int workers : {0, 3}) {
        SCOPED_TRACE(result + " " + std::to_string(c.sig) + " on " + std::to_string(workers) +
                     " workers");
        const std::string fifo =
            dir + "/fifo" + std::to_string(json) + std::to_string(c.sig) + std::to_string(workers);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const pid_t pid = fork();
        if (pid == 0) {
          alarm(kDeadlineSeconds);
          const int null = open("/dev/null", O_WRONLY);
          dup2(null, STDOUT_FILENO);
          dup2(null, STDERR_FILENO);
          setsid();
          TrawlexMain({"--areas=" + areas, "/SF" + script, "/NP", result + fifo},
                      RunOptions::WithScanWorkers(workers));
          _exit(0);
        }
        const int fd = open(fifo.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // The program is in the middle of its scan, held by the full pipe.
        std::string got = Drain(fd, 30, 4096);
        ASSERT_EQ(got.size(), 4096u);
        kill(pid, c.sig);
        got += Drain(fd, 30, full.results.size() * 2);
        close(fd);
        EXPECT_EQ(WaitWithin(pid, 30), c.want_exit);
        if (json) {
          // The lines so far, then the summary of the run that the signal ended.
          const size_t summary = got.rfind("{\"type\":\"summary\"");
          ASSERT_NE(summary, std::string::npos);
          EXPECT_NE(got.find("\"exit_code\":" + std::to_string(c.want_exit) + "}}\n", summary),
                    std::string::npos)
              << got.substr(summary);
          got = JsonWithoutSeconds(got.substr(0, summary));
        }
        EXPECT_LT(got.size(), full.results.size());
        EXPECT_TRUE(full.results.compare(0, got.size(), got) == 0)
            << "not the start of the full output";
        // It ends where a block or an event ends: the next one begins there.
        EXPECT_EQ(full.results.compare(got.size(), 2, json ? "{\"" : "\r\n"), 0);
      }
    }
  }
}

}  // namespace
