// The variables of a fidoconfig: `set NAME=value` defines one; [NAME] in a line stands for the
// set value, else the environment's, else nothing. Set names are case-blind; OS (UNIX) and
// MODULE (trawlex) are set from the start, as the readers of the format define them for the
// program reading the file. A set never changes this process's environment.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

class ConfigVariables {
 public:
  ConfigVariables();

  // The rest of a set line: NAME=value (one pair of double quotes around the value is
  // removed); NAME alone, or NAME=, sets the empty value. False when there is no name.
  bool Set(std::string_view assignment);
  bool Defined(const std::string& name) const;
  std::string Value(const std::string& name) const;
  // Every [NAME] replaced once (the result is not expanded again); a '[' without a ']'
  // after it stays as it is.
  std::string Expand(std::string_view line) const;
  // The same, false (and *out cut) as soon as the result would pass limit bytes: a variable
  // that doubles itself at each set grows without end.
  bool ExpandWithin(std::string_view line, size_t limit, std::string* out) const;

 private:
  std::map<std::string, std::string> set_;  // by upper-case name
};
