// Wildcard masks over area tags (and the =~ / !~ tests of a fidoconfig): '*' stands for any
// run of bytes, '?' for one byte, and letters match case-blind (ASCII, as tags are).
#pragma once

#include <string>
#include <string_view>
#include <vector>

bool WildcardMatch(std::string_view mask, std::string_view text);

// The selection of --area=MASK options: a mask starting with '!' leaves the areas it matches
// out; of the others, a tag must match at least one. Without any mask that is not an
// exclusion every area is in, so --area=!BAD* alone means every area but those.
bool AreaSelected(const std::string& tag, const std::vector<std::string>& masks);
// Whether the masks select at least one of the tags.
bool AnyAreaSelected(const std::vector<std::string>& tags, const std::vector<std::string>& masks);
