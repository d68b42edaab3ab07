/*
 * Holds the bytes of a PDF stream and hands them out at a requested level: as stored, decrypted or
 * decoded. A stream's bytes lie either in buffer_, with state_ telling how far they are decoded,
 * or in the file at dataOffset_ while state_ is Stream_Buffer_None. OpenRead picks the source and
 * wraps it with the steps still needed, decryption first and then the filter chain built by
 * _CosApplyFilters; GetData and SaveToFile drain that reader. Save goes the other way: it fixes up
 * the dictionary, writes the bytes, notes their new offset and frees the buffer, so that later
 * reads go to the file. The signature placeholders at the end record where in the output they were
 * written.
 */
#include "file/PDFObjectStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "file/PDFFile.h"
#include "filters/decode/BufferCodecs.h"
#include "filters/decode/FilterChain.h"
#include "filters/decode/NamedFilters.h"
#include "filters/decode/WholeBufferFilter.h"
#include "io/CoreFile.h"
#include "io/OutputBuffer.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"

namespace Core {

namespace {

// Indexed by the value of ECompression_Type, so the order must follow that enum. Entry 0 is null
// because it stands for no filter; searches therefore start at 1.
const char* const kFilterNames[] = {nullptr,          "ASCIIHexDecode", "ASCII85Decode",  "LZWDecode",
                                    "FlateDecode",    "RunLengthDecode", "CCITTFaxDecode", "JBIG2Decode",
                                    "DCTDecode",      "JPXDecode"};

// Delivers the bytes the stream holds at the time of each read.
class StreamBufferReader : public InputStream {
 public:
  // Keeps a plain pointer, so the stream object must outlive the reader. Buffer and length are
  // asked for again at each read: once the buffer is freed, Read returns 0.
  explicit StreamBufferReader(const PDFObjectStream* stream) : stream_(stream) {}
  uint64_t Read(uint8_t* buffer, uint64_t length) override {
    const uint64_t size = uint64_t(stream_->GetBufferLength());
    if (!stream_->GetBuffer() || pos_ >= size) return 0;
    const uint64_t n = std::min(length, size - pos_);
    std::memcpy(buffer, stream_->GetBuffer() + pos_, n);
    pos_ += n;
    return n;
  }
  void Finalize() override {}
  // Lends the rest of the buffer without copying; the pointer holds only until the stream's buffer
  // is replaced or freed. At the end it still returns true, with available at 0.
  bool Borrow(const uint8_t*& data, uint64_t& available) override {
    const uint64_t size = stream_->GetBuffer() ? uint64_t(stream_->GetBufferLength()) : 0;
    data = reinterpret_cast<const uint8_t*>(stream_->GetBuffer()) + (pos_ < size ? pos_ : 0);
    available = pos_ < size ? size - pos_ : 0;
    return true;
  }
  // Has no bound of its own: Read and Borrow both treat a position at or past the end as no data.
  void Consume(uint64_t n) override { pos_ += n; }

 private:
  const PDFObjectStream* stream_;
  uint64_t pos_ = 0;
};

// One filter's DecodeParms, resolved through the file.
class DictFilterParameters : public FilterParameters {
 public:
  DictFilterParameters(PDFFile& file, const PDFObjectDict* dict) : file_(file), dict_(dict) {}

  // A missing or non-numeric entry returns false and leaves value untouched, so the caller's
  // default stands. Numbers beyond 32 bits are clamped, not wrapped: 5000000000 becomes
  // 2147483647.
  bool GetNumber(const char* key, int32_t& value) const override {
    const auto* n = dict_->FindDirectP<PDFObjectNumber>(file_, key);
    if (!n) return false;
    const long long v = n->GetInt();
    value = int32_t(v < std::numeric_limits<int32_t>::min()   ? std::numeric_limits<int32_t>::min()
                    : v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                              : v);
    return true;
  }
  bool GetFlag(const char* key, bool& value) const override {
    const auto* b = dict_->FindDirectP<PDFObjectBool>(file_, key);
    if (!b) return false;
    value = b->GetValue();
    return true;
  }
  ByteString GetJBIG2Globals() const override {
    // Globals are read through their own chain; a globals stream that names
    // globals again (itself, in a damaged file) is not followed.
    if (globalsDepth_ > 0) return ByteString();
    auto* s = dict_->FindDirectP<PDFObjectStream>(file_, "JBIG2Globals");
    if (!s) return ByteString();
    ++globalsDepth_;
    // Lowers the depth on every way out, also when GetData throws; otherwise later JBIG2 images on
    // this thread would get empty globals.
    struct Leave {
      ~Leave() { --globalsDepth_; }
    } leave;
    return s->GetData(file_);
  }

