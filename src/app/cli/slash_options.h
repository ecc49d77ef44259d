// The "/" options of the command line: found argument by argument (a "/" inside a path never
// starts an option), case-blind, first occurrence counts. See the option reference in README.md.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/short_str.h"

class SlashOptions {
 public:
  SlashOptions() = default;
  explicit SlashOptions(const std::vector<std::string>& args);

  bool OptionPresent(const ShortStr& name) const;
  // 0 when absent or when no number follows.
  int32_t OptionNumber(const ShortStr& name) const;
  // Empty when absent.
  ShortStr OptionText(const ShortStr& name) const;
  // The arguments that are neither an option nor an option's value, in their order.
  const std::vector<std::string>& Ignored() const { return ignored_; }
  // Warnings about values read otherwise than they look, in command-line order: a number
  // option whose value holds no number reads as 0, as it always has ("/MAX value 'two' read
  // as 0"; for /MAX=2 the value is '=2').
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // Empty, or the first value of an option that counts which the run must refuse, in
  // command-line order: "/RF value is longer than 255 bytes" (a text value, quotes removed,
  // of more than 255 bytes; OptionText gives it cut), "/START number out of range" (digits
  // beyond the signed 32-bit range; OptionNumber gives the longest leading part that fits).
  const std::string& Problem() const { return problem_; }

 private:
  enum class Kind { kFlag, kNumber, kText };
  struct Option {
    const char* name;
    Kind kind;
  };
  struct Value {
    int32_t number = 0;
    ShortStr text;
  };

  static const Option* MatchOption(const std::string& arg);
  void ReadArgument(const std::string& arg, const std::vector<std::string>& args, size_t& next);
  void NoteProblem(const std::string& text);

  std::map<std::string, Value> found_;
  std::vector<std::string> ignored_;
  std::vector<std::string> warnings_;
  std::string problem_;
};
