/*
 * Wraps a source stream in one decoder per Filter entry, each reading the output of the one
 * before, and returns the last. Parameters reach the named filters through an adapter over the
 * DecodeParms dictionary. JBIG2 globals are fetched by a process-wide opener that has to be
 * installed beforehand.
 */
#include "filters/decode/FilterChain.h"

#include <mutex>

#include "filters/decode/WholeBufferFilter.h"
#include "objects/PDFObject.h"

namespace Core {

namespace {

std::mutex openerMutex;
StreamDataOpener& Opener() {
  static StreamDataOpener opener;
  return opener;
}

// Globals are read through their own chain; a globals stream that names
// globals again is not followed.
thread_local int globalsDepth = 0;

// Holds only references and lives on the stack of _PushFilter, so it must not be used once that
// call returns.
class DictParameters : public FilterParameters {
 public:
  DictParameters(PDFObjectResolver& file, const PDFObjectDict& dict) : file_(file), dict_(dict) {}

  bool GetNumber(const char* key, int32_t& value) const override {
    const PDFObjectNumber* n = dict_.FindDirectP<PDFObjectNumber>(file_, key);
    // When the key yields no number, value is left untouched and false is returned.
    if (!n) return false;
    // Keeps the low 32 bits instead of clamping: -1 stays -1, while 4294967297 would become 1.
    value = int32_t(uint32_t(uint64_t(n->GetInt())));
    return true;
  }

  bool GetFlag(const char* key, bool& value) const override {
    const PDFObjectBool* b = dict_.FindDirectP<PDFObjectBool>(file_, key);
    if (!b) return false;
    value = b->GetValue();
    return true;
  }

  ByteString GetJBIG2Globals() const override {
    PDFObject* v = dict_.Find("JBIG2Globals");
    PDFObject* stream = v ? v->GetDirectObj(file_) : nullptr;
    if (!stream || stream->GetType() != PDF_Obj_Stream || globalsDepth > 0) return {};
    StreamDataOpener opener;
    {
      // The opener is copied under the lock but called outside it, so a long decode does not block
      // other threads.
      std::lock_guard<std::mutex> lock(openerMutex);
      opener = Opener();
    }
    if (!opener) return {};
    ++globalsDepth;
    // Lowers the depth on exceptions too. Being declared before data, it is destroyed after it, so
    // the depth stays raised while CollectSource reads.
    struct Leave {
      ~Leave() { --globalsDepth; }
    } leave;
    std::shared_ptr<InputStream> data = opener(file_, *stream);
    return data ? CollectSource(*data) : ByteString();
  }

 private:
  PDFObjectResolver& file_;
  const PDFObjectDict& dict_;
};

std::shared_ptr<InputStream> _PushFilter(PDFObjectResolver& file, std::shared_ptr<InputStream> source,
                                         PDFObject* element, PDFObject* parms) {
  const PDFObjectName* name = element ? element->GetDirect<PDFObjectName>(file) : nullptr;
  if (!name) ThrowFilterError("Invalid 'Filter' entry");
  const PDFObjectDict* dict = parms ? parms->GetDirect<PDFObjectDict>(file) : nullptr;
  if (!dict) return PushNamedFilter(std::move(source), name->GetName(), nullptr);
  DictParameters p(file, *dict);
  return PushNamedFilter(std::move(source), name->GetName(), &p);
}

}  // namespace

void SetStreamDataOpener(StreamDataOpener opener) {
  std::lock_guard<std::mutex> lock(openerMutex);
  Opener() = std::move(opener);
}

std::shared_ptr<InputStream> _CosApplyFilters(PDFObjectResolver& file, std::shared_ptr<InputStream> source,
                                              PDFObject* filter, PDFObject* parms) {
  PDFObject* f = filter ? filter->GetDirectObj(file) : nullptr;
  if (!f || f->GetType() == PDF_Obj_Null) return source;
  if (f->GetType() == PDF_Obj_Name) return _PushFilter(file, std::move(source), f, parms);
  if (f->GetType() != PDF_Obj_Array) ThrowFilterError("'Filter' shall be a name or an array");
  const auto* filters = static_cast<PDFObjectArray*>(f);
  const PDFObjectArray* parmsArray = parms ? parms->GetDirect<PDFObjectArray>(file) : nullptr;
  for (size_t i = 0; i < filters->Count(); ++i) {
    // Parameters pair with filters by index: with two filters and one parameter entry, the second
    // filter gets null and runs without parameters.
    PDFObject* p = parmsArray && i < parmsArray->Count() ? parmsArray->Get(i) : nullptr;
    source = _PushFilter(file, std::move(source), filters->Get(i), p);
  }
  return source;
}

}  // namespace Core
