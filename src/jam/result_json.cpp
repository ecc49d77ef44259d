// The JSON Lines form of the result output: one event per line (begin, match, end, summary),
// each {"type": ..., "data": {...}}, in UTF-8. Every line is built whole before it goes to the
// file, so a halt between two writes never leaves half a line; the summary comes last, so a
// consumer tells a complete file from a cut one.
#include <chrono>

#include <cstdio>
#include <utility>

#include "jam/json_fields.h"
#include "jam/result_writer.h"
#include "lib/buf_file.h"
#include "lib/json_text.h"
#include "script/charset_names.h"

namespace {

class JsonLine {
 public:
  explicit JsonLine(std::string* out) : out_(out) {}
  void Begin(const char* type) {
    out_->clear();
    out_->append("{\"type\":\"").append(type).append("\",\"data\":{");
    first_ = true;
  }
  void End() { out_->append("}}\n"); }
  std::string* Key(const char* name) {
    if (!first_) out_->push_back(',');
    first_ = false;
    out_->push_back('"');
    out_->append(name).append("\":");
    return out_;
  }
  void Number(const char* name, int64_t v) { AppendJsonNumber(v, Key(name)); }
  void Seconds(const char* name, double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    Key(name)->append(buf);
  }
  void Utf8(const char* name, std::string_view v) { AppendJsonString(v, Key(name)); }
  // A string, or null when empty.
  void Utf8OrNull(const char* name, std::string_view v) {
    if (v.empty()) {
      Key(name)->append("null");
    } else {
      Utf8(name, v);
    }
  }

 private:
  std::string* out_;
  bool first_ = true;
};

class JsonWriter : public ResultWriter {
 public:
  JsonWriter(const ResultOptions& options, std::unique_ptr<BufFile> file)
      : fallback_(options.message_charset),
        out_(std::move(file)),
        started_(std::chrono::steady_clock::now()) {}
  ~JsonWriter() override { (void)Finish(); }

  void BeginArea(const AreaInfo& area) override {
    area_ = area;
    ++areas_;
    JsonLine j(&line_);
    j.Begin("begin");
    AreaFields(j);
    j.Number("messages", area.messages);
    if (area.new_range.step != 0) AppendNewRange(area.new_range, j.Key("range"));
    Put(j);
  }

  void EndArea(const AreaInfo& area, const AreaCounts& counts) override {
    visited_ += counts.visited;
    read_ += counts.read;
    JsonLine j(&line_);
    j.Begin("end");
    area_ = area;
    AreaFields(j);
    j.Number("visited", counts.visited);
    j.Number("read", counts.read);
    j.Number("matches", counts.found);
    j.Seconds("seconds", counts.seconds);
    Put(j);
  }

