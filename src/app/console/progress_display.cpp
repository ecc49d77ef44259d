// The progress bar's decision and its fit to the terminal; see progress_display.h.
#include "app/console/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "app/console/bar_glyphs.h"
#include "app/console/bar_texts.h"
#include "app/console/console.h"
#include "app/console/stop_signals.h"

namespace {
constexpr int kFinalTextWidth = 15;     // " 100%" and ten blanks
constexpr int kProgressTextWidth = 12;  // " 100%, msg: " before the found count

int DecimalDigits(int32_t n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// The terminal's width in columns, 0 when it does not say.
int ConsoleColumns() {
  winsize size{};
  if (ioctl(ConsoleDescriptor(), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// At most columns - 1 visible columns: the carriage return in front takes none.
ShortStr Cut(ShortStr line, const BarLayout& layout) {
  if (layout.columns > 0 && line.size() > layout.columns) line.Truncate(layout.columns);
  return line;
}
}  // namespace

const char* const kProgressWhenNames[] = {"auto", "always", "never", nullptr};

ProgressWhen ProgressWhenOf(const std::string& value) {
  if (value == "always") return ProgressWhen::kAlways;
  if (value == "never") return ProgressWhen::kNever;
  return ProgressWhen::kAuto;
}

bool ShowsProgress(ProgressWhen when, bool no_progress_option, bool silent, bool on_terminal) {
  if (no_progress_option || silent || when == ProgressWhen::kNever) return false;
  return when == ProgressWhen::kAlways || on_terminal;
}

BarLayout LayoutForTerminal(int columns, int32_t count) {
  BarLayout layout;
  layout.cells = kBarWidth;
  if (columns <= 0) return layout;
  const int text =
      std::max(kFinalTextWidth, kProgressTextWidth + DecimalDigits(std::max(count, 0)));
  const int usable = columns - 1;  // the last column stays free
  layout.columns = columns;
  if (kBarWidth + text > usable) layout.cells = std::max(0, usable - text);
  return layout;
}

ShortStr FittedProgressLine(const BarLayout& layout, int32_t count, int32_t done, int32_t found) {
  return Cut(ProgressLine(count, done, found, layout.cells), layout);
}

ShortStr FittedFinalLine(const BarLayout& layout, int32_t count, int32_t done) {
  if (layout.columns == 0 || layout.cells == kBarWidth) {
    return Cut(FinalLine(count, done), layout);
  }
  // Blanks up to the usable width wipe whatever the progress line left.
  const int blanks = std::max(0, layout.columns - 1 - layout.cells - 5);
  return Cut(FinalLine(count, done, layout.cells, blanks), layout);
}

ProgressDisplay::ProgressDisplay(bool on, int32_t count) : on_(on), count_(count) {
  if (!on_) return;
  terminal_ = isatty(ConsoleDescriptor()) == 1;
  if (terminal_) WatchTerminalSize();
  layout_ = LayoutForTerminal(terminal_ ? ConsoleColumns() : 0, count_);
}

void ProgressDisplay::FitAgainIfResized() {
  if (terminal_ && TakeTerminalResize()) layout_ = LayoutForTerminal(ConsoleColumns(), count_);
}

void ProgressDisplay::Draw(int32_t done, int32_t found) {
  if (!on_) return;
  FitAgainIfResized();
  ConsoleWrite(std::string_view(BarForConsole(FittedProgressLine(layout_, count_, done, found))));
  ConsoleFlush();
}

void ProgressDisplay::DrawFinal(int32_t done) {
  if (!on_) return;
  FitAgainIfResized();
  ConsoleWrite(std::string_view(BarForConsole(FittedFinalLine(layout_, count_, done))));
}
