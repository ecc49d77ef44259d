// Text reader: line ends, the Ctrl-Z end, the 255-byte cut, standard input, open errors and
// a failed read.
#include "lib/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// Runs TextReader over small files in a temporary directory and, in two tests, over standard
// input. Write puts the bytes on disk and returns the path; Read opens such a file and collects
// lines until AtEnd. The standard input tests swap descriptor 0 and must put the saved one back,
// because later tests share the process.
class TextReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    WriteWholeFile(path, bytes);
    return path;
  }
  std::vector<std::string> Read(const std::string& bytes) {
    // Starting from a failure shows that Open itself sets the status to ok.
    Status opened = Status::RunError(-1, "not set");
    auto reader = TextReader::Open(Write("t.txt", bytes), &opened);
    EXPECT_TRUE(opened.ok());
    std::vector<std::string> lines;
    while (reader && !reader->AtEnd()) lines.push_back(reader->ReadLine().str());
    return lines;
  }
  std::string dir_ = TempDir();
};

using Lines = std::vector<std::string>;

TEST_F(TextReaderTest, LineEnds) {
  EXPECT_EQ(Read("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  // The first CR ends "a" and the CR LF after it ends an empty line. The last LF closes the second
  // empty line and does not open another.
  EXPECT_EQ(Read("a\r\r\nb\n\n"), (Lines{"a", "", "b", ""}));
  EXPECT_EQ(Read("a\n\r"), (Lines{"a", ""}));  // LF then a CR of its own: two lines
  EXPECT_EQ(Read(""), Lines{});
  EXPECT_EQ(Read(std::string("x\0y\r\n", 5)), (Lines{std::string("x\0y", 3)}));
}

TEST_F(TextReaderTest, CtrlZEndsTheFile) {
  // The literal is split because a hex escape takes in every hex digit that follows, and "c" is
  // one.
  EXPECT_EQ(Read("a\r\nb\x1a"
                 "c\r\nd"),
            (Lines{"a", "b"}));
  EXPECT_EQ(Read("\x1a"
                 "abc"),
            Lines{});
  auto reader = TextReader::Open(Write("z.txt",
                                       "a\x1a"
                                       "b"),
                                 nullptr);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->GetByte(), 'a');
  EXPECT_EQ(reader->PeekByte(), -1);
  EXPECT_EQ(reader->GetByte(), -1);
  EXPECT_TRUE(reader->AtEnd());
  EXPECT_EQ(reader->ReadLine().str(), "");
}

TEST_F(TextReaderTest, LongLinesAreCutAt255AndTheRestSkipped) {
  std::string longline(300, 'x');
  // The marks sit at bytes 255 and 256 of the line, so a cut one byte off would show: "y" must
  // stay and "z" must go.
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
    Status opened = Status::RunError(-1, "not set");
    // The reader lives in this inner block so that it is gone before descriptor 0 is switched
    // back.
    auto reader = TextReader::Open(ShortStr(), &opened);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(opened.ok());
    EXPECT_EQ(reader->ReadLine().str(), "from stdin");
    EXPECT_EQ(reader->ReadLine().str(), "second");
    EXPECT_TRUE(reader->AtEnd());
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
}

TEST_F(TextReaderTest, OpenFailuresGiveDosCodes) {
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {dir_ + "/missing.txt", 2},
      {dir_ + "/nodir/missing.txt", 3},
      {Write("plain", "x") + "/under_a_file", 3},
      {dir_, 5},
  };
  for (const Case& c : cases) {
    Status opened;
    EXPECT_EQ(TextReader::Open(c.path, &opened), nullptr) << c.path;
    EXPECT_EQ(opened.kind(), Failure::kRunError) << c.path;
    EXPECT_EQ(opened.code(), c.code) << c.path;
    EXPECT_EQ(opened.place(), "open of file " + c.path);
  }
  if (geteuid() != 0) {  // root reads every file
    std::string locked = Write("locked", "x");
    // With no permission bits left, the open is refused for an ordinary user.
    chmod(locked.c_str(), 0);
    Status opened;
    EXPECT_EQ(TextReader::Open(locked, &opened), nullptr);
    EXPECT_EQ(opened.code(), 5);
  }
}

// A read that fails (standard input on a directory) ends the file there, and the reader
// keeps the failure with the place of the run-time error.
TEST_F(TextReaderTest, AFailedReadEndsTheFileAndStays) {
  int saved = dup(STDIN_FILENO);
  // Opening a directory read-only succeeds but reading from it fails, which gives a real read
  // error without a replaced platform layer.
  int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  dup2(fd, STDIN_FILENO);
  close(fd);
  {
    auto reader = TextReader::Open(ShortStr(), nullptr);
    ASSERT_TRUE(reader);
    // Open has not met the failure yet; it shows up when AtEnd needs the first byte.
    EXPECT_TRUE(reader->status().ok());
    EXPECT_TRUE(reader->AtEnd());
    // A copy, so that the last check compares against the first failure and not against whatever
    // the reader holds by then.
    const Status failed = reader->status();
    EXPECT_EQ(failed.kind(), Failure::kRunError);
    EXPECT_NE(failed.code(), 0);
    EXPECT_EQ(failed.place(), "Read of file standard input");
    EXPECT_EQ(reader->ReadLine().str(), "");
    EXPECT_EQ(reader->GetByte(), -1);
    EXPECT_EQ(reader->status().code(), failed.code());
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
}

}  // namespace
