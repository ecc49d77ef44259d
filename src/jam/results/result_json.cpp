// The JSON Lines form of the result output: one event per line (begin, match, end, summary),
// each {"type": ..., "data": {...}}, in UTF-8. Whatever of an event needs memory is made
// before its first byte goes out; the event is then written to its end straight into the
// file's buffer, the text escaped as it goes, without the heap. So a message of any length
// costs no copy of its text, and a failed allocation or a halt between two events never
// leaves half a line. A text too long to be held is read from the base window by window. The
// summary comes last, so a consumer tells a complete file from a cut one.
#include <chrono>

#include <cstdio>
#include <optional>
#include <utility>

#include "jam/results/json_fields.h"
#include "jam/results/json_long_text.h"
#include "jam/results/result_writer.h"
#include "lib/buf_file.h"
#include "lib/json_text.h"
#include "script/charset_names.h"

namespace {

// Lines of a long text up to this size are read once; longer ones again to be written.
constexpr size_t kLongTextWindow = 65536;

// Whole events go to the file: the sink is flushed at the end of each.
class FileJsonSink final : public JsonSink {
 public:
  explicit FileJsonSink(BufFile* file) : JsonSink(bytes_, sizeof bytes_), file_(file) {}

 private:
  void Drain(std::string_view bytes) override { file_->Write(bytes); }

  BufFile* file_;
  char bytes_[16384];
};

// One event written field by field.
class JsonLine {
 public:
  JsonLine(JsonSink& out, const char* type) : out_(out) {
    out_.Append("{\"type\":\"");
    out_.Append(type);
    out_.Append("\",\"data\":{");
  }
  // The rest of an event whose start (and first field) another line wrote.
  static JsonLine Continued(JsonSink& out) { return JsonLine(out); }
  void End() {
    out_.Append("}}\n");
    out_.Flush();
  }
  JsonSink& Key(const char* name) {
    out_.Append(first_ ? "\"" : ",\"");
    first_ = false;
    out_.Append(name);
    out_.Append("\":");
    return out_;
  }
  void Number(const char* name, int64_t v) { PutJsonNumber(v, Key(name)); }
  void Seconds(const char* name, double v) {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%.3f", v);
    Key(name).Append(std::string_view(buf, n > 0 ? static_cast<size_t>(n) : 0));
  }
  void Utf8(const char* name, std::string_view v) { PutJsonString(v, Key(name)); }
  // A string, or null when empty.
  void Utf8OrNull(const char* name, std::string_view v) {
    if (v.empty()) {
      Key(name).Append("null");
    } else {
      Utf8(name, v);
    }
  }

 private:
  explicit JsonLine(JsonSink& out) : out_(out), first_(false) {}

  JsonSink& out_;
  bool first_ = true;
};

// The fields of a match that take memory to make, made before the event is written.
struct MatchFields {
  const Charset* charset = nullptr;
  std::string from_address, date_written, date_processed;
  std::optional<std::string> to_address, msgid, reply;
  std::vector<std::string_view> attributes;
  std::string_view origin;
};

// The part of a match event that does not depend on where its match falls in the scan: from
// the "from" field on. The writer makes it as it writes, and a formatter on another thread
// the same bytes ahead; each has its own (the coder and the charset found last are state).
class MatchBody {
 public:
  explicit MatchBody(std::string fallback) : fallback_(std::move(fallback)) {}

  JsonTextCoder& coder() { return coder_; }

  // Makes what takes memory, before the event is begun.
  void MakeFields(const FoundMessage& m) {
    MatchFields& f = fields_;
    // The reader found it already when the search ran by message charsets.
    f.charset = m.charset != nullptr ? m.charset : CharsetOf(m.kludges);
    coder_.Prepare(f.charset);
    f.from_address = AddressText(m.address);
    std::string data;
    f.to_address.reset();
    if (FindSubfield(m.subfields, kSfDAddress, &data)) f.to_address = AddressForm(data);
    f.msgid.reset();
    if (FindSubfield(m.subfields, kSfMsgId, &data)) f.msgid = data;
    f.reply.reset();
    if (FindSubfield(m.subfields, kSfReplyId, &data)) f.reply = data;
    f.date_written = IsoDate(m.header.DateWritten, TzutcOffset(m.kludges));
    f.date_processed = IsoDate(m.header.DateProcessed, "");
    f.attributes = AttributeNames(m.header.Attribute, &unnamed_);
    f.origin = m.origin_line.empty() ? std::string_view() : StoredOriginLine(m.text);
  }

