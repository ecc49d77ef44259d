// The header form of a script judged where the records lie (JudgeHeader, JudgeHeaders)
// against the scan loop's own steps (SeekMsg, ReadMsg, the evaluation), message by message:
// a table of scripts over a base of deleted, damaged and look-alike messages, areas across
// window ends in every order, and a read that fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jam/base/jam_reader.h"
#include "jam/reader_fixture.h"
#include "jam/same_reading.h"
#include "lib/file_ops.h"
#include "script/script_evaluation.h"
#include "script/search_script.h"
#include "support/failing_read.h"

namespace {

using Verdict = JamReader::HeaderVerdict;

const char* Name(Verdict v) {
  switch (v) {
    case Verdict::kDeletedAtSeek:
      return "deleted";
    case Verdict::kNoMatch:
      return "no match";
    default:
      return "open";
  }
}

// The scan loop's steps for the message at place n, as the verdict they amount to: a failed
// file access and a match are what only those steps decide.
Verdict StepByStep(JamReader& r, ScriptEvaluation& evaluation, int32_t n) {
  r.SeekMsg(0, n);
  if (!r.FileStatus().ok()) return Verdict::kOpen;
  if (r.IsDeleted()) return Verdict::kDeletedAtSeek;
  r.ReadMsg();
  if (r.IsDeleted()) return Verdict::kNoMatch;
  r.ScanText(80);
  int32_t missed = 0;
  const ScriptEvaluation::Outcome outcome = evaluation.Evaluate(r, &missed);
  EXPECT_NE(outcome, ScriptEvaluation::kArgumentMissed);
  if (!r.FileStatus().ok()) return Verdict::kOpen;
  return outcome == ScriptEvaluation::kYes ? Verdict::kOpen : Verdict::kNoMatch;
}

class HeaderJudgeTest : public ReaderFixture {
 protected:
  // Writes the base, which every reader of the test then opens on its own.
  void WriteBase(JamBuilder& b) {
    Write(b);
    snapshot_ = SnapshotFiles(paths_);
  }

