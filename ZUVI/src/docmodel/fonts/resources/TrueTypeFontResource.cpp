/*
 * Resolves the one-byte codes of a simple TrueType font to glyph indexes. LoadGlyphsDescriptor
 * settles the face first, from the embedded program, an installed font or the last resort.
 * LoadEncoding or GetStandardEncoding then fills glyphMap_ and encoding_ from that face, so it has
 * to be set before them. A symbolic font can take its glyphs by code from the face's symbolic or
 * Roman cmap; otherwise CreateEncoding looks them up by glyph name. GetGlyphIndex reads the
 * resulting map, and GetDefaultGlyphsWidth the resulting names.
 */
#include "fonts/resources/TrueTypeFontResource.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <stdexcept>

#include "file/PDFFile.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FontHelper.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/faces/StandardFontStore.h"
#include "fonts/resources/Type1FontResource.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core {

std::unordered_map<std::string, std::uint8_t> MakeMacOSGlyphList() {
  std::unordered_map<std::string, std::uint8_t> list;
  for (const auto& [code, name] : MakeMacRomanMap()) {
    if (code == 0xCA) continue;  // the second space
    // emplace keeps the first code entered for a name, so what the Roman map gives wins over a
    // later duplicate, including one from the table below.
    list.emplace(code == 0xDB ? std::string("Euro") : name, code);
  }
  static const std::pair<const char*, std::uint8_t> kMacOSOnly[] = {
      {"notequal", 0xAD}, {"infinity", 0xB0},    {"lessequal", 0xB2}, {"greaterequal", 0xB3}, {"partialdiff", 0xB6},
      {"summation", 0xB7}, {"product", 0xB8},    {"pi", 0xB9},        {"integral", 0xBA},     {"Omega", 0xBD},
      {"radical", 0xC3},  {"approxequal", 0xC5}, {"Delta", 0xC6},     {"lozenge", 0xD7},      {"apple", 0xF0},
  };
  for (const auto& [name, code] : kMacOSOnly) list.emplace(name, code);
  return list;
}

const std::unordered_map<std::string, std::uint8_t>& TrueTypeFontResource::MacOSGlyphList() {
  static const std::unordered_map<std::string, std::uint8_t> list = MakeMacOSGlyphList();
  return list;
}

// Reads upper-case hexadecimal digits only, as glyph names of the uniXXXX form use them: "20AC"
// builds up as 0x2, 0x20, 0x20A, 0x20AC. On any other character it returns false and leaves *out
// as it was.
bool HexStringToCharCode(const std::string& text, std::uint32_t* out) {
  if (!out) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    value = (value << 4) | digit;
  }
  *out = value;
  return true;
}

// Turns a glyph name into two big-endian bytes per component. The suffix from the first dot is
// dropped and the rest split at underscores, so "f_i.alt" gives 00 66 00 69. A name that starts
// with a dot, such as ".notdef", leaves nothing and gives an empty string, which CreateEncoding
// takes as no entry.
std::string TrueTypeFontResource::MapGlyphNameToCharString(const std::string& name) {
  const std::string base = name.substr(0, name.find('.'));
  std::string out;
  std::size_t start = 0;
  while (start <= base.size()) {
    std::size_t end = base.find('_', start);
    if (end == std::string::npos) end = base.size();
    const std::string component = base.substr(start, end - start);
    // For the last component end is base.size(), so start passes it and the loop ends.
    start = end + 1;
    if (component.empty()) continue;
    std::uint32_t value = 0;
    std::uint16_t listed = 0;
    if (GlyphListValue(component, listed)) {
      value = listed;
    } else if (component.compare(0, 3, "uni") == 0) {
      // 0xD800 to 0xDFFF are UTF-16 surrogate halves, not characters, so such a component adds
      // nothing.
      if (!HexStringToCharCode(component.substr(3), &value) || (value >= 0xD800 && value <= 0xDFFF)) continue;
    } else if (component[0] == 'u') {
      // A name that merely begins with u fails at its first character that is not a hexadecimal
      // digit and is skipped.
      if (!HexStringToCharCode(component.substr(1), &value)) continue;
    }
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
  }
  return out;
}

TrueTypeFontResource::TrueTypeFontResource(CFree_Type& freeType, int uniqueId)
    : SymbolFontResource(freeType, uniqueId) {}

TrueTypeFontResource::~TrueTypeFontResource() = default;

std::shared_ptr<FontDescription> TrueTypeFontResource::GetStandardDescriptor(const std::string& baseFont) const {
  std::shared_ptr<FontDescription> description = StandardFontDescription(baseFont);
  // With this kind LoadGlyphsDescriptor opens the description's program through OpenFace, instead
  // of rejecting its kind or searching the installed fonts.
  description->fontFile.kind = FontFileInfo::kFontFile2;
  return description;
}

