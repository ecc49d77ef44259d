// The console texts of a run (settings block, summary, time line) and the two header texts
// handed to the result writers. The lines of the progress bar are the console's
// (app/console/bar_texts.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/calendar.h"
#include "lib/short_str.h"

// 45 horizontal lines, "[ processed by Trawlex v" + version + "]", 3 horizontal lines.
ShortStr ProcessedHeaderText(const ShortStr& version);
// " * Selected by Trawlex v" + version + CR LF: the line put in front of a copied text.
ShortStr SelectedHeaderText(const ShortStr& version);

// The five lines printed before the scan; mode 0 index, 1 text, 2 JAM base, 3 JSON
// (the JSON Lines output alone).
std::vector<ShortStr> SettingsBlock(int32_t start_pos, int32_t step, int32_t count, int mode);
// The line of the settings block of a run with --new, put before "Press ESC": the state file
// whose marks chose the messages to process.
ShortStr NewSettingsLine(const std::string& state_file);
ShortStr SummaryLine(int32_t found);
// "Time : HH:MM:SS" of an elapsed count of seconds; whole days are not shown.
ShortStr TimeLine(UnixSeconds elapsed);
