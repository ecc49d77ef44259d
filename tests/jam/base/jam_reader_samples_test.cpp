// Real JAM bases written by other software (tests/data, see the README.md beside them):
// read without a crash, they give the senders, subjects and counts their notes describe,
// and their files are byte for byte the same afterwards.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "jam/reader_fixture.h"

namespace {

// Opens sample JAM bases through JamReader and checks what comes out of them: names, subjects,
// bodies, kludge lines, addresses and counts. Each message goes through the same calls in the same
// order: SeekMsg, ReadMsg, ScanText, then the accessors. The two small tests hold their expected
// values in the code, while the large one gathers totals over the whole base and then compares
// them with a facts file. Snapshots of the sample files taken before and after the reading show
// whether it changed them.
const std::string kData = TRAWLEX_TEST_DATA;

std::vector<std::string> BaseFiles(const std::string& base, std::vector<std::string> exts) {
  std::vector<std::string> paths;
  for (const std::string& e : exts) paths.push_back(base + e);
  return paths;
}

class SampleBasesTest : public ::testing::Test {};

TEST_F(SampleBasesTest, EleBbsBase) {
  const std::string base = kData + "/jam-samples/elebbs";
  const auto files = BaseFiles(base, {".jhr", ".jdt", ".jdx"});
  const BaseSnapshot before = SnapshotFiles(files);
  {
    // The inner block ends the reader's life before the second snapshot, so that anything done
    // while it is destroyed is compared too.
    JamReader r;
    ASSERT_TRUE(r.Open(base, 16384).ok());
    ASSERT_EQ(r.MsgCount(), 4);
    EXPECT_EQ(r.ActiveMsgs(), 4);
    // The bodies are expected in upper case with line ends and quote marks gone: in message 2 the
    // quoted "TestMail" and the "Private reply" after it meet without a blank, as TESTMAILPRIVATE
    // REPLY.
    const char* bodies[] = {
        "TESTMAIL", "* IN A MESSAGE ORIGINALLY TO ALL, MIKE KRUEGER SAID: TESTMAILPRIVATE REPLY",
        "* IN A MESSAGE ORIGINALLY TO ALL, MIKE KRUEGER SAID: TESTMAILPUBLIC REPLY",
        "PUBLIC REPLY 2"};
    for (int n = 1; n <= 4; ++n) {
      r.SeekMsg(0, n);
      // Asked twice because the two calls find different faults: SeekMsg rejects an empty slot or
      // a deleted header, while a subfield that overruns its area shows only once ReadMsg walks
      // the subfields.
      ASSERT_FALSE(r.IsDeleted()) << n;
      r.ReadMsg();
      ASSERT_FALSE(r.IsDeleted()) << n;
      r.ScanText(80);
      EXPECT_EQ(std::string(r.FromName()), "MIKE KRUEGER");
      EXPECT_EQ(std::string(r.ToName()), n == 1 ? "All" : "MIKE KRUEGER");
      EXPECT_EQ(std::string(r.SubjectText()), "Test");
      EXPECT_EQ(AddressText(r.Address()), "100:213/50.12");
      EXPECT_EQ(r.StoredBody(), bodies[n - 1]) << n;
      EXPECT_EQ(r.KludgeLines().at(0), "PID: EleBBS/DOS v0.09.g1");
      // The replies carry a REPLY line as well, as the full list of message 2 below shows; message
      // 1 has one line fewer.
      EXPECT_EQ(r.KludgeLines().size(), n == 1 ? 2u : 3u);
    }
    // The quote line " > TestMail" of message 2, among three counted lines.
    r.SeekMsg(0, 2);
    r.ReadMsg();
    r.ScanText(80);
    EXPECT_EQ(r.CountedLines(), 3);
    EXPECT_EQ(r.QuoteLines(), 1);
    // One quote line of three is 33.3 percent, expected as a whole number.
    EXPECT_EQ(r.QuotePercent(), 33);
    EXPECT_EQ(r.KludgeLines(),
              (std::vector<std::string>{"PID: EleBBS/DOS v0.09.g1", "MSGID: 100:213/50.12 00afd7d2",
                                        "REPLY: 100:213/50.12 00afd000"}));
  }
  EXPECT_TRUE(SnapshotFiles(files) == before);
}

TEST_F(SampleBasesTest, GeneralAndRaBases) {
  struct Expect {
    const char* from;
    const char* to;
    const char* subject;
    const char* body;
    // Only the number of kludge lines is compared here, not their texts.
    int kludges;
  };
  struct Case {
    const char* name;
    std::vector<Expect> messages;
  } cases[] = {
      {"general",
       {{"omnibrain", "Sysop", "Test", "TEST MAIL", 1},
        {"omnibrain", "All", "Hello All", "HELLO WORLD", 1},
        {"omnibrain", "omnibrain", "Re: Hello All", "REPLY", 2},
        {"omnibrain", "omnibrain", "test",
         "PRIVATE MESSAGE... MULTITASKING: READING IN THE BATHROOM", 1}}},
      {"ra",
       {{"Mike Krueger", "All", "TEST", "THIS IS A TEST", 2},
        {"Mike Krueger", "All", "tEST2", "TEST2", 2},
        {"Mike Krueger", "SysOp", "Private", "PRIVATE MESSAGE", 2}}},
  };
  for (const Case& c : cases) {
    const std::string base = kData + "/jam-samples/" + c.name;
    const auto files = BaseFiles(base, {".jhr", ".jdt", ".jdx"});
    const BaseSnapshot before = SnapshotFiles(files);
    {
      JamReader r;
      ASSERT_TRUE(r.Open(base, 16384).ok());
      // An ASSERT, as the loop below takes its places from the expected list and would otherwise
      // ask for messages the base doesn't have.
      ASSERT_EQ(r.MsgCount(), static_cast<int32_t>(c.messages.size())) << c.name;
      EXPECT_EQ(r.ActiveMsgs(), r.MsgCount()) << c.name;
      for (size_t i = 0; i < c.messages.size(); ++i) {
        const Expect& e = c.messages[i];
        // With whence 0 places count from 1, while the list counts from 0.
        r.SeekMsg(0, static_cast<int32_t>(i) + 1);
        ASSERT_FALSE(r.IsDeleted());
        r.ReadMsg();
        ASSERT_FALSE(r.IsDeleted());
        r.ScanText(80);
        EXPECT_EQ(std::string(r.FromName()), e.from) << c.name << " " << i;
        EXPECT_EQ(std::string(r.ToName()), e.to) << c.name << " " << i;
        EXPECT_EQ(std::string(r.SubjectText()), e.subject) << c.name << " " << i;
        EXPECT_EQ(r.StoredBody(), e.body) << c.name << " " << i;
        EXPECT_EQ(r.KludgeLines().size(), static_cast<size_t>(e.kludges)) << c.name << " " << i;
        EXPECT_EQ(AddressText(r.Address()), "0:0/0.0") << c.name << " " << i;  // no OADDRESS
      }
    }
    EXPECT_TRUE(SnapshotFiles(files) == before) << c.name;
  }
}

// Turns pairs of hex digits into bytes: "416C6C" gives 0x41, 0x6C, 0x6C, which is "All". An empty
// text gives an empty string, a single digit left at the end is ignored, and a pair that doesn't
// start with a hex digit makes stoi throw.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The facts file: "key value..." lines, texts in hex.
std::vector<std::vector<std::string>> ReadFacts(const std::string& path) {
  std::vector<std::vector<std::string>> facts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> fields;
    // Fields are split at white space, so a name or subject with a blank in it stays one field
    // only because it is written in hex.
    for (std::string w; words >> w;) fields.push_back(w);
    facts.push_back(fields);
  }
  return facts;
}