  void Write(const FoundMessage& m, int32_t ordinal) override {
    if (m.long_text != nullptr) {
      // This form builds its event whole: a text too long to be held is read in for it.
      FoundMessage whole = m;
      whole.long_text = nullptr;
      read_failure_ = m.long_text->Read([&whole](std::string_view p) { whole.text += p; });
      if (read_failure_.ok()) Write(whole, ordinal);
      return;
    }
    ++matches_;
    // The reader found it already when the search ran by message charsets.
    const Charset* charset = m.charset != nullptr ? m.charset : CharsetOf(m.kludges);

    JsonLine j(&line_);
    j.Begin("match");
    AreaFields(j);
    j.Number("position", m.position);
    j.Number("index", m.index);
    j.Number("number", m.header.MessageNumber);
    j.Number("ordinal", ordinal);
    AppendJsonText(charset, m.from, j.Key("from"));
    AppendJsonText(charset, m.to, j.Key("to"));
    AppendJsonText(charset, m.subject, j.Key("subject"));
    j.Utf8("from_address", AddressText(m.address));
    Subfield(j, "to_address", m, kSfDAddress, charset, true);
    j.Utf8OrNull("date_written", IsoDate(m.header.DateWritten, TzutcOffset(m.kludges)));
    j.Utf8OrNull("date_processed", IsoDate(m.header.DateProcessed, ""));
    Attributes(j, m.header.Attribute);
    Subfield(j, "msgid", m, kSfMsgId, charset, false);
    Subfield(j, "reply", m, kSfReplyId, charset, false);
    std::string* out = j.Key("kludges");
    out->push_back('[');
    for (size_t i = 0; i < m.kludges.size(); ++i) {
      if (i != 0) out->push_back(',');
      AppendJsonText(charset, m.kludges[i], out);
    }
    out->push_back(']');
    const std::vector<std::string_view> lines = TextLines(m.text);
    const std::string_view origin =
        m.origin_line.empty() ? std::string_view() : StoredOriginLine(lines);
    if (origin.empty()) {
      j.Key("origin")->append("null");
    } else {
      AppendJsonText(charset, origin, j.Key("origin"));
    }
    j.Utf8("charset", charset != nullptr ? charset->name() : fallback_);
    out = j.Key("sizes");
    out->append("{\"text\":").append(std::to_string(m.text.size()));
    out->append(",\"quote_percent\":").append(std::to_string(m.quote_percent));
    out->append(",\"longest_run\":").append(std::to_string(m.longest_run));
    out->append(",\"non_quote\":").append(std::to_string(m.non_quote_size)).push_back('}');
    out = j.Key("text");
    out->push_back('[');
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i != 0) out->push_back(',');
      AppendJsonText(charset, lines[i], out);
    }
    out->push_back(']');
    Put(j);
  }

  void EndRun(int exit_code) override {
    if (ended_) return;
    ended_ = true;
    JsonLine j(&line_);
    j.Begin("summary");
    j.Number("areas", areas_);
    j.Number("visited", visited_);
    j.Number("read", read_);
    j.Number("matches", matches_);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    j.Seconds("seconds", elapsed.count());
    j.Number("exit_code", exit_code);
    Put(j);
  }

  const Status& status() const override {
    return read_failure_.ok() ? out_->status() : read_failure_;
  }
  Status Finish() override { return out_->Close(); }

 private:
  void Put(JsonLine& j) {
    j.End();
    out_->Write(line_);
  }

  // The charset a message declares, else the fallback. Resolving a name may ask iconv, so
  // the answer for the kludges of the last message is kept (an area mostly declares one).
  const Charset* CharsetOf(const std::vector<std::string>& kludges) {
    MessageCharset declared;
    for (const std::string& k : kludges) declared.SeeKludge(k);
    if (last_charset_ != nullptr && declared == last_declared_) return last_charset_;
    const Charset* charset = FindCharset(declared.Result(fallback_));
    if (charset == nullptr) charset = FindCharset(fallback_);
    last_declared_ = declared;
    last_charset_ = charset;
    return charset;
  }

  void AreaFields(JsonLine& j) {
    j.Utf8OrNull("tag", area_.tag);
    // Paths on Linux are UTF-8 as a rule: one that is stays a string, any other is bytes.
    static const Charset* const utf8 = FindCharset("UTF-8");
    AppendJsonText(utf8, area_.base_path, j.Key("base"));
  }

  void Attributes(JsonLine& j, uint32_t attribute) {
    std::string* out = j.Key("attributes");
    out->push_back('[');
    bool first = true;
    for (std::string_view name : AttributeNames(attribute, &unnamed_)) {
      if (!first) out->push_back(',');
      first = false;
      AppendJsonString(name, out);
    }
    out->push_back(']');
  }

  // The subfield decoded, or null when the message has none; an address in its usual form.
  void Subfield(JsonLine& j, const char* name, const FoundMessage& m, uint16_t kind,
                const Charset* charset, bool address) {
    std::string data;
    std::string* out = j.Key(name);
    if (!FindSubfield(m.subfields, kind, &data)) {
      out->append("null");
      return;
    }
    AppendJsonText(charset, address ? AddressForm(data) : data, out);
  }

  std::string fallback_;
  std::unique_ptr<BufFile> out_;
  std::chrono::steady_clock::time_point started_;
  AreaInfo area_;
  std::string line_;
  Status read_failure_;  // a long text that could not be read again
  MessageCharset last_declared_;
  const Charset* last_charset_ = nullptr;
  std::vector<std::string> unnamed_;
  int64_t areas_ = 0, visited_ = 0, read_ = 0, matches_ = 0;
  bool ended_ = false;
};
}  // namespace

std::unique_ptr<ResultWriter> MakeJsonWriter(const ResultOptions& options,
                                             std::unique_ptr<BufFile> file) {
  return std::make_unique<JsonWriter>(options, std::move(file));
}
