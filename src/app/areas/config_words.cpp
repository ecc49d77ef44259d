// Word helpers of the fidoconfig reader.
#include "app/areas/config_words.h"

// Cuts config text into trimmed pieces, keywords and words, and compares them without regard to
// ASCII case. The functions that give a string_view hand out windows into the caller's text, which
// must outlive them, while UpperAscii and SplitWords make copies. SplitKeyword leaves quotes
// alone; SplitWords removes them.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

std::string_view Unquoted(std::string_view text) {
  // The size test keeps a lone quote, which is both front and back, from passing as a pair.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

void SplitKeyword(std::string_view line, std::string_view* keyword, std::string_view* rest) {
  line = TrimBlanks(line);
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  *keyword = line.substr(0, end);
  *rest = TrimBlanks(line.substr(end));
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) close = text.size();
      words.emplace_back(text.substr(i + 1, close - i - 1));
      // After an unclosed quote this is size + 1, which still ends the loop. Text right after a
      // closing quote starts a new word: "a"b gives a and b.
      i = close + 1;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    words.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}
