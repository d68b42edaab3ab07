#include "fonts/resources/Type3FontResource.h"

#include <cmath>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core {

std::atomic<std::uint32_t> Type3FontResource::m_FontsCount{0};

void Type3GlyphsDescription::reset() {
  charProcs.clear();
  if (resources) resources->Unload();
  resources.reset();
}

namespace {

// The Type 3 fonts whose procedures this thread is parsing, innermost last.
// A font met again is drawing itself; so is one nested deeper than any real
// drawing goes, which would otherwise only end with the stack.
constexpr std::size_t kMaxType3Nesting = 16;
thread_local std::vector<Type3FontResource*> t_FontsParsing;

class ParsingScope {
 public:
  explicit ParsingScope(Type3FontResource* font) { t_FontsParsing.push_back(font); }
  ~ParsingScope() { t_FontsParsing.pop_back(); }
  ParsingScope(const ParsingScope&) = delete;
  ParsingScope& operator=(const ParsingScope&) = delete;
};

bool IsFinite(const Math::Matrix& m) {
  return std::isfinite(m.A()) && std::isfinite(m.B()) && std::isfinite(m.C()) && std::isfinite(m.D()) &&
         std::isfinite(m.E()) && std::isfinite(m.F());
}

}  // namespace

Type3FontResource::Type3FontResource(CFree_Type& freeType)
    : SimpleFontResource(freeType), fontNumber_(m_FontsCount.fetch_add(1)) {}

Type3FontResource::~Type3FontResource() = default;

void Type3FontResource::LoadGlyphsDescriptor(const PDFObjectDict& dict, Repository& repository,
                                             const std::shared_ptr<const FontDescription>&) {
  PDFFile& file = *repository.GetPdfFile();
  description_.reset();
  description_.fontBBox = dict.FindDirect<PDFObjectArray>(file, "FontBBox")->AsRectangle(file);
  description_.fontMatrix = dict.FindDirect<PDFObjectArray>(file, "FontMatrix")->AsMatrix(file);
  // Widths, ascent and every advance go through the matrix: a value out of
  // range would spread into the positions written back.
  if (!IsFinite(description_.fontMatrix)) throw std::runtime_error("Array not matrix");
  const PDFObjectDict* procedures = dict.FindDirect<PDFObjectDict>(file, "CharProcs");
  for (const auto& [name, value] : procedures->Entries()) {
    if (!value || value->GetType() != PDF_Obj_Reference) ThrowBadObjectType();
    description_.charProcs[name] =
        std::shared_ptr<PDFObjectReference>(static_cast<PDFObjectReference*>(value->Clone()));
  }
  if (const PDFObjectDict* resources = dict.FindDirectP<PDFObjectDict>(file, "Resources")) {
    description_.resources = std::make_shared<PageRepository>(repository);
    description_.resources->Load(*resources);
  }
}

void Type3FontResource::LoadEncoding(const std::shared_ptr<const FontDescription>& description, PDFObject* encoding,
                                     PDFFile& file) {
  encoding_ = LoadEncodingFromPDFObject(description, encoding, file);
}

void Type3FontResource::GetStandardEncoding(const std::shared_ptr<const FontDescription>&) {
  throw std::runtime_error("Type3 font hasn't standard encoding.");
}

