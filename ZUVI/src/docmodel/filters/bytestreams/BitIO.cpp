#include "filters/bytestreams/BitIO.h"

namespace Core {

int BitReader::GrabBits(InputStream& source, int n) {
  if (n <= 0) return 0;
  while (count_ < n) {
    uint8_t b = 0;
    if (source.Read(&b, 1) != 1) return -1;
    buffer_ = (buffer_ << 8) | b;
    count_ += 8;
  }
  buffer_ &= (uint64_t(1) << count_) - 1;
  return int((buffer_ >> (count_ - n)) & ((uint64_t(1) << n) - 1));
}

int BitReader::Get(InputStream& source, int n) {
  const int v = GrabBits(source, n);
  // At the end of the data fewer than n bits may be left: they are all
  // consumed, and the count never goes below zero.
  count_ = n > count_ ? 0 : count_ - n;
  return v;
}

void BitWriter::Put(OutputStream& sink, uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if ((value >> i) & 1u) byte_ |= uint8_t(1u << (free_ - 1));
    if (--free_ == 0) {
      sink.Write(&byte_, 1);
      Reset();
    }
  }
}

}  // namespace Core
