#include "filters/decode/SimpleFilters.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace Core {

void ThrowFilterError(const char* message) { throw Exception(message, kFilterErrorCode); }

uint64_t ReadFully(InputStream& source, uint8_t* buffer, uint64_t length) {
  uint64_t got = 0;
  while (got < length) {
    const uint64_t n = source.Read(buffer + got, length - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

// ---------------------------------------------------------------------------
// Byte-wise decoders

uint64_t ByteDecodeFilter::Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                                uint64_t length) {
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  SourceCursor in(*source);
  uint64_t n = 0;
  try {
    while (n < length) {
      const int c = NextByte(in);
      if (c < 0) break;
      buffer[n++] = uint8_t(c);
    }
  } catch (...) {
    if (n == 0) throw;
    pending_ = std::current_exception();
  }
  return n;
}

void ByteDecodeFilter::Finalize(const std::shared_ptr<InputStream>& source) {
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  SourceCursor in(*source);
  while (!ended_) NextByte(in);
}

namespace {

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int NextNonWhite(SourceCursor& source) {
  int c;
  do c = source.Get();
  while (c >= 0 && IsPdfWhiteSpace(c));
  return c;
}

}  // namespace

int ASCIIHexDecodeFilter::NextByte(SourceCursor& source) {
  if (ended_) return -1;
  int c = NextNonWhite(source);
  if (c < 0 || c == '>') {
    ended_ = true;
    return -1;
  }
  const int high = HexValue(c);
  if (high < 0) ThrowFilterError("ASCIIHex: invalid data");
  c = NextNonWhite(source);
  if (c < 0 || c == '>') {
    ended_ = true;
    return high * 16;
  }
  const int low = HexValue(c);
  if (low < 0) ThrowFilterError("ASCIIHex: invalid data");
  return high * 16 + low;
}

int ASCII85DecodeFilter::NextByte(SourceCursor& source) {
  if (remaining_ > 0) {
    --remaining_;
    const int b = int(value_ >> 24);
    value_ <<= 8;
    return b;
  }
  if (ended_) return -1;
  int count = 0;
  uint32_t value = 0;
  while (count < 5) {
    const int c = NextNonWhite(source);
    if (c < 0) ThrowFilterError("ASCII85: out of data");
    if (c == 'z') {
      if (count != 0) ThrowFilterError("ASCII85: invalid data");
      remaining_ = 4;
      value_ = 0;
      return NextByte(source);
    }
    if (c == '~') {
      const int next = source.Get();
      if (next >= 0 && next != '>') ThrowFilterError("ASCII85: invalid data");
      ended_ = true;
      if (count < 2) return -1;
      for (int i = count; i < 5; ++i) value = value * 85u + 84u;
      value_ = value;
      remaining_ = count - 1;
      return NextByte(source);
    }
    if (c < '!' || c > 'u') ThrowFilterError("ASCII85: invalid data");
    value = value * 85u + uint32_t(c - 33);
    ++count;
  }
  value_ = value;
  remaining_ = 4;
  return NextByte(source);
}

int RunLengthDecodeFilter::NextByte(SourceCursor& source) {
  if (ended_) return -1;
  if (runLeft_ == 0) {
    // Data that ends without its end-of-data byte ends there, as other
    // readers take it: what was decoded stands.
    const int len = source.Get();
    if (len < 0 || len == 128) {
      ended_ = true;
      return -1;
    }
    if (len < 128) {
      runLeft_ = len + 1;
      repeat_ = -1;
    } else {
      runLeft_ = 257 - len;
      repeat_ = source.Get();
      if (repeat_ < 0) {
        ended_ = true;
        return -1;
      }
    }
  }
  --runLeft_;
  if (repeat_ >= 0) return repeat_;
  const int c = source.Get();
  if (c < 0) ended_ = true;
  return c;
}

void LZWDecodeFilter::ResetTable() {
  nextCode_ = 258;
  codeWidth_ = 9;
  stringLength_ = stringPos_ = 0;
  first_ = true;
}

int LZWDecodeFilter::NextByte(SourceCursor& source) {
  if (ended_) return -1;
  if (stringPos_ < stringLength_) return string_[stringPos_++];
  int code;
  for (;;) {
    code = bits_.Get(source, codeWidth_);
    if (code < 0 || code == 257) {
      ended_ = true;
      return -1;
    }
    if (code == 256) {
      ResetTable();
      continue;
    }
    break;
  }
  if (nextCode_ > 4096) ResetTable();

  int length;
  if (code < 256) {
    string_[0] = uint8_t(code);
    length = 1;
  } else if (first_) {
    // Right after a reset only literal bytes can be coded.
    ThrowFilterError("LZW: invalid data");
  } else if (code < nextCode_) {
    length = table_[code].length;
    int c = code;
    for (int i = length - 1; i > 0; --i) {
      string_[i] = table_[c].last;
      c = table_[c].prefix;
    }
    string_[0] = uint8_t(c);
  } else if (code == nextCode_) {
    // The previous string followed by its own first byte; the buffer still
    // holds the previous string.
    length = prevLength_ + 1;
    string_[prevLength_] = string_[0];
  } else {
    ThrowFilterError("LZW: invalid data");
  }

  if (!first_) {
    table_[nextCode_].length = prevLength_ + 1;
    table_[nextCode_].prefix = prevCode_;
    table_[nextCode_].last = string_[0];
    ++nextCode_;
    const int64_t v = int64_t(nextCode_) + earlyChange_;
    if (v == 512) codeWidth_ = 10;
    else if (v == 1024) codeWidth_ = 11;
    else if (v == 2048) codeWidth_ = 12;
  }
  first_ = false;
  prevCode_ = code;
  prevLength_ = length;
  stringLength_ = length;
  stringPos_ = 1;
  return string_[0];
}

// ---------------------------------------------------------------------------
// Flate

FlateDecodeFilter::FlateDecodeFilter() {
  if (inflateInit(&zs_) != Z_OK) ThrowFilterError("Flate: Failed to initialize zlib");
  open_ = true;
}

FlateDecodeFilter::~FlateDecodeFilter() { End(); }

void FlateDecodeFilter::End() {
  if (open_) inflateEnd(&zs_);
  open_ = false;
  ended_ = true;
}

bool FlateDecodeFilter::Feed(InputStream& source) {
  const uint8_t* data = nullptr;
  uint64_t available = 0;
  if (source.Borrow(data, available)) {
    if (available == 0) return false;
    // Taken back after each inflate call: the source then stands right
    // behind what zlib used, and the window is never held across calls.
    zs_.next_in = const_cast<uint8_t*>(data);
    zs_.avail_in = uInt(std::min<uint64_t>(available, 1u << 30));
    lent_ = zs_.avail_in;
    return true;
  }
  if (source.Read(&input_, 1) != 1) return false;
  zs_.next_in = &input_;
  zs_.avail_in = 1;
  return true;
}

int FlateDecodeFilter::Inflate(InputStream& source) {
  const int r = inflate(&zs_, Z_NO_FLUSH);
  if (lent_) {
    source.Consume(lent_ - zs_.avail_in);
    lent_ = 0;
    zs_.avail_in = 0;
  }
  return r;
}

namespace {

// Streams of up to this many encoded bytes are decoded in one call when
// their source lends them whole; larger ones go through zlib piece by piece.
constexpr uint64_t kWholeInputLimit = uint64_t(16) << 20;
// Nor is more than this decoded at once: a larger result goes through zlib,
// which hands it out piece by piece (a huge image of a few kilobytes of
// data must not cost its whole size in memory).
constexpr size_t kWholeOutputLimit = size_t(16) << 20;
// Deflate's densest code (a 258-byte match in one bit of a fixed block, a
// little more with block overhead) never expands a byte into more than this:
// one buffer of the input times it (up to the limit above) holds any result.
// A stream that fills the buffer anyway (a result past the limit) or is
// damaged goes to zlib.
constexpr size_t kDeflateMaxRatio = 1032;
constexpr size_t kWholeLeast = 4096;
// Content, fonts and most images decode to less than this times their data,
// and are decoded once into room of that size; a denser one is decoded again
// into room for the densest code. Room for the worst case every time made
// each stream ask for up to the limit above: a request no freed block can
// meet, so every page's streams took fresh heap.
constexpr size_t kDeflateUsualRatio = 8;

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One per thread: a decompressor holds no state between calls.
libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(libdeflate_alloc_decompressor());
  return d.get();
}

}  // namespace

bool FlateDecodeFilter::InflateWhole(InputStream& source) {
  const uint8_t* data = nullptr;
  uint64_t available = 0;
  if (!source.BorrowRest(data, available, kWholeInputLimit) || available == 0) return false;
  libdeflate_decompressor* d = ThreadDecompressor();
  if (!d) return false;
  const size_t capacity =
      std::min(kWholeOutputLimit, std::max(kWholeLeast, size_t(available) * kDeflateMaxRatio + kWholeLeast));
  const size_t guess = std::min(capacity, size_t(available) * kDeflateUsualRatio + kWholeLeast);
  size_t used = 0, produced = 0, room = 0;
  libdeflate_result r = LIBDEFLATE_INSUFFICIENT_SPACE;
  for (const size_t tried : {guess, capacity}) {
    room = tried;
    // Left unset: only the bytes produced are ever touched.
    whole_.reset(static_cast<uint8_t*>(std::malloc(room)));
    if (!whole_) return false;
    r = libdeflate_zlib_decompress_ex(d, data, size_t(available), whole_.get(), room, &used, &produced);
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room == capacity) break;
  }
  if (r != LIBDEFLATE_SUCCESS) {
    whole_.reset();
    return false;
  }
  // The spare room goes back at once: held while the stream is read on, it
  // would take heap that nothing else could use meanwhile.
  if (produced < room) {
    if (void* shrunk = std::realloc(whole_.get(), std::max<size_t>(produced, 1))) {
      (void)whole_.release();
      whole_.reset(static_cast<uint8_t*>(shrunk));
    }
  }
  wholeSize_ = produced;
  source.Consume(used);
  return true;
}

