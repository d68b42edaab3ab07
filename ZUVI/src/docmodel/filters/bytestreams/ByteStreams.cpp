#include "filters/bytestreams/ByteStreams.h"

#include <algorithm>
#include <cstring>

namespace Core {

uint64_t DecodeStream::Read(uint8_t* buffer, uint64_t length) {
  return filter_->Read(source_, buffer, length);
}

void DecodeStream::Finalize() {
  filter_->Finalize(source_);
  source_->Finalize();
}

uint64_t MemoryInputStream::Read(uint8_t* buffer, uint64_t length) {
  const uint64_t n = std::min<uint64_t>(length, data_.size() - pos_);
  if (n) std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

uint64_t MemoryOutputStream::Write(const uint8_t* data, uint64_t length) {
  if (length) data_.append(data, length);
  return length;
}

}  // namespace Core
