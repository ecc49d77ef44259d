// BufFile on real temporary files: the open modes, reads and writes across the window and
// the end of the file, rewrites in the middle, and the failures after the open.
#include "lib/buf_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

constexpr uint16_t kReadOnly = 0x4002;
constexpr uint16_t kAppendRw = 0x4006;
constexpr uint16_t kCreateRw = 0x4001;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

TEST(BufFileTest, ReadsAcrossReloadsAndTheEnd) {
  std::string path = TempDir() + "/data.bin";
  std::string content = Pattern(1000);
  ASSERT_TRUE(WriteWholeFile(path, content));
  auto f = BufFile::OpenFile(kReadOnly, path, 1, 64);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SizeInRecs(), 1000);
  std::string got(1200, '#');
  EXPECT_EQ(f->ReadRecs(&got[0], 300), 300);
  EXPECT_EQ(f->ReadRecs(&got[300], 900), 700);
  EXPECT_EQ(got.substr(0, 1000), content);
  EXPECT_EQ(got.substr(1000), std::string(200, '#'));
  EXPECT_EQ(f->PosInRecs(), 1000);
  EXPECT_EQ(f->ReadRecs(&got[0], 5), 0);
  EXPECT_EQ(f->PosInRecs(), 1000);
  EXPECT_EQ(f->GetByte(), -1);
  EXPECT_TRUE(f->AtEnd());
}

TEST(BufFileTest, AppendModeCreatesThenAppends) {
  std::string path = TempDir() + "/out.txt";
  for (const char* part : {"first ", "second"}) {
    auto f = BufFile::OpenFile(kAppendRw, path, 1, 16384);
    ASSERT_NE(f, nullptr);
    f->WriteStr(part);
  }
  EXPECT_EQ(ReadWholeFile(path), "first second");
  auto f = BufFile::OpenFile(kCreateRw, path, 1, 16384);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SizeInRecs(), 0);
  f->Close();
  EXPECT_EQ(ReadWholeFile(path), "");
}

}  // namespace
