/*
 * Loads and writes inline images, XObjects drawn by name, shadings and soft masks. An inline image
 * ends up either decoded into an Image or, when decoding fails, as its dictionary plus the still
 * encoded bytes, and Save writes whichever of the two is held. The drawn elements write their
 * state first, then a q/cm/Q of their own around the drawing operator when their matrix is not the
 * identity. XObjects and shadings are entered in the resources at the moment of writing, and the
 * name returned there is what the operator uses.
 */
#include "content/Images.h"

#include <algorithm>
#include <cstring>

#include "content/Clipping.h"
#include "content/ContentWriting.h"
#include "file/PDFFile.h"
#include "filters/decode/BufferCodecs.h"
#include "filters/decode/FilterChain.h"
#include "filters/decode/FilterCommon.h"
#include "functions/Function.h"
#include "resources/Image.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/ColorSpace.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/Shading.h"
#include "resources/XObject.h"
#include "util/Exception.h"

namespace Core {

namespace {

// Passes a source's bytes on and keeps a copy of each, so that an image that
// cannot be decoded can still be written back as read.
class RecordingStream : public InputStream {
 public:
  RecordingStream(std::shared_ptr<InputStream> source, std::vector<uint8_t>& record)
      : source_(std::move(source)), record_(record) {}
  uint64_t Read(uint8_t* buffer, uint64_t length) override {
    const uint64_t n = source_->Read(buffer, length);
    if (record_.size() + n <= kMaxCollectedBytes) record_.insert(record_.end(), buffer, buffer + n);
    return n;
  }
  // The source is not finalized with the decoder: if that step throws, InlineImage::Load still
  // reads on from the source to find EI.
  void Finalize() override {}

