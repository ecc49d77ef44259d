// An area list of JAM, Squish and *.MSG areas in turn under descriptor limits, on one thread
// and on many: a *.MSG area holds one descriptor for its directory and opens one file a message
// on each thread that reads it, a JAM area three, a Squish area two. Whatever the limit leaves,
// every area is searched and the results are those of one thread without a limit, byte for
// byte; a limit that leaves no room at all ends the run as a want of descriptors, never by
// skipping an area as unreadable.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "app/run/program.h"
#include "app/run/run_options.h"
#include "support/capture_exit.h"
#include "support/jam_builder.h"
#include "support/msg_builder.h"
#include "support/squish_builder.h"
#include "support/temp_dir.h"

namespace {

constexpr unsigned kDeadlineSeconds = 300;
constexpr int kAreas = 90;
// The descriptor limits of the runs (0: as it is). The sanitizer runtimes need descriptors of
// their own (their type checks read files), so under them the lowest limits are left out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr rlim_t kLimits[] = {40, 48, 64, 0};
#else
constexpr rlim_t kLimits[] = {10, 12, 14, 16, 20, 24, 32, 48, 64, 0};
#endif

std::string Text(int area, int i) {
  return "Hello,\rmessage " + std::to_string(i) + " of area " + std::to_string(area) +
         (i % 3 == 0 ? "\rabout a modem\r" : "\r");
}

// kAreas areas, JAM, Squish and *.MSG in turn, of 1 to 40 messages, in one folder.
std::string MakeMixedAreas(const std::string& dir) {
  std::string list;
  for (int k = 0; k < kAreas; ++k) {
    const std::string path = dir + "/a" + std::to_string(k);
    const int messages = 1 + (k * 7) % 40;
    switch (k % 3) {
      case 0: {
        list += "EchoArea J" + std::to_string(k) + " " + path + " -b Jam\n";
        JamBuilder b;
        for (int i = 0; i < messages; ++i) {
          FixtureMessage m;
          m.from = "Sysop";
          m.to = "All";
          m.subject = "jam";
          m.text = Text(k, i);
          b.Add(m);
        }
        b.Write(path);
        break;
      }
      case 1: {
        list += "EchoArea S" + std::to_string(k) + " " + path + " -b Squish\n";
        SquishBuilder b;
        for (int i = 0; i < messages; ++i) {
          SquishFixtureMessage m;
          m.from = "Sysop";
          m.to = "All";
          m.subject = "squish";
          m.text = Text(k, i);
          b.Add(m);
        }
        b.Write(path);
        break;
      }
      default: {
        list += "EchoArea M" + std::to_string(k) + " " + path + " -b Msg\n";
        EXPECT_EQ(mkdir(path.c_str(), 0777), 0);
        for (int i = 0; i < messages; ++i) {
          MsgFixtureMessage m;
          m.from = "Sysop";
          m.to = "All";
          m.subject = "msg";
          m.date = "02 Jan 25  03:04:06";
          m.text = Text(k, i);
          WriteStoredMessage(path, std::to_string(i + 1) + ".msg", m);
        }
        break;
      }
    }
  }
  const std::string config = dir + "/config";
  EXPECT_TRUE(WriteWholeFile(config, list));
  return config;
}

struct Outcome {
  int exit_code = -1;
  std::string out, err, results;
};

Outcome RunOn(const std::string& dir, const std::string& config, rlim_t descriptors, int workers) {
  const std::string result = dir + "/found.idx";
  unlink(result.c_str());
  const ChildResult child = RunAndCapture([&] {
    alarm(kDeadlineSeconds);
    if (descriptors != 0) {
      const rlimit limit{descriptors, descriptors};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    TrawlexMain({"--areas=" + config, "/SF" + dir + "/s.scr", "/NP", "/RI" + result, "/NA"},
                RunOptions::WithScanWorkers(workers));
  });
  Outcome o;
  o.exit_code = child.exit_code;
  o.out = child.out.substr(0, child.out.rfind("Time : "));
  o.err = child.err;
  o.results = ReadWholeFile(result);
  return o;
}

TEST(FormatLimitsTest, EveryAreaIsSearchedWhateverTheLimitLeaves) {
  const std::string dir = TempDir();
  const std::string config = MakeMixedAreas(dir);
  ASSERT_TRUE(WriteWholeFile(dir + "/s.scr", "BODY(\"modem\")|BODY(\"message 7 \")\r\n"));
  const Outcome full = RunOn(dir, config, 0, 0);
  ASSERT_EQ(full.exit_code, 1) << full.err;
  ASSERT_NE(full.out.find("90 area(s) searched: 30 JAM, 30 Squish, 30 *.MSG\n"), std::string::npos)
      << full.out;
  for (int workers : {1, 3, 8, 32}) {
    for (rlim_t limit : kLimits) {
      SCOPED_TRACE(std::to_string(workers) + " workers, limit " + std::to_string(limit));
      const Outcome o = RunOn(dir, config, limit, workers);
      EXPECT_EQ(o.exit_code, full.exit_code) << o.err;
      EXPECT_EQ(o.err, full.err);
      EXPECT_EQ(o.out, full.out);
      EXPECT_EQ(o.results, full.results);
    }
  }
}

}  // namespace
