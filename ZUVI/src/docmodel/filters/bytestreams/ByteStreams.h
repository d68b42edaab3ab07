// Byte sources and sinks. Streams are shared throughout: a decode stage holds
// its source and filter by shared pointer, so a chain lives as long as its top.
#pragma once

#include <cstdint>
#include <memory>

#include "filters/bytestreams/ByteString.h"

namespace Core {

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Bytes delivered into buffer; 0 at the end of the data.
  virtual uint64_t Read(uint8_t* buffer, uint64_t length) = 0;
  // Consumes what this stream still owns of its source, so that the source is
  // positioned after this stream's data.
  virtual void Finalize() = 0;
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
};

class DecodeStream : public InputStream {
 public:
  DecodeStream(std::shared_ptr<InputStream> source, std::shared_ptr<DecodeFilter> filter)
      : source_(std::move(source)), filter_(std::move(filter)) {}

  uint64_t Read(uint8_t* buffer, uint64_t length) override;
  // Finalising the top of a chain finalises every stage down to the raw source.
  void Finalize() override;

  const std::shared_ptr<InputStream>& GetSource() const { return source_; }
  const std::shared_ptr<DecodeFilter>& GetFilter() const { return filter_; }

 private:
  std::shared_ptr<InputStream> source_;
  std::shared_ptr<DecodeFilter> filter_;
};

class MemoryInputStream : public InputStream {
 public:
  explicit MemoryInputStream(ByteString data) : data_(std::move(data)) {}
  MemoryInputStream(const uint8_t* data, uint64_t length) : data_(data, length) {}

  uint64_t Read(uint8_t* buffer, uint64_t length) override;
  void Finalize() override {}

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
