// Words of a line-based text file that may hold any bytes (paths, area tags): every byte
// outside '!'..'~', and the backslash itself, is written as \xHH, so a field never holds a
// blank, a line end or a byte that is not ASCII, and reads back byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string EscapeField(std::string_view bytes);
// The bytes of an escaped field; false for a lone backslash or a \x without two hex digits.
bool UnescapeField(std::string_view field, std::string* bytes);
// The words of a line split at runs of blanks and tabs.
std::vector<std::string_view> SplitFields(std::string_view line);