  // The fields of the event from "from" on, and its end. long_text: m's text read from the
  // base (prepared), else nullptr. A read that fails once the event is begun still ends it as
  // JSON; its failure is returned.
  Status Write(const FoundMessage& m, JsonLine& j, JsonLongText* long_text) {
    const Charset* charset = fields_.charset;
    coder_.Put(charset, m.from, j.Key("from"));
    coder_.Put(charset, m.to, j.Key("to"));
    coder_.Put(charset, m.subject, j.Key("subject"));
    j.Utf8("from_address", fields_.from_address);
    TextOrNull(j, "to_address", fields_.to_address, charset);
    j.Utf8OrNull("date_written", fields_.date_written);
    j.Utf8OrNull("date_processed", fields_.date_processed);
    JsonSink& attributes = j.Key("attributes");
    attributes.Append("[");
    for (size_t i = 0; i < fields_.attributes.size(); ++i) {
      if (i != 0) attributes.Append(",");
      PutJsonString(fields_.attributes[i], attributes);
    }
    attributes.Append("]");
    TextOrNull(j, "msgid", fields_.msgid, charset);
    TextOrNull(j, "reply", fields_.reply, charset);
    JsonSink& kludges = j.Key("kludges");
    kludges.Append("[");
    for (size_t i = 0; i < m.kludges.size(); ++i) {
      if (i != 0) kludges.Append(",");
      coder_.Put(charset, m.kludges[i], kludges);
    }
    kludges.Append("]");
    Status read = Status::Ok();
    if (long_text != nullptr && long_text->HasOrigin()) {
      read = long_text->PutOrigin(charset, j.Key("origin"));
    } else if (fields_.origin.empty()) {
      j.Key("origin").Append("null");
    } else {
      coder_.Put(charset, fields_.origin, j.Key("origin"));
    }
    j.Utf8("charset", charset != nullptr ? std::string_view(charset->name()) : fallback_);
    JsonSink& sizes = j.Key("sizes");
    sizes.Append("{\"text\":");
    PutJsonNumber(StoredTextSize(m), sizes);
    sizes.Append(",\"quote_percent\":");
    PutJsonNumber(m.quote_percent, sizes);
    sizes.Append(",\"longest_run\":");
    PutJsonNumber(m.longest_run, sizes);
    sizes.Append(",\"non_quote\":");
    PutJsonNumber(m.non_quote_size, sizes);
    sizes.Append("}");
    JsonSink& text = j.Key("text");
    if (long_text == nullptr) {
      text.Append("[");
      std::string_view line;
      bool first = true;
      for (TextLineCursor lines(m.text); lines.Next(&line); first = false) {
        if (!first) text.Append(",");
        coder_.Put(charset, line, text);
      }
      text.Append("]");
    } else if (read.ok()) {
      read = long_text->PutLines(charset, text);
    } else {
      text.Append("[]");
    }
    j.End();
    return read;
  }

 private:
  // The subfield decoded, or null when the message has none.
  void TextOrNull(JsonLine& j, const char* name, const std::optional<std::string>& value,
                  const Charset* charset) {
    if (!value) {
      j.Key(name).Append("null");
    } else {
      coder_.Put(charset, *value, j.Key(name));
    }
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

  const std::string fallback_;
  JsonTextCoder coder_;
  MatchFields fields_;
  MessageCharset last_declared_;
  const Charset* last_charset_ = nullptr;
  std::vector<std::string> unnamed_;
};

// Appends to a string, in pieces of the size of a file sink's. One for each event: what an
// event failed by a failed allocation left in it goes with it.
class StringSink final : public JsonSink {
 public:
  explicit StringSink(std::string* out) : JsonSink(bytes_, sizeof bytes_), out_(out) {}

 private:
  void Drain(std::string_view bytes) override { out_->append(bytes); }

  std::string* out_;
  char bytes_[16384];
};

class MatchFormatterJson final : public MatchFormatter {
 public:
  explicit MatchFormatterJson(const std::string& fallback) : body_(fallback) {}
  void Format(const FoundMessage& m, std::string* out) override {
    body_.MakeFields(m);
    StringSink sink(out);
    JsonLine j = JsonLine::Continued(sink);
    (void)body_.Write(m, j, nullptr);  // flushes at the end of the event
  }

