// What a run over the areas of an area list adds to the run over one base: the reports of
// the areas that cannot be read (on standard error, the run goes on), the count of the areas
// searched, and the console texts that show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/scan/area_plan.h"
#include "lib/short_str.h"
#include "lib/status.h"

class AreaTally {
 public:
  explicit AreaTally(size_t areas) : searched_(areas, false) {}

  // An area whose base cannot be read: reported with its tag, and its code kept when it is
  // the first failure of the run.
  void Broken(const AreaInfo& area, const Status& failure);
  // A read of the base that failed during the scan of the area; the rest of it is skipped.
  void FailedDuringScan(const AreaInfo& area, int code, const std::string& place);
  void Searched(int area) { searched_[static_cast<size_t>(area)] = true; }
  bool IsSearched(int area) const { return searched_[static_cast<size_t>(area)]; }

  int AreasSearched() const;
  int AreasBroken() const { return broken_; }
  // The exit code of the first failure; 0 when there was none.
  int FailureCode() const { return failure_code_; }

 private:
  void Keep(int code);

  std::vector<bool> searched_;
  int broken_ = 0;
  int failure_code_ = 0;
};

// The settings block of an area list run: the number of areas in place of the start message.
std::vector<ShortStr> AreaSettingsBlock(int areas, int32_t step, int32_t count, int mode);
// The lines after "N message(s) found": the areas searched (with the count of each format
// when any is not JAM), then those skipped or not read (each only when there is one).
std::vector<ShortStr> AreaSummaryLines(const AreaPlan& plan, const AreaTally& tally);
// The text of a failure to open a base, as the run over one base prints it, and its code for
// an area run: a file that is there but cannot be opened gets code 5 (access denied), a
// missing one keeps its code (4).
std::string BaseFailureText(const Status& failure, int* code);
