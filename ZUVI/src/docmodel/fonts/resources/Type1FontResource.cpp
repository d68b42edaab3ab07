/*
 * Loads simple Type 1 fonts and answers which glyph, width and height belong to a character code.
 * A font goes through two stages: first a face is chosen (its own program, a standard font's, an
 * installed substitute or the last resort), then the encoding's glyph names are looked up among
 * that face's names. The order matters, because the names come from the face. The result is a
 * table of 256 glyph numbers, which later glyph lookups read directly. Standard font descriptions
 * and widths come from StandardFontStore by font name.
 */
#include "fonts/resources/Type1FontResource.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "file/PDFFile.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FontHelper.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/faces/GlyphNameSearch.h"
#include "fonts/faces/StandardFontStore.h"
#include "fonts/resources/FontRepository.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core {

// Throws for a name the store does not know, so callers need a standard font name. The result is a
// new object, not the store's own entry.
std::shared_ptr<FontDescription> StandardFontDescription(const std::string& baseFont) {
  const int index = StandardFontStore::FindStandardIndex(baseFont);
  if (index == StandardFontStore::kNotStandard) throw std::runtime_error("Not standard font.");
  return std::make_shared<FontDescription>(StandardFontStore::m_StandardFonts[index].description);
}

// Widths are stored by glyph name, so the encoding has to lead from code to name first. A code the
// encoding leaves out, or whose name the table lacks, keeps missingWidth: an encoding with just 65
// mapped to a known name fills widths[65] and leaves the other 255 entries at missingWidth. The
// result is indexed unchecked, so codes must stay below 256.
std::vector<float> StandardFontWidths(const std::string& baseFont, const GlyphNameMap& encoding, float missingWidth) {
  const int index = StandardFontStore::FindStandardIndex(baseFont);
  if (index == StandardFontStore::kNotStandard) throw std::runtime_error("Not standard font.");
  const auto& table = StandardFontStore::m_StandardFonts[index].widths;
  std::vector<float> widths(256, missingWidth);
  for (const auto& [code, name] : encoding) {
    auto it = table.find(name);
    if (it != table.end()) widths[code] = it->second;
  }
  return widths;
}

namespace {
// An installed font of the wanted outline kind standing in for the font.
bool FindInstalledSubstitute(const std::string& fontName, const std::shared_ptr<const FontDescription>& description,
                             std::int32_t fontType, SystemFontInfo& found) {
  // The local pointer keeps the catalogue alive for the whole search.
  const std::shared_ptr<FontSource> catalogue = Repository::m_SysFonts;
  if (!catalogue) return false;
  SystemFontInfo info;
  if (!FontHelper::GetSubsituteFontEx(fontName, description, nullptr, *catalogue, info)) return false;
  // A match with the other kind of outlines is refused, and found is written only on success.
  if (info.fontType != fontType) return false;
  found = info;
  return true;
}
}  // namespace

Type1FontResource::Type1FontResource(CFree_Type& freeType, int uniqueId) : SymbolFontResource(freeType, uniqueId) {}

Type1FontResource::~Type1FontResource() = default;

bool Type1FontResource::VerifyFontSubtype(const std::string& subtype) const {
  return subtype == "Type1" || subtype == "MMType1";
}

std::shared_ptr<FontDescription> Type1FontResource::GetStandardDescriptor(const std::string& baseFont) const {
  return StandardFontDescription(baseFont);
}

namespace {
// A standard font's program (the descriptor made for a font that has none
// carries it) opens as the store's drawing copy; any other as it is.
const ByteString& ProgramToOpen(const FontDescription& description) {
  const ByteString& program = description.fontFile.program;
  // An embedded program is the file's own and is never exchanged, even under a standard font's
  // name.
  if (description.fontFile.embedded) return program;
  const int index = StandardFontStore::FindStandardIndex(description.fontName);
  if (index == StandardFontStore::kNotStandard) return program;
  const StandardFontStore::FontInfo& info = StandardFontStore::m_StandardFonts[index];
  // The name alone is not enough: the drawing copy replaces the program only when the description
  // carries the store's own.
  return info.description.fontFile.program == program ? info.drawingProgram : program;
}
}  // namespace

