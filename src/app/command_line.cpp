// Argument-by-argument option lookup.
#include "app/command_line.h"

#include <cstring>

#include "lib/number_text.h"
#include "lib/string_helpers.h"

namespace {

// Parses the argument list into a map from option name to value and answers lookups by name. The
// constructor puts arguments that begin with no known option into ignored_ and hands the others to
// ReadArgument, which may consume the following argument too. Lookups upper-case the name because
// the map's keys are the table's upper-case spellings. The free functions at the end read one
// shared object, which SetCommandLine must fill first.
CommandLine& Global() {
  static CommandLine line;
  return line;
}

std::string Upper(const std::string& text) {
  return UpCaseStr(ShortStr(text)).str();
}

// One pair of double quotes around a text value is removed; an opening quote without a closing
// one runs to the end.
ShortStr Unquote(const std::string& value) {
  if (value.empty() || value[0] != '"') return ShortStr(value);
  size_t close = value.find('"', 1);
  if (close == std::string::npos) return ShortStr(std::string_view(value).substr(1));
  return ShortStr(std::string_view(value).substr(1, close - 1));
}

}  // namespace

// Compares by prefix, so "/max20" gives the /MAX entry. The first hit wins: a name that begins
// with another name must stand before it in the table.
const CommandLine::Option* CommandLine::MatchOption(const std::string& arg) {
  static const Option kOptions[] = {
      {"/BF", Kind::kText},      {"/SF", Kind::kText},    {"/RI", Kind::kText},
      {"/RF", Kind::kText},      {"/RJ", Kind::kText},    {"/IF", Kind::kText},
      {"/START", Kind::kNumber}, {"/MSG", Kind::kNumber}, {"/MAX", Kind::kNumber},
      {"/BACK", Kind::kFlag},    {"/NH", Kind::kFlag},    {"/NN", Kind::kFlag},
      {"/NK", Kind::kFlag},      {"/NP", Kind::kFlag},    {"/NM", Kind::kFlag},
      {"/NA", Kind::kFlag},
  };
  std::string upper = Upper(arg);
  for (const Option& option : kOptions) {
    if (upper.compare(0, std::strlen(option.name), option.name) == 0) return &option;
  }
  return nullptr;
}

CommandLine::CommandLine(const std::vector<std::string>& args) {
  size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next++];
    if (MatchOption(arg) == nullptr) {
      ignored_.push_back(arg);
    } else {
      ReadArgument(arg, args, next);
    }
  }
}

// Reads one argument that may begin with an option; next indexes the argument after it and is
// advanced when the option takes its value from there.
void CommandLine::ReadArgument(const std::string& arg, const std::vector<std::string>& args,
                               size_t& next) {
  const Option* option = MatchOption(arg);
  if (option == nullptr) return;
  std::string rest = arg.substr(std::strlen(option->name));
  // A repeated option is still parsed and still uses up its value; only the storing is skipped.
  bool first = found_.find(option->name) == found_.end();
  Value value;

  // A value may stand in the next argument, but not if that argument begins with an option: "/SF"
  // followed by "/NH" leaves the text empty.
  if (option->kind != Kind::kFlag && rest.empty() && next < args.size() &&
      MatchOption(args[next]) == nullptr) {
    rest = args[next++];
  }

  std::string after;  // what follows the option's own text, read as the next option
  switch (option->kind) {
    case Kind::kFlag:
      after = rest;
      break;
    case Kind::kNumber: {
      ShortStr cut(rest);
      int used = ReadLeadingNumber(cut.view(), &value.number);
      after = rest.substr(static_cast<size_t>(used));
      break;
    }
    // Text takes the whole rest and leaves after empty, so "/SFa/NH" is the path "a/NH", not two
    // options.
    case Kind::kText:
      value.text = Unquote(rest);
      break;
  }
  if (first) found_[option->name] = value;
  // Options may be run together: "/NH/MAX20" stores /NH, then reads "/MAX20". Each level strips at
  // least a name, so the recursion ends.
  if (!after.empty() && MatchOption(after) != nullptr) {
    ReadArgument(after, args, next);
  }
}

bool CommandLine::OptionPresent(const ShortStr& name) const {
  return found_.count(UpCaseStr(name).str()) != 0;
}

int32_t CommandLine::OptionNumber(const ShortStr& name) const {
  auto it = found_.find(UpCaseStr(name).str());
  return it == found_.end() ? 0 : it->second.number;
}

ShortStr CommandLine::OptionText(const ShortStr& name) const {
  auto it = found_.find(UpCaseStr(name).str());
  return it == found_.end() ? ShortStr() : it->second.text;
}

void SetCommandLine(const CommandLine& line) {
  Global() = line;
}
bool OptionPresent(const ShortStr& name) {
  return Global().OptionPresent(name);
}
int32_t OptionNumber(const ShortStr& name) {
  return Global().OptionNumber(name);
}
ShortStr OptionText(const ShortStr& name) {
  return Global().OptionText(name);
}