 private:
  std::shared_ptr<InputStream> source_;
  std::vector<uint8_t>& record_;
};

bool IsWhite(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Position of the white space before the first "EI" that stands between white
// space (or at the start), or npos.
size_t FindEI(const std::vector<uint8_t>& b, size_t from, bool atEnd) {
  for (size_t i = from; i + 1 < b.size(); ++i) {
    if (b[i] != 'E' || b[i + 1] != 'I') continue;
    if (i > 0 && !IsWhite(b[i - 1])) continue;
    // A pair at the very end of the buffer is accepted only with atEnd, since the next byte could
    // still show it to be image data. In "ab EI" nothing is found until a white byte follows or
    // the source ends; the result is then 2, the position of the space.
    if (i + 2 < b.size() ? !IsWhite(b[i + 2]) : !atEnd) continue;
    return i > 0 ? i - 1 : 0;
  }
  return std::string::npos;
}

// Completes the raw data of an image with the bytes up to its EI and leaves
// the source after that EI.
void ReadToEI(InputStream& source, std::vector<uint8_t>& bytes) {
  // The decoder may have read past the EI already, so the bytes it took are searched first.
  size_t found = FindEI(bytes, 0, false);
  size_t from = bytes.size() > 2 ? bytes.size() - 2 : 0;
  while (found == std::string::npos) {
    uint8_t c;
    if (source.Read(&c, 1) != 1) {
      found = FindEI(bytes, from, true);
      break;
    }
    if (bytes.size() >= kMaxCollectedBytes) throw Exception("Inline image data too long", 0);
    bytes.push_back(c);
    // The byte after EI decides; look at the candidates it completes.
    if (bytes.size() >= 3) found = FindEI(bytes, from, false);
    // After each byte, only a pair starting three from the end is newly decidable; resuming near
    // there keeps the scan from going over the whole buffer for every byte read.
    if (bytes.size() > 3) from = bytes.size() - 3;
  }
  if (found == std::string::npos) return;  // no EI: everything up to the end
  // An EI at the very start has no white space before it.
  const bool atStart = found == 0 && bytes.size() >= 2 && bytes[0] == 'E' && bytes[1] == 'I';
  // The white space before EI goes too, because SaveRaw writes its own line break there: "ab EI"
  // followed by a newline leaves "ab".
  bytes.resize(atStart ? 0 : found);
}

const PDFObject* Entry(const PDFObjectDict& dict, const char* abbreviation, const char* full, PDFFile& file) {
  const PDFObject* o = dict.Find(abbreviation);
  if (!o) o = dict.Find(full);
  return o ? o->GetDirectObj(file) : nullptr;
}

// On failure value is left untouched, so the default set by the caller stands.
bool ReadInt(const PDFObject* o, long long& value) {
  if (!o || !PDFObjectNumber::Accepts(o->GetType())) return false;
  value = static_cast<const PDFObjectNumber*>(o)->GetInt();
  return true;
}

bool ReadBool(const PDFObject* o) {
  return o && o->GetType() == PDF_Obj_Bool && static_cast<const PDFObjectBool*>(o)->GetValue();
}

// Only the three abbreviations are expanded; another name comes back as it is, to be looked up as
// a resource or compared with the full device names.
std::string DeviceName(const std::string& name) {
  if (name == "G") return "DeviceGray";
  if (name == "RGB") return "DeviceRGB";
  if (name == "CMYK") return "DeviceCMYK";
  return name;
}

// wrote tells the caller whether a closing Q is due. The pair is not entered in the ParamsStack,
// so it has to be closed before the next element writes its state.
void SaveCtmOpen(OutputBuffer& out, const Math::Matrix& m, bool& wrote) {
  wrote = !IsNearIdentity(m);
  if (!wrote) return;
  out.Save("q\n");
  SaveMatrixSafe(out, m);
  out.Save(" cm\n");
}

}  // namespace

InlineImage::InlineImage(const PDFObjectDict& dict, std::shared_ptr<InputStream> data,
                         std::shared_ptr<PageRepository> resources, const GraphicsParams& params, PDFFile& file)
    : GraphicsObject(params) {
  Load(dict, std::move(data), std::move(resources), file);
}

InlineImage::InlineImage(std::shared_ptr<Image> image, const GraphicsParams& params)
    : GraphicsObject(params), m_Image(std::move(image)) {}

InlineImage::~InlineImage() = default;

// Tries to decode the data and falls back to keeping it as read, so that an image that cannot be
// interpreted can still be written back. On return at most one of m_Image and m_RawDict is set.
void InlineImage::Load(const PDFObjectDict& dict, std::shared_ptr<InputStream> data,
                       std::shared_ptr<PageRepository> resources, PDFFile& file) {
  m_Image.reset();
  m_RawDict.reset();
  m_RawData.clear();
  m_RawSpace.reset();

  long long bits = 1, width = 0, height = 0;
  ReadInt(Entry(dict, "BPC", "BitsPerComponent", file), bits);
  const bool hasWidth = ReadInt(Entry(dict, "W", "Width", file), width);
  const bool hasHeight = ReadInt(Entry(dict, "H", "Height", file), height);
  const bool mask = ReadBool(Entry(dict, "IM", "ImageMask", file));
  const bool interpolate = ReadBool(Entry(dict, "I", "Interpolate", file));

  std::shared_ptr<ColorSpace> space = ColorSpaceRepository::defaultGray;
  if (const PDFObject* cs = Entry(dict, "CS", "ColorSpace", file)) {
    // Cleared first, so that an entry which cannot be resolved makes the image undecodable instead
    // of letting it be read as gray.
    space = nullptr;
    try {
      if (cs->GetType() == PDF_Obj_Array && resources) {
        space = resources->GetDocumentRepository().LoadColorSpaceResource(cs, nullptr);
      } else if (cs->GetType() == PDF_Obj_Name && resources) {
        const std::string name = DeviceName(static_cast<const PDFObjectName*>(cs)->GetName());
        space = std::dynamic_pointer_cast<ColorSpace>(resources->GetResource(name, Resource::kColorSpace));
      } else if (cs->GetType() == PDF_Obj_Name) {
        const std::string name = DeviceName(static_cast<const PDFObjectName*>(cs)->GetName());
        if (name == "DeviceGray") space = ColorSpaceRepository::defaultGray;
        else if (name == "DeviceRGB") space = ColorSpaceRepository::defaultRgb;
        else if (name == "DeviceCMYK") space = ColorSpaceRepository::defaultCmyk;
      }
    } catch (const std::exception&) {
      space = nullptr;
    }
  }
  std::vector<Range> decode;
  if (const PDFObject* d = Entry(dict, "D", "Decode", file); d && d->GetType() == PDF_Obj_Array) {
    const auto* array = static_cast<const PDFObjectArray*>(d);
    for (size_t i = 0; i + 1 < array->Count(); i += 2) {
      const PDFObject* lo = array->Get(i)->GetDirectObj(file);
      const PDFObject* hi = array->Get(i + 1)->GetDirectObj(file);
      Range r;
      if (PDFObjectNumber::Accepts(lo->GetType())) r.min = static_cast<const PDFObjectNumber*>(lo)->GetReal();
      if (PDFObjectNumber::Accepts(hi->GetType())) r.max = static_cast<const PDFObjectNumber*>(hi)->GetReal();
      decode.push_back(r);
    }
  }
  RenderingIntent intent = RenderingIntent_RelativeColorimetric;
  if (const PDFObject* i = dict.Find("Intent"); i && i->GetDirectObj(file)->GetType() == PDF_Obj_Name) {
    const std::string& n = static_cast<const PDFObjectName*>(i->GetDirectObj(file))->GetName();
    if (n == "AbsoluteColorimetric") intent = RenderingIntent_AbsoluteColorimetric;
    else if (n == "Saturation") intent = RenderingIntent_Saturation;
    else if (n == "Perceptual") intent = RenderingIntent_Perceptual;
  }
  // A stencil mask has one bit per sample whatever the dictionary says. Setting this before the
  // check below also lets a mask decode when its colour space entry could not be resolved.
  if (mask) {
    space = ColorSpaceRepository::defaultGray;  // one component
    bits = 1;
  }

  const bool bitsOk = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
  // The bounds are tested while the sizes are still long long, so the casts to int below lose
  // nothing.
  bool decodable = hasWidth && hasHeight && width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
                   space != nullptr && bitsOk;
  std::vector<uint8_t> record;
  if (decodable) {
    try {
      // The recorder sits under the filters, so the record holds the encoded bytes and agrees with
      // the filter entries kept beside it.
      auto recorder = std::make_shared<RecordingStream>(data, record);
      std::shared_ptr<InputStream> decoded =
          _CosApplyFilters(file, recorder, dict.Find("F") ? dict.Find("F") : dict.Find("Filter"),
                           dict.Find("DP") ? dict.Find("DP") : dict.Find("DecodeParms"));
      decodable = LoadImageData(*decoded, int(width), int(height), space, int(bits), intent, mask, decode, interpolate);
      if (decodable) decoded->Finalize();
    } catch (const std::exception&) {
      // Finalize can throw after LoadImageData has set m_Image, which is why the image is reset
      // again before the raw form is kept.
      decodable = false;
    }
  }
  if (decodable) return;

  // Kept as read: the dictionary and the bytes up to EI.
  m_Image.reset();
  m_RawDict.reset(static_cast<PDFObjectDict*>(dict.Clone()));
  m_RawSpace = space;
  m_RawData = std::move(record);
  try {
    // The record holds what the filters consumed, or nothing when decoding never started; this
    // call fills in the rest. If it throws, the bytes gathered so far are kept.
    ReadToEI(*data, m_RawData);
  } catch (const std::exception&) {
  }
}

bool InlineImage::LoadImageData(InputStream& data, int width, int height, std::shared_ptr<ColorSpace> space, int bits,
                                RenderingIntent intent, bool mask, std::vector<Range> decode, bool interpolate) {
  const int components = mask ? 1 : (space ? space->GetComponentsCount() : 0);
  if (width <= 0 || height <= 0 || components <= 0 || bits <= 0) return false;
  // In 64 bits: W x H x components x bits can pass 32 bits long before the cap.
  const uint64_t rowBits = uint64_t(width) * uint64_t(components) * uint64_t(bits);
  // Rows start on byte boundaries, so the bits are rounded up: 10 one-bit samples need (10 + 7) /
  // 8 = 2 bytes.
  const uint64_t rowBytes = (rowBits + 7) / 8;
  // Dividing the cap instead of multiplying the row keeps the test itself from overflowing; height
  // is known to be positive here.
  if (rowBytes == 0 || rowBytes > kMaxCollectedBytes / uint64_t(height)) return false;
  const uint64_t size = rowBytes * uint64_t(height);
  auto image = std::make_shared<Image>(width, height, bits, std::move(space), std::move(decode), intent, interpolate,
                                       mask, nullptr, false);
  uint8_t* target = image->GetWritableData();
  if (!target || image->DataSize() != size) return false;
  // Data that ends early still counts as an image: the part not read stays zero.
  std::memset(target, 0, size);
  uint64_t got = 0;
  while (got < size) {
    const uint64_t n = data.Read(target + got, size - got);
    if (n == 0) break;
    got += n;
  }
  m_Image = std::move(image);
  return true;
}

// An image asks for interpolation by its own flag, or when m makes it smaller than its pixel size
// in either direction, for example 200 pixels drawn over 100.
bool InlineImage::IsNeedInterpolation(const Math::Matrix& m) const {
  if (!m_Image) return false;
  if (m_Image->GetInterpolate()) return true;
  Math::Size s(float(m_Image->GetWidth()), float(m_Image->GetHeight()));
  m.Apply(s);
  const float eps = 1.0f / float(1 << 23);
  return Math::Great(float(m_Image->GetWidth()), s.width, eps) || Math::Great(float(m_Image->GetHeight()), s.height, eps);
}

void InlineImage::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack,
                       PDFFile& file) {
  if (!m_Image && !m_RawDict) return;
  // The state goes out before the q opened below. Written inside, it would be undone by the
  // closing Q while the stack still recorded it as in force.
  GraphicsObject::Save(out, resources, stack, file);
  bool cm = false;
  SaveCtmOpen(out, m_Params.ctm, cm);
  if (m_RawDict) {
    SaveRaw(out, resources);
  } else {
    const Image& image = *m_Image;
    out.Save("BI\n/W ");
    out.SaveInt32(image.GetWidth());
    out.Save("/H ");
    out.SaveInt32(image.GetHeight());
    out.Save("/BPC ");
    out.SaveInt32(image.GetBitsPerComponent());
    if (image.IsImageMask()) {
      out.Save("/IM true");
    } else {
      out.Save("/CS");
      const std::shared_ptr<ColorSpace>& space = image.GetImageColorSpace();
      // Device spaces have short names in inline images; another space has to be entered in the
      // resources and is written by the name it gets there.
      switch (space ? space->GetFamily() : -1) {
        case ColorSpaceFamily_DeviceGray: out.Save("/G"); break;
        case ColorSpaceFamily_DeviceRGB: out.Save("/RGB"); break;
        case ColorSpaceFamily_DeviceCMYK: out.Save("/CMYK"); break;
        default:
          PDFObjectName::SaveName(&out, resources && space ? resources->InsertResource(space) : "DeviceGray");
          break;
      }
      if (image.GetInterpolate()) out.Save("/I true");
    }
    if (!image.GetDecode().empty()) {
      out.Save("/D[");
      bool first = true;
      for (const Range& r : image.GetDecode()) {
        if (!first) out.Save(' ');
        first = false;
        SaveNumber(out, r.min);
        out.Save(' ');
        SaveNumber(out, r.max);
      }
      out.Save(']');
    }
    const uint8_t* samples = image.GetData();
    const int64_t size = int64_t(image.DataSize());
    uint8_t* packed = nullptr;
    int64_t packedSize = 0;
    // Samples that do not compress are written as they are: an image is
    // never left without its data.
    if (samples && size > 0 && CFlate_Filter::Encode(samples, size, &packed, &packedSize) && packed) {
      // ID ends the dictionary, so the filter entry can be written only once compression has
      // succeeded. The packed buffer belongs to this method and is freed after writing.
      out.Save("/F/Fl\nID\n");
      out.Save(packed, packedSize);
      delete[] packed;
    } else {
      out.Save("\nID\n");
      if (samples && size > 0) out.Save(samples, size);
    }
    out.Save("\nEI\n");
  }
  if (cm) out.Save("Q\n");
}

void InlineImage::SaveRaw(OutputBuffer& out, const std::shared_ptr<PageRepository>& resources) const {
  out.Save("BI\n");
  for (const auto& [key, value] : m_RawDict->Entries()) {
    PDFObjectName::SaveName(&out, key);
    out.Save(' ');
    const bool spaceEntry = key == "CS" || key == "ColorSpace";
    // A named space refers to the resources the image was read with. The resolved space is
    // therefore entered in the resources being written, and the name it gets there replaces the
    // old one; device names need no resource and stay as read.
    if (spaceEntry && value->GetType() == PDF_Obj_Name && m_RawSpace && resources) {
      const std::string& name = static_cast<const PDFObjectName*>(value)->GetName();
      const std::string device = DeviceName(name);
      if (device == "DeviceGray" || device == "DeviceRGB" || device == "DeviceCMYK") PDFObjectName::SaveName(&out, name);
      else PDFObjectName::SaveName(&out, resources->InsertResource(m_RawSpace));
    } else {
      value->Save(&out, true, nullptr);
    }
    out.Save('\n');
  }
  out.Save("ID\n");
  // These bytes are still encoded, which is why the filter entries were copied along with the
  // dictionary.
  if (!m_RawData.empty()) out.Save(m_RawData.data(), int64_t(m_RawData.size()));
  out.Save("\nEI\n");
}

// A missing resource, or one of another type, leaves m_XObject null; GetRect then returns a
// default rectangle and Save writes nothing.
void RasterImage::Load(const std::shared_ptr<PageRepository>& resources) {
  m_XObject = resources ? std::dynamic_pointer_cast<XObject>(resources->GetResource(m_ResourceName, Resource::kXObject))
                        : nullptr;
}

void RasterImage::Unload(const std::shared_ptr<PageRepository>& resources) {
  if (resources) resources->UnloadResource(m_ResourceName, Resource::kXObject);
  m_XObject.reset();
}

Math::Rectangle RasterImage::GetRect() const {
  if (!m_XObject) return Math::Rectangle();
  return m_XObject->GetBound();
}

void RasterImage::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack,
                       PDFFile& file) {
  if (!m_XObject || !resources) return;
  GraphicsObject::Save(out, resources, stack, file);
  bool cm = false;
  SaveCtmOpen(out, m_Params.ctm, cm);
  // The name in the resources being written can differ from the one used for loading, so the
  // member is updated together with the operator.
  m_ResourceName = resources->InsertResource(m_XObject);
  PDFObjectName::SaveName(&out, m_ResourceName);
  out.Save(" Do\n");
  if (cm) out.Save("Q\n");
}

