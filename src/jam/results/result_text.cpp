// The index and text forms of the result output, both one file of lines. Every item of the
// text form keeps its line end: a field of up to 255 bytes is written whole, never cut
// together with its label.
#include <utility>

#include "jam/results/export_recoding.h"
#include "jam/results/result_writer.h"
#include "lib/buf_file.h"
#include "lib/calendar.h"
#include "lib/string_helpers.h"

namespace {
constexpr char kLineEnd[] = "\r\n";
constexpr unsigned char kHorizontalLine = 196;
constexpr int kNameWidth = 32;
constexpr int kAddressWidth = 17;
constexpr int kRuleWidth = 77;

ShortStr DateText(uint32_t date_written) {
  DateTimeRec t = SecondsToDateTime(static_cast<UnixSeconds>(date_written));
  return ZeroPad(t.day, 2) + "." + ZeroPad(t.month, 2) + "." + ZeroPad(t.year, 0) + "  " +
         ZeroPad(t.hour, 2) + ":" + ZeroPad(t.minute, 2) + ":" + ZeroPad(t.second, 2);
}

// The part of a text block that does not depend on where its match falls in the scan: from
// the From line on. The writer makes it as it writes, and a formatter on another thread the
// same bytes ahead; each has its own (the recoders keep state).
class BlockBody {
 public:
  explicit BlockBody(const ResultOptions& options)
      : options_(options),
        rule_(RepeatStr(std::string(1, static_cast<char>(kHorizontalLine)), kRuleWidth)) {
    if (options_.user_charset != nullptr) {
      recoding_ = std::make_unique<ExportRecoding>(*options_.user_charset);
      recoded_rule_ = recoding_->Own(rule_.view());
    }
  }

  ExportRecoding* recoding() const { return recoding_.get(); }

  // Writes the body of m's block through out (called with each piece); a long text that could
  // not be read again is the failure returned.
  template <typename Out>
  Status Write(const FoundMessage& m, Out&& out) {
    if (recoding_) return WriteRecoded(m, out);
    const auto line = [&out](const ShortStr& label, const ShortStr& field) {
      out(label.view());
      out(field.view());
      out(std::string_view(kLineEnd));
    };
    if (options_.print_header) {
      out(std::string_view("From : "));
      out(PadRight(ShortStr(m.from), ' ', kNameWidth).view());
      out(PadRight(ShortStr(AddressText(m.address)), ' ', kAddressWidth).view());
      line(ShortStr(), DateText(m.header.DateWritten));
      line("To   : ", ShortStr(m.to));
      line("Subj : ", ShortStr(m.subject));
      line(ShortStr(), rule_);
    }
    if (options_.print_kludges) {
      for (const std::string& kludge : m.kludges) line(".", ShortStr(kludge));
    }
    return ForEachTextPiece(m, [&out](std::string_view piece) { out(piece); });
  }

 private:
  // The body in the user's charset, lines ended by LF.
  template <typename Out>
  Status WriteRecoded(const FoundMessage& m, Out& out) {
    ExportRecoding& r = *recoding_;
    const auto line = [&out](std::string_view label, const std::string& field) {
      out(label);
      out(std::string_view(field));
      out(std::string_view("\n"));
    };
    if (options_.print_header) {
      out(std::string_view("From : "));
      out(std::string_view(r.Column(m.charset, m.from, kNameWidth)));
      out(PadRight(AddressText(m.address), ' ', kAddressWidth).view());
      line("", DateText(m.header.DateWritten).str());
      line("To   : ", r.Field(m.charset, m.to));
      line("Subj : ", r.Field(m.charset, m.subject));
      line("", recoded_rule_);
    }
    if (options_.print_kludges) {
      for (const std::string& kludge : m.kludges) line(".", r.Field(m.charset, kludge));
    }
    if (m.long_text == nullptr) {
      r.WriteText(m.charset, m.text, [&out](std::string_view piece) { out(piece); });
      return Status::Ok();
    }
    ExportRecoding::TextPieces pieces;
    Status read = m.long_text->Read([&](std::string_view piece) {
      out(std::string_view(r.TextPiece(m.charset, piece, &pieces)));
    });
    out(std::string_view(r.TextEnd(m.charset, &pieces)));
    return read;
  }

