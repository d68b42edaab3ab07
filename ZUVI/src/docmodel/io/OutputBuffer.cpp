#include "io/OutputBuffer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "io/CoreFile.h"
#include "util/Exception.h"
#include "util/Geometry.h"

namespace Core {

namespace {
constexpr int kFlushError = 6;
}

OutputBuffer::OutputBuffer(int64_t partSize, int64_t startPosition)
    : partSize_(partSize > 0 ? partSize : 1024),
      part_(new uint8_t[size_t(partSize_)]),
      total_(startPosition) {}

void OutputBuffer::Save(const void* bytes, int64_t n) {
  if (n <= 0) return;
  auto* src = static_cast<const uint8_t*>(bytes);
  int64_t left = n;
  if (fill_ + left > partSize_) {
    const int64_t room = partSize_ - fill_;
    std::memcpy(part_.get() + fill_, src, size_t(room));
    fill_ = partSize_;
    src += room;
    left -= room;
    total_ += room;
    Flush();
    while (left >= partSize_) {
      std::memcpy(part_.get(), src, size_t(partSize_));
      fill_ = partSize_;
      src += partSize_;
      left -= partSize_;
      total_ += partSize_;
      Flush();
    }
  }
  if (left > 0) {
    std::memcpy(part_.get() + fill_, src, size_t(left));
    fill_ += left;
    total_ += left;
    if (fill_ == partSize_) Flush();
  }
}

void OutputBuffer::Save(const char* text) {
  if (text) Save(text, int64_t(std::strlen(text)));
}

void OutputBuffer::Save(const std::string& text) { Save(text.data(), int64_t(text.size())); }

void OutputBuffer::Save(char c) {
  if (fill_ == partSize_) Flush();
  part_[size_t(fill_++)] = uint8_t(c);
  ++total_;
}

void OutputBuffer::Save(const OutputBuffer& other) {
  if (&other == this) {
    const std::string copy(reinterpret_cast<const char*>(part_.get()), size_t(fill_));
    Save(copy);
    return;
  }
  Save(other.part_.get(), other.fill_);
}

std::string OutputBuffer::FormatInt(long long value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

namespace {

// Room for a double in fixed notation with six decimals, and the ".0" that
// Tidy may add.
constexpr size_t kRealRoom = 400;
using RealText = char[kRealRoom + 8];

// Trailing zeros and the leading zero of a fraction go; "-0" is 0. An
// integral value beyond the 64-bit integers would read back as an integer
// that does not fit: it keeps its point so that it reads as a real. Works in
// place on the n characters at s; the new length.
size_t Tidy(char* s, size_t n, double value) {
  if (std::memchr(s, '.', n)) {
    while (s[n - 1] == '0') --n;
    if (s[n - 1] == '.') --n;
  }
  if (n >= 4 && std::memcmp(s, "-0.", 3) == 0) {
    std::memmove(s + 1, s + 2, n - 2);
    --n;
  } else if (n >= 3 && std::memcmp(s, "0.", 2) == 0) {
    std::memmove(s, s + 1, n - 1);
    --n;
  }
  if (n == 2 && std::memcmp(s, "-0", 2) == 0) {
    s[0] = '0';
    n = 1;
  }
  if (std::fabs(value) >= 9.0e18 && !std::memchr(s, '.', n)) {
    s[n++] = '.';
    s[n++] = '0';
  }
  return n;
}

size_t FormatRealInto(RealText& buf, double value) {
  // Not-a-number and infinity have no PDF form: they are written as 0.
  if (value == 0 || !std::isfinite(value)) {
    buf[0] = '0';
    return 1;
  }
  const auto r = std::to_chars(buf, buf + kRealRoom, value, std::chars_format::fixed, 6);
  return Tidy(buf, size_t(r.ptr - buf), value);
}

// The shortest text of a float in [2^-10, 2^24) with at most six decimals,
// found with integers: the value is M / 2^shift exactly, and m / 10^k reads
// back as it when it lies strictly inside the float's rounding interval.
// Answers 0 where the general path must decide: a tie in rounding, a value on
// the interval's edge, the narrower interval below a power of two, or more
// than six decimals. Most reals of a page take this path, at a fraction of
// the general one's cost. The text is already tidy: the last decimal is not
// 0 (k is the least that works) and a fraction has no leading zero.
constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr uint32_t kFloatFractionBits = 23;
constexpr uint32_t kFloatExponentBias = 127;
constexpr uint32_t kLeastBiasedExponent = kFloatExponentBias - 10;  // 2^-10
constexpr uint32_t kMostBiasedExponent = kFloatExponentBias + 23;   // below 2^24

size_t FormatShortFloat(RealText& buf, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t biased = (bits >> kFloatFractionBits) & 0xFF;
  if (biased < kLeastBiasedExponent || biased > kMostBiasedExponent) return 0;
  const uint32_t fractionBits = bits & ((uint32_t(1) << kFloatFractionBits) - 1);
  if (fractionBits == 0 && biased != kMostBiasedExponent) {
    // A power of two: only integers are taken here (the interval below is narrower).
    if (biased < kFloatExponentBias) return 0;
  }
  const uint64_t mantissa = fractionBits | (uint64_t(1) << kFloatFractionBits);
  const uint32_t shift = kMostBiasedExponent - biased;  // 0 to 33
  uint64_t digits = mantissa;
  size_t decimals = 0;
  if (shift > 0) {
    const uint64_t unit = uint64_t(1) << shift;
    for (;; ++decimals) {
      if (decimals == std::size(kPowersOfTen)) return 0;
      const uint64_t scale = kPowersOfTen[decimals];
      const uint64_t exact = mantissa * scale;  // the value times 10^k, times 2^shift
      const uint64_t rest = exact & (unit - 1);
      if (rest == unit / 2) return 0;
      const uint64_t m = (exact >> shift) + (rest > unit / 2 ? 1 : 0);
      const uint64_t scaled = m << shift;
      const uint64_t off = scaled > exact ? scaled - exact : exact - scaled;
      if (2 * off == scale) return 0;
      if (2 * off < scale) {
        digits = m;
        break;
      }
    }
  }
  char* out = buf;
  if (bits >> 31) *out++ = '-';
  const uint64_t whole = digits / kPowersOfTen[decimals];
  if (whole || !decimals) out = std::to_chars(out, buf + kRealRoom, whole).ptr;
  if (decimals) {
    *out++ = '.';
    uint64_t rest = digits % kPowersOfTen[decimals];
    for (size_t i = decimals; i-- > 0; rest /= 10) out[i] = char('0' + rest % 10);
    out += decimals;
  }
  return size_t(out - buf);
}

size_t FormatRealInto(RealText& buf, float value) {
  if (value == 0 || !std::isfinite(value)) {
    buf[0] = '0';
    return 1;
  }
  if (const size_t n = FormatShortFloat(buf, value)) return n;
  // The shortest text that reads back as the same float (841.89, not the
  // 841.890015 of its double), unless that needs more than six decimals.
  const auto r = std::to_chars(buf, buf + kRealRoom, value, std::chars_format::fixed);
  if (r.ec != std::errc()) return FormatRealInto(buf, static_cast<double>(value));
  const std::string_view shortest(buf, size_t(r.ptr - buf));
  const size_t point = shortest.find('.');
  if (point != std::string_view::npos && shortest.size() - point - 1 > 6)
    return FormatRealInto(buf, static_cast<double>(value));
  return Tidy(buf, shortest.size(), value);
}

}  // namespace

std::string OutputBuffer::FormatReal(double value) {
  RealText buf;
  return std::string(buf, FormatRealInto(buf, value));
}

std::string OutputBuffer::FormatReal(float value) {
  RealText buf;
  return std::string(buf, FormatRealInto(buf, value));
}

void OutputBuffer::SaveInt32(int value) { SaveInt64(value); }

void OutputBuffer::SaveInt64(long long value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  Save(buf, int64_t(r.ptr - buf));
}
void OutputBuffer::SaveReal(double value) {
  RealText buf;
  Save(buf, int64_t(FormatRealInto(buf, value)));
}

void OutputBuffer::SaveReal(float value) {
  RealText buf;
  Save(buf, int64_t(FormatRealInto(buf, value)));
}

void OutputBuffer::SaveMatrix(const Math::Matrix& m) {
  const float v[6] = {m.A(), m.B(), m.C(), m.D(), m.E(), m.F()};
  for (int i = 0; i < 6; ++i) {
    if (i) Save(' ');
    SaveReal(v[i]);
  }
}

void OutputBuffer::Flush(const wchar_t* path) {
  CCore_File file;
  const std::wstring p = path ? path : L"";
  if (!file.Open(p, false) && !file.Create(p))
    throw Exception("Flush buffer. Cannot open file.", kFlushError);
  // A file that keeps its old tail after the new content is as broken as one
  // that was not written.
  if (!file.Set_File_Pos(0) || !file.Write(part_.get(), uint64_t(fill_)) || !file.Shrink_File())
    throw Exception("Flush buffer. Cannot write to the file", kFlushError);
  fill_ = 0;
}

bool OutputBuffer::Content(char*& dst, int& n) {
  if (fill_ == 0) return true;
  if (!dst) {
    dst = new char[size_t(fill_)];
    n = 0;
  }
  std::memcpy(dst + n, part_.get(), size_t(fill_));
  n += int(fill_);
  return true;
}

char* OutputBuffer::Get_Content(int& n) {
  char* dst = nullptr;
  n = 0;
  Content(dst, n);
  return dst;
}

std::string OutputBuffer::String(bool reset) {
  int n = 0;
  std::unique_ptr<char[]> data(Get_Content(n));
  std::string s = data ? std::string(data.get(), size_t(n)) : std::string();
  if (reset) fill_ = 0;
  return s;
}

CFile_Output_Buffer::CFile_Output_Buffer(CCore_File* file, int64_t partSize)
    : OutputBuffer(partSize, file && file->Valid() ? file->Size() : 0), file_(file) {}

CFile_Output_Buffer::~CFile_Output_Buffer() {
  if (!file_) return;
  try {
    Flush();
  } catch (...) {
    // Owners flush explicitly and see the failure there.
  }
}

void CFile_Output_Buffer::Flush() {
  if (!file_ || !file_->Valid()) {
    Reset();
    return;
  }
  const bool ok = fill_ == 0 ||
                  (file_->Set_File_Pos(file_->Size()) && file_->Write(part_.get(), uint64_t(fill_)));
  Reset();
  if (!ok) throw Exception("Flush buffer. Cannot write to the file", kFlushError);
}

void CFile_Output_Buffer::CloseFile() {
  if (file_) file_->Close();
}

CMemory_Output_Buffer::CMemory_Output_Buffer(int64_t partSize) : OutputBuffer(partSize) {}

void CMemory_Output_Buffer::Flush() {
  if (fill_ == 0) return;
  parts_.push_back(SBuf_Part{std::move(part_), fill_});
  part_.reset(new uint8_t[size_t(partSize_)]);
  Reset();
}

bool CMemory_Output_Buffer::Content(char*& dst, int& n) {
  int64_t held = 0;
  for (const auto& part : parts_) held += part.size;
  if (held == 0) return OutputBuffer::Content(dst, n);
  dst = new char[size_t(held + fill_)];
  n = 0;
  for (const auto& part : parts_) {
    std::memcpy(dst + n, part.data.get(), size_t(part.size));
    n += int(part.size);
  }
  return OutputBuffer::Content(dst, n);
}

}  // namespace Core
