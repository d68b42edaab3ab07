#include "filters/bytestreams/BitIO.h"

namespace Core {

template <class Next>
int BitReader::Grab(Next next, int n) {
  if (n <= 0) return 0;
  while (count_ < n) {
    const int b = next();
    if (b < 0) return -1;
    buffer_ = (buffer_ << 8) | uint8_t(b);
    count_ += 8;
  }
  buffer_ &= (uint64_t(1) << count_) - 1;
  return int((buffer_ >> (count_ - n)) & ((uint64_t(1) << n) - 1));
}

int BitReader::Take(int v, int n) {
  // At the end of the data fewer than n bits may be left: they are all
  // consumed, and the count never goes below zero.
  count_ = n > count_ ? 0 : count_ - n;
  return v;
}

int BitReader::GrabBits(InputStream& source, int n) {
  return Grab(
      [&source] {
        uint8_t b = 0;
        return source.Read(&b, 1) == 1 ? int(b) : -1;
      },
      n);
}

int BitReader::GrabBits(SourceCursor& source, int n) {
  return Grab([&source] { return source.Get(); }, n);
}

int BitReader::Get(InputStream& source, int n) { return Take(GrabBits(source, n), n); }

int BitReader::Get(SourceCursor& source, int n) { return Take(GrabBits(source, n), n); }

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
