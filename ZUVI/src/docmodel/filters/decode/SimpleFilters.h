// The general-purpose decoders: ASCIIHex, ASCII85, run-length, LZW, Flate and
// the PNG and TIFF predictor stages that may follow Flate or LZW. Each pulls
// from the stage beneath it only as much as its decoding needs, so that an
// inline image's source stands right behind the encoded data afterwards.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "filters/bytestreams/BitIO.h"
#include "filters/decode/FilterCommon.h"

namespace Core {

// A decoder that produces one byte at a time.
class ByteDecodeFilter : public DecodeFilter {
 public:
  uint64_t Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                uint64_t length) override;
  void Finalize(const std::shared_ptr<InputStream>& source) override;

 protected:
  // The next decoded byte, or -1 at the end (setting ended_).
  virtual int NextByte(SourceCursor& source) = 0;
  bool ended_ = false;

 private:
  // A failure met after some bytes of a request were produced: those bytes
  // are handed out first and the failure is raised by the next read.
  std::exception_ptr pending_;
};

class ASCIIHexDecodeFilter : public ByteDecodeFilter {
 protected:
  int NextByte(SourceCursor& source) override;
};

class ASCII85DecodeFilter : public ByteDecodeFilter {
 protected:
  int NextByte(SourceCursor& source) override;

 private:
  int remaining_ = 0;
  uint32_t value_ = 0;
};

class RunLengthDecodeFilter : public ByteDecodeFilter {
 protected:
  int NextByte(SourceCursor& source) override;

 private:
  int runLeft_ = 0;
  int repeat_ = -1;
};

class LZWDecodeFilter : public ByteDecodeFilter {
 public:
  explicit LZWDecodeFilter(int earlyChange) : earlyChange_(earlyChange) {}

 protected:
  int NextByte(SourceCursor& source) override;

 private:
  struct _TableEntry {
    int length = 0;
    int prefix = 0;
    uint8_t last = 0;
  };
  void ResetTable();

  int earlyChange_;
  BitReader bits_;
  // One slot past the 12-bit range: the entry made by the last code before a
  // reset is never referenced but still has a place.
  _TableEntry table_[4097];
  int nextCode_ = 258;
  int codeWidth_ = 9;
  int prevCode_ = 0;
  int prevLength_ = 0;
  uint8_t string_[4096];
  int stringPos_ = 0;
  int stringLength_ = 0;
  bool first_ = true;
};

class FlateDecodeFilter : public DecodeFilter {
 public:
  FlateDecodeFilter();
  ~FlateDecodeFilter() override;
  FlateDecodeFilter(const FlateDecodeFilter&) = delete;
  FlateDecodeFilter& operator=(const FlateDecodeFilter&) = delete;

  uint64_t Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                uint64_t length) override;
  void Finalize(const std::shared_ptr<InputStream>& source) override;
  // What InflateWhole decoded, from the filter's own buffer.
  bool BorrowRest(const std::shared_ptr<InputStream>& source, const uint8_t*& data, uint64_t& available,
                  uint64_t limit) override;
  void Consume(uint64_t n) override;

 private:
  void End();
  // Tries InflateWhole once, before the first byte is handed out.
  void TryWhole(InputStream& source);
  // Takes n bytes of what InflateWhole decoded; the buffer goes with its last byte.
  void TakeWhole(size_t n);
  // Hands zlib the source's next bytes; false at the end of the source.
  bool Feed(InputStream& source);
  int Inflate(InputStream& source);
  // Decodes the whole stream in one call when the source lends all of it
  // and it is sound; false leaves the source untouched for zlib, which also
  // recovers what a damaged stream holds.
  bool InflateWhole(InputStream& source);

  z_stream zs_{};
  bool triedWhole_ = false;
  struct WholeFree {
    void operator()(uint8_t* p) const;
  };
  // The data InflateWhole decoded, handed out from wholeAt_ on.
  std::unique_ptr<uint8_t, WholeFree> whole_;
  size_t wholeSize_ = 0;
  size_t wholeAt_ = 0;
  bool inWhole_ = false;
  bool ended_ = false;
  bool open_ = false;
  uint8_t input_ = 0;
  // Bytes of a lent window handed to zlib, 0 when the input is input_.
  uInt lent_ = 0;
  // A failure met after some bytes of a request were produced: those bytes are
  // handed out first and the failure is raised by the next read.
  const char* pendingError_ = nullptr;
};

// Checks predictor parameters: positive, and a row within kMaxPredictorRowBytes.
// Returns the row length in bytes (without a PNG tag), or -1.
int64_t PredictorRowBytes(const PredictorParms& parms);

class PNGPredictorDecodeFilter : public DecodeFilter {
 public:
  explicit PNGPredictorDecodeFilter(const PredictorParms& parms);

  uint64_t Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                uint64_t length) override;
  void Finalize(const std::shared_ptr<InputStream>&) override {}

 private:
  bool DecodeLine(InputStream& source);

  PredictorParms parms_;
  bool ended_ = false;
  bool valid_ = false;
  int pixelWidth_ = 0;
  size_t lineLength_ = 0;
  std::vector<uint8_t> prev_;
  std::vector<uint8_t> line_;
  size_t pos_ = 0;
};

class TIFFPredictorDecodeFilter : public DecodeFilter {
 public:
  explicit TIFFPredictorDecodeFilter(const PredictorParms& parms);

  uint64_t Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                uint64_t length) override;
  void Finalize(const std::shared_ptr<InputStream>&) override {}

 private:
  bool DecodeRow(InputStream& source);

  PredictorParms parms_;
  bool ended_ = false;
  bool valid_ = false;
  size_t rowLength_ = 0;
  ByteString row_;
  size_t pos_ = 0;
};

}  // namespace Core
