// The search of a pattern's raw byte sets in a subfield area against a plain folded search:
// areas of every length from 0 to a few hundred bytes (each in a heap block of exactly its
// size, so that a read past its end is caught), patterns at the very start and end, across
// the ends of the vector steps, with look-alike letters and sets of up to eight bytes.
#include "jam/base/header_stage.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "script/pattern_byte_sets.h"
#include "script/search_fold.h"

namespace {

// Whether folded occurs in text, each text byte folded through SearchCaseTable.
bool OccursFolded(const std::vector<uint8_t>& text, const ShortStr& folded) {
  const int m = folded.size();
  for (int i = 0; i + m <= static_cast<int>(text.size()); ++i) {
    int k = 0;
    while (k < m &&
           SearchCaseTable[text[static_cast<size_t>(i + k)]] == static_cast<uint8_t>(folded[k]))
      ++k;
    if (k == m) return true;
  }
  return false;
}

LinearPattern LinearOfFolded(const ShortStr& folded) {
  LinearPattern linear;
  EXPECT_TRUE(
      LinearOf(StagePatternOfBytes(RawByteSetsOf(folded, SearchCaseTable.data())), &linear));
  return linear;
}

TEST(AreaSearchTest, RandomAreasAsAPlainSearch) {
  std::mt19937 rng(3);
  // Bytes that fold alike: h, H and Cyrillic EN, en; e, E and IE, ie; digits; a zero byte.
  static const uint8_t kBytes[] = {'h', 'H', 141, 173, 'e', 'E', 133, 165, 'x', '1', 0, ' '};
  for (int round = 0; round < 3000; ++round) {
    const int m = 1 + static_cast<int>(rng() % 6);
    std::string raw;
    for (int k = 0; k < m; ++k) raw += static_cast<char>(kBytes[rng() % 10]);  // no 0 or blank
    const ShortStr folded = FoldForSearch(ShortStr(raw));
    const LinearPattern linear = LinearOfFolded(folded);
    const AreaSearch search(linear);
    const int n = static_cast<int>(rng() % 300);
    // Exactly n bytes on the heap; mostly blanks and zeros, the pattern's bytes now and then.
    std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(n) + (n == 0 ? 1 : 0)]);
    std::vector<uint8_t> text(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      text[static_cast<size_t>(k)] =
          rng() % 4 == 0 ? kBytes[rng() % 12] : static_cast<uint8_t>(rng() % 2 ? ' ' : 'x');
    }
    // Now and then the pattern spelt out at a chosen place: the start, the end, a step end.
    if (n >= m && rng() % 2 == 0) {
      static const int kPlaces[] = {0, 15, 16, 17, 31, 32, 33, 63, 64};
      int at = rng() % 3 == 0 ? n - m : kPlaces[rng() % 9];
      if (at > n - m) at = n - m;
      for (int k = 0; k < m; ++k) {
        // Any byte that folds to the pattern's.
        std::vector<uint8_t> spellings;
        for (int b = 0; b < 256; ++b)
          if (SearchCaseTable[static_cast<size_t>(b)] == static_cast<uint8_t>(folded[k]))
            spellings.push_back(static_cast<uint8_t>(b));
        text[static_cast<size_t>(at + k)] = spellings[rng() % spellings.size()];
      }
    }
    std::copy(text.begin(), text.end(), block.get());
    const bool expected = OccursFolded(text, folded);
    SCOPED_TRACE(testing::Message() << "pattern " << raw << " length " << n);
    EXPECT_EQ(search.Find(block.get(), n), expected);
    EXPECT_EQ(search.FindBytewise(block.get(), n), expected);
  }
}

// A place whose set is large (a class of many bytes) is not compared by the steps; the
// pattern is still found, by the other place or byte by byte.
TEST(AreaSearchTest, PlacesOfManyBytes) {
  LinearPattern linear;
  linear.length = 3;
  for (int b = 0; b < 256; ++b) linear.masks[b] |= 1;  // any byte first
  linear.masks['q'] |= 2;
  for (int b = '0'; b <= '9'; ++b) linear.masks[b] |= 4;  // ten digits last
  linear.last = 4;
  const AreaSearch search(linear);
  for (int n : {2, 3, 20, 40, 100}) {
    for (int at = 0; at + 3 <= n; at += 7) {
      std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(n)]);
      std::fill(block.get(), block.get() + n, static_cast<uint8_t>('q'));
      block[static_cast<size_t>(at + 2)] = '7';
      EXPECT_TRUE(search.Find(block.get(), n)) << n << " " << at;
      block[static_cast<size_t>(at + 2)] = 'q';
      EXPECT_FALSE(search.Find(block.get(), n)) << n << " " << at;
    }
  }
  LinearPattern all;
  all.length = 1;
  for (int b = 0; b < 256; ++b) all.masks[b] = 1;
  all.last = 1;
  const uint8_t one = 'z';
  EXPECT_TRUE(AreaSearch(all).Find(&one, 1));
  EXPECT_FALSE(AreaSearch(all).Find(&one, 0));
}

}  // namespace
