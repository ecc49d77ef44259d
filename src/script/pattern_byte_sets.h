// The raw bytes each place of a search pattern stands for, for a stage that looks at the text
// before it is folded: a folded pattern byte is the set of bytes that fold to it, a pattern
// character of the UTF-8 search the UTF-8 forms of every character that folds as it does.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/short_str.h"

using RawByteSet = std::bitset<256>;

// For each byte of folded: the bytes b with fold[b] equal to it (fold: 256 entries).
std::vector<RawByteSet> RawByteSetsOf(const ShortStr& folded, const uint8_t* fold);

// For each character of a folded UTF-8 pattern: the UTF-8 forms of the characters whose
// FoldChar is that character (the character itself among them). Empty when a character can
// never be matched by a decoded one (a bad-part mark, or a value past U+10FFFF).
std::vector<std::vector<std::string>> Utf8SpellingsOf(const std::u32string& chars);
