// The fan-out of the result output.
#include "jam/results/result_writers.h"

void ResultWriters::BeginArea(const AreaInfo& area) {
  for (auto& w : writers_) w->BeginArea(area);
}

void ResultWriters::EndArea(const AreaInfo& area, const AreaCounts& counts) {
  for (auto& w : writers_) w->EndArea(area, counts);
}

void ResultWriters::Write(const FoundMessage& m, int32_t ordinal) {
  for (auto& w : writers_) w->Write(m, ordinal);
}

void ResultWriters::EndRun(int exit_code) {
  for (auto& w : writers_) w->EndRun(exit_code);
}

const Status& ResultWriters::status() const {
  for (const auto& w : writers_) {
    if (!w->status().ok()) return w->status();
  }
  return ok_;
}

Status ResultWriters::Finish() {
  Status first;
  for (auto& w : writers_) {
    Status s = w->Finish();
    if (first.ok() && !s.ok()) first = std::move(s);
  }
  return first;
}