 private:
  PDFFile& file_;
  const PDFObjectDict* dict_;
  static thread_local int globalsDepth_;
};

// Shared by all parameter objects of a thread, because a nested globals stream is decoded through
// a new object that could not see a member counter. Being per thread, it doesn't block globals
// that another thread reads.
thread_local int DictFilterParameters::globalsDepth_ = 0;

// The filters and the parameters that belong to them.
void RemoveFilters(PDFObjectDict& dict) {
  // Both the long and the short keys must go, since OpenRead falls back to F and DP when Filter
  // and DecodeParms are missing. Remove hands over the object, which is deleted here.
  for (const char* key : {"Filter", "F", "DecodeParms", "DP"}) delete dict.Remove(key);
}

// Stricter than ParmsOf: without its name a filter can't be chosen, so a missing or non-name entry
// throws, while missing or non-dictionary parameters just mean that the filter runs without any.
std::string NameOf(PDFFile& file, const PDFObject* o) {
  const auto* n = o ? o->GetDirect<PDFObjectName>(file) : nullptr;
  if (!n) throw Exception("Invalid filter name", 78);
  return n->GetName();
}

const PDFObjectDict* ParmsOf(PDFFile& file, const PDFObject* o) {
  return o ? o->GetDirect<PDFObjectDict>(file) : nullptr;
}

// The filter chain reads JBIG2 globals streams through the file layer, with
// their own filters applied.
[[maybe_unused]] const bool kGlobalsOpenerInstalled = (SetStreamDataOpener([](PDFObjectResolver& resolver, PDFObject& object) {
  // Installed as a side effect of initialising the constant, before any caller has to ask for it.
  // A resolver or object of another type yields an empty pointer.
  auto* file = dynamic_cast<PDFFile*>(&resolver);
  auto* stream = dynamic_cast<PDFObjectStream*>(&object);
  return file && stream ? stream->OpenRead(*file, Stream_Buffer_Decoded) : std::shared_ptr<InputStream>();
}), true);

}  // namespace

// Each filter wraps the reader before it, so the first name in the array decodes first. With
// Filter [ASCIIHexDecode FlateDecode] and DecodeParms [null dict], the hex step gets no parameters
// and the Flate step gets dict. No filter, a null one or an empty array returns the source
// unchanged.
std::shared_ptr<InputStream> _CosApplyFilters(PDFFile& file, std::shared_ptr<InputStream> source,
                                              const PDFObject* filter, const PDFObject* parameters) {
  const PDFObject* f = filter ? filter->GetDirectObj(file) : nullptr;
  const PDFObject* p = parameters ? parameters->GetDirectObj(file) : nullptr;
  if (!f || f->GetType() == PDF_Obj_Null) return source;
  auto push = [&](const PDFObject* name, const PDFObjectDict* parms) {
    if (parms) {
      // fp ends with this block, so PushNamedFilter has to read the parameters during the call and
      // must not keep the pointer.
      DictFilterParameters fp(file, parms);
      source = PushNamedFilter(std::move(source), NameOf(file, name), &fp);
    } else {
      source = PushNamedFilter(std::move(source), NameOf(file, name), nullptr);
    }
  };
  if (f->GetType() != PDF_Obj_Array) {
    const PDFObject* parms = p;
    // A single filter may still come with an array of parameters; its first element is used, or
    // none when the array is empty.
    if (p && p->GetType() == PDF_Obj_Array) {
      const auto* a = static_cast<const PDFObjectArray*>(p);
      parms = a->Count() ? a->Get(0) : nullptr;
    }
    push(f, ParmsOf(file, parms));
    return source;
  }
  const auto* names = static_cast<const PDFObjectArray*>(f);
  const auto* parmsArray = p && p->GetType() == PDF_Obj_Array ? static_cast<const PDFObjectArray*>(p) : nullptr;
  for (size_t i = 0; i < names->Count(); ++i) {
    // An array that is shorter than the list of filters leaves the later ones without parameters.
    // A lone dictionary beside several filters goes to the first filter only.
    const PDFObject* parms = parmsArray ? (i < parmsArray->Count() ? parmsArray->Get(i) : nullptr)
                                        : (i == 0 ? p : nullptr);
    push(names->Get(i), ParmsOf(file, parms));
  }
  return source;
}

PDFObjectStream::PDFObjectStream() : dict_(std::make_unique<PDFObjectDict>()) {
  dict_->Put_Opt("Length", new PDFObjectInt(0));
}

PDFObjectStream::PDFObjectStream(const std::string& data)
    : PDFObjectStream(ByteString(data.begin(), data.end())) {}

PDFObjectStream::PDFObjectStream(const ByteString& data) : PDFObjectStream() {
  // length_ is an int, so longer data could not be described.
  if (data.size() > size_t(std::numeric_limits<int>::max())) throw Exception("Stream data too long", 78);
  // Empty data still gets one byte, so buffer_ is not null.
  buffer_ = new char[data.size() ? data.size() : 1];
  std::memcpy(buffer_, data.data(), data.size());
  length_ = int(data.size());
  state_ = Stream_Buffer_Stored;
  dict_->Put("Length", PDFObjectInt(length_));
}

// Copies the dictionary, which stays the caller's; the overload below takes ownership instead.
// Both replace null with an empty dictionary, as the other methods use dict_ unchecked.
PDFObjectStream::PDFObjectStream(const PDFObjectDict* dictionary)
    : dict_(dictionary ? static_cast<PDFObjectDict*>(dictionary->Clone()) : new PDFObjectDict()) {}

PDFObjectStream::PDFObjectStream(std::unique_ptr<PDFObjectDict> dictionary) : dict_(std::move(dictionary)) {
  if (!dict_) dict_ = std::make_unique<PDFObjectDict>();
}

PDFObjectStream::PDFObjectStream(char* data, const int& length, const ECompression_Type& type)
    : PDFObjectStream() {
  // Takes ownership of data, which must come from new[] because the destructor uses delete[]. The
  // bytes must already be encoded as type says: they are held as stored and nothing is compressed
  // here. A type outside 0 to 9 is treated as Compression_Flate.
  buffer_ = data;
  length_ = length;
  state_ = Stream_Buffer_Stored;
  dict_->Put("Length", PDFObjectInt(length));
  const int t = int(type) >= 0 && int(type) <= 9 ? int(type) : int(Compression_Flate);
  if (t != 0) dict_->Put("Filter", PDFObjectName(kFilterNames[t]));
}

PDFObjectStream::PDFObjectStream(const std::wstring& path) : PDFObjectStream() {
  dict_->Put("Filter", PDFObjectName("FlateDecode"));
  // No buffer is set yet, but the state already differs from Stream_Buffer_None, so OpenRead reads
  // the empty buffer and not the document file.
  state_ = Stream_Buffer_Stored;
  path_ = path;
}

PDFObjectStream::~PDFObjectStream() { delete[] buffer_; }

// Takes ownership of buffer. Passing the current buffer again only changes the length. state_ is
// left alone, so new bytes must be at the level it already names.
void PDFObjectStream::SetBuffer(char* buffer, int length) {
  if (buffer != buffer_) delete[] buffer_;
  buffer_ = buffer;
  length_ = buffer ? length : 0;
}

void PDFObjectStream::Free_Buf() const {
  // Until Save has set canFree_, the buffer may be the only copy of the data.
  if (!canFree_) return;
  delete[] buffer_;
  buffer_ = nullptr;
  length_ = 0;
  state_ = Stream_Buffer_None;
}

// Reads the dictionary entry, which may be a reference, and not length_. A missing, non-numeric or
// negative Length counts as 0.
int64_t PDFObjectStream::Get_Length(PDFFile& file) const {
  const auto* n = dict_->FindDirectP<PDFObjectNumber>(file, "Length");
  const long long v = n ? n->GetInt() : 0;
  return v < 0 ? 0 : v;
}

// Adds only the steps between state_ and level: from Stream_Buffer_None to Stream_Buffer_Decoded
// both decryption and filters, from a decoded buffer neither. A reader over the buffer points back
// to this object, which must therefore outlive it.
std::shared_ptr<InputStream> PDFObjectStream::OpenRead(PDFFile& file, EStream_Buffer_State level) {
  const int64_t length = Get_Length(file);
  std::shared_ptr<InputStream> source;
  if (state_ != Stream_Buffer_None) source = std::make_shared<StreamBufferReader>(this);
  else source = file.OpenDocReadStream(dataOffset_, length);
  // Only data that came from the file was encrypted: a stream made in memory
  // holds plain data even in an encrypted file.
  const bool from_file = dataOffset_ > 0;
  // Decryption has to come before the filters, because encryption was applied to the already
  // filtered bytes.
  if (from_file && level > Stream_Buffer_Stored && state_ <= Stream_Buffer_Stored) {
    if (auto crypt = file.GetCryptSystem()) {
      if (auto filter = crypt->MakeDecryptFilter(number_, generation_, dict_.get()))
        source = std::make_shared<DecodeStream>(std::move(source), std::move(filter));
    }
  }
  if (level > Stream_Buffer_Decrypted && state_ <= Stream_Buffer_Decrypted) {
    const PDFObject* filter = dict_->Find("Filter");
    if (!filter) filter = dict_->Find("F");
    if (!filter) return source;
    const PDFObject* parms = dict_->Find("DecodeParms");
    if (!parms) parms = dict_->Find("DP");
    return _CosApplyFilters(file, std::move(source), filter, parms);
  }
  return source;
}

ByteString PDFObjectStream::GetData(PDFFile& file) {
  auto in = OpenRead(file, Stream_Buffer_Decoded);
  if (!in) throw std::runtime_error("Load Stream failed.");
  ByteString out;
  // A rest lent whole (data decoded whole) is all there is, copied once
  // into a result of its size.
  if (TakeLentRest(*in, out, kMaxCollectedBytes)) return out;
  // Straight into the result, which grows geometrically.
  size_t filled = 0;
  for (;;) {
    // Starts at 16384 bytes and doubles whenever fewer than 4096 are free, but adds at most 64 MiB
    // at a time: 128 MiB grows to 192 MiB, not 256.
    if (out.size() - filled < 4096)
      out.resize(std::clamp<size_t>(out.size() * 2, 16384, out.size() + (size_t(64) << 20)));
    const uint64_t n = in->Read(out.data() + filled, out.size() - filled);
    if (n == 0) break;
    filled += size_t(n);
  }
  out.resize(filled);
  // Gives back spare room above a quarter of the data: 17000 bytes in a capacity of 32768 are
  // shrunk, as 15768 exceeds 4250.
  if (out.capacity() - filled > filled / 4) out.shrink_to_fit();
  return out;
}

std::string PDFObjectStream::GetDataAsString(PDFFile& file) { return ToStdString(GetData(file)); }

// Recognises a single filter name only. An array, even one with a single name, and an unknown name
// also give Compression_None, so that result doesn't prove the data unfiltered.
ECompression_Type PDFObjectStream::GetCompressionType(PDFFile& file) const {
  const PDFObject* f = dict_->Find("Filter");
  if (!f) f = dict_->Find("F");
  if (!f) return Compression_None;
  f = f->GetDirectObj(file);
  if (!f || f->GetType() != PDF_Obj_Name) return Compression_None;
  const std::string& name = static_cast<const PDFObjectName*>(f)->GetName();
  for (int t = 1; t <= 9; ++t)
    if (name == kFilterNames[t]) return ECompression_Type(t);
  return Compression_None;
}

bool PDFObjectStream::SaveToFile(PDFFile& file, const std::wstring& path) {
  // Opened before the output is created, so a stream that can't be opened leaves the path
  // untouched.
  auto in = OpenRead(file, Stream_Buffer_Decoded);
  if (!in) return false;
  CCore_File out;
  if (!out.Create(path)) return false;
  uint8_t block[4096];
  bool written = true;
  for (;;) {
    const uint64_t n = in->Read(block, sizeof block);
    if (n == 0) break;
    if (!out.Write(block, n)) {
      written = false;
      break;
    }
  }
  out.Shrink_File();
  out.Close();
  return written;
}

// Writes only what buffer_ holds and doesn't fetch data from the file, so the bytes must be loaded
// before the call; without a buffer, Length is 0. Decoded data is compressed again with Flate,
// while data at other levels keeps its filter entries. Though const, it changes the dictionary,
// the buffer and the offset.
bool PDFObjectStream::Save(OutputBuffer* buffer, bool flag, long long* position) const {
  if (state_ == Stream_Buffer_Decoded && buffer_ && length_ > 0) {
    uint8_t* encoded = nullptr;
    int64_t encodedLength = 0;
    if (CFlate_Filter::Encode(reinterpret_cast<uint8_t*>(buffer_), length_, &encoded, &encodedLength) &&
        encodedLength <= std::numeric_limits<int>::max()) {
      delete[] buffer_;
      buffer_ = reinterpret_cast<char*>(encoded);
      length_ = int(encodedLength);
      // The old filters' parameters would describe the wrong data.
      RemoveFilters(*dict_);
      dict_->Put("Filter", PDFObjectName("FlateDecode"));
    } else {
      delete[] encoded;
      // Written as it is: the dictionary must then name no filter at all.
      RemoveFilters(*dict_);
    }
  } else if (state_ == Stream_Buffer_Decoded) {
    RemoveFilters(*dict_);
  }
  // Must follow the encoding above, which changes length_, and precede writing the dictionary.
  dict_->Put("Length", PDFObjectInt(buffer_ ? length_ : 0));
  dict_->Save(buffer, flag, position);
  buffer->Save("stream\r\n");
  // Taken after the "stream" line, so it names the first data byte. The line break before
  // "endstream" is not part of Length.
  dataOffset_ = buffer->Get_Curr_Pos();
  if (buffer_ && length_ > 0) buffer->Save(buffer_, length_);
  buffer->Save("\r\nendstream");
  // The output has the bytes now, so the buffer can go; this also resets state_, and OpenRead then
  // uses dataOffset_.
  canFree_ = true;
  Free_Buf();
  return true;
}

PDFObject* PDFObjectStream::Clone() const {
  auto* c = new PDFObjectStream(dict_.get());
  c->dataOffset_ = dataOffset_;
  // Number and generation are passed to MakeDecryptFilter, so a copy still to be read from the
  // file needs the original's values.
  c->number_ = number_;
  c->generation_ = generation_;
  c->path_ = path_;
  if (buffer_) {
    // Each object deletes its own buffer, so the bytes are copied, not shared.
    c->buffer_ = new char[length_ > 0 ? length_ : 1];
    if (length_ > 0) std::memcpy(c->buffer_, buffer_, size_t(length_));
    c->length_ = length_;
    c->state_ = state_;
  }
  c->canFree_ = canFree_;
  return c;
}

// Callers must expect exceptions: an object of another type throws code 17, and a stream with a
// different data offset throws code 18 instead of returning false. Only null gives false.
bool PDFObjectStream::IsEqual(const PDFObject* other) const {
  if (!other) return false;
  if (other->GetType() != PDF_Obj_Stream) throw Exception("Object type isn't Stream", 17);
  if (static_cast<const PDFObjectStream*>(other)->dataOffset_ == dataOffset_) return true;
  throw Exception("PDFObjectStream", 18);
}

// Signature placeholders

PDFObjectHexSignature::PDFObjectHexSignature(const std::string& bytes)
    : PDFObjectHexString(bytes), cell_(std::make_shared<int64_t>(0)) {}

// Notes the position before writing, so the cell names where the placeholder begins. A further
// Save overwrites it. The caller's flag is ignored and true is passed on.
bool PDFObjectHexSignature::Save(OutputBuffer* buffer, bool, long long* position) const {
  *cell_ = buffer->Get_Curr_Pos();
  PDFObjectHexString::Save(buffer, true, position);
  return true;
}

PDFObject* PDFObjectHexSignature::Clone() const {
  auto* c = new PDFObjectHexSignature(GetAsciiString());
  // The cell is shared, not copied: whichever copy is written, the holder of the original learns
  // the position.
  c->cell_ = cell_;
  return c;
}

PDFObjectArraySignature::PDFObjectArraySignature() : cell_(std::make_shared<int64_t>(0)) {}

bool PDFObjectArraySignature::Save(OutputBuffer* buffer, bool, long long* position) const {
  *cell_ = buffer->Get_Curr_Pos();
  PDFObjectArray::Save(buffer, true, position);
  return true;
}

PDFObject* PDFObjectArraySignature::Clone() const { return CloneTree(this); }

// Returns an array of the same type with the shared cell but without elements, so a copy that gets
// saved still reports its position to the original.
PDFObject* PDFObjectArraySignature::CloneShallow() const {
  auto* c = new PDFObjectArraySignature();
  c->cell_ = cell_;
  return c;
}

}  // namespace Core
