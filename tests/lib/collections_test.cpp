// Collections: element order after appends, inserts and deletes across blocks, unset cells,
// shared handles, and the error lines.
#include "lib/collections.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads each element through CGet by index, so a comparison covers both the order and the lookup
// across blocks. An unset or empty cell would show as nothing between two commas.
std::string Contents(const StrCollection& c) {
  std::string out;
  for (int32_t i = 0; i < c.CCount(); ++i) {
    if (i > 0) out += ',';
    out += c.CGet(i).str();
  }
  return out;
}

// Index -1 means append, so the items keep their order. The caller releases the returned
// collection with Done.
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

// An insert shifts the later elements up, but a delete moves the last element into the hole:
// removing index 0 from a,b,c gives c,b. Deleting at an index equal to the count changes nothing
// as long as the collection has elements. In the last row four elements remain and would fit in
// two blocks of 2, yet the emptied third block is still counted.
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

namespace {

// A new block is chained when an append finds the last one full, not when that block fills up: the
// fourth element leaves one block, the fifth makes two, and nine elements take 4 + 4 + 1.
TEST(StrCollectionTest, AppendsFillBlocksThenChainNewOnes) {
  StrCollection c(4);
  for (int i = 0; i < 4; ++i) c.CInsert(-1, std::to_string(i));
  EXPECT_EQ(c.BlockCount(), 1);
  c.CInsert(-1, "4");
  EXPECT_EQ(c.BlockCount(), 2);
  for (int i = 5; i < 9; ++i) c.CInsert(-1, std::to_string(i));
  EXPECT_EQ(c.BlockCount(), 3);
  EXPECT_EQ(Contents(c), "0,1,2,3,4,5,6,7,8");
  c.Done();
}

TEST(StrCollectionTest, UnsetCellsAndReplacedStrings) {
  StrCollection c(2);
  // Reading outside the count, even at -1, is not an error and yields an empty string, whereas a
  // store outside it ends the program.
  EXPECT_EQ(c.CGet(0).str(), "");
  c.CInsert(-1, "a");
  EXPECT_EQ(c.CGet(1).str(), "");
  EXPECT_EQ(c.CGet(-1).str(), "");
  std::string longest(255, 'L');
  EXPECT_TRUE(c.CSet(0, longest));
  EXPECT_EQ(c.CGet(0).str(), longest);
  EXPECT_TRUE(c.CSet(0, ""));
  EXPECT_EQ(c.CGet(0).str(), "");
  // CSet replaces a cell in place, so the count is still 1 after both stores.
  EXPECT_EQ(c.CCount(), 1);
  c.Done();
}

TEST(StrCollectionTest, DeletingDownToOneReleasesTheEmptiedBlock) {
  // Blocks start as [a,b][c]. The first delete moves c to index 0 and empties the second block;
  // the next one moves b there and drops that block.
  StrCollection c = Make(2, {"a", "b", "c"});
  c.CDelete(0);
  EXPECT_EQ(Contents(c), "c,b");
  EXPECT_EQ(c.BlockCount(), 2);  // the emptied last block stays until the next removal
  c.CDelete(0);
  EXPECT_EQ(Contents(c), "b");
  EXPECT_EQ(c.BlockCount(), 1);
  c.CInsert(-1, "d");
  c.CInsert(-1, "e");
  EXPECT_EQ(Contents(c), "b,d,e");
  EXPECT_EQ(c.BlockCount(), 2);
  // Deleting from the highest index down always removes the last element, so nothing moves. The
  // insert that follows shows that a collection emptied this way can be filled again.
  c.CDelete(2);
  c.CDelete(1);
  c.CDelete(0);
  EXPECT_EQ(c.CCount(), 0);
  c.CInsert(-1, "f");
  EXPECT_EQ(Contents(c), "f");
  c.Done();
}

// Every operation against a plain vector that follows the same rules (insert shifts, delete
// moves the last element into the hole), in an order that walks the chain both ways.
TEST(ItemCollectionTest, MatchesAModelUnderMixedOperations) {
  // Block size 1 puts a block boundary at every element, and 16 lets many operations stay inside
  // one block.
  for (int32_t block_size : {1, 2, 3, 16}) {
    ItemCollection<int32_t> c(block_size);
    std::vector<int32_t> model;
    // The fixed seed makes each run repeat the same operations, so a failing block size and step
    // can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
      // The unsigned product wraps modulo 2^32 by definition. The shift drops the low bits, which
      // repeat after short periods in this kind of generator.
      seed = seed * 1103515245u + 12345u;
      return static_cast<int32_t>((seed >> 8) % range);
    };
    for (int step = 0; step < 2000; ++step) {
      int32_t op = next(10);
      int32_t n = static_cast<int32_t>(model.size());
      // An empty model forces an append, so the branches below never draw from a range of 0 or
      // delete from an empty collection.
      if (op < 4 || n == 0) {
        c.CInsert(-1, step);
        model.push_back(step);
      } else if (op < 6) {
        // The range is n + 1 because an insert at the count itself is allowed and acts as an
        // append.
        int32_t i = next(static_cast<uint32_t>(n) + 1);
        c.CInsert(i, step);
        model.insert(model.begin() + i, step);
      } else if (op < 8) {
        int32_t i = next(static_cast<uint32_t>(n));
        c.CDelete(i);
        model[i] = model.back();
        model.pop_back();
      } else {
        int32_t i = next(static_cast<uint32_t>(n));
        c.CSet(i, -step);
        model[i] = -step;
      }
      // The probe at a random index makes the lookup jump forwards and backwards between
      // operations instead of following the last change.
      int32_t probe = model.empty() ? 0 : next(static_cast<uint32_t>(model.size()));
      ASSERT_EQ(c.CCount(), static_cast<int32_t>(model.size())) << block_size << " " << step;
      if (!model.empty()) {
        ASSERT_EQ(c.CGet(probe), model[probe]) << block_size << " " << step;
      }
    }
    for (int32_t i = static_cast<int32_t>(model.size()) - 1; i >= 0; --i) {
      ASSERT_EQ(c.CGet(i), model[i]) << block_size << " " << i;
    }
    // Rounds up to the blocks needed, for example (5 + 2 - 1) / 2 = 3 for five elements in blocks
    // of 2. One more is accepted because an emptied last block stays until the next removal.
    int32_t full = (c.CCount() + block_size - 1) / block_size;
    EXPECT_GE(c.BlockCount(), full);
    EXPECT_LE(c.BlockCount(), full + 1);
    c.Done();
    EXPECT_EQ(c.CCount(), 0);
  }
}

