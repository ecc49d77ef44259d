// The fold of body text against the table it stands for, with the usual table (folded many
// bytes at a time) and with a changed one (folded by the table).
#include "jam/text_fold.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lib/string_helpers.h"
#include "script/pattern_search.h"

namespace {

void ExpectFoldsAsTheTable(const TextFolder& folder, const uint8_t* table) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const int n = static_cast<int>(rng() % 70);
    std::vector<uint8_t> from(n + 1), out(n + 1, 0xAA);
    // Every other round plain ASCII, which the usual table folds by a shorter way.
    const unsigned top = round % 2 == 0 ? 256 : 128;
    for (int k = 0; k < n; ++k) from[k] = static_cast<uint8_t>(rng() % top);
    folder.Fold(from.data(), n, out.data());
    for (int k = 0; k < n; ++k) ASSERT_EQ(out[k], table[from[k]]) << "byte " << int(from[k]);
    EXPECT_EQ(out[n], 0xAA);  // nothing written past n
  }
}

TEST(TextFoldTest, EveryByteAsTheTableHasIt) {
  BuildUpperTable();
  BuildSearchCaseTable();
  const TextFolder usual(SearchCaseTable.data());
  EXPECT_TRUE(usual.Vectorised());
  ExpectFoldsAsTheTable(usual, SearchCaseTable.data());

  std::array<uint8_t, 256> changed = SearchCaseTable;
  changed[241] = 240;  // small IO as capital IO: no longer the usual table
  const TextFolder other(changed.data());
  EXPECT_FALSE(other.Vectorised());
  ExpectFoldsAsTheTable(other, changed.data());
  EXPECT_TRUE(TextFolder(SearchCaseTable.data()).Vectorised());
}

}  // namespace
