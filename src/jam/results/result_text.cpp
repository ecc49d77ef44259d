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

class LineWriter : public ResultWriter {
 public:
  LineWriter(const ResultOptions& options, std::unique_ptr<BufFile> file)
      : options_(options), out_(std::move(file)) {
    if (options_.user_charset != nullptr) {
      recoding_ = std::make_unique<ExportRecoding>(*options_.user_charset);
      // The program's own lines, the same in every block: recoded once.
      recoded_top_ = recoding_->Own(options_.header_text.view());
      recoded_rule_ = recoding_->Own(std::string(kRuleWidth, static_cast<char>(kHorizontalLine)));
    }
  }
  ~LineWriter() override { (void)Finish(); }

  // The tag of an area list's area goes into every line and block; the base of /BF has none,
  // so its results stay as they have always been.
  void BeginArea(const AreaInfo& area) override {
    tag_ = area.tag;
    if (recoding_) recoded_tag_ = recoding_->Own(tag_);
  }

  void Write(const FoundMessage& m, int32_t ordinal) override {
    if (options_.mode == kResultIndex) {
      WriteIndexLine(m);
    } else if (recoding_) {
      WriteRecodedBlock(m, ordinal);
    } else {
      WriteTextBlock(m, ordinal);
    }
  }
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

  void Line(const ShortStr& label, const ShortStr& field) {
    out_->Write(label.view());
    out_->Write(field.view());
    out_->Write(kLineEnd);
  }

  void WriteTextBlock(const FoundMessage& m, int32_t ordinal) {
    BufFile& out = *out_;
    if (options_.print_header) {
      out.Write(kLineEnd);
      Line(ShortStr(), options_.header_text);
      if (!tag_.empty()) Line("Area : ", ShortStr(tag_));
      if (options_.print_number) {
        Line("Msg  : ", ZeroPad(ordinal, 0) + " of " + ZeroPad(m.active_msgs, 0));
      }
      out.Write("From : ");
      out.Write(PadRight(ShortStr(m.from), ' ', kNameWidth).view());
      out.Write(PadRight(ShortStr(AddressText(m.address)), ' ', kAddressWidth).view());
      Line(ShortStr(), DateText(m.header.DateWritten));
      Line("To   : ", ShortStr(m.to));
      Line("Subj : ", ShortStr(m.subject));
      Line(ShortStr(), RepeatStr(std::string(1, static_cast<char>(kHorizontalLine)), kRuleWidth));
    }
    if (options_.print_kludges) {
      for (const std::string& kludge : m.kludges) Line(".", ShortStr(kludge));
    }
    KeepTextFailure(ForEachTextPiece(m, [&out](std::string_view piece) { out.Write(piece); }));
  }

  // A long text that could not be read again ends the output as a failure of its own.
  void KeepTextFailure(Status read) {
    if (text_failure_.ok() && !read.ok()) text_failure_ = std::move(read);
  }

  // The block of WriteTextBlock in the user's charset, lines ended by LF.
  void WriteRecodedBlock(const FoundMessage& m, int32_t ordinal) {
    ExportRecoding& r = *recoding_;
    BufFile& out = *out_;
    auto line = [&](std::string_view label, const std::string& field) {
      out.Write(label);
      out.Write(field);
      out.Write("\n");
    };
    if (options_.print_header) {
      out.Write("\n");
      line("", recoded_top_);
      if (!tag_.empty()) line("Area : ", recoded_tag_);
      if (options_.print_number) {
        line("Msg  : ", (ZeroPad(ordinal, 0) + " of " + ZeroPad(m.active_msgs, 0)).str());
      }
      out.Write("From : ");
      out.Write(r.Column(m.charset, m.from, kNameWidth));
      out.Write(PadRight(AddressText(m.address), ' ', kAddressWidth).view());
      line("", DateText(m.header.DateWritten).str());
      line("To   : ", r.Field(m.charset, m.to));
      line("Subj : ", r.Field(m.charset, m.subject));
      line("", recoded_rule_);
    }
    if (options_.print_kludges) {
      for (const std::string& kludge : m.kludges) line(".", r.Field(m.charset, kludge));
    }
    if (m.long_text == nullptr) {
      r.WriteText(m.charset, m.text, [&out](std::string_view piece) { out.Write(piece); });
      return;
    }
    ExportRecoding::TextPieces pieces;
    KeepTextFailure(m.long_text->Read(
        [&](std::string_view piece) { out.Write(r.TextPiece(m.charset, piece, &pieces)); }));
    out.Write(r.TextEnd(m.charset, &pieces));
  }

  ResultOptions options_;
  std::unique_ptr<BufFile> out_;
  std::string tag_;
  std::unique_ptr<ExportRecoding> recoding_;
  std::string recoded_top_, recoded_rule_, recoded_tag_;
  Status text_failure_;
};
}  // namespace

std::unique_ptr<ResultWriter> MakeLineWriter(const ResultOptions& options,
                                             std::unique_ptr<BufFile> file) {
  return std::make_unique<LineWriter>(options, std::move(file));
}
