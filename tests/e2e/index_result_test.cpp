// The index result (/RI) of the built program: 0-based index record numbers with CR LF,
// appended to an existing file unless /NA, and read back by /IF.
#include <gtest/gtest.h>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

TEST(IndexResultTest, WritesZeroBasedIndexNumbers) {
  struct Case {
    const char* script;
    int exit_code;
    std::string found;
  } cases[] = {
      // Slot 3 is deleted and has Vera as sender: it is never written.
      {"FROM(\"vera\")|SUBJ(\"binkd\")\n", 1, "0\r\n4\r\n"},
      // Nothing found: the file is made all the same, empty.
      {"SUBJ(\"no such subject\")\n", 0, ""},
  };
  for (const Case& c : cases) {
    SampleRun run = MakeSampleRun();
    std::string out = run.Path("found.idx");
    RunResult r = run.Search(c.script, "/RI" + out);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
    EXPECT_EQ(r.out, "") << c.script;
    EXPECT_TRUE(FileExists(out)) << c.script;
    EXPECT_EQ(ReadWholeFile(out), c.found) << c.script;
  }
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

TEST(IndexResultTest, OneRunsIndexIsTheNextRunsList) {
  SampleRun run = MakeSampleRun();
  std::string out = run.Path("first.idx");
  std::string second = run.Path("second.idx");
  run.Search("FROM(\"vera\")|SUBJ(\"binkd\")\n", "/RI" + out);
  RunResult r = run.Search("BODY(\"hello\")\n", "/RI" + second, {"/IF" + out, "/NM"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ReadWholeFile(second), "0\r\n4\r\n");
}

}  // namespace
