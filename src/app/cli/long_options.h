// GNU long options (--name=value, --name value) and -h. They are taken out of the argument
// list before the "/" options are read, so "/SF --json=x" never takes "--json=x" as the
// script path. Names are case-sensitive and written in full; "--" ends the long options
// (every argument after it goes to the "/" options unread).
#pragma once

#include <string>
#include <vector>

class LongOptions {
 public:
  LongOptions() = default;
  // Takes the long options out of args; Error() tells whether the line was usable.
  explicit LongOptions(const std::vector<std::string>& args);

  // Empty when the line is usable; else the complaint, e.g. "unrecognized option '--foo'".
  const std::string& Error() const { return error_; }
  // The arguments that are not long options, in their order, for the "/" options.
  const std::vector<std::string>& Rest() const { return rest_; }

  // name with its dashes: "--json". -h counts as --help.
  bool Present(const std::string& name) const;
  // The value of the last occurrence; empty when absent or given without one (--areas).
  std::string Value(const std::string& name) const;
  // Every value given, in command-line order (--area=MASK is repeatable).
  std::vector<std::string> Values(const std::string& name) const;

 private:
  struct Given {
    std::string name;
    std::string value;
  };
  void Read(const std::string& arg, const std::vector<std::string>& args, size_t& next);

  std::vector<Given> given_;
  std::vector<std::string> rest_;
  std::string error_;
};
