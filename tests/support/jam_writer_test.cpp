// The streamed JAM writer: a base header written over at the end once its counts are known,
// across texts larger than the writer's buffer, and the failures it reports.
#include "support/jam_writer.h"

#include <gtest/gtest.h>

#include "support/jam_builder.h"
#include "support/temp_dir.h"

namespace {

// Writes bases through the streamed writer and compares the files on disk with what was put in.
// The first test writes a placeholder header, two messages with index records, then the header
// again with its counts before closing and reading back. The second checks that a failed create
// stays reported through later calls.
TEST(JamWriterTest, BaseHeaderWrittenOverAfterTheBufferWasFlushed) {
  const std::string base = TempDir() + "/big";
  JamWriter out;
  ASSERT_TRUE(out.Create(base));
  out.WriteBaseHeader(JamBaseHeader());
  const std::string texts[] = {std::string(5 << 20, 'a') + "\r", "short\r"};
  for (const std::string& text : texts) {
    std::string area;
    AppendSubfield(area, 2, "Sender");
    JamMessageHeader h;
    out.Place(h, area, text);
    // The index is still empty while the first message is prepared, so that one gets number 1 and
    // the next gets 2.
    h.Set(HeaderField::kMessageNumber, out.SizeOf(JamFile::kJdx) == 0 ? 1 : 2);
    out.WriteIndex(JamCrc("All"), out.WriteMessage(h, area, text));
  }
  JamBaseHeader head;
  head.active_msgs = 2;
  head.mod_counter = 7;
  out.WriteBaseHeader(head);
  // Taken before Close and compared below with the bytes on disk, so a lost flush would show.
  const uint64_t jdt_size = out.SizeOf(JamFile::kJdt);
  ASSERT_TRUE(out.Close()) << out.Error();

  ParsedBase parsed = ReadFixtureBase(base);
  ASSERT_TRUE(parsed.ok()) << parsed.problems.front();
  EXPECT_EQ(parsed.mod_counter, 7u);
  ASSERT_EQ(parsed.messages.size(), 2u);
  EXPECT_EQ(parsed.messages[0].text, texts[0]);
  EXPECT_EQ(parsed.messages[1].text, texts[1]);
  EXPECT_EQ(parsed.messages[1].Subfield(2), "Sender");
  EXPECT_EQ(ReadWholeFile(base + ".JDT").size(), jdt_size);
}

TEST(JamWriterTest, AFolderThatDoesNotExist) {
  const std::string base = TempDir() + "/no/such/base";
  JamWriter out;
  EXPECT_FALSE(out.Create(base));
  EXPECT_EQ(out.Error(), "cannot create " + base + ".JHR: No such file or directory");
  out.WriteBaseHeader(JamBaseHeader());
  // The earlier failure must survive the write in between.
  EXPECT_FALSE(out.Close());
}

}  // namespace
