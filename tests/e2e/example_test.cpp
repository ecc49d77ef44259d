// The bundled example: the generated base is a sound JAM base, and the example scripts find
// what the README says they find.
#include <gtest/gtest.h>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

const std::string kExamples = std::string(TRAWLEX_TEST_DATA) + "/../../examples";

// The generator is looked for in the directory of the program under test: "/b/trawlex" gives
// "/b/make_example_base". Without a slash, rfind returns npos, npos + 1 wraps to 0, and the bare
// name remains.
std::string Generator() {
  std::string binary = TRAWLEX_BINARY;
  return binary.substr(0, binary.rfind('/') + 1) + "make_example_base";
}

TEST(ExampleTest, BaseAndScripts) {
  if (!FileExists(Generator())) GTEST_SKIP() << "make_example_base is not built";
  std::string base = TempDir() + "/linux_talk";
  ASSERT_EQ(RunProgram(Generator(), {base}).exit_code, 0);
  ParsedBase parsed = ReadFixtureBase(base);
  ASSERT_TRUE(parsed.ok()) << parsed.problems.front();
  // One slot more than active messages: a slot without an active message still takes an index
  // number, so the numbers expected below count slots, from 0.
  EXPECT_EQ(parsed.slots, 35);
  EXPECT_EQ(parsed.active_msgs, 34u);

  struct Case {
    const char* script;
    std::string found;
  } cases[] = {
      {"moderator.scr", "0\r\n1\r\n3\r\n4\r\n8\r\n13\r\n16\r\n17\r\n"},
      {"hardware.scr", "25\r\n26\r\n27\r\n"},
      {"cyrillic.scr", "10\r\n11\r\n18\r\n"},
  };
  for (const Case& c : cases) {
    std::string out = base + ".idx";
    // The scripts share one output file. Without /NA the second run would append its numbers to
    // those of the first.
    RunResult r =
        RunTrawlex({"/BF" + base, "/SF" + kExamples + "/" + c.script, "/RI" + out, "/NA", "/NM"});
    EXPECT_EQ(r.exit_code, 1) << c.script << ": " << r.out;
    EXPECT_EQ(ReadWholeFile(out), c.found) << c.script;
  }
  RunResult r = RunTrawlex(
      {"/BF" + base, "/SF" + kExamples + "/own_words.scr", "/RJ" + base + "_copy", "/NM"});
  EXPECT_EQ(r.exit_code, 1);
  // The copy is read by the fixture's parser, so its soundness doesn't rest on the program's own
  // reader.
  ParsedBase copy = ReadFixtureBase(base + "_copy");
  ASSERT_TRUE(copy.ok()) << copy.problems.front();
  EXPECT_EQ(copy.active_msgs, 5u);
}

}  // namespace
