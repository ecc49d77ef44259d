// The progress bar of the scan: whether it is drawn (--progress=always|never|auto, /NP and
// silent mode) and how it fits a terminal. In a log file or cron mail it would be carriage
// returns and block glyphs, so auto draws it only when the console's stream is a terminal;
// on a terminal narrower than the bar and its text the bar gets fewer cells, as the text
// must stay whole. Where the width is unknown (not a terminal) and on terminals wide enough
// the lines are the program's old bytes exactly.
#pragma once

#include <cstdint>
#include <string>

#include "lib/short_str.h"

enum class ProgressWhen { kAuto, kAlways, kNever };

// The values --progress takes, for the option reader; nullptr ends the list.
extern const char* const kProgressWhenNames[];
// The value of --progress (auto when absent or unknown).
ProgressWhen ProgressWhenOf(const std::string& value);
// Whether the bar is drawn: never with /NP or in silent mode; auto only on a terminal.
bool ShowsProgress(ProgressWhen when, bool no_progress_option, bool silent, bool on_terminal);

// The cells of the bar on a terminal of columns (0: width unknown) for a scan of count
// positions. The text after the bar takes up to 12 columns and the digits of count, the final
// line's " 100%" and blanks 15; a line stays short of the last column, which some terminals
// wrap at.
struct BarLayout {
  int cells = 0;
  int columns = 0;  // the terminal's; 0: unknown, no line is cut
};
BarLayout LayoutForTerminal(int columns, int32_t count);
// The progress and final lines of a layout (bar glyphs still code page 866 bytes).
ShortStr FittedProgressLine(const BarLayout& layout, int32_t count, int32_t done, int32_t found);
ShortStr FittedFinalLine(const BarLayout& layout, int32_t count, int32_t done);

// The bar of one scan on the console: fitted to the terminal at the start and again after
// each change of its size.
class ProgressDisplay {
 public:
  ProgressDisplay(bool on, int32_t count);
  bool on() const { return on_; }
  void Draw(int32_t done, int32_t found);
  void DrawFinal(int32_t done);

 private:
  void FitAgainIfResized();

  bool on_;
  int32_t count_;
  bool terminal_ = false;
  BarLayout layout_;
};
