// StrNode lists: appending, walking, texts and freeing.
#include "lib/str_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds StrNode lists with AppendStr, which puts the first node into the caller's null head, and
// reads them back with calls that accept a null node. FreeStrList frees from the given node onward
// and nulls the pointer passed to it.
TEST(StrListTest, AppendWalkAndFree) {
  StrNode* head = nullptr;
  EXPECT_EQ(LastNode(head), nullptr);
  EXPECT_EQ(NextNode(head), nullptr);
  EXPECT_EQ(NodeText(head).str(), "");
  AppendStr(head, "\x01MSGID: 2:5020/1 1234");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(LastNode(head), head);
  AppendStr(head, "");
  AppendStr(head, std::string(255, 'k'));
  StrNode* second = NextNode(head);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->prev, head);
  EXPECT_EQ(NodeText(head).str(), "\x01MSGID: 2:5020/1 1234");
  EXPECT_EQ(NodeText(second).str(), "");
  EXPECT_EQ(NodeText(LastNode(head)).str(), std::string(255, 'k'));
  EXPECT_EQ(NextNode(LastNode(head)), nullptr);
  StrNode bare;
  EXPECT_EQ(NodeText(&bare).str(), "");
  FreeStrList(head);
  EXPECT_EQ(head, nullptr);
}

TEST(StrListTest, FreeingFromTheMiddleKeepsTheFront) {
  StrNode* head = nullptr;
  for (const char* s : {"a", "b", "c"}) AppendStr(head, s);
  StrNode* rest = NextNode(head);
  FreeStrList(rest);
  // Freeing from "b" must also clear the link in "a", or the next append would walk into freed
  // nodes.
  EXPECT_EQ(NextNode(head), nullptr);
  AppendStr(head, "d");
  EXPECT_EQ(NodeText(NextNode(head)).str(), "d");
  FreeStrList(head);
}

}  // namespace
