// The lines of a fidoconfig that are in effect, with its own directives already carried out:
// comments removed, continued lines joined, include followed, set and [NAME] applied, the
// if-blocks decided and CommentChar obeyed. What remains (every other keyword, the areas
// among them) goes to the caller with the place it came from.
#pragma once

#include <string>
#include <vector>

#include "app/areas/text_lines.h"
#include "lib/status.h"

struct ConfigLine {
  std::string text;  // expanded, without comment, trimmed; begins with its keyword
  std::string file;
  int line = 0;  // first physical line of it, 1-based
};

// The DOS-style code of the include-loop failure (invalid parameter: the include line names
// a file that is already being read).
constexpr int kIncludeLoopCode = 87;

// Failures: the main file or an include that cannot be read (Failure::kRunError with the code
// of ReadTextLines, at "Open of file <name>"), and a file that includes itself, directly or
// through others (Failure::kRunError, kIncludeLoopCode, at "Include of file <name> within
// itself (<including file>:<line>)"). Warnings start with "trawlex: <file>:<line>: ".
// A line holding a backquote (command substitution) is never run: it is skipped with a
// warning, and an if / elseif holding one counts as false.
// main_lines (when given) are the main file's lines as read already, with its identity: a
// file that can be read only once (a pipe, <(...)) is not read a second time.
Status ReadFidoconfigLines(const std::string& path, std::vector<ConfigLine>* out,
                           std::vector<std::string>* warnings,
                           const std::vector<std::string>* main_lines = nullptr,
                           const FileIdentity& main_identity = FileIdentity());
