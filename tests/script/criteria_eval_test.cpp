// Criteria evaluation against a stand-in message: short cuts (terms not reached are never
// tested), AND before OR, blocks and ARG, negation, the bounds of every range test, the
// wildcard forms and the terms that lack their data set.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/calendar.h"
#include "script/script_evaluation.h"
#include "script/search_script.h"
#include "script_test_support.h"

namespace {

using script_test::Compile;
using script_test::FakeMessage;

// Sets X, Y, Z hold the words X, Y, Z.
const char* const kSets = "{\nx\n} X\n{\ny\n} Y\n{\nz\n} Z\n";

class CriteriaEvalTest : public ::testing::Test {
 protected:
  bool Run(const std::string& script) {
    evaluation_.reset();
    Compile(script_, script);
    evaluation_ = std::make_unique<ScriptEvaluation>(script_.Criteria());
    return Matches();
  }
  // The compiled script once more, against the message as it is now.
  bool Matches() {
    int32_t missed = 0;
    const ScriptEvaluation::Outcome outcome = evaluation_->Evaluate(msg_, &missed);
    EXPECT_NE(outcome, ScriptEvaluation::kArgumentMissed) << TermKeyword(missed);
    return outcome == ScriptEvaluation::kYes;
  }
  SearchScript script_;
  std::unique_ptr<ScriptEvaluation> evaluation_;
  FakeMessage msg_;
};

TEST_F(CriteriaEvalTest, ShortCutsSkipTheBodySearch) {
  msg_.subject = "nothing";
  msg_.body = "y";
  EXPECT_FALSE(Run(std::string(kSets) + "SUBJ(X)&BODY(Y)"));
  EXPECT_EQ(msg_.body_literal_calls, 0);

  msg_.subject = "an x here";
  EXPECT_TRUE(Run(std::string(kSets) + "SUBJ(X)|BODY(Y)"));
  EXPECT_EQ(msg_.body_literal_calls, 0);

  EXPECT_TRUE(Run(std::string(kSets) + "SUBJ(X)&BODY(Y)"));
  EXPECT_EQ(msg_.body_literal_calls, 1);
  EXPECT_EQ(msg_.body_calls, 0);  // plain BODY searches literally
}

TEST_F(CriteriaEvalTest, TermsNotReachedRaiseNothing) {
  msg_.subject = "x";
  EXPECT_FALSE(Run(std::string(kSets) + "SUBJ(Y)&DATE(ARG)&~SUBJ()"));
  EXPECT_TRUE(Run(std::string(kSets) + "SUBJ(X)|DATE(ARG)"));
  // After a false term the rest of its group is skipped, the next group is evaluated.
  EXPECT_TRUE(Run(std::string(kSets) + "SUBJ(Y)&DATE(ARG)&TIME(ARG)|SUBJ(X)"));
  EXPECT_EQ(msg_.from_reads, 0);
  EXPECT_TRUE(Run(std::string(kSets) + "SUBJ(Y)&DATE(ARG)|FROM(X)|SUBJ(X)"));
  EXPECT_EQ(msg_.from_reads, 1);
}

TEST_F(CriteriaEvalTest, AndBindsTighterThanOr) {
  // SUBJ, FROM and TO stand for a, b, c: true when the field holds X.
  for (int bits = 0; bits < 8; ++bits) {
    bool a = bits & 1, b = bits & 2, c = bits & 4;
    msg_.subject = a ? "x" : "-";
    msg_.from = b ? "x" : "-";
    msg_.to = c ? "x" : "-";
    EXPECT_EQ(Run(std::string(kSets) + "SUBJ(X)|FROM(X)&TO(X)"), a || (b && c)) << bits;
    EXPECT_EQ(Run(std::string(kSets) + "SUBJ(X)&FROM(X)|TO(X)"), (a && b) || c) << bits;
    EXPECT_EQ(Run(std::string(kSets) + "SUBJ(X)&\n!FROM(X)+\nTO(X)"), (a && !b) || c) << bits;
    EXPECT_EQ(Run(std::string(kSets) + "!SUBJ(X)&!FROM(X)&!TO(X)"), !a && !b && !c) << bits;
  }
}

TEST_F(CriteriaEvalTest, TrailingAndLeavesTheGroupOpen) {
  msg_.subject = "x";
  EXPECT_TRUE(Run(std::string(kSets) + "SUBJ(X)&"));
  msg_.subject = "y";
  EXPECT_FALSE(Run(std::string(kSets) + "SUBJ(X)&"));
  EXPECT_FALSE(Run(std::string(kSets)));  // an empty main list selects nothing
}

TEST_F(CriteriaEvalTest, BlocksTakeTheirArgument) {
  const std::string party =
      std::string(kSets) +
      "{\nsysop\n\"Sysop of the node\"\n} NAMES\n(\nFROM(ARG)|TO(ARG)\n) PARTY\n";
  msg_.from = "the sysop of the node";
  msg_.to = "All";
  EXPECT_TRUE(Run(party + "PARTY(NAMES)"));
  EXPECT_EQ(msg_.to_reads, 0);
  msg_.from = "Joe";
  EXPECT_FALSE(Run(party + "PARTY(NAMES)"));
  msg_.to = "SysOp";
  EXPECT_TRUE(Run(party + "PARTY(NAMES)"));
  EXPECT_FALSE(Run(party + "!PARTY(NAMES)"));
  EXPECT_FALSE(Run(party + "PARTY(X)"));

  // ARG passes through nested calls; a block called twice with the same argument is
  // tested once per message.
  const std::string nested = party + "(\nPARTY(ARG)&SUBJ(ARG)\n) TOPIC\n";
  msg_.subject = "x and sysop";
  msg_.to_reads = 0;
  EXPECT_TRUE(Run(nested + "TOPIC(NAMES)"));
  EXPECT_FALSE(Run(nested + "TOPIC(X)"));
  msg_.to_reads = 0;
  msg_.subject_reads = 0;
  EXPECT_FALSE(Run(nested + "TOPIC(Z)|TOPIC(Z)|TOPIC(Z)"));
  EXPECT_EQ(msg_.to_reads, 1);
}

TEST_F(CriteriaEvalTest, RangeTestBounds) {
  const std::string sets = std::string(kSets) + "[\n100 200\n] R\n[\n50\n] HALF\n";
  struct Case {
    const char* keyword;
    int32_t FakeMessage::*field;
    int32_t value;
    bool in_r, in_half, in_text;  // with R (100-200), HALF (Low 50) and a text set
  } cases[] = {
      {"DATE", &FakeMessage::day, 99, false, true, true},
      {"DATE", &FakeMessage::day, 100, true, true, true},
      {"DATE", &FakeMessage::day, 200, true, true, true},
      {"DATE", &FakeMessage::day, 201, false, true, true},
      {"DATE", &FakeMessage::day, -1, false, false, false},
      {"TIME", &FakeMessage::time, 100, true, true, true},
      {"TIME", &FakeMessage::time, 201, false, true, true},
      {"SIZE", &FakeMessage::size, 99, false, true, true},
      {"SIZE", &FakeMessage::size, 200, true, true, true},
      {"SIZE", &FakeMessage::size, 2147483647, false, true, true},
      {"NQSIZE", &FakeMessage::nqsize, 100, true, true, true},
      {"NQSIZE", &FakeMessage::nqsize, 201, false, true, true},
      {"NQSIZE", &FakeMessage::nqsize, 49, false, false, true},
      {"QUOTE", &FakeMessage::quote, 100, true, false, false},
      {"QUOTE", &FakeMessage::quote, 50, true, true, false},
      {"QUOTE", &FakeMessage::quote, 51, true, false, false},
      {"QUOTE", &FakeMessage::quote, 0, true, true, true},
      {"QUOTE", &FakeMessage::quote, 101, false, false, false},
      {"LINE", &FakeMessage::run, 99, false, true, true},
      {"LINE", &FakeMessage::run, 100, true, true, true},
      {"LINE", &FakeMessage::run, 4000, true, true, true},
      {"LINE", &FakeMessage::run, 49, false, false, true},
      {"LINE", &FakeMessage::run, -1, false, false, false},
  };
  for (const Case& c : cases) {
    msg_ = FakeMessage();
    msg_.*c.field = c.value;
    std::string k = c.keyword;
    EXPECT_EQ(Run(sets + k + "(R)"), c.in_r) << k << " " << c.value;
    EXPECT_EQ(Run(sets + "~" + k + "(R)"), c.in_r) << "~" << k << " " << c.value;
    EXPECT_EQ(Run(sets + k + "(HALF)"), c.in_half) << k << " " << c.value;
    EXPECT_EQ(Run(sets + k + "(X)"), c.in_text) << k << " " << c.value;
  }
}

TEST_F(CriteriaEvalTest, DateAndTimeRanges) {
  const std::string sets = "[\n01.01.97 31.01.97\n] JANUARY\n[\n17:00:00 8:00:00\n] NIGHT\n";
  DateTimeRec last;
  last.year = 1997;
  last.month = 1;
  last.day = 31;
  msg_.day = DateTimeToSeconds(last);  // written at 23:59:59 on that day
  msg_.time = 23 * 3600 + 59 * 60 + 59;
  EXPECT_TRUE(Run(sets + "DATE(JANUARY)"));
  EXPECT_FALSE(Run(sets + "TIME(NIGHT)"));  // Low above High selects nothing
  msg_.day += 86400;
  EXPECT_FALSE(Run(sets + "DATE(JANUARY)"));
  msg_.time = 3 * 3600;
  EXPECT_FALSE(Run(sets + "TIME(NIGHT)"));
  EXPECT_FALSE(Run(sets + "SUBJ(JANUARY)|~FROM(JANUARY)|BODY(JANUARY)"));  // no patterns
}

TEST_F(CriteriaEvalTest, TextTestsAndTheirWildcardForms) {
  msg_.subject = "Price list";
  EXPECT_FALSE(Run("SUBJ(\"price*list\")"));
  EXPECT_TRUE(Run("~SUBJ(\"price*list\")"));
  EXPECT_TRUE(Run("SUBJ(\"price*list\",w)"));
  EXPECT_FALSE(Run("SUBJ(\"price*list\",)"));
  EXPECT_TRUE(Run("subj(\"ICE L\")"));
  msg_.subject = "1";
  EXPECT_FALSE(Run("~SUBJ(\"#\")"));  // classes belong to the body search only

  msg_.body = "call 555-1234";
  EXPECT_FALSE(Run("BODY(\"###-\")"));
  EXPECT_EQ(msg_.body_literal_calls, 1);
  EXPECT_TRUE(Run("~BODY(\"###-\")"));
  EXPECT_EQ(msg_.body_calls, 1);
  msg_.kludges = "MSGID: 2:5020/1 abc";
  EXPECT_TRUE(Run("KLUDGE(\"msgid\")"));
  EXPECT_EQ(msg_.kludge_literal_calls, 1);
  EXPECT_TRUE(Run("KLUDGE(\"5020/*abc\",1)"));
  EXPECT_EQ(msg_.kludge_calls, 1);

  // Every pattern of a set is tried in order until one is found.
  msg_.to = "Dmitry";
  msg_.body_literal_calls = 0;
  EXPECT_TRUE(Run("{\nbob joe\n\"DMIT\"\nzed\n} NAMES\nTO(NAMES)"));
  EXPECT_TRUE(Run("{\nbob joe\n\"DMIT\"\nzed\n} NAMES\nBODY(NAMES)|TO(NAMES)"));
  EXPECT_EQ(msg_.body_literal_calls, 4);
}

TEST_F(CriteriaEvalTest, FieldsAreFoldedOnce) {
  // Small EN folds to the Latin H on both sides; the origin line comes folded already.
  const std::string small_en = "\xad";
  msg_.origin_folded = FoldForSearch("Station " + small_en + "1").str();
  EXPECT_TRUE(Run("ORIGIN(\"" + small_en + "1\")"));
  EXPECT_TRUE(Run("~ORIGIN(\"st*" + small_en + "\")"));
  msg_.origin_folded = "Station";  // used as stored, not folded again
  EXPECT_FALSE(Run("ORIGIN(\"station\")"));
  msg_.subject = small_en;
  EXPECT_TRUE(Run("SUBJ(\"" + small_en + "\")"));
  EXPECT_TRUE(Run("SUBJ(\"\x8d\")"));  // capital and small EN are both the Latin H
  EXPECT_TRUE(Run("SUBJ(\"h\")"));
  msg_.subject = "\x8d";
  EXPECT_TRUE(Run("SUBJ(\"\xad\")"));
  EXPECT_TRUE(Run("SUBJ(\"h\")"));
  for (const char* ie : {"\xa5", "\x85"}) {  // small and capital IE are E
    msg_.subject = ie;
    EXPECT_TRUE(Run("SUBJ(\"e\")"));
  }
  msg_.subject = "\xa0";  // small A is capital A, not the Latin A
  EXPECT_TRUE(Run("SUBJ(\"\x80\")"));
  EXPECT_FALSE(Run("SUBJ(\"a\")"));
}

TEST_F(CriteriaEvalTest, LongBlockChainsAndRepeatedCalls) {
  // Thousands of blocks, each calling the one before: no native recursion per level.
  std::string chain = "{\nx\n} X\n(\nSUBJ(ARG)\n) B0\n";
  for (int k = 1; k < 5000; ++k) {
    chain += "(\nB" + std::to_string(k - 1) + "(ARG)\n) B" + std::to_string(k) + "\n";
  }
  msg_.subject = "x";
  EXPECT_TRUE(Run(chain + "B4999(X)"));
  msg_.subject = "y";
  EXPECT_FALSE(Run(chain + "B4999(X)"));

  // Every level calls the one below twice: evaluated once per level and message.
  std::string fan = "{\nx\n} X\n(\nSUBJ(ARG)\n) F0\n";
  for (int k = 1; k < 80; ++k) {
    std::string below = "F" + std::to_string(k - 1) + "(ARG)";
    fan += "(\n" + below + "|" + below + "\n) F" + std::to_string(k) + "\n";
  }
  msg_.subject_reads = 0;
  EXPECT_FALSE(Run(fan + "F79(X)"));
  EXPECT_EQ(msg_.subject_reads, 1);
  EXPECT_FALSE(Matches());  // a new message evaluates again
  EXPECT_EQ(msg_.subject_reads, 2);
  msg_.subject = "x";
  EXPECT_TRUE(Matches());
}

// A term without data set ends the evaluation with its code, which names the keyword.
TEST(CriteriaEvalMissedTest, ArgumentMissed) {
  struct Case {
    const char* script;
    int32_t code;
    const char* keyword;
  } cases[] = {
      {"DATE(ARG)", kCodeDate, "DATE"},
      {"~SUBJ()", kCodeSubj + kWildcardOffset, "SUBJ"},
      {"~NQSIZE()", kCodeNqSize + kWildcardOffset, "NQSIZE"},
      {"(\nFROM(ARG)|TO(ARG)\n) PARTY\nPARTY()", kCodeFrom, "FROM"},
      {"(\n~KLUDGE(ARG)\n) K\n(\nK(ARG)\n) OUTER\nOUTER()", kCodeKludge + kWildcardOffset,
       "KLUDGE"},
  };
  for (const Case& c : cases) {
    SearchScript s;
    Compile(s, c.script);
    FakeMessage m;
    ScriptEvaluation evaluation(s.Criteria());
    int32_t missed = 0;
    EXPECT_EQ(evaluation.Evaluate(m, &missed), ScriptEvaluation::kArgumentMissed) << c.script;
    EXPECT_EQ(missed, c.code) << c.script;
    EXPECT_STREQ(TermKeyword(missed), c.keyword) << c.script;
  }
  EXPECT_STREQ(TermKeyword(kFirstBlockCode), "");  // a block code names no keyword
}

}  // namespace
