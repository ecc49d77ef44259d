/*
 * Turns the values of --charset and --msg-charset into charset pointers and then judges the script
 * against that choice. ChooseCharsets comes first and fills the CharsetChoice that the other two
 * functions read once the script's bytes are there. For a choice made here at most one of those
 * two has something to report: the UTF-8 rule needs an absent user charset, the ASCII rule one
 * that came from "locale".
 */
#include "app/cli/charset_options.h"

#include "app/cli/command_line.h"
#include "script/charset_names.h"
#include "script/utf8_codec.h"

namespace {

// The charset of one option's value, or nullptr with the complaint in *error.
const Charset* Named(const std::string& option, std::string value, std::string* error) {
  // value is overwritten, so the complaint below names the locale's charset and not the word
  // "locale".
  if (value == "locale") value = LocaleCharsetName();
  const std::string canonical = CanonicalCharsetName(value);
  const Charset* charset = canonical.empty() ? nullptr : FindCharset(canonical);
  if (charset == nullptr) *error = "unknown charset '" + value + "' (" + option + ")";
  return charset;
}

// ASCII by what it holds, whatever the locale calls it (ANSI_X3.4-1968, US-ASCII, ...).
bool HoldsAsciiOnly(const Charset& charset) {
  if (charset.kind() != CharsetKind::kSingleByte) return false;
  for (int b = 128; b < 256; ++b) {
    if (charset.ToUnicode(static_cast<uint8_t>(b)) != kBadChar) return false;
  }
  return true;
}

bool AllAscii(const std::string& bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) > 127) return false;
  }
  return true;
}

}  // namespace

const char kUtf8ScriptNote[] = "the script is UTF-8; searching as with --charset=utf-8";

bool ChooseCharsets(const CommandLine& line, CharsetChoice* choice, std::string* error) {
  *choice = CharsetChoice();
  if (line.LongOptionPresent("--charset")) {
    const std::string value = line.LongOptionValue("--charset");
    choice->user = Named("--charset", value, error);
    if (choice->user == nullptr) return false;
    // Named changed only its own copy of value, so this still sees the word the user typed;
    // --charset=US-ASCII leaves the flag false.
    choice->locale_is_ascii = value == "locale" && HoldsAsciiOnly(*choice->user);
  }
  const std::string messages =
      line.LongOptionPresent("--msg-charset") ? line.LongOptionValue("--msg-charset") : "CP866";
  choice->messages = Named("--msg-charset", messages, error);
  return choice->messages != nullptr;
}

const Charset* Utf8ScriptCharset(const SearchScript& script, const CharsetChoice& choice) {
  if (choice.user != nullptr || !ScriptLooksUtf8(script.ReadBytes())) return nullptr;
  return FindCharset("UTF-8");
}

std::string LocaleCharsetProblem(const SearchScript& script, const CharsetChoice& choice) {
  if (!choice.locale_is_ascii || AllAscii(script.ReadBytes())) return {};
  return "the locale's charset is ASCII (is LANG set?); give --charset=NAME";
}
