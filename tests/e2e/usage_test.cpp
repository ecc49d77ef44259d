// The usage path of the built program: banner and usage text, or nothing with /NM; exit 2.
#include <gtest/gtest.h>

#include "e2e/run_trawlex.h"

namespace {

// Starts the program with command lines that each lack a base, a script or a destination, and
// compares exit code and output with a table. The text is compared whole, so one changed blank or
// option line fails each row that expects it.
const char kUsage[] =
    "Trawlex v0.05/DOS\n"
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

TEST(UsageTest, UnusableCommandLines) {
  // Rows with /NM or /nm expect empty output. The lower-case row shows that letter case does not
  // matter: a switch that went unrecognised would let the usage text through.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{}, kUsage},
      {{"/NM"}, ""},
      {{"/BFbase", "/SFscript"}, kUsage},         // no destination
      {{"/bfbase", "/RIout", "/nm"}, ""},         // no script, silent
      {{"/SFscript", "/RJdest", "/NP"}, kUsage},  // no base
  };
  for (const Case& c : cases) {
    RunResult r = RunTrawlex(c.args);
    // Checked for silent rows too, where the code is the only sign that the run was refused.
    EXPECT_EQ(r.exit_code, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
  }
}

}  // namespace
