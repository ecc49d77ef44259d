// Opening a message base by its format, and the format a /BF path names. Everything above
// sees the base only as a MessageBase.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "jam/base/message_base.h"
#include "lib/status.h"

// The reader's format of an area's format (JAM for the formats that hold no base).
BaseFormat BaseFormatOf(AreaFormat format);

// Opens the base at path (a base path without extension; for *.MSG the directory) as format
// holds it, only ever for reading. The failures are those of MessageBase::Open; a format
// that holds no base is Failure::kNotJamBase.
Status OpenMessageBase(AreaFormat format, const std::string& path,
                       const MessageBaseOptions& options, std::unique_ptr<MessageBase>* base);

// What the value of /BF names: a JAM base (any of its files at the base path, the value
// without the extension of one of them), else a Squish area (its .SQD or .SQI), else a
// *.MSG directory. When none is there it is JAM, whose failures the run then reports.
// *base_path gets the base path of the format found.
AreaFormat FindBaseFormat(const std::string& value, std::string* base_path);

// None of the base's files exists yet: the tosser has not made the area.
bool NoBaseYet(AreaFormat format, const std::string& path);
// A base that exists but holds no message any more, which the format refuses to open (a JAM
// base with an empty index); the other formats open an empty area.
bool IsEmptyBase(AreaFormat format, const std::string& path);
// The base's files that exist, for the checks that no result overwrites them. A *.MSG area
// gives none: its messages are protected by their directory (MessageDirectoryOf).
std::vector<std::string> BaseFilesAt(AreaFormat format, const std::string& path);
// Whether the base's files are named in lower case, as Linux software writes them: what a
// destination without files of its own follows.
bool LowerCaseNamesAt(AreaFormat format, const std::string& path);
// The directory whose message files no result may write: that of a *.MSG area, else empty.
std::string MessageDirectoryOf(AreaFormat format, const std::string& path);
