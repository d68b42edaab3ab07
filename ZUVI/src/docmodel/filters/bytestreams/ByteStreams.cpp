/*
 * Hands bytes on either by copying them or by lending a window into a buffer. A cursor works
 * through the windows its source lends and reports what it used before asking for the next. A
 * decode stage serves the bytes between pos_ and fill_ of its block first and calls its filter
 * only once they are used up. A failure met after some bytes were already copied is kept in
 * pending_ until the next Read or Borrow.
 */
#include "filters/bytestreams/ByteStreams.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Core {

uint64_t SourceCursor::Read(uint8_t* buffer, uint64_t length) {
  uint64_t done = 0;
  while (done < length) {
    if (pos_ == end_ && !Refill()) break;
    const uint64_t n = std::min<uint64_t>(length - done, uint64_t(end_ - pos_));
    std::memcpy(buffer + done, pos_, n);
    pos_ += n;
    done += n;
  }
  return done;
}

bool SourceCursor::Refill() {
  // The bytes used must be consumed first, or Borrow would lend them again.
  Release();
  const uint8_t* data = nullptr;
  uint64_t available = 0;
  if (source_.Borrow(data, available)) {
    if (available == 0) return false;
    lent_ = true;
    start_ = pos_ = data;
    end_ = data + available;
    return true;
  }
  // The source lends nothing, so one_ becomes a window of one byte. Read has already consumed it,
  // hence lent_ stays false and Release reports nothing.
  if (source_.Read(&one_, 1) != 1) return false;
  start_ = pos_ = &one_;
  end_ = pos_ + 1;
  return true;
}

uint64_t DecodeStream::Read(uint8_t* buffer, uint64_t length) {
  // The exchange clears pending_ before throwing, so a stored failure is raised once.
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  if (pos_ == fill_) return Decode(buffer, length);
  const uint64_t n = std::min(length, fill_ - pos_);
  std::memcpy(buffer, block_.get() + pos_, n);
  pos_ += n;
  if (n == length) return n;
  // The bytes decoded ahead are handed out before a failure of the rest.
  try {
    return n + Decode(buffer + n, length - n);
  } catch (...) {
    pending_ = std::current_exception();
    return n;
  }
}

bool DecodeStream::Borrow(const uint8_t*& data, uint64_t& available) {
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  lentByFilter_ = false;
  if (pos_ == fill_) {
    if (!block_) block_.reset(new uint8_t[kBlock]);
    // Emptied before decoding, so that a throwing Decode leaves no stale range behind.
    pos_ = fill_ = 0;
    fill_ = Decode(block_.get(), kBlock);
  }
  data = block_.get() + pos_;
  available = fill_ - pos_;
  return true;
}

void DecodeStream::Consume(uint64_t n) {
  if (lentByFilter_) filter_->Consume(n);
  else pos_ += n;
}

bool DecodeStream::BorrowRest(const uint8_t*& data, uint64_t& available, uint64_t limit) {
  data = nullptr;
  available = 0;
  lentByFilter_ = false;
  // Bytes decoded ahead into block_ come first, and do not adjoin the
  // filter's buffer; a pending failure is raised by the next read.
  if (pending_ || pos_ != fill_) return false;
  if (!filter_->BorrowRest(source_, data, available, limit)) return false;
  lentByFilter_ = true;
  return true;
}

void DecodeStream::Finalize() {
  pos_ = fill_ = 0;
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
