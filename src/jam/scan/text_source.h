// The stored text of a message as the text scan reads it: a window of bytes at a place of
// the text's file (a .JDT, or a text held in memory), read in place and moved on line by
// line without a call of its own; a new window is loaded once the one before is used up.
#pragma once

#include <cstdint>

#include "lib/buf_file.h"

class TextSource {
 public:
  virtual ~TextSource() = default;

  // The bytes of the window from the read place on (loading the next window when this one
  // is used up); 0 at the end of the file or on a failed read. Reading them moves nothing.
  int32_t PeekBytes(const uint8_t** data) {
    if (at_ == end_) Load();
    *data = at_;
    return static_cast<int32_t>(end_ - at_);
  }
  // Moves the read place forward by n of the bytes PeekBytes gave (0 <= n <= that count).
  void SkipBytes(int32_t n) { at_ += n; }
  // The byte at the read place, which moves past it; -1 at the end or on a failed read.
  int GetByte() {
    const uint8_t* p = nullptr;
    if (PeekBytes(&p) == 0) return -1;
    ++at_;
    return *p;
  }
  int64_t Pos() const { return window_pos_ + (at_ - start_); }
  // Moves the read place to pos (the window there is loaded when first needed).
  void Seek(int64_t pos) { SetWindow(nullptr, 0, pos); }
  // Takes the read place from the file under the source, which others may have moved
  // since the scan read it last.
  virtual void Resume() {}
  // Leaves the file under the source at the read place, for its other readers.
  virtual void Settle() {}

 protected:
  // Loads the window at Pos() (none at the end): once for each window, never for each line.
  virtual void Load() = 0;
  void SetWindow(const uint8_t* data, int32_t n, int64_t pos) {
    start_ = at_ = data;
    end_ = data + n;
    window_pos_ = pos;
  }

 private:
  const uint8_t* start_ = nullptr;
  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
  int64_t window_pos_ = 0;  // the file place of start_
};

// A text in a buffered file (the .JDT): the windows are those of the file.
class FileTextSource : public TextSource {
 public:
  void Use(BufFile* file) { file_ = file; }
  void Resume() override { Seek(file_->Pos()); }
  void Settle() override { file_->Seek(Pos()); }

 protected:
  void Load() override {
    const int64_t pos = Pos();
    file_->Seek(pos);
    const uint8_t* data = nullptr;
    const int32_t n = file_->PeekBytes(&data);
    SetWindow(data, n, pos);
  }

 private:
  BufFile* file_ = nullptr;
};

// A text held in memory: one window over all of its bytes.
class SpanTextSource : public TextSource {
 public:
  void Use(const uint8_t* bytes, int64_t size) {
    bytes_ = bytes;
    size_ = size;
    Seek(0);
  }

 protected:
  void Load() override {
    const int64_t pos = Pos();
    if (pos < 0 || pos >= size_) return;
    const int64_t n = size_ - pos;
    SetWindow(bytes_ + pos, static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n), pos);
  }

 private:
  const uint8_t* bytes_ = nullptr;
  int64_t size_ = 0;
};
