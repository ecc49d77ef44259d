// The benchmark base generator: same seed, same bytes; a smaller base is the start of a
// larger one; the base is structurally valid JAM; the counts it prints are true.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/capture_exit.h"
#include "support/jam_builder.h"
#include "support/msg_builder.h"
#include "support/squish_builder.h"
#include "support/temp_dir.h"

#ifdef MAKE_BENCH_BASE_BINARY

namespace {

struct Generated {
  int exit_code = -1;
  std::map<std::string, std::string> stats;  // the "key value" lines it printed
};

// Cuts the output at each LF and each line at its first blank, so a value may itself hold blanks.
// A line without a blank is dropped, and so is a last line without its LF; a key printed twice
// keeps the later value.
Generated RunGenerator(const std::vector<std::string>& args) {
  Generated g;
  const ChildResult r = RunProgram(MAKE_BENCH_BASE_BINARY, args);
  for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = r.out.substr(start, end - start);
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) g.stats[line.substr(0, blank)] = line.substr(blank + 1);
  }
  g.exit_code = r.exit_code;
  return g;
}

Generated Generate(const std::string& base, int messages, int seed) {
  return RunGenerator(
      {"--messages", std::to_string(messages), "--seed", std::to_string(seed), "--out", base});
}

// A key that was not printed gives the largest uint64_t instead of 0, so an EXPECT_EQ against a
// counted number fails where a 0 could pass as a true count. A value that does not start with a
// number makes std::stoull throw.
uint64_t Stat(const Generated& g, const char* key) {
  auto it = g.stats.find(key);
  return it == g.stats.end() ? ~uint64_t{0} : std::stoull(it->second);
}

// Only the text is lowered, so word must be given in lower case. Bytes outside A-Z, the Cyrillic
// ones included, stay as they are.
bool HasNoCase(const std::string& text, const std::string& word) {
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  return lower(text).find(word) != std::string::npos;
}

constexpr const char* kExtensions[] = {".JHR", ".JDT", ".JDX", ".txt"};

TEST(MakeBenchBase, SameSeedGivesSameBytesOtherSeedOther) {
  // The same file name in each directory, so the runs to be compared differ in nothing but the
  // directory part of --out and, for c, the seed.
  const std::string a = TempDir() + "/base", b = TempDir() + "/base", c = TempDir() + "/base";
  Generated ga = Generate(a, 1500, 7), gb = Generate(b, 1500, 7), gc = Generate(c, 1500, 8);
  ASSERT_EQ(ga.exit_code, 0);
  ASSERT_EQ(gb.exit_code, 0);
  ASSERT_EQ(gc.exit_code, 0);
  for (const char* ext : kExtensions) {
    const std::string bytes = ReadWholeFile(a + ext);
    // Two empty strings would compare equal, so the bytes must be shown to be there before the
    // comparison means anything.
    EXPECT_FALSE(bytes.empty()) << ext;
    // EXPECT_TRUE on the comparison, as a failed EXPECT_EQ would print both files whole.
    EXPECT_TRUE(bytes == ReadWholeFile(b + ext)) << ext;
  }
  EXPECT_FALSE(ReadWholeFile(a + ".JDT") == ReadWholeFile(c + ".JDT"));
  // The one stat that may differ between two runs with the same seed; it has to go from both maps
  // before they are compared.
  ga.stats.erase("seconds");
  gb.stats.erase("seconds");
  EXPECT_EQ(ga.stats, gb.stats);
}

TEST(MakeBenchBase, SmallerBaseIsTheStartOfALargerOne) {
  const std::string big = TempDir() + "/big", small = TempDir() + "/small";
  ASSERT_EQ(Generate(big, 1200, 3).exit_code, 0);
  ASSERT_EQ(Generate(small, 300, 3).exit_code, 0);
  // True when part, from offset from to its end, equals the same range of whole, and whole is
  // longer. With a part of 1500 bytes and from = 1024 it compares 476 bytes. from must not exceed
  // part.size().
  auto starts = [](const std::string& whole, const std::string& part, size_t from) {
    return whole.size() > part.size() && whole.compare(from, part.size() - from, part, from) == 0;
  };
  EXPECT_TRUE(starts(ReadWholeFile(big + ".JDX"), ReadWholeFile(small + ".JDX"), 0));
  EXPECT_TRUE(starts(ReadWholeFile(big + ".JDT"), ReadWholeFile(small + ".JDT"), 0));
  // Only the base header (ActiveMsgs, ModCounter) tells the two .JHR files apart.
  EXPECT_TRUE(starts(ReadWholeFile(big + ".JHR"), ReadWholeFile(small + ".JHR"), 1024));
}