// Returns false and leaves the current face in place when the program does not open. The owner
// keeps the program's bytes alive for the face; the store's programs lie in a static table and are
// passed with a null owner.
bool Type1FontResource::ShareFace(const ByteString& program, std::shared_ptr<const void> owner,
                                  Repository& repository) {
  std::shared_ptr<FreeTypeFace> face =
      repository.GetFontRepository().ShareType1Face(program, std::move(owner), GetFreeTypeLibrary());
  if (!face) return false;
  // The face holds the bytes' owner itself.
  SetFace(std::move(face));
  return true;
}

void Type1FontResource::LoadGlyphsDescriptor(const PDFObjectDict&, Repository& repository,
                                             const std::shared_ptr<const FontDescription>& description) {
  std::int32_t kind = description ? description->fontFile.kind : FontFileInfo::kNone;
  if (kind == FontFileInfo::kFontFile2 || kind == FontFileInfo::kFontFile3CIDFontType0C) {
    // A TrueType or CID-keyed program in a Type 1 font: other readers draw
    // the font as if it had no program, and so does this one.
    ORLO_LOG(2) << L"Bad font file. (a program of kind " << kind << L" in the Type 1 font "
                << Utf8ToWideChar(GetBaseFontName()) << L"); read as no program";
    // From here the font takes the search by name below, and its program is not opened.
    kind = FontFileInfo::kNone;
  }
  bool opened = false;
  if (kind == FontFileInfo::kNone) {
    const std::string& name = description ? description->fontName : GetBaseFontName();
    const int index = StandardFontStore::FindStandardIndex(name);
    if (index != StandardFontStore::kNotStandard) {
      opened = ShareFace(StandardFontStore::m_StandardFonts[index].drawingProgram, nullptr, repository);
    } else {
      SystemFontInfo info;
      if (FindInstalledSubstitute(name, description, SystemFontInfo::kPostScriptOutlines, info)) {
        SetSubstitution(kInstalledSubstitute);
        // An installed font that was found may still fail to open; opened then stays false and the
        // last resort follows.
        if (std::shared_ptr<FreeTypeFace> face = _FaceByName(info.systemName, GetFreeTypeLibrary())) {
          SetFace(std::move(face));
          opened = true;
        }
      }
    }
  } else {
    // A kind other than kNone can only have come from a description, so it is not null here.
    opened = ShareFace(ProgramToOpen(*description), description, repository);
    if (!opened) ORLO_LOG(2) << L"Font program of " << Utf8ToWideChar(GetBaseFontName()) << L" does not open";
  }
  if (!opened) OpenLastResortFace(description);
}

void Type1FontResource::LoadEncoding(const std::shared_ptr<const FontDescription>& description, PDFObject* encoding,
                                     PDFFile& file) {
  encoding_.clear();
  // An empty list, not null: ResolveGlyphs dereferences it even when there is no face, and each
  // name then resolves to glyph 0.
  glyphNames_ = std::make_shared<const std::vector<std::string>>();
  encoding_ = LoadEncodingFromPDFObject(description, encoding, file);
  if (GetFace()) glyphNames_ = GetFace()->GetGlyphNameList();
  ResolveGlyphs();
}

// Takes the encoding from the face's program instead of the file. Without a face, both the
// encoding and the name list stay empty and no table is built.
void Type1FontResource::GetStandardEncoding(const std::shared_ptr<const FontDescription>&) {
  encoding_.clear();
  glyphNames_ = std::make_shared<const std::vector<std::string>>();
  if (!GetFace()) return;
  for (const auto& [code, name] : GetFace()->GetType1Encoding()) encoding_[code] = name;
  glyphNames_ = GetFace()->GetGlyphNameList();
  ResolveGlyphs();
}

void Type1FontResource::ResolveGlyphs() {
  constexpr unsigned kCodes = 256;
  // Only the names the encoding gives (and the default glyph's) are looked
  // for, in one pass over the face's names that ends once each is found: a
  // font's first use waits for this, and the face has several times as many
  // names as a simple font encodes. The first glyph of a name wins, as a
  // search from the front finds it.
  std::vector<std::string_view> wanted;
  wanted.reserve(encoding_.size() + 1);
  // The views point into encoding_, which must not change before the search is done. Their order
  // is that of encoding_, with the default name last; the loop that fills the table relies on it.
  for (const auto& entry : encoding_) wanted.emplace_back(entry.second);
  wanted.emplace_back(DefaultGlyphName());
  const std::vector<unsigned> first = FirstGlyphsNamed(*glyphNames_, wanted);
  const auto glyphOf = [&first](std::size_t i) { return first[i] == kNoGlyphNamed ? 0u : first[i]; };
  // The codes the encoding leaves out, most of them in a subset font, share
  // the default glyph.
  auto table = std::make_shared<std::vector<unsigned>>(kCodes, glyphOf(wanted.size() - 1));
  std::size_t i = 0;
  for (const auto& entry : encoding_) (*table)[entry.first] = glyphOf(i++);
  glyphByCode_ = std::move(table);
}

