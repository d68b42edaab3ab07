/*
 * Turns a font dictionary into a font description and answers metric and style questions from it.
 * InitializeFont drives the work: it reads the base name, obtains a description from the
 * descriptor or from the subclass, then calls the subclass hooks for glyphs, encoding and widths
 * in that order. Missing descriptor entries fall back to defaults instead of failing the font. The
 * getters read the description InitializeFont stored and give a neutral answer when there is none,
 * as after DoUnload.
 */
#include "fonts/resources/GlyphableFontResource.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/resources/FontRepository.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core {

namespace {
// A missing entry and one that is no number both give the fallback. For /Ascent and /Descent that
// is 0, which GetAscent and GetDescent read as "not given".
float NumberOr(const PDFObjectDict& dict, PDFFile& file, const char* key, float fallback) {
  const PDFObjectNumber* number = dict.FindDirectP<PDFObjectNumber>(file, key);
  return number ? number->GetReal() : fallback;
}
}  // namespace

// On false, out keeps whatever it held before, so callers that ignore the result rely on its
// earlier value. The value is resolved to its direct object first, so an indirect name is read as
// well.
bool ReadFontName(const PDFObject* value, PDFFile& file, std::string& out) {
  if (!value) return false;
  const PDFObject* direct = value->GetDirectObj(file);
  if (!direct) return false;
  if (direct->GetType() == PDF_Obj_Name) {
    out = static_cast<const PDFObjectName*>(direct)->GetName();
    return true;
  }
  if (PDFObjectString::Accepts(direct->GetType())) {
    out = static_cast<const PDFObjectString*>(direct)->GetAsciiString();
    return true;
  }
  return false;
}

GlyphableFontResource::GlyphableFontResource(CFree_Type& freeType, int uniqueId)
    : FontResource(uniqueId), freeType_(freeType) {}

GlyphableFontResource::~GlyphableFontResource() = default;

// Gives up this font's share only; other holders of the description keep it alive. The base name
// and a family handle already cached stay.
void GlyphableFontResource::DoUnload() { description_.reset(); }

std::shared_ptr<FontDescription> GlyphableFontResource::LoadFontDescriptor(const PDFObjectDict& descriptor,
                                                                         PDFFile& file, FontRepository* programs) {
  auto description = std::make_shared<FontDescription>();
  ReadFontName(descriptor.Find("FontName"), file, description->fontName);
  if (const PDFObjectString* family = descriptor.FindDirectP<PDFObjectString>(file, "FontFamily"))
    description->familyName = family->GetTextString();
  // Other readers draw a font whose /Flags is missing or mistyped: it reads
  // as no flag set.
  if (const PDFObjectInt* flags = descriptor.FindDirectP<PDFObjectInt>(file, "Flags")) {
    // The cast wraps modulo 2^32, so a negative integer keeps its low 32 bits for the flag tests.
    description->flags = static_cast<std::uint32_t>(flags->GetInt());
  } else {
    ORLO_LOG(2) << L"Font descriptor of " << Utf8ToWideChar(description->fontName)
                << L" without an integer /Flags; read as 0";
  }
  if (const PDFObjectArray* box = descriptor.FindDirectP<PDFObjectArray>(file, "FontBBox")) {
    try {
      // When AsRectangle throws, the assignment does not happen and the box keeps its initial
      // value.
      description->box = box->AsRectangle(file);
    } catch (const std::runtime_error&) {
      ORLO_LOG(2) << L"Font descriptor with a malformed /FontBBox; read as empty";
    }
  }
  description->ascent = NumberOr(descriptor, file, "Ascent", 0);
  description->descent = NumberOr(descriptor, file, "Descent", 0);
  const PDFObjectStream* stream = nullptr;
  bool copied = false;
  description->fontFile = LoadFontFile(descriptor, file, programs, &stream, &copied);
  description->missingWidth = NumberOr(descriptor, file, "MissingWidth", 0);
  description->weight = NumberOr(descriptor, file, "FontWeight", 0);
  // Noted only after every field is filled, and only for a program decoded here: a copied one came
  // from a font the repository already knows, and stream is null when no program was read.
  if (programs && stream && !copied) programs->NoteProgram(*stream, description);
  return description;
}