void FlateDecodeFilter::WholeFree::operator()(uint8_t* p) const { std::free(p); }

void FlateDecodeFilter::TryWhole(InputStream& source) {
  if (triedWhole_) return;
  triedWhole_ = true;
  if (!ended_ && InflateWhole(source)) {
    inWhole_ = true;
    End();
  }
}

void FlateDecodeFilter::TakeWhole(size_t n) {
  wholeAt_ += std::min(n, wholeSize_ - wholeAt_);
  if (wholeAt_ == wholeSize_) {
    // Handed out: the buffer goes, and the stream reads as ended.
    whole_.reset();
    wholeSize_ = 0;
    wholeAt_ = 0;
    inWhole_ = false;
  }
}

bool FlateDecodeFilter::BorrowRest(const std::shared_ptr<InputStream>& source, const uint8_t*& data,
                                   uint64_t& available, uint64_t limit) {
  data = nullptr;
  available = 0;
  if (pendingError_) return false;
  TryWhole(*source);
  if (!inWhole_ || wholeSize_ - wholeAt_ > limit) return false;
  data = whole_.get() + wholeAt_;
  available = wholeSize_ - wholeAt_;
  return true;
}

void FlateDecodeFilter::Consume(uint64_t n) {
  if (inWhole_) TakeWhole(size_t(n));
}

