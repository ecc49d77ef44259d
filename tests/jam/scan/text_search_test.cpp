// The body and kludge searches: which search each uses, and matches across line and chunk
// boundaries carried by one search state.
#include <gtest/gtest.h>

#include <string>

#include "jam/reader_fixture.h"

namespace {

using TextSearchTest = ReaderFixture;

TEST_F(TextSearchTest, BodySearchKindsAndLineBoundaries) {
  JamBuilder b;
  FixtureMessage m = Msg("body", "Hello wor\rld again\rA1C and A#C\r * Origin: Home (1:2/3)\r");
  m.kludges = {"CHRS: CP866 2"};
  b.Add(m);
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  ASSERT_EQ(r.StoredBody(), "HELLO WORLD AGAINA1C AND A#C");
  struct Case {
    const char* pattern;
    bool body, literal;
  } cases[] = {
      {"world", true, true},         // across the end of one line and the start of the next
      {"wor*gain", true, false},     // "*" is a wildcard only outside the literal search
      {"hello?world", true, false},  // "?" matches one byte
      {"a#c", true, true},           // "#": a digit or "#" in the classed search; itself literally
      {"a$c", false, false},
      {"again_a", false, false},  // nothing stored between the lines
      {"home", false, false},     // the origin line is not body text
      {"chrs", false, false},     // kludges are not body text
      {"", true, true},
  };
  for (const Case& c : cases) {
    const SearchPattern p = Pattern(c.pattern);
    EXPECT_EQ(r.FindInBody(p), c.body) << c.pattern;
    EXPECT_EQ(r.FindInBodyLiteral(p), c.literal) << c.pattern;
  }
  EXPECT_TRUE(r.FindInBody(Pattern("a1c")));
  EXPECT_FALSE(r.FindInBodyLiteral(Pattern("a?c")));
}

TEST_F(TextSearchTest, BodyMatchAcrossAChunkBoundary) {
  const std::string text = TwoChunkNeedleText();
  JamBuilder b;
  b.Add(Msg("big", text));
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  ASSERT_EQ(r.ChunkCount(), 2);
  EXPECT_TRUE(r.FindInBodyLiteral(Pattern("zneedlez")));
  EXPECT_TRUE(r.FindInBody(Pattern("nee*dle")));
  EXPECT_TRUE(r.FindInBody(Pattern("need$e")));  // the classed search
  EXPECT_FALSE(r.FindInBodyLiteral(Pattern("needles")));
}

TEST_F(TextSearchTest, EmptyBodyFindsNothing) {
  JamBuilder b;
  b.Add(Msg("empty", "\r\r"));
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  EXPECT_FALSE(r.FindInBody(Pattern("")));
  EXPECT_FALSE(r.FindInBody(Pattern("*")));
  EXPECT_FALSE(r.FindInBodyLiteral(Pattern("")));
}

TEST_F(TextSearchTest, KludgeSearchesFoldAndRunAcrossLines) {
  JamBuilder b;
  FixtureMessage m = Msg("kludges", "text A1C\r");
  m.msgid = "2:3/4 abc";
  m.pid = "Foo 1.0";
  m.kludges = {"chrs: cp866 2", "A1C"};
  b.Add(m);
  b.Add(Msg("no kludges", "text\r"));
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  struct Case {
    const char* pattern;
    bool wildcard, literal;
  } cases[] = {
      {"abcpid", true, true},  // the end of the MSGID line and the start of the PID line
      {"msgid: 2:3/4", true, true},
      {"CHRS: CP866", true, true},  // kludge lines are folded for the search
      {"abc*foo", true, false},
      {"a#c", false, false},  // no character classes in kludge searches
      {"a?c", true, false},
      {"text", false, false},
  };
  // The searches read the subfields until something needs the list; then the list.
  for (bool list_made : {false, true}) {
    if (list_made) {
      ASSERT_EQ(r.KludgeLines().size(), 4u);
    }
    for (const Case& c : cases) {
      const SearchPattern p = Pattern(c.pattern);
      EXPECT_EQ(r.FindInKludges(p), c.wildcard) << c.pattern << " " << list_made;
      EXPECT_EQ(r.FindInKludgesLiteral(p), c.literal) << c.pattern << " " << list_made;
    }
  }
  ASSERT_TRUE(ReadAt(2));
  EXPECT_FALSE(r.FindInKludges(Pattern("")));
  EXPECT_FALSE(r.FindInKludgesLiteral(Pattern("*")));
}

}  // namespace
