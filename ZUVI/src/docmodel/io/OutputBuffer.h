// Writers that collect bytes in fixed-size parts and pass full parts on, and
// that give numbers the exact text forms every PDF writer of the system uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Math {
class Matrix;
}

namespace Core {

class CCore_File;

class OutputBuffer {
 public:
  explicit OutputBuffer(int64_t partSize, int64_t startPosition = 0);
  virtual ~OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // A new array the caller frees with delete[], or null when nothing is held.
  virtual char* Get_Content(int& n);
  virtual void Flush() = 0;
  // Replaces the content of the file at path with the current part.
  virtual void Flush(const wchar_t* path);
  virtual bool Content(char*& dst, int& n);

  void Save(const void* bytes, int64_t n);
  void Save(const char* text);
  void Save(const std::string& text);
  void Save(char c);
  // Appends the other writer's current, unflushed part.
  void Save(const OutputBuffer& other);
  void SaveInt32(int value);
  void SaveInt64(long long value);
  // Fixed notation, at most 6 decimals, no trailing zeros, no exponent.
  void SaveReal(double value);
  // A float in the shortest text that reads back as the same float, with at
  // most six decimals.
  void SaveReal(float value);
  void SaveMatrix(const Math::Matrix& m);

  int64_t Get_Curr_Pos() const { return total_; }
  void Reset() { fill_ = 0; }
  std::string String(bool reset = false);

  static std::string FormatReal(double value);
  static std::string FormatReal(float value);
  static std::string FormatInt(long long value);

 protected:
  int64_t partSize_;
  std::unique_ptr<uint8_t[]> part_;
  int64_t fill_ = 0;
  int64_t total_;
};

// Every flush appends at the end of the attached file.
class CFile_Output_Buffer : public OutputBuffer {
 public:
  // The handle is borrowed and may be null.
  explicit CFile_Output_Buffer(CCore_File* file, int64_t partSize = 0);
  ~CFile_Output_Buffer() override;

  using OutputBuffer::Flush;
  // Throws Core::Exception (code 6) when the part can't be written.
  void Flush() override;
  void CloseFile();

 private:
  CCore_File* file_;
};

class CMemory_Output_Buffer : public OutputBuffer {
 public:
  struct SBuf_Part {
    std::unique_ptr<uint8_t[]> data;
    int64_t size = 0;  // bytes held; a part flushed early is not full
  };

  explicit CMemory_Output_Buffer(int64_t partSize = 0);

  using OutputBuffer::Flush;
  void Flush() override;
  // Expects a null dst: the whole content in one new array.
  bool Content(char*& dst, int& n) override;

 private:
  std::vector<SBuf_Part> parts_;
};

}  // namespace Core
