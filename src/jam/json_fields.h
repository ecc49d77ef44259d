// The pieces of a JSON match event that take some work: texts decoded by the message's
// charset, the attribute names, ISO 8601 dates, subfields and text lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jam/found_message.h"
#include "jam/result_writer.h"
#include "script/charset_tables.h"

// Appends bytes decoded by charset as a JSON string, or {"bytes": "<base64>"} when a byte
// does not decode (or charset is nullptr and a byte is not ASCII).
void AppendJsonText(const Charset* charset, std::string_view bytes, std::string* out);

// The names of the attribute bits set ("local", "private", ...); a bit without a name is
// "bit" and its number (0-based).
std::vector<std::string_view> AttributeNames(uint32_t attribute, std::vector<std::string>* unnamed);

// The offset of a TZUTC kludge ("TZUTC: 0300", "TZUTC: -0500") as "+03:00", "-05:00"; empty
// when there is none or it is not a valid offset.
std::string TzutcOffset(const std::vector<std::string>& kludges);
// "YYYY-MM-DDThh:mm:ss" and the offset; empty for the unset date 0.
std::string IsoDate(uint32_t seconds, const std::string& offset);

// The data of the first subfield of that kind in the stored subfield area; false when none.
bool FindSubfield(const std::vector<uint8_t>& area, uint16_t kind, std::string* data);
// "zone:net/node.point" of an address text ("2:5020/1042", "2:5020/1042.3@fidonet"); the
// text itself when it is not one.
std::string AddressForm(const std::string& text);

// {"start":..,"step":..,"count":..,"mark":..,"rescanned":..}: the range a run with --new
// scans in an area.
void AppendNewRange(const AreaInfo::NewRange& range, std::string* out);

// The lines of a text: a line ends at CR, CR LF or LF; the end of the text ends the last
// line when it has bytes.
std::vector<std::string_view> TextLines(std::string_view text);
// The origin line as stored: the last line of the text that holds "* Origin" (case-blind in
// ASCII); empty view when there is none.
std::string_view StoredOriginLine(const std::vector<std::string_view>& lines);
