// A test fixture that writes a base with the fixture builder, opens a JamReader on it, and
// checks at the end of every test that the reader left the base files byte for byte as
// they were.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jam/base/jam_reader.h"
#include "lib/string_helpers.h"
#include "script/pattern_search.h"
#include "support/jam_builder.h"
#include "support/temp_dir.h"

// "zone:net/node.point" of an address.
inline std::string AddressText(const OriginAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// 1100 lines of 60 bytes, "needle" split over lines 1024 and 1025: the first body chunk
// (61440 bytes) takes exactly the first 1024 lines, so the word spans two chunks.
inline std::string TwoChunkNeedleText() {
  std::string text;
  for (int i = 0; i < 1100; ++i) {
    std::string line(60, 'z');
    if (i == 1023) line.replace(57, 3, "nee");
    if (i == 1024) line.replace(0, 3, "dle");
    text += line + "\r";
  }
  return text;
}

class ReaderFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kReadMode = 0x4002;  // open existing for reading, deny none

  void SetUp() override { dir_ = TempDir(); }

  void TearDown() override {
    reader_.reset();
    if (!paths_.empty()) {
      EXPECT_TRUE(SnapshotFiles(paths_) == snapshot_) << "a base file changed";
    }
  }

  std::string Write(JamBuilder& b, bool lower_case_ext = false) {
    base_ = b.Write(dir_ + "/base", lower_case_ext);
    paths_ = {b.PathOf(JamFile::kJhr), b.PathOf(JamFile::kJdt), b.PathOf(JamFile::kJdx)};
    return base_;
  }

  // Opens the base last written (after any damage done to it).
  JamReader& OpenReader() {
    snapshot_ = SnapshotFiles(paths_);
    reader_ = std::make_unique<JamReader>();
    EXPECT_TRUE(reader_->Open(base_, 16384).ok());
    return *reader_;
  }

  JamReader& WriteAndOpen(JamBuilder& b, bool lower_case_ext = false) {
    Write(b, lower_case_ext);
    return OpenReader();
  }

  // The scan loop's steps for the message at 1-based place n; false when it reads as deleted.
  bool ReadAt(int32_t n, int width = 80) {
    reader_->SeekMsg(0, n);
    if (reader_->IsDeleted()) return false;
    reader_->ReadMsg();
    if (reader_->IsDeleted()) return false;
    reader_->ScanText(width);
    return true;
  }

  static FixtureMessage Msg(const std::string& subject, const std::string& text = "") {
    FixtureMessage m;
    m.from = "Sender";
    m.to = "All";
    m.subject = subject;
    m.text = text;
    return m;
  }

  static SearchPattern Pattern(const std::string& text) {
    return CompilePattern(FoldForSearch(ShortStr(text)));
  }

  std::string dir_, base_;
  std::vector<std::string> paths_;
  BaseSnapshot snapshot_;
  std::unique_ptr<JamReader> reader_;
};
