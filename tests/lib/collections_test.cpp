// Collections: element order after appends, inserts and deletes across blocks, unset cells,
// shared handles, and the error lines.
#include "lib/collections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Contents(const StrCollection& c) {
  std::string out;
  for (int32_t i = 0; i < c.CCount(); ++i) {
    if (i > 0) out += ',';
    out += c.CGet(i).str();
  }
  return out;
}

StrCollection Make(int32_t block_size, std::vector<const char*> items) {
  StrCollection c(block_size);
  for (const char* s : items) c.CInsert(-1, s);
  return c;
}

TEST(StrCollectionTest, NewCollectionHasOneEmptyBlock) {
  StrCollection c(128);
  EXPECT_EQ(c.CCount(), 0);
  EXPECT_EQ(c.BlockCount(), 1);
  EXPECT_EQ(c.BlockSize(), 128);
}

TEST(StrCollectionTest, InsertAndDeleteOrder) {
  struct Case {
    int32_t block_size;
    std::vector<const char*> start;
    bool insert;
    int32_t index;
    const char* expected;
    int32_t blocks;
  } cases[] = {
      {128, {"a", "b", "c"}, true, 0, "x,a,b,c", 1},
      {2, {"a", "b", "c", "d"}, true, 0, "x,a,b,c,d", 3},
      {2, {"a", "b", "c", "d"}, true, 3, "a,b,c,x,d", 3},
      {2, {"a", "b", "c", "d"}, true, 4, "a,b,c,d,x", 3},
      {1, {"a", "b", "c"}, true, 1, "a,x,b,c", 4},
      {128, {"a", "b", "c"}, false, 0, "c,b", 1},
      {128, {"a", "b", "c"}, false, 2, "a,b", 1},
      {128, {"a", "b", "c"}, false, 3, "a,b,c", 1},
      {2, {"a", "b", "c", "d", "e"}, false, 1, "a,e,c,d", 3},
  };
  for (const Case& k : cases) {
    StrCollection c = Make(k.block_size, k.start);
    if (k.insert) {
      EXPECT_TRUE(c.CInsert(k.index, "x"));
    } else {
      c.CDelete(k.index);
    }
    EXPECT_EQ(Contents(c), k.expected) << "block size " << k.block_size << " index " << k.index;
    EXPECT_EQ(c.BlockCount(), k.blocks) << k.expected;
    c.Done();
  }
}

}  // namespace
