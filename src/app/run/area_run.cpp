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
  std::vector<ShortStr> lines = {Counted(tally.AreasSearched(), "searched")};
  if (plan.missing > 0) lines.push_back(Counted(plan.missing, "without a base yet skipped"));
  if (!plan.empty.empty()) {
    lines.push_back(Counted(static_cast<int>(plan.empty.size()), "without messages skipped"));
  }
  if (plan.other_formats > 0)
    lines.push_back(Counted(plan.other_formats, "of other formats skipped"));
  if (tally.AreasBroken() > 0) lines.push_back(Counted(tally.AreasBroken(), "not readable"));
  return lines;
}
