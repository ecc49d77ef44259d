// The letter case of the files of a /RJ destination: one case for all four, that of the files
// it has, else that of the source's files (with --areas, of the first area's), whether the
// copy is made anew, appended to or made again by /NA. JAM software on Linux opens a base
// by one spelling of its names, so a file of the other case beside it is lost to it.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "e2e/run_trawlex.h"
#include "support/jam_builder.h"
#include "support/temp_dir.h"

namespace {

// A base made by the copy has all four files; one appended to keeps what it had.
const std::set<std::string> kUpper = {"dst.JHR", "dst.JDT", "dst.JDX", "dst.JLR"};
const std::set<std::string> kLower = {"dst.jhr", "dst.jdt", "dst.jdx", "dst.jlr"};
const std::set<std::string> kUpperThree = {"dst.JHR", "dst.JDT", "dst.JDX"};
const std::set<std::string> kLowerThree = {"dst.jhr", "dst.jdt", "dst.jdx"};

// The names in dir that begin with "dst.".
std::set<std::string> DestinationNames(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind("dst.", 0) == 0) names.insert(name);
  }
  closedir(d);
  return names;
}

std::string WriteSource(const std::string& path, const std::string& subject, bool lower) {
  JamBuilder b;
  FixtureMessage m;
  m.from = "Sysop";
  m.to = "All";
  m.subject = subject;
  m.text = "text of " + subject + "\r";
  b.Add(m);
  return b.Write(path, lower);
}

// A destination made before: a base of one message in that case, without its .JLR.
void OldBase(const std::string& dst, bool lower) {
  WriteSource(dst, "old", lower);
}

TEST(CopyCaseTest, AllFilesOfADestinationTakeOneCase) {
  struct Case {
    const char* what;
    bool source_lower;
    bool second_area_lower;  // with --areas: a second area of this case after the first
    bool areas;
    std::function<void(const std::string& dst)> before;
    bool no_append;  // /NA
    const std::set<std::string>& names;
    size_t messages;
  } cases[] = {
      {"new, from upper case", false, false, false, nullptr, false, kUpper, 1},
      {"new, from lower case", true, false, false, nullptr, false, kLower, 1},
      {"new, through --areas from lower case", true, true, true, nullptr, false, kLower, 2},
      {"new, through --areas from upper case", false, false, true, nullptr, false, kUpper, 2},
      {"new, through --areas: the first area's case", true, false, true, nullptr, false, kLower, 2},
      {"new, through --areas: the first area's case", false, true, true, nullptr, false, kUpper, 2},
      {"a lower-case base, from upper case", false, false, false,
       [](const std::string& dst) { OldBase(dst, true); }, false, kLowerThree, 2},
      {"an upper-case base, from lower case", true, false, false,
       [](const std::string& dst) { OldBase(dst, false); }, false, kUpperThree, 2},
      {"a lower-case base made again by /NA, from upper case", false, false, false,
       [](const std::string& dst) { OldBase(dst, true); }, true, kLower, 1},
      {"an upper-case base made again by /NA, through --areas from lower case", true, true, true,
       [](const std::string& dst) { OldBase(dst, false); }, true, kUpper, 2},
      {"only a .JHR with an empty base, from lower case", true, false, false,
       [](const std::string& dst) {
         JamBuilder empty;
         empty.Write(dst);
         empty.RemoveFile(JamFile::kJdt);
         empty.RemoveFile(JamFile::kJdx);
       },
       false, kUpperThree, 1},
      {"only a .jlr, from upper case", false, false, false,
       [](const std::string& dst) { WriteWholeFile(dst + ".jlr", ""); }, false, kLower, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = TempDir();
    const std::string dst = dir + "/dst";
    if (c.before) c.before(dst);
    WriteWholeFile(dir + "/s.scr", "BODY(\"text\")\n");
    std::vector<std::string> args = {"/SF" + dir + "/s.scr", "/RJ" + dst, "/NM"};
    const std::string first = WriteSource(dir + "/first", "first", c.source_lower);
    if (c.areas) {
      const std::string second = WriteSource(dir + "/second", "second", c.second_area_lower);
      WriteWholeFile(dir + "/areas", "FIRST " + first + "\nSECOND " + second + "\n");
      args.push_back("--areas=" + dir + "/areas");
    } else {
      args.push_back("/BF" + first);
    }
    if (c.no_append) args.push_back("/NA");
    const RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(DestinationNames(dir), c.names);
    const ParsedBase copy = ReadFixtureBase(dst);
    EXPECT_TRUE(copy.ok()) << testing::PrintToString(copy.problems);
    EXPECT_EQ(copy.messages.size(), c.messages);
  }
}

}  // namespace
