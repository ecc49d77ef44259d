// The JSON lines of a text too long to be held, written window by window from its pieces:
// for every charset path, every window size and every piece size, byte for byte what the
// held text gives, however windows and pieces split a CR LF or a character.
#include "jam/results/json_long_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jam/results/json_fields.h"
#include "lib/json_text.h"
#include "script/charset_tables.h"
#include "support/json_value.h"

namespace {

// A text handed out in pieces of a fixed size; reads after the first `good_reads` fail.
class PiecedText : public LongText {
 public:
  PiecedText(std::string text, size_t piece, int good_reads = -1)
      : text_(std::move(text)), piece_(piece), good_reads_(good_reads) {}
  int64_t Size() const override { return static_cast<int64_t>(text_.size()); }
  Status ReadRange(int64_t from, int64_t to,
                   const std::function<void(std::string_view)>& each) const override {
    if (good_reads_ >= 0 && reads_++ >= good_reads_) {
      // Half of the range first, as a disk that fails inside a text.
      if (to - from >= 2) each(std::string_view(text_).substr(from, (to - from) / 2));
      return Status::RunError(100, "text of message 1");
    }
    for (int64_t at = from; at < to; at += static_cast<int64_t>(piece_)) {
      each(std::string_view(text_).substr(at, std::min<int64_t>(piece_, to - at)));
    }
    return Status::Ok();
  }

