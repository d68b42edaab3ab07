/*
 * Encodes and decodes byte buffers in the hexadecimal, base-85, run-length and zlib formats, and
 * decodes zlib data byte by byte with optional row prediction. The buffer functions clear both
 * outputs first, so a failed call leaves the caller a null pointer and length 0. In the streaming
 * decoder a byte travels from the input through Fill_Buffer and Get_Raw_Char; with a predictor,
 * CPredictor pulls those raw bytes a row at a time and Get_Char returns the rebuilt ones. Decoder
 * objects share one process-wide mutex, held from constructor to destructor, while the static
 * encoders don't take it.
 */
#include "filters/decode/BufferCodecs.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "filters/decode/FilterCommon.h"
#include "io/InputBuffer.h"
#include "io/OutputBuffer.h"

namespace Core {

namespace {

// The compression level of every Flate encoder.
constexpr int kFlateLevel = 6;

// Locked by the CFlate_Filter constructor and released by its destructor, so a decoder must be
// destroyed on the thread that created it.
std::mutex globalInflateMutex;

// Copies the collected bytes into an array the caller owns. At least one byte is allocated, so
// even an empty result has a non-null pointer.
void Hand(std::vector<uint8_t>& bytes, uint8_t** output, int64_t* outputLength) {
  *outputLength = int64_t(bytes.size());
  *output = new uint8_t[bytes.size() ? bytes.size() : 1];
  if (!bytes.empty()) std::memcpy(*output, bytes.data(), bytes.size());
}

// Stricter than Get_Value, which accepts NUL as a digit. Decode asks this first, so NUL is skipped
// there like other foreign characters.
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

// ---------------------------------------------------------------------------
// ASCIIHex

bool CASCII_Hex_Filter::Encode(const uint8_t* data, int64_t length, uint8_t** output,
                               int64_t* outputLength) {
  *output = nullptr;
  *outputLength = 0;
  if (!data || length <= 0) return false;
  static const char kDigits[] = "0123456789ABCDEF";
  // Two digits per input byte, with two bytes to spare that are not counted in the reported
  // length.
  auto* out = new uint8_t[size_t(2 * length + 2)];
  for (int64_t i = 0; i < length; ++i) {
    out[2 * i] = uint8_t(kDigits[data[i] >> 4]);
    out[2 * i + 1] = uint8_t(kDigits[data[i] & 15]);
  }
  *output = out;
  *outputLength = 2 * length;
  return true;
}

int CASCII_Hex_Filter::Get_Value(char c) {
  if (c == 0) return 0;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Nulling the pointer makes a second call on the same variables harmless.
void CASCII_Hex_Filter::ClearOutputData(uint8_t*& buffer, int64_t& length) {
  delete[] buffer;
  buffer = nullptr;
  length = 0;
}

bool CASCII_Hex_Filter::Decode(const char* text, int64_t length, uint8_t** output,
                               int64_t* outputLength) {
  *output = nullptr;
  *outputLength = 0;
  // Null text with length 0 succeeds without output, while a non-null text that is empty, or just
  // ">", fails below.
  if (!text) return length == 0;
  if (length > 0 && text[length - 1] == '>') --length;
  if (length <= 0) return false;
  // Each pair of digits gives one byte, and the spare room covers an odd last digit.
  auto* out = new uint8_t[size_t(length / 2 + 3)];
  int64_t n = 0;
  // The pending first digit of a pair, or -1 when the next digit starts a new pair. highAt
  // remembers its position for the check after the loop.
  int high = -1;
  int64_t highAt = -1;
  int64_t i = 0;
  for (; i < length && text[i] != '>'; ++i) {
    if (!IsHexDigit(text[i])) continue;
    const int v = Get_Value(text[i]);
    if (high < 0) {
      high = v;
      highAt = i;
    } else {
      out[n++] = uint8_t(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) {
    // An odd last digit counts as followed by 0, unless other characters
    // come after it.
    if (highAt == i - 1) {
      out[n++] = uint8_t(high * 16);
    } else {
      delete[] out;
      return false;
    }
  }
  *output = out;
  *outputLength = n;
  return true;
}

// ---------------------------------------------------------------------------
// ASCII85

const char CASCII_85_Filter::m_EodMarker[3] = "~>";

bool CASCII_85_Filter::Encode(const uint8_t* data, int64_t length, uint8_t** output,
                              int64_t* outputLength) {
  *output = nullptr;
  *outputLength = 0;
  if (!data || length <= 0) return false;
  const int64_t groups = length / 4, rest = length % 4;
  // Five characters for a full group, one more than the byte count for a partial group, and two
  // for the end marker. Zero groups take one character instead of five, so this is an upper bound.
  int64_t chars = groups * 5 + (rest ? rest + 1 : 0) + 2;
  // One line break for each full 100 characters is added to the bound; put writes without checking
  // the capacity, so both must change together.
  const int64_t capacity = chars + chars / 100 + 1;
  auto* out = new uint8_t[size_t(capacity)];
  int64_t n = 0;
  auto put = [&](char c) {
    out[n++] = uint8_t(c);
    // n counts the line breaks too, so a full line takes 101 bytes: 100 characters and its break.
    if (n % 101 == 100) out[n++] = '\n';
  };
  // Splits v into five base-85 digits, filled from the last because the remainders come lowest
  // first, then writes the leading ones.
  auto putGroup = [&](uint32_t v, int digits) {
    char d[5];
    for (int k = 4; k >= 0; --k) {
      d[k] = char('!' + v % 85);
      v /= 85;
    }
    for (int k = 0; k < digits; ++k) put(d[k]);
  };
  for (int64_t g = 0; g < groups; ++g) {
    const uint8_t* p = data + 4 * g;
    const uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    // The short form stands for four whole zero bytes; a partial group of zeros is written with
    // ordinary digits instead.
    if (v == 0)
      put('z');
    else
      putGroup(v, 5);
  }
  // The missing bytes count as zero and one digit more than the byte count is kept. The single
  // byte 0x41 becomes 0x41000000, whose first two digits are 20 and 75, written as "5l".
  if (rest) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | (k < rest ? data[4 * groups + k] : 0u);
    putGroup(v, int(rest) + 1);
  }
  put('~');
  put('>');
  *output = out;
  *outputLength = n;
  return true;
}

bool CASCII_85_Filter::Decode(const char* text, int64_t length, uint8_t** output,
                              int64_t* outputLength) {
  *output = nullptr;
  *outputLength = 0;
  // Empty input counts as success and leaves the output null, as does text from which no byte is
  // decoded.
  if (!text || length <= 0) return true;
  std::vector<uint8_t> out;
  // A 'z' is the densest input, giving four bytes for one character, so four times the length is
  // enough. The cap applies to the reservation.
  out.reserve(size_t(std::min<int64_t>(length * 4, int64_t(kMaxCollectedBytes))));
  uint32_t value = 0;
  int count = 0;
  for (int64_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (IsPdfWhiteSpace(uint8_t(c))) continue;
    if (c >= '!' && c <= 'u') {
      value = value * 85u + uint32_t(c - '!');
      if (++count == 5) {
        for (int k = 3; k >= 0; --k) out.push_back(uint8_t(value >> (8 * k)));
        value = 0;
        count = 0;
      }
      continue;
    }
    if (c == 'z') {
      // The zero shorthand is valid between groups alone, since inside one it would leave the
      // digits before it undecided.
      if (count != 0) return false;
      out.insert(out.end(), 4, 0);
      continue;
    }
    // A partial group is written only when the end marker follows it; one digit alone can't make
    // up a byte. Padding with the highest digit, 84, makes up for the digits the encoder cut off:
    // "5l" grows to 1090685999, whose top byte is 0x41 again, and count - 1 bytes are kept.
    if (c == '~' && i + 1 < length && text[i + 1] == '>' && count >= 2) {
      for (int k = count; k < 5; ++k) value = value * 85u + 84u;
      for (int k = 0; k < count - 1; ++k) out.push_back(uint8_t(value >> (24 - 8 * k)));
    }
    break;
  }
  if (!out.empty()) Hand(out, output, outputLength);
  return true;
}

// ---------------------------------------------------------------------------
// Run-length

bool CRun_Length_Filter::Encode(const uint8_t* data, int64_t length, uint8_t** output,
                                int64_t* outputLength) {
  *output = nullptr;
  *outputLength = 0;
  if (!data || length <= 0) return false;
  // The worst case is a literal of one byte, which costs two, plus the end marker. A repeat also
  // costs two bytes but covers at least two.
  auto* out = new uint8_t[size_t(2 * length + 1)];
  int64_t n = 0, i = 0;
  while (i < length) {
    int64_t run = 1;
    while (i + run < length && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      // Runs of 2 to 128 map to 255 down to 129, so a length byte can't collide with the end
      // marker 128. The bytes 41 41 41 42 (hex) become 254 41, then 0 42, then 128, with the
      // length bytes in decimal.
      out[n++] = uint8_t(257 - run);
      out[n++] = data[i];
      i += run;
      continue;
    }
    // A literal run stops before the next pair of equal bytes.
    int64_t lit = 1;
    // The byte at i is known to differ from its successor, so lit can start at 1. Stopping at a
    // pair leaves it to the repeat branch of the next round.
    while (i + lit < length && lit < 128 &&
           !(i + lit + 1 < length && data[i + lit] == data[i + lit + 1]))
      ++lit;
    out[n++] = uint8_t(lit - 1);
    std::memcpy(out + n, data + i, size_t(lit));
    n += lit;
    i += lit;
  }
  out[n++] = 128;
  *output = out;
  *outputLength = n;
  return true;
}

// Counts each run in full even when the data breaks off inside it, so the result is an upper bound
// for Decode. Null data counts as 0.
int64_t CRun_Length_Filter::Calc_Length(const uint8_t* data, int64_t length) {
  int64_t total = 0, i = 0;
  while (data && i < length && data[i] != 128) {
    const int len = data[i];
    if (len < 128) {
      total += len + 1;
      i += len + 2;
    } else {
      total += 257 - len;
      i += 2;
    }
  }
  return total;
}

bool CRun_Length_Filter::Decode(const uint8_t* data, int64_t length, uint8_t** output,
                                int64_t* outputLength) {
  *output = nullptr;
  *outputLength = 0;
  const int64_t size = Calc_Length(data, length);
  // A size of 0 also covers null data, so the loop below can read data without a test of its own.
  // The limit is checked before anything is allocated.
  if (size == 0 || uint64_t(size) > kMaxCollectedBytes) return false;
  auto* out = new uint8_t[size_t(size + 1)];
  int64_t n = 0, i = 0;
  while (i < length && data[i] != 128) {
    const int len = data[i++];
    if (len < 128) {
      // A literal cut off by the end of the input is copied as far as it goes. The reported length
      // is n, which may then be less than size.
      const int64_t take = std::min<int64_t>(len + 1, length - i);
      std::memcpy(out + n, data + i, size_t(take));
      n += take;
      i += take;
    } else {
      if (i >= length) break;
      std::memset(out + n, data[i++], size_t(257 - len));
      n += 257 - len;
    }
  }
  *output = out;
  *outputLength = n;
  return true;
}

// ---------------------------------------------------------------------------
// Flate

namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One per thread (saves compress objects side by side); a compressor keeps
// no state between calls.
libdeflate_compressor* ThreadCompressor() {
  // Created at the thread's first use and freed when the thread ends. A failed allocation stays
  // null for that thread, and Encode then returns false.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> c(
      libdeflate_alloc_compressor(kFlateLevel));
  return c.get();
}

}  // namespace

bool CFlate_Filter::Encode(const uint8_t* data, int64_t length, uint8_t** output,
                           int64_t* outputLength) {
  *output = nullptr;
  *outputLength = 0;
  if (!data || length <= 0) return false;
  libdeflate_compressor* compressor = ThreadCompressor();
  if (!compressor) return false;
  // The bound is the largest size the compressed data can reach, so one call with one buffer is
  // enough.
  const size_t capacity = libdeflate_zlib_compress_bound(compressor, size_t(length));
  auto* out = new uint8_t[capacity];
  const size_t n = libdeflate_zlib_compress(compressor, data, size_t(length), out, capacity);
  if (n == 0) {
    delete[] out;
    return false;
  }
  *output = out;
  *outputLength = int64_t(n);
  return true;
}

// Feeds zlib block by block, so neither the input nor the result has to fit in memory here. An
// empty reader still yields a valid zlib stream, because the first round already runs with
// Z_FINISH.
bool CFlate_Filter::Encode(InputBuffer* input, OutputBuffer* output) {
  if (!input || !output) return false;
  z_stream zs{};
  if (deflateInit(&zs, kFlateLevel) != Z_OK) return false;
  uint8_t in[4096], out[4096];
  bool finished = false;
  while (!finished) {
    size_t n = 0;
    while (n < sizeof in && !input->Is_End()) in[n++] = input->Next_Char();
    // Tested after the block is filled, so the block that uses up the input is the one that
    // finishes the stream.
    const bool last = input->Is_End();
    zs.next_in = in;
    zs.avail_in = uInt(n);
    int r;
    do {
      zs.next_out = out;
      zs.avail_out = sizeof out;
      r = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      const size_t produced = sizeof out - zs.avail_out;
      if (produced) output->Save(out, int64_t(produced));
    } while (zs.avail_out == 0 || (last && r != Z_STREAM_END && r >= 0));
    finished = last;
  }
  deflateEnd(&zs);
  return true;
}

CPredictor_Filter::CPredictor_Filter(int predictor, int columns, int colors, int bitsPerComponent) {
  // Predictor 1 means no prediction. Parameters that CPredictor rejects also leave predictor_
  // null, and Get_Char then passes raw bytes through.
  if (predictor == 1) return;
  // The derived filter isn't constructed yet, so CPredictor may store this pointer but must not
  // read from it in its constructor.
  auto p = std::make_unique<CPredictor>(this, predictor, columns, colors, bitsPerComponent);
  if (p->Is_Ok()) predictor_ = std::move(p);
}

CFlate_Filter::CFlate_Filter(int predictor, int columns, int colors, int bitsPerComponent)
    : CPredictor_Filter(predictor, columns, colors, bitsPerComponent) {
  globalInflateMutex.lock();
  Reset();
}

CFlate_Filter::~CFlate_Filter() {
  if (open_) inflateEnd(&zs_);
  globalInflateMutex.unlock();
}

// Ends an open state before clearing the structure, as zlib's memory would otherwise leak.
// Clearing it also drops input left over from an earlier decode.
int CFlate_Filter::Reset() {
  if (open_) inflateEnd(&zs_);
  zs_ = z_stream{};
  status_ = inflateInit(&zs_);
  open_ = status_ == Z_OK;
  available_ = pos_ = 0;
  return status_;
}

// Refills out_ and returns whether it holds a byte. Bytes inflated before an error or the end of
// the input are still delivered; the following call then finds nothing and returns false.
bool CFlate_Filter::Fill_Buffer() {
  available_ = pos_ = 0;
  if (status_ == Z_STREAM_END || !open_) return false;
  zs_.next_out = out_;
  zs_.avail_out = sizeof out_;
  // Z_BUF_ERROR means that inflate could make no progress for now, so it is no failure and more
  // input is fetched.
  while ((status_ == Z_OK || status_ == Z_BUF_ERROR) && zs_.avail_out > 0) {
    if (zs_.avail_in == 0) {
      size_t n = 0;
      while (input_ && n < sizeof in_ && !input_->Is_End()) in_[n++] = input_->Next_Char();
      if (n == 0) break;
      zs_.next_in = in_;
      zs_.avail_in = uInt(n);
    }
    status_ = inflate(&zs_, Z_SYNC_FLUSH);
  }
  // A data error ends the data like the stream end does.
  available_ = sizeof out_ - zs_.avail_out;
  return available_ > 0;
}

int CFlate_Filter::Get_Raw_Char() {
  if (pos_ >= available_ && !Fill_Buffer()) return -1;
  return out_[pos_++];
}

int CFlate_Filter::Get_Char() { return predictor_ ? predictor_->Get_Char() : Get_Raw_Char(); }

bool CFlate_Filter::Decode(InputBuffer* input, OutputBuffer* output) {
  if (!input || !output) return false;
  // Input buffered from an earlier source must not run into this one.
  Reset();
  input_ = input;
  uint8_t block[4096];
  size_t n = 0;
  for (int c; (c = Get_Char()) >= 0;) {
    block[n++] = uint8_t(c);
    if (n == sizeof block) {
      output->Save(block, int64_t(n));
      n = 0;
    }
  }
  if (n) output->Save(block, int64_t(n));
  output->Flush();
  input_ = nullptr;
  return true;
}

bool CFlate_Filter::Decode(const uint8_t* data, int64_t length, uint8_t** output,
                           int64_t* outputLength) {
  *output = nullptr;
  *outputLength = 0;
  if (!data || length <= 0) return true;
  Reset();
  MemoryInputBuffer in(data, length);
  input_ = &in;
  std::vector<uint8_t> out;
  out.reserve(1024);
  bool ok = true;
  for (int c; (c = Get_Char()) >= 0;) {
    // Tested before the byte is added, so a result of exactly the limit is accepted and one byte
    // more fails the whole call.
    if (out.size() >= kMaxCollectedBytes) {
      ok = false;
      break;
    }
    out.push_back(uint8_t(c));
  }
  // The reader is local to this call, so the member must not keep pointing at it.
  input_ = nullptr;
  if (!ok || out.empty()) return false;
  Hand(out, output, outputLength);
  return true;
}

// ---------------------------------------------------------------------------
// Predictor

CPredictor::CPredictor(CPredictor_Filter* filter, int predictor, int columns, int colors,
                       int bitsPerComponent)
    : filter_(filter), predictor_(predictor), columns_(columns), colors_(colors),
      bitsPerComponent_(bitsPerComponent) {
  if (columns <= 0 || colors <= 0 || bitsPerComponent <= 0) return;
  const int64_t product = int64_t(columns) * colors * bitsPerComponent;
  if (product > INT_MAX || (product + 7) / 8 > kMaxPredictorRowBytes) return;
  // The sample arithmetic for TIFF prediction uses 32-bit values, and its mask shift must stay
  // below 32.
  if (predictor == 2 && bitsPerComponent > 24) return;
  // Bytes per pixel, rounded up so that it is at least 1 for samples smaller than a byte.
  pixelWidth_ = (colors * bitsPerComponent + 7) / 8;
  // Each row is stored behind one pixel of zeros, which serves as the left neighbour of the first
  // pixel. Ten columns of three 8-bit colours give a pixel width of 3 and a line length of 33.
  lineLength_ = size_t(pixelWidth_) + size_t((product + 7) / 8);
  line_.assign(lineLength_, 0);
  prev_.assign(lineLength_, 0);
  // Marks the row as used up, so the first Get_Char fetches one.
  pos_ = lineLength_;
  valid_ = true;
}

int CPredictor::Get_Char() {
  if (pos_ >= lineLength_ && !Get_Next_Line()) return -1;
  return line_[pos_++];
}

bool CPredictor::Get_Next_Line() {
  const size_t w = size_t(pixelWidth_);
  // The row just served, already decoded, becomes the row above. Before the first row it is all
  // zeros.
  prev_ = line_;
  int tag = 0;
  if (predictor_ >= 10) {
    // With PNG prediction each row starts with a tag byte, and this tag, not the predictor number,
    // selects the formula.
    tag = filter_->Get_Raw_Char();
    if (tag < 0) return false;
  }
  size_t got = 0;
  for (size_t i = w; i < lineLength_; ++i) {
    const int c = filter_->Get_Raw_Char();
    if (c < 0) break;
    line_[i] = uint8_t(c);
    ++got;
  }
  if (got == 0 && predictor_ < 10) return false;
  // Bytes a short row did not bring keep the previous row's values.
  const size_t end = w + got;
  uint8_t* cur = line_.data();
  const uint8_t* up = prev_.data();
  if (predictor_ >= 10) {
    // Works left to right in place, because a must be the decoded left neighbour. For the first
    // pixel a and c come from the zero padding.
    for (size_t i = w; i < end; ++i) {
      const int a = cur[i - w], b = up[i], c = up[i - w];
      int pred = 0;
      switch (tag) {
        case 1: pred = a; break;
        case 2: pred = b; break;
        // The sum is an int, so it doesn't wrap at 255: 200 and 101 give 150.
        case 3: pred = (a + b) >> 1; break;
        case 4: {
          const int p = a + b - c;
          const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          // Takes the neighbour closest to a + b - c, with ties going to a, then b. For a = 10, b
          // = 20 and c = 12 the estimate is 18 and the distances are 8, 2 and 6, so b is chosen.
          pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default: break;
      }
      cur[i] = uint8_t(cur[i] + pred);
    }
  } else if (predictor_ == 2) {
    if (bitsPerComponent_ == 8) {
      // The distance w makes each byte add to the same colour of the pixel before it.
      for (size_t i = w; i < end; ++i) cur[i] = uint8_t(cur[i] + cur[i - w]);
    } else {
      const int bpc = bitsPerComponent_;
      // Samples of other sizes are unpacked bit by bit, highest bit first, and summed per colour
      // modulo 2 to the power bpc. With one 4-bit colour the byte 0x98 becomes 0x91, since 9 + 8 =
      // 17 leaves 1.
      const uint32_t mask = (1u << bpc) - 1u;
      std::vector<uint32_t> last(size_t(colors_), 0);
      uint8_t* row = cur + w;
      auto getBits = [&](uint64_t bit) {
        uint32_t v = 0;
        for (int k = 0; k < bpc; ++k, ++bit) v = v << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
        return v;
      };
      auto putBits = [&](uint64_t bit, uint32_t v) {
        for (int k = bpc - 1; k >= 0; --k, ++bit) {
          const uint8_t m = uint8_t(0x80 >> (bit & 7));
          if ((v >> k) & 1u) row[bit >> 3] |= m;
          else row[bit >> 3] &= uint8_t(~m);
        }
      };
      uint64_t bit = 0;
      for (int x = 0; x < columns_; ++x)
        for (int c = 0; c < colors_; ++c, bit += uint64_t(bpc)) {
          const uint32_t v = (getBits(bit) + last[size_t(c)]) & mask;
          last[size_t(c)] = v;
          putBits(bit, v);
        }
    }
  }
  // Skips the zero padding, which is not part of the output.
  pos_ = w;
  return true;
}

}  // namespace Core
