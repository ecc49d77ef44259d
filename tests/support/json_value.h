// A small JSON reader for the tests: a whole text becomes a value tree that compares by
// content (object keys in any order), so expected output can be written as JSON text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string string;  // UTF-8
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  bool operator==(const JsonValue& o) const;
  bool operator!=(const JsonValue& o) const { return !(*this == o); }
  // The member of an object (a null value when there is none).
  const JsonValue& operator[](const std::string& key) const;
  // Compact JSON text of the value, keys sorted: for failure messages.
  std::string Dump() const;
};

// Parses one JSON text (surrounding blanks allowed); false with *error set when it is not
// well-formed JSON.
bool ParseJson(const std::string& text, JsonValue* out, std::string* error);
// Every line of a JSON Lines text parsed; a line that does not parse fails the test that
// calls it (gtest ADD_FAILURE) and is left out. The text must end with a line end.
std::vector<JsonValue> ParseJsonLines(const std::string& text);
// ParseJson of a text known to be valid (expected values); aborts the test otherwise.
JsonValue Json(const std::string& text);
// JSON Lines with every "seconds" number (the times a run reports) made 0, so that two runs'
// lines compare.
std::string JsonWithoutSeconds(std::string text);
