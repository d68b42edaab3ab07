/*
 * Turns PDF function objects into Function objects, evaluates them and writes them back as PDF
 * objects. Loading starts in the Load overloads, which pick the class from the object kind and
 * FunctionType, check Domain and Range, and let Build set both before the class reads its own
 * keys. That order matters because the input and output counts come from Domain and Range, and
 * some classes then replace the output count. Evaluation relies on the sizes that loading has
 * checked and adjusted. An object that is no usable function gives null, while a damaged entry
 * inside one throws, so callers need to handle both.
 */
#include "functions/Function.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "functions/FunctionPostScript.h"
#include "util/Exception.h"

namespace Core {

// Reports a damaged entry met while a function is being loaded. It leaves through Build, so the
// half-filled function is released with its shared pointer.
void ThrowFunctionLoadError() { throw Exception("Error while loading function", kFunctionLoadError); }

// The two early returns hold x inside the interval and also keep the division from zero: with xmin
// equal to xmax, an ordinary x meets one of them. ymin may exceed ymax, so x = 0.25 mapped from
// 0..1 to 1..0 gives 0.75.
float Function::Interpolate(float x, float xmin, float xmax, float ymin, float ymax) {
  if (x <= xmin) return ymin;
  if (x >= xmax) return ymax;
  return ymin + (ymax - ymin) * (x - xmin) / (xmax - xmin);
}

// The index counts samples, not bytes. Samples are packed without padding between them, high-order
// bits first, and the caller must keep the index inside the table.
uint32_t Function::Get_Component(const uint8_t* data, uint64_t index, int bits) {
  switch (bits) {
    case 8:
      return data[index];
    case 16:
      return uint32_t(data[2 * index]) << 8 | data[2 * index + 1];
    case 24: {
      const uint8_t* p = data + 3 * index;
      return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    case 32: {
      const uint8_t* p = data + 4 * index;
      return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    default: {
      // 1, 2, 4 and 12 bits: gather the sample bit by bit from its first bit on.
      uint64_t bit = index * uint64_t(bits);
      uint32_t value = 0;
      // With 12 bits and index 1 the first bit is 12, so the value starts with the low half of
      // byte 1 and ends with all of byte 2.
      for (int i = 0; i < bits; ++i, ++bit)
        value = value << 1 | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
      return value;
    }
  }
}

float Function::Clip(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;  // also not-a-number
  return x > hi ? hi : x;
}

// Converting a double beyond the float range is undefined in C++, so such values become infinities
// explicitly. Not-a-number fails both tests and passes through.
float Function::ToFloat(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (x > kMax) return std::numeric_limits<float>::infinity();
  if (x < -kMax) return -std::numeric_limits<float>::infinity();
  return float(x);
}

// The input count follows from the number of pairs, so four values mean two inputs. An odd last
// value would stay in the vector uncounted, which is why the loaders trim it first.
void Function::SetDomain(std::vector<float> domain) {
  domain_ = std::move(domain);
  m_ = int(domain_.size() / 2);
}

// An empty range gives zero outputs here. Function types that allow this set their own output
// count while loading.
void Function::SetRange(std::vector<float> range) {
  range_ = std::move(range);
  n_ = int(range_.size() / 2);
}

// A missing key is not an error: it gives an empty vector and sets present to false, which lets
// callers tell it from an array with no elements. An element that is not a number throws.
std::vector<float> Function::ReadNumbers(const PDFObjectDict& dict, PDFFile& file, const char* key,
                                         bool* present) {
  std::vector<float> out;
  const auto* array = dict.FindDirectP<PDFObjectArray>(file, key);
  if (present) *present = array != nullptr;
  if (!array) return out;
  out.reserve(array->Count());
  for (const PDFObject* e : array->Elements()) {
    const auto* number = e->GetDirect<PDFObjectNumber>(file);
    if (!number) ThrowFunctionLoadError();
    out.push_back(number->GetReal());
  }
  return out;
}

PDFObjectArray* Function::NewRealArray(const float* values, size_t count) {
  auto* array = new PDFObjectArray(count);
  for (size_t i = 0; i < count; ++i) array->Add_Opt(new PDFObjectReal(values[i]));
  return array;
}

// Range is left out when empty, so a function without output limits is loaded again without them.
PDFObjectDict* Function::NewSaveDictionary() const {
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("FunctionType", new PDFObjectInt(int(type_)));
  dict->Put_Opt("Domain", NewRealArray(domain_.data(), domain_.size()));
  if (!range_.empty()) dict->Put_Opt("Range", NewRealArray(range_.data(), range_.size()));
  return dict;
}

// Takes over the object in either case: it goes into the file and a new reference to it is
// returned, or, with no file, it is deleted and the result is null.
PDFObject* Function::AddToFile(PDFFile* file, PDFObject* object) {
  if (!file) {
    delete object;
    return nullptr;
  }
  return new PDFObjectReference(*file->AddIndirectObject(object));
}

// Loaders

namespace {
// Domain (required, at least one pair) and Range of a function dictionary.
bool ReadDomain(const PDFObjectDict& dict, PDFFile& file, std::vector<float>& domain) {
  // Unlike ReadNumbers, a bad element here returns false instead of throwing, and the Load
  // overloads turn that into null. The vector may then be partly filled, so it is only meaningful
  // after true.
  const auto* array = dict.FindDirectP<PDFObjectArray>(file, "Domain");
  if (!array || array->Count() < 2) return false;
  domain.clear();
  for (const PDFObject* e : array->Elements()) {
    const auto* number = e->GetDirect<PDFObjectNumber>(file);
    if (!number) return false;
    domain.push_back(number->GetReal());
  }
  // Clearing the lowest bit drops an unpaired last value: five numbers become four. At least two
  // were read, so one pair remains.
  domain.resize(domain.size() & ~size_t(1));
  return true;
}

// A Range of three numbers keeps its first pair, and one of a single number becomes empty and
// counts as absent.
std::vector<float> EvenPart(std::vector<float> v) {
  v.resize(v.size() & ~size_t(1));
  return v;
}

// The lookup gets no file to resolve references with, so only an integer stored directly in the
// dictionary counts. Anything else gives -1, which the Load overloads reject as a type.
int DirectInt(const PDFObjectDict& dict, const char* key) {
  const PDFObject* v = dict.Find(key);
  return v && v->GetType() == PDF_Obj_Int ? int(static_cast<const PDFObjectInt*>(v)->GetInt()) : -1;
}
}  // namespace

std::shared_ptr<Function> Function::Load(PDFObject* object, PDFFile& file) {
  if (!object) return nullptr;
  PDFObject* direct = object->GetDirectObj(file);
  if (!direct) return nullptr;
  switch (direct->GetType()) {
    case PDF_Obj_Stream:
      return Load(static_cast<PDFObjectStream*>(direct), file);
    case PDF_Obj_Dict:
      return Load(static_cast<PDFObjectDict*>(direct), file);
    case PDF_Obj_Array:
      return Load(static_cast<PDFObjectArray*>(direct), file);
    default:
      return nullptr;
  }
}

// Callers name Source explicitly as a reference or pointer type. Left to deduction, a dictionary
// or stream passed by value would be copied.
template <class F, class Source>
std::shared_ptr<Function> Function::Build(std::vector<float> domain, std::vector<float> range, Source source,
                                          PDFFile& file) {
  auto f = std::make_shared<F>();
  // Domain and Range must be set before Load, which sizes its tables from the input and output
  // counts.
  f->SetDomain(std::move(domain));
  f->SetRange(std::move(range));
  f->Load(source, file);
  return f;
}

std::shared_ptr<Function> Function::Load(PDFObjectDict* dict, PDFFile& file) {
  if (!dict) return nullptr;
  const int type = DirectInt(*dict, "FunctionType");
  // Only the types fully described by a dictionary are accepted here; sampled and PostScript
  // functions need stream data and go through the stream overload.
  if (type != Function_Exponential && type != Function_Stitching) return nullptr;
  std::vector<float> domain;
  if (!ReadDomain(*dict, file, domain)) return nullptr;
  std::vector<float> range = EvenPart(ReadNumbers(*dict, file, "Range"));
  if (type == Function_Exponential)
    return Build<FunctionExponent, PDFObjectDict&>(std::move(domain), std::move(range), *dict, file);
  return Build<FunctionStitching, PDFObjectDict&>(std::move(domain), std::move(range), *dict, file);
}

std::shared_ptr<Function> Function::Load(PDFObjectStream* stream, PDFFile& file) {
  if (!stream || !stream->GetDict()) return nullptr;
  const PDFObjectDict& dict = *stream->GetDict();
  const int type = DirectInt(dict, "FunctionType");
  if (type != Function_Sampled && type != Function_PostScript) return nullptr;
  std::vector<float> domain;
  if (!ReadDomain(dict, file, domain)) return nullptr;
  std::vector<float> range = EvenPart(ReadNumbers(dict, file, "Range"));
  // These two types take their output count from Range, so without a single pair there is nothing
  // to evaluate.
  if (range.empty()) return nullptr;
  if (type == Function_Sampled)
    return Build<FunctionSampled, PDFObjectStream&>(std::move(domain), std::move(range), *stream, file);
  return Build<FunctionPostScript, PDFObjectStream*>(std::move(domain), std::move(range), stream, file);
}

std::shared_ptr<Function> Function::Load(PDFObjectArray* array, PDFFile& file) {
  if (!array) return nullptr;
  auto f = std::make_shared<ArrayOfFunctions>();
  f->Load(*array, file);
  // ArrayOfFunctions::Load signals an unusable array by emptying its list, and that becomes null
  // here.
  return f->GetFunctions().empty() ? nullptr : f;
}

// Type 0

uint64_t FunctionSampled::TableBytes() const {
  // Multiplies grid points, outputs and bits, rounding up to whole bytes: 3 points with one 12-bit
  // output take 36 bits, so 5 bytes. The maximum value stands for a table that is too large, and
  // Load refuses it.
  uint64_t points = 1;
  for (int s : size_) {
    points *= uint64_t(s);
    // A sample has at least one bit, so more points than the limit has bits cannot fit at any
    // sample width.
    if (points > kMaxTableBytes * 8) return UINT64_MAX;
  }
  points *= uint64_t(GetOutputCount());
  if (points > kMaxTableBytes * 8) return UINT64_MAX;
  const uint64_t bits = points * uint64_t(bits_ > 0 ? bits_ : 0);
  return (bits + 7) / 8;
}

void FunctionSampled::Load(PDFObjectStream& stream, PDFFile& file) {
  const PDFObjectDict& dict = *stream.GetDict();
  const int m = GetInputCount();
  const int n = GetOutputCount();
  bool hasSize = false;
  const std::vector<float> size = ReadNumbers(dict, file, "Size", &hasSize);
  const auto* bits = dict.FindDirectP<PDFObjectNumber>(file, "BitsPerSample");
  if (!hasSize || !bits) ThrowFunctionLoadError();
  // Every corner of the input cube is read per evaluation.
  if (m > kMaxInputs || int(size.size()) < m) ThrowFunctionLoadError();
  for (int i = 0; i < m; ++i) {
    // Written as a negated test so that not-a-number is refused too. The upper bound keeps the
    // conversion to int in range.
    if (!(size[i] >= 1 && size[i] <= float(1 << 30))) ThrowFunctionLoadError();
    size_.push_back(int(size[i]));
  }
  const long long b = bits->GetInt();
  if (b != 1 && b != 2 && b != 4 && b != 8 && b != 12 && b != 16 && b != 24 && b != 32)
    ThrowFunctionLoadError();
  bits_ = int(b);
  if (const auto* order = dict.FindDirectP<PDFObjectNumber>(file, "Order"))
    order_ = int(std::clamp<long long>(order->GetInt(), -1000, 1000));
  // Needs the sizes, the bit width and the output count in place, and must pass the limit before
  // the samples are allocated.
  const uint64_t tableBytes = TableBytes();
  if (tableBytes > kMaxTableBytes)
    throw Exception("Sampled function table too large", kFunctionLoadError);

  encode_ = ReadNumbers(dict, file, "Encode");
  // Only complete pairs count as given. The others get the default, which spans the whole grid: a
  // size of 4 gives 0 to 3. The resize also drops surplus values.
  const size_t given = std::min(encode_.size() / 2, size_t(m));
  encode_.resize(2 * size_t(m));
  for (size_t i = given; i < size_t(m); ++i) {
    encode_[2 * i] = 0;
    encode_[2 * i + 1] = float(size_[i] - 1);
  }
  decode_ = ReadNumbers(dict, file, "Decode");
  const size_t givenDecode = std::min(decode_.size() / 2, size_t(n));
  decode_.resize(2 * size_t(n));
  for (size_t j = givenDecode; j < size_t(n); ++j) {
    decode_[2 * j] = GetRange()[2 * j];
    decode_[2 * j + 1] = GetRange()[2 * j + 1];
  }

  const std::string data = stream.GetDataAsString(file);
  // The stream's own buffer goes once its data is read, unless the file holds
  // no copy to read it from again (a stream made in memory).
  if (stream.GetDataOffset() > 0) stream.Free_Buf();
  // Short data reads as zero samples past its end, so that neither evaluation
  // nor saving ever reads beyond what the stream gave.
  samples_.assign(size_t(tableBytes), 0);
  std::copy_n(data.begin(), std::min<size_t>(data.size(), samples_.size()), samples_.begin());
}

// Interpolates linearly in all inputs at once: for each output it reads the corners of the grid
// cell around the point, then folds them together one input at a time.
void FunctionSampled::InvokeInternal(const float* in, float* out) const {
  const int m = GetInputCount();
  const int n = GetOutputCount();
  const std::vector<float>& domain = GetDomain();
  const std::vector<float>& range = GetRange();
  std::vector<int> lo(m), hi(m);
  std::vector<float> frac(m);
  std::vector<uint64_t> stride(m);
  for (int i = 0; i < m; ++i) {
    const float x = Clip(in[i], domain[2 * i], domain[2 * i + 1]);
    float e = Interpolate(x, domain[2 * i], domain[2 * i + 1], encode_[2 * i], encode_[2 * i + 1]);
    // Encode may point outside the grid, so the position is clipped before it becomes an index.
    // For a size of 4 and position 1.5, lo is 1, hi is 2 and frac is 0.5; at position 3 hi stays
    // at 3.
    e = Clip(e, 0.0f, float(size_[i] - 1));
    lo[i] = int(e);
    hi[i] = lo[i] + 1 < size_[i] ? lo[i] + 1 : lo[i];
    frac[i] = e - float(lo[i]);
    // The outputs of one point lie side by side and the first input varies fastest. Sizes 4 and 3
    // with three outputs give strides of 3 and 12.
    stride[i] = i == 0 ? uint64_t(n) : stride[i - 1] * uint64_t(size_[i - 1]);
  }
  const uint64_t corners = uint64_t(1) << m;
  const float maxSample = float(std::ldexp(1.0, bits_) - 1.0);
  std::vector<float> v(corners);
  for (int j = 0; j < n; ++j) {
    for (uint64_t c = 0; c < corners; ++c) {
      uint64_t index = uint64_t(j);
      // Bit i of the corner number chooses the upper or lower neighbour for input i.
      for (int i = 0; i < m; ++i) index += uint64_t((c >> i) & 1 ? hi[i] : lo[i]) * stride[i];
      const float s = float(Get_Component(samples_.data(), index, bits_));
      v[c] = Interpolate(s, 0.0f, maxSample, decode_[2 * j], decode_[2 * j + 1]);
    }
    // Neighbours 2p and 2p+1 differ only in input i, so each pass halves the list. Corners 0, 10,
    // 20, 30 with fractions 0.5 and 0.25 become 5, 25 and then 10. Working in place is fine
    // because v[p] is written after its two sources are read.
    for (int i = 0; i < m; ++i) {
      const uint64_t half = corners >> (i + 1);
      for (uint64_t p = 0; p < half; ++p) v[p] = v[2 * p] + (v[2 * p + 1] - v[2 * p]) * frac[i];
    }
    out[j] = Clip(v[0], range[2 * j], range[2 * j + 1]);
  }
}

PDFObject* FunctionSampled::Save(PDFFile* file) const {
  if (!HasDomain() || !HasRange() || bits_ < 0) return nullptr;
  auto* stream = new PDFObjectStream(std::unique_ptr<PDFObjectDict>(NewSaveDictionary()));
  PDFObjectDict* dict = stream->GetDict();
  auto* size = new PDFObjectArray(size_.size());
  for (int s : size_) size->Add_Opt(new PDFObjectInt(s));
  dict->Put_Opt("Size", size);
  dict->Put_Opt("BitsPerSample", new PDFObjectInt(bits_));
  dict->Put_Opt("Order", new PDFObjectInt(order_));
  dict->Put_Opt("Encode", NewRealArray(encode_.data(), encode_.size()));
  dict->Put_Opt("Decode", NewRealArray(decode_.data(), decode_.size()));
  // The full table is written, including zeros that filled up short data, so the length agrees
  // with Size and BitsPerSample.
  const size_t length = samples_.size();
  char* data = new char[length ? length : 1];
  std::copy(samples_.begin(), samples_.end(), data);
  stream->SetBuffer(data, int(length));
  stream->SetBufferState(Stream_Buffer_Decoded);
  stream->SetCanFree(false);
  dict->Put_Opt("Length", new PDFObjectInt(static_cast<long long>(length)));
  return AddToFile(file, stream);
}

// Type 2

void FunctionExponent::Load(PDFObjectDict& dict, PDFFile& file) {
  const auto* exponent = dict.FindDirectP<PDFObjectNumber>(file, "N");
  if (!exponent) ThrowFunctionLoadError();
  exponent_ = exponent->GetReal();
  bool hasC0 = false, hasC1 = false;
  c0_ = ReadNumbers(dict, file, "C0", &hasC0);
  c1_ = ReadNumbers(dict, file, "C1", &hasC1);
  // The output count comes from C0 and C1 when present, else from Range, else it is 1. A missing
  // C0 becomes zeros and a missing C1 ones, at the length of the other.
  size_t n = GetOutputCount() > 0 ? size_t(GetOutputCount()) : 1;
  // When C0 and C1 disagree in length, only the outputs that both define exist.
  if (hasC0 && hasC1) n = std::min(c0_.size(), c1_.size());
  else if (hasC0) n = c0_.size();
  else if (hasC1) n = c1_.size();
  c0_.resize(n, 0.0f);
  c1_.resize(n, 1.0f);
  // Replaces the count taken from Range, since evaluation writes one value per C0 entry and
  // callers size their buffers by this count.
  SetOutputCount(int(n));
}

void FunctionExponent::InvokeInternal(const float* in, float* out) const {
  const std::vector<float>& domain = GetDomain();
  const std::vector<float>& range = GetRange();
  const float x = Clip(in[0], domain[0], domain[1]);
  // With C0 0.2, C1 1, N 2 and x 0.5 the result is 0.2 + 0.25 * 0.8 = 0.4. Zero raised to a
  // negative exponent is infinite, which ToFloat carries over.
  const double power = std::pow(double(x), double(exponent_));
  for (size_t i = 0; i < c0_.size(); ++i) {
    float y = ToFloat(c0_[i] + power * (double(c1_[i]) - c0_[i]));
    // Range may cover fewer outputs than C0 and C1 define; those without a full pair stay
    // unclipped.
    if (2 * i + 1 < range.size()) y = Clip(y, range[2 * i], range[2 * i + 1]);
    out[i] = y;
  }
}

PDFObject* FunctionExponent::Save(PDFFile* file) const {
  if (!HasDomain()) return nullptr;
  PDFObjectDict* dict = NewSaveDictionary();
  dict->Put_Opt("C0", NewRealArray(c0_.data(), c0_.size()));
  dict->Put_Opt("C1", NewRealArray(c1_.data(), c1_.size()));
  dict->Put_Opt("N", new PDFObjectReal(exponent_));
  return AddToFile(file, dict);
}

// Type 3

namespace {
// Stitching functions may nest, and a damaged file may make one contain
// itself.
constexpr int kMaxStitchingDepth = 32;
// Counted per thread, so loads running in parallel do not use up each other's depth.
thread_local int stitchingDepth = 0;
struct DepthGuard {
  DepthGuard() {
    if (++stitchingDepth > kMaxStitchingDepth) {
      // A destructor does not run when its constructor throws, so the count is taken back by hand;
      // otherwise it would stay raised for the rest of the thread.
      --stitchingDepth;
      ThrowFunctionLoadError();
    }
  }
  ~DepthGuard() { --stitchingDepth; }
};
}  // namespace

void FunctionStitching::Load(PDFObjectDict& dict, PDFFile& file) {
  // Must stand before the loop, because nested stitching functions come back here through
  // Function::Load and Build.
  DepthGuard depth;
  const auto* list = dict.FindDirectP<PDFObjectArray>(file, "Functions");
  if (!list) ThrowFunctionLoadError();
  for (PDFObject* e : list->Elements()) {
    PDFObject* d = e->GetDirectObj(file);
    // Elements of other kinds are skipped, so the bounds and encode pairs are matched against the
    // functions kept, not the array length.
    if (!d || (d->GetType() != PDF_Obj_Stream && d->GetType() != PDF_Obj_Dict)) continue;
    std::shared_ptr<Function> f = d->GetType() == PDF_Obj_Stream
                                      ? Function::Load(static_cast<PDFObjectStream*>(d), file)
                                      : Function::Load(static_cast<PDFObjectDict*>(d), file);
    // Every subdomain needs a one-input function with the outputs of the first.
    if (!f || f->GetInputCount() != 1) ThrowFunctionLoadError();
    if (!functions_.empty() && f->GetOutputCount() != functions_[0]->GetOutputCount())
      ThrowFunctionLoadError();
    functions_.push_back(std::move(f));
  }
  bool hasBounds = false, hasEncode = false;
  bounds_ = ReadNumbers(dict, file, "Bounds", &hasBounds);
  encode_ = ReadNumbers(dict, file, "Encode", &hasEncode);
  if (functions_.empty() || !hasBounds || !hasEncode) ThrowFunctionLoadError();
  const size_t k = functions_.size();
  if (bounds_.size() < k - 1 || encode_.size() < 2 * k) ThrowFunctionLoadError();
  // k functions have k - 1 bounds between them and one encode pair each. Trimming the surplus
  // makes bounds_[k - 2] the last bound, as evaluation expects.
  bounds_.resize(k - 1);
  encode_.resize(2 * k);
  SetOutputCount(functions_[0]->GetOutputCount());
}

void FunctionStitching::InvokeInternal(const float* in, float* out) const {
  const float x = in[0];
  const size_t k = functions_.size();
  const std::vector<float>& domain = GetDomain();
  // Finds the subdomain that holds x; a value equal to a bound belongs to the one above it. With
  // domain 0 to 1, bounds 0.3 and 0.7 and x 0.5, the limits are 0.3 and 0.7 and the second
  // function is used.
  size_t i = 0;
  float lo = 0, hi = 1;
  if (HasDomain()) {
    lo = domain[0];
    hi = domain[1];
    if (k > 1 && !bounds_.empty()) {
      if (x < bounds_[0]) {
        hi = bounds_[0];
      } else if (x >= bounds_[k - 2]) {
        i = k - 1;
        lo = bounds_[k - 2];
      } else {
        while (i + 1 < k - 1 && bounds_[i + 1] <= x) ++i;
        lo = bounds_[i];
        hi = bounds_[i + 1];
        // Until here i is the index of the lower bound, and the function between bounds i and i +
        // 1 has index i + 1.
        ++i;
      }
    }
  }
  // An x outside the domain is not clipped beforehand; Interpolate returns the nearer end of the
  // encode pair for it.
  const float e = Interpolate(x, lo, hi, encode_[2 * i], encode_[2 * i + 1]);
  const int n = GetOutputCount();
  std::vector<float> scratch(size_t(std::max(n, 1)));
  functions_[i]->InvokeInternal(&e, scratch.data());
  const std::vector<float>& range = GetRange();
  for (int j = 0; j < n; ++j)
    out[j] = size_t(2 * j + 1) < range.size() ? Clip(scratch[j], range[2 * j], range[2 * j + 1]) : scratch[j];
}

PDFObject* FunctionStitching::Save(PDFFile* file) const {
  if (!HasDomain()) return nullptr;
  // The parts are saved before the dictionary is made, so when one fails only this list has to be
  // released.
  auto* list = new PDFObjectArray(functions_.size());
  for (const auto& f : functions_) {
    PDFObject* saved = f->Save(file);
    if (!saved) {
      delete list;
      return nullptr;
    }
    list->Add_Opt(saved);
  }
  PDFObjectDict* dict = NewSaveDictionary();
  dict->Put_Opt("Functions", list);
  dict->Put_Opt("Bounds", NewRealArray(bounds_.data(), bounds_.size()));
  dict->Put_Opt("Encode", NewRealArray(encode_.data(), encode_.size()));
  return AddToFile(file, dict);
}

// Array of functions

void ArrayOfFunctions::Load(PDFObjectArray& array, PDFFile& file) {
  for (PDFObject* e : array.Elements()) {
    const PDFObject* d = e->GetDirectObj(file);
    // Function::Load would accept a nested array, so it is refused here, which also ends the
    // recursion for an array that contains itself.
    if (!d || d->GetType() == PDF_Obj_Array) {
      functions_.clear();
      return;
    }
    std::shared_ptr<Function> f = Function::Load(e, file);
    // An element that is no function, or one that reads other inputs than
    // the first, makes the whole array unusable.
    if (!f || f->GetOutputCount() < 1 ||
        (!functions_.empty() && f->GetInputCount() != functions_[0]->GetInputCount())) {
      functions_.clear();
      return;
    }
    functions_.push_back(std::move(f));
  }
  if (functions_.empty()) return;
  // The first function's domain stands for the whole array, and each element supplies one output,
  // so three functions give three values.
  SetDomain(functions_[0]->GetDomain());
  SetOutputCount(int(functions_.size()));
}

void ArrayOfFunctions::InvokeInternal(const float* in, float* out) const {
  std::vector<float> scratch;
  for (size_t f = 0; f < functions_.size(); ++f) {
    // A function writes all its outputs, so the buffer must hold them even though only the first
    // is used. Loading refused functions without outputs, so scratch[0] exists.
    scratch.assign(size_t(functions_[f]->GetOutputCount()), 0.0f);
    functions_[f]->InvokeInternal(in, scratch.data());
    out[f] = scratch[0];
  }
}

PDFObject* ArrayOfFunctions::Save(PDFFile* file) const {
  auto* array = new PDFObjectArray(functions_.size());
  for (const auto& f : functions_) {
    PDFObject* saved = f->Save(file);
    if (!saved) {
      delete array;
      return nullptr;
    }
    array->Add_Opt(saved);
  }
  // The array itself is returned rather than a reference to it; only its elements were added to
  // the file.
  return array;
}

}  // namespace Core