uint64_t FlateDecodeFilter::Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                                 uint64_t length) {
  if (length > 0) TryWhole(*source);
  if (inWhole_) {
    const size_t n = size_t(std::min<uint64_t>(length, wholeSize_ - wholeAt_));
    if (n) std::memcpy(buffer, whole_.get() + wholeAt_, n);
    TakeWhole(n);
    return n;
  }
  if (pendingError_) {
    const char* message = pendingError_;
    pendingError_ = nullptr;
    End();
    ThrowFilterError(message);
  }
  if (ended_ || length == 0) return 0;
  uint64_t produced = 0;
  while (produced < length) {
    const uInt chunk = uInt(std::min<uint64_t>(length - produced, 1u << 30));
    zs_.next_out = buffer + produced;
    zs_.avail_out = chunk;
    const char* failure = nullptr;
    int r = Z_OK;
    while (zs_.avail_out > 0) {
      if (zs_.avail_in == 0 && !Feed(*source)) {
        failure = "Flate: Unexpected EOF";
        break;
      }
      r = Inflate(*source);
      // A preset dictionary is never available in PDF data; without this the
      // stream would stall on the same byte forever.
      if (r < 0 || r == Z_NEED_DICT) {
        failure = "Flate: Inflate error";
        break;
      }
      if (r == Z_STREAM_END) break;
    }
    produced += chunk - zs_.avail_out;
    if (failure) {
      if (produced == 0) {
        End();
        ThrowFilterError(failure);
      }
      pendingError_ = failure;
      return produced;
    }
    if (r == Z_STREAM_END) {
      End();
      break;
    }
  }
  return produced;
}

void FlateDecodeFilter::Finalize(const std::shared_ptr<InputStream>& source) {
  // The source already stands after data decoded whole.
  if (inWhole_) {
    whole_.reset();
    wholeSize_ = 0;
    inWhole_ = false;
  }
  if (pendingError_) {
    pendingError_ = nullptr;
    End();
    ThrowFilterError("Flate: Inflate error");
  }
  if (ended_) return;
  uint8_t scratch[4096];
  for (;;) {
    zs_.next_out = scratch;
    zs_.avail_out = sizeof scratch;
    if (zs_.avail_in == 0 && !Feed(*source)) {
      // No input left: zlib is asked once more with nothing, as before.
      zs_.next_in = &input_;
      zs_.avail_in = 0;
    }
    const int r = Inflate(*source);
    if (r == Z_STREAM_END) break;
    if (r < 0 || r == Z_NEED_DICT) {
      End();
      ThrowFilterError("Flate: Inflate error");
    }
  }
  End();
}

// ---------------------------------------------------------------------------
// Predictors

