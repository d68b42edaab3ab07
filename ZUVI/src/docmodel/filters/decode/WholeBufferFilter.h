// A chain stage for decoders that need their whole input at once: the first
// read drains the source, decodes, and later reads serve the result.
#pragma once

#include "filters/decode/FilterCommon.h"

namespace Core {

class _DecodeFilter_Workaround : public DecodeFilter {
 public:
  ~_DecodeFilter_Workaround() override { delete[] output_; }

  uint64_t Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                uint64_t length) override;
  // The source is exhausted by the first read already.
  void Finalize(const std::shared_ptr<InputStream>&) override {}
  // The result, from this stage's own buffer.
  bool BorrowRest(const std::shared_ptr<InputStream>& source, const uint8_t*& data, uint64_t& available,
                  uint64_t limit) override;
  void Consume(uint64_t n) override { position_ += std::min(n, outputLength_ - position_); }

  // Allocates *output with array new; true on success.
  virtual bool Decode(const uint8_t* input, uint64_t inputLength, uint8_t** output,
                      uint64_t* outputLength) = 0;

 private:
  // The first call drains the source and decodes it.
  void DecodeOnce(const std::shared_ptr<InputStream>& source);

  bool decoded_ = false;
  uint8_t* output_ = nullptr;
  uint64_t outputLength_ = 0;
  uint64_t position_ = 0;
};

// Collects a source's remaining bytes; fails with a filter error beyond the
// limit.
ByteString CollectSource(InputStream& source, uint64_t limit = kMaxCollectedBytes);

// Copies the rest of a source into out in one piece when the source lends
// all of it (a stream decoded whole), true then, with nothing left to read;
// false, with out and the source untouched, when the source must be read.
bool TakeLentRest(InputStream& source, ByteString& out, uint64_t limit);

}  // namespace Core
