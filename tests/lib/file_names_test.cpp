// The file-name layer: open and create with DOS access codes, the error of a missing file,
// and names up to 255 bytes.
#include "lib/file_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

TEST(FileNamesTest, MissingFileThenCreate) {
  DetectLongNames();
  EXPECT_TRUE(LongNamesActive());
  std::string path = TempDir() + "/new.jdx";
  auto file = AllocFileVar(path);
  OpenExisting(*file, 0x42, 1);
  EXPECT_EQ(LastOpenError(), 2);
  EXPECT_FALSE(file->open);
  EXPECT_EQ(file->handle, -1);
  CreateTruncate(*file, 0x42, 1);
  EXPECT_EQ(LastOpenError(), 0);
  EXPECT_TRUE(file->open);
  EXPECT_EQ(file->rec_size, 1);
  CloseFileVar(file);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

// The access bits decide the POSIX access; the sharing bits above them change nothing.
TEST(FileNamesTest, AccessCodesAndIgnoredSharingBits) {
  std::string path = TempDir() + "/f";
  ASSERT_TRUE(WriteWholeFile(path, "x"));
  struct Case {
    int code;
    int posix;
  } cases[] = {
      {0x00, O_RDONLY}, {0x40, O_RDONLY}, {0x41, O_WRONLY}, {0x42, O_RDWR},
      {0x12, O_RDWR},   {0x22, O_RDWR},   {0x32, O_RDWR},   {0xC0, O_RDONLY},
  };
  for (const Case& c : cases) {
    auto file = AllocFileVar(path);
    OpenExisting(*file, c.code, 1);
    ASSERT_EQ(LastOpenError(), 0) << c.code;
    EXPECT_EQ(fcntl(file->handle, F_GETFL) & O_ACCMODE, c.posix) << c.code;
    CloseFileVar(file);
  }
  auto file = AllocFileVar(path);
  OpenExisting(*file, 0x43, 1);
  EXPECT_EQ(LastOpenError(), 12);
  EXPECT_FALSE(file->open);
  FreeFileVar(file);
  EXPECT_EQ(file, nullptr);
}

TEST(FileNamesTest, LongestNameOpensWhole) {
  std::string dir = TempDir();
  std::string name = dir + "/" + std::string(255 - dir.size() - 1, 'n');
  ASSERT_EQ(name.size(), 255u);
  auto file = AllocFileVar(name);
  CreateTruncate(*file, 0x42, 1);
  ASSERT_EQ(LastOpenError(), 0);
  CloseFileVar(file);
  EXPECT_EQ(ReadWholeFile(name), "");
  EXPECT_EQ(access(name.c_str(), F_OK), 0);
}

}  // namespace
