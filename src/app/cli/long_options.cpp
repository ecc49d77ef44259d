// Reading of the GNU long options; the wording of the complaints is getopt_long's.
#include "app/cli/long_options.h"

#include "app/console/progress_display.h"

namespace {

// kValue takes its value after "=" or from the next argument, kOptionalValue only after "=".
enum class Takes { kNothing, kValue, kOptionalValue };

struct Known {
  const char* name;
  Takes takes;
  const char* const* choices = nullptr;  // the values allowed, nullptr-ended; any if none
};

// --areas takes its file only as --areas=FILE: a bare --areas means the default config.
const Known kKnown[] = {
    {"--charset", Takes::kValue},
    {"--msg-charset", Takes::kValue},
    {"--areas", Takes::kOptionalValue},
    {"--area", Takes::kValue},
    {"--json", Takes::kValue},
    {"--new", Takes::kValue},
    {"--help", Takes::kNothing},
    {"--version", Takes::kNothing},
    {"--progress", Takes::kValue, kProgressWhenNames},
};

// "'auto', 'always' or 'never'".
std::string ChoiceList(const char* const* choices) {
  std::string list;
  for (const char* const* c = choices; *c != nullptr; ++c) {
    // c[1] looks one name ahead, and the closing nullptr there shows that *c is the last: auto,
    // always, never adds "'auto'", then ", 'always'", then " or 'never'".
    if (!list.empty()) list += c[1] == nullptr ? " or " : ", ";
    list += std::string("'") + *c + "'";
  }
  return list;
}

bool IsChoice(const char* const* choices, const std::string& value) {
  for (const char* const* c = choices; *c != nullptr; ++c) {
    if (value == *c) return true;
  }
  return false;
}

// Names match whole, so "--area" does not find "--areas", and a shortened name counts as unknown.
const Known* FindKnown(const std::string& name) {
  for (const Known& known : kKnown) {
    if (name == known.name) return &known;
  }
  return nullptr;
}

bool IsLongOption(const std::string& arg) {
  return arg.size() > 2 && arg.compare(0, 2, "--") == 0;
}

}  // namespace

LongOptions::LongOptions(const std::vector<std::string>& args) {
  size_t next = 0;
  // The first complaint ends the loop, so the arguments behind it reach neither given_ nor rest_.
  while (next < args.size() && error_.empty()) {
    const std::string& arg = args[next++];
    if (arg == "--") {
      rest_.insert(rest_.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
      break;
    }
    if (arg == "-h") {
      given_.push_back({"--help", ""});
    } else if (IsLongOption(arg)) {
      Read(arg, args, next);
    } else {
      rest_.push_back(arg);
    }
  }
}

// Reads one "--name[=value]" argument; next indexes the argument after it and is advanced
// when the value is the next argument.
void LongOptions::Read(const std::string& arg, const std::vector<std::string>& args, size_t& next) {
  // Only the first '=' splits, so a value may hold more of them: "--json=a=b" has the value "a=b".
  // Without one, find gives npos and substr takes the whole argument as the name.
  size_t equals = arg.find('=');
  std::string name = arg.substr(0, equals);
  const Known* known = FindKnown(name);
  if (known == nullptr) {
    error_ = "unrecognized option '" + arg + "'";
    return;
  }
  bool inline_value = equals != std::string::npos;
  Given given{name, inline_value ? arg.substr(equals + 1) : std::string()};
  switch (known->takes) {
    case Takes::kNothing:
      if (inline_value) error_ = "option '" + name + "' doesn't allow an argument";
      break;
    case Takes::kValue:
      // "--json=" counts as given with an empty value and does not reach for the next argument.
      if (inline_value) break;
      if (next == args.size()) {
        error_ = "option '" + name + "' requires an argument";
        break;
      }
      // Whatever comes next is taken, even if it looks like an option: "--json --new=x" makes
      // "--new=x" the value of --json.
      given.value = args[next++];
      break;
    case Takes::kOptionalValue:
      break;
  }
  // An earlier complaint must stand: "--progress" as the last argument still has an empty value
  // here, and the check would replace "requires an argument" with "invalid argument ''".
  if (error_.empty() && known->choices != nullptr && !IsChoice(known->choices, given.value)) {
    error_ = "invalid argument '" + given.value + "' for '" + name + "' (valid arguments are " +
             ChoiceList(known->choices) + ")";
  }
  if (error_.empty()) given_.push_back(given);
}

bool LongOptions::Present(const std::string& name) const {
  for (const Given& given : given_) {
    if (given.name == name) return true;
  }
  return false;
}

// An empty result does not tell an absent option from one given without a value, such as a bare
// --areas; Present does.
std::string LongOptions::Value(const std::string& name) const {
  std::vector<std::string> values = Values(name);
  return values.empty() ? std::string() : values.back();
}

std::vector<std::string> LongOptions::Values(const std::string& name) const {
  std::vector<std::string> values;
  for (const Given& given : given_) {
    if (given.name == name) values.push_back(given.value);
  }
  return values;
}