void TrueTypeFontResource::LoadGlyphsDescriptor(const PDFObjectDict&, Repository&,
                                                const std::shared_ptr<const FontDescription>& description) {
  std::int32_t kind = description ? description->fontFile.kind : FontFileInfo::kNone;
  if (kind == FontFileInfo::kFontFile || kind == FontFileInfo::kFontFile3Type1C ||
      kind == FontFileInfo::kFontFile3CIDFontType0C) {
    // Other readers draw a TrueType font with a program of another kind as
    // if it had none, and so does this one.
    ORLO_LOG(2) << L"Bad font file. (a program of kind " << kind << L" in the TrueType font "
                << Utf8ToWideChar(GetBaseFontName()) << L"); read as no program";
    // Only the local copy changes; the shared description is const and still names the original
    // kind.
    kind = FontFileInfo::kNone;
  }
  bool opened = false;
  if (kind == FontFileInfo::kNone) {
    // The descriptor's font name serves only when the font dictionary gives no base font name.
    const std::string name =
        !GetBaseFontName().empty() || !description ? GetBaseFontName() : description->fontName;
    const std::shared_ptr<FontSource> catalogue = Repository::m_SysFonts;
    SystemFontInfo info;
    // A match with other than TrueType outlines is passed over, and the last resort face is used.
    if (catalogue && FontHelper::GetSubsituteFontEx(name, description, nullptr, *catalogue, info) &&
        info.fontType == SystemFontInfo::kTrueTypeOutlines) {
      // An installed font of exactly this PostScript name counts as the font's own program, which
      // lets LoadEncoding trust its symbolic cmap for the codes. Any other match is a substitute
      // and is reached through glyph names.
      SetSubstitution(info.postScriptName == Utf8ToWideChar(GetBaseFontName()) ? kOwnProgram : kInstalledSubstitute);
      if (std::shared_ptr<FreeTypeFace> face = _FaceByName(info.systemName, GetFreeTypeLibrary())) {
        SetFace(std::move(face));
        opened = true;
      }
    }
  } else {
    opened = OpenFace(description->fontFile.program, description);
    if (!opened) ORLO_LOG(2) << L"Font program of " << Utf8ToWideChar(GetBaseFontName()) << L" does not open";
  }
  // Reached from both branches: no match, an installed face that fails to load, or an embedded
  // program that does not open.
  if (!opened) OpenLastResortFace(description);
}

// Returns false with the map untouched when there is no face or it has neither a Microsoft symbol
// nor a Macintosh Roman cmap; callers then fall back to CreateEncoding.
bool TrueTypeFontResource::LoadSymbolicEncoding(GlyphMap& map) const {
  const std::shared_ptr<FreeTypeFace>& face = GetFace();
  if (!face) return false;
  if (!face->IsHaveMicrosoftSymbolEncoding() && !face->IsHaveMacintoshRomanEncoding()) return false;
  for (const auto& [code, glyph] : face->GetSymbolicByteEncoding()) map[code] = glyph;
  return true;
}

void TrueTypeFontResource::LoadEncoding(const std::shared_ptr<const FontDescription>& description,
                                        PDFObject* encoding, PDFFile& file) {
  const bool symbolic = description && (description->flags & FontDescription::kSymbolic) != 0;
  // Codes mean the same glyphs only in the font's own program; in a substitute they could draw
  // unrelated shapes, so that case goes by names.
  if (symbolic && GetSubstitution() == kOwnProgram) {
    auto map = std::make_shared<GlyphMap>();
    if (LoadSymbolicEncoding(*map)) {
      glyphMap_ = map;
      // Names only, for the conversion to Unicode: glyphs come from the
      // symbolic cmap by code.
      encoding_ = LoadEncodingFromPDFObject(description, encoding, file);
      return;
    }
  }
  CreateEncoding(LoadEncodingFromPDFObject(description, encoding, file));
}

void TrueTypeFontResource::GetStandardEncoding(const std::shared_ptr<const FontDescription>& description) {
  if (description && (description->flags & FontDescription::kSymbolic) != 0) {
    try {
      encoding_.clear();
      auto map = std::make_shared<GlyphMap>();
      // The member shares the map that is filled next. If filling fails or throws a runtime_error,
      // CreateEncoding below replaces it and clears the names, so no partial result remains.
      glyphMap_ = map;
      if (LoadSymbolicEncoding(*map)) {
        encoding_ = StandardEncodingMap();
        return;
      }
    } catch (const std::runtime_error&) {
    }
  }
  CreateEncoding(StandardEncodingMap());
}

