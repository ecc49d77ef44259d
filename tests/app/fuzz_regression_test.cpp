// The seed corpora of the fuzz targets and every input that ever made one fail, fed through
// the same entry points on each test run.
#include <dirent.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    }
    closedir(d);
  }
  return files;
}

void RunAll(const char* target, void (*entry)(const uint8_t*, size_t)) {
  int inputs = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    for (const std::string& file :
         FilesIn(std::string(TRAWLEX_FUZZ_DIR) + "/" + kind + "/" + target)) {
      SCOPED_TRACE(file);
      const std::string bytes = ReadWholeFile(file);
      entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no seed inputs for " << target;
}

TEST(FuzzRegressionTest, Script) {
  RunAll("script", FuzzScript);
}
TEST(FuzzRegressionTest, Base) {
  RunAll("base", FuzzBase);
}

}  // namespace