FontFileInfo GlyphableFontResource::LoadFontFile(const PDFObjectDict& descriptor, PDFFile& file) {
  return LoadFontFile(descriptor, file, nullptr, nullptr, nullptr);
}

FontFileInfo GlyphableFontResource::LoadFontFile(const PDFObjectDict& descriptor, PDFFile& file,
                                                FontRepository* programs, const PDFObjectStream** read,
                                                bool* copied) {
  // Cleared first, so each early return below leaves both outputs defined.
  if (read) *read = nullptr;
  if (copied) *copied = false;
  FontFileInfo info;
  PDFObjectStream* stream = nullptr;
  std::int32_t kind = FontFileInfo::kNone;
  // The first key that holds a stream wins, so /FontFile2 is looked at only when /FontFile gives
  // none, and /FontFile3 last.
  if ((stream = descriptor.FindDirectP<PDFObjectStream>(file, "FontFile"))) {
    kind = FontFileInfo::kFontFile;
  } else if ((stream = descriptor.FindDirectP<PDFObjectStream>(file, "FontFile2"))) {
    kind = FontFileInfo::kFontFile2;
  } else if ((stream = descriptor.FindDirectP<PDFObjectStream>(file, "FontFile3"))) {
    // A program whose kind is not said is no program: the font substitutes,
    // as other readers do.
    const PDFObjectName* subtype =
        stream->GetDict() ? stream->GetDict()->FindDirectP<PDFObjectName>(file, "Subtype") : nullptr;
    if (!subtype) {
      ORLO_LOG(2) << L"/FontFile3 without /Subtype; the font substitutes";
      return info;
    }
    // Any subtype but these three returns the empty info, and the font counts as not embedded.
    if (subtype->GetName() == "Type1C")
      kind = FontFileInfo::kFontFile3Type1C;
    else if (subtype->GetName() == "CIDFontType0C")
      kind = FontFileInfo::kFontFile3CIDFontType0C;
    else if (subtype->GetName() == "OpenType")
      kind = FontFileInfo::kFontFile3OpenType;
    else
      return info;
  }
  if (kind == FontFileInfo::kNone) return info;
  try {
    // A copy from another font saves decoding the stream again; without a repository the test is
    // false at once and the stream is decoded.
    const bool shared = programs && programs->CopyProgram(*stream, info.program);
    if (!shared) info.program = stream->GetData(file);
    // Set only after the program was obtained, so a decode that throws leaves the cleared values
    // for the caller.
    if (read) *read = stream;
    if (copied) *copied = shared;
    info.kind = kind;
    info.embedded = true;
  } catch (const std::exception& e) {
    // std::runtime_error and the filters' Core::Exception alike.
    ORLO_LOG(2) << L"Font program does not decode (" << Utf8ToWideChar(e.what()) << L"); the font substitutes";
    info = FontFileInfo();
  }
  return info;
}

