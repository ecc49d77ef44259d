// Stored messages into JAM form: which lines of the control information and the text become
// kludges, SEEN-BY and PATH subfields and which stay; the attributes; the addresses of the
// INTL, FMPT and TOPT kludges; the CRCs against the test support's own.
#include "jam/base/fts_toss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "jam/base/jam_crc.h"
#include "support/jam_writer.h"

namespace {

TEST(FtsTossTest, SplitsKludgesSeenByAndPathFromTheText) {
  // control and text are strings with a length, not C strings, so that a case can hold a NUL; the
  // case with one passes the length 5 for that reason.
  struct Case {
    const char* name;
    std::string control, text;
    std::vector<std::string_view> kludges, seen_by, path;
    std::string body;
  };
  const Case cases[] = {
      {"echomail",
       "\x01MSGID: 1:2/3 4\x01PID: x",
       "hi\r * Origin: o (1:2/3)\rSEEN-BY: 2/3 4\rSEEN-BY: 5/6\r\x01PATH: 2/3\r",
       {"MSGID: 1:2/3 4", "PID: x"},
       {"2/3 4", "5/6"},
       {"2/3"},
       "hi\r * Origin: o (1:2/3)\r"},
      {"a NUL ends both",
       std::string("\x01"
                   "A\0\x01"
                   "B",
                   5),
       std::string("x\r\0y\r", 5),
       {"A"},
       {},
       {},
       "x\r"},
      {"kludge lines anywhere in the text",
       "",
       "\x01MSGID: a\rtext\r\x01Via here\rmore\r",
       {"MSGID: a", "Via here"},
       {},
       {},
       "text\rmore\r"},
      {"a SEEN-BY line inside the text stays",
       "",
       "SEEN-BY: 1/1\rtext\rSEEN-BY: 2/2\r",
       {},
       {"2/2"},
       {},
       "SEEN-BY: 1/1\rtext\r"},
      {"empty lines in the tail go with it",
       "",
       "text\rSEEN-BY: 1/1\r\r\x01PATH: 1/1\r\r",
       {},
       {"1/1"},
       {"1/1"},
       "text\r"},
      {"empty lines at the end without SEEN-BY stay", "", "text\r\r\r", {}, {}, {}, "text\r\r\r"},
      {"CR LF and LF line ends",
       "",
       "a\r\nSEEN-BY: 1/1\r\n\x01PATH: 1/1\n",
       {},
       {"1/1"},
       {"1/1"},
       "a\r\n"},
      {"no line end at the very end", "", "a\rSEEN-BY: 1/1", {}, {"1/1"}, {}, "a\r"},
      {"SEEN-BY without its blank, PATH without its blank",
       "",
       "a\rSEEN-BY:1/1\r\x01PATH:1/1\r",
       {},
       {"1/1"},
       {"1/1"},
       "a\r"},
      {"empty kludges are none", "\x01\x01\x01", "\x01\r", {}, {}, {}, ""},
      {"control bytes before the first 0x01 are no kludge", "junk\x01K", "", {"K"}, {}, {}, ""},
      {"a PATH in the control information", "\x01PATH: 1/1", "", {}, {}, {"1/1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new result for each case; the reuse of one is left to the random tests below.
    FtsText out;
    SplitFtsText(c.control, c.text, &out);
    EXPECT_EQ(out.kludges, c.kludges);
    EXPECT_EQ(out.seen_by, c.seen_by);
    EXPECT_EQ(out.path, c.path);
    EXPECT_EQ(out.body, c.body);
  }
}

// The split as the rules say it, line by line over the whole text: every line that begins
// with 0x01 a kludge; SEEN-BY lines taken out only in the last run of SEEN-BY, kludge and
// empty lines, the empty ones there dropped with them.
FtsText SplitByTheRules(std::string_view text) {
  // content is the line without its end, by which it is classified; whole includes the end, so
  // that the body gets its line ends back unchanged.
  struct Line {
    std::string_view content, whole;
  };
  // Without a NUL find gives npos, and substr then keeps the whole text.
  text = text.substr(0, text.find('\0'));
  std::vector<Line> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    size_t next = end;
    // next steps over the first end byte in the comparison itself, whichever byte it is, and over
    // an LF only after a CR. In "a\r\nb" end is 1 and next becomes 3; "\n\r" is two ends with an
    // empty line between them.
    if (next < text.size() && text[next++] == '\r' && next < text.size() && text[next] == '\n')
      ++next;
    lines.push_back({text.substr(at, end - at), text.substr(at, next - at)});
    at = next;
  }
  const auto seen_by = [](const Line& l) { return l.content.substr(0, 8) == "SEEN-BY:"; };
  const auto kludge = [](const Line& l) { return !l.content.empty() && l.content[0] == '\x01'; };
  // Stays past the last line when no SEEN-BY is found, so that empty lines at the end remain in
  // the body.
  size_t tail = lines.size();
  // Walks back from the end and stops at the first line of another kind. Only a SEEN-BY moves
  // tail: for the lines "text", "", "SEEN-BY: 1/1", "" it ends at 2, so the empty line before the
  // SEEN-BY stays in the body and the one after it is dropped.
  for (size_t i = lines.size(); i > 0; --i) {
    const Line& l = lines[i - 1];
    if (!seen_by(l) && !kludge(l) && !l.content.empty()) break;
    if (seen_by(l)) tail = i - 1;
  }
  FtsText out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    // Tested before the tail, because kludges leave the text wherever they stand.
    if (kludge(l)) {
      // A lone 0x01 is neither a kludge nor body text; the line vanishes.
      if (l.content.size() < 2) continue;
      const std::string_view k = l.content.substr(1);
      if (k.substr(0, 5) == "PATH:") {
        std::string_view rest = k.substr(5);
        // One blank after the colon belongs to the name; a second would be kept as part of the
        // value. A PATH with nothing behind it still gives an entry, an empty one.
        if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        out.path.emplace_back(rest);
      } else {
        out.kludges.emplace_back(k);
      }
    } else if (i >= tail) {
      // Kludges are handled above, so what is skipped here can only be an empty line of the tail.
      if (!seen_by(l)) continue;
      std::string_view rest = l.content.substr(8);
      if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
      out.seen_by.emplace_back(rest);
    } else {
      out.body.append(l.whole);
    }
  }
  return out;
}

// Texts of random lines of every kind, length, line end and order (a SEEN-BY line quoted in
// the middle, runs that look like a tail and are not, texts cut inside a line), split as the
// rules say; one FtsText is reused for all, as a reader reuses it.
TEST(FtsTossTest, RandomTextsSplitAsTheRulesSay) {
  static const char* const kLines[] = {"SEEN-BY: 1/2 3", "SEEN-BY:", "SEEN-BY:x", "SEEN-B",
                                       "\x01PATH: 5/6", "\x01PATH:", "\x01MSGID: 1:2/3 4", "\x01",
                                       "", "body text", " * Origin: o (1:2/3)", "S",
                                       "> SEEN-BY: quoted",
                                       // longer than the steps a line end is looked for in
                                       "SEEN-BY: 5020/1 5020/52 5020/100 5020/101 5020/102",
                                       "\x01TZUTC: 0300 and a kludge line of some length",
                                       "a body line that runs on for more than thirty-two bytes"};
  // The empty end glues a piece to the next one: "S" followed by "SEEN-BY:x" becomes the body line
  // "SSEEN-BY:x". "\n\r" adds an empty line.
  static const char* const kEnds[] = {"\r", "\n", "\r\n", "\n\r", ""};
  // The fixed seed gives the same texts in every run, so a failure can be repeated.
  std::mt19937 rng(22);
  FtsText out;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) {
      text += kLines[rng() % (sizeof kLines / sizeof *kLines)];
      text += kEnds[rng() % (sizeof kEnds / sizeof *kEnds)];
    }
    // The + 1 lets the NUL land behind the last byte and keeps the divisor from being zero when
    // the text is empty.
    if (rng() % 8 == 0) text.insert(rng() % (text.size() + 1), 1, '\0');
    SCOPED_TRACE(testing::PrintToString(text));
    SplitFtsText("", text, &out);
    const FtsText expected = SplitByTheRules(text);
    ASSERT_EQ(out.kludges, expected.kludges);
    ASSERT_EQ(out.seen_by, expected.seen_by);
    ASSERT_EQ(out.path, expected.path);
    ASSERT_EQ(out.body, expected.body);
  }
}

