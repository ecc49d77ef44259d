// The fan-out of the result output.
#include "jam/results/result_writers.h"

#include <cstring>

// Puts several result writers behind one. Formatting ahead takes two steps: the formatter from
// MakeFormatter packs one share per writer that formats ahead into a single string, and
// WriteFormatted later unpacks it. Shares are matched to writers by position alone, so no writer
// may be added between those steps.
void ResultWriters::BeginArea(const AreaInfo& area) {
  for (auto& w : writers_) w->BeginArea(area);
}

void ResultWriters::EndArea(const AreaInfo& area, const AreaCounts& counts) {
  for (auto& w : writers_) w->EndArea(area, counts);
}

void ResultWriters::Write(const FoundMessage& m, int32_t ordinal) {
  for (auto& w : writers_) w->Write(m, ordinal);
}

namespace {
using ShareSize = uint32_t;

class SharedFormatter final : public MatchFormatter {
 public:
  void Add(std::unique_ptr<MatchFormatter> f) { formatters_.push_back(std::move(f)); }
  void Format(const FoundMessage& m, std::string* out) override {
    for (const auto& f : formatters_) {
      // The share's length is known only after Format has run, so zero bytes hold its place and
      // are overwritten below. A position is kept instead of a pointer because appending can move
      // the string's storage. With out empty and a body of 10 bytes, out ends at 14 and the stored
      // count is 14 - 0 - 4 = 10.
      const size_t at = out->size();
      out->append(sizeof(ShareSize), '\0');
      f->Format(m, out);
      const auto size = static_cast<ShareSize>(out->size() - at - sizeof(ShareSize));
      std::memcpy(&(*out)[at], &size, sizeof size);
    }
  }

 private:
  std::vector<std::unique_ptr<MatchFormatter>> formatters_;
};
}  // namespace

bool ResultWriters::FormatsAhead() const {
  for (const auto& w : writers_) {
    if (w->FormatsAhead()) return true;
  }
  return false;
}

std::unique_ptr<MatchFormatter> ResultWriters::MakeFormatter() const {
  if (!FormatsAhead()) return nullptr;
  auto shared = std::make_unique<SharedFormatter>();
  for (const auto& w : writers_) {
    if (w->FormatsAhead()) shared->Add(w->MakeFormatter());
  }
  return shared;
}

void ResultWriters::WriteFormatted(const FoundMessage& m, int32_t ordinal, std::string_view ready) {
  // A formatter that ran leaves at least a count, even for an empty body, so empty can only mean
  // that nothing was formatted.
  if (ready.empty()) {
    Write(m, ordinal);
    return;
  }
  for (auto& w : writers_) {
    if (!w->FormatsAhead()) {
      w->Write(m, ordinal);
      continue;
    }
    ShareSize size = 0;
    // Copied out because the count may be unaligned: after a first share of 10 bytes, the second
    // count starts at offset 14.
    std::memcpy(&size, ready.data(), sizeof size);
    ready.remove_prefix(sizeof size);
    w->WriteFormatted(m, ordinal, ready.substr(0, size));
    ready.remove_prefix(size);
  }
}

bool ResultWriters::NeedsMessageOnceFormatted() const {
  for (const auto& w : writers_) {
    if (w->NeedsMessageOnceFormatted()) return true;
  }
  return false;
}

void ResultWriters::EndRun(int exit_code) {
  for (auto& w : writers_) w->EndRun(exit_code);
}

const Status& ResultWriters::status() const {
  for (const auto& w : writers_) {
    if (!w->status().ok()) return w->status();
  }
  // A member, since the reference returned has to outlive this call.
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
