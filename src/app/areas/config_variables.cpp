// Set variables and [NAME] expansion of a fidoconfig.
#include "app/areas/config_variables.h"

#include <cstdlib>

#include "app/areas/config_words.h"

// Holds the values set so far under upper-case names and falls back to the process environment for
// a name not among them. Expansion copies a line piece by piece and looks up each bracketed name
// through Value, so its result depends on the sets made before the call.
ConfigVariables::ConfigVariables() {
  set_["OS"] = "UNIX";
  set_["MODULE"] = "trawlex";
}

bool ConfigVariables::Set(std::string_view assignment) {
  size_t equals = assignment.find('=');
  // Without an equals sign, substr up to npos takes the whole text as the name.
  std::string_view name = TrimBlanks(assignment.substr(0, equals));
  if (name.empty()) return false;
  std::string_view value;
  if (equals != std::string_view::npos) value = Unquoted(TrimBlanks(assignment.substr(equals + 1)));
  set_[UpperAscii(name)] = std::string(value);
  return true;
}

bool ConfigVariables::Defined(const std::string& name) const {
  // The environment is asked for the name as written; only set names ignore case.
  return set_.count(UpperAscii(name)) != 0 || std::getenv(name.c_str()) != nullptr;
}

std::string ConfigVariables::Value(const std::string& name) const {
  auto found = set_.find(UpperAscii(name));
  if (found != set_.end()) return found->second;
  const char* env = std::getenv(name.c_str());
  return env != nullptr ? std::string(env) : std::string();
}

std::string ConfigVariables::Expand(std::string_view line) const {
  std::string out;
  (void)ExpandWithin(line, std::string::npos, &out);
  return out;
}

bool ConfigVariables::ExpandWithin(std::string_view line, size_t limit, std::string* out) const {
  out->clear();
  const auto add = [&](std::string_view part) {
    // The size of *out never passes limit, so this subtraction cannot wrap.
    if (part.size() > limit - out->size()) return false;
    out->append(part);
    return true;
  };
  size_t i = 0;
  while (i < line.size()) {
    size_t open = line.find('[', i);
    // The name ends at the first ] after the [, so [A[B] looks up A[B.
    size_t close = open == std::string_view::npos ? open : line.find(']', open + 1);
    if (close == std::string_view::npos) return add(line.substr(i));
    if (!add(line.substr(i, open - i))) return false;
    if (!add(Value(std::string(line.substr(open + 1, close - open - 1))))) return false;
    i = close + 1;
  }
  return true;
}
