#include "filters/decode/WholeBufferFilter.h"

#include <cstring>

namespace Core {

bool TakeLentRest(InputStream& source, ByteString& out, uint64_t limit) {
  const uint8_t* data = nullptr;
  uint64_t available = 0;
  if (!source.BorrowRest(data, available, limit)) return false;
  out.assign(data, size_t(available));
  source.Consume(available);
  return true;
}

ByteString CollectSource(InputStream& source, uint64_t limit) {
  ByteString data;
  // A rest lent whole is all there is, copied once.
  if (TakeLentRest(source, data, limit)) return data;
  // Read to the end in blocks (a stage delivers fewer bytes than asked only
  // at its end); byte by byte, 256 MiB took longer than a reader may wait.
  uint8_t block[4096];
  for (;;) {
    const uint64_t n = source.Read(block, sizeof block);
    if (n == 0) break;
    if (n > limit - data.size()) ThrowFilterError("Stream data too large to decode");
    data.append(block, size_t(n));
  }
  return data;
}

void _DecodeFilter_Workaround::DecodeOnce(const std::shared_ptr<InputStream>& source) {
  if (!decoded_) {
    decoded_ = true;
    const ByteString input = CollectSource(*source);
    uint8_t* out = nullptr;
    uint64_t outLength = 0;
    // A failed decode leaves the stream empty.
    if (Decode(input.data(), input.size(), &out, &outLength) && out) {
      output_ = out;
      outputLength_ = outLength;
    } else {
      delete[] out;
    }
    position_ = 0;
  }
}

bool _DecodeFilter_Workaround::BorrowRest(const std::shared_ptr<InputStream>& source, const uint8_t*& data,
                                          uint64_t& available, uint64_t limit) {
  DecodeOnce(source);
  data = output_ ? output_ + position_ : nullptr;
  available = outputLength_ - position_;
  if (available <= limit) return true;
  data = nullptr;
  available = 0;
  return false;
}

uint64_t _DecodeFilter_Workaround::Read(const std::shared_ptr<InputStream>& source,
                                        uint8_t* buffer, uint64_t length) {
  DecodeOnce(source);
  const uint64_t n = std::min(length, outputLength_ - position_);
  if (n) std::memcpy(buffer, output_ + position_, size_t(n));
  position_ += n;
  return n;
}

}  // namespace Core
