// Charset names: what the user gives (--charset, --msg-charset) and what a message declares
// in its kludge lines. A name is known when iconv converts from it or it is one of the names
// FidoNet software writes; known names are given in one canonical spelling, the key of the
// charset tables.
#pragma once

#include <string>
#include <string_view>

// The canonical name of a charset name, or "" when the name is unknown. FidoNet names:
// +7_FIDO, +7, FIDO7, RUS, IBM866, CP-866 are CP866; LATIN-1, LATIN-2, LATIN-5, LATIN-9 are
// ISO-8859-1, -2, -9, -15 (Latin alphabets 1, 2, 5, 9). Other names go to iconv, case-blind;
// UTF8 is spelt UTF-8. IBMPC is not resolved here (see MessageCharset).
std::string CanonicalCharsetName(std::string_view name);

// The charset of the user's locale: nl_langinfo(CODESET) with LC_CTYPE taken from the
// environment for the call (the program's own LC_CTYPE is put back).
std::string LocaleCharsetName();

// The charset of one message, fed its kludge lines as the reader makes them ("CHRS: CP866 2",
// "CHARSET: KOI8-R", "CODEPAGE: 866"). The first CHRS: or CHARSET: line counts, by its first
// word; its level number is ignored. IBMPC, or no CHRS at all, takes the code page of a
// CODEPAGE: line; IBMPC without one, an unknown name or no declaration at all is the
// fallback (--msg-charset). The bytes of the text are never looked at.
class MessageCharset {
 public:
  void SeeKludge(std::string_view line);
  // Canonical name; fallback must be canonical.
  std::string Result(const std::string& fallback) const;
  // The same kludges seen: the same Result (for callers that keep the last one).
  bool operator==(const MessageCharset& o) const {
    return has_declared_ == o.has_declared_ && has_codepage_ == o.has_codepage_ &&
           declared_ == o.declared_ && codepage_ == o.codepage_;
  }

 private:
  std::string declared_;  // first word of the first CHRS: or CHARSET: line
  std::string codepage_;  // value of the first CODEPAGE: line
  bool has_declared_ = false;
  bool has_codepage_ = false;
};
