// Out of memory at every allocation of a small run, the way fault-injection tests do it:
// trawlex_fault_run (trawlex with an allocation hook) fails the n-th allocation, for n = 1, 2,
// 3, ... up to the count of allocations of a whole run. Every run must end either with the
// normal result, byte for byte, or with "Runtime error 203 at ..." and exit code 203 and
// results that are what was found before it, finished: whole JSON lines ending in the
// summary, a destination base that is valid. Never by a signal (std::terminate, a crash).
//
// On one thread the n-th allocation is the same one in every run, so every place that
// allocates is hit once. With workers it is not; the runs there show that a failure on any
// thread ends the same way (every third n). Under the sanitizers every run is slower: a stride
// skips most n.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/sample_base.h"
#include "support/capture_exit.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int64_t kStride = 17;
#else
constexpr int64_t kStride = 1;
#endif
// With workers every n is another draw anyway: every third is enough.
constexpr int64_t kWorkerStride = 3;

const char kScript[] = "FROM(\"vera\")|TO(\"vera\")\n";

struct FaultRun {
  const char* title;
  // "@" stands for the run's folder, "BASE" for the sample base.
  std::vector<std::string> args;
  std::vector<std::string> results;  // files the run writes ("copy" is a JAM base)
  int workers = 0;
  std::vector<std::string> state = {};  // other files it writes, removed before each run
};

const FaultRun kRuns[] = {
    {"CopyAndJson",
     {"/BFBASE", "/SF@/s.scr", "/RJ@/copy", "--json=@/found.json", "/NM"},
     {"copy", "found.json"}},
    {"RecodedText",
     {"/BFBASE", "/SF@/s.scr", "/RF@/found.txt", "--charset=UTF-8", "/NM"},
     {"found.txt"}},
    {"AreaListIndexAndJson",
     {"--areas=@/config", "/SF@/s.scr", "/RI@/found.idx", "--json=@/found.json", "/NM"},
     {"found.idx", "found.json"}},
    {"NewMessagesOfAnAreaList",
     {"--areas=@/config", "--new=@/state", "/SF@/s.scr", "/RI@/found.idx", "--json=@/found.json",
      "/NM"},
     {"found.idx", "found.json"},
     0,
     {"state", "state.lock"}},
    {"WorkersCopyAndJson",
     {"/BFBASE", "/SF@/s.scr", "/RJ@/copy", "--json=@/found.json", "/NM"},
     {"copy", "found.json"},
     3},
};

void PrintTo(const FaultRun& r, std::ostream* os) {
  *os << r.title;
}

std::string Filled(std::string text, const SampleRun& run) {
  for (size_t at; (at = text.find("BASE")) != std::string::npos;) text.replace(at, 4, run.base);
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, run.dir);
  return text;
}

// The run's result files, a copy by its three files; what follows the clock (the seconds of
// JSON events, the time stamps of a copy) zeroed.
std::vector<std::string> Results(const FaultRun& r, const SampleRun& run) {
  std::vector<std::string> out;
  for (const std::string& name : r.results) {
    if (name == "copy") {
      out.push_back(JhrWithoutTimes(run.Path(name)));
      for (const char* ext : {".JDT", ".JDX"}) out.push_back(ReadWholeFile(run.Path(name + ext)));
      continue;
    }
    out.push_back(JsonWithoutSeconds(ReadWholeFile(run.Path(name))));
  }
  return out;
}

void RemoveResults(const FaultRun& r, const SampleRun& run) {
  for (const std::string& name : r.state) std::remove(run.Path(name).c_str());
  for (const std::string& name : r.results) {
    for (const char* ext : {"", ".JHR", ".JDT", ".JDX", ".JLR"}) {
      std::remove(run.Path(name + ext).c_str());
    }
  }
}

// env: NAME=value settings for the child.
ChildResult RunFaulty(const FaultRun& r, const SampleRun& run,
                      const std::vector<std::pair<std::string, std::string>>& env) {
  RemoveResults(r, run);
  std::vector<std::string> args;
  for (const std::string& a : r.args) args.push_back(Filled(a, run));
  return RunAndCapture([&] {
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (r.workers > 0) setenv("TRAWLEX_SCAN_WORKERS", std::to_string(r.workers).c_str(), 1);
    ExecProgram(TRAWLEX_FAULT_BINARY, args);
  });
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));  // a cut line
  return lines;
}

