// Outputs the program refuses before it writes anything: files of the base being searched,
// the list file, a destination that is not a JAM base or is locked, paths that cannot be
// opened. Each stop has its own exit code, never 0 or 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

BaseSnapshot SourceFiles(const SampleRun& run) {
  return SnapshotFiles(
      {run.base + ".JHR", run.base + ".JDT", run.base + ".JDX", run.base + ".JLR"});
}

TEST(ResultGuardTest, TheSourceBaseIsNeverWritten) {
  SampleRun run = MakeSampleRun();
  std::string script = run.Script("BODY(\"hello\")\n");
  // The lastread file, which the reader never opens, is a file of the base as well.
  WriteWholeFile(run.base + ".JLR", std::string(16, '\x07'));
  BaseSnapshot before =
      SnapshotFiles({run.base + ".JHR", run.base + ".JDT", run.base + ".JDX", run.base + ".JLR"});
  symlink((run.base + ".JDX").c_str(), run.Path("link.idx").c_str());
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"/RI" + run.base + ".JDX", "/NA"},
       run.base + ".JDX is a file of the base being searched; not written\n"},
      {{"/RF" + run.base + ".JHR"},
       run.base + ".JHR is a file of the base being searched; not written\n"},
      {{"/RF" + run.Path("link.idx"), "/NA"},
       run.Path("link.idx") + " is a file of the base being searched; not written\n"},
      {{"/RJ" + run.base, "/NA"},
       run.base + ".JDT is a file of the base being searched; not written\n"},
      {{"/RI" + run.base + ".JLR", "/NA"},
       run.base + ".JLR is a file of the base being searched; not written\n"},
      {{"--json=" + run.base + ".JLR"},
       run.base + ".JLR is a file of the base being searched; not written\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"/BF" + run.base, "/SF" + script, "/NM"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, 5) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(SourceFiles(run) == before) << testing::PrintToString(c.args);
  }
}

