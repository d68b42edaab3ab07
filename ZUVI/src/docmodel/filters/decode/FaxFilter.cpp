#include "filters/decode/FaxFilter.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Core {

namespace {

// The modified Huffman codes of T.4: terminating codes (0 to 63), make-up
// codes (64 to 1728) and the extended make-up codes shared by both colours.
struct FaxCode {
  const char* bits;
  int run;
};

constexpr FaxCode kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

constexpr FaxCode kBlackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704},
    {"0000001001100", 768}, {"0000001001101", 832}, {"0000001110010", 896},
    {"0000001110011", 960}, {"0000001110100", 1024}, {"0000001110101", 1088},
    {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472},
    {"0000001011010", 1536}, {"0000001011011", 1600}, {"0000001100100", 1664},
    {"0000001100101", 1728},
};

constexpr FaxCode kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

constexpr int kMaxCodeLength = 13;

// The codes of one colour as a tree in one array: the bit string of length n
// and value v is node (1 << n) | v. A node holds the index of the code that
// ends there, kPrefix where only longer codes go on (a run ends as soon as
// its bits can match nothing: an EOL among the data is then left for the
// recovery that skips to its final 1 bit), or kNoCode. Built by the compiler,
// the tables are read-only data of the library: nothing fills them at run
// time, and a page touches only the parts of them its codes reach.
constexpr size_t kTreeNodes = size_t(1) << (kMaxCodeLength + 1);
constexpr uint8_t kNoCode = 0xFF;
constexpr uint8_t kPrefix = 0xFE;
constexpr size_t kMaxCodes = kPrefix;

struct RunTable {
  std::array<uint8_t, kTreeNodes> node{};
  std::array<int, kMaxCodes> run{};
};

template <size_t Colour, size_t Extended>
constexpr RunTable MakeRunTable(const FaxCode (&colour)[Colour], const FaxCode (&extended)[Extended]) {
  static_assert(Colour + Extended <= kMaxCodes);
  RunTable table;
  table.node.fill(kNoCode);
  size_t index = 0;
  auto add = [&table, &index](const FaxCode& c) {
    size_t node = 1;
    for (const char* bit = c.bits; *bit; ++bit) {
      node = (node << 1) | size_t(*bit - '0');
      if (bit[1] && table.node[node] == kNoCode) table.node[node] = kPrefix;
    }
    table.node[node] = uint8_t(index);
    table.run[index++] = c.run;
  };
  for (const auto& c : colour) add(c);
  for (const auto& c : extended) add(c);
  return table;
}

constexpr RunTable kWhiteRuns = MakeRunTable(kWhiteCodes, kExtendedCodes);
constexpr RunTable kBlackRuns = MakeRunTable(kBlackCodes, kExtendedCodes);

// Keeps the sum of a long chain of make-up codes from overflowing.
constexpr int kRunLimit = 1 << 30;

}  // namespace

CCITTFaxDecodeFilter::CCITTFaxDecodeFilter(const CCITTFaxFilterParms& parms) : parms_(parms) {
  if (parms.Columns < 1 || parms.Columns > kMaxFaxColumns) return;
  valid_ = true;
  columns_ = parms.Columns;
  rowLength_ = size_t(columns_ + 7) / 8;
  reference_.assign(rowLength_, 0xFF);
  current_.assign(rowLength_, 0xFF);
  pos_ = rowLength_;
}

uint64_t CCITTFaxDecodeFilter::Read(const std::shared_ptr<InputStream>& source, uint8_t* buffer,
                                    uint64_t length) {
  if (!valid_) ThrowFilterError("CCITTFax: invalid Columns");
  SourceCursor in(*source);
  return ServeRows(buffer, length, pos_, rowLength_, ended_, [this] { return current_.data(); }, [&] {
    if (!DecodeLine(in)) return false;
    pos_ = 0;
    return true;
  });
}

void CCITTFaxDecodeFilter::Finalize(const std::shared_ptr<InputStream>& source) {
  if (ended_ || !valid_) return;
  if (parms_.EndOfBlock) {
    const int bits = parms_.K < 0 ? 24 : 72;
    SourceCursor in(*source);
    for (int i = 0; i < bits; i += 12) bits_.EatBits(in, 12);
  }
  ended_ = true;
}

bool CCITTFaxDecodeFilter::_FaxSkipEOL(SourceCursor& source) {
  sawEOL_ = false;
  for (;;) {
    const int v = bits_.GrabBits(source, 12);
    if (v < 0) return false;
    if (v == 1) {
      bits_.EatBits(source, 12);
      sawEOL_ = true;
      return true;
    }
    if (v != 0) return true;
    bits_.EatBits(source, 1);
  }
}

bool CCITTFaxDecodeFilter::DecodeLine(SourceCursor& source) {
  if (!_FaxSkipEOL(source)) return false;
  const bool startedWithEOL = sawEOL_;
  std::fill(current_.begin(), current_.end(), 0xFF);
  bool twoD;
  if (parms_.K < 0) {
    twoD = true;
  } else if (parms_.K > 0) {
    const int tag = bits_.Get(source, 1);
    if (tag < 0) return false;
    twoD = tag == 0;
  } else {
    twoD = false;
  }
  if (twoD)
    _FaxDecode2DLine(source);
  else
    _FaxDecode1DLine(source);
  if (twoD || parms_.K > 0) reference_ = current_;
  if (parms_.EndOfLine && !_FaxSkipEOL(source)) return false;
  // Byte-aligned rows that begin with an EOL are aligned by the fill bits
  // before their EOL, which ends on a byte boundary; dropping bits after such
  // a row would cut into the next EOL.
  if (parms_.EncodedByteAlign && !startedWithEOL) bits_.EatBits(source, bits_.GetBitCount() % 8);
  if (parms_.BlackIs1)
    for (auto& b : current_) b = uint8_t(~b);
  return true;
}

