// Files that cannot be opened, as the built program reports them: every line names the file
// and the reason as the system gave it (a directory, a file where a directory should be, no
// descriptor left), a missing file keeps the DOS line, and the exit codes stay.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sample_base.h"
#include "support/capture_exit.h"
#include "support/temp_dir.h"

namespace {

// Runs trawlex with at most max_files descriptors open at once.
RunResult RunWithFileLimit(rlim_t max_files, const std::vector<std::string>& args) {
  return RunAndCapture([&] {
    const struct rlimit limit = {max_files, max_files};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(120);
    ExecTrawlex(args);
  });
}

TEST(OpenFailureTest, EachLineNamesTheFileAndTheReason) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script("BODY(\"hello\")\n");
  const std::string out = "/RI" + run.Path("found.idx");
  // A directory in place of the index of a base.
  JamBuilder b;
  b.Add(WelcomeMessage());
  const std::string folder_index = b.Write(run.Path("folder_index"));
  b.RemoveFile(JamFile::kJdx);
  ASSERT_EQ(mkdir((folder_index + ".JDX").c_str(), 0755), 0);
  // The same in a base of lower-case names: the line names the file tried.
  JamBuilder lower;
  lower.Add(WelcomeMessage());
  const std::string lower_index = lower.Write(run.Path("lower_index"), true);
  lower.RemoveFile(JamFile::kJdx);
  ASSERT_EQ(mkdir((lower_index + ".jdx").c_str(), 0755), 0);
  const std::string plain = run.Path("plain");
  WriteWholeFile(plain, "a file, not a folder");
  const std::string folder = run.Path("folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(run.Path("dest.JHR").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  } cases[] = {
      {{"/BF" + run.Path("missing"), "/SF" + script, out},
       4,
       run.Path("missing") + ".JDT does not exist\n"},
      {{"/BF" + folder_index, "/SF" + script, out},
       4,
       folder_index + ".JDX can't be opened for reading (is a directory)\n"},
      {{"/BF" + lower_index, "/SF" + script, out},
       4,
       lower_index + ".jdx can't be opened for reading (is a directory)\n"},
      {{"/BF" + plain + "/area", "/SF" + script, out},
       4,
       plain + "/area.JDT can't be opened for reading (not a directory)\n"},
      {{"/BF" + run.base, "/SF" + script, "/RF" + folder},
       5,
       folder + " can't be opened for writing (is a directory)\n"},
      {{"/BF" + run.base, "/SF" + script, "/RI" + plain + "/found.idx"},
       3,
       plain + "/found.idx can't be opened for writing (not a directory)\n"},
      {{"/BF" + run.base, "/SF" + script, "/RJ" + run.Path("dest")},
       5,
       run.Path("dest") + ".JHR can't be opened for writing (is a directory)\n"},
      {{"/BF" + run.base, "/SF" + script, out, "--json=" + folder},
       5,
       folder + " can't be opened for writing (is a directory)\n"},
      {{"/BF" + run.base, "/SF" + script, out, "/IF" + folder},
       5,
       folder + " can't be opened (is a directory)\n"},
      {{"/BF" + run.base, "/SF" + folder, out},
       5,
       "Runtime error 5 at open of script file " + folder + " (is a directory).\n"},
      {{"--areas=" + folder, "/SF" + script, out},
       5,
       "Runtime error 5 at Open of file " + folder + " (is a directory).\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("/NM");
    const RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
  }
}

// An area whose base cannot be opened is reported with the reason and skipped; the run goes
// on with the other areas and ends with 5 (a missing file of a base that the list names is
// still "does not exist", with 4).
TEST(OpenFailureTest, AnAreaThatCannotBeOpenedSaysWhy) {
  const std::string dir = TempDir();
  FixtureMessage m;
  m.from = "Vera";
  m.subject = "hello";
  m.text = "hello\r";
  JamBuilder good, broken;
  good.Add(m);
  broken.Add(m);
  const std::string good_path = good.Write(dir + "/good", true);
  const std::string broken_path = broken.Write(dir + "/broken", true);
  broken.RemoveFile(JamFile::kJhr);
  ASSERT_EQ(mkdir((broken_path + ".jhr").c_str(), 0755), 0);
  WriteWholeFile(dir + "/areas", "BROKEN " + broken_path + "\nGOOD " + good_path + "\n");
  WriteWholeFile(dir + "/s.scr", "FROM(\"vera\")\n");
  const RunResult r = RunTrawlex(
      {"--areas=" + dir + "/areas", "/SF" + dir + "/s.scr", "/RI" + dir + "/found.idx", "/NM"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.err, "trawlex: area BROKEN: " + broken_path +
                       ".jhr can't be opened for reading (is a directory); area skipped\n");
  EXPECT_EQ(ReadWholeFile(dir + "/found.idx"), "0\tGOOD\r\n");
}

// With no descriptor left, the line says so instead of calling the file missing, with the
// exit code of a base that cannot be opened (4). Of an area list it ends the run as it ends a
// /BF run: with none of the scan's bases open there is nothing to close for a second try, and
// skipping the area would only skip every area after it the same way.
TEST(OpenFailureTest, TooManyOpenFiles) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizer runtimes need descriptors of their own (their type checks read files), so
  // under so low a limit they report on themselves; the unit tests inject the EMFILE there.
  GTEST_SKIP() << "no descriptor left for the sanitizer runtime";
#endif
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script("BODY(\"hello\")\n");
  WriteWholeFile(run.Path("areas"), "SAMPLE " + run.base + "\n");
  const std::string reason = " can't be opened for reading (too many open files)";
  // Standard input, output and error, and two more: one of the base's three files finds none
  // (which one depends on what else the program holds open).
  auto names_a_base_file = [&](const std::string& line, const std::string& before,
                               const std::string& after) {
    for (const char* ext : {".JDT", ".JDX", ".JHR"}) {
      if (line == before + run.base + ext + reason + after + "\n") return true;
    }
    return false;
  };
  const RunResult single =
      RunWithFileLimit(5, {"/BF" + run.base, "/SF" + script, "/RI" + run.Path("a.idx"), "/NM"});
  EXPECT_EQ(single.exit_code, 4);
  EXPECT_TRUE(names_a_base_file(single.err, "", "")) << single.err;
  const RunResult areas = RunWithFileLimit(
      5, {"--areas=" + run.Path("areas"), "/SF" + script, "/RI" + run.Path("b.idx"), "/NM"});
  EXPECT_EQ(areas.exit_code, 4);
  EXPECT_TRUE(names_a_base_file(areas.err, "", "")) << areas.err;
}

}  // namespace
