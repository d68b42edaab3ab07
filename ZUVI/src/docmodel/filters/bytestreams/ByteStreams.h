// Byte sources and sinks. Streams are shared throughout: a decode stage holds
// its source and filter by shared pointer, so a chain lives as long as its top.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "util/ByteString.h"

namespace Core {

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Bytes delivered into buffer; 0 at the end of the data.
  virtual uint64_t Read(uint8_t* buffer, uint64_t length) = 0;
  // Consumes what this stream still owns of its source, so that the source is
  // positioned after this stream's data.
  virtual void Finalize() = 0;
  // Lends the bytes that come next without copying them: data points at
  // `available` of them (0 at the end of the data), valid until the next call
  // on this stream, and Consume(n) takes the first n. A stream that holds no
  // buffer answers false, and is then read.
  virtual bool Borrow(const uint8_t*& data, uint64_t& available) {
    data = nullptr;
    available = 0;
    return false;
  }
  virtual void Consume(uint64_t) {}
  // Lends every byte that is left, as Borrow does, when the stream knows
  // where its data ends and no more than limit bytes are left; false (and
  // nothing lent) otherwise. A decoder that takes its input in one piece
  // asks this first.
  virtual bool BorrowRest(const uint8_t*& data, uint64_t& available, uint64_t /*limit*/) {
    data = nullptr;
    available = 0;
    return false;
  }
};

// Takes a source's bytes one at a time from the windows it lends, so that a
// decoder pulling single bytes costs one call of the source per window, not
// per byte. What was taken is consumed when the cursor goes (or at Release),
// so that the source then stands right behind the bytes used.
class SourceCursor {
 public:
  explicit SourceCursor(InputStream& source) : source_(source) {}
  ~SourceCursor() { Release(); }
  SourceCursor(const SourceCursor&) = delete;
  SourceCursor& operator=(const SourceCursor&) = delete;

  // The next byte, or -1 at the end of the source.
  int Get() {
    if (pos_ == end_ && !Refill()) return -1;
    return *pos_++;
  }
  // Up to length bytes; fewer only at the end of the source.
  uint64_t Read(uint8_t* buffer, uint64_t length);
  // The bytes of the current window not yet taken, for a caller that scans a
  // run of them at once; Skip(n) takes the first n (n <= AheadEnd() - Ahead()).
  const uint8_t* Ahead() const { return pos_; }
  const uint8_t* AheadEnd() const { return end_; }
  void Skip(uint64_t n) { pos_ += n; }
  void Release() {
    if (lent_) source_.Consume(uint64_t(pos_ - start_));
    lent_ = false;
    start_ = pos_ = end_ = nullptr;
  }

 private:
  bool Refill();

  InputStream& source_;
  const uint8_t* start_ = nullptr;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool lent_ = false;
  uint8_t one_ = 0;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Bytes taken.
  virtual uint64_t Write(const uint8_t* data, uint64_t length) = 0;
  virtual void Finalize() = 0;
};

// A decoder keeps its own state but not its source: the source is handed in
// on every call.
class DecodeFilter {
 public:
  virtual ~DecodeFilter() = default;
  // Decoded bytes delivered; fewer than asked only at the end of the decoded data.
  virtual uint64_t Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                        uint64_t length) = 0;
  virtual void Finalize(const std::shared_ptr<InputStream>& source) = 0;
  // Lends the decoded bytes that are left when the filter holds them all at
  // once (after decoding them now, if it decodes in one piece), as
  // InputStream::BorrowRest does; Consume(n) takes the first n. A filter that
  // hands out its result piece by piece answers false, and is then read.
  virtual bool BorrowRest(const std::shared_ptr<InputStream>& /*source*/, const uint8_t*& data,
                          uint64_t& available, uint64_t /*limit*/) {
    data = nullptr;
    available = 0;
    return false;
  }
  virtual void Consume(uint64_t) {}
};

class DecodeStream : public InputStream {
 public:
  DecodeStream(std::shared_ptr<InputStream> source, std::shared_ptr<DecodeFilter> filter)
      : source_(std::move(source)), filter_(std::move(filter)) {}

  uint64_t Read(uint8_t* buffer, uint64_t length) override;
  // Finalising the top of a chain finalises every stage down to the raw source.
  void Finalize() override;
  // Decodes a block ahead into a buffer of this stage's own; the decoders
  // take only their own data from a source, so reading ahead stays within it.
  bool Borrow(const uint8_t*& data, uint64_t& available) override;
  void Consume(uint64_t n) override;
  // The filter's whole result, lent from the filter's own buffer: a reader
  // that takes the rest at once copies it once instead of block by block.
  bool BorrowRest(const uint8_t*& data, uint64_t& available, uint64_t limit) override;

  const std::shared_ptr<InputStream>& GetSource() const { return source_; }
  const std::shared_ptr<DecodeFilter>& GetFilter() const { return filter_; }

 protected:
  // One read of the filter; every byte this stage hands out passes here.
  virtual uint64_t Decode(uint8_t* buffer, uint64_t length) { return filter_->Read(source_, buffer, length); }
  // A Consume now takes bytes the filter lent, which no Decode passed.
  bool LentByFilter() const { return lentByFilter_; }

 private:
  static constexpr uint64_t kBlock = 16384;

  std::shared_ptr<InputStream> source_;
  std::shared_ptr<DecodeFilter> filter_;
  std::unique_ptr<uint8_t[]> block_;
  uint64_t pos_ = 0;
  uint64_t fill_ = 0;
  // What was lent last came from the filter, not from block_.
  bool lentByFilter_ = false;
  std::exception_ptr pending_;
};

class MemoryInputStream : public InputStream {
 public:
  explicit MemoryInputStream(ByteString data) : data_(std::move(data)) {}
  MemoryInputStream(const uint8_t* data, uint64_t length) : data_(data, length) {}

  uint64_t Read(uint8_t* buffer, uint64_t length) override;
  void Finalize() override {}
  bool Borrow(const uint8_t*& data, uint64_t& available) override {
    data = data_.data() + pos_;
    available = data_.size() - pos_;
    return true;
  }
  void Consume(uint64_t n) override { pos_ += n; }
  bool BorrowRest(const uint8_t*& data, uint64_t& available, uint64_t limit) override {
    return Borrow(data, available) && available <= limit;
  }

  uint64_t GetPosition() const { return pos_; }

 private:
  ByteString data_;
  uint64_t pos_ = 0;
};

class MemoryOutputStream : public OutputStream {
 public:
  uint64_t Write(const uint8_t* data, uint64_t length) override;
  void Finalize() override {}

  const ByteString& GetData() const { return data_; }
  ByteString& GetData() { return data_; }

 private:
  ByteString data_;
};

}  // namespace Core
