// The fold of Unicode characters and the search classes.
#include "script/unicode_fold.h"

#include <gtest/gtest.h>

namespace {

// Letters fold to their capitals, and signs such as the multiplication sign stay as they are.
// Cyrillic IE, EN, ER, ES and U go to the Latin capitals they look like, and IO goes to E with IE.
// Cyrillic A looks Latin too but stays Cyrillic.
TEST(UnicodeFoldTest, FoldTable) {
  const struct {
    char32_t c, folded;
  } cases[] = {
      {'a', 'A'},       {'Z', 'Z'},         {'#', '#'},   {'1', '1'},   {U'é', U'É'}, {U'É', U'É'},
      {U'ÿ', U'Ÿ'},     {U'ß', U'ß'},       {U'÷', U'÷'}, {U'×', U'×'}, {U'ą', U'Ą'}, {U'ł', U'Ł'},
      {U'ž', U'Ž'},     {U'ı', 'I'},        {U'ſ', 'S'},  {U'ŉ', U'ŉ'}, {U'α', U'Α'}, {U'ω', U'Ω'},
      {U'ς', U'Σ'},     {U'σ', U'Σ'},       {U'ά', U'Ά'}, {U'ώ', U'Ώ'}, {U'ϊ', U'Ϊ'}, {U'ж', U'Ж'},
      {U'Ж', U'Ж'},     {U'я', U'Я'},       {U'ё', 'E'},  {U'Ё', 'E'},  {U'е', 'E'},  {U'Е', 'E'},
      {U'н', 'H'},      {U'Н', 'H'},        {U'р', 'P'},  {U'Р', 'P'},  {U'с', 'C'},  {U'С', 'C'},
      {U'у', 'Y'},      {U'У', 'Y'},        {U'а', U'А'}, {U'і', U'І'}, {U'ї', U'Ї'}, {U'є', U'Є'},
      {U'ґ', U'Ґ'},     {U'ў', U'Ў'},       {U'ы', U'Ы'}, {U'ӏ', U'Ӏ'}, {U'ӂ', U'Ӂ'}, {U'ѣ', U'Ѣ'},
      {0x2500, 0x2500}, {0x1F600, 0x1F600},
  };
  // The casts make a mismatch print as numbers instead of characters.
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(FoldChar(c.c)), static_cast<uint32_t>(c.folded))
        << "U+" << std::hex << static_cast<uint32_t>(c.c);
}

// Folding twice must equal folding once, so that text already folded can be compared with freshly
// folded text. The range takes in the Latin, Greek and Cyrillic letters of the table above.
TEST(UnicodeFoldTest, FoldIsStable) {
  for (char32_t c = 0; c < 0x600; ++c)
    EXPECT_EQ(FoldChar(FoldChar(c)), FoldChar(c)) << std::hex << static_cast<uint32_t>(c);
}

TEST(UnicodeFoldTest, Classes) {
  const struct {
    // Letters are given here as capitals, the form the fold leaves them in. The multiplication
    // sign and U+0483 lie among letters in the code charts but belong to no class, and neither
    // does Greek.
    char32_t c;
    bool digit, blank, latin, cyrillic;
  } cases[] = {
      {'0', true, false, false, false},    {'9', true, false, false, false},
      {' ', false, true, false, false},    {'\t', false, true, false, false},
      {'A', false, false, true, false},    {U'É', false, false, true, false},
      {U'×', false, false, false, false},  {U'Ž', false, false, true, false},
      {U'Ж', false, false, false, true},   {U'Ї', false, false, false, true},
      {0x483, false, false, false, false}, {'#', false, false, false, false},
      {U'Σ', false, false, false, false},  {'_', false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSearchDigit(c.c), c.digit) << static_cast<uint32_t>(c.c);
    EXPECT_EQ(IsSearchBlank(c.c), c.blank) << static_cast<uint32_t>(c.c);
    EXPECT_EQ(IsSearchLatin(c.c), c.latin) << static_cast<uint32_t>(c.c);
    EXPECT_EQ(IsSearchCyrillic(c.c), c.cyrillic) << static_cast<uint32_t>(c.c);
  }
  // The look-alikes fold to Latin letters, so "$" takes them.
  EXPECT_TRUE(IsSearchLatin(FoldChar(U'н')));
  // The same letter must leave the Cyrillic class, or both letter classes would take it.
  EXPECT_FALSE(IsSearchCyrillic(FoldChar(U'н')));
}

}  // namespace