// The default values of zero are what the checks on an unset cell compare against.
struct Record {
  int32_t a = 0;
  int64_t b = 0;
  char name[12] = {};
};

TEST(ItemCollectionTest, ItemPointersAndUnsetCells) {
  ItemCollection<Record> c(8);
  EXPECT_EQ(c.CItemPtr(0), nullptr);
  Record r;
  r.a = 7;
  // This value does not fit in 32 bits, so a copy that cut the element short would be noticed.
  r.b = 1LL << 40;
  c.CInsert(-1, r);
  Record* p = c.CItemPtr(0);
  ASSERT_NE(p, nullptr);
  // The pointer refers to the stored element, not to a copy, so CGet sees the change without a
  // CSet.
  p->a = 9;
  EXPECT_EQ(c.CGet(0).a, 9);
  EXPECT_EQ(c.CGet(0).b, 1LL << 40);
  Record unset = c.CGet(1);
  EXPECT_EQ(unset.a, 0);
  EXPECT_EQ(unset.b, 0);
  EXPECT_EQ(c.CItemPtr(1), nullptr);
  c.Done();
}

// A collection stored by value in another one is the same collection: filled before it is
// stored, read and released through the copy fetched later.
TEST(ItemCollectionTest, CopiesShareTheElements) {
  ItemCollection<ItemCollection<int32_t>> blocks(128);
  for (int32_t b = 0; b < 3; ++b) {
    ItemCollection<int32_t> list(2);
    // List b holds b + 1 values starting at b * 10: list 1 is 10, 11 and list 2 is 20, 21, 22, the
    // latter spread over two blocks.
    for (int32_t i = 0; i <= b; ++i) list.CInsert(-1, b * 10 + i);
    // The local handle goes out of scope after this, yet the elements stay alive until Done is
    // called on some copy.
    blocks.CInsert(-1, list);
  }
  ItemCollection<int32_t> second = blocks.CGet(1);
  EXPECT_EQ(second.CCount(), 2);
  EXPECT_EQ(second.CGet(1), 11);
  EXPECT_EQ(blocks.CGet(2).CGet(2), 22);
  EXPECT_EQ(blocks.CGet(3).CCount(), 0);  // a never-set cell: an empty handle
  second.Done();
  EXPECT_EQ(blocks.CGet(1).CCount(), 0);  // released for every copy
  // The inner lists are released first, while their handles can still be fetched from the outer
  // collection. List 1 gets a second Done here, which must do no harm.
  for (int32_t b = 0; b < blocks.CCount(); ++b) blocks.CGet(b).Done();
  blocks.Done();
}

