// The command line of a run: the long options, then the "/" options of what they leave.
#include "app/cli/command_line.h"

CommandLine::CommandLine(const std::vector<std::string>& args) : long_(args) {
  if (long_.Error().empty()) slash_ = SlashOptions(long_.Rest());
}
