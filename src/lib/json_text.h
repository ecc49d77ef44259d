// Pieces of JSON text: strings (from UTF-8), base64, numbers. Used by the JSON Lines output,
// which builds each line in one string before it writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends utf8 as a JSON string with its quotes; the control characters, the quote and the
// backslash are escaped, everything else is copied (utf8 must be valid UTF-8).
void AppendJsonString(std::string_view utf8, std::string* out);
// Appends the base64 form (RFC 4648, with padding) of the bytes.
void AppendBase64(std::string_view bytes, std::string* out);
void AppendJsonNumber(int64_t value, std::string* out);