int CCITTFaxDecodeFilter::_FaxGetRun(SourceCursor& source, bool black) {
  const RunTable& table = black ? kBlackRuns : kWhiteRuns;
  int total = 0;
  for (;;) {
    size_t node = 1;
    uint8_t code = kPrefix;
    for (int len = 1; len <= kMaxCodeLength && code == kPrefix; ++len) {
      const int bit = bits_.Get(source, 1);
      if (bit < 0) return -1;
      node = (node << 1) | size_t(bit);
      code = table.node[node];
    }
    if (code == kNoCode || code == kPrefix) return -1;
    const int run = table.run[code];
    total = std::min(total + run, kRunLimit);
    if (run < 64) return total;
  }
}

void CCITTFaxDecodeFilter::_FaxDecode1DLine(SourceCursor& source) {
  int pos = 0;
  bool black = false;
  while (pos < columns_) {
    const int run = _FaxGetRun(source, black);
    if (run < 0) {
      // Resynchronise on the end of the next EOL.
      int bit;
      do bit = bits_.Get(source, 1);
      while (bit == 0);
      return;
    }
    if (black) _FaxFillBits(pos, pos + run);
    pos = std::min(pos + run, kRunLimit);
    black = !black;
  }
}

// Rows are thousands of pixels wide and mostly long runs: the bits up to a
// byte boundary go one at a time, the bytes between at once.
void CCITTFaxDecodeFilter::_FaxFillBits(int from, int to) {
  int x = std::max(from, 0);
  to = std::min(to, columns_);
  for (; x < to && (x & 7) != 0; ++x) current_[size_t(x) >> 3] &= uint8_t(~(0x80 >> (x & 7)));
  if (to - x >= 8) {
    const size_t whole = size_t(to - x) >> 3;
    std::memset(current_.data() + (size_t(x) >> 3), 0, whole);
    x += int(whole << 3);
  }
  for (; x < to; ++x) current_[size_t(x) >> 3] &= uint8_t(~(0x80 >> (x & 7)));
}

int CCITTFaxDecodeFilter::_FindBit(const std::vector<uint8_t>& row, int from, bool black) const {
  int x = std::max(from, 0);
  for (; x < columns_ && (x & 7) != 0; ++x)
    if (IsBlack(row, x) == black) return x;
  // A black pixel is a clear bit: a byte without the colour sought is all
  // ones when seeking black, all zeros when seeking white.
  const uint8_t without = black ? 0xFF : 0x00;
  while (x < columns_ && row[size_t(x) >> 3] == without) x += 8;
  // The colour is in this byte, or only in the padding past the last column.
  for (; x < columns_; ++x)
    if (IsBlack(row, x) == black) return x;
  return columns_;
}

void CCITTFaxDecodeFilter::_FaxDecode2DLine(SourceCursor& source) {
  int a0 = -1;
  bool black = false;
  while (a0 < columns_) {
    // b1: the first changing pixel of the reference row after a0 whose colour
    // is opposite to the current one; b2: the next change after it.
    int start = std::max(a0 + 1, 0);
    int b1;
    if (start > 0 && start <= columns_ && IsBlack(reference_, start - 1) != black)
      b1 = _FindBit(reference_, _FindBit(reference_, start, black), !black);
    else
      b1 = _FindBit(reference_, start, !black);
    const int b2 = _FindBit(reference_, b1, black);

    int mode = -1;  // vertical offset, or one of the codes below
    enum { kHorizontal = 100, kPass, kEndOfLine };
    for (;;) {
      int bit = bits_.Get(source, 1);
      if (bit < 0) return;
      if (bit) { mode = 0; break; }
      int zeros = 1;
      int next = -1;
      while (zeros < 7) {
        next = bits_.Get(source, 1);
        if (next < 0) return;
        if (next) break;
        ++zeros;
      }
      if (zeros == 7) {
        bits_.EatBits(source, 5);
        mode = kEndOfLine;
        break;
      }
      if (zeros == 1) {  // 01x
        bit = bits_.Get(source, 1);
        if (bit < 0) return;
        mode = bit ? 1 : -1;
      } else if (zeros == 2) {  // 001
        mode = kHorizontal;
      } else if (zeros == 3) {  // 0001
        mode = kPass;
      } else if (zeros == 4 || zeros == 5) {  // 00001x, 000001x
        bit = bits_.Get(source, 1);
        if (bit < 0) return;
        const int d = zeros == 4 ? 2 : 3;
        mode = bit ? d : -d;
      } else {  // 0000001: extension, three bits dropped
        bits_.EatBits(source, 3);
        continue;
      }
      break;
    }
    if (mode == kEndOfLine) return;
    if (mode == kPass) {
      if (black) _FaxFillBits(a0, b2);
      a0 = b2;
    } else if (mode == kHorizontal) {
      const int start0 = a0 < 0 ? 0 : a0;
      const int run1 = _FaxGetRun(source, black);
      if (run1 < 0) return;
      const int run2 = _FaxGetRun(source, !black);
      if (run2 < 0) return;
      const int a1 = std::min(start0 + run1, kRunLimit);
      const int a2 = std::min(a1 + run2, kRunLimit);
      if (black)
        _FaxFillBits(start0, a1);
      else
        _FaxFillBits(a1, a2);
      a0 = a2;
    } else {
      const int a1 = b1 + mode;
      if (black) _FaxFillBits(a0, a1);
      if (a1 >= columns_) return;
      black = !black;
      a0 = a1;
    }
  }
}

}  // namespace Core