// Control information of random pieces, long and short, split as the rules say: a NUL ends
// it, each 0x01 begins a kludge, bytes before the first are none, an empty kludge is none.
TEST(FtsTossTest, RandomControlInformationSplitsAsTheRulesSay) {
  static const char* const kPieces[] = {"\x01",
                                        "MSGID: 2:5020/1 1a2b3c4d",
                                        "PATH: 1/2",
                                        "PID: x",
                                        "TZUTC: 0300",
                                        "CHRS: CP866 2",
                                        "",
                                        "a longer piece of control information"};
  std::mt19937 rng(33);
  FtsText out;
  for (int round = 0; round < 3000; ++round) {
    std::string control;
    const int n = static_cast<int>(rng() % 10);
    for (int k = 0; k < n; ++k) {
      // About one piece in three gets no 0x01 and so runs on from the piece before: a marked "PID:
      // x" and an unmarked "TZUTC: 0300" are the single kludge "PID: xTZUTC: 0300".
      if (rng() % 3 != 0) control += '\x01';
      control += kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
    }
    if (rng() % 6 == 0) control.insert(rng() % (control.size() + 1), 1, '\0');
    SCOPED_TRACE(testing::PrintToString(control));
    std::vector<std::string_view> kludges, path;
    const std::string_view whole = std::string_view(control).substr(0, control.find('\0'));
    // The search starts at the first 0x01, which is what leaves out the bytes before it.
    for (size_t at = whole.find('\x01'); at != std::string_view::npos;) {
      const size_t next = whole.find('\x01', at + 1);
      const std::string_view k = whole.substr(
          at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
      if (k.substr(0, 5) == "PATH:") {
        // The size is tested before k[5] is read. "PATH: 1/2" loses 6 characters and gives "1/2";
        // a bare "PATH:" loses 5 and gives an empty entry, unlike an empty kludge, which is
        // dropped.
        path.push_back(k.substr(k.size() > 5 && k[5] == ' ' ? 6 : 5));
      } else if (!k.empty()) {
        kludges.push_back(k);
      }
      at = next;
    }
    SplitFtsText(control, "", &out);
    ASSERT_EQ(out.kludges, kludges);
    ASSERT_EQ(out.path, path);
  }
}

TEST(FtsTossTest, AttributesAsJamKeepsThem) {
  struct Case {
    uint32_t stored;
    AreaKind kind;
    uint32_t jam;
  };
  // Most rows set one stored bit alone, so a wrong mapping shows by itself; an expected 0 means
  // the bit has no counterpart and is dropped. The last rows add the bit of the area kind: 0x0101
  // in a local area is 0x4 for the first bit, 0x1 for the second and 0x00800000 for the kind,
  // together 0x00800005.
  const Case cases[] = {
      {0x0001, AreaKind::kUnknown, 0x00000004},     {0x0002, AreaKind::kUnknown, 0x00000100},
      {0x0004, AreaKind::kUnknown, 0x00000008},     {0x0008, AreaKind::kUnknown, 0x00000010},
      {0x0010, AreaKind::kUnknown, 0x00002000},     {0x0020, AreaKind::kUnknown, 0x00000002},
      {0x0040, AreaKind::kUnknown, 0x00040000},     {0x0080, AreaKind::kUnknown, 0x00000020},
      {0x0100, AreaKind::kUnknown, 0x00000001},     {0x0200, AreaKind::kUnknown, 0x00000080},
      {0x0400, AreaKind::kUnknown, 0x00000400},     {0x0800, AreaKind::kUnknown, 0x00001000},
      {0x1000, AreaKind::kUnknown, 0x00010000},     {0x2000, AreaKind::kUnknown, 0},
      {0x4000, AreaKind::kUnknown, 0x00020000},     {0x8000, AreaKind::kUnknown, 0},
      {0x00010000, AreaKind::kUnknown, 0},          {0x00020000, AreaKind::kUnknown, 0},
      {0x00040000, AreaKind::kUnknown, 0x00000200}, {0x40000000, AreaKind::kUnknown, 0x40000000},
      {0x80000000, AreaKind::kUnknown, 0},          {0, AreaKind::kEchomail, 0x01000000},
      {0, AreaKind::kNetmail, 0x02000000},          {0x0101, AreaKind::kLocal, 0x00800005},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JamAttributes(c.stored, c.kind), c.jam) << std::hex << c.stored;
  }
}