  const ResultOptions& options_;
  const ShortStr rule_;
  std::unique_ptr<ExportRecoding> recoding_;
  std::string recoded_rule_;
};

class BlockFormatter final : public MatchFormatter {
 public:
  explicit BlockFormatter(const ResultOptions& options) : options_(options), body_(options_) {}
  void Format(const FoundMessage& m, std::string* out) override {
    (void)body_.Write(m, [out](std::string_view piece) { out->append(piece); });
  }

 private:
  const ResultOptions options_;
  BlockBody body_;
};

class LineWriter : public ResultWriter {
 public:
  LineWriter(const ResultOptions& options, std::unique_ptr<BufFile> file)
      : options_(options), out_(std::move(file)), body_(options_) {
    if (ExportRecoding* r = body_.recoding()) {
      // The program's own top line, the same in every block: recoded once.
      recoded_top_ = r->Own(options_.header_text.view());
    }
  }
  ~LineWriter() override { (void)Finish(); }

  // The tag of an area list's area goes into every line and block; the base of /BF has none,
  // so its results stay as they have always been.
  void BeginArea(const AreaInfo& area) override {
    tag_ = area.tag;
    if (ExportRecoding* r = body_.recoding()) recoded_tag_ = r->Own(tag_);
  }

  void Write(const FoundMessage& m, int32_t ordinal) override {
    if (options_.mode == kResultIndex) {
      WriteIndexLine(m);
      return;
    }
    WriteBlockHead(m, ordinal);
    BufFile& out = *out_;
    KeepTextFailure(body_.Write(m, [&out](std::string_view piece) { out.Write(piece); }));
  }
  bool FormatsAhead() const override { return options_.mode == kResultText; }
  std::unique_ptr<MatchFormatter> MakeFormatter() const override {
    return std::make_unique<BlockFormatter>(options_);
  }
  void WriteFormatted(const FoundMessage& m, int32_t ordinal, std::string_view ready) override {
    WriteBlockHead(m, ordinal);
    out_->Write(ready);
  }
  bool NeedsMessageOnceFormatted() const override { return false; }
  const Status& status() const override {
    return text_failure_.ok() ? out_->status() : text_failure_;
  }
  bool NeedsWholeMessages() const override { return options_.mode != kResultIndex; }
  Status Finish() override { return out_->Close(); }

 private:
  // The 0-based index record number: the form the /IF list reads back.
  void WriteIndexLine(const FoundMessage& m) {
    out_->Write(ZeroPad(m.index, 0).view());
    if (!tag_.empty()) {
      out_->Write("\t");
      out_->Write(tag_);
    }
    out_->Write(kLineEnd);
  }

  // The lines of a block that come from the scan: the top line, the area, the running
  // number.
  void WriteBlockHead(const FoundMessage& m, int32_t ordinal) {
    if (!options_.print_header) return;
    BufFile& out = *out_;
    const bool recoded = body_.recoding() != nullptr;
    const std::string_view end = recoded ? "\n" : kLineEnd;
    out.Write(end);
    out.Write(recoded ? std::string_view(recoded_top_) : options_.header_text.view());
    out.Write(end);
    if (!tag_.empty()) {
      out.Write("Area : ");
      out.Write(recoded ? std::string_view(recoded_tag_) : ShortStr(tag_).view());
      out.Write(end);
    }
    if (options_.print_number) {
      out.Write("Msg  : ");
      out.Write((ZeroPad(ordinal, 0) + " of " + ZeroPad(m.active_msgs, 0)).view());
      out.Write(end);
    }
  }

  // A long text that could not be read again ends the output as a failure of its own.
  void KeepTextFailure(Status read) {
    if (text_failure_.ok() && !read.ok()) text_failure_ = std::move(read);
  }

  ResultOptions options_;
  std::unique_ptr<BufFile> out_;
  BlockBody body_;
  std::string tag_;
  std::string recoded_top_, recoded_tag_;
  Status text_failure_;
};
}  // namespace

std::unique_ptr<ResultWriter> MakeLineWriter(const ResultOptions& options,
                                             std::unique_ptr<BufFile> file) {
  return std::make_unique<LineWriter>(options, std::move(file));
}
