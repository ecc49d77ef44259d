// The console texts of a run (settings block, progress and final lines, summary, time line)
// and the two header texts handed to the result writers. Bar glyphs stay code page 866 bytes
// here; bar_glyphs.h turns them into UTF-8 for a terminal that wants it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/calendar.h"
#include "lib/short_str.h"

constexpr unsigned char kBarEmpty = 176;  // light shade
constexpr unsigned char kBarFull = 219;   // full block
constexpr int kBarWidth = 60;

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
// CR, the bar of done out of count, the percentage and the found count; no line end. The bar
// has kBarWidth cells but on a narrow terminal (progress_display.h).
ShortStr ProgressLine(int32_t count, int32_t done, int32_t found, int cells = kBarWidth);
// CR, the bar, " 100%" and ten blanks (the width of what they wipe); no line end.
ShortStr FinalLine(int32_t count, int32_t done, int cells = kBarWidth, int blanks = 10);
ShortStr SummaryLine(int32_t found);
// "Time : HH:MM:SS" of an elapsed count of seconds; whole days are not shown.
ShortStr TimeLine(UnixSeconds elapsed);
