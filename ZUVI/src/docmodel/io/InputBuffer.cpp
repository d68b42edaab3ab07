/*
 * Serves bytes from a file or a memory block through one loaded part, with index_ as the cursor
 * and fill_ as the number of valid bytes. Reads go through Ensure first, which asks the subclass
 * for another part when the cursor has left the loaded one. The file reader adds windowStart_, so
 * its absolute position is windowStart_ + index_. The memory reader has a single part, and its
 * loaders just mark the end by zeroing fill_.
 */
#include "io/InputBuffer.h"

#include <algorithm>
#include <cstring>

#include "io/CoreFile.h"

namespace Core {

InputBuffer::InputBuffer(int64_t partSize) : partSize_(partSize) {}

uint8_t* InputBuffer::PartArray() {
  if (!part_) part_.reset(new uint8_t[size_t(std::max<int64_t>(partSize_, 1))]);
  return part_.get();
}

bool InputBuffer::Ensure() {
  if (index_ < 0) Load_Prev_Part();
  else if (index_ >= fill_) Load_Next_Part();
  return index_ >= 0 && index_ < fill_;
}

uint8_t InputBuffer::Next_Char() {
  if (!Ensure()) return 0;
  return part_[size_t(index_++)];
}

uint8_t InputBuffer::Test_Char() {
  if (!Ensure()) return 255;
  return part_[size_t(index_)];
}

uint64_t InputBuffer::Next_Chars(void* buffer, uint64_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < n && Ensure()) {
    const uint64_t take = std::min<uint64_t>(n - done, uint64_t(fill_ - index_));
    std::memcpy(out + done, part_.get() + index_, take);
    index_ += int64_t(take);
    done += take;
  }
  return done;
}

uint8_t InputBuffer::Prev_Char() {
  if (!Ensure()) return 0;
  // At the first byte this leaves index_ at -1, which the next Ensure turns into a load of the
  // preceding part.
  return part_[size_t(index_--)];
}

bool InputBuffer::Goto_Next_Line() {
  if (fill_ == 0) return false;
  if (Test_Char() == ' ') Skip_Char(1);
  if (Test_Char() == '\r') Skip_Char(1);
  if (Test_Char() == '\n') Skip_Char(1);
  return true;
}

void InputBuffer::Save_Pos() {
  if (depth_ >= 31) return;
  stack_[++depth_] = Get_Pos();
}

void InputBuffer::Resume_Pos() {
  if (depth_ == 0) return;
  index_ = stack_[depth_--];
  // Running off the end of a memory block zeroes fill_ but leaves the bytes in part_, so restoring
  // the count makes them readable again; an empty block has partSize_ 0 and stays empty.
  if (fill_ == 0) fill_ = partSize_;
}

FileInputBuffer::FileInputBuffer(CCore_File* file, int64_t startOffset, int64_t partSize)
    : InputBuffer(partSize > 0 ? partSize : 4096), file_(file), windowStart_(startOffset) {
  stack_[0] = startOffset;
  Load_Next_Part();
}

bool FileInputBuffer::Is_End() const {
  if (!file_ || !file_->Valid()) return true;
  return index_ >= fill_ && windowStart_ + index_ >= file_->Size();
}

bool FileInputBuffer::Load_Next_Part() {
  // Folds the cursor into the window, so a long skip loads straight at its target: start 0 and
  // index 50 give a window at 50.
  windowStart_ += index_;
  index_ = 0;
  fill_ = 0;
  if (!file_ || windowStart_ >= file_->Size()) return false;
  uint64_t got = 0;
  // A failed or short read, e.g. of a file that shrank, ends the data here.
  if (!file_->Read_From(PartArray(), uint64_t(partSize_), windowStart_, got)) got = 0;
  fill_ = int64_t(got);
  return fill_ > 0;
}

bool FileInputBuffer::Load_Prev_Part() {
  if (windowStart_ <= 0 || !file_) {
    fill_ = 0;
    index_ = 0;
    windowStart_ = std::max<int64_t>(windowStart_, 0);
    return false;
  }
  const int64_t oldStart = windowStart_;
  windowStart_ = std::max<int64_t>(oldStart - partSize_, 0);
  uint64_t got = 0;
  if (!file_->Read_From(PartArray(), uint64_t(oldStart - windowStart_), windowStart_, got)) got = 0;
  fill_ = int64_t(got);
  index_ = fill_ - 1;
  if (fill_ == 0) index_ = 0;
  return fill_ > 0;
}

void FileInputBuffer::Resume_Pos() {
  const int64_t pos = depth_ > 0 ? stack_[depth_] : stack_[0];
  // The unsigned comparison also rejects positions before the window, whose negative difference
  // becomes huge; a position within the loaded part needs no reading.
  if (uint64_t(pos - windowStart_) <= uint64_t(fill_)) {
    index_ = pos - windowStart_;
  } else {
    windowStart_ = pos;
    index_ = 0;
    fill_ = 0;
    Load_Next_Part();
  }
  if (depth_ > 0) --depth_;
}

MemoryInputBuffer::MemoryInputBuffer(const void* data, int64_t length)
    : InputBuffer(std::max<int64_t>(length, 0)) {
  fill_ = partSize_;
  if (fill_ > 0) std::memcpy(PartArray(), data, size_t(fill_));
}

bool MemoryInputBuffer::Load_Next_Part() {
  fill_ = 0;
  index_ = 0;
  return false;
}

bool MemoryInputBuffer::Load_Prev_Part() {
  fill_ = 0;
  index_ = 0;
  return false;
}

}  // namespace Core