int64_t PredictorRowBytes(const PredictorParms& p) {
  if (p.Colors <= 0 || p.BitsPerComponent <= 0 || p.Columns <= 0) return -1;
  const int64_t bitsPerPixel = int64_t(p.Colors) * p.BitsPerComponent;
  if (bitsPerPixel > 8 * kMaxPredictorRowBytes) return -1;
  const int64_t bytes = (bitsPerPixel * p.Columns + 7) / 8;
  return bytes > kMaxPredictorRowBytes ? -1 : bytes;
}

namespace {
[[noreturn]] void ThrowBadPredictor() { ThrowFilterError("Predictor: invalid parameters"); }
}  // namespace

PNGPredictorDecodeFilter::PNGPredictorDecodeFilter(const PredictorParms& parms) : parms_(parms) {
  const int64_t row = PredictorRowBytes(parms);
  if (row < 0) return;
  valid_ = true;
  pixelWidth_ = int((int64_t(parms.Colors) * parms.BitsPerComponent + 7) / 8);
  lineLength_ = size_t(pixelWidth_ + row);
  prev_.assign(lineLength_, 0);
  line_.assign(lineLength_, 0);
  pos_ = lineLength_;
}

bool PNGPredictorDecodeFilter::DecodeLine(InputStream& source) {
  prev_ = line_;
  const int tag = ReadSourceByte(source);
  if (tag < 0) return false;
  const size_t w = size_t(pixelWidth_);
  ReadFully(source, line_.data() + w, lineLength_ - w);
  uint8_t* cur = line_.data();
  const uint8_t* up = prev_.data();
  switch (tag) {
    case 1:
      for (size_t i = w; i < lineLength_; ++i) cur[i] = uint8_t(cur[i] + cur[i - w]);
      break;
    case 2:
      for (size_t i = w; i < lineLength_; ++i) cur[i] = uint8_t(cur[i] + up[i]);
      break;
    case 3:
      for (size_t i = w; i < lineLength_; ++i) cur[i] = uint8_t(cur[i] + ((cur[i - w] + up[i]) >> 1));
      break;
    case 4:
      for (size_t i = w; i < lineLength_; ++i) {
        const int a = cur[i - w], b = up[i], c = up[i - w];
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        cur[i] = uint8_t(cur[i] + pred);
      }
      break;
    default:
      break;
  }
  pos_ = w;
  return true;
}

uint64_t PNGPredictorDecodeFilter::Read(const std::shared_ptr<InputStream>& source,
                                        uint8_t* buffer, uint64_t length) {
  if (!valid_) ThrowBadPredictor();
  return ServeRows(buffer, length, pos_, lineLength_, ended_, [this] { return line_.data(); },
                   [&] { return DecodeLine(*source); });
}

TIFFPredictorDecodeFilter::TIFFPredictorDecodeFilter(const PredictorParms& parms)
    : parms_(parms) {
  const int64_t row = PredictorRowBytes(parms);
  // The bit reader takes samples of at most 24 bits.
  if (row < 0 || parms.BitsPerComponent > 24) return;
  valid_ = true;
  rowLength_ = size_t(row);
  pos_ = rowLength_;
}

bool TIFFPredictorDecodeFilter::DecodeRow(InputStream& source) {
  ByteString raw(rowLength_, 0);
  if (ReadFully(source, raw.data(), rowLength_) == 0) return false;
  const int bpc = parms_.BitsPerComponent;
  const uint32_t mask = bpc >= 32 ? 0xFFFFFFFFu : ((1u << bpc) - 1u);
  MemoryInputStream in(std::move(raw));
  MemoryOutputStream out;
  BitReader reader;
  BitWriter writer;
  std::vector<uint32_t> sums(size_t(parms_.Colors), 0);
  for (int32_t x = 0; x < parms_.Columns; ++x) {
    for (int32_t c = 0; c < parms_.Colors; ++c) {
      const int sample = reader.Get(in, bpc);
      sums[size_t(c)] = (sums[size_t(c)] + uint32_t(sample < 0 ? 0 : sample)) & mask;
      writer.Put(out, sums[size_t(c)], bpc);
    }
  }
  if (writer.GetFree() != 8) {
    const uint8_t last = writer.GetByte();
    out.Write(&last, 1);
  }
  row_ = std::move(out.GetData());
  row_.resize(rowLength_, 0);
  pos_ = 0;
  return true;
}

uint64_t TIFFPredictorDecodeFilter::Read(const std::shared_ptr<InputStream>& source,
                                         uint8_t* buffer, uint64_t length) {
  if (!valid_) ThrowBadPredictor();
  return ServeRows(buffer, length, pos_, rowLength_, ended_, [this] { return row_.data(); },
                   [&] { return DecodeRow(*source); });
}

}  // namespace Core