TEST(ResultGuardTest, LowerCaseSourceFilesAreRecognised) {
  JamBuilder b;
  b.Add(WelcomeMessage());
  SampleRun run = MakeRun(b, "echo", /*lower_case_ext=*/true);
  const std::string& base = run.base;
  BaseSnapshot before = SnapshotFiles({base + ".jhr", base + ".jdt", base + ".jdx"});
  RunResult r = run.Search("BODY(\"hello\")\n", "/RJ" + base, {"/NA", "/NM"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.err, base + ".jdt is a file of the base being searched; not written\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(SnapshotFiles({base + ".jhr", base + ".jdt", base + ".jdx"}) == before);
  EXPECT_FALSE(FileExists(base + ".JHR"));
}

TEST(ResultGuardTest, TheListFileIsNeverWritten) {
  SampleRun run = MakeSampleRun();
  std::string list = run.Path("list.idx");
  WriteWholeFile(list, "0\r\n4\r\n");
  RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + run.Script("BODY(\"hello\")\n"), "/IF" + list,
                            "/RI" + list, "/NA", "/NM"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.err, list + " is the list file of this run; not written\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadWholeFile(list), "0\r\n4\r\n");
}

TEST(ResultGuardTest, ADestinationThatIsNotAJamBase) {
  SampleRun run = MakeSampleRun();
  std::string script = run.Script("BODY(\"hello\")\n");
  std::string dest = run.Path("notes");
  const std::string kNotes = Repeat("Someone's notes, not a message base.\n", 40);
  for (const std::vector<std::string>& flags : {std::vector<std::string>{}, {"/NA"}}) {
    WriteWholeFile(dest + ".JHR", kNotes);
    std::vector<std::string> args = {"/BF" + run.base, "/SF" + script, "/RJ" + dest, "/NM"};
    args.insert(args.end(), flags.begin(), flags.end());
    RunResult r = RunTrawlex(args);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.err, dest + " isn't a JAM base !\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadWholeFile(dest + ".JHR"), kNotes);
    EXPECT_FALSE(FileExists(dest + ".JDT"));
    EXPECT_FALSE(FileExists(dest + ".JDX"));
  }
  // A JAM header cut short, and an index of broken records, are refused the same way.
  JamBuilder old;
  old.Add(WelcomeMessage());
  std::string broken = old.Write(run.Path("broken"));
  old.AppendBytes(JamFile::kJdx, "xyz");
  RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RJ" + broken, "/NM"});
  EXPECT_EQ(r.exit_code, 4);
  WriteWholeFile(dest + ".JHR", std::string("JAM\0", 4) + "short");
  EXPECT_EQ(RunTrawlex({"/BF" + run.base, "/SF" + script, "/RJ" + dest, "/NM"}).exit_code, 4);
}

TEST(ResultGuardTest, ALockedDestinationStopsBeforeWriting) {
  SampleRun run = MakeSampleRun();
  JamBuilder old;
  old.Add(WelcomeMessage());
  std::string dest = old.Write(run.Path("busy"));
  BaseSnapshot before = SnapshotFiles({dest + ".JHR", dest + ".JDT", dest + ".JDX"});
  // Another program (this test) writes the base and holds the lock on byte 0 of its .JHR.
  int fd = open((dest + ".JHR").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  RunResult r = RunTrawlex(
      {"/BF" + run.base, "/SF" + run.Script("BODY(\"hello\")\n"), "/RJ" + dest, "/NA", "/NM"});
  close(fd);
  EXPECT_EQ(r.exit_code, 33);
  EXPECT_EQ(r.err, dest + ".JHR is locked by another program; try again later\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(SnapshotFiles({dest + ".JHR", dest + ".JDT", dest + ".JDX"}) == before);
}

TEST(ResultGuardTest, OutputsThatCannotBeOpened) {
  SampleRun run = MakeSampleRun();
  std::string script = run.Script("BODY(\"hello\")\n");
  mkdir(run.Path("folder").c_str(), 0755);
  struct Case {
    std::string option;
    int code;
    std::string line;
  } cases[] = {
      {"/RI" + run.Path("no/such/dir/found.idx"), 3,
       run.Path("no/such/dir/found.idx") + " can't be opened for writing (path not found)\n"},
      {"/RF" + run.Path("folder"), 5,
       run.Path("folder") + " can't be opened for writing (is a directory)\n"},
      {"/RJ" + run.Path("no/such/dir/base"), 3,
       run.Path("no/such/dir/base") + ".JHR can't be opened for writing (path not found)\n"},
  };
  for (const Case& c : cases) {
    RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + script, c.option});
    EXPECT_EQ(r.exit_code, c.code) << c.option;
    // The banner, then the line on standard error; no settings block: the scan never starts.
    EXPECT_EQ(r.out, "Trawlex v0.05/DOS\n") << c.option;
    EXPECT_EQ(r.err, c.line) << c.option;
  }
}

}  // namespace

// The two results of one run never name one file: refused with 5 before anything is opened,
// also when the file does not exist yet, is spelled differently or reached through a link,
// and when it is any file of the /RJ destination (in either case of its extension). A
// character device takes both.
TEST(ResultGuardTest, ResultsThatNameOneFileAreRefused) {
  SampleRun run = MakeSampleRun();
  const std::string script = run.Script("BODY(\"hello\")\n");
  ASSERT_EQ(mkdir(run.Path("sub").c_str(), 0755), 0);
  WriteWholeFile(run.Path("kept.idx"), "17\r\n");
  ASSERT_EQ(symlink("linked.txt", run.Path("link").c_str()), 0);  // leads nowhere yet
  JamBuilder old;
  old.Add(WelcomeMessage());
  const std::string existing = old.Write(run.Path("old"));
  const BaseSnapshot existing_before =
      SnapshotFiles({existing + ".JHR", existing + ".JDT", existing + ".JDX"});
  const std::string dst = run.Path("dst");
  struct Case {
    std::string primary;
    std::string json;  // the --json value, named in the line
  } refused[] = {
      {"/RI" + run.Path("same.idx"), run.Path("same.idx")},
      {"/RI" + run.Path("kept.idx"), run.Path("kept.idx")},
      {"/RI" + run.Path("x.idx"), run.Path("sub/../x.idx")},
      {"/RI" + run.Path("x.idx"), run.dir + "/./sub/../x.idx"},
      {"/RF" + run.Path("sub/../y.txt"), run.Path("y.txt")},
      {"/RF" + run.Path("linked.txt"), run.Path("link")},
      {"/RJ" + dst, dst + ".JHR"},
      {"/RJ" + dst, dst + ".JDT"},
      {"/RJ" + dst, dst + ".JDX"},
      {"/RJ" + dst, dst + ".JLR"},
      {"/RJ" + dst, dst + ".jhr"},
      {"/RJ" + dst, dst + ".jlr"},
      {"/RJ" + run.Path("sub/../dst"), run.Path("dst.JDX")},
      {"/RJ" + existing, existing + ".JDX"},
      {"/RJ" + existing, run.Path("sub/../old.JHR")},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.primary + " --json=" + c.json);
    const RunResult r =
        RunTrawlex({"/BF" + run.base, "/SF" + script, c.primary, "--json=" + c.json, "/NA", "/NM"});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.err, c.json + " is another result of this run; not written\n");
    EXPECT_EQ(r.out, "");
    // Nothing was opened: no file made, none emptied by /NA.
    for (const char* name : {"same.idx", "x.idx", "y.txt", "linked.txt", "dst.JHR", "dst.JDT",
                             "dst.JDX", "dst.JLR", "dst.jhr", "dst.jlr"}) {
      EXPECT_FALSE(FileExists(run.Path(name))) << name;
    }
    EXPECT_EQ(ReadWholeFile(run.Path("kept.idx")), "17\r\n");
    EXPECT_TRUE(SnapshotFiles({existing + ".JHR", existing + ".JDT", existing + ".JDX"}) ==
                existing_before);
  }
  const Case allowed[] = {
      {"/RI/dev/null", "/dev/null"},
      {"/RF/dev/null", "/dev/null"},
      {"/RJ" + run.Path("copy"), "/dev/null"},
      {"/RI" + run.Path("a.idx"), run.Path("a.json")},
      {"/RJ" + run.Path("base"), run.Path("base.json")},
  };
  for (const Case& c : allowed) {
    SCOPED_TRACE(c.primary + " --json=" + c.json);
    const RunResult r =
        RunTrawlex({"/BF" + run.base, "/SF" + script, c.primary, "--json=" + c.json, "/NM"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(ReadFixtureBase(run.Path("copy")).ok());
  EXPECT_TRUE(ReadFixtureBase(run.Path("base")).ok());
}
