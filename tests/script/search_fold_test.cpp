// The fold of body text against SearchCaseTable: every byte value through the SSE2 fold and
// through the table, and runs of every length and alignment.
#include "script/search_fold.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

void ExpectFoldsAsTheTable(const TextFolder& folder, const uint8_t* table) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const int n = static_cast<int>(rng() % 70);
    std::vector<uint8_t> from(n + 1), out(n + 1, 0xAA);
    // Every other round plain ASCII, which SearchCaseTable folds by a shorter way.
    const unsigned top = round % 2 == 0 ? 256 : 128;
    for (int k = 0; k < n; ++k) from[k] = static_cast<uint8_t>(rng() % top);
    folder.Fold(from.data(), n, out.data());
    for (int k = 0; k < n; ++k) ASSERT_EQ(out[k], table[from[k]]) << "byte " << int(from[k]);
    EXPECT_EQ(out[n], 0xAA);  // nothing written past n
  }
}

// All 256 byte values, in sixteen-byte blocks and at every offset of a block.
void ExpectEveryByteAsTheTable(const TextFolder& folder) {
  for (int shift = 0; shift < 16; ++shift) {
    std::array<uint8_t, 256> from{}, out{};
    for (int k = 0; k < 256; ++k) from[k] = static_cast<uint8_t>(k + shift);
    folder.Fold(from.data(), 256, out.data());
    for (int k = 0; k < 256; ++k) {
      ASSERT_EQ(out[k], SearchCaseTable[from[k]]) << "byte " << int(from[k]);
    }
  }
}

TEST(SearchFoldTest, EveryByteAsTheTableHasIt) {
  const TextFolder usual(SearchCaseTable.data());
#if defined(__SSE2__)
  EXPECT_TRUE(usual.Vectorised());
#endif
  ExpectEveryByteAsTheTable(usual);
  ExpectFoldsAsTheTable(usual, SearchCaseTable.data());

  // A copy of the table is folded through the table: the portable way, the same bytes.
  const std::array<uint8_t, 256> copy = SearchCaseTable;
  const TextFolder portable(copy.data());
  EXPECT_FALSE(portable.Vectorised());
  ExpectEveryByteAsTheTable(portable);
  ExpectFoldsAsTheTable(portable, copy.data());
}

TEST(SearchFoldTest, AnyOtherTableIsFoldedByTheTable) {
  std::array<uint8_t, 256> changed = SearchCaseTable;
  changed['a'] = 'a';
  changed[200] = 7;
  const TextFolder other(changed.data());
  EXPECT_FALSE(other.Vectorised());
  ExpectFoldsAsTheTable(other, changed.data());
}

TEST(SearchFoldTest, FoldForSearchFoldsEveryByteByTheTable) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const ShortStr folded = FoldForSearch(ShortStr(all));
  ASSERT_EQ(folded.size(), 255);
  for (int b = 1; b < 256; ++b) EXPECT_EQ(folded[b - 1], SearchCaseTable[b]) << b;
}

}  // namespace
