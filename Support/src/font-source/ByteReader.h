// Big-endian reads from font bytes that come from installed files and from
// PDF files alike: every read is checked against the end of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AppleFontApi {

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Size() const { return size_; }
  // Whether [offset, offset + length) lies inside the buffer; no overflow.
  bool Fits(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // The value at offset, 0 when it does not lie inside the buffer.
  std::uint16_t U16(std::uint64_t offset) const {
    if (!Fits(offset, 2)) return 0;
    return static_cast<std::uint16_t>(data_[offset] << 8 | data_[offset + 1]);
  }
  std::uint32_t U32(std::uint64_t offset) const {
    if (!Fits(offset, 4)) return 0;
    return static_cast<std::uint32_t>(data_[offset]) << 24 | static_cast<std::uint32_t>(data_[offset + 1]) << 16 |
           static_cast<std::uint32_t>(data_[offset + 2]) << 8 | data_[offset + 3];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace AppleFontApi