TEST_F(SampleBasesTest, BlogMtwHeadersOfARealEchoArea) {
  // The base comes without its .JDT: the reader gets an empty one, so every text lies past
  // the end of that file and reads as empty, while TxtLen keeps the real sizes.
  const std::string src = kData + "/blog-mtw/BLOG-MTW";
  const std::string dir = TempDir();
  const std::string base = dir + "/BLOG-MTW";
  // Links put the sample's headers and index beside a .jdt made in the temporary directory, so
  // nothing has to be added to the sample directory itself.
  ASSERT_EQ(symlink((src + ".jhr").c_str(), (base + ".jhr").c_str()), 0);
  ASSERT_EQ(symlink((src + ".jdx").c_str(), (base + ".jdx").c_str()), 0);
  ASSERT_TRUE(WriteWholeFile(base + ".jdt", ""));
  // The snapshot takes the files the links lead to, not the links; the empty .jdt is left out.
  const auto files = BaseFiles(src, {".jhr", ".jdx"});
  const BaseSnapshot before = SnapshotFiles(files);

  std::map<std::string, int> senders, fact_senders;
  std::map<std::string, int> kludge_prefix, kludge_line;
  std::map<int, std::vector<std::string>> kludges_of;
  int all_receivers = 0, re_subjects = 0, longest_subject = 0, home_address = 0, no_address = 0;
  int64_t txt_sum = 0;
  // Each minimum starts at the largest value and each maximum low enough for the first message to
  // replace it; dates are handled as signed, so their maximum starts at INT32_MIN.
  int32_t txt_min = INT32_MAX, txt_max = 0, written_min = INT32_MAX, written_max = INT32_MIN;
  struct Seen {
    int32_t written, txt_len;
    std::string from, to, subject;
  };
  std::map<int, Seen> seen;
  {
    JamReader r;
    ASSERT_TRUE(r.Open(base, 16384).ok());
    ASSERT_EQ(r.MsgCount(), 9151);
    EXPECT_EQ(r.ActiveMsgs(), 9151);
    for (int32_t n = 1; n <= r.MsgCount(); ++n) {
      r.SeekMsg(0, n);
      ASSERT_FALSE(r.IsDeleted()) << n;
      r.ReadMsg();
      ASSERT_FALSE(r.IsDeleted()) << n;
      r.ScanText(80);
      ASSERT_EQ(r.Header().MessageNumber, static_cast<uint32_t>(n));
      // ScanText has run over an empty text file, so it must find neither lines nor chunks.
      ASSERT_EQ(r.CountedLines(), 0);
      ASSERT_EQ(r.ChunkCount(), 0);
      ++senders[std::string(r.FromName())];
      if (std::string(r.ToName()) == "All") ++all_receivers;
      const std::string subject = std::string(r.SubjectText());
      // rfind with position 0 tests only the start of the subject, and case counts: "RE:" is not
      // counted.
      if (subject.rfind("Re:", 0) == 0) ++re_subjects;
      longest_subject = std::max(longest_subject, static_cast<int>(subject.size()));
      const std::string address = AddressText(r.Address());
      if (address == "2:5063/88.0") ++home_address;
      if (address == "0:0/0.0") ++no_address;
      const int32_t len = r.TextSize();
      txt_sum += len;
      txt_min = std::min(txt_min, len);
      txt_max = std::max(txt_max, len);
      const int32_t written = static_cast<int32_t>(r.Header().DateWritten);
      written_min = std::min(written_min, written);
      written_max = std::max(written_max, written);
      // WrittenDay is the start of the day in seconds, not a day number, so the two parts add up
      // to the whole: 259205 splits into 259200 and 5.
      EXPECT_EQ(r.WrittenDay() + r.WrittenTime(), written);
      for (const std::string& k : r.KludgeLines()) {
        for (const char* p : {"MSGID: ", "REPLY: ", "PID: "})
          if (k.rfind(p, 0) == 0) ++kludge_prefix[p];
        ++kludge_line[k];
      }
      // These places must be the ones the facts file describes: a "message" fact for another place
      // stops the test, and the kludge maps are compared whole at the end.
      if (n == 1 || n == 2 || n == 435 || n == 4562 || n == 9151) {
        seen[n] = {written, len, std::string(r.FromName()), std::string(r.ToName()), subject};
        kludges_of[n] = r.KludgeLines();
      }
    }
  }

  std::map<int, std::vector<std::string>> fact_kludges;
  int checked = 0;
  for (const auto& f : ReadFacts(kData + "/blog-mtw/facts.txt")) {
    const std::string& key = f[0];
    // Counted up front and taken back in the last branch, so that lines with an unknown key don't
    // count as checked.
    ++checked;
    if (key == "messages") {
      EXPECT_EQ(std::stoi(f[1]), 9151);
    } else if (key == "deleted") {
      EXPECT_EQ(std::stoi(f[1]), 0);
    } else if (key == "sender") {
      fact_senders[Unhex(f[2])] = std::stoi(f[1]);
    } else if (key == "receiver") {
      EXPECT_EQ(Unhex(f[2]), "All");
      EXPECT_EQ(all_receivers, std::stoi(f[1]));
    } else if (key == "subjects_re") {
      EXPECT_EQ(re_subjects, std::stoi(f[1]));
    } else if (key == "subject_longest") {
      EXPECT_EQ(longest_subject, std::stoi(f[1]));
    } else if (key == "txtlen") {
      EXPECT_EQ(txt_min, std::stoi(f[1]));
      EXPECT_EQ(txt_max, std::stoi(f[2]));
      EXPECT_EQ(txt_sum, std::stoll(f[3]));
    } else if (key == "written") {
      EXPECT_EQ(written_min, std::stoi(f[1]));
      EXPECT_EQ(written_max, std::stoi(f[2]));
    } else if (key == "oaddress") {
      EXPECT_EQ(home_address, std::stoi(f[1]));
    } else if (key == "no_oaddress") {
      EXPECT_EQ(no_address, std::stoi(f[1]));
    } else if (key == "kludge_prefix") {
      // A prefix that was never met reads as 0 from the map and so fails against the expected
      // count instead of being passed over.
      EXPECT_EQ(kludge_prefix[Unhex(f[2])], std::stoi(f[1])) << Unhex(f[2]);
    } else if (key == "kludge_line") {
      EXPECT_EQ(kludge_line[Unhex(f[2])], std::stoi(f[1])) << Unhex(f[2]);
    } else if (key == "message") {
      const int n = std::stoi(f[1]);
      // Looked up with count first, because seen[n] would quietly insert an empty record for a
      // missing place.
      ASSERT_EQ(seen.count(n), 1u) << n;
      const Seen& s = seen[n];
      EXPECT_EQ(s.written, std::stoi(f[2])) << n;
      EXPECT_EQ(s.txt_len, std::stoi(f[3])) << n;
      EXPECT_EQ(s.from, Unhex(f[4])) << n;
      EXPECT_EQ(s.to, Unhex(f[5])) << n;
      // An empty subject is written as "-", since an empty field would vanish when the line is
      // split.
      EXPECT_EQ(s.subject, f[6] == "-" ? "" : Unhex(f[6])) << n;
    } else if (key == "kludge") {
      // Lines are added in file order and compared in the reader's order, so the facts must list
      // each message's kludges as they stand in its header.
      fact_kludges[std::stoi(f[1])].push_back(Unhex(f[2]));
    } else {
      --checked;
    }
  }
  // ReadFacts gives an empty list when the file can't be opened; without this bound most of the
  // comparisons above would then be skipped unnoticed.
  EXPECT_GT(checked, 20);
  // Comparing whole maps catches a sender missing on either side as well as a wrong count.
  EXPECT_EQ(senders, fact_senders);
  // A chosen message without kludge lines would have an empty entry on the left and none on the
  // right, so each of the five needs at least one.
  EXPECT_EQ(kludges_of, fact_kludges);
  // Two subjects hold a TAB byte (messages 435 and 4562); it is kept as it stands.
  EXPECT_NE(seen[435].subject.find('\t'), std::string::npos);
  EXPECT_NE(seen[4562].subject.find('\t'), std::string::npos);
  EXPECT_TRUE(SnapshotFiles(files) == before);
}

}  // namespace