TEST(MakeBenchBase, WritesAValidEchomailBaseAndTrueCounts) {
  const std::string base = TempDir() + "/base";
  const int kMessages = 3000;
  const Generated g = Generate(base, kMessages, 11);
  ASSERT_EQ(g.exit_code, 0);

  const ParsedBase parsed = ReadFixtureBase(base);
  EXPECT_TRUE(parsed.ok()) << parsed.problems.size()
                           << " problems, the first: " << (parsed.ok() ? "" : parsed.problems[0]);
  EXPECT_EQ(parsed.slots, kMessages);
  EXPECT_EQ(parsed.base_msg_num, 1u);
  EXPECT_EQ(parsed.active_msgs, Stat(g, "active"));
  // parsed.messages holds only the slots that have a header, so the difference is the number of
  // slots without one: 3000 slots with 2990 messages would make 10.
  EXPECT_EQ(uint64_t(parsed.slots) - parsed.messages.size(), Stat(g, "deleted_no_header"));
  EXPECT_EQ(ReadWholeFile(base + ".JHR").size(), Stat(g, "jhr_bytes"));

  // The plain file holds the same texts with LF line ends.
  std::string jdt = ReadWholeFile(base + ".JDT");
  EXPECT_EQ(jdt.size(), Stat(g, "jdt_bytes"));
  // One byte replaces one byte, so the size compared above also holds for the plain file.
  for (char& ch : jdt)
    if (ch == '\r') ch = '\n';
  EXPECT_TRUE(jdt == ReadWholeFile(base + ".txt"));

  // The counters of lines and Cyrillic bytes take in messages deleted by attribute too; the word
  // counters cover live messages only, since the loop leaves a deleted message before it reaches
  // them.
  uint64_t attribute_deleted = 0, ivan = 0, linux_subjects = 0, modem = 0, ivan_linux = 0,
           unsubscribe = 0, crosspost = 0, teletype = 0, quote_lines = 0, long_lines = 0,
           cyrillic_bytes = 0;
  for (const ParsedMessage& m : parsed.messages) {
    const std::string where = "slot " + std::to_string(m.slot);
    const std::string& t = m.text;
    // Fatal, because back() on an empty string is undefined.
    ASSERT_FALSE(t.empty()) << where;
    EXPECT_EQ(t.back(), '\r') << where;
    EXPECT_EQ(t.find('\n'), std::string::npos) << where;
    // Subfield 5, the id a reply refers to, is not in the list: a message that answers nothing has
    // none.
    for (const uint16_t kind : {0, 2, 3, 4, 6, 7})
      EXPECT_FALSE(m.Subfield(kind).empty()) << where << " subfield " << kind;
    // The order counts as well as the number: CHRS first, then TZUTC.
    const std::vector<std::string> kludges = m.AllSubfields(2000);
    ASSERT_EQ(kludges.size(), 2u) << where;
    EXPECT_EQ(kludges[0].rfind("CHRS: ", 0), 0u) << where;
    EXPECT_EQ(kludges[1].rfind("TZUTC: ", 0), 0u) << where;

    // Tear line, then the origin line with the address of OADDRESS.
    const size_t origin = t.rfind("\r * Origin: ");
    ASSERT_NE(origin, std::string::npos) << where;
    const size_t tear = t.rfind("\r---", origin);
    ASSERT_NE(tear, std::string::npos) << where;
    // The first CR after the start of the tear line must be the one the origin match begins with,
    // so no line stands between the two.
    EXPECT_EQ(t.find('\r', tear + 1), origin) << where;
    std::string address = m.Subfield(0);
    address = address.substr(0, address.find('@'));
    // The 3 are the two parentheses and the final CR. For 2:5020/1@fidonet the address is cut to
    // 2:5020/1, 8 characters, and the comparison starts 11 bytes before the end of the text.
    EXPECT_EQ(t.compare(t.size() - address.size() - 3, std::string::npos, "(" + address + ")\r"), 0)
        << where;

    size_t start = 0;
    // Relies on the CR at the end of the text: the last find hits it, start becomes t.size() and
    // the loop ends.
    while (start < t.size()) {
      const size_t end = t.find('\r', start);
      const std::string line = t.substr(start, end - start);
      EXPECT_LE(line.size(), 250u) << where;
      if (line.size() > 80) ++long_lines;
      // A quote line starts with a blank and has its > among the first five characters, as in "
      // IP> text", where it is at index 3. Without a > find gives npos, which is not below 5.
      if (line.size() > 4 && line[0] == ' ' && line.find('>') < 5) ++quote_lines;
      start = end + 1;
    }
    // unsigned char matters: where plain char is signed, 0xB0 would be negative and neither test
    // below could be true.
    for (unsigned char ch : t) {
      EXPECT_FALSE(ch >= 0xB0 && ch <= 0xDF) << where << ": not a code page 866 letter";
      if (ch >= 0x80) ++cyrillic_bytes;
    }

    // The deleted bit of the JAM attribute. Such a message still has its header and text, so it
    // goes through the format checks above and is then kept out of the word counts.
    if (m.Get(HeaderField::kAttribute) & 0x80000000u) {
      ++attribute_deleted;
      continue;
    }
    const bool from_ivan = HasNoCase(m.Subfield(2), "ivan");
    const bool subj_linux = HasNoCase(m.Subfield(6), "linux");
    ivan += from_ivan;
    linux_subjects += subj_linux;
    ivan_linux += from_ivan && subj_linux;
    modem += HasNoCase(m.Subfield(6), "modem");
    unsubscribe += HasNoCase(t, "unsubscribe");
    crosspost += HasNoCase(t, "crosspost");
    teletype += HasNoCase(t, "teletype");
  }
  EXPECT_EQ(attribute_deleted, Stat(g, "deleted_attribute"));
  EXPECT_GT(attribute_deleted, 0u);
  EXPECT_GT(Stat(g, "deleted_no_header"), 0u);
  EXPECT_EQ(ivan, Stat(g, "from_ivan"));
  EXPECT_EQ(linux_subjects, Stat(g, "subj_linux"));
  EXPECT_EQ(ivan_linux, Stat(g, "from_ivan_subj_linux"));
  EXPECT_EQ(modem, Stat(g, "subj_modem"));
  EXPECT_EQ(unsubscribe, Stat(g, "body_unsubscribe"));
  EXPECT_GT(unsubscribe, 0u);
  EXPECT_EQ(crosspost, Stat(g, "body_crosspost"));
  // The words differ in how common they are: crosspost is found more often than unsubscribe, and
  // teletype in no live message, which gives a search without a hit.
  EXPECT_GT(crosspost, unsubscribe);
  EXPECT_EQ(teletype, 0u);
  EXPECT_EQ(Stat(g, "body_teletype"), 0u);
  EXPECT_GT(ivan, 0u);
  // These totals show that the checks on lines and bytes in the loop had such data to work on.
  EXPECT_GT(quote_lines, 0u);
  EXPECT_GT(long_lines, 0u);
  EXPECT_GT(cyrillic_bytes, 0u);
}

