// Word helpers of the fidoconfig reader: blanks are spaces and tabs, keywords compare
// case-blind (ASCII).
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
std::string_view TrimBlanks(std::string_view text);
std::string UpperAscii(std::string_view text);
bool SameWord(std::string_view a, std::string_view b);  // case-blind
// One pair of double quotes around the whole text removed.
std::string_view Unquoted(std::string_view text);
// The first word and the trimmed rest after it.
void SplitKeyword(std::string_view line, std::string_view* keyword, std::string_view* rest);
// Blank-separated words; a word that starts with '"' runs to the next '"' (or the end) and
// loses its quotes, so -d "Linux talk" gives -d and Linux talk.
std::vector<std::string> SplitWords(std::string_view text);