void GlyphableFontResource::InitializeFont(const PDFObjectDict& dict, Repository& repository) {
  PDFFile& file = *repository.GetPdfFile();
  ReadFontName(dict.Find("BaseFont"), file, baseFont_);

  const PDFObjectDict* descriptor = dict.FindDirectP<PDFObjectDict>(file, "FontDescriptor");
  std::shared_ptr<FontDescription> description;
  bool standardDescription = false;
  if (descriptor) {
    description = LoadFontDescriptor(*descriptor, file, &repository.GetFontRepository());
  } else {
    try {
      // A null result without an exception counts as non-standard: widths then come from the
      // dictionary and the later hooks receive a null description.
      description = GetStandardDescriptor(baseFont_);
      standardDescription = description != nullptr;
    } catch (const std::runtime_error& e) {
      // Other readers draw a non-standard font without descriptor with a
      // substitute: a description of the name alone.
      ORLO_LOG(2) << L"Font " << Utf8ToWideChar(baseFont_) << L" without /FontDescriptor: "
                  << Utf8ToWideChar(e.what()) << L"; a substitute draws it";
      description = std::make_shared<FontDescription>();
      description->fontName = baseFont_;
    }
  }
  // Stored before the hooks run, so a subclass that asks for the descriptor or the ascent from
  // within one gets this font's.
  description_ = description;

  LoadGlyphsDescriptor(dict, repository, description_);

  PDFObject* encoding = dict.FindDirectP<PDFObject>(file, GetEncodingEntryName());
  // /CIDToGIDMap is a stream or a name and judges its own object; a simple
  // font's /Encoding is a name or a dictionary.
  if (encoding && GetEncodingEntryName() == "Encoding" && encoding->GetType() != PDF_Obj_Name &&
      encoding->GetType() != PDF_Obj_Dict) {
    ORLO_LOG(2) << L"Font " << Utf8ToWideChar(baseFont_) << L" with an /Encoding of another type; read as absent";
    encoding = nullptr;
  }
  if (encoding)
    LoadEncoding(description_, encoding, file);
  else
    GetStandardEncoding(description_);

  // A description from GetStandardDescriptor brings the default widths with it, and
  // LoadGlyphWidths is not called.
  if (!standardDescription)
    LoadGlyphWidths(dict, file);
  else
    GetDefaultGlyphsWidth(description_, baseFont_);
  // Must come last, since it works on the widths loaded just above.
  UpdateGlyphsWidths(GetFontMatrix());
}

// With the default matrix 750 becomes 0.75. The x of 0 keeps a slanted matrix from adding to the
// result.
float GlyphableFontResource::GlyphToTextY(float value) const {
  Math::Point p{0, value};
  GetFontMatrix().Apply(p);
  return p.y;
}

float GlyphableFontResource::GetAscent() const {
  if (!description_) return 0;
  // An ascent of 0 means none was given: with a box top of 900 the default matrix yields 0.9.
  const float ascent = description_->ascent != 0 ? description_->ascent : description_->box.Top();
  return GlyphToTextY(ascent);
}

float GlyphableFontResource::GetDescent() const {
  if (!description_) return 0;
  float descent = description_->descent != 0 ? description_->descent : description_->box.Bottom();
  // Descriptors give the descent with either sign, so the size is taken first and the sign set
  // after: 200 and -200 both end as -0.2 when the ascent is positive.
  descent = std::fabs(descent);
  // The sign follows the descriptor's own ascent, not a subclass's bound.
  if (GlyphableFontResource::GetAscent() > 0) descent = -descent;
  return GlyphToTextY(descent);
}

bool GlyphableFontResource::IsSerif() const {
  return description_ && (description_->flags & FontDescription::kSerif) != 0;
}

// The same bit that DescriptorDictionary writes as 65536.
bool GlyphableFontResource::IsAllCap() const { return description_ && (description_->flags & 0x10000) != 0; }

// Matches the subset tag form "ABCDEF+Name"; the size test comes first so that index 6 exists.
bool GlyphableFontResource::IsEmbeddedSubset() const { return baseFont_.size() >= 7 && baseFont_[6] == '+'; }

FontFamilyHandle GlyphableFontResource::GetFamilyHandle() const {
  // The handle is filled on first use inside a const method, so the lock guards both the filling
  // and the copy returned.
  std::lock_guard<std::recursive_mutex> lock(cacheLock_);
  if (familyHandle_.familyName.empty() && description_) {
    if (!description_->familyName.empty()) {
      familyHandle_.familyName = description_->familyName;
    } else {
      // Wrapping the name in a string object decodes its bytes with GetTextString, the way
      // /FontFamily was read.
      PDFObjectLiteral name(description_->fontName);
      familyHandle_.familyName = name.GetTextString();
    }
    familyHandle_.fontType = GetFontFamilyHandleType();
  }
  return familyHandle_;
}

}  // namespace Core
