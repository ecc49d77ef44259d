// What the fuzz entries share: a scratch folder and the scan of a base with a compiled script.
#pragma once

#include <string>
#include <vector>

#include "jam/base/found_message.h"
#include "jam/base/message_base.h"
#include "jam/results/result_writer.h"
#include "script/search_script.h"

// A folder of this process, made once.
const std::string& FuzzDir();
void WriteFuzzFile(const std::string& path, const void* data, size_t size);
// Compiles the script text; false when it does not compile.
bool CompileFuzzScript(const std::string& text, SearchScript* script);
// Every position of the base evaluated with the script; the matches.
std::vector<FoundMessage> FindAll(MessageBase& base, const SearchScript& script);

// The script every base entry runs: each criterion that reads a message once.
inline constexpr char kFuzzScript[] =
    "BODY(\"a\")|FROM(\"a\")|TO(\"a\")|SUBJ(\"a\")|KLUDGE(\"a\")|ORIGIN(\"a\")|BODY(\"\")\n";
// The selection line the copies start their texts with.
inline constexpr char kFuzzSelected[] = " * Selected\r";
// Writes the matches in the form of mode into path; any failure aborts.
void WriteAllFound(const std::vector<FoundMessage>& found, ResultMode mode,
                   const std::string& path);