// The shading's own box, in the space sh paints it in; Bound maps it through
// the element's ctm.
Math::Rectangle ShadingImage::GetRect() const { return m_Shading ? m_Shading->GetBound() : Math::Rectangle(); }

// sh paints everything inside the current clip, so the clipping in force is what bounds the
// painted area.
void ShadingImage::Save(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack,
                        PDFFile& file) {
  if (!m_Shading || !resources) return;
  GraphicsObject::Save(out, resources, stack, file);
  bool cm = false;
  SaveCtmOpen(out, m_Params.ctm, cm);
  m_ResourceName = resources->InsertResource(m_Shading);
  PDFObjectName::SaveName(&out, m_ResourceName);
  out.Save(" sh\n");
  if (cm) out.Save("Q\n");
}

void SoftMask::Load(const PDFObject* object, Repository& repository) {
  PDFFile* file = repository.GetPdfFile();
  if (!object || !file) return;
  const PDFObject* direct = object->GetDirectObj(*file);
  if (!direct || direct->GetType() != PDF_Obj_Dict) return;
  const auto& dict = *static_cast<const PDFObjectDict*>(direct);
  const PDFObject* s = dict.Find("S");
  s = s ? s->GetDirectObj(*file) : nullptr;
  // Luminosity has to be named; a missing or other subtype is taken as alpha.
  m_Subtype = s && s->GetType() == PDF_Obj_Name && static_cast<const PDFObjectName*>(s)->GetName() == "Luminosity"
                  ? kLuminosity
                  : kAlpha;
  if (const PDFObject* g = dict.Find("G")) m_Source = repository.LoadXObjectResource(g, nullptr);
  if (const PDFObject* bc = dict.Find("BC")) m_Backdrop = Color::Load(bc->GetDirectObj(*file), repository);
  if (PDFObject* tr = dict.Find("TR")) {
    PDFObject* t = tr->GetDirectObj(*file);
    // Only a stream or a dictionary is loaded as a function. One that fails to load is left out,
    // and the rest of the mask is still used.
    try {
      if (t && t->GetType() == PDF_Obj_Stream) m_Transfer = Function::Load(t, *file);
      else if (t && t->GetType() == PDF_Obj_Dict) m_Transfer = Function::Load(static_cast<PDFObjectDict*>(t), *file);
    } catch (const std::exception&) {
    }
  }
}

// The mask's matrix is not part of the dictionary; GraphicsParams::Save_Differences applies it
// with a cm around the gs. The result is null without a group, otherwise a new reference object to
// the dictionary added to the file.
PDFObject* SoftMask::Save(Repository& repository, ISaveContext* context) const {
  if (!m_Source) return nullptr;
  std::unique_ptr<PDFObject> group(m_Source->Save(repository, context));
  if (!group) return nullptr;
  auto* dict = new PDFObjectDict();
  dict->Put("Type", PDFObjectName("Mask"));
  dict->Put_Opt("G", group.release());
  dict->Put("S", PDFObjectName(m_Subtype != kAlpha ? "Luminosity" : "Alpha"));
  if (m_Backdrop) dict->Put_Opt("BC", m_Backdrop->Save());
  // The transfer function read is written back, so a saved mask keeps its look.
  if (m_Transfer) {
    if (PDFObject* tr = m_Transfer->Save(repository.GetPdfFile())) dict->Put_Opt("TR", tr);
  }
  std::shared_ptr<PDFObjectReference> ref = repository.GetPdfFile()->AddIndirectObject(dict);
  return ref ? ref->Clone() : nullptr;
}

}  // namespace Core
