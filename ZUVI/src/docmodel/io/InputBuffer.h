// Readers that present a file region or a memory block as a stream of bytes,
// loaded one part at a time, with a stack of saved positions. Readers never
// throw: the end of the data shows in their results.
#pragma once

#include <cstdint>
#include <memory>

namespace Core {

class CCore_File;

class InputBuffer {
 public:
  explicit InputBuffer(int64_t partSize);
  virtual ~InputBuffer() = default;
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  virtual void Save_Pos();
  virtual void Resume_Pos();
  virtual int64_t Get_Pos() const { return index_; }
  virtual bool Is_End() const { return index_ >= fill_; }

  // 0 when no data is left.
  uint8_t Next_Char();
  // Without advancing; 255 when no data is left.
  uint8_t Test_Char();
  void Skip_Char(int64_t n) { index_ += n; }
  uint64_t Next_Chars(void* buffer, uint64_t n);
  // The byte at the index, then one step back; 0 when there is no data.
  uint8_t Prev_Char();
  // Skips at most one space, one CR and one LF, in that order.
  bool Goto_Next_Line();

 protected:
  virtual bool Load_Next_Part() = 0;
  virtual bool Load_Prev_Part() = 0;
  // Brings the index inside a loaded part; false when there is no data there.
  bool Ensure();
  uint8_t* PartArray();

  int64_t partSize_;
  int64_t fill_ = 0;
  int64_t index_ = 0;
  std::unique_ptr<uint8_t[]> part_;
  int64_t stack_[32] = {};
  int depth_ = 0;
};

class FileInputBuffer : public InputBuffer {
 public:
  // The handle is borrowed and must outlive the reader.
  FileInputBuffer(CCore_File* file, int64_t startOffset, int64_t partSize = 0);

  void Resume_Pos() override;
  int64_t Get_Pos() const override { return windowStart_ + index_; }
  bool Is_End() const override;

 protected:
  bool Load_Next_Part() override;
  bool Load_Prev_Part() override;

 private:
  CCore_File* file_;
  int64_t windowStart_;
};

class MemoryInputBuffer : public InputBuffer {
 public:
  MemoryInputBuffer(const void* data, int64_t length);

 protected:
  bool Load_Next_Part() override;
  bool Load_Prev_Part() override;
};

}  // namespace Core
