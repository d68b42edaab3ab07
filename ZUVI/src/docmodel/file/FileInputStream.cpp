#include "file/FileInputStream.h"

#include <algorithm>
#include <cstring>

#include "io/CoreFile.h"

namespace Core {

std::unique_ptr<uint8_t[]> SharedFileView::TakeBuffer() {
  {
    std::lock_guard<std::mutex> lock(spares_->mutex);
    if (!spares_->buffers.empty()) {
      std::unique_ptr<uint8_t[]> buffer = std::move(spares_->buffers.back());
      spares_->buffers.pop_back();
      return buffer;
    }
  }
  return std::unique_ptr<uint8_t[]>(new uint8_t[kBlockSize]);
}

std::shared_ptr<SharedFileView::Block> SharedFileView::MakeBlock() {
  auto* block = new Block();
  block->data = TakeBuffer();
  // The last holder, on whatever thread, hands the buffer back; a buffer
  // beyond the spares' bound is freed there, with the lock let go.
  return std::shared_ptr<Block>(block, [spares = spares_](Block* dropped) {
    std::unique_ptr<uint8_t[]> buffer = std::move(dropped->data);
    delete dropped;
    std::lock_guard<std::mutex> lock(spares->mutex);
    if (spares->buffers.size() < kMaxSpares) spares->buffers.push_back(std::move(buffer));
  });
}

std::shared_ptr<SharedFileView::Block> SharedFileView::ReadBlock(int64_t start) {
  std::shared_ptr<Block> block = MakeBlock();
  block->start = start;
  uint64_t got = 0;
  if (!file_ || !file_->Read_From(block->data.get(), kBlockSize, start, got) || got == 0) return nullptr;
  block->size = got;
  bytesRead_.fetch_add(got, std::memory_order_relaxed);
  return block;
}

std::shared_ptr<const SharedFileView::Block> SharedFileView::GetUnkept(int64_t index) {
  if (index < 0) return nullptr;
  return ReadBlock(index * int64_t(kBlockSize));
}

// A slot's lock guards that slot only: a block is read from the file, and a
// block that leaves a slot is freed, with the lock let go, so that threads
// whose blocks are held already never wait for another thread's read.
std::shared_ptr<const SharedFileView::Block> SharedFileView::Get(int64_t index) {
  if (index < 0) return nullptr;
  const int64_t start = index * int64_t(kBlockSize);
  Slot& slot = slots_[size_t(index) % kSlots];
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.block && slot.block->start == start) return slot.block;
    generation = generation_.load(std::memory_order_acquire);
  }
  std::shared_ptr<Block> block = ReadBlock(start);
  if (!block) return nullptr;
  std::shared_ptr<const Block> replaced;
  std::lock_guard<std::mutex> lock(slot.mutex);
  // A reset meanwhile means the file changed: the bytes read may be stale
  // for the next reader, though this one asked before the change. A reset
  // counts before it empties the slots, so a block kept after the count
  // was read here is emptied by it.
  if (generation == generation_.load(std::memory_order_acquire)) {
    replaced = std::move(slot.block);
    slot.block = block;
  }
  return block;
}

uint64_t SharedFileView::ReadUncached(int64_t start, uint8_t* buffer, uint64_t length) {
  uint64_t got = 0;
  // A failed read still counts the bytes it gave before failing.
  if (file_ && start >= 0) (void)file_->Read_From(buffer, length, start, got);
  bytesRead_.fetch_add(got, std::memory_order_relaxed);
  return got;
}

void SharedFileView::Reset() {
  generation_.fetch_add(1, std::memory_order_acq_rel);
  for (Slot& slot : slots_) {
    std::shared_ptr<const Block> dropped;
    std::lock_guard<std::mutex> lock(slot.mutex);
    dropped = std::move(slot.block);
  }
  std::lock_guard<std::mutex> lock(sizeMutex_);
  size_.store(-1, std::memory_order_release);
}

int64_t SharedFileView::Size() {
  const int64_t known = size_.load(std::memory_order_acquire);
  if (known >= 0) return known;
  std::lock_guard<std::mutex> lock(sizeMutex_);
  int64_t size = size_.load(std::memory_order_relaxed);
  if (size < 0) {
    size = file_ ? file_->Size() : 0;
    size_.store(size, std::memory_order_release);
  }
  return size;
}

FileInputStream::FileInputStream(SharedFileView* view, int64_t start, int64_t end)
    : view_(view), offset_(start < 0 ? 0 : start), end_(end) {
  if (end_ > offset_) {
    firstBlock_ = offset_ / int64_t(SharedFileView::kBlockSize);
    lastBlock_ = (end_ - 1) / int64_t(SharedFileView::kBlockSize);
  }
}

bool FileInputStream::Seek() {
  if (end_ >= 0 && offset_ >= end_) return false;
  const int64_t index = offset_ / int64_t(SharedFileView::kBlockSize);
  if (!block_ || block_->start != index * int64_t(SharedFileView::kBlockSize)) {
    block_.reset();
    block_ = index > firstBlock_ && index < lastBlock_ ? view_->GetUnkept(index) : view_->Get(index);
  }
  // A block cut short (the end of the file) holds nothing at this offset.
  return block_ && uint64_t(offset_ - block_->start) < block_->size;
}

bool FileInputStream::Borrow(const uint8_t*& data, uint64_t& available) {
  data = nullptr;
  available = 0;
  if (!Seek()) return true;
  const uint64_t at = uint64_t(offset_ - block_->start);
  available = block_->size - at;
  if (end_ >= 0) available = std::min<uint64_t>(available, uint64_t(end_ - offset_));
  data = block_->data.get() + at;
  return true;
}

bool FileInputStream::BorrowRest(const uint8_t*& data, uint64_t& available, uint64_t limit) {
  data = nullptr;
  available = 0;
  if (end_ < 0) return false;
  if (offset_ >= end_) return true;
  // A range past the end of the file (a damaged Length) ends with the file.
  const int64_t end = std::min<int64_t>(end_, view_->Size());
  if (offset_ >= end) return true;
  const uint64_t want = uint64_t(end - offset_);
  if (want > limit) return false;
  if (restStart_ >= 0 && offset_ >= restStart_ && uint64_t(offset_ - restStart_) < restSize_) {
    data = rest_.get() + (offset_ - restStart_);
    available = restSize_ - uint64_t(offset_ - restStart_);
    return true;
  }
  if (!Seek()) return true;
  const uint64_t at = uint64_t(offset_ - block_->start);
  if (block_->size - at >= want) {
    data = block_->data.get() + at;
    available = want;
    return true;
  }
  // Read past the blocks: a stream's data is read once, and gathered through
  // them it took the blocks the objects around it are read from out of their
  // slots, and held as many more in memory. A read that fails ends what is lent.
  rest_.reset(new uint8_t[want]);
  restStart_ = offset_;
  restSize_ = view_->ReadUncached(offset_, rest_.get(), want);
  data = rest_.get();
  available = restSize_;
  return true;
}

uint64_t FileInputStream::Read(uint8_t* buffer, uint64_t length) {
  uint64_t done = 0;
  while (done < length) {
    const uint8_t* data = nullptr;
    uint64_t available = 0;
    Borrow(data, available);
    if (available == 0) break;
    const uint64_t n = std::min(length - done, available);
    std::memcpy(buffer + done, data, n);
    offset_ += int64_t(n);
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
