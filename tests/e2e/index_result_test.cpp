// The index result (/RI) of the built program: 0-based index record numbers with CR LF,
// appended to an existing file unless /NA, and read back by /IF.
#include <gtest/gtest.h>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

TEST(IndexResultTest, WritesZeroBasedIndexNumbers) {
  SampleRun run = MakeSampleRun();
  // Slot 3 is deleted and has Vera as sender: it is never written.
  std::string script = run.Script("FROM(\"vera\")|SUBJ(\"binkd\")\n");
  std::string out = run.Path("found.idx");
  RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RI" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadWholeFile(out), "0\r\n4\r\n");
}

TEST(IndexResultTest, AppendsUnlessOverwriteIsAsked) {
  SampleRun run = MakeSampleRun();
  std::string script = run.Script("SUBJ(\"binkd\")\n");
  std::string out = run.Path("found.idx");
  WriteWholeFile(out, "17\r\n");
  std::vector<std::string> args = {"/BF", run.base, "/SF", script, "/RI", out, "/NM"};
  EXPECT_EQ(RunTrawlex(args).exit_code, 1);
  EXPECT_EQ(ReadWholeFile(out), "17\r\n4\r\n");
  EXPECT_EQ(RunTrawlex(args).exit_code, 1);
  EXPECT_EQ(ReadWholeFile(out), "17\r\n4\r\n4\r\n");
  args.push_back("/NA");
  EXPECT_EQ(RunTrawlex(args).exit_code, 1);
  EXPECT_EQ(ReadWholeFile(out), "4\r\n");
}

TEST(IndexResultTest, NothingFoundLeavesAnEmptyFile) {
  SampleRun run = MakeSampleRun();
  std::string script = run.Script("SUBJ(\"no such subject\")\n");
  std::string out = run.Path("found.idx");
  RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + script, "/RI" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(FileExists(out));
  EXPECT_EQ(ReadWholeFile(out), "");
}

TEST(IndexResultTest, OneRunsIndexIsTheNextRunsList) {
  SampleRun run = MakeSampleRun();
  std::string out = run.Path("first.idx");
  std::string second = run.Path("second.idx");
  RunTrawlex({"/BF" + run.base, "/SF" + run.Script("FROM(\"vera\")|SUBJ(\"binkd\")\n"), "/RI" + out,
              "/NM"});
  RunResult r = RunTrawlex({"/BF" + run.base, "/SF" + run.Script("BODY(\"hello\")\n", "b.scr"),
                            "/RI" + second, "/IF" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadWholeFile(second), "0\r\n4\r\n");
}

}  // namespace