void Type3FontResource::LoadGlyphs(std::shared_ptr<PageRepository> pages) {
  std::shared_ptr<PageRepository> resources = description_.resources ? description_.resources : pages;
  if (!resources || !XObjectForm::m_ContentDoors.load) return;
  // Other threads wait here until the procedures are parsed, then find them.
  std::lock_guard<OwnedRecursiveMutex> lock(resources->GetDocumentRepository().GetLock());
  if (glyphsState_ == GlyphsState::kParsing || t_FontsParsing.size() >= kMaxType3Nesting) {
    // Selected again from its own procedures: every font from its first
    // parse on is part of the loop (all of them, when nested too deep).
    bool inLoop = glyphsState_ != GlyphsState::kParsing;
    for (Type3FontResource* font : t_FontsParsing) {
      inLoop = inLoop || font == this;
      if (inLoop) font->selfDrawing_ = true;
    }
    return;
  }
  if (glyphsState_ == GlyphsState::kParsed) return;

  glyphsState_ = GlyphsState::kParsing;
  struct Finish {
    Type3FontResource& font;
    ~Finish() {
      font.glyphsState_ = GlyphsState::kParsed;
      // A procedure's text shows the font that holds the procedure: the
      // glyphs would own their own font. A font that draws itself cannot be
      // drawn anyway, so it keeps no glyphs.
      // Its own resources may hold it too (the font, or a form showing it).
      if (font.selfDrawing_) {
        font.glyphs_.clear();
        if (font.description_.resources) font.description_.resources->Clear();
      }
    }
  } finish{*this};
  ParsingScope scope(this);
  const bool ownResources = description_.resources != nullptr;
  for (const auto& [name, reference] : description_.charProcs) {
    // An error leaves with the glyphs parsed so far; they are not parsed again.
    std::shared_ptr<CharProc> glyph = XObjectForm::m_ContentDoors.load(reference.get(), resources);
    if (!ownResources && glyph && XObjectForm::m_ContentDoors.namesResources &&
        XObjectForm::m_ContentDoors.namesResources(*glyph))
      namesPageResources_ = true;
    glyphs_[name] = std::move(glyph);
  }
}

std::shared_ptr<CharProc> Type3FontResource::GetCharProc(unsigned glyph) const {
  if (glyph >= glyphs_.size()) return nullptr;
  return std::next(glyphs_.begin(), long(glyph))->second;
}

unsigned Type3FontResource::GetGlyphIndex(const Codes& code) const {
  const std::string* name = &DefaultGlyphName();
  if (!code.empty())
    if (auto it = encoding_.find(static_cast<std::uint8_t>(code[0])); it != encoding_.end()) name = &it->second;
  auto it = glyphs_.find(*name);
  if (it == glyphs_.end()) return unsigned(glyphs_.size());
  return unsigned(std::distance(glyphs_.begin(), it));
}

bool Type3FontResource::IsHaveGlyph(wchar_t character) const {
  if (!IsHaveCharCode(character)) return false;
  const Codes code = ToCharCode(character);
  auto it = encoding_.find(static_cast<std::uint8_t>(code[0]));
  return it != encoding_.end() && glyphs_.count(it->second) != 0;
}

float Type3FontResource::GetAscent() const {
  const std::shared_ptr<const FontDescription> description = GetFontDescriptor();
  if (description && description->ascent != 0) return GlyphableFontResource::GetAscent();
  if (description_.fontBBox.Height() == 0) return 100;
  return GlyphToTextY(description_.fontBBox.Top());
}

float Type3FontResource::GetDescent() const {
  const std::shared_ptr<const FontDescription> description = GetFontDescriptor();
  if (description && description->descent != 0) return GlyphableFontResource::GetDescent();
  if (description_.fontBBox.Height() == 0) return -50;
  return GlyphToTextY(description_.fontBBox.Bottom());
}

std::wstring Type3FontResource::CreateNameFromNumber() const { return L"Type3_" + std::to_wstring(fontNumber_); }

FontFamilyHandle Type3FontResource::GetFamilyHandle() const {
  std::lock_guard<std::recursive_mutex> lock(cacheLock_);
  if (familyHandle_.familyName.empty()) {
    if (GetFontDescriptor()) familyHandle_ = GlyphableFontResource::GetFamilyHandle();
    if (familyHandle_.familyName.empty()) familyHandle_.familyName = CreateNameFromNumber();
    familyHandle_.fontType = FontFamilyHandle::kType3;
  }
  return familyHandle_;
}

void Type3FontResource::DoUnload() {
  SimpleFontResource::DoUnload();
  description_.reset();
}

}  // namespace Core
