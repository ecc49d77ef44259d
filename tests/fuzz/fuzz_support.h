// What the fuzz entries share: a scratch folder and the scan of a base with a compiled script.
#pragma once

#include <string>
#include <vector>

#include "jam/found_message.h"
#include "jam/jam_reader.h"
#include "script/search_script.h"

// A folder of this process, made once.
const std::string& FuzzDir();
void WriteFuzzFile(const std::string& path, const void* data, size_t size);
// Compiles the script text; false when it does not compile.
bool CompileFuzzScript(const std::string& text, SearchScript* script);
// Every position of the base evaluated with the script; the matches.
std::vector<FoundMessage> FindAll(JamReader& base, const SearchScript& script);
