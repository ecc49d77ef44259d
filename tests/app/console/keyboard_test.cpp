// Splitting terminal bytes into keys: ESC alone cancels, escape sequences are dropped whole.
#include "app/console/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Keys(std::string bytes, bool complete) {
  std::vector<int> keys;
  for (;;) {
    int key = TakeKey(bytes, complete);
    if (key == kKeyNone) break;
    keys.push_back(key);
    if (key == kKeyIncomplete) break;
  }
  return keys;
}

TEST(KeyboardTest, TakeKeyTable) {
  struct Case {
    const char* bytes;
    bool complete;
    std::vector<int> keys;
  } cases[] = {
      {"", true, {}},
      {"a", true, {'a'}},
      {"\x1b", true, {kKeyEscape}},
      {"\x1b", false, {kKeyIncomplete}},
      {"\x1b[A", true, {kKeyDropped}},                     // arrow up
      {"\x1b[15~x", true, {kKeyDropped, 'x'}},             // F5, then a key
      {"\x1b[1;5C\x1b", true, {kKeyDropped, kKeyEscape}},  // Ctrl+Right, then ESC
      {"\x1bOP", true, {kKeyDropped}},                     // F1
      {"\x1bx", true, {kKeyDropped}},                      // Alt+x
      {"\x1b\x1b", true, {kKeyEscape, kKeyEscape}},        // ESC twice
      {"q\x1b", false, {'q', kKeyIncomplete}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Keys(c.bytes, c.complete), c.keys) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyboardTest, IncompleteEscapeWaitsForMore) {
  std::string pending = "\x1b";
  EXPECT_EQ(TakeKey(pending, false), kKeyIncomplete);
  EXPECT_EQ(pending, "\x1b");
  pending += "[B";  // the rest of the sequence arrives
  EXPECT_EQ(TakeKey(pending, true), kKeyDropped);
  EXPECT_TRUE(pending.empty());
}

}  // namespace