TEST(FtsTossTest, ZonesAndPointsFromTheKludges) {
  struct Case {
    std::vector<std::string_view> kludges;
    const char* orig;
    const char* dest;
  };
  // Writes all four parts, zeros too, so that a part changed by mistake shows in the comparison.
  auto text = [](const FtsAddress& a) {
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
           "." + std::to_string(a.point);
  };
  // INTL names the destination first: "1:2/3 4:5/6" makes 4:5/6 the sender. FMPT then gives the
  // sender's point and TOPT the destination's. The MSGID address counts only when its net and node
  // are those already known: 2:50/60.9 supplies zone 2 and point 9 to 50/60, while 2:50/61 changes
  // nothing.
  const Case cases[] = {
      {{"INTL 1:2/3 4:5/6", "FMPT 7", "TOPT 8"}, "4:5/6.7", "1:2/3.8"},
      {{"INTL 1:2/3"}, "0:50/60.0", "0:20/30.0"},            // half an INTL is none
      {{"INTL 99999:2/3 4:5/6"}, "0:50/60.0", "0:20/30.0"},  // nor one past 16 bits
      {{"FMPT x"}, "0:50/60.0", "0:20/30.0"},
      {{"MSGID: 2:50/60.9 abc"}, "2:50/60.9", "0:20/30.0"},
      {{"MSGID: 2:50/61 abc"}, "0:50/60.0", "0:20/30.0"},
  };
  for (const Case& c : cases) {
    // The state before any kludge: net and node known, zone and point zero. An expected
    // "0:50/60.0" therefore means the kludges were not applied.
    FtsAddress orig{0, 50, 60, 0}, dest{0, 20, 30, 0};
    ApplyAddressKludges(c.kludges, &orig, &dest);
    ApplyMsgIdAddress(c.kludges, &orig);
    EXPECT_EQ(text(orig), c.orig) << c.kludges[0];
    EXPECT_EQ(text(dest), c.dest) << c.kludges[0];
  }
}

