// Where a script failed to compile: the raw data of the error report, which the application
// lays out for the screen.
#pragma once

#include <cstdint>
#include <string>

#include "lib/short_str.h"

struct ScriptFault {
  int32_t line_no = 0;  // 1-based number of the script line
  ShortStr text;        // the line (or the word of a range line) the fault is in
  int start = 1;        // 1-based position of the first marked byte in text
  int length = 0;       // bytes marked
  // What is wrong, in words, for the line that follows the report ("unknown keyword 'FORM'").
  std::string reason;
  // False when a line holds nothing after its leading "&" or "+": the compile fails with
  // exit code 3 and no report at all.
  bool reported = true;
};
