// The charsets of --charset (the user's side) and --msg-charset (messages that declare
// none), checked before anything else of the run.
#pragma once

#include <string>

#include "script/charset_tables.h"
#include "script/search_script.h"

struct CharsetChoice {
  const Charset* user = nullptr;      // nullptr without --charset: the search works on bytes
  const Charset* messages = nullptr;  // --msg-charset, CP866 when not given
};

// The charsets the long options name ("locale" is the locale's codeset). An unknown name
// gives false with the complaint in *error.
bool ChooseCharsets(CharsetChoice* choice, std::string* error);

// Without a user charset, a script whose bytes read as UTF-8 letters gets a warning on
// standard error that suggests --charset=utf-8.
void WarnOfUtf8Script(const SearchScript& script, const CharsetChoice& choice);
