// The banner and usage text of the built program, byte for byte, and exit code 2.
#include <gtest/gtest.h>

#include "support/capture_exit.h"

namespace {

const char kUsage[] =
    "Usage: trawlex [options] /BF<jam-base> /SF<script> /RI|F|J<results>\n"
    "   /BF<jam-base>  - path to JAM base (w/o '.' at the end)\n"
    "     /SF<script>  - path to script\n"
    "    /RI<results>  - path to file with msgs. index\n"
    " or /RF<results>  - path to result file (plain ASCII)\n"
    " or /RJ<results>  - path to JAM-base to copy\n"
    "options are\n"
    "  /START<msgnum>  - set start message\n"
    "    /MSG<msgnum>  - number message to process\n"
    "    /MAX<msgnum>  - maximum number of messages\n"
    "          /BACK   - search backward\n"
    "      /IF<index>  - path to file with list of messages number\n"
    "          /NH     - don't print message header\n"
    "          /NN     - don't print message number\n"
    "          /NK     - don't print kludges\n"
    "          /NP     - don't show progress bar\n"
    "          /NM     - silence mode\n"
    "          /NA     - overwrite result file\n";

TEST(UsageTextTest, UnusableCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      // The banner is console text; the usage text goes with exit code 2: standard error.
      {{}, "Trawlex v0.05/DOS\n", kUsage},
      {{"/NM"}, "", ""},
      {{"/nm", "/BFbase"}, "", ""},
      {{"/BFbase", "/SFscript"}, "Trawlex v0.05/DOS\n", kUsage},
      {{"/BFbase", "/RIout"}, "Trawlex v0.05/DOS\n", kUsage},
      {{"/SFscript", "/RJdest"}, "Trawlex v0.05/DOS\n", kUsage},
      // A result on standard output moves the banner to standard error as well.
      {{"/SFscript", "/RI-"}, "", std::string("Trawlex v0.05/DOS\n") + kUsage},
  };
  for (const Case& c : cases) {
    ChildResult r = RunProgram(TRAWLEX_BINARY, c.args);
    EXPECT_EQ(r.exit_code, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
  }
}

}  // namespace
