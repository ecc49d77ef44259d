// Argument-by-argument option lookup.
#include "app/cli/slash_options.h"

#include <cstring>

#include "lib/number_text.h"
#include "lib/string_helpers.h"

namespace {

std::string Upper(const std::string& text) {
  return UpCaseStr(ShortStr(text)).str();
}

// One pair of double quotes around a text value is removed; an opening quote without a closing
// one runs to the end.
std::string_view Unquote(std::string_view value) {
  if (value.empty() || value[0] != '"') return value;
  size_t close = value.find('"', 1);
  if (close == std::string::npos) return value.substr(1);
  return value.substr(1, close - 1);
}

// The length of the number the text begins with as it is written (blanks, a sign, then
// decimal digits, or "$" and hexadecimal digits), whatever its value; 0 when no digit follows.
size_t WrittenNumberLength(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  const size_t digits = i;
  while (i < text.size() &&
         (hex ? HexDigitValue(text[i]) >= 0 : (text[i] >= '0' && text[i] <= '9')))
    ++i;
  return i == digits ? 0 : i;
}

}  // namespace

const SlashOptions::Option* SlashOptions::MatchOption(const std::string& arg) {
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

SlashOptions::SlashOptions(const std::vector<std::string>& args) {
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
void SlashOptions::ReadArgument(const std::string& arg, const std::vector<std::string>& args,
                                size_t& next) {
  const Option* option = MatchOption(arg);
  if (option == nullptr) return;
  std::string rest = arg.substr(std::strlen(option->name));
  bool first = found_.find(option->name) == found_.end();
  Value value;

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
      // Digits beyond the signed 32-bit range are refused, not read in part.
      if (first && static_cast<size_t>(used) < WrittenNumberLength(rest)) {
        NoteProblem(std::string(option->name) + " number out of range");
      } else if (first && used == 0 && !rest.empty()) {
        warnings_.push_back(std::string(option->name) + " value '" + rest + "' read as 0");
      }
      break;
    }
    case Kind::kText: {
      const std::string_view text = Unquote(rest);
      value.text = ShortStr(text);
      // A cut path would name a file the user never named.
      if (first && text.size() > static_cast<size_t>(ShortStr::kMaxLen)) {
        NoteProblem(std::string(option->name) + " value is longer than " +
                    std::to_string(ShortStr::kMaxLen) + " bytes");
      }
      break;
    }
  }
  if (first) found_[option->name] = value;
  if (!after.empty() && MatchOption(after) != nullptr) {
    ReadArgument(after, args, next);
  }
}

void SlashOptions::NoteProblem(const std::string& text) {
  if (problem_.empty()) problem_ = text;
}

bool SlashOptions::OptionPresent(const ShortStr& name) const {
  return found_.count(UpCaseStr(name).str()) != 0;
}

int32_t SlashOptions::OptionNumber(const ShortStr& name) const {
  auto it = found_.find(UpCaseStr(name).str());
  return it == found_.end() ? 0 : it->second.number;
}

ShortStr SlashOptions::OptionText(const ShortStr& name) const {
  auto it = found_.find(UpCaseStr(name).str());
  return it == found_.end() ? ShortStr() : it->second.text;
}