 private:
  MatchBody body_;
};

class JsonWriter : public ResultWriter {
 public:
  JsonWriter(const ResultOptions& options, std::unique_ptr<BufFile> file)
      : fallback_(options.message_charset),
        out_(std::move(file)),
        sink_(out_.get()),
        utf8_(FindCharset("UTF-8")),
        body_(fallback_),
        started_(std::chrono::steady_clock::now()) {
    body_.coder().Prepare(utf8_);
  }
  ~JsonWriter() override { (void)Finish(); }

  void BeginArea(const AreaInfo& area) override {
    area_ = area;
    ++areas_;
    JsonLine j(sink_, "begin");
    AreaFields(j);
    j.Utf8("format", BaseFormatName(area.format));
    j.Number("messages", area.messages);
    if (area.new_range.step != 0) PutNewRange(area.new_range, j.Key("range"));
    j.End();
  }

  void EndArea(const AreaInfo& area, const AreaCounts& counts) override {
    area_ = area;
    visited_ += counts.visited;
    read_ += counts.read;
    JsonLine j(sink_, "end");
    AreaFields(j);
    j.Number("visited", counts.visited);
    j.Number("read", counts.read);
    j.Number("matches", counts.found);
    j.Seconds("seconds", counts.seconds);
    j.End();
  }

  void Write(const FoundMessage& m, int32_t ordinal) override {
    // A text too long to be held is read through once before the event is begun: what
    // cannot be read fails the match before a byte of it is written.
    const bool long_text = m.long_text != nullptr;
    if (long_text) {
      read_failure_ = long_.Prepare(*m.long_text, !m.origin_line.empty());
      if (!read_failure_.ok()) return;
    }
    body_.MakeFields(m);
    JsonLine j = WriteHead(m, ordinal);
    read_failure_ = body_.Write(m, j, long_text ? &long_ : nullptr);
  }

  bool FormatsAhead() const override { return true; }
  std::unique_ptr<MatchFormatter> MakeFormatter() const override {
    return std::make_unique<MatchFormatterJson>(fallback_);
  }
  void WriteFormatted(const FoundMessage& m, int32_t ordinal, std::string_view ready) override {
    (void)WriteHead(m, ordinal);
    sink_.Flush();  // the head, then the rest straight into the file's buffer
    out_->Write(ready);
    read_failure_ = Status::Ok();
  }
  bool NeedsMessageOnceFormatted() const override { return false; }

  void EndRun(int exit_code) override {
    if (ended_) return;
    JsonLine j(sink_, "summary");
    j.Number("areas", areas_);
    j.Number("visited", visited_);
    j.Number("read", read_);
    j.Number("matches", matches_);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    j.Seconds("seconds", elapsed.count());
    j.Number("exit_code", exit_code);
    j.End();
    ended_ = true;
  }

  const Status& status() const override {
    return read_failure_.ok() ? out_->status() : read_failure_;
  }
  Status Finish() override { return out_->Close(); }

 private:
  // The start of a match event, up to its running number: what comes from the scan.
  JsonLine WriteHead(const FoundMessage& m, int32_t ordinal) {
    ++matches_;
    JsonLine j(sink_, "match");
    AreaFields(j);
    j.Number("position", m.position);
    j.Number("index", m.index);
    j.Number("number", m.header.MessageNumber);
    j.Number("ordinal", ordinal);
    return j;
  }

  void AreaFields(JsonLine& j) {
    j.Utf8OrNull("tag", area_.tag);
    // Paths on Linux are UTF-8 as a rule: one that is stays a string, any other is bytes.
    body_.coder().Put(utf8_, area_.base_path, j.Key("base"));
  }

  std::string fallback_;
  std::unique_ptr<BufFile> out_;
  FileJsonSink sink_;
  const Charset* const utf8_;
  MatchBody body_;
  JsonLongText long_{&body_.coder(), kLongTextWindow};
  std::chrono::steady_clock::time_point started_;
  AreaInfo area_;
  Status read_failure_;  // a long text that could not be read again
  int64_t areas_ = 0, visited_ = 0, read_ = 0, matches_ = 0;
  bool ended_ = false;
};
}  // namespace

std::unique_ptr<ResultWriter> MakeJsonWriter(const ResultOptions& options,
                                             std::unique_ptr<BufFile> file) {
  return std::make_unique<JsonWriter>(options, std::move(file));
}
