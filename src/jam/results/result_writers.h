// ResultWriters: several destinations behind the one writer the run holds (a /RI, /RF or /RJ
// output and the JSON Lines one). Every call goes to each writer in order.
#pragma once

#include <memory>
#include <vector>

#include "jam/results/result_writer.h"

class ResultWriters : public ResultWriter {
 public:
  void Add(std::unique_ptr<ResultWriter> writer) { writers_.push_back(std::move(writer)); }
  bool empty() const { return writers_.empty(); }

  void BeginArea(const AreaInfo& area) override;
  void EndArea(const AreaInfo& area, const AreaCounts& counts) override;
  void Write(const FoundMessage& m, int32_t ordinal) override;
  void EndRun(int exit_code) override;
  // The first failure among the writers, in their order.
  const Status& status() const override;
  bool NeedsWholeMessages() const override {
    for (const auto& w : writers_) {
      if (w->NeedsWholeMessages()) return true;
    }
    return false;
  }
  bool FormatsAhead() const override;
  // Formats for each writer that formats ahead, in their order: each one's bytes after their
  // count (four bytes).
  std::unique_ptr<MatchFormatter> MakeFormatter() const override;
  // Gives each writer that formats ahead its share of ready, the others the message; an
  // empty ready (nothing formatted ahead) is Write.
  void WriteFormatted(const FoundMessage& m, int32_t ordinal, std::string_view ready) override;
  bool NeedsMessageOnceFormatted() const override;
  // Finishes every writer, also after one failed; gives the first failure.
  Status Finish() override;

 private:
  std::vector<std::unique_ptr<ResultWriter>> writers_;
  Status ok_;
};