// A symbolic font starts from its program's own encoding, which is empty without a face; any other
// starts from the standard encoding.
GlyphNameMap Type1FontResource::LoadDefaultBaseEncoding(const std::shared_ptr<const FontDescription>& description) const {
  if (description && (description->flags & FontDescription::kSymbolic) != 0) {
    GlyphNameMap map;
    if (GetFace())
      for (const auto& [code, name] : GetFace()->GetType1Encoding()) map[code] = name;
    return map;
  }
  return StandardEncodingMap();
}

// Needs encoding_ filled beforehand, since widths are found through its names. With firstChar_ at
// 0, the index into widths_ is the code itself.
void Type1FontResource::GetDefaultGlyphsWidth(const std::shared_ptr<const FontDescription>& description,
                                              const std::string& baseFont) {
  firstChar_ = 0;
  widths_ = StandardFontWidths(baseFont, encoding_, description ? description->missingWidth : 0);
}

// The first non-zero byte is the code, so the bytes 0x00 0x41 give 65. Empty or all-zero input
// gives 0.
std::uint8_t Type1FontResource::GetCharId(const Codes& code) const {
  for (char byte : code)
    if (byte != 0) return static_cast<std::uint8_t>(byte);
  return 0;
}

const std::string& Type1FontResource::GlyphNameOf(const Codes& code) const {
  auto it = encoding_.find(GetCharId(code));
  return it == encoding_.end() ? DefaultGlyphName() : it->second;
}

unsigned Type1FontResource::GetGlyphIndex(const Codes& code) const {
  if (!glyphNames_) return 0;
  // GetCharId gives 8 bits and the table has 256 entries, so no bounds check is needed.
  if (glyphByCode_) return (*glyphByCode_)[GetCharId(code)];
  const std::string& name = GlyphNameOf(code);
  // Without a table the name is searched from the front, which finds the same first glyph as the
  // table would hold.
  auto it = std::find(glyphNames_->begin(), glyphNames_->end(), name);
  return it == glyphNames_->end() ? 0 : static_cast<unsigned>(it - glyphNames_->begin());
}

bool Type1FontResource::IsHaveGlyph(wchar_t character) const { return GetGlyphIndex(ToCharCode(character)) != 0; }

float Type1FontResource::GetAscent() const {
  const float ascent = GlyphableFontResource::GetAscent();
  const float top = GetFace() ? GlyphToTextY(GetFace()->GetBBox().Top()) : 0;
  // The stated ascent is kept unless it is 0 or rises above the face's bounding box. With a top of
  // 0.9, an ascent of 1.2 or 0 becomes 0.9 and 0.7 stays. A top of 0 sets no limit.
  if (ascent == 0 || (top != 0 && ascent > top)) return top;
  return ascent;
}

float Type1FontResource::GetDescent() const {
  const float descent = GlyphableFontResource::GetDescent();
  const float bottom = GetFace() ? GlyphToTextY(GetFace()->GetBBox().Bottom()) : 0;
  // The mirror of the ascent, with values below the baseline negative: for a bottom of -0.2, a
  // descent of -0.5 becomes -0.2 and -0.1 stays.
  if (descent == 0 || (bottom != 0 && descent < bottom)) return bottom;
  return descent;
}

std::wstring Type1FontResource::GetDescriptionFullName() const {
  return GetFace() ? GetFace()->GetFullName() : std::wstring();
}

void Type1FontResource::DoUnload() {
  SymbolFontResource::DoUnload();
  // Both hold results tied to the face. Null names make GetGlyphIndex answer 0 until an encoding
  // is loaded again.
  glyphNames_.reset();
  glyphByCode_.reset();
}

}  // namespace Core
