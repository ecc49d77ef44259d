// The fixture builder itself: its bytes against the published layout, and the structural
// reader's verdicts, since every JAM test relies on both.
#include "support/jam_builder.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

// Checks the builder's files against hand-computed offsets, then checks that the structural reader
// accepts what was built and names the damage done to it. Raw bytes are decoded here with a local
// little-endian helper, so the layout tests do not lean on the reader. Each test writes its own
// base first and damages it, if at all, only afterwards through the builder's hooks.
uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

TEST(JamBuilderTest, WritesThePublishedLayout) {
  JamBuilder b;
  b.base.base_msg_num = 5;
  FixtureMessage m;
  m.from = "Ann";
  m.to = "All";
  m.subject = "Hi";
  m.text = "Hello\r";
  m.date_written = 1000;
  b.jdt_prefix = "xx";
  b.Add(m);
  b.AddEmptySlot();
  std::string base = b.Write(TempDir() + "/area");

  std::string jhr = ReadWholeFile(base + ".JHR");
  std::string jdx = ReadWholeFile(base + ".JDX");
  std::string jdt = ReadWholeFile(base + ".JDT");
  // Three subfields, each an 8-byte head plus its data, come to 11 + 11 + 10 = 32, the SubfieldLen
  // expected below.
  ASSERT_EQ(jhr.size(), 1024u + 76 + (8 + 3) + (8 + 3) + (8 + 2));
  EXPECT_EQ(jhr.substr(0, 4), std::string("JAM\0", 4));
  EXPECT_EQ(Le32(jhr, 12), 1u);  // ActiveMsgs
  EXPECT_EQ(Le32(jhr, 20), 5u);  // BaseMsgNum
  EXPECT_EQ(jhr.substr(1024, 4), std::string("JAM\0", 4));
  EXPECT_EQ(Le32(jhr, 1024 + 8), 32u);     // SubfieldLen
  EXPECT_EQ(Le32(jhr, 1024 + 36), 1000u);  // DateWritten
  EXPECT_EQ(Le32(jhr, 1024 + 48), 5u);     // MessageNumber
  EXPECT_EQ(Le32(jhr, 1024 + 60), 2u);     // Offset after the prefix
  EXPECT_EQ(Le32(jhr, 1024 + 64), 6u);     // TxtLen
  // 1100 is 1024 + 76, the end of the message header. The sender comes first because no address,
  // id or kludge is set.
  EXPECT_EQ(jhr.substr(1100, 8), std::string("\x02\0\0\0\x03\0\0\0", 8));  // SENDERNAME head
  EXPECT_EQ(jhr.substr(1108, 3), "Ann");
  ASSERT_EQ(jdx.size(), 16u);
  EXPECT_EQ(Le32(jdx, 0), JamCrc("all"));
  EXPECT_EQ(Le32(jdx, 4), 1024u);
  EXPECT_EQ(Le32(jdx, 12), 0xFFFFFFFFu);
  EXPECT_EQ(jdt, "xxHello\r");
  EXPECT_EQ(b.HeaderOffset(0), 1024u);
  EXPECT_EQ(b.TextOffset(0), 2u);
}

TEST(JamBuilderTest, JamCrcOfKnownTexts) {
  // The JAM CRC is the CRC-32 without its final inversion: ~crc32("") = FFFFFFFF and
  // ~crc32("123456789") = ~CBF43926.
  EXPECT_EQ(JamCrc(""), 0xFFFFFFFFu);
  EXPECT_EQ(JamCrc("123456789"), ~0xCBF43926u);
  EXPECT_EQ(JamCrc("ALL"), JamCrc("all"));
}