 private:
  std::string text_;
  size_t piece_;
  int good_reads_;
  mutable int reads_ = 0;
};

// "origin" and "text" as the writer gives them for the held text.
std::string Held(const std::string& text, const Charset* charset) {
  JsonTextCoder coder;
  std::string out;
  {
    StringJsonSink sink(&out);
    const std::string_view origin = StoredOriginLine(text);
    if (origin.empty()) {
      sink.Append("null");
    } else {
      coder.Put(charset, origin, sink);
    }
    sink.Append("|[");
    std::string_view line;
    bool first = true;
    for (TextLineCursor lines(text); lines.Next(&line); first = false) {
      if (!first) sink.Append(",");
      coder.Put(charset, line, sink);
    }
    sink.Append("]");
  }
  return out;
}

// The same from the pieces through a window; the writer's coder is used again and again.
std::string Streamed(JsonTextCoder& coder, const LongText& text, size_t window,
                     const Charset* charset, Status* status) {
  JsonLongText long_text(&coder, window);
  std::string out;
  StringJsonSink sink(&out);
  *status = long_text.Prepare(text, true);
  if (!status->ok()) return out;
  if (long_text.HasOrigin()) {
    *status = long_text.PutOrigin(charset, sink);
  } else {
    sink.Append("null");
  }
  sink.Append("|");
  if (status->ok()) {
    *status = long_text.PutLines(charset, sink);
  } else {
    sink.Append("[]");  // as the writer ends the event
  }
  sink.Flush();
  return out;
}

struct Case {
  const char* title;
  const char* charset;  // nullptr: none declared (ASCII or bytes)
  std::string text;
};

std::vector<Case> Cases() {
  const std::string cyrillic = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // UTF-8
  return {
      {"line ends of every kind", nullptr,
       "first\r\nsecond\rthird\n\r\n\r\rlast\r\n * Origin: a station (2:5020/1)\r"},
      {"no end at the end, a quote and a tab", nullptr, "a \"quoted\"\tline\\\r\nno end"},
      {"only CRs", nullptr, std::string(40, '\r')},
      {"CR LF pairs only", nullptr, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
      {"ends in a lone CR", nullptr, "abc\r\n\r"},
      {"bytes without a charset", nullptr, "plain\r\xe4\xf6\xfc umlauts\rplain again\r"},
      {"a line longer than any window", nullptr,
       std::string(100, 'x') + "\r\n" + std::string(70, 'y') + "\r" + std::string(90, 'z')},
      {"an origin line longer than the window", nullptr,
       "body\r" + std::string(50, 'o') + " * ORIGIN: far " + std::string(60, 'p') +
           "\r\nSEEN-BY: 1/2\r"},
      {"two origin marks, the later one counts", nullptr,
       "x * origin: first\r\nmiddle line\r * Origin: second\r\nSEEN-BY: 5020/1\r"},
      {"no origin at all", nullptr, "* ORIGI\r*ORIGIN\r* ORIGI"},
      {"CP866 text", "CP866",
       "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0!\r\n * Origin: \x91\xe2\xa0\xad\xe6\xa8\xef\r"},
      {"UTF-8 text split anywhere", "UTF-8",
       cyrillic + "\r" + cyrillic + cyrillic + cyrillic + "\r\n\xf0\x9f\x98\x80 and more\r"},
      {"UTF-8 lines that do not decode", "UTF-8",
       cyrillic + "\xd0\r" + std::string(30, 'u') + "\xff" + cyrillic + "\rcut at the end \xd1"},
      {"Shift_JIS", "SHIFT_JIS",
       "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\r\n"
       "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x93\xfa\x96\x7b\r"
       "bad \x81\r"},
      {"GB18030 of four-byte characters", "GB18030",
       "\x81\x30\x81\x30\x81\x30\x81\x31\x81\x30\x81\x32 abc \x81\x30\x81\x33\r\n"
       "\xc4\xe3\xba\xc3\xc4\xe3\xba\xc3\r cut \x81\x30"},
      {"ISO-2022-JP shifts", "ISO-2022-JP",
       "\x1b$B$3$s$K$A$O\x1b(B plain\r\n\x1b$B$3$s$K$A$O$3$s$K$A$O\x1b(B\r"},
  };
}

TEST(JsonLongTextTest, EveryWindowAndPieceGivesWhatTheHeldTextGives) {
  for (const Case& c : Cases()) {
    const Charset* charset = c.charset != nullptr ? FindCharset(c.charset) : nullptr;
    if (c.charset != nullptr && charset == nullptr) {
      ADD_FAILURE() << c.title << ": no charset " << c.charset;
      continue;
    }
    const std::string want = Held(c.text, charset);
    JsonValue parsed;
    std::string error;
    ASSERT_TRUE(ParseJson(
        "[" + want.substr(0, want.find('|')) + "," + want.substr(want.find('|') + 1) + "]", &parsed,
        &error))
        << c.title << ": " << error;
    JsonTextCoder coder;
    for (size_t window : {16, 17, 19, 23, 31, 64, 4096}) {
      for (size_t piece : {1, 2, 3, 5, 7, 64}) {
        SCOPED_TRACE(std::string(c.title) + ", window " + std::to_string(window) + ", pieces of " +
                     std::to_string(piece));
        Status status;
        EXPECT_EQ(Streamed(coder, PiecedText(c.text, piece), window, charset, &status), want);
        EXPECT_TRUE(status.ok());
      }
    }
  }
}

// A read that fails before the event is begun writes nothing of it; one that fails on the
// way still leaves JSON that parses, and is reported.
TEST(JsonLongTextTest, AFailedReadLeavesNoHalfText) {
  const std::string text = "first line\r\n" + std::string(80, 'x') + "\r * Origin: o\rend";
  JsonTextCoder coder;
  for (int good_reads = 0; good_reads < 40; ++good_reads) {
    SCOPED_TRACE(std::to_string(good_reads) + " reads before the failure");
    Status status;
    const std::string out = Streamed(coder, PiecedText(text, 5, good_reads), 16, nullptr, &status);
    if (status.ok()) {
      EXPECT_EQ(out, Held(text, nullptr));
      continue;
    }
    EXPECT_EQ(status.code(), 100);
    if (good_reads == 0) {
      EXPECT_EQ(out, "");  // the read through before the event
      continue;
    }
    const size_t bar = out.find('|');
    if (bar == std::string::npos) {
      EXPECT_EQ(out, "");  // the origin was not found: nothing written
      continue;
    }
    JsonValue parsed;
    std::string error;
    EXPECT_TRUE(
        ParseJson("[" + out.substr(0, bar) + "," + out.substr(bar + 1) + "]", &parsed, &error))
        << out << ": " << error;
  }
}

}  // namespace
