// Pieces of JSON text: strings (from UTF-8), base64, numbers. They are written into a sink as
// they are made, so a long text never needs a copy of itself in memory; the std::string forms
// are the same pieces appended to a string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where JSON text goes: a file, a string, a buffer handed over later. Bytes gather in a
// buffer of fixed size that the sink owns and go to Drain when it is full and at Flush, so
// the many small pieces of an event cost a copy each, and writing takes no memory.
class JsonSink {
 public:
  void Append(std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_) {
      bytes.copy(buffer_ + used_, bytes.size());
      used_ += bytes.size();
    } else {
      AppendLong(bytes);
    }
  }
  void Append(char c) {
    if (used_ == capacity_) Flush();
    buffer_[used_++] = c;
  }
  // Hands what is gathered to Drain.
  void Flush() {
    if (used_ != 0) Drain(std::string_view(buffer_, used_));
    used_ = 0;
  }

 protected:
  JsonSink(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  ~JsonSink() = default;
  // Takes bytes in order; must not keep the view.
  virtual void Drain(std::string_view bytes) = 0;

 private:
  void AppendLong(std::string_view bytes);

  char* buffer_;
  size_t capacity_;
  size_t used_ = 0;
};

// Appends to a string (flushed when it goes).
class StringJsonSink final : public JsonSink {
 public:
  explicit StringJsonSink(std::string* out) : JsonSink(bytes_, sizeof bytes_), out_(out) {}
  ~StringJsonSink() { Flush(); }

 private:
  void Drain(std::string_view bytes) override { out_->append(bytes); }

  std::string* out_;
  char bytes_[256];
};

// The JSON form of each byte inside a string: the control characters, the quote and the
// backslash escaped, every other byte itself. One table for every caller, so that a decoder
// that makes UTF-8 can escape in the same pass.
struct JsonEscape {
  uint8_t size;  // 1: the byte itself
  char text[7];
};
const JsonEscape& JsonEscapeOf(unsigned char c);

// Writes utf8 as a JSON string with its quotes (utf8 must be valid UTF-8). Without the quotes:
// the inside of a string, for a caller that writes one in parts.
void PutJsonString(std::string_view utf8, JsonSink& out);
void PutJsonStringInside(std::string_view utf8, JsonSink& out);
// Writes the base64 form (RFC 4648, with padding) of the bytes.
void PutBase64(std::string_view bytes, JsonSink& out);
void PutJsonNumber(int64_t value, JsonSink& out);

void AppendJsonString(std::string_view utf8, std::string* out);
void AppendBase64(std::string_view bytes, std::string* out);
void AppendJsonNumber(int64_t value, std::string* out);
