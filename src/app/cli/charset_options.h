// The charsets of --charset (the user's side) and --msg-charset (messages that declare
// none), checked before anything else of the run, and the two rules that look at the script
// once it is read: a UTF-8 script without --charset, and --charset=locale in an ASCII locale.
#pragma once

#include <string>

#include "app/cli/command_line.h"
#include "script/charset_tables.h"
#include "script/search_script.h"

struct CharsetChoice {
  const Charset* user = nullptr;      // nullptr without --charset: the search works on bytes
  const Charset* messages = nullptr;  // --msg-charset, CP866 when not given
  // --charset=locale, and the locale's charset holds ASCII only (LANG unset, as under cron).
  bool locale_is_ascii = false;
};

// The charsets the long options name ("locale" is the locale's codeset). An unknown name
// gives false with the complaint in *error.
bool ChooseCharsets(const CommandLine& line, CharsetChoice* choice, std::string* error);

// Without a user charset, a script whose bytes read as UTF-8 letters (every byte above 127
// part of a valid multi-byte sequence of a Cyrillic or Latin-1 letter) is read as with
// --charset=utf-8: the UTF-8 charset then, else nullptr. A code page 866 script holds such
// sequences only where box-drawing characters stand before letters.
const Charset* Utf8ScriptCharset(const SearchScript& script, const CharsetChoice& choice);
// The note that says so (without the program's name).
extern const char kUtf8ScriptNote[];

// The complaint (without the program's name) when --charset=locale named an ASCII locale and
// the lines of the script read hold a byte above 127; empty otherwise.
std::string LocaleCharsetProblem(const SearchScript& script, const CharsetChoice& choice);
