// Buffer-to-buffer encoders and decoders, and a pull-model Flate decoder with
// predictors over the file layer's readers and writers. Encoders and decoders
// allocate their output with array new; the caller frees it with delete[].
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Core {

class InputBuffer;
class OutputBuffer;

class CASCII_Hex_Filter {
 public:
  // Two uppercase digits per byte, no white space and no closing '>'.
  static bool Encode(const uint8_t* data, int64_t length, uint8_t** output, int64_t* outputLength);
  static bool Decode(const char* text, int64_t length, uint8_t** output, int64_t* outputLength);
  // The value of a hexadecimal digit of either case; NUL counts as '0'; -1 otherwise.
  static int Get_Value(char c);
  static void ClearOutputData(uint8_t*& buffer, int64_t& length);
};

class CASCII_85_Filter {
 public:
  static const char m_EodMarker[3];
  // Lines of 100 characters, "z" for zero groups, always ending with "~>".
  static bool Encode(const uint8_t* data, int64_t length, uint8_t** output, int64_t* outputLength);
  // Lenient: foreign characters stop decoding, a missing end marker is no error.
  static bool Decode(const char* text, int64_t length, uint8_t** output, int64_t* outputLength);
};

class CRun_Length_Filter {
 public:
  static bool Encode(const uint8_t* data, int64_t length, uint8_t** output, int64_t* outputLength);
  // The decoded length, walking the runs up to the 128 marker.
  static int64_t Calc_Length(const uint8_t* data, int64_t length);
  static bool Decode(const uint8_t* data, int64_t length, uint8_t** output, int64_t* outputLength);
};

class CPredictor_Filter;

// PNG (10 and above) and TIFF (2) prediction over a filter's raw bytes.
class CPredictor {
 public:
  CPredictor(CPredictor_Filter* filter, int predictor, int columns, int colors, int bitsPerComponent);
  // All parameters positive, their product within a signed 32-bit integer.
  bool Is_Ok() const { return valid_; }
  // The next predicted byte; -1 at the end.
  int Get_Char();

 private:
  bool Get_Next_Line();

  CPredictor_Filter* filter_;
  int predictor_;
  int columns_, colors_, bitsPerComponent_;
  int pixelWidth_ = 0;
  size_t lineLength_ = 0;
  std::vector<uint8_t> line_, prev_;
  size_t pos_ = 0;
  bool valid_ = false;
};

class CPredictor_Filter {
 public:
  virtual ~CPredictor_Filter() = default;
  // The next undecoded byte of the filter; -1 at the end.
  virtual int Get_Raw_Char() = 0;

 protected:
  CPredictor_Filter(int predictor, int columns, int colors, int bitsPerComponent);
  std::unique_ptr<CPredictor> predictor_;
};

class CFlate_Filter : public CPredictor_Filter {
 public:
  // zlib compress2 at level 6. False for an empty input.
  static bool Encode(const uint8_t* data, int64_t length, uint8_t** output, int64_t* outputLength);
  // Streaming deflate at level 6 from a reader to a writer.
  static bool Encode(InputBuffer* input, OutputBuffer* output);

  // Holds the process-wide inflate lock for its whole life: at most one such
  // decoder exists at a time, so never create a second one on the same thread.
  explicit CFlate_Filter(int predictor = 1, int columns = 1, int colors = 1, int bitsPerComponent = 8);
  ~CFlate_Filter() override;
  CFlate_Filter(const CFlate_Filter&) = delete;
  CFlate_Filter& operator=(const CFlate_Filter&) = delete;

  // Everything decoded into the writer, which is then flushed.
  bool Decode(InputBuffer* input, OutputBuffer* output);
  // Into one new buffer, at most kMaxCollectedBytes; true for an empty input.
  bool Decode(const uint8_t* data, int64_t length, uint8_t** output, int64_t* outputLength);
  // A fresh inflate state; zlib's result.
  int Reset();
  // The next decoded byte, through the predictor when there is one; -1 at the end.
  int Get_Char();
  int Get_Raw_Char() override;

 private:
  bool Fill_Buffer();

  z_stream zs_{};
  bool open_ = false;
  uint8_t in_[4096];
  uint8_t out_[4096];
  size_t available_ = 0;
  size_t pos_ = 0;
  int status_ = Z_OK;
  InputBuffer* input_ = nullptr;
};

}  // namespace Core