// Tries the face's lookups in a fixed order: a Unicode cmap (Microsoft's before Apple's), the
// Macintosh Roman cmap, the program's glyph names, and last the code itself as glyph index.
void TrueTypeFontResource::CreateEncoding(const GlyphNameMap& encoding) {
  encoding_.clear();
  auto map = std::make_shared<GlyphMap>();
  glyphMap_ = map;
  const std::shared_ptr<FreeTypeFace>& face = GetFace();
  // Selecting a cmap changes it for every user of the face: the lock is held
  // from the selection to the last lookup in it.
  // The face's lock, or the process-wide one for a font without a face.
  std::lock_guard<std::recursive_mutex> lock(face ? face->GetLock() : g_FTMutex);
  FT_Face ft = face ? face->GetFace() : nullptr;
  auto store = [&](std::uint8_t code, const std::string& name, unsigned glyph) {
    (*map)[code] = glyph;
    encoding_[code] = name;
  };
  if (face && (face->IsHaveMicrosoftUnicodeEncoding() || face->IsHaveAppleUnicodeEncoding())) {
    if (face->IsHaveMicrosoftUnicodeEncoding())
      face->SetMicrosoftUnicodeEncoding();
    else
      face->SetAppleUnicodeEncoding();
    for (const auto& [code, name] : encoding) {
      std::uint16_t unicode = 0;
      if (GlyphListValue(name, unicode)) {
        // Glyph 0 is stored too when the cmap lacks the character: the code keeps its name in
        // encoding_, while IsHaveGlyph still reports it absent.
        store(code, name, FT_Get_Char_Index(ft, unicode));
        continue;
      }
      const std::string bytes = MapGlyphNameToCharString(name);
      if (bytes.empty()) continue;
      std::uint32_t value = 0;
      // Joins at most the last four bytes, what 32 bits hold: "uni20AC" gives 0x20 0xAC and so
      // 0x20AC.
      for (std::size_t i = bytes.size() > 4 ? bytes.size() - 4 : 0; i < bytes.size(); ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
      store(code, name, FT_Get_Char_Index(ft, value));
    }
  } else if (face && face->IsHaveMacintoshRomanEncoding()) {
    face->SetMacintoshRomanEncoding();
    for (const auto& [code, name] : encoding) {
      const auto& list = MacOSGlyphList();
      const auto it = list.find(name);
      // A name outside the Mac OS list gets no entry in either map.
      if (it != list.end()) store(code, name, FT_Get_Char_Index(ft, it->second));
    }
  } else if (ft && FT_HAS_GLYPH_NAMES(ft)) {
    for (const auto& [code, name] : encoding) {
      const unsigned glyph = FT_Get_Name_Index(ft, name.c_str());
      // Index 0 is FreeType's answer for an unknown name, so such a code is left out of both maps.
      if (glyph != 0) store(code, name, glyph);
    }
  } else {
    // Nothing to look names up in: the given encoding is dropped for the standard one, and code 65
    // simply draws glyph 65.
    encoding_ = StandardEncodingMap();
    for (unsigned i = 0; i < 256; ++i) (*map)[static_cast<std::uint8_t>(i)] = i;
  }
}

void TrueTypeFontResource::UpdateNamedBaseEncoding(GlyphNameMap* encoding) const {
  if (!encoding) return;
  // emplace fills only the codes that have no name yet; names already present are kept.
  for (const auto& [code, name] : StandardEncodingMap()) encoding->emplace(code, name);
}

void TrueTypeFontResource::GetDefaultGlyphsWidth(const std::shared_ptr<const FontDescription>& description,
                                                 const std::string& baseFont) {
  firstChar_ = 0;
  // Widths are chosen by the names in encoding_, so the encoding has to be loaded before this
  // call.
  widths_ = StandardFontWidths(baseFont, encoding_, description ? description->missingWidth : 0);
}

// Uses only the first byte of the code. No map, an empty code and an unmapped code all give 0, the
// index of the missing glyph.
unsigned TrueTypeFontResource::GetGlyphIndex(const Codes& code) const {
  if (!glyphMap_ || code.empty()) return 0;
  auto it = glyphMap_->find(static_cast<std::uint8_t>(code[0]));
  return it == glyphMap_->end() ? 0 : it->second;
}

bool TrueTypeFontResource::IsHaveGlyph(wchar_t character) const {
  return GetGlyphIndex(ToCharCode(character)) != 0;
}

// Taken from the face's bounding box, not from the font descriptor; 0 without a face.
float TrueTypeFontResource::GetAscent() const { return GetFace() ? GlyphToTextY(GetFace()->GetBBox().Top()) : 0; }

float TrueTypeFontResource::GetDescent() const {
  return GetFace() ? GlyphToTextY(GetFace()->GetBBox().Bottom()) : 0;
}

void TrueTypeFontResource::DoUnload() {
  SymbolFontResource::DoUnload();
  // From here GetGlyphIndex answers 0 until an encoding is loaded again.
  glyphMap_.reset();
}

}  // namespace Core
