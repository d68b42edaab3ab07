// A reader over one region of an open file, with its own 2048-byte buffer.
// Every load step reads through one of these, so the file is never read whole.
#pragma once

#include <cstdint>

#include "filters/bytestreams/ByteStreams.h"

namespace Core {

class CCore_File;

class FileInputStream : public InputStream {
 public:
  static constexpr uint64_t kBufferSize = 2048;

  // Bytes [start, end) of the file; an end of -1 reads to the end of the file.
  // The handle is borrowed and must outlive the reader.
  FileInputStream(CCore_File* file, int64_t start, int64_t end);

  uint64_t Read(uint8_t* buffer, uint64_t length) override;
  void Finalize() override {}
  bool Borrow(const uint8_t*& data, uint64_t& available) override {
    if (pos_ == fill_) FillBuffer();
    data = buffer_ + pos_;
    available = fill_ - pos_;
    return true;
  }
  void Consume(uint64_t n) override { pos_ += n; }

  // Refills the buffer from the current offset; false on a read error or when
  // nothing was read.
  bool FillBuffer();

 private:
  CCore_File* file_;
  int64_t offset_;
  int64_t end_;
  uint8_t buffer_[kBufferSize];
  uint64_t pos_ = 0;
  uint64_t fill_ = 0;
};

// A reader over bytes that somebody else owns and keeps alive.
class SpanInputStream : public InputStream {
 public:
  SpanInputStream(const uint8_t* data, uint64_t length) : data_(data), length_(length) {}
  uint64_t Read(uint8_t* buffer, uint64_t length) override;
  void Finalize() override {}
  bool Borrow(const uint8_t*& data, uint64_t& available) override {
    data = data_ + pos_;
    available = length_ - pos_;
    return true;
  }
  void Consume(uint64_t n) override { pos_ += n; }

 private:
  const uint8_t* data_;
  uint64_t length_;
  uint64_t pos_ = 0;
};

}  // namespace Core
