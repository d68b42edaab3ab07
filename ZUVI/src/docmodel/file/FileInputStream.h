// Readers over regions of an open file. The file is read in blocks that one
// view per open file keeps and shares among its readers, so that reading
// many small objects costs neither a system call nor a buffer each; the file
// is still never read whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "filters/bytestreams/ByteStreams.h"

namespace Core {

class CCore_File;

class SharedFileView {
 public:
  static constexpr uint64_t kBlockSize = 8192;

  struct Block {
    int64_t start = 0;
    // Shorter than kBlockSize at the end of the file, or where the file
    // ended when the block was read.
    uint64_t size = 0;
    std::unique_ptr<uint8_t[]> data;
  };

  // Direct-mapped by block index: at most kSlots blocks are held. The
  // object cache keeps what is parsed, so a block is seldom wanted again
  // once its objects are read; a few slots serve the objects parsed
  // together. 64 of them held half a megabyte at every book's peak and
  // saved a few dozen reads a book.
  static constexpr size_t kSlots = 16;

  // The handle is borrowed and must outlive the view.
  explicit SharedFileView(CCore_File* file) : file_(file), spares_(std::make_shared<Spares>()) {}

  // The block that begins at index * kBlockSize; null when nothing could be
  // read there.
  std::shared_ptr<const Block> Get(int64_t index);
  // Reads length bytes from start straight into buffer, keeping no block:
  // the bytes read so far when the file ends or a read fails.
  uint64_t ReadUncached(int64_t start, uint8_t* buffer, uint64_t length);
  // The block that begins at index * kBlockSize, read for its caller alone
  // and kept in no slot; null when nothing could be read there.
  std::shared_ptr<const Block> GetUnkept(int64_t index);
  // Forgets every block and the size, as after the file was written to.
  void Reset();
  // The file's size when first asked after a reset.
  int64_t Size();
  // Bytes read from the file into blocks since the view was made: what
  // reading costs, whatever the cache of blocks kept.
  uint64_t BytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

 private:
  // Each slot has a lock of its own, on a cache line of its own: threads
  // reading blocks at different places of the file take different locks.
  struct alignas(64) Slot {
    std::mutex mutex;
    std::shared_ptr<const Block> block;
  };

  // A block is replaced in its slot about as often as a reading thread
  // moves to another place of the file: a few spares a thread are all the
  // churn needs, more are freed.
  static constexpr size_t kMaxSpares = 16;
  // The buffers of blocks nobody holds any more, for the next reads. A block
  // is read by whichever thread first asks for it and is often dropped by
  // another, out of a slot or a stream: freed, its buffer would go back to
  // the first thread's heap under that heap's lock, and the next read would
  // fault a fresh buffer in. Shared with the blocks, so that a block that
  // outlives its view still has somewhere to go.
  struct Spares {
    // Reserved whole, so that handing a buffer back never allocates.
    Spares() { buffers.reserve(kMaxSpares); }
    std::mutex mutex;
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
  };
  std::unique_ptr<uint8_t[]> TakeBuffer();
  std::shared_ptr<Block> MakeBlock();
  // A block read from start into a buffer of the spares or a new one.
  std::shared_ptr<Block> ReadBlock(int64_t start);

  CCore_File* file_;
  std::shared_ptr<Spares> spares_;
  Slot slots_[kSlots];
  // Counts the resets, so that a block read across one is not kept.
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint64_t> bytesRead_{0};
  std::mutex sizeMutex_;
  // Read at every stream opened, set once after each reset.
  std::atomic<int64_t> size_{-1};
};

class FileInputStream : public InputStream {
 public:
  // Bytes [start, end) of the file; an end of -1 reads to the end of the file.
  // The view is borrowed and must outlive the reader.
  FileInputStream(SharedFileView* view, int64_t start, int64_t end);

  uint64_t Read(uint8_t* buffer, uint64_t length) override;
  void Finalize() override {}
  bool Borrow(const uint8_t*& data, uint64_t& available) override;
  void Consume(uint64_t n) override { offset_ += int64_t(n); }
  // With a known end: the rest of the range, from its block when it lies in
  // one, else gathered into a buffer of the reader's own.
  bool BorrowRest(const uint8_t*& data, uint64_t& available, uint64_t limit) override;

 private:
  // Makes block_ the block that holds offset_; false at the end of the data
  // or on a read error.
  bool Seek();

  SharedFileView* view_;
  // Blocks of the range between its first and its last are read for this
  // reader alone: they hold the range's bytes only (a stream's data, read
  // once), and kept in the view they would push out the blocks the objects
  // around it are read from, and hold as much memory again.
  int64_t firstBlock_ = 0;
  int64_t lastBlock_ = -1;
  int64_t offset_;
  int64_t end_;
  std::shared_ptr<const SharedFileView::Block> block_;
  // What BorrowRest gathered, from rest_ on in the file.
  std::unique_ptr<uint8_t[]> rest_;
  int64_t restStart_ = -1;
  uint64_t restSize_ = 0;
};

// A reader over bytes that somebody else owns and keeps alive.
class SpanInputStream : public InputStream {
 public:
  SpanInputStream(const uint8_t* data, uint64_t length) : data_(data), length_(length) {}
  uint64_t Read(uint8_t* buffer, uint64_t length) override;
  void Finalize() override {}
  bool Borrow(const uint8_t*& data, uint64_t& available) override {
    data = data_ + pos_;
    available = length_ - pos_;
    return true;
  }
  void Consume(uint64_t n) override { pos_ += n; }
  bool BorrowRest(const uint8_t*& data, uint64_t& available, uint64_t limit) override {
    return Borrow(data, available) && available <= limit;
  }

 private:
  const uint8_t* data_;
  uint64_t length_;
  uint64_t pos_ = 0;
};

}  // namespace Core
