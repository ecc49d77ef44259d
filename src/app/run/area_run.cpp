// Reports and console texts of a run over an area list.
#include "app/run/area_run.h"

#include "app/cli/diagnostics.h"
#include "app/run/failure_report.h"
#include "app/run/run_texts.h"
#include "lib/file_names.h"
#include "lib/string_helpers.h"

namespace {
constexpr int kAccessDenied = 5;

ShortStr Counted(int n, const char* what) {
  return ZeroPad(n, 0) + " area(s) " + what;
}

// "N area(s) searched", and after it the count of each format that has areas searched when
// any is not JAM: ": 2 JAM, 1 Squish, 1 *.MSG".
ShortStr SearchedLine(const AreaPlan& plan, const AreaTally& tally) {
  ShortStr line = Counted(tally.AreasSearched(), "searched");
  static const struct {
    BaseFormat format;
    const char* name;
  } kFormats[] = {
      {BaseFormat::kJam, "JAM"}, {BaseFormat::kSquish, "Squish"}, {BaseFormat::kMsgDir, "*.MSG"}};
  int counts[3] = {0, 0, 0};
  for (size_t k = 0; k < plan.areas.size(); ++k) {
    if (!tally.IsSearched(static_cast<int>(k))) continue;
    for (size_t f = 0; f < 3; ++f) {
      if (plan.areas[k].info.format == kFormats[f].format) ++counts[f];
    }
  }
  if (counts[1] + counts[2] == 0) return line;
  const char* separator = ": ";
  for (size_t f = 0; f < 3; ++f) {
    if (counts[f] == 0) continue;
    line += separator;
    line += ZeroPad(counts[f], 0) + " " + kFormats[f].name;
    separator = ", ";
  }
  return line;
}
}  // namespace

std::string BaseFailureText(const Status& failure, int* code) {
  *code = failure.code() != 0 ? failure.code() : kAccessDenied;
  // An area whose base is there but cannot be opened is told apart from a missing one by its
  // exit code too, as the run over an area list always did.
  if (failure.kind() == Failure::kCantRead) *code = kAccessDenied;
  return FailureText(failure);
}

void AreaTally::Keep(int code) {
  ++broken_;
  if (failure_code_ == 0) failure_code_ = code;
}

void AreaTally::Broken(const AreaInfo& area, const Status& failure) {
  int code = 0;
  const std::string text = BaseFailureText(failure, &code);
  PrintDiagnostic("area " + area.tag + ": " + text + "; area skipped");
  Keep(code);
}

void AreaTally::FailedDuringScan(const AreaInfo& area, int code, const std::string& place) {
  PrintDiagnostic("area " + area.tag + ": " + DosErrorText(code) + " at " + place +
                  "; rest of the area skipped");
  Keep(code);
}

int AreaTally::AreasSearched() const {
  int n = 0;
  for (bool searched : searched_) n += searched ? 1 : 0;
  return n;
}

std::vector<ShortStr> AreaSettingsBlock(int areas, int32_t step, int32_t count, int mode) {
  std::vector<ShortStr> lines = SettingsBlock(1, step, count, mode);
  lines[0] = ShortStr("  Areas                 : ") + ZeroPad(areas, 0);
  return lines;
}

std::vector<ShortStr> AreaSummaryLines(const AreaPlan& plan, const AreaTally& tally) {
  std::vector<ShortStr> lines = {SearchedLine(plan, tally)};
  if (plan.missing > 0) lines.push_back(Counted(plan.missing, "without a base yet skipped"));
  if (!plan.empty.empty()) {
    lines.push_back(Counted(static_cast<int>(plan.empty.size()), "without messages skipped"));
  }
  if (plan.other_formats > 0)
    lines.push_back(Counted(plan.other_formats, "of other formats skipped"));
  if (tally.AreasBroken() > 0) lines.push_back(Counted(tally.AreasBroken(), "not readable"));
  return lines;
}