TEST(FtsTossTest, CrcsAreThoseOfTheTestSupport) {
  // Covers the empty string, mixed letter case and bytes above 0x7F, where signed characters could
  // lead two implementations apart.
  for (const char* t : {"", "All", "Sysop Of The Node", "2:5020/1 1a2b3c4d", "\xe0\xe1 ABC"}) {
    EXPECT_EQ(JamCrc32(t), JamCrc(t)) << t;
  }
}

TEST(FtsTossTest, TheJamFormOfAMessage) {
  FtsMessage m;
  m.from = "Ivan";
  m.to = "Sysop";
  m.subject = "hello";
  m.orig = {2, 5020, 1, 0};
  m.dest = {2, 5020, 2, 3};
  m.date_written = 1000;
  m.date_arrived = 2000;
  // Already in JAM form: the header below has the same 0x4, where JamAttributes would turn a
  // stored 0x0004 into 0x00000008.
  m.attribute = 0x4;
  m.number = 9;
  FtsText parts;
  SplitFtsText("\x01MSGID: 2:5020/1 1\x01REPLY: 2:5020/2 2\x01TZUTC: 0300",
               "body\rSEEN-BY: 1/1\r\x01PATH: 1/1\r", &parts);
  // Into a form that held another message: nothing of it stays.
  JamForm form;
  form.subfields.assign(40, 7);
  form.text = "an earlier text";
  form.missing_text = 9;
  TossToJam(m, &parts, 0, &form);
  EXPECT_EQ(form.missing_text, 0);
  // The expected area is compared byte by byte, so the order of these calls is part of the test:
  // the subject, type 6, comes before the MSGID and REPLY, types 4 and 5.
  std::string area;
  // A point of 0 is left out of the address; the destination's point 3 is written.
  AppendSubfield(area, 0, "2:5020/1");
  AppendSubfield(area, 1, "2:5020/2.3");
  AppendSubfield(area, 2, "Ivan");
  AppendSubfield(area, 3, "Sysop");
  AppendSubfield(area, 6, "hello");
  // MSGID and REPLY have subfield types of their own and lose their names, while TZUTC goes into
  // the general type 2000 with its name.
  AppendSubfield(area, 4, "2:5020/1 1");
  AppendSubfield(area, 5, "2:5020/2 2");
  AppendSubfield(area, 2000, "TZUTC: 0300");
  AppendSubfield(area, 2001, "1/1");
  AppendSubfield(area, 2002, "1/1");
  EXPECT_EQ(std::string(form.subfields.begin(), form.subfields.end()), area);
  EXPECT_EQ(form.text, "body\r");
  // The four letters of "body" and the CR; the SEEN-BY and PATH lines no longer count.
  EXPECT_EQ(form.header.TxtLen, 5u);
  EXPECT_EQ(form.header.SubfieldLen, area.size());
  // Taken over the value as stored in the subfield, without the kludge name.
  EXPECT_EQ(form.header.MSGIDcrc, JamCrc("2:5020/1 1"));
  EXPECT_EQ(form.header.REPLYcrc, JamCrc("2:5020/2 2"));
  EXPECT_EQ(form.to_crc, JamCrc("Sysop"));
  EXPECT_EQ(form.header.DateWritten, 1000u);
  EXPECT_EQ(form.header.DateProcessed, 2000u);
  EXPECT_EQ(form.header.MessageNumber, 9u);
  EXPECT_EQ(form.header.Attribute, 0x4u);
  // The signature includes a NUL, so both strings are built with the length 4; a C string would
  // end after "JAM".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(form.header.Signature), 4),
            std::string("JAM\0", 4));
}

}  // namespace
