// The header form of a script against ScriptEvaluation: random scripts of header tests over
// random header fields decide the same, and MayMatch never rules out a message that matches.
#include "script/header_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "script/script_evaluation.h"
#include "script/search_script.h"
#include "script_test_support.h"

namespace {

using script_test::Compile;
using script_test::FakeMessage;

// Words of the fields and the patterns: a few letters, so that patterns often occur, in both
// cases and with the look-alike Cyrillic EN (141) for H.
std::string RandomText(std::mt19937& rng, int most) {
  static const char kBytes[] = {'a', 'b', 'A', 'B', 'h', 'H', '\x8d', ' '};
  const int n = static_cast<int>(rng() % static_cast<unsigned>(most + 1));
  std::string text;
  for (int k = 0; k < n; ++k) text += kBytes[rng() % sizeof(kBytes)];
  return text;
}

// A script of 1 to 6 terms over the six header keywords, each negated or not, in its
// wildcard form or not, joined by & or |; the sets P0..P2 hold patterns, R0 and R1 ranges.
std::string RandomScript(std::mt19937& rng) {
  std::string script;
  for (int k = 0; k < 3; ++k) {
    script += "{\n";
    const int patterns = 1 + static_cast<int>(rng() % 3);
    for (int p = 0; p < patterns; ++p) {
      std::string word = RandomText(rng, 3);
      if (word.empty() || word[0] == ' ') word = "a" + word;
      if (rng() % 4 == 0) word += "*";
      script += word + "\n";
    }
    script += "} P" + std::to_string(k) + "\n";
  }
  script += "[\n0 100000\n] R0\n[\n50 60\n] R1\n";
  static const char* const kText[] = {"SUBJ", "FROM", "TO"};
  static const char* const kRange[] = {"DATE", "TIME", "SIZE"};
  const int terms = 1 + static_cast<int>(rng() % 6);
  for (int t = 0; t < terms; ++t) {
    if (rng() % 3 == 0) script += "!";
    if (rng() % 4 == 0) script += "~";
    if (rng() % 2 == 0) {
      script += std::string(kText[rng() % 3]) + "(P" + std::to_string(rng() % 3) + ")";
    } else {
      script += std::string(kRange[rng() % 3]) + "(R" + std::to_string(rng() % 2) + ")";
    }
    if (t + 1 < terms) script += rng() % 2 == 0 ? "&" : "|";
  }
  return script + "\n";
}

TEST(HeaderScriptTest, RandomScriptsDecideAsTheEvaluation) {
  std::mt19937 rng(20);
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomScript(rng);
    SCOPED_TRACE(text);
    SearchScript script;
    Compile(script, text);
    ScriptEvaluation evaluation(script.Criteria());
    const HeaderScript* form = evaluation.HeaderForm();
    ASSERT_NE(form, nullptr);
    for (int m = 0; m < 40; ++m) {
      HeaderFields h;
      // Around the bounds of R0 and R1, and signed values below zero.
      static const uint32_t kValues[] = {0, 50, 55, 60, 61, 86400 + 55, 100000, 0xFFFFFFF0u};
      h.written = kValues[rng() % 8];
      h.text_size = kValues[rng() % 8];
      const std::string subject = RandomText(rng, 8), from = RandomText(rng, 8),
                        to = RandomText(rng, 8);
      h.subject = subject;
      h.from = from;
      h.to = to;
      FakeMessage msg;
      msg.day = WrittenDayOf(h.written);
      msg.time = WrittenTimeOf(h.written);
      msg.size = static_cast<int32_t>(h.text_size);
      msg.subject = subject;
      msg.from = from;
      msg.to = to;
      int32_t missed = 0;
      const bool expected = evaluation.Evaluate(msg, &missed) == ScriptEvaluation::kYes;
      ASSERT_EQ(form->Matches(h), expected) << subject << "|" << from << "|" << to;

      // Each text test's own value, for ruling out the false ones.
      std::vector<bool> holds;
      for (const HeaderScript::TextTest& t : form->TextTests()) {
        const std::string& field = t.field == HeaderScript::kSubject ? subject
                                   : t.field == HeaderScript::kFrom  ? from
                                                                     : to;
        holds.push_back(MatchTextField(field, SearchCaseTable.data(),
                                       t.wildcard ? kWildcardMark : t.set->Low, *t.set));
      }
      const uint32_t subsets = 1u << std::min<size_t>(holds.size(), 10);
      for (uint32_t subset = 0; subset < subsets; ++subset) {
        // Ruled out: only false tests, any choice of them.
        const auto ruled_out = [&](int k) {
          return k < 10 && (subset >> k & 1) != 0 && !holds[static_cast<size_t>(k)];
        };
        if (expected) {
          ASSERT_TRUE(form->MayMatch(h, ruled_out)) << "subset " << subset;
        }
      }
      // With every false test ruled out and every true one known not to be, only a match
      // can remain possible when the script has no text test that holds.
      const bool any_true = std::find(holds.begin(), holds.end(), true) != holds.end();
      if (!any_true) {
        EXPECT_EQ(form->MayMatch(h, [](int) { return true; }), expected);
      }
    }
  }
}

// The fields are read as their first 255 bytes, as the evaluation reads them.
TEST(HeaderScriptTest, FieldsAreTheirFirst255Bytes) {
  SearchScript script;
  Compile(script, "FROM(\"xy\")\n");
  const std::unique_ptr<const HeaderScript> form = HeaderScript::Of(script.Criteria());
  ASSERT_NE(form, nullptr);
  const std::string within = std::string(253, 'a') + "xy", across = std::string(254, 'a') + "xy";
  HeaderFields h;
  h.from = within;
  EXPECT_TRUE(form->Matches(h));
  h.from = across;
  EXPECT_FALSE(form->Matches(h));
}

}  // namespace
