// The console reports of the script: the three lines of a script error, the line of a term
// that lacks its data set, and the halts that print them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/short_str.h"
#include "lib/status.h"
#include "script/script_fault.h"

// "Error (string N) :", the line (shortened to fit a screen of 80 columns around the marked
// stretch), and the carets under the stretch; nothing for a fault that is not reported.
std::vector<ShortStr> ScriptErrorLines(const ScriptFault& fault);
// The line after the report: "trawlex: mine.scr:4: unknown keyword 'FORM'", the script
// named as the user named it (kScriptFromStandardInput for standard input); empty when the
// fault has no reason.
std::string ScriptReasonLine(const ScriptFault& fault, const std::string& script_name);
// How the reason line names a script read from standard input, as grep names that stream.
extern const char kScriptFromStandardInput[];
// "Argument missed in <keyword>" for the code of the term.
ShortStr ArgumentMissedLine(int32_t code);

// For a failed OpenScriptFile or SearchScript::Load: prints the report of status (the
// lines of fault for a script error, then its reason line) on standard error and halts with
// its code.
[[noreturn]] void HaltScriptFailure(const Status& status, const ScriptFault& fault,
                                    const std::string& script_name);
// Prints an empty line and ArgumentMissedLine(code) on standard error, and halts with exit
// code 3.
[[noreturn]] void HaltArgumentMissed(int32_t code);