// The Squish area and the *.MSG folder hold the live messages of the JAM base of the same seed,
// valid by the checkers of their formats: the same senders, receivers, subjects and texts, the
// kludges in the control information or the text, SEEN-BY and PATH at the end of the text,
// and a *.MSG file numbered as the JAM message.
TEST(MakeBenchBase, SquishAndMsgHoldTheLiveMessagesOfTheJamBase) {
  const std::string dir = TempDir();
  const int kMessages = 1200;
  const Generated jam = Generate(dir + "/jam", kMessages, 5);
  ASSERT_EQ(jam.exit_code, 0);
  const ParsedBase parsed = ReadFixtureBase(dir + "/jam");
  ASSERT_TRUE(parsed.ok());
  // Pointers into parsed.messages, which is const and outlives them. The order is kept, so entry k
  // is the counterpart of message k in the other formats.
  std::vector<const ParsedMessage*> live;
  for (const ParsedMessage& m : parsed.messages) {
    if ((m.Get(HeaderField::kAttribute) & 0x80000000u) == 0) live.push_back(&m);
  }
  ASSERT_EQ(live.size(), Stat(jam, "active"));
  // The kludges in the order the other formats must hold them: MSGID, REPLY if there is one, PID,
  // then the stored ones. The callers join them into one string, so a changed order fails the
  // comparison.
  auto kludge_lines = [](const ParsedMessage& m) {
    std::vector<std::string> lines = {"MSGID: " + m.Subfield(4)};
    if (!m.Subfield(5).empty()) lines.push_back("REPLY: " + m.Subfield(5));
    lines.push_back("PID: " + m.Subfield(7));
    for (const std::string& k : m.AllSubfields(2000)) lines.push_back(k);
    return lines;
  };
  auto tail_ok = [](const std::string& text, const std::string& jam_text) {
    // The prefix test comes first: it proves that text is at least as long as jam_text, without
    // which the compare at that offset could throw. As jam_text ends in CR, SEEN-BY then starts a
    // line of its own.
    return text.compare(0, jam_text.size(), jam_text) == 0 &&
           text.compare(jam_text.size(), 9, "SEEN-BY: ") == 0 &&
           text.find("\r\x01PATH: ", jam_text.size()) != std::string::npos && text.back() == '\r';
  };

  for (const char* format : {"squish", "msg"}) {
    SCOPED_TRACE(format);
    const std::string out = dir + "/" + format;
    // The message count and the seed must be those of the JAM run above, or the messages could not
    // be paired.
    const Generated g = RunGenerator({"--messages", std::to_string(kMessages), "--seed", "5",
                                      "--out", out, "--no-text", "--format", format});
    ASSERT_EQ(g.exit_code, 0);
    for (const char* key : {"active", "body_unsubscribe", "from_ivan", "subj_modem"}) {
      EXPECT_EQ(Stat(g, key), Stat(jam, key)) << key;
    }
    if (std::string(format) == "squish") {
      const ParsedSquish sq = ReadFixtureSquish(out);
      EXPECT_TRUE(sq.ok()) << (sq.ok() ? "" : sq.problems[0]);
      ASSERT_EQ(sq.messages.size(), live.size());
      EXPECT_EQ(ReadWholeFile(out + ".SQD").size(), Stat(g, "sqd_bytes"));
      for (size_t k = 0; k < live.size(); ++k) {
        const ParsedMessage& j = *live[k];
        const ParsedSquishMessage& m = sq.messages[k];
        // Fatal, so that one missing or extra message does not report every pair after it.
        ASSERT_EQ(m.from, j.Subfield(2)) << k;
        EXPECT_EQ(m.to, j.Subfield(3)) << k;
        EXPECT_EQ(m.subject, j.Subfield(6)) << k;
        // Numbered without gaps over the live messages, unlike the *.MSG files. If only slot 3 is
        // deleted, slot 4 gets umsgid 4 here but the file 5.msg there.
        EXPECT_EQ(m.umsgid, k + 1) << k;
        std::string control;
        // In the control information a kludge has the \x01 before it and no CR after it; at the
        // head of a *.MSG text each one ends in CR.
        for (const std::string& line : kludge_lines(j)) control += "\x01" + line;
        EXPECT_EQ(m.control, control) << k;
        EXPECT_TRUE(tail_ok(m.text, j.text)) << k;
      }
    } else {
      const ParsedMsgDir md = ReadFixtureMsgDir(out);
      EXPECT_TRUE(md.ok()) << (md.ok() ? "" : md.problems[0]);
      ASSERT_EQ(md.messages.size(), live.size());
      EXPECT_EQ(Stat(g, "msg_files"), live.size());
      for (size_t k = 0; k < live.size(); ++k) {
        const ParsedMessage& j = *live[k];
        const ParsedStoredMessage& m = md.messages[k];
        ASSERT_EQ(m.number, j.slot + 1) << k;
        EXPECT_EQ(m.name, std::to_string(m.number) + ".msg") << k;
        EXPECT_EQ(m.from, j.Subfield(2)) << k;
        EXPECT_EQ(m.subject, j.Subfield(6)) << k;
        std::string head;
        for (const std::string& line : kludge_lines(j)) head += "\x01" + line + "\r";
        // Fatal, because substr below throws if the text is shorter than head.
        ASSERT_EQ(m.text.compare(0, head.size(), head), 0) << k;
        EXPECT_TRUE(tail_ok(m.text.substr(head.size()), j.text)) << k;
      }
    }
  }
}

TEST(MakeBenchBase, RefusesBadCommandLines) {
  const std::vector<std::string> out = {"--out", TempDir() + "/base"};
  // The tested arguments go in front, so a bare --messages or --format is followed by --out and
  // not by a usable value.
  auto with_out = [&out](std::vector<std::string> args) {
    args.insert(args.end(), out.begin(), out.end());
    return args;
  };
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--messages", "0"},
                                             {"--messages", "ten"},
                                             {"--messages"},
                                             {"--messages", "-5"},
                                             {"--seed", "1x"},
                                             {"--colour", "blue"},
                                             {"--messages=4000001"},
                                             {"--format", "hudson"},
                                             {"--format"}}) {
    EXPECT_EQ(RunGenerator(with_out(args)).exit_code, 1) << testing::PrintToString(args);
  }
  // The counterpart to the refusals: the same --out is accepted with good options, and so is the
  // --name=value form, so --messages=4000001 above is refused for its number.
  EXPECT_EQ(RunGenerator(with_out({"--messages=5", "--seed=2", "--no-text"})).exit_code, 0);
}

}  // namespace

#endif  // MAKE_BENCH_BASE_BINARY