// What a run that ended with 203 left: nothing, or results found before it, finished.
void ExpectFinishedPart(const FaultRun& r, const SampleRun& run,
                        const std::vector<std::string>& normal, int64_t n) {
  const std::vector<std::string> got = Results(r, run);
  size_t k = 0;
  for (const std::string& name : r.results) {
    if (name == "copy") {
      if (FileExists(run.Path("copy.JHR")) && !got[k].empty()) {
        const ParsedBase copy = ReadFixtureBase(run.Path("copy"));
        EXPECT_TRUE(copy.ok()) << "n=" << n << ": " << copy.problems.front();
        // What it holds is the beginning of the normal copy, the base header aside.
        EXPECT_EQ(normal[k + 1].compare(0, got[k + 1].size(), got[k + 1]), 0) << "n=" << n;
        EXPECT_EQ(normal[k + 2].compare(0, got[k + 2].size(), got[k + 2]), 0) << "n=" << n;
      }
      k += 3;
      continue;
    }
    const std::string& part = got[k];
    const std::string& whole = normal[k];
    ++k;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
      // Empty: it failed before the output was opened; whole: after it was finished (the
      // marks of --new are saved then).
      if (part.empty() || part == whole) continue;
      const std::vector<std::string> lines = LinesOf(part), all = LinesOf(whole);
      ASSERT_GE(lines.size(), 1u);
      ASSERT_EQ(part.back(), '\n') << "n=" << n << ": a cut line";
      // Every line but the summary is the normal run's; the summary tells the exit code.
      for (size_t i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_LT(i, all.size() - 1) << "n=" << n;
        if (lines[i] != all[i] && lines[i].rfind("{\"type\":\"end\"", 0) != 0) {
          ADD_FAILURE() << "n=" << n << ": line " << i << " is\n" << lines[i];
        }
      }
      JsonValue summary;
      std::string error;
      ASSERT_TRUE(ParseJson(lines.back(), &summary, &error)) << "n=" << n << ": " << error;
      EXPECT_EQ(summary["type"].string, "summary") << "n=" << n;
      EXPECT_EQ(summary["data"]["exit_code"].number, 203) << "n=" << n;
      continue;
    }
    EXPECT_EQ(whole.compare(0, part.size(), part), 0) << "n=" << n << ": " << part;
  }
}

class AllocationFaultTest : public ::testing::TestWithParam<FaultRun> {};

TEST_P(AllocationFaultTest, EveryFailedAllocationEndsTheRunCleanly) {
  const FaultRun& r = GetParam();
  SampleRun run = MakeSampleRun();
  (void)run.Script(kScript, "s.scr");
  WriteWholeFile(run.Path("config"),
                 "set BASE=" + run.base + "\ninclude " + run.Path("areas") + "\n");
  WriteWholeFile(run.Path("areas"), "EchoArea ONE [BASE] -b Jam\nEchoArea TWO [BASE] -b Jam\n");

  const std::string count_file = run.Path("count");
  const ChildResult normal = RunFaulty(r, run, {{"TRAWLEX_COUNT_ALLOCATIONS", count_file}});
  ASSERT_EQ(normal.exit_code, 1) << normal.err;
  const std::vector<std::string> normal_results = Results(r, run);
  const int64_t count = std::atoll(ReadWholeFile(count_file).c_str());
  ASSERT_GT(count, 100);

  int ended_by_203 = 0;
  const int64_t stride = r.workers > 0 ? kStride * kWorkerStride : kStride;
  for (int64_t n = 1; n <= count; n += stride) {
    const ChildResult got = RunFaulty(r, run, {{"TRAWLEX_FAIL_ALLOCATION", std::to_string(n)}});
    if (got.exit_code == normal.exit_code) {
      EXPECT_EQ(got.err, normal.err) << "n=" << n;
      EXPECT_EQ(got.out, normal.out) << "n=" << n;
      EXPECT_EQ(Results(r, run), normal_results) << "n=" << n;
      continue;
    }
    ASSERT_EQ(got.exit_code, 203) << "n=" << n << "\n" << got.err;
    ++ended_by_203;
    EXPECT_EQ(got.out, "") << "n=" << n;
    EXPECT_EQ(got.err.rfind("Runtime error 203 at ", 0), 0u) << "n=" << n << ": " << got.err;
    EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << "n=" << n << ": " << got.err;
    ExpectFinishedPart(r, run, normal_results, n);
    if (::testing::Test::HasFailure()) break;  // one failing n tells enough
  }
  // Nearly every allocation is needed: a failed one that goes unnoticed is a bug too.
  EXPECT_GT(ended_by_203, count / stride / 2);
}

INSTANTIATE_TEST_SUITE_P(Runs, AllocationFaultTest, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<FaultRun>& info) {
                           return std::string(info.param.title);
                         });

}  // namespace
