// PDF functions (ISO 32000-1, 7.10): m inputs to n outputs. Loaded from PDF
// objects, immutable afterwards and safe to invoke from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Core {

class PDFFile;
class PDFObject;
class PDFObjectArray;
class PDFObjectDict;
class PDFObjectStream;

enum EFunction_Type : int {
  Function_Sampled = 0,
  Function_Exponential = 2,
  Function_Stitching = 3,
  Function_PostScript = 4,
  Function_Array = 5,
};

// Code and message of every function that cannot be loaded.
constexpr int kFunctionLoadError = 23;
[[noreturn]] void ThrowFunctionLoadError();

class Function {
 public:
  explicit Function(EFunction_Type type) : type_(type) {}
  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;
  virtual ~Function() = default;

  // Adds the function's object to the file as a new indirect
  // object and returns a new reference to it that the caller owns; null when
  // the function lacks a part its type requires, or without a file.
  virtual PDFObject* Save(PDFFile* file) const = 0;
  // Reads m inputs, writes n outputs. Arguments are not checked.
  virtual void InvokeInternal(const float* in, float* out) const = 0;

  EFunction_Type GetType() const { return type_; }
  int GetInputCount() const { return m_; }
  int GetOutputCount() const { return n_; }
  // 2m values, or empty when the object had no Domain.
  const std::vector<float>& GetDomain() const { return domain_; }
  // 2n values, or empty when the object had no Range.
  const std::vector<float>& GetRange() const { return range_; }
  bool HasDomain() const { return !domain_.empty(); }
  bool HasRange() const { return !range_.empty(); }

  // Null for an object that is no function of a known type, or that lacks
  // Domain (or, for a stream, Range). Missing entries of a known type throw
  // Core::Exception with code 23.
  static std::shared_ptr<Function> Load(PDFObject* object, PDFFile& file);
  static std::shared_ptr<Function> Load(PDFObjectDict* dict, PDFFile& file);
  static std::shared_ptr<Function> Load(PDFObjectStream* stream, PDFFile& file);
  static std::shared_ptr<Function> Load(PDFObjectArray* array, PDFFile& file);

  static float Interpolate(float x, float xmin, float xmax, float ymin, float ymax);
  // Sample number index of a big-endian, most-significant-bit-first stream of
  // samples of 1, 2, 4, 8, 12, 16, 24 or 32 bits.
  static uint32_t Get_Component(const uint8_t* data, uint64_t index, int bits);

 protected:
  // A number array entry (resolved, integers accepted); empty when absent.
  // An element that is no number fails the load.
  static std::vector<float> ReadNumbers(const PDFObjectDict& dict, PDFFile& file, const char* key,
                                        bool* present = nullptr);
  // A new dictionary holding FunctionType, Domain and Range, in that order.
  PDFObjectDict* NewSaveDictionary() const;
  // Adds object to the file; a new reference the caller owns (null without a file).
  static PDFObject* AddToFile(PDFFile* file, PDFObject* object);
  static PDFObjectArray* NewRealArray(const float* values, size_t count);
  // x clipped to [lo, hi]; not-a-number gives lo.
  static float Clip(float x, float lo, float hi);
  // A double beyond the float range becomes an infinity of its sign.
  static float ToFloat(double x);

  // A new function of type F over Domain and Range, which then loads the rest
  // from source.
  template <class F, class Source>
  static std::shared_ptr<Function> Build(std::vector<float> domain, std::vector<float> range, Source source,
                                         PDFFile& file);
  void SetDomain(std::vector<float> domain);
  void SetRange(std::vector<float> range);
  void SetOutputCount(int n) { n_ = n; }

 private:
  EFunction_Type type_;
  int m_ = 0;
  int n_ = 0;
  std::vector<float> domain_;
  std::vector<float> range_;
};

// Type 0: a table of samples, interpolated multilinearly.
class FunctionSampled : public Function {
 public:
  // Largest sample table, in bytes, and most inputs a sampled function may
  // have: beyond them loading fails instead of allocating without bound.
  static constexpr uint64_t kMaxTableBytes = uint64_t(64) << 20;
  static constexpr int kMaxInputs = 16;

  FunctionSampled() : Function(Function_Sampled) {}
  PDFObject* Save(PDFFile* file) const override;
  void InvokeInternal(const float* in, float* out) const override;

  void Load(PDFObjectStream& stream, PDFFile& file);
  // Bytes the table needs for Size, BitsPerSample and n.
  uint64_t TableBytes() const;

  const std::vector<int>& GetSize() const { return size_; }
  int GetBitsPerSample() const { return bits_; }
  int GetOrder() const { return order_; }
  const std::vector<float>& GetEncode() const { return encode_; }
  const std::vector<float>& GetDecode() const { return decode_; }
  const std::vector<uint8_t>& GetSamples() const { return samples_; }

 private:
  std::vector<int> size_;
  int bits_ = -1;
  int order_ = 1;
  std::vector<float> encode_;
  std::vector<float> decode_;
  // Always TableBytes() long: short stream data is padded with zero samples.
  std::vector<uint8_t> samples_;
};

// Type 2: C0 + x^N (C1 - C0).
class FunctionExponent : public Function {
 public:
  FunctionExponent() : Function(Function_Exponential) {}
  PDFObject* Save(PDFFile* file) const override;
  void InvokeInternal(const float* in, float* out) const override;

  void Load(PDFObjectDict& dict, PDFFile& file);
  const std::vector<float>& GetC0() const { return c0_; }
  const std::vector<float>& GetC1() const { return c1_; }
  float GetN() const { return exponent_; }

 private:
  std::vector<float> c0_;
  std::vector<float> c1_;
  float exponent_ = 1;
};

// Type 3: one-input functions over consecutive subdomains.
class FunctionStitching : public Function {
 public:
  FunctionStitching() : Function(Function_Stitching) {}
  PDFObject* Save(PDFFile* file) const override;
  void InvokeInternal(const float* in, float* out) const override;

  void Load(PDFObjectDict& dict, PDFFile& file);
  const std::vector<std::shared_ptr<Function>>& GetFunctions() const { return functions_; }
  const std::vector<float>& GetBounds() const { return bounds_; }
  const std::vector<float>& GetEncode() const { return encode_; }

 private:
  std::vector<std::shared_ptr<Function>> functions_;
  std::vector<float> bounds_;
  std::vector<float> encode_;
};

// An array of one-output functions used as one function: output f is the
// output of function f.
class ArrayOfFunctions : public Function {
 public:
  ArrayOfFunctions() : Function(Function_Array) {}
  // A new direct array of the functions' saved references (not added to the
  // file itself); null when one of them cannot be saved.
  PDFObject* Save(PDFFile* file) const override;
  void InvokeInternal(const float* in, float* out) const override;

  void Load(PDFObjectArray& array, PDFFile& file);
  const std::vector<std::shared_ptr<Function>>& GetFunctions() const { return functions_; }

 private:
  std::vector<std::shared_ptr<Function>> functions_;
};

}  // namespace Core
