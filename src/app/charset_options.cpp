/*
 * Turns the two charset options into the table pointers the run works with. Each name goes through
 * one lookup, and the first name that has no table ends the choice with a complaint for the
 * caller. Whether a script is tested for UTF-8 letters then depends on the user pointer of that
 * choice.
 */
#include "app/charset_options.h"

#include "app/diagnostics.h"
#include "app/long_options.h"
#include "script/charset_names.h"
#include "script/utf8_codec.h"

namespace {

// The charset of one option's value, or nullptr with the complaint in *error.
const Charset* Named(const std::string& option, std::string value, std::string* error) {
  if (value == "locale") value = LocaleCharsetName();
  const std::string canonical = CanonicalCharsetName(value);
  const Charset* charset = canonical.empty() ? nullptr : FindCharset(canonical);
  if (charset == nullptr) *error = "unknown charset '" + value + "' (" + option + ")";
  return charset;
}

}  // namespace

bool ChooseCharsets(CharsetChoice* choice, std::string* error) {
  *choice = CharsetChoice();
  // An unknown --charset returns before the message charset is looked up, so the complaint about
  // it is not overwritten.
  if (LongOptionPresent("--charset")) {
    choice->user = Named("--charset", LongOptionValue("--charset"), error);
    if (choice->user == nullptr) return false;
  }
  const std::string messages =
      LongOptionPresent("--msg-charset") ? LongOptionValue("--msg-charset") : "CP866";
  choice->messages = Named("--msg-charset", messages, error);
  return choice->messages != nullptr;
}

void WarnOfUtf8Script(const SearchScript& script, const CharsetChoice& choice) {
  if (choice.user != nullptr || !ScriptLooksUtf8(script.ReadBytes())) return;
  PrintDiagnostic(
      "warning: the script looks like UTF-8, but without --charset it is read as code page "
      "866 bytes; try --charset=utf-8");
}
