// The command line of a run as one value: the GNU long options, taken out of the arguments
// first, and the "/" options read from the arguments left. Built once at the start of the run
// and handed to whatever needs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli/long_options.h"
#include "app/cli/slash_options.h"
#include "lib/short_str.h"

class CommandLine {
 public:
  CommandLine() = default;
  // args: the command line without the program name.
  explicit CommandLine(const std::vector<std::string>& args);

  // The "/" options (see SlashOptions).
  bool OptionPresent(const ShortStr& name) const { return slash_.OptionPresent(name); }
  int32_t OptionNumber(const ShortStr& name) const { return slash_.OptionNumber(name); }
  ShortStr OptionText(const ShortStr& name) const { return slash_.OptionText(name); }

  // The long options (see LongOptions): name with its dashes, "--json".
  bool LongOptionPresent(const std::string& name) const { return long_.Present(name); }
  std::string LongOptionValue(const std::string& name) const { return long_.Value(name); }
  std::vector<std::string> LongOptionValues(const std::string& name) const {
    return long_.Values(name);
  }

  // Empty when the long options are usable; else getopt_long's complaint. The "/" options
  // are then not read.
  const std::string& LongOptionError() const { return long_.Error(); }
  // What the reading of the "/" options noted (see SlashOptions): the arguments ignored, the
  // warnings, and the first value the run must refuse.
  const std::vector<std::string>& Ignored() const { return slash_.Ignored(); }
  const std::vector<std::string>& Warnings() const { return slash_.Warnings(); }
  const std::string& Problem() const { return slash_.Problem(); }

 private:
  LongOptions long_;
  SlashOptions slash_;
};
