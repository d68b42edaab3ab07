// A source over bytes that lends them in windows of at most a given size,
// or lends nothing and is read (window 0), as decoders and file views may;
// it counts what was taken from it. Tests that include this link the
// document model's byte streams.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "filters/bytestreams/ByteStreams.h"

namespace Core::testing {

class WindowedSource : public InputStream {
 public:
  WindowedSource(std::string data, uint64_t window) : data_(std::move(data)), window_(window) {}
  WindowedSource(const ByteString& data, uint64_t window)
      : WindowedSource(std::string(data.begin(), data.end()), window) {}
  uint64_t Read(uint8_t* buffer, uint64_t length) override {
    const uint64_t n = std::min<uint64_t>(length, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  void Finalize() override {}
  bool Borrow(const uint8_t*& data, uint64_t& available) override {
    if (window_ == 0) return InputStream::Borrow(data, available);
    data = reinterpret_cast<const uint8_t*>(data_.data()) + pos_;
    available = std::min<uint64_t>(window_, data_.size() - pos_);
    return true;
  }
  // Never more than was lent.
  void Consume(uint64_t n) override {
    EXPECT_LE(n, std::min<uint64_t>(window_, data_.size() - pos_));
    pos_ += std::min<uint64_t>(n, data_.size() - pos_);
  }
  uint64_t Position() const { return pos_; }

 private:
  std::string data_;
  uint64_t window_;
  uint64_t pos_ = 0;
};

}  // namespace Core::testing
