// Text reader: line ends, the Ctrl-Z end, the 255-byte cut, standard input and open errors.
#include "lib/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

class TextReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    WriteWholeFile(path, bytes);
    return path;
  }
  std::vector<std::string> Read(const std::string& bytes) {
    int error = -1;
    auto reader = TextReader::Open(Write("t.txt", bytes), &error);
    EXPECT_EQ(error, 0);
    std::vector<std::string> lines;
    while (reader && !reader->AtEnd()) lines.push_back(reader->ReadLine().str());
    return lines;
  }
  std::string dir_ = TempDir();
};

using Lines = std::vector<std::string>;

TEST_F(TextReaderTest, LineEnds) {
  EXPECT_EQ(Read("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(Read("a\r\r\nb\n\n"), (Lines{"a", "", "b", ""}));
  EXPECT_EQ(Read("a\n\r"), (Lines{"a", ""}));  // LF then a CR of its own: two lines
  EXPECT_EQ(Read(""), Lines{});
  EXPECT_EQ(Read(std::string("x\0y\r\n", 5)), (Lines{std::string("x\0y", 3)}));
}

TEST_F(TextReaderTest, CtrlZEndsTheFile) {
  EXPECT_EQ(Read("a\r\nb\x1a"
                 "c\r\nd"),
            (Lines{"a", "b"}));
  EXPECT_EQ(Read("\x1a"
                 "abc"),
            Lines{});
  int error = 0;
  auto reader = TextReader::Open(Write("z.txt",
                                       "a\x1a"
                                       "b"),
                                 &error);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->GetByte(), 'a');
  EXPECT_EQ(reader->PeekByte(), -1);
  EXPECT_EQ(reader->GetByte(), -1);
  EXPECT_TRUE(reader->AtEnd());
  EXPECT_EQ(reader->ReadLine().str(), "");
}

TEST_F(TextReaderTest, LongLinesAreCutAt255AndTheRestSkipped) {
  std::string longline(300, 'x');
  longline[254] = 'y';
  longline[255] = 'z';
  Lines lines = Read(longline + "\r\nnext\n" + std::string(40000, 'q') + "\nlast");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].back(), 'y');
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], std::string(255, 'q'));  // a line longer than the buffer
  EXPECT_EQ(lines[3], "last");
}

TEST_F(TextReaderTest, EmptyPathReadsStandardInput) {
  std::string path = Write("in.txt", "from stdin\r\nsecond");
  int saved = dup(STDIN_FILENO);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  dup2(fd, STDIN_FILENO);
  close(fd);
  {
    int error = -1;
    auto reader = TextReader::Open(ShortStr(), &error);
    ASSERT_TRUE(reader);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(reader->ReadLine().str(), "from stdin");
    EXPECT_EQ(reader->ReadLine().str(), "second");
    EXPECT_TRUE(reader->AtEnd());
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
}

TEST_F(TextReaderTest, OpenFailuresGiveDosCodes) {
  int error = 0;
  EXPECT_EQ(TextReader::Open(dir_ + "/missing.txt", &error), nullptr);
  EXPECT_EQ(error, 2);
  EXPECT_EQ(TextReader::Open(dir_ + "/nodir/missing.txt", &error), nullptr);
  EXPECT_EQ(error, 3);
  EXPECT_EQ(TextReader::Open(Write("plain", "x") + "/under_a_file", &error), nullptr);
  EXPECT_EQ(error, 3);
  EXPECT_EQ(TextReader::Open(dir_, &error), nullptr);
  EXPECT_EQ(error, 5);
  if (geteuid() != 0) {  // root reads every file
    std::string locked = Write("locked", "x");
    chmod(locked.c_str(), 0);
    EXPECT_EQ(TextReader::Open(locked, &error), nullptr);
    EXPECT_EQ(error, 5);
  }
}

}  // namespace
