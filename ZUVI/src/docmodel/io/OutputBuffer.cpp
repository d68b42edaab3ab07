#include "io/OutputBuffer.h"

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

// Trailing zeros and the leading zero of a fraction go; "-0" is 0. An
// integral value beyond the 64-bit integers would read back as an integer
// that does not fit: it keeps its point so that it reads as a real.
std::string Tidy(std::string s, double value) {
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s.size() >= 4 && s.compare(0, 3, "-0.") == 0) s.erase(1, 1);
  else if (s.size() >= 3 && s.compare(0, 2, "0.") == 0) s.erase(0, 1);
  if (s == "-0") s = "0";
  if (std::fabs(value) >= 9.0e18 && s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string OutputBuffer::FormatReal(double value) {
  // Not-a-number and infinity have no PDF form: they are written as 0.
  if (value == 0 || !std::isfinite(value)) return "0";
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  return Tidy(std::string(buf, r.ptr), value);
}

std::string OutputBuffer::FormatReal(float value) {
  if (value == 0 || !std::isfinite(value)) return "0";
  // The shortest text that reads back as the same float (841.89, not the
  // 841.890015 of its double), unless that needs more than six decimals.
  char buf[128];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  const std::string_view shortest(buf, size_t(r.ptr - buf));
  const size_t point = shortest.find('.');
  if (r.ec != std::errc() || (point != std::string_view::npos && shortest.size() - point - 1 > 6))
    return FormatReal(static_cast<double>(value));
  return Tidy(std::string(shortest), value);
}

void OutputBuffer::SaveInt32(int value) { Save(FormatInt(value)); }
void OutputBuffer::SaveInt64(long long value) { Save(FormatInt(value)); }
void OutputBuffer::SaveReal(double value) { Save(FormatReal(value)); }
void OutputBuffer::SaveReal(float value) { Save(FormatReal(value)); }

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