  // For every place (and one before and after the index), the verdict of a reader of its own
  // against the steps; then the stretches forward and backward against those verdicts.
  void ExpectSameAsSteps(const std::string& script_text) {
    SCOPED_TRACE(script_text);
    SearchScript script;
    same_reading::CompileScript(script_text, false, &script);
    ScriptEvaluation evaluation(script.Criteria());
    const HeaderScript* form = evaluation.HeaderForm();
    ASSERT_NE(form, nullptr);
    JamReader steps, judge;
    ASSERT_TRUE(steps.Open(base_, 4096).ok());
    ASSERT_TRUE(judge.Open(base_, 4096).ok());
    const int32_t count = steps.MsgCount();
    std::vector<Verdict> expected;
    for (int32_t n = 0; n <= count + 1; ++n) {
      expected.push_back(StepByStep(steps, evaluation, n));
      const Verdict got = judge.JudgeHeader(*form, n);
      EXPECT_EQ(Name(got), std::string(Name(expected.back()))) << "message " << n;
      EXPECT_TRUE(judge.IsDeleted()) << "no message is current after a verdict";
    }
    // Places far outside the index, and stretches that wrap past the ends of 32 bits.
    for (const int32_t n : {INT32_MIN, INT32_MIN + 1, -1, INT32_MAX}) {
      EXPECT_EQ(Name(judge.JudgeHeader(*form, n)),
                std::string(Name(StepByStep(steps, evaluation, n))))
          << "message " << n;
    }
    for (const int32_t step : {1, -1}) {
      int32_t read = -1;
      EXPECT_EQ(judge.JudgeHeaders(*form, step > 0 ? INT32_MAX - 1 : INT32_MIN + 1, step, 4, &read),
                4);
      EXPECT_EQ(read, 0);
    }
    for (const int32_t step : {1, -1}) {
      JamReader stretch;
      ASSERT_TRUE(stretch.Open(base_, 4096).ok());
      int32_t n = step > 0 ? 0 : count + 1;
      while (n >= 0 && n <= count + 1) {
        const int32_t left = step > 0 ? count + 2 - n : n + 1;
        int32_t read = -1;
        const int32_t judged = stretch.JudgeHeaders(*form, n, step, left, &read);
        int32_t quiet = 0, counted = 0;
        for (; quiet < left; ++quiet) {
          const Verdict v = expected[static_cast<size_t>(n + step * quiet)];
          if (v == Verdict::kOpen) break;
          counted += v == Verdict::kNoMatch ? 1 : 0;
        }
        ASSERT_EQ(judged, quiet) << "stretch from " << n << " step " << step;
        EXPECT_EQ(read, counted) << "stretch from " << n << " step " << step;
        n += step * (judged + 1);  // past the open one
      }
    }
  }
};

// The messages of the base: names in and out of the fields, the fields' last subfields,
// look-alike letters, every way of being deleted or broken, and areas of every small size.
void AddTableMessages(JamBuilder& b) {
  auto add = [&](const std::string& from, const std::string& to, const std::string& subject,
                 uint32_t date, void (*change)(FixtureMessage&) = nullptr) {
    FixtureMessage m;
    m.from = from;
    m.to = to;
    m.subject = subject;
    m.text = "text\r";
    m.date_written = date;
    m.msgid = "2:5020/1 12345678";
    if (change != nullptr) change(m);
    b.Add(m);
  };
  add("Ivan Petrov", "All", "Linux kernel", 820454400 + 3600);
  add("Boris", "Ivan", "ivanhoe and LINUX", 820454400 + 40000);
  add("Ivan", "All", "deleted", 0, [](FixtureMessage& m) { m.attribute = 0x80000000u; });
  b.AddEmptySlot();
  add("Ivan", "All", "past the limit", 0,
      [](FixtureMessage& m) { m.Set(HeaderField::kMessageNumber, 1000); });
  add("Ivan", "All", "area too long", 0,
      [](FixtureMessage& m) { m.Set(HeaderField::kSubfieldLen, 70000); });
  add("Ivan", "All", "negative area", 0,
      [](FixtureMessage& m) { m.Set(HeaderField::kSubfieldLen, 0xFFFFFFF0u); });
  add("Ivan", "All", "lying subfield", 0, [](FixtureMessage& m) {
    m.raw_subfields.push_back({9, 0, "abc", 4u});
  });
  add("Ivan", "All", "negative subfield", 0, [](FixtureMessage& m) {
    m.raw_subfields.push_back({9, 0, "abc", 0xFFFFFFFFu});
  });
  add("Ivan", "All", "head cut short", 0,
      [](FixtureMessage& m) { m.subfield_tail = "\x06\x00\x00\x00\x00"; });
  // The last sender counts: first Ivan then Boris, and the other way round.
  add("Ivan", "All", "two senders", 0, [](FixtureMessage& m) {
    m.extra_subfields.push_back({2, "Boris"});
  });
  add("Boris", "All", "two senders", 0, [](FixtureMessage& m) {
    m.extra_subfields.push_back({2, "Ivan"});
  });
  // The name only in a kludge and the PID: the raw area has it, the field does not.
  add("Boris", "All", "kludge", 0, [](FixtureMessage& m) {
    m.pid = "Ivan's Tosser 1.0";
    m.kludges = {"CHRS: LINUX 2"};
  });
  // A field is taken as its first 255 bytes: a name past them, and one across the 255th.
  add(std::string(260, 'x') + "Ivan", "All", "long name", 0);
  add(std::string(253, 'x') + "Ivan", "All", "name across the cut", 0);
  add(std::string(251, 'x') + "Ivan", "All", "name just within", 0);
  // Look-alike Cyrillic letters (code page 866 EN, IE, ES) fold to the Latin ones.
  add("\x8d\xa5\xe1\x81\xa8\xe2", "All", "\xad\x85\x91 monitor", 0);
  add("No sender", "All", "none", 0, [](FixtureMessage& m) {
    m.standard_subfields = false;
    m.extra_subfields = {{6, "linux only"}};
  });
  add("", "", "", 0, [](FixtureMessage& m) {
    m.standard_subfields = false;
    m.extra_subfields = {{2, "Ivan"}};
  });
  add("Empty", "", "", 0, [](FixtureMessage& m) {
    m.standard_subfields = false;
    m.extra_subfields = {{2, ""}, {3, ""}};
  });
  add("Anna", "All", "at the very end: linux", 0xF0000000u,
      [](FixtureMessage& m) { m.Set(HeaderField::kTxtLen, 0x90000000u); });
  add("Ivan Smirnov", "Ivanova", "Re: zyxel modem firmware and the linux drivers", 1000000000);
}

TEST_F(HeaderJudgeTest, EveryScriptOfHeaderTestsAsTheSteps) {
  JamBuilder b;
  AddTableMessages(b);
  WriteBase(b);
  const std::string sixty_five(65, 'x');
  const char* const scripts[] = {
      "FROM(\"Ivan\")",
      "!FROM(\"Ivan\")",
      "FROM(\"Ivan\")&SUBJ(\"linux\")",
      "SUBJ(\"linux\")|TO(\"ivan\")",
      "!SUBJ(\"linux\")&!TO(\"all\")",
      "TO(\"Ivan\")+\nFROM(\"boris\")",
      "~FROM(\"I*n\")",
      "~SUBJ(\"l?nux\")&!FROM(\"boris\")",
      "~TO(\"*\")",
      "FROM(\"HECBNT\")",
      "SUBJ(\"HEC\")",
      "FROM(\"xIvan\")",
      "FROM(\"Ivan's\")",
      "SUBJ(\"zyxel modem firmware and the linux\")",
      "{\nivan\npetrov\nzyxel\n} W\nFROM(W)|SUBJ(W)",
      "{\nnobody\nwhere\n} W\n!FROM(W)&SUBJ(W)",
      "{\nser*ev\n?van\n} N\n~FROM(N)&!TO(\"All\")",
      "[\n01.01.96 01.01.96\n] D\nDATE(D)",
      "[\n01.01.96 01.01.96\n] D\n!DATE(D)&FROM(\"ivan\")",
      "[\n01:00:00 02:00:00\n] T\nTIME(T)",
      "[\n0 5\n] S\nSIZE(S)&SUBJ(\"two\")",
      "[\n5\n] S\nSIZE(S)",
      "[\n0 5\n] R\nSUBJ(R)|FROM(R)",
      "[\n0 5\n] R\n!SUBJ(R)&FROM(\"Ivan\")",
      "FROM(\"Ivan\")&\nSUBJ(\"linux\")&\nTO(\"all\")",
  };
  for (const char* script : scripts) ExpectSameAsSteps(script);
  ExpectSameAsSteps("SUBJ(\"" + sixty_five + "\")");
}

// Only a script whose every term reads the header has a header form.
TEST(HeaderFormTest, OnlyScriptsOfHeaderTestsHaveOne) {
  const struct {
    const char* script;
    bool header;
  } cases[] = {
      {"FROM(\"a\")&~SUBJ(\"b*\")|TO(\"c\")", true},
      {"[\n1 2\n] R\nDATE(R)|TIME(R)|SIZE(R)", true},
      {"FROM(\"a\")&BODY(\"b\")", false},
      {"FROM(\"a\")|KLUDGE(\"b\")", false},
      {"ORIGIN(\"a\")", false},
      {"[\n1 2\n] R\nQUOTE(R)", false},
      {"[\n1 2\n] R\nLINE(R)", false},
      {"[\n1 2\n] R\nNQSIZE(R)", false},
      {"(\nFROM(ARG)\n) P\nP(\"a\")", false},
      {"FROM(\"a\")|DATE(ARG)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    SearchScript script;
    same_reading::CompileScript(c.script, false, &script);
    EXPECT_EQ(HeaderScript::Of(script.Criteria()) != nullptr, c.header);
  }
  SearchScript by_characters;
  same_reading::CompileScript("FROM(\"a\")", true, &by_characters);
  EXPECT_EQ(HeaderScript::Of(by_characters.Criteria()), nullptr);
}

// Subfield areas of every size up to the largest lie across the ends of the .JHR windows;
// in every order of reading the verdicts are those of the steps.
TEST_F(HeaderJudgeTest, AreasAcrossTheWindowsInEveryOrder) {
  JamBuilder b;
  const int32_t pads[] = {0, 100, 16300, 40, 65000, 7, 30000, 65400, 1, 20000, 5, 16384};
  constexpr int kMessages = 60;
  for (int i = 0; i < kMessages; ++i) {
    FixtureMessage m = Msg(i % 3 == 0 ? "linux " + std::to_string(i) : "other");
    m.from = i % 4 == 0 ? "Ivan " + std::to_string(i) : "Boris";
    // The pattern in the kludge of some: the first stage passes them, the walk decides.
    m.kludges = {std::string(static_cast<size_t>(pads[i % 12]), i % 5 == 0 ? 'I' : 'v') +
                 (i % 7 == 0 ? "ivan" : "")};
    b.Add(m);
  }
  WriteBase(b);
  SearchScript script;
  same_reading::CompileScript("FROM(\"Ivan\")&SUBJ(\"linux\")|!FROM(\"o\")", false, &script);
  ScriptEvaluation evaluation(script.Criteria());
  const HeaderScript& form = *evaluation.HeaderForm();
  JamReader steps, judge;
  ASSERT_TRUE(steps.Open(base_, 16384).ok());
  ASSERT_TRUE(judge.Open(base_, 16384).ok());
  std::vector<int> forward, backward, jumping;
  for (int i = 0; i < kMessages; ++i) {
    forward.push_back(i + 1);
    backward.push_back(kMessages - i);
    jumping.push_back(i * 37 % kMessages + 1);
  }
  for (const std::vector<int>* order : {&forward, &backward, &jumping, &forward}) {
    for (int n : *order) {
      EXPECT_EQ(Name(judge.JudgeHeader(form, n)),
                std::string(Name(StepByStep(steps, evaluation, n))))
          << "message " << n;
    }
  }
  ExpectSameAsSteps("FROM(\"Ivan\")&SUBJ(\"linux\")|!FROM(\"o\")");
}

// A read of the .JHR that fails: the message whose header it holds, and every one after it,
// is left to the steps, which report the failure where the scan meets it.
TEST_F(HeaderJudgeTest, AFailingReadIsLeftToTheSteps) {
  JamBuilder b;
  for (int i = 0; i < 40; ++i) {
    FixtureMessage m = Msg("subject " + std::to_string(i));
    m.from = i == 30 ? "Ivan" : "Boris";
    m.kludges = {std::string(3000, 'k')};
    b.Add(m);
  }
  WriteBase(b);
  SearchScript script;
  same_reading::CompileScript("FROM(\"Ivan\")", false, &script);
  ScriptEvaluation evaluation(script.Criteria());
  const HeaderScript& form = *evaluation.HeaderForm();
  struct Restore {
    ~Restore() { SetFileOps(nullptr); }
  } restore;
  const FailingRead failing({{b.PathOf(JamFile::kJhr), b.SubfieldOffset(20) + 100}});
  JamReader steps, judge, stretch;
  ASSERT_TRUE(steps.Open(base_, 4096).ok());
  ASSERT_TRUE(judge.Open(base_, 4096).ok());
  ASSERT_TRUE(stretch.Open(base_, 4096).ok());
  int32_t first_open = 0;
  for (int32_t n = 1; n <= 40; ++n) {
    const Verdict expected = StepByStep(steps, evaluation, n);
    if (expected == Verdict::kOpen && first_open == 0) first_open = n;
    EXPECT_EQ(Name(judge.JudgeHeader(form, n)), std::string(Name(expected))) << "message " << n;
  }
  EXPECT_GT(first_open, 1);
  EXPECT_LE(first_open, 21);
  EXPECT_FALSE(steps.FileStatus().ok());
  EXPECT_FALSE(judge.FileStatus().ok());
  int32_t read = 0;
  EXPECT_EQ(stretch.JudgeHeaders(form, 1, 1, 40, &read), first_open - 1);
  EXPECT_EQ(read, first_open - 1);
  EXPECT_EQ(stretch.JudgeHeaders(form, first_open, 1, 40, &read), 0);
  EXPECT_FALSE(stretch.FileStatus().ok());
}

// After a stretch the reader positions and reads as before: the message that ended it, and
// any other, reads whole.
TEST_F(HeaderJudgeTest, TheReaderReadsOnAfterAStretch) {
  JamBuilder b;
  AddTableMessages(b);
  Write(b);
  SearchScript script;
  same_reading::CompileScript("SUBJ(\"zyxel\")", false, &script);
  ScriptEvaluation evaluation(script.Criteria());
  JamReader& r = OpenReader();
  ASSERT_TRUE(ReadAt(1));
  r.FindInBodyLiteral(Pattern("text"));  // a stored body for the stretch to let go
  int32_t read = 0;
  const int32_t count = r.MsgCount();
  EXPECT_EQ(r.JudgeHeaders(*evaluation.HeaderForm(), 1, 1, count, &read), count - 1);
  ASSERT_TRUE(ReadAt(count));
  EXPECT_EQ(std::string(r.SubjectText()), "Re: zyxel modem firmware and the linux drivers");
  EXPECT_EQ(r.StoredBody(), "TEXT");
  ASSERT_TRUE(ReadAt(1));
  EXPECT_EQ(std::string(r.FromName()), "Ivan Petrov");
}

}  // namespace
