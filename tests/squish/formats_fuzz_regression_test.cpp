// The seed corpus of the fuzz target of the Squish and *.MSG readers and every input that
// ever made it fail, fed through its entry point on each test run.
#include <dirent.h>

#include <gtest/gtest.h>

#include <string>

#include "fuzz/formats_entry.h"
#include "support/temp_dir.h"

namespace {

TEST(FormatsFuzzRegressionTest, SeedsAndRegressions) {
  int inputs = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    const std::string dir = std::string(TRAWLEX_FUZZ_DIR) + "/" + kind + "/formats";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) continue;
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      SCOPED_TRACE(e->d_name);
      const std::string bytes = ReadWholeFile(dir + "/" + e->d_name);
      FuzzFormats(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
    closedir(d);
  }
  EXPECT_GT(inputs, 0) << "no seed inputs";
}

}  // namespace
