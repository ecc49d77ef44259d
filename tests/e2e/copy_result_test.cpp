// The copy result (/RJ) of the built program: found messages appended to a destination JAM
// base, new or existing, checked with the fixture's structural reader.
#include <gtest/gtest.h>

#include <ctime>

#include "e2e/sample_base.h"
#include "support/temp_dir.h"

namespace {

// Expected in front of each copied text unless a test passes /NM with /NK. Its 30 bytes, line end
// included, count in the copy's TxtLen and so push the offset of each later text.
const std::string kSelected = " * Selected by Trawlex v0.05\r\n";
// Picks three messages of the sample base: "vera" the welcome in slot 0, "oskar" the reply in slot
// 1, "binkd" the question in slot 4. Copies come out in base order, whatever the order of the
// alternatives.
const char kAllThree[] = "FROM(\"vera\")|FROM(\"oskar\")|SUBJ(\"binkd\")\n";

// The local wall clock counted as UTC, as the program stamps its dates.
uint32_t LocalNow() {
  // localtime_r breaks the time down in the local zone and timegm reads those fields back as UTC.
  // In a zone two hours ahead of UTC the result is therefore 7200 more than time() gives.
  // Comparing the program's stamps with plain time() would fail wherever the zone is not UTC.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<uint32_t>(timegm(&local));
}

// Every field the copy keeps, source against copy.
void ExpectCopiedFields(const ParsedMessage& source, const ParsedMessage& copy) {
  // Offset, TxtLen, MessageNumber and DateProcessed are left out because they depend on the
  // destination or on the run; the caller checks them where their values can be worked out.
  for (HeaderField f : {HeaderField::kSignature, HeaderField::kRevision, HeaderField::kReservedWord,
                        HeaderField::kSubfieldLen, HeaderField::kTimesRead, HeaderField::kMSGIDcrc,
                        HeaderField::kREPLYcrc, HeaderField::kDateWritten,
                        HeaderField::kDateReceived, HeaderField::kAttribute,
                        HeaderField::kAttribute2, HeaderField::kPasswordCRC, HeaderField::kCost}) {
    EXPECT_EQ(copy.Get(f), source.Get(f)) << "field " << static_cast<int>(f);
  }
  // Reply links are message numbers of the source base and would point at the wrong messages after
  // renumbering, so the copy must clear them. The sample reply has ReplyTo 1 in the source, which
  // makes this more than a comparison of zeros.
  EXPECT_EQ(copy.Get(HeaderField::kReplyTo), 0u);
  EXPECT_EQ(copy.Get(HeaderField::kReply1st), 0u);
  EXPECT_EQ(copy.Get(HeaderField::kReplyNext), 0u);
  EXPECT_EQ(copy.to_crc, source.to_crc);
  // Subfields are compared pairwise, so their order counts too. The size check must be fatal to
  // keep the loop inside both vectors, but it leaves only this helper: the calling test goes on.
  ASSERT_EQ(copy.subfields.size(), source.subfields.size());
  for (size_t i = 0; i < copy.subfields.size(); ++i) {
    EXPECT_EQ(copy.subfields[i].lo_id, source.subfields[i].lo_id);
    EXPECT_EQ(copy.subfields[i].data, source.subfields[i].data);
  }
}

TEST(CopyResultTest, IntoANewBase) {
  SampleRun run = MakeSampleRun();
  std::string dest = run.Path("picked");
  // The two clock readings bracket the run, so a date stamped by the program can be checked as a
  // range instead of an exact second.
  uint32_t before = LocalNow();
  RunResult r = run.Search(kAllThree, "/RJ" + dest);
  uint32_t after = LocalNow();
  ASSERT_EQ(r.exit_code, 1);

  ParsedBase source = ReadFixtureBase(run.base);
  ParsedBase copy = ReadFixtureBase(dest);
  // The streamed part runs only when the assertion fails, so front() is not called on an empty
  // problem list.
  ASSERT_TRUE(copy.ok()) << copy.problems.front();
  // The explicit length keeps the fourth byte, a NUL, which a plain string literal would lose.
  EXPECT_EQ(copy.signature, std::string("JAM\0", 4));
  EXPECT_EQ(copy.base_msg_num, 1u);
  EXPECT_EQ(copy.active_msgs, 3u);
  // The counter goes up once for a run that copies something, not once for each message: three
  // copies here give 1.
  EXPECT_EQ(copy.mod_counter, 1u);
  EXPECT_EQ(copy.password_crc, 0xFFFFFFFFu);
  // A time cut down to an even second can lie before the run: with before at 101 and a stored 100,
  // 100 + 2 still passes.
  EXPECT_GE(copy.date_created + 2, before);  // the file time, to two seconds
  EXPECT_LE(copy.date_created, after);
  // Bytes 24 to 1023, the rest of the 1024-byte base header after its fields, must be zero.
  EXPECT_EQ(ReadWholeFile(dest + ".JHR").substr(24, 1000), std::string(1000, '\0'));
  ASSERT_EQ(copy.slots, 3);

  const int source_slot[] = {0, 1, 4};
  const std::string texts[] = {kWelcomeText, kReplyText, kQuestionText};
  uint32_t offset = 0;
  for (int i = 0; i < 3; ++i) {
    const ParsedMessage& m = copy.messages[i];
    const ParsedMessage* s = nullptr;
    // The source message is looked up by its slot number, so the test does not rely on slots and
    // vector positions being the same.
    for (const ParsedMessage& candidate : source.messages) {
      if (candidate.slot == source_slot[i]) s = &candidate;
    }
    ASSERT_NE(s, nullptr);
    ExpectCopiedFields(*s, m);
    EXPECT_EQ(m.Get(HeaderField::kMessageNumber), static_cast<uint32_t>(i + 1));
    EXPECT_EQ(m.text, kSelected + texts[i]);
    // Texts lie back to back from offset 0. The running sum uses the copy's own TxtLen, so the
    // second text starts at 30 plus the length of the welcome text.
    EXPECT_EQ(m.Get(HeaderField::kOffset), offset);
    EXPECT_EQ(m.Get(HeaderField::kTxtLen), s->Get(HeaderField::kTxtLen) + kSelected.size());
    EXPECT_GE(m.Get(HeaderField::kDateProcessed), before);
    EXPECT_LE(m.Get(HeaderField::kDateProcessed), after);
    offset += m.Get(HeaderField::kTxtLen);
  }
  // The source base is never written.
  EXPECT_EQ(ReadFixtureBase(run.base).messages[1].Get(HeaderField::kReplyTo), 1u);
}

TEST(CopyResultTest, WithoutTheSelectionLine) {
  SampleRun run = MakeSampleRun();
  std::string dest = run.Path("picked");
  ASSERT_EQ(run.Search(kAllThree, "/RJ" + dest, {"/NM", "/NK"}).exit_code, 1);
  ParsedBase copy = ReadFixtureBase(dest);
  ASSERT_TRUE(copy.ok()) << copy.problems.front();
  ASSERT_EQ(copy.messages.size(), 3u);
  EXPECT_EQ(copy.messages[0].text, kWelcomeText);
  EXPECT_EQ(copy.messages[1].text, kReplyText);
  EXPECT_EQ(copy.messages[2].text, kQuestionText);
  EXPECT_EQ(copy.messages[1].Get(HeaderField::kOffset), std::string(kWelcomeText).size());
  // The whole file is compared, which also rules out padding or separators between the texts.
  EXPECT_EQ(ReadWholeFile(dest + ".JDT"), std::string(kWelcomeText) + kReplyText + kQuestionText);
}

// An existing destination of ten records: the copies follow them, numbered from 11, and
// nothing of the old base changes but the four counted header fields.
JamBuilder TenOldMessages(uint32_t base_msg_num = 1) {
  // The header values are unlike those of a new base (counter 41 against 0, a fixed date and
  // password CRC), so a header made afresh instead of updated shows up in the checks.
  JamBuilder old;
  old.base.base_msg_num = base_msg_num;
  old.base.mod_counter = 41;
  old.base.date_created = 12345;
  old.base.password_crc = 0x1234;
  for (int i = 0; i < 10; ++i) {
    FixtureMessage m;
    m.from = "Old writer";
    m.subject = "Old " + std::to_string(i);
    m.text = "old text " + std::to_string(i) + "\r";
    old.Add(m);
  }
  return old;
}

TEST(CopyResultTest, AppendsToAnExistingBase) {
  SampleRun run = MakeSampleRun();
  JamBuilder old = TenOldMessages();
  std::string dest = old.Write(run.Path("mine"));
  // The files are read before the search because the program changes them in place; these
  // snapshots give both the expected append positions and the bytes that must survive.
  std::string old_jhr = ReadWholeFile(dest + ".JHR");
  std::string old_jdt = ReadWholeFile(dest + ".JDT");
  std::string old_jdx = ReadWholeFile(dest + ".JDX");

  ASSERT_EQ(run.Search("SUBJ(\"binkd\")|FROM(\"vera\")\n", "/RJ" + dest).exit_code, 1);
  ParsedBase copy = ReadFixtureBase(dest);
  ASSERT_TRUE(copy.ok()) << copy.problems.front();
  EXPECT_EQ(copy.slots, 12);
  EXPECT_EQ(copy.active_msgs, 12u);
  EXPECT_EQ(copy.mod_counter, 42u);
  EXPECT_EQ(copy.date_created, 12345u);
  EXPECT_EQ(copy.password_crc, 0x1234u);
  const ParsedMessage& first = copy.messages[10];
  EXPECT_EQ(first.slot, 10);
  EXPECT_EQ(first.Get(HeaderField::kMessageNumber), 11u);
  EXPECT_EQ(first.hdr_offset, old_jhr.size());
  EXPECT_EQ(first.Get(HeaderField::kOffset), old_jdt.size());
  EXPECT_EQ(first.text, kSelected + kWelcomeText);
  EXPECT_EQ(copy.messages[11].Get(HeaderField::kMessageNumber), 12u);

  std::string jhr = ReadWholeFile(dest + ".JHR");
  EXPECT_EQ(jhr.substr(0, 8), old_jhr.substr(0, 8));  // signature and creation date
  // Bytes 8 to 23 are skipped: they hold the mod counter, active count, password CRC and base
  // number. Everything from 24 on, the old message headers included, must be byte for byte the
  // same.
  EXPECT_EQ(jhr.substr(24, old_jhr.size() - 24), old_jhr.substr(24));
  EXPECT_EQ(ReadWholeFile(dest + ".JDT").substr(0, old_jdt.size()), old_jdt);
  EXPECT_EQ(ReadWholeFile(dest + ".JDX").substr(0, old_jdx.size()), old_jdx);
}

// An existing destination of ten messages: the question copied after them, or in their
// place with /NA.
TEST(CopyResultTest, IntoTheTenOldMessages) {
  // A new number is the base number plus the records already there: 500 + 10 gives 510, and 1 + 10
  // gives 11. With /NA base number, counter and numbering all restart at 1, and the old 500 and 41
  // are gone.
  struct Case {
    const char* what;
    uint32_t base_msg_num;
    bool lower_case_ext;
    std::vector<std::string> flags;
    int slots;
    uint32_t base_msg_num_after, mod_counter, last_number;
    const char* jdt;  // the whole .JDT after the run, when it is checked
  } cases[] = {
      {"numbers follow the destination's BaseMsgNum",
       500,
       false,
       {"/NM"},
       11,
       500,
       42,
       510,
       nullptr},
      {"overwrite starts the base again",
       500,
       false,
       {"/NM", "/NA", "/NK"},
       1,
       1,
       1,
       1,
       kQuestionText},
      {"lower-case files", 1, true, {"/NM"}, 11, 1, 42, 11, nullptr},
  };
  for (const Case& c : cases) {
    SampleRun run = MakeSampleRun();
    std::string dest = TenOldMessages(c.base_msg_num).Write(run.Path("mine"), c.lower_case_ext);
    ASSERT_EQ(run.Search("SUBJ(\"binkd\")\n", "/RJ" + dest, c.flags).exit_code, 1) << c.what;
    ParsedBase copy = ReadFixtureBase(dest);
    ASSERT_TRUE(copy.ok()) << c.what << ": " << copy.problems.front();
    EXPECT_EQ(copy.slots, c.slots) << c.what;
    EXPECT_EQ(copy.base_msg_num, c.base_msg_num_after) << c.what;
    EXPECT_EQ(copy.mod_counter, c.mod_counter) << c.what;
    EXPECT_EQ(copy.messages.back().Get(HeaderField::kMessageNumber), c.last_number) << c.what;
    // With lower-case files the upper-case names must not appear: the program has to append to the
    // files it finds, not make a second set beside them. This needs a file system that tells case
    // apart.
    EXPECT_EQ(FileExists(dest + ".JHR"), !c.lower_case_ext) << c.what;
    EXPECT_EQ(FileExists(dest + ".JDT"), !c.lower_case_ext) << c.what;
    EXPECT_EQ(FileExists(dest + ".JDX"), !c.lower_case_ext) << c.what;
    if (c.jdt != nullptr) {
      EXPECT_EQ(ReadWholeFile(dest + ".JDT"), c.jdt) << c.what;
    }
  }
}

TEST(CopyResultTest, NothingFoundChangesNoCounter) {
  SampleRun run = MakeSampleRun();
  std::string dest = TenOldMessages().Write(run.Path("mine"));
  std::string before = ReadWholeFile(dest + ".JHR");
  EXPECT_EQ(run.Search("SUBJ(\"nothing like it\")\n", "/RJ" + dest).exit_code, 0);
  // Comparing the whole file covers the mod counter, which must stay at 41 when no message is
  // copied.
  EXPECT_EQ(ReadWholeFile(dest + ".JHR"), before);

  // A new base is still made: its header and nothing else.
  std::string fresh = run.Path("fresh");
  run.Search("SUBJ(\"nothing like it\")\n", "/RJ" + fresh);
  ParsedBase made = ReadFixtureBase(fresh);
  ASSERT_TRUE(made.ok()) << made.problems.front();
  EXPECT_EQ(made.slots, 0);
  EXPECT_EQ(made.mod_counter, 0u);
  EXPECT_EQ(ReadWholeFile(fresh + ".JHR").size(), 1024u);
}

// A text that the source .JDT holds only in part is copied as far as it goes, and the copy's
// TxtLen says what was really copied, so the destination stays consistent.
TEST(CopyResultTest, ATextCutByTheEndOfTheJdt) {
  JamBuilder b;
  FixtureMessage m;
  m.from = "A";
  m.subject = "cut";
  m.text = "0123456789";
  b.Add(m);
  SampleRun run = MakeRun(b, "cut");
  // The header now claims 1000 bytes while the .JDT holds 10. The patch must come after the base
  // is written and before the search reads it.
  run.builder.PatchHeader(0, HeaderField::kTxtLen, 1000);
  ASSERT_EQ(run.Search("SUBJ(\"cut\")\n", "/RJ" + run.Path("dest")).exit_code, 1);
  ParsedBase copy = ReadFixtureBase(run.Path("dest"));
  ASSERT_TRUE(copy.ok()) << copy.problems.front();
  // The copy's text is 40 bytes, 30 for the selection line and the 10 that exist; a TxtLen taken
  // from the source header would reach past the end of the new .JDT.
  EXPECT_EQ(copy.messages[0].text, kSelected + "0123456789");
}

// Bases written by real BBS software, copied whole: every subfield they hold goes across and
// the copy passes the structural check.
TEST(CopyResultTest, RealBasesCopiedWhole) {
  for (const char* name : {"elebbs", "general", "ra"}) {
    std::string source = std::string(TRAWLEX_TEST_DATA) + "/jam-samples/" + name;
    // Each base gets a directory of its own, so "copy" is a new base on every pass and not an
    // append to the previous one.
    std::string dir = TempDir();
    WriteWholeFile(dir + "/all.scr", "~SUBJ(\"*\")\n");
    RunResult r =
        RunTrawlex({"/BF" + source, "/SF" + dir + "/all.scr", "/RJ" + dir + "/copy", "/NM", "/NK"});
    EXPECT_EQ(r.exit_code, 1) << name << ": " << r.out;
    ParsedBase original = ReadFixtureBase(source);
    ParsedBase copy = ReadFixtureBase(dir + "/copy");
    ASSERT_TRUE(copy.ok()) << name << ": " << copy.problems.front();
    // The script has to select every message. Equal counts, with copies kept in source order, are
    // what allow the loop to pair messages by index.
    ASSERT_EQ(copy.messages.size(), original.messages.size()) << name;
    for (size_t i = 0; i < copy.messages.size(); ++i) {
      ExpectCopiedFields(original.messages[i], copy.messages[i]);
      EXPECT_EQ(copy.messages[i].text, original.messages[i].text) << name << " " << i;
    }
  }
}

}  // namespace
