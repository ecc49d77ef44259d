// The search fold: what the table makes of the letters of code page 866 (searches are blind
// to case for Latin and Cyrillic), the classes over folded text, and the fold of body text
// against the table: every byte value through the SSE2 fold and through the table, and runs
// of every length and alignment.
#include "script/search_fold.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "script/pattern_search.h"

namespace {

// Code page 866 bytes of a UTF-8 text of ASCII and the Russian letters.
std::string Cp866(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const int u = ((c & 0x1F) << 6) | (static_cast<uint8_t>(utf8[++i]) & 0x3F);
    int b = 0;
    if (u == 0x401) {
      b = 240;  // capital IO
    } else if (u == 0x451) {
      b = 241;  // small IO
    } else if (u >= 0x410 && u <= 0x43F) {
      b = 128 + (u - 0x410);  // capitals, then small A to PE
    } else if (u >= 0x440 && u <= 0x44F) {
      b = 224 + (u - 0x440);  // small ER to YA
    } else {
      ADD_FAILURE() << "no code page 866 byte for U+" << std::hex << u;
    }
    out += static_cast<char>(b);
  }
  return out;
}

bool Finds(const std::string& pattern, const std::string& text, bool classed = false) {
  const SearchPattern p = CompilePattern(FoldForSearch(pattern));
  const ShortStr folded = FoldForSearch(text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(folded.data());
  SearchState s{};
  return (classed ? FindClassed(p, s, bytes, folded.size())
                  : FindPlain(p, s, bytes, folded.size())) != -1;
}

TEST(SearchFoldTest, TheFoldOfTheLetters) {
  struct Case {
    int byte, folded;
  } cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {160, 128}, {175, 143}, {239, 159}, {128, 128},
      {141, 'H'}, {173, 'H'}, {133, 'E'}, {165, 'E'}, {144, 'P'}, {224, 'P'}, {145, 'C'},
      {225, 'C'}, {147, 'Y'}, {227, 'Y'}, {240, 240}, {241, 240}, {242, 242}, {243, 242},
      {244, 244}, {245, 244}, {246, 246}, {247, 246}, {176, 176}, {223, 223}, {248, 248},
      {'@', '@'}, {'[', '['}, {'{', '{'}, {0, 0},     {255, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchCaseTable[c.byte], c.folded) << c.byte;
  EXPECT_EQ(UpperTable[241], 241);  // names and keywords keep the upper case of before
  EXPECT_EQ(UpperTable[173], 141);
}

TEST(SearchFoldTest, SearchesAreBlindToCase) {
  struct Case {
    const char* pattern;
    const char* text;
    bool found;
  } cases[] = {
      {"сеть", "Сеть работает", true},
      {"СЕТЬ", "сеть работает", true},
      {"снова", "Снова", true},
      {"СНОВА", "Снова", true},
      {"сергей", "Сергей Иванов", true},
      {"СЕРГЕЙ ИВАНОВ", "сергей иванов", true},
      {"ёлка", "Ёлка", true},
      {"ЁЛКА", "ёлка", true},
      {"Рус", "РУС", true},
      {"уже", "УЖЕ", true},
      {"HEP", "нер", true},  // Latin letters find the Cyrillic ones that look alike
      {"нер", "HEP", true},
      {"Ivan", "Иван", false},  // a Cyrillic letter that looks like no Latin one
      {"сеть", "сот", false},
      {"ель", "ёль", false},  // IE is not IO
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Finds(Cp866(c.pattern), Cp866(c.text)), c.found) << c.pattern << " in " << c.text;
  }
  // The small letters after small IO (Ukrainian and Belarusian) find their capitals.
  for (int small = 243; small <= 247; small += 2) {
    EXPECT_TRUE(Finds(std::string(1, static_cast<char>(small)),
                      std::string(1, static_cast<char>(small - 1))))
        << small;
  }
}

// "&" takes every Cyrillic letter but the five look-alikes, in either case, and "$" every
// Latin letter and the five look-alikes: the classes hold for the folded text.
TEST(SearchFoldTest, TheClassesOverFoldedLetters) {
  auto is_look_alike = [](int b) {
    for (int l : {141, 173, 133, 165, 144, 224, 145, 225, 147, 227})
      if (b == l) return true;
    return false;
  };
  for (int b = 1; b < 256; ++b) {
    const bool latin = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    const bool cyrillic = (b >= 128 && b <= 175) || (b >= 224 && b <= 247);
    const std::string text(1, static_cast<char>(b));
    // (A class character also takes itself.)
    EXPECT_EQ(Finds("&", text, true), (cyrillic && !is_look_alike(b)) || b == '&') << b;
    EXPECT_EQ(Finds("$", text, true), latin || is_look_alike(b) || b == '$') << b;
  }
  struct Case {
    const char* pattern;
    const char* text;
    bool found;
  } cases[] = {
      {"$&$", "сыр", true}, {"$&$", "СЫР", true},  {"&&", "Ёж", true},   {"&&", "ёЖ", true},
      {"&", "Нес", false},  {"$$$", "нос", false}, {"$$$", "НеР", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Finds(c.pattern, Cp866(c.text), true), c.found) << c.pattern << " in " << c.text;
  }
}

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

  // The portable way, byte by byte through the table: the same bytes.
  const TextFolder portable(SearchCaseTable.data(), /*vectorise=*/false);
  EXPECT_FALSE(portable.Vectorised());
  ExpectEveryByteAsTheTable(portable);
  ExpectFoldsAsTheTable(portable, SearchCaseTable.data());
}

// A table that differs from SearchCaseTable in a few entries (a charset's fold classes close
// to code page 866) is folded sixteen bytes at a time with those entries put in; one that
// differs in many, byte by byte. Either way every byte comes out as the table has it, also
// where a changed entry's output is another changed entry's input.
TEST(SearchFoldTest, AnyOtherTableIsFoldedByTheTable) {
  std::array<uint8_t, 256> few = SearchCaseTable;
  few['a'] = 'a';
  few[200] = 7;
  few[7] = 200;
  few[241] = 'E';
  const TextFolder close(few.data());
#if defined(__SSE2__)
  EXPECT_TRUE(close.Vectorised());
#endif
  ExpectFoldsAsTheTable(close, few.data());
  std::array<uint8_t, 256> many = SearchCaseTable;
  for (int b = 128; b < 128 + 3 * TextFolder::kMaxExceptions; ++b)
    many[b] = static_cast<uint8_t>(b ^ 1);
  const TextFolder far(many.data());
  EXPECT_FALSE(far.Vectorised());
  ExpectFoldsAsTheTable(far, many.data());
}

TEST(SearchFoldTest, FoldForSearchFoldsEveryByteByTheTable) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const ShortStr folded = FoldForSearch(ShortStr(all));
  ASSERT_EQ(folded.size(), 255);
  for (int b = 1; b < 256; ++b) EXPECT_EQ(folded[b - 1], SearchCaseTable[b]) << b;
}

}  // namespace
