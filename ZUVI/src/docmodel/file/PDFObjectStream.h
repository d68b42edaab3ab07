// The stream object (ISO 32000-1, 7.3.8): a dictionary and bytes that live in
// the opened file until asked for, or in a buffer the stream owns at one of
// three processing levels; and the two signature placeholders that remember
// where in a written file they landed.
#pragma once

#include <memory>
#include <string>

#include "filters/bytestreams/ByteStreams.h"
#include "objects/PDFObject.h"
#include "security/CryptStandIns.h"

namespace Core {

class PDFFile;

enum EStream_Buffer_State : int {
  Stream_Buffer_None = 0,
  Stream_Buffer_Stored = 1,
  Stream_Buffer_Decrypted = 2,
  Stream_Buffer_Decoded = 3,
};

enum ECompression_Type : int {
  Compression_None = 0,
  Compression_ASCIIHex = 1,
  Compression_ASCII85 = 2,
  Compression_LZW = 3,
  Compression_Flate = 4,
  Compression_RunLength = 5,
  Compression_CCITTFax = 6,
  Compression_JBIG2 = 7,
  Compression_DCT = 8,
  Compression_JPX = 9,
};

class PDFObjectStream : public CryptStream {
 public:
  PDFObjectStream();
  explicit PDFObjectStream(const std::string& data);
  explicit PDFObjectStream(const ByteString& data);
  // A clone of the dictionary; no data held.
  explicit PDFObjectStream(const PDFObjectDict* dictionary);
  // Takes the dictionary itself, as the file layer does when it reads a stream.
  explicit PDFObjectStream(std::unique_ptr<PDFObjectDict> dictionary);
  // Takes the array new'ed data without copying.
  PDFObjectStream(char* data, const int& length, const ECompression_Type& type);
  // Data that comes from an external file, Flate-encoded before a save.
  explicit PDFObjectStream(const std::wstring& path);
  ~PDFObjectStream() override;

  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override;
  bool IsEqual(const PDFObject* other) const override;
  static bool Accepts(int kind) { return kind == PDF_Obj_Stream; }

  // The security handler's view.
  char* GetBuffer() const override { return buffer_; }
  int GetBufferLength() const override { return length_; }
  void SetBuffer(char* buffer, int length) override;
  void SetBufferState(CryptBufferState state) override { state_ = EStream_Buffer_State(int(state)); }
  unsigned int GetObjNum() const override { return number_; }
  unsigned short GetGenNum() const override { return generation_; }
  const PDFObjectDict* GetDict() const override { return dict_.get(); }

  PDFObjectDict* GetDict() { return dict_.get(); }
  EStream_Buffer_State GetBufferState() const { return state_; }
  void SetBufferState(EStream_Buffer_State state) { state_ = state; }
  void SetCanFree(bool canFree) { canFree_ = canFree; }
  bool CanFree() const { return canFree_; }
  void Free_Buf() const;

  int64_t GetDataOffset() const { return dataOffset_; }
  void SetDataOffset(int64_t offset) { dataOffset_ = offset; }
  void SetObjectID(unsigned int number, unsigned short generation) {
    number_ = number;
    generation_ = generation;
  }
  const std::wstring& GetFilePath() const { return path_; }

  // Length resolved through the file as an integer; 0 when absent, not a
  // number or negative.
  int64_t Get_Length(PDFFile& file) const;
  std::shared_ptr<InputStream> OpenRead(PDFFile& file, EStream_Buffer_State level);
  ByteString GetData(PDFFile& file);
  std::string GetDataAsString(PDFFile& file);
  ECompression_Type GetCompressionType(PDFFile& file) const;
  // False when the data could not be read or written in full.
  bool SaveToFile(PDFFile& file, const std::wstring& path);

 private:
  // Save changes what the stream describes: its buffer goes and its data
  // offset becomes that of the written copy.
  mutable int64_t dataOffset_ = 0;
  unsigned int number_ = 0;
  unsigned short generation_ = 0;
  std::unique_ptr<PDFObjectDict> dict_;
  std::wstring path_;
  mutable char* buffer_ = nullptr;
  mutable int length_ = 0;
  mutable EStream_Buffer_State state_ = Stream_Buffer_None;
  mutable bool canFree_ = true;
};

// Stacks the decoders that Filter names (a name or an array of names) over
// source, with their parameters (a dictionary, an array of them, or null).
std::shared_ptr<InputStream> _CosApplyFilters(PDFFile& file, std::shared_ptr<InputStream> source,
                                              const PDFObject* filter, const PDFObject* parameters);

class PDFObjectHexSignature : public PDFObjectHexString {
 public:
  explicit PDFObjectHexSignature(const std::string& bytes);
  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override;
  bool IsSignatureCheat() const override { return true; }
  // The offset of the "<" in the output of the latest save; 0 before one.
  int64_t GetWrittenPosition() const { return *cell_; }

 private:
  std::shared_ptr<int64_t> cell_;
};

class PDFObjectArraySignature : public PDFObjectArray {
 public:
  PDFObjectArraySignature();
  bool Save(OutputBuffer* buffer, bool flag, long long* position) const override;
  PDFObject* Clone() const override;
  // Clones inside a container keep the class and the shared cell.
  PDFObject* CloneShallow() const override;
  // Written by its own Save, so that the position is recorded.
  bool WrittenInline() const override { return false; }
  bool IsSignatureCheat() const override { return true; }
  // The offset of the "[" in the output of the latest save; 0 before one.
  int64_t GetWrittenPosition() const { return *cell_; }

 private:
  std::shared_ptr<int64_t> cell_;
};

}  // namespace Core
