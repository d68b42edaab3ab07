#include "file/FileInputStream.h"

#include <algorithm>
#include <cstring>

#include "io/CoreFile.h"

namespace Core {

FileInputStream::FileInputStream(CCore_File* file, int64_t start, int64_t end)
    : file_(file), offset_(start < 0 ? 0 : start), end_(end) {}

bool FileInputStream::FillBuffer() {
  pos_ = fill_ = 0;
  uint64_t want = kBufferSize;
  if (end_ >= 0) {
    if (offset_ >= end_) return false;
    want = std::min<uint64_t>(kBufferSize, uint64_t(end_ - offset_));
  }
  uint64_t got = 0;
  if (!file_ || !file_->Read_From(buffer_, want, offset_, got) || got == 0) return false;
  offset_ += int64_t(got);
  fill_ = got;
  return true;
}

uint64_t FileInputStream::Read(uint8_t* buffer, uint64_t length) {
  uint64_t done = 0;
  while (done < length) {
    if (pos_ == fill_ && !FillBuffer()) break;
    const uint64_t n = std::min(length - done, fill_ - pos_);
    std::memcpy(buffer + done, buffer_ + pos_, n);
    pos_ += n;
    done += n;
  }
  return done;
}

uint64_t SpanInputStream::Read(uint8_t* buffer, uint64_t length) {
  const uint64_t n = std::min(length, length_ - pos_);
  if (n) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace Core