// The lower-case extensions also exercise the reader's fallback from the upper-case names.
TEST(JamBuilderTest, ReaderAcceptsAWrittenBaseAndReadsItBack) {
  JamBuilder b;
  FixtureMessage m;
  m.from = "Ann";
  m.subject = "One";
  m.text = "first";
  m.kludges = {"CHRS: CP866 2", "TID: x"};
  b.Add(m);
  b.AddEmptySlot();
  // Add stored a copy, so changing m here does not touch slot 0; the sender and kludges carry over
  // to the second message.
  m.subject = "Two";
  m.attribute = 0x80000000u;
  m.text = "second";
  b.Add(m);
  std::string base = b.Write(TempDir() + "/area", /*lower_case_ext=*/true);
  ParsedBase p = ReadFixtureBase(base);
  ASSERT_TRUE(p.ok()) << p.problems.front();
  EXPECT_EQ(p.slots, 3);
  // Two messages were written, but the second has the deleted bit.
  EXPECT_EQ(p.active_msgs, 1u);
  ASSERT_EQ(p.messages.size(), 2u);
  // The empty slot between them gives no message yet keeps its place, so the second message sits
  // in slot 2.
  EXPECT_EQ(p.messages[1].slot, 2);
  EXPECT_EQ(p.messages[1].Subfield(6), "Two");
  EXPECT_EQ(p.messages[1].text, "second");
  EXPECT_EQ(p.messages[0].AllSubfields(2000),
            (std::vector<std::string>{"CHRS: CP866 2", "TID: x"}));
}

// Only the first problem is compared, so the expected rule must be the first one found. Pointing
// slot 0 outside the .JHR, for instance, also upsets the active count, but that is reported last.
TEST(JamBuilderTest, ReaderNamesEveryBrokenRule) {
  struct Case {
    const char* what;
    void (*damage)(const JamBuilder&);
  } cases[] = {
      {"JAM signature", [](const JamBuilder& b) { b.PatchByte(JamFile::kJhr, 3, ' '); }},
      {"whole number", [](const JamBuilder& b) { b.AppendBytes(JamFile::kJdx, "abc"); }},
      {"outside the .JHR", [](const JamBuilder& b) { b.PatchIndex(0, 0, 99999); }},
      {"header without", [](const JamBuilder& b) { b.PatchHeader(0, HeaderField::kSignature, 0); }},
      {"subfields past",
       [](const JamBuilder& b) { b.PatchHeader(1, HeaderField::kSubfieldLen, 500); }},
      {"longer than",
       [](const JamBuilder& b) { b.PatchByte(JamFile::kJhr, b.SubfieldOffset(0) + 4, 200); }},
      {"outside the .JDT", [](const JamBuilder& b) { b.PatchHeader(1, HeaderField::kTxtLen, 50); }},
      {"out of sequence",
       [](const JamBuilder& b) { b.PatchHeader(1, HeaderField::kMessageNumber, 7); }},
      {"ActiveMsgs", [](const JamBuilder& b) { b.PatchBase(BaseField::kActiveMsgs, 5); }},
  };
  for (const Case& c : cases) {
    JamBuilder b;
    FixtureMessage m;
    m.from = "A";
    m.text = "abc";
    b.Add(m);
    b.Add(m);
    std::string base = b.Write(TempDir() + "/area");
    // The base must be in order before the damage, or the problem found could not be put down to
    // it.
    ASSERT_TRUE(ReadFixtureBase(base).ok());
    c.damage(b);
    ParsedBase p = ReadFixtureBase(base);
    ASSERT_FALSE(p.ok()) << c.what;
    EXPECT_NE(p.problems.front().find(c.what), std::string::npos) << p.problems.front();
  }
}

// The subfields take 12, 9 and 2 bytes, so SubfieldLen is 23 although the second one claims 100
// bytes of data.
TEST(JamBuilderTest, HooksTruncateAndRawSubfields) {
  JamBuilder b;
  FixtureMessage m;
  m.standard_subfields = false;
  m.raw_subfields = {{6, 9, "subj", std::nullopt}, {2, 0, "x", 100u}};
  m.subfield_tail = "\x01\x02";
  m.Set(HeaderField::kTxtLen, 77);
  b.Add(m);
  std::string base = b.Write(TempDir() + "/area");
  std::string jhr = ReadWholeFile(base + ".JHR");
  ASSERT_EQ(jhr.size(), 1024u + 76 + 12 + 9 + 2);
  EXPECT_EQ(Le32(jhr, 1024 + 8), 23u);
  EXPECT_EQ(Le32(jhr, 1024 + 64), 77u);
  EXPECT_EQ(jhr.substr(1100, 4), std::string("\x06\0\x09\0", 4));
  // The second raw subfield starts 12 bytes after the first, at 1112, and its length field 4 bytes
  // further on.
  EXPECT_EQ(Le32(jhr, 1112 + 4), 100u);
  // 1030 falls inside the message header, which starts at 1024.
  b.TruncateFile(JamFile::kJhr, 1030);
  EXPECT_EQ(ReadWholeFile(base + ".JHR").size(), 1030u);
}

}  // namespace