// A default handle has no block at all, unlike one built with a block size, which starts with one.
// The first insert creates the storage with the default size.
TEST(ItemCollectionTest, DefaultHandleStartsOnFirstInsert) {
  ItemCollection<int32_t> c;
  EXPECT_EQ(c.CCount(), 0);
  EXPECT_EQ(c.BlockCount(), 0);
  c.CInsert(-1, 5);
  EXPECT_EQ(c.CGet(0), 5);
  EXPECT_EQ(c.BlockSize(), ItemCollection<int32_t>::kDefaultBlockSize);
  c.Done();
}

// The error line goes to the console; standard output is sent to where a death test looks.
template <typename F>
void ShowingStdout(F f) {
  // Flushing first sends text already buffered to the old standard output, so it cannot mix with
  // the output to be matched.
  std::fflush(stdout);
  // Death tests match only standard error. The redirection is never undone, which is fine because
  // the statement runs in a child process that exits.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  f();
}

TEST(CollectionDeathTest, ErrorLinesThenRunError211) {
  struct Case {
    int kind;
    int32_t index;
    const char* line;
    const char* place;
  } cases[] = {
      {0, 5, "Access to element 5 via abstract CGet", "CGet"},
      {1, -3, "Access to element -3 via abstract CSet", "CSet"},
      {2, 0, "Cann't delete element 0 from empty collection", "CDelete"},
  };
  for (const Case& c : cases) {
    // The anchors require the two lines to be the whole output, so the texts in the table must
    // match what CError prints to the letter.
    EXPECT_EXIT(
        ShowingStdout([&] { CError(c.kind, c.index); }), ::testing::ExitedWithCode(211),
        std::string("^") + c.line + "\nRuntime error 211 at " + c.place + " of collection\\.\n$");
  }
}

// Deleting from an empty collection reports the collection's own error 211 whatever the index,
// while CSet and CInsert beyond the count stop with range error 201.
TEST(CollectionDeathTest, DeleteFromEmptyAndOutOfRangeStores) {
  EXPECT_EXIT(ShowingStdout([] {
                StrCollection c(4);
                c.CDelete(7);
              }),
              ::testing::ExitedWithCode(211), "Cann't delete element 7 from empty collection\n");
  EXPECT_EXIT(ShowingStdout([] {
                ItemCollection<int32_t> c(4);
                c.CInsert(-1, 1);
                // This delete succeeds and leaves the collection empty, so only the second one
                // fails: emptiness is judged by the count, not by whether elements were ever
                // stored.
                c.CDelete(0);
                c.CDelete(0);
              }),
              ::testing::ExitedWithCode(211), "Cann't delete element 0 from empty collection\n");
  EXPECT_EXIT(ShowingStdout([] {
                ItemCollection<int32_t> c(4);
                c.CSet(0, 1);
              }),
              ::testing::ExitedWithCode(201),
              "Runtime error 201 at CSet of collection element 0\\.");
  EXPECT_EXIT(ShowingStdout([] {
                StrCollection c(4);
                c.CInsert(2, "x");
              }),
              ::testing::ExitedWithCode(201),
              "Runtime error 201 at CInsert of collection element 2\\.");
}

}  // namespace
