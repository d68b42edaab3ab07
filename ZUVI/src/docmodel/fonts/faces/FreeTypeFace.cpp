#include "fonts/faces/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <string_view>

#include "fonts/faces/CharacterEncodings.h"
#include "fonts/faces/CodeConverter.h"
#include "fonts/faces/GlyphNameSearch.h"
#include "fonts/faces/StandardEncodings.h"
#include "FontSourceGetters.h"
#include "support/FontSource.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

std::recursive_mutex g_FTMutex;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// No hinting, no embedded bitmaps.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
static_assert(kLoadFlags == 10);

// The serial of the next face; 0 is no face's.
std::atomic<std::uint64_t> g_nextSerial{1};

// Pages begun in the process, and the faces that may be closed while idle.
std::atomic<unsigned> g_pagesBegun{0};
std::mutex g_listedLock;
FreeTypeFace* g_firstListed = nullptr;

constexpr const char* kPostScriptHinter = "pshinter";

constexpr FT_ULong kLastBasicPlaneCode = 0xFFFF;
constexpr unsigned kByteCodes = 256;
// A glyph name is cut to one less than this.
constexpr std::size_t kGlyphNameRoom = 64;
constexpr FT_ULong kLastCodePoint = 0x10FFFF;
static_assert(sizeof(wchar_t) >= 4, "a character map holds code points beyond the basic plane");

// A library without the PostScript hinter. Nothing here hints (every glyph
// loads unhinted or unscaled), yet with the hinter present each CFF and
// Type 1 face's size made hinting globals, a set for the font and one for
// each subfont: 6 to 10 kB a face that nothing ever read. Unhinted outlines
// do not depend on it.
FT_Error InitUnhintedLibrary(FT_Library* library) {
  const FT_Error error = FT_Init_FreeType(library);
  if (error != 0) return error;
  if (FT_Module hinter = FT_Get_Module(*library, kPostScriptHinter)) FT_Remove_Module(*library, hinter);
  return 0;
}

std::wstring Widen(const char* narrow) {
  return narrow == nullptr ? std::wstring() : MultiByteToWideCharWrapper(narrow);
}

Math::Point ToPoint(const FT_Vector* v, const _OutlineDecomposeData* data) {
  return Math::Point(static_cast<float>(v->x) * data->horizontalScale, static_cast<float>(v->y));
}

}  // namespace

void IOutlineConverter::Segments(const SegmentKind* kinds, std::size_t count, const Math::Point* p) {
  for (std::size_t i = 0; i < count; ++i) {
    switch (kinds[i]) {
      case kMove: MoveTo(p[0]), p += 1; break;
      case kLine: LineTo(p[0]), p += 1; break;
      case kConic: ConicTo(p[0], p[1]), p += 2; break;
      case kCubic: CubicTo(p[0], p[1], p[2]), p += 3; break;
    }
  }
}

int Outline_MoveTo(const FT_Vector* to, void* user) {
  auto* data = static_cast<_OutlineDecomposeData*>(user);
  data->converter->MoveTo(ToPoint(to, data));
  return 0;
}
int Outline_LineTo(const FT_Vector* to, void* user) {
  auto* data = static_cast<_OutlineDecomposeData*>(user);
  data->converter->LineTo(ToPoint(to, data));
  return 0;
}
int Outline_ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* data = static_cast<_OutlineDecomposeData*>(user);
  data->converter->ConicTo(ToPoint(control, data), ToPoint(to, data));
  return 0;
}
int Outline_CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* data = static_cast<_OutlineDecomposeData*>(user);
  data->converter->CubicTo(ToPoint(c1, data), ToPoint(c2, data), ToPoint(to, data));
  return 0;
}

const FT_Outline_Funcs _G_outlineFuncs = {Outline_MoveTo, Outline_LineTo, Outline_ConicTo, Outline_CubicTo, 0, 0};

int _ParseFontType(FT_Face face) {
  const char* format = FT_Get_Font_Format(face);
  if (format != nullptr) {
    if (std::strcmp(format, "TrueType") == 0) return FreeTypeFace::kTrueTypeOutlines;
    if (std::strcmp(format, "Type 1") == 0 || std::strcmp(format, "CFF") == 0) return FreeTypeFace::kPostScriptOutlines;
  }
  throw Exception("Bad font face type", kErrorBadFontFaceType);
}

bool _GetSfntName(FT_Face face, unsigned nameId, int platform, int encoding, FT_SfntName* out) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    if (name.name_id != nameId || name.platform_id != platform) continue;
    if (encoding >= 0 && name.encoding_id != encoding) continue;
    bool language = false;
    if (platform == TT_PLATFORM_MICROSOFT)
      language = name.language_id == 1033 || name.language_id == 2057;
    else if (platform == TT_PLATFORM_APPLE_UNICODE || platform == TT_PLATFORM_MACINTOSH)
      language = name.language_id == 0;
    if (!language) continue;
    *out = name;
    return true;
  }
  return false;
}

bool _GetSfntNameAsString(FT_Face face, unsigned nameId, std::wstring& out) {
  FT_SfntName name;
  if (_GetSfntName(face, nameId, TT_PLATFORM_MICROSOFT, TT_MS_ID_UNICODE_CS, &name) ||
      _GetSfntName(face, nameId, TT_PLATFORM_APPLE_UNICODE, -1, &name)) {
    out = UTF16BEToWideString(name.string, name.string_len);
    return true;
  }
  if (_GetSfntName(face, nameId, TT_PLATFORM_MACINTOSH, TT_MAC_ID_ROMAN, &name)) {
    out = MultiByteToWideCharWrapper(std::string(reinterpret_cast<const char*>(name.string), name.string_len));
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- faces

FreeTypeFace::FreeTypeFace(FT_Face face, std::unique_ptr<IFontMemory> memory, std::recursive_mutex& doneLock)
    : doneLock_(doneLock),
      serial_(g_nextSerial.fetch_add(1, std::memory_order_relaxed)),
      face_(face),
      memory_(std::move(memory)) {
  // The face is not shared yet: reading it takes no lock.
  if (_ParseFontType(face_) == kPostScriptOutlines) {
    PS_FontInfoRec info;
    const bool hasInfo = FT_Get_PS_Font_Info(face_, &info) == 0;
    if (hasInfo) familyName_ = Widen(info.family_name);
    if (familyName_.empty()) familyName_ = Widen(face_->family_name);
    if (hasInfo && info.full_name != nullptr) {
      fullName_ = Widen(info.full_name);
      postScriptName_ = fullName_;
    }
  } else {
    if (!_GetSfntNameAsString(face_, TT_NAME_ID_FONT_FAMILY, familyName_) || familyName_.empty())
      familyName_ = Widen(face_->family_name);
    if (!_GetSfntNameAsString(face_, TT_NAME_ID_FULL_NAME, fullName_)) {
      fullName_ = familyName_;
      if (face_->style_name != nullptr) fullName_ += L"," + Widen(face_->style_name);
    }
    if (!_GetSfntNameAsString(face_, TT_NAME_ID_PS_NAME, postScriptName_)) {
      for (wchar_t c : fullName_)
        if (c != L' ') postScriptName_ += c;
    }
  }
  if (face_->num_glyphs > 0) {
    keptGlyphs_ = static_cast<unsigned>(face_->num_glyphs);
    const std::size_t pages = (keptGlyphs_ + kPageSize - 1) / kPageSize;
    outlinePages_.reset(new std::atomic<OutlinePage*>[pages]());
    outlineBytes_.store(pages * sizeof(std::atomic<OutlinePage*>), std::memory_order_relaxed);
  }
  if (face_->units_per_EM != 0) {
    const float s = 1000.0f / static_cast<float>(face_->units_per_EM);
    const FT_BBox& b = face_->bbox;
    bbox_ = Math::Rectangle(static_cast<float>(b.xMin) * s, static_cast<float>(b.yMax) * s,
                            static_cast<float>(b.xMax) * s, static_cast<float>(b.yMin) * s);
  }
}

// A FreeType face over the face's program on a library of its own, so that
// making and dropping it takes no library lock.
struct FreeTypeFace::Decoder {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::mutex lock;
  ~Decoder() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

FreeTypeFace::~FreeTypeFace() {
  // Off the list first: a page's start looking the face over may hold it.
  if (listed_) {
    std::lock_guard<std::mutex> list(g_listedLock);
    (prevListed_ != nullptr ? prevListed_->nextListed_ : g_firstListed) = nextListed_;
    if (nextListed_ != nullptr) nextListed_->prevListed_ = prevListed_;
  }
  for (auto& slot : decoders_) delete slot.load(std::memory_order_acquire);
  const std::size_t pages = (keptGlyphs_ + kPageSize - 1) / kPageSize;
  for (std::size_t p = 0; p < pages; ++p) {
    OutlinePage* page = outlinePages_[p].load(std::memory_order_acquire);
    if (page == nullptr) continue;
    for (auto& slot : page->slots) delete slot.load(std::memory_order_acquire);
    delete page;
  }
  delete[] asked_.load(std::memory_order_acquire);
  {
    Lock lock(doneLock_);
    if (face_ != nullptr) FT_Done_Face(face_);
    library_.reset();
  }
  // The memory goes only after the face that reads it.
  memory_.reset();
}

FT_Face FreeTypeFace::GetFace() const {
  Lock lock(faceLock_);
  return OpenFace();
}

void FreeTypeFace::Enlist() {
  if (program_.data == nullptr || library_ == nullptr) return;
  // Opening a Type 1 program decrypts and parses all of it, a million
  // instructions or so, against some tens of thousands for CFF: closed and
  // opened again every few dozen pages, a book of Type 1 fonts took 1-2%
  // more instructions to draw.
  const char* format = FT_Get_Font_Format(face_);
  if (format != nullptr && std::strcmp(format, "Type 1") == 0) return;
  lastNeeded_.store(g_pagesBegun.load(std::memory_order_relaxed), std::memory_order_relaxed);
  std::lock_guard<std::mutex> list(g_listedLock);
  nextListed_ = g_firstListed;
  if (g_firstListed != nullptr) g_firstListed->prevListed_ = this;
  g_firstListed = this;
  listed_ = true;
}

FT_Face FreeTypeFace::OpenFace() const {
  lastNeeded_.store(g_pagesBegun.load(std::memory_order_relaxed), std::memory_order_relaxed);
  if (face_ != nullptr) return face_;
  // Only a listed face is ever closed: its bytes are in memory, unchanged,
  // and its library lives as long as it does.
  FT_Face face = nullptr;
  {
    Lock library(doneLock_);
    if (FT_New_Memory_Face(library_.get(), static_cast<const FT_Byte*>(program_.data),
                           static_cast<FT_Long>(program_.length), program_.index, &face) != 0)
      face = nullptr;
  }
  // The same bytes opened before: only memory can have run out.
  if (face == nullptr) throw std::bad_alloc();
  FT_Set_Char_Size(face, 1000, 1000, 72, 72);
  if (charmapAtClose_ >= 0 && charmapAtClose_ < face->num_charmaps)
    FT_Set_Charmap(face, face->charmaps[charmapAtClose_]);
  face_ = face;
  reopenCount_.fetch_add(1, std::memory_order_relaxed);
  return face_;
}

void FreeTypeFace::CloseFace() const {
  charmapAtClose_ = face_->charmap != nullptr ? FT_Get_Charmap_Index(face_->charmap) : -1;
  Lock library(doneLock_);
  FT_Done_Face(face_);
  face_ = nullptr;
}

void FreeTypeFace::NotePageBegun() {
  const unsigned now = g_pagesBegun.fetch_add(1, std::memory_order_relaxed) + 1;
  std::lock_guard<std::mutex> list(g_listedLock);
  for (FreeTypeFace* f = g_firstListed; f != nullptr; f = f->nextListed_) {
    if (now - f->lastNeeded_.load(std::memory_order_relaxed) < kIdlePages) continue;
    // A face in use is left for a later page.
    std::unique_lock<std::recursive_mutex> lock(f->faceLock_, std::try_to_lock);
    if (lock.owns_lock() && f->face_ != nullptr) f->CloseFace();
  }
}

bool FreeTypeFace::IsOpen() const {
  Lock lock(faceLock_);
  return face_ != nullptr;
}

unsigned FreeTypeFace::GetReopenCount() const { return reopenCount_.load(std::memory_order_relaxed); }

std::string FreeTypeFace::GetStyleName() const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  return ft->style_name != nullptr ? std::string(ft->style_name) : std::string();
}

int FreeTypeFace::GetFontType() const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  return _ParseFontType(ft);
}

float FreeTypeFace::GetGlyphWidth(unsigned glyph) const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  if (FT_Load_Glyph(ft, glyph, kLoadFlags) != 0 || ft->glyph == nullptr) return 0.0f;
  return static_cast<float>(ft->glyph->advance.x);
}

template <typename Visit>
void FreeTypeFace::WalkWidthCharmap(Visit&& visit) const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(ft, &glyph);
  // The first pair counts even when its glyph is 0 (an empty charmap).
  visit(glyph);
  while (true) {
    code = FT_Get_Next_Char(ft, code, &glyph);
    if (glyph == 0) break;
    visit(glyph);
  }
}

std::map<std::uint16_t, float> FreeTypeFace::GetGlyphWidths() const {
  Lock lock(faceLock_);
  std::map<std::uint16_t, float> widths;
  WalkWidthCharmap([&](FT_UInt glyph) { widths[static_cast<std::uint16_t>(glyph)] = GetGlyphWidth(glyph); });
  return widths;
}

std::vector<unsigned> FreeTypeFace::GetWalkedGlyphsOfCodes(unsigned count) const {
  // Keyed as GetGlyphWidths keys its map, by the low 16 bits.
  constexpr unsigned kKeys = 0x10000;
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  std::vector<bool> walked(kKeys, false);
  WalkWidthCharmap([&](FT_UInt glyph) { walked[static_cast<std::uint16_t>(glyph)] = true; });
  std::vector<unsigned> glyphs(count, kNotWalked);
  for (unsigned code = 0; code < count; ++code) {
    const FT_UInt glyph = FT_Get_Char_Index(ft, code);
    if (glyph < kKeys && walked[glyph]) glyphs[code] = glyph;
  }
  return glyphs;
}

std::string FreeTypeFace::GetGlyphName(unsigned glyph) const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  char buffer[kGlyphNameRoom] = {0};
  if (FT_Get_Glyph_Name(ft, glyph, buffer, sizeof buffer) != 0) return std::string();
  return std::string(buffer);
}

std::vector<std::string> FreeTypeFace::GetGlyphNames() const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(ft->num_glyphs));
  // As GetGlyphName gives each, under one lock for all.
  char buffer[kGlyphNameRoom];
  for (FT_Long g = 0; g < ft->num_glyphs; ++g) {
    if (FT_Get_Glyph_Name(ft, static_cast<FT_UInt>(g), buffer, sizeof buffer) != 0) names.emplace_back();
    else names.emplace_back(buffer);
  }
  return names;
}

std::shared_ptr<const std::vector<std::string>> FreeTypeFace::GetGlyphNameList() const {
  Lock lock(faceLock_);
  if (!glyphNames_) glyphNames_ = std::make_shared<const std::vector<std::string>>(GetGlyphNames());
  return glyphNames_;
}

unsigned FreeTypeFace::GetGlyphIndex(const std::string& name) const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  return FT_Get_Name_Index(ft, name.c_str());
}

bool FreeTypeFace::HasGlyph(unsigned glyph) const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  return FT_Load_Glyph(ft, glyph, kLoadFlags) == 0 && ft->glyph != nullptr;
}

int FreeTypeFace::FindEncoding(int platform, int encoding) const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  for (FT_Int i = 0; i < ft->num_charmaps; ++i) {
    const FT_CharMap map = ft->charmaps[i];
    if (map->platform_id == platform && (encoding < 0 || map->encoding_id == encoding)) return i;
  }
  return -1;
}

void FreeTypeFace::SetCharmap(int index) const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  if (index >= 0 && index < ft->num_charmaps) FT_Set_Charmap(ft, ft->charmaps[index]);
}

std::map<unsigned char, unsigned> FreeTypeFace::MakeByteEncoding(int charmapIndex) const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  std::map<unsigned char, unsigned> result;
  if (charmapIndex < 0 || charmapIndex >= ft->num_charmaps) return result;
  SetCharmap(charmapIndex);
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(ft, &glyph);
  while (glyph != 0) {
    result[static_cast<unsigned char>(code & 0xFF)] = glyph;
    code = FT_Get_Next_Char(ft, code, &glyph);
  }
  return result;
}

std::map<unsigned char, unsigned> FreeTypeFace::GetMicrosoftSymbolEncoding() const {
  Lock lock(faceLock_);
  return MakeByteEncoding(FindEncoding(3, 0));
}

std::map<unsigned char, unsigned> FreeTypeFace::GetSymbolicByteEncoding() const {
  // Symbol fonts put their glyphs at 0xF020..0xF0FF, others at the bare
  // codes; a code either charmap lacks may still be in the Macintosh one.
  constexpr FT_ULong kSymbolOffset = 0xF000;
  // Each charmap is selected once and read for every code: selecting one
  // costs far more than a lookup.
  constexpr FT_ULong kCodes = 256;
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  const int symbol = FindEncoding(3, 0);
  const int roman = FindEncoding(1, 0);
  std::array<FT_UInt, kCodes> glyphs{};
  if (symbol >= 0) {
    SetCharmap(symbol);
    for (FT_ULong code = 0; code < kCodes; ++code) {
      glyphs[code] = FT_Get_Char_Index(ft, kSymbolOffset + code);
      if (glyphs[code] == 0) glyphs[code] = FT_Get_Char_Index(ft, code);
    }
  }
  // The charmap left selected is the one the last code was looked up in.
  const bool lastInRoman = glyphs[kCodes - 1] == 0 && roman >= 0;
  if (roman >= 0) {
    SetCharmap(roman);
    for (FT_ULong code = 0; code < kCodes; ++code)
      if (glyphs[code] == 0) glyphs[code] = FT_Get_Char_Index(ft, code);
    if (!lastInRoman) SetCharmap(symbol);
  }
  std::map<unsigned char, unsigned> result;
  for (FT_ULong code = 0; code < kCodes; ++code)
    if (glyphs[code] != 0) result[static_cast<unsigned char>(code)] = glyphs[code];
  return result;
}

std::map<unsigned char, unsigned> FreeTypeFace::GetMacintoshRomanEncoding() const {
  Lock lock(faceLock_);
  return MakeByteEncoding(FindEncoding(1, 0));
}

std::map<unsigned char, std::string> FreeTypeFace::GetType1Encoding() const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  std::map<unsigned char, std::string> result;
  int use = -1;
  if (ft->num_charmaps == 1) {
    if (ft->charmaps[0]->platform_id == TT_PLATFORM_ADOBE) use = 0;
  } else if (ft->num_charmaps >= 2) {
    use = ft->charmaps[0]->platform_id == TT_PLATFORM_ADOBE ? 0 : 1;
  }
  if (use < 0) return result;
  SetCharmap(use);
  const char* format = FT_Get_Font_Format(ft);
  if (ft->charmaps[use]->encoding == FT_ENCODING_ADOBE_STANDARD && format != nullptr &&
      std::strcmp(format, "Type 1") == 0)
    return StandardType1Encoding();
  for (FT_ULong code = 0; code < kByteCodes; ++code) {
    const FT_UInt glyph = FT_Get_Char_Index(ft, code);
    if (glyph != 0) result[static_cast<unsigned char>(code)] = GetGlyphName(glyph);
  }
  return result;
}

std::map<unsigned char, std::string> FreeTypeFace::StandardType1Encoding() const {
  // FreeType finds each code's glyph by a search through every glyph name,
  // one search a code: for the standard fonts, over 800 names each, most of
  // the time a font without an /Encoding took to load. One pass over the
  // names finds the same glyphs: for each code, the first glyph named as
  // StandardEncoding names the code, none when that is glyph 0. A code it
  // leaves out is searched for as ".notdef", which FreeType requires of a
  // Type 1 program and puts at glyph 0: no glyph either.
  const auto entries = StandardEncodings::StandardEntries();
  static const std::vector<std::string_view> standardNames = [&entries] {
    std::vector<std::string_view> list;
    for (const auto& entry : entries) list.emplace_back(entry.second);
    return list;
  }();
  const std::shared_ptr<const std::vector<std::string>> names = GetGlyphNameList();
  const std::vector<unsigned> first = FirstGlyphsNamed(*names, standardNames);
  std::map<unsigned char, std::string> result;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (first[i] != kNoGlyphNamed && first[i] != 0) result.emplace(entries[i].first, (*names)[first[i]]);
  return result;
}

std::map<wchar_t, unsigned> FreeTypeFace::GetFullUnicodeEncoding() const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  std::map<wchar_t, unsigned> result;
  for (FT_Int i = 0; i < ft->num_charmaps; ++i) {
    const FT_CharMap map = ft->charmaps[i];
    if (map->encoding == FT_ENCODING_NONE) continue;
    auto converter = CodeConverter::Create(map);
    // A Unicode charmap reaches past the basic plane (mathematical letters,
    // emoji, rare ideographs); the legacy encodings' codes are 16-bit, and a
    // larger one there is no character of theirs.
    const FT_ULong last = map->encoding == FT_ENCODING_UNICODE ? kLastCodePoint : kLastBasicPlaneCode;
    FT_Set_Charmap(ft, map);
    FT_UInt glyph = 0;
    FT_ULong code = FT_Get_First_Char(ft, &glyph);
    while (glyph != 0) {
      if (code <= last) result[converter->Convert(code)] = glyph;
      code = FT_Get_Next_Char(ft, code, &glyph);
    }
  }
  if (FT_HAS_GLYPH_NAMES(ft)) {
    auto encodings = ResourceBundle::GetEncodingMap();
    if (encodings) {
      const auto& list = encodings->GetAdobeSingleGlyphList();
      const auto names = GetGlyphNames();
      for (std::size_t g = 0; g < names.size(); ++g) {
        if (const std::optional<std::uint16_t> value = list.Find(names[g]))
          result[static_cast<wchar_t>(*value)] = static_cast<unsigned>(g);
      }
    }
  }
  return result;
}

std::map<std::uint16_t, wchar_t> FreeTypeFace::GetCIDToUnicodeMap(bool skipAlternates) const {
  Lock lock(faceLock_);
  std::map<std::uint16_t, wchar_t> result;
  for (const auto& [unicode, glyph] : GetFullUnicodeEncoding()) {
    const auto u = static_cast<std::uint32_t>(unicode);
    if (u < 0x20 || u == 0xA0) continue;
    if (skipAlternates && ((u >= 0x250 && u <= 0x2AF) || (u >= 0x2F00 && u <= 0x2FDF))) continue;
    result.emplace(static_cast<std::uint16_t>(glyph), unicode);
  }
  return result;
}

namespace {

// Records what FT_Outline_Decompose hands out, unscaled, each coordinate
// converted as the direct path converts it.
struct OutlineRecorder {
  std::vector<IOutlineConverter::SegmentKind>* kinds;
  std::vector<Math::Point>* points;
  void Add(IOutlineConverter::SegmentKind kind, std::initializer_list<const FT_Vector*> from) {
    kinds->push_back(kind);
    for (const FT_Vector* p : from) points->emplace_back(static_cast<float>(p->x), static_cast<float>(p->y));
  }
};

}  // namespace

std::size_t FreeTypeFace::Outline::Bytes() const {
  return sizeof(Outline) + pointBytes + KindBytes(kindCount);
}

namespace {

// Whether v comes back bit for bit from a 16-bit whole number (a negative
// zero would come back positive).
bool FitsNarrow(float v) {
  constexpr float kLeast = std::numeric_limits<std::int16_t>::min();
  constexpr float kMost = std::numeric_limits<std::int16_t>::max();
  if (!(v >= kLeast && v <= kMost)) return false;
  return v == static_cast<float>(static_cast<std::int16_t>(v)) && !(v == 0 && std::signbit(v));
}

// A step between two 16-bit numbers in seven bits a byte, the sign in the
// lowest bit so that short steps either way take one byte; no step takes
// more than three.
constexpr unsigned kStepBits = 7;
constexpr unsigned char kMoreStep = 0x80;
constexpr std::size_t kLongestStep = 3;

inline unsigned char* PutStep(unsigned char* to, std::int32_t step) {
  std::uint32_t v = (static_cast<std::uint32_t>(step) << 1) ^ static_cast<std::uint32_t>(step >> 31);
  while (v >= kMoreStep) {
    *to++ = static_cast<unsigned char>(v | kMoreStep);
    v >>= kStepBits;
  }
  *to++ = static_cast<unsigned char>(v);
  return to;
}

inline std::int32_t TakeStep(const unsigned char*& from) {
  std::uint32_t v = *from++;
  if (v & kMoreStep) [[unlikely]] {
    v &= kMoreStep - 1;
    unsigned shift = kStepBits;
    unsigned char b = 0;
    do {
      b = *from++;
      v |= std::uint32_t(b & (kMoreStep - 1)) << shift;
      shift += kStepBits;
    } while (b & kMoreStep);
  }
  return static_cast<std::int32_t>(v >> 1) ^ -static_cast<std::int32_t>(v & 1);
}

// Segment kinds, two bits each, four to a byte from its lowest bits.
constexpr unsigned kKindBits = 2;
constexpr unsigned kKindsAByte = 8 / kKindBits;
constexpr unsigned kKindMask = (1u << kKindBits) - 1;
using KindQuad = std::array<IOutlineConverter::SegmentKind, kKindsAByte>;
constexpr std::array<KindQuad, 256> MakeKindQuads() {
  std::array<KindQuad, 256> quads{};
  for (unsigned b = 0; b < quads.size(); ++b)
    for (unsigned k = 0; k < kKindsAByte; ++k)
      quads[b][k] = static_cast<IOutlineConverter::SegmentKind>((b >> (k * kKindBits)) & kKindMask);
  return quads;
}
constexpr std::array<KindQuad, 256> kKindQuads = MakeKindQuads();

}  // namespace

std::size_t FreeTypeFace::Outline::KindBytes(std::size_t count) { return (count + kKindsAByte - 1) / kKindsAByte; }

std::unique_ptr<FreeTypeFace::Outline> FreeTypeFace::Outline::Make(const std::vector<Kind>& kinds,
                                                                   const std::vector<Math::Point>& points) {
  // The steps are written into the thread's room first: their length is
  // known only once written, and a point that is no 16-bit whole number
  // (rare) leaves them for the floats.
  thread_local std::vector<unsigned char> steps;
  const std::size_t most = points.size() * 2 * kLongestStep;
  if (steps.size() < most) steps.resize(most);
  bool narrow = true;
  unsigned char* to = steps.data();
  std::int32_t x = 0, y = 0;
  for (const Math::Point& p : points) {
    if (!FitsNarrow(p.x) || !FitsNarrow(p.y)) [[unlikely]] {
      narrow = false;
      break;
    }
    const auto px = static_cast<std::int32_t>(p.x), py = static_cast<std::int32_t>(p.y);
    to = PutStep(to, px - x);
    to = PutStep(to, py - y);
    x = px;
    y = py;
  }
  const std::size_t pointBytes =
      narrow ? static_cast<std::size_t>(to - steps.data()) : points.size() * sizeof(Math::Point);
  const std::size_t kindBytes = KindBytes(kinds.size());
  std::unique_ptr<Outline> outline(new (pointBytes + kindBytes) Outline());
  outline->kindCount = static_cast<std::uint32_t>(kinds.size());
  outline->pointCount = static_cast<std::uint32_t>(points.size());
  outline->pointBytes = static_cast<std::uint32_t>(pointBytes);
  outline->narrow = narrow;
  unsigned char* held = outline->Held();
  const auto* from = narrow ? steps.data() : reinterpret_cast<const unsigned char*>(points.data());
  if (pointBytes != 0) std::memcpy(held, from, pointBytes);
  unsigned char* packed = held + pointBytes;
  for (std::size_t k = 0; k < kinds.size(); k += kKindsAByte) {
    unsigned b = 0;
    for (std::size_t i = 0; i < kKindsAByte && k + i < kinds.size(); ++i)
      b |= unsigned(kinds[k + i]) << (i * kKindBits);
    *packed++ = static_cast<unsigned char>(b);
  }
  // The room of a long outline's steps is not kept for the thread's life.
  if (steps.size() > kLargestKeptOutline) std::vector<unsigned char>().swap(steps);
  return outline;
}

const Math::Point* FreeTypeFace::Outline::Points(std::vector<Math::Point>& room) const {
  if (!narrow) return reinterpret_cast<const Math::Point*>(Held());
  room.resize(pointCount);
  const unsigned char* from = Held();
  std::int32_t x = 0, y = 0;
  for (Math::Point& p : room) {
    x += TakeStep(from);
    y += TakeStep(from);
    p = Math::Point(static_cast<float>(x), static_cast<float>(y));
  }
  return room.data();
}

const FreeTypeFace::Outline::Kind* FreeTypeFace::Outline::Kinds(std::vector<Kind>& room) const {
  // Whole bytes unpacked: the room has space for the last byte's four.
  const std::size_t bytes = KindBytes(kindCount);
  room.resize(bytes * kKindsAByte);
  const unsigned char* packed = Held() + pointBytes;
  for (std::size_t b = 0; b < bytes; ++b)
    std::memcpy(room.data() + b * kKindsAByte, kKindQuads[packed[b]].data(), kKindsAByte);
  return room.data();
}

FreeTypeFace::Decoder* FreeTypeFace::OpenDecoder() const {
  if (program_.data == nullptr && program_.path.empty()) return nullptr;
  // While another thread opens one, this one rather waits for a face than
  // opens a second.
  std::unique_lock<std::mutex> opening(decoderOpening_, std::try_to_lock);
  if (!opening.owns_lock() || decoderFailed_) return nullptr;
  int slot = 0;
  while (slot < kMoreDecoders && decoders_[slot].load(std::memory_order_acquire) != nullptr) ++slot;
  if (slot == kMoreDecoders) return nullptr;
  auto decoder = std::make_unique<Decoder>();
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  bool opened = InitUnhintedLibrary(&library) == 0;
  if (opened) decoder->library = library;
  if (opened && program_.data != nullptr)
    opened = FT_New_Memory_Face(library, static_cast<const FT_Byte*>(program_.data),
                                static_cast<FT_Long>(program_.length), program_.index, &face) == 0;
  else if (opened)
    opened = FT_New_Face(library, program_.path.c_str(), program_.index, &face) == 0;
  if (opened) decoder->face = face;
  // Sized as the face's own, so that each decodes the same outlines.
  if (opened) opened = FT_Set_Char_Size(face, 1000, 1000, 72, 72) == 0;
  if (!opened) {
    decoderFailed_ = true;
    return nullptr;
  }
  // Handed out held: the thread that opened it decodes on it first.
  decoder->lock.lock();
  Decoder* made = decoder.release();
  decoders_[slot].store(made, std::memory_order_release);
  return made;
}

template <typename Decode>
void FreeTypeFace::WithIdleFace(Decode&& decode) const {
  {
    std::unique_lock<std::recursive_mutex> own(faceLock_, std::try_to_lock);
    if (own.owns_lock()) return decode(OpenFace());
  }
  for (auto& slot : decoders_) {
    Decoder* decoder = slot.load(std::memory_order_acquire);
    if (decoder == nullptr) break;
    std::unique_lock<std::mutex> lock(decoder->lock, std::try_to_lock);
    if (lock.owns_lock()) return decode(decoder->face);
  }
  if (Decoder* decoder = OpenDecoder()) {
    std::unique_lock<std::mutex> lock(decoder->lock, std::adopt_lock);
    return decode(decoder->face);
  }
  Lock own(faceLock_);
  decode(OpenFace());
}

int FreeTypeFace::GetDecoderCount() const {
  int count = 0;
  for (auto& slot : decoders_) count += slot.load(std::memory_order_acquire) != nullptr;
  return count;
}

std::unique_ptr<const FreeTypeFace::Outline> FreeTypeFace::DecodeOutline(unsigned glyph) const {
  std::unique_ptr<const Outline> outline;
  WithIdleFace([&](FT_Face face) { outline = Record(face, glyph); });
  return outline;
}

namespace {

// What the thread decoded last, as FreeType handed it out: recorded here,
// whose room the next glyph reuses, and then packed into the outline's one
// block; the drawing that decoded it replays it from here.
thread_local std::vector<IOutlineConverter::SegmentKind> t_recordedKinds;
thread_local std::vector<Math::Point> t_recordedPoints;

}  // namespace

std::unique_ptr<FreeTypeFace::Outline> FreeTypeFace::Record(FT_Face face, unsigned glyph) {
  std::vector<Outline::Kind>& kinds = t_recordedKinds;
  std::vector<Math::Point>& points = t_recordedPoints;
  kinds.clear();
  points.clear();
  if (FT_Load_Glyph(face, glyph, kLoadFlags) != 0 || face->glyph == nullptr) return Outline::Make(kinds, points);
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return Outline::Make(kinds, points);
  const float advance = static_cast<float>(face->glyph->advance.x);
  OutlineRecorder recorder{&kinds, &points};
  static const FT_Outline_Funcs record = {
      [](const FT_Vector* to, void* user) {
        static_cast<OutlineRecorder*>(user)->Add(IOutlineConverter::kMove, {to});
        return 0;
      },
      [](const FT_Vector* to, void* user) {
        static_cast<OutlineRecorder*>(user)->Add(IOutlineConverter::kLine, {to});
        return 0;
      },
      [](const FT_Vector* control, const FT_Vector* to, void* user) {
        static_cast<OutlineRecorder*>(user)->Add(IOutlineConverter::kConic, {control, to});
        return 0;
      },
      [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        static_cast<OutlineRecorder*>(user)->Add(IOutlineConverter::kCubic, {c1, c2, to});
        return 0;
      },
      0, 0};
  // A decomposition that fails half-way has handed out what it had, as the
  // direct path does.
  FT_Outline_Decompose(&face->glyph->outline, &record, &recorder);
  std::unique_ptr<Outline> outline = Outline::Make(kinds, points);
  outline->advance = advance;
  outline->drawable = true;
  // The room of an outline too large to keep is not kept either.
  if (points.capacity() * sizeof(Math::Point) > kLargestKeptOutline) {
    std::vector<Outline::Kind>().swap(kinds);
    std::vector<Math::Point>().swap(points);
  }
  return outline;
}

const FreeTypeFace::Outline* FreeTypeFace::FindOutline(unsigned glyph) const {
  if (glyph >= keptGlyphs_) return nullptr;
  const OutlinePage* page = outlinePages_[glyph >> kPageBits].load(std::memory_order_acquire);
  return page == nullptr ? nullptr : page->slots[glyph & (kPageSize - 1)].load(std::memory_order_acquire);
}

const FreeTypeFace::Outline* FreeTypeFace::KeepOutline(unsigned glyph, std::unique_ptr<const Outline>& outline) const {
  if (glyph >= keptGlyphs_) return nullptr;
  const std::size_t bytes = outline->Bytes();
  if (bytes > kLargestKeptOutline) return nullptr;
  std::atomic<OutlinePage*>& pageSlot = outlinePages_[glyph >> kPageBits];
  OutlinePage* page = pageSlot.load(std::memory_order_acquire);
  // The budget is taken before the page or the outline is published, and
  // given back when either turns out not to be needed.
  auto reserve = [this](std::size_t n) {
    if (outlineBytes_.fetch_add(n, std::memory_order_relaxed) + n <= kOutlineCacheBytes) return true;
    outlineBytes_.fetch_sub(n, std::memory_order_relaxed);
    return false;
  };
  if (page == nullptr) {
    if (!reserve(sizeof(OutlinePage))) return nullptr;
    auto fresh = std::make_unique<OutlinePage>();
    if (pageSlot.compare_exchange_strong(page, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
      page = fresh.release();
    } else {
      outlineBytes_.fetch_sub(sizeof(OutlinePage), std::memory_order_relaxed);
    }
  }
  std::atomic<const Outline*>& slot = page->slots[glyph & (kPageSize - 1)];
  const Outline* kept = slot.load(std::memory_order_acquire);
  if (kept != nullptr || !reserve(bytes)) return kept;
  if (slot.compare_exchange_strong(kept, outline.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return outline.release();
  outlineBytes_.fetch_sub(bytes, std::memory_order_relaxed);
  return kept;
}

void FreeTypeFace::Replay(const Outline& outline, float width, IOutlineConverter& converter) {
  if (!outline.drawable) return;
  thread_local std::vector<Math::Point> widened;
  thread_local std::vector<Outline::Kind> unpacked;
  Replay(outline, outline.Kinds(unpacked), outline.Points(widened), width, converter);
}

void FreeTypeFace::Replay(const Outline& outline, const Outline::Kind* kinds, const Math::Point* p, float width,
                          IOutlineConverter& converter) {
  if (!outline.drawable) return;
  // Both in thousandths of an em: a glyph of advance 1000 drawn at 500 is
  // halved. Unstretched points go out as kept (a point times one is the
  // point).
  float scale = 1.0f;
  if (outline.advance > 0 && width > 0) scale = width / outline.advance;
  if (scale == 1.0f) return converter.Segments(kinds, outline.kindCount, p);
  auto at = [&p, scale](int i) { return Math::Point(p[i].x * scale, p[i].y); };
  for (std::uint32_t k = 0; k < outline.kindCount; ++k) {
    const Outline::Kind kind = kinds[k];
    switch (kind) {
      case IOutlineConverter::kMove: converter.MoveTo(at(0)), p += 1; break;
      case IOutlineConverter::kLine: converter.LineTo(at(0)), p += 1; break;
      case IOutlineConverter::kConic: converter.ConicTo(at(0), at(1)), p += 2; break;
      case IOutlineConverter::kCubic: converter.CubicTo(at(0), at(1), at(2)), p += 3; break;
    }
  }
}

void FreeTypeFace::RenderGlyph(unsigned glyph, float width, IOutlineConverter& converter) const {
  if (const Outline* kept = FindOutline(glyph)) {
    if (!kept->replayed.load(std::memory_order_relaxed) && !kept->replayed.exchange(true, std::memory_order_relaxed))
      replayedGlyphs_.fetch_add(1, std::memory_order_relaxed);
    return Replay(*kept, width, converter);
  }
  // A glyph that cannot be kept is not copied on its way out.
  if (glyph >= keptGlyphs_ || outlineBytes_.load(std::memory_order_relaxed) >= kOutlineCacheBytes)
    return RenderGlyphUncached(glyph, width, converter);
  if (keepAtFirst_.load(std::memory_order_relaxed)) {
    const unsigned kept = keptAtFirst_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (kept == kKeptBeforeChoosing && replayedGlyphs_.load(std::memory_order_relaxed) * kReplayedShare < kept)
      keepAtFirst_.store(false, std::memory_order_relaxed);
  } else if (FirstAsk(glyph)) {
    return RenderGlyphUncached(glyph, width, converter);
  }
  std::unique_ptr<const Outline> outline = DecodeOutline(glyph);
  const Outline* kept = KeepOutline(glyph, outline);
  const Outline& drawn = kept != nullptr ? *kept : *outline;
  // Just decoded, the glyph is still in the thread's lists as FreeType
  // handed it out, the same segments and points the kept outline gives
  // back, unpacked (unless a large outline's room was let go).
  if (t_recordedKinds.size() == drawn.kindCount && t_recordedPoints.size() == drawn.pointCount)
    return Replay(drawn, t_recordedKinds.data(), t_recordedPoints.data(), width, converter);
  Replay(drawn, width, converter);
}

bool FreeTypeFace::FirstAsk(unsigned glyph) const {
  constexpr unsigned kWordBits = 32;
  std::atomic<std::uint32_t>* asked = asked_.load(std::memory_order_acquire);
  if (asked == nullptr) {
    auto fresh = std::make_unique<std::atomic<std::uint32_t>[]>((keptGlyphs_ + kWordBits - 1) / kWordBits);
    if (asked_.compare_exchange_strong(asked, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
      asked = fresh.release();
  }
  const std::uint32_t bit = std::uint32_t(1) << (glyph % kWordBits);
  if ((asked[glyph / kWordBits].fetch_or(bit, std::memory_order_relaxed) & bit) == 0) {
    askedOnce_.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  const unsigned again = askedAgain_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (again >= kAgainBeforeKeepingAll && again * kAgainShare >= askedOnce_.load(std::memory_order_relaxed))
    keepAtFirst_.store(true, std::memory_order_relaxed);
  return false;
}

void FreeTypeFace::RenderGlyphUncached(unsigned glyph, float width, IOutlineConverter& converter) const {
  WithIdleFace([&](FT_Face face) {
    if (FT_Load_Glyph(face, glyph, kLoadFlags) != 0 || face->glyph == nullptr) return;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
    _OutlineDecomposeData data{&converter, 1.0f};
    const float advance = static_cast<float>(face->glyph->advance.x);
    if (advance > 0 && width > 0) data.horizontalScale = width / advance;
    FT_Outline_Decompose(&face->glyph->outline, &_G_outlineFuncs, &data);
  });
}

bool FreeTypeFace::GetMicrosoftUnicodeGlyphs(const wchar_t* characters, std::size_t count, unsigned* glyphs) const {
  constexpr FT_UShort kMicrosoft = 3, kUnicodeBmp = 1;
  bool found = false;
  WithIdleFace([&](FT_Face face) {
    // Every FreeType face over the program lists the same charmaps in the
    // same order: the first that FindEncoding gives is found on each.
    FT_CharMap unicode = nullptr;
    for (FT_Int i = 0; i < face->num_charmaps && unicode == nullptr; ++i)
      if (face->charmaps[i]->platform_id == kMicrosoft && face->charmaps[i]->encoding_id == kUnicodeBmp)
        unicode = face->charmaps[i];
    if (unicode == nullptr) return;
    FT_Set_Charmap(face, unicode);
    for (std::size_t i = 0; i < count; ++i)
      glyphs[i] = FT_Get_Char_Index(face, static_cast<FT_ULong>(characters[i]));
    found = true;
  });
  return found;
}

std::size_t FreeTypeFace::GetOutlineCacheBytes() const { return outlineBytes_.load(std::memory_order_relaxed); }

bool FreeTypeFace::HasSerifs() const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  return os2 != nullptr && os2->panose[0] == 2 && os2->panose[1] <= 10;
}

bool FreeTypeFace::IsAllCap() const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  return FT_Get_Char_Index(ft, 0x61) == FT_Get_Char_Index(ft, 0x41);
}

bool FreeTypeFace::HasUnicodeCharmap() const {
  Lock lock(faceLock_);
  const FT_Face ft = OpenFace();
  for (FT_Int i = 0; i < ft->num_charmaps; ++i)
    if (ft->charmaps[i]->encoding == FT_ENCODING_UNICODE) return true;
  return false;
}

Math::Rectangle FreeTypeFace::GetBBox() const { return bbox_; }

// ---------------------------------------------------------------- library

namespace {

// The locks of the library slots, process-wide so that a face done after
// its maker still finds its lock; the first is g_FTMutex.
std::recursive_mutex g_extraLibraryLocks[CFree_Type::kLibraries - 1];
std::recursive_mutex& SlotLock(int slot) { return slot == 0 ? g_FTMutex : g_extraLibraryLocks[slot - 1]; }

struct MemoryProgram {
  const void* data;
  std::size_t length;
  int index;
};
struct FileProgram {
  const char* path;
  int index;
};

// Bytes someone else holds, kept alive through their holder.
class HeldMemory final : public IFontMemory {
 public:
  HeldMemory(const ByteString& bytes, std::shared_ptr<const void> holder)
      : holder_(std::move(holder)), data_(bytes.data()), length_(bytes.size()) {}
  const void* Data() const override { return data_; }
  unsigned long Length() const override { return length_; }

 private:
  std::shared_ptr<const void> holder_;
  const void* data_;
  unsigned long length_;
};

}  // namespace

CFree_Type::CFree_Type() {
  FT_Library library = nullptr;
  if (InitUnhintedLibrary(&library) != 0) throw Exception("FreeType failed initialization", kErrorFreeTypeInit);
  Hold(0, library);
}

void CFree_Type::Hold(int slot, FT_Library library) {
  libraries_[slot] = library;
  holds_[slot] = std::shared_ptr<FT_LibraryRec_>(library, [slot](FT_Library gone) {
    Lock lock(SlotLock(slot));
    FT_Done_FreeType(gone);
  });
}

CFree_Type::~CFree_Type() {
  for (int slot = 0; slot < kLibraries; ++slot) {
    Lock lock(SlotLock(slot));
    holds_[slot].reset();
    libraries_[slot] = nullptr;
  }
}

int CFree_Type::GetLibraryCount() const {
  int count = 0;
  for (int slot = 0; slot < kLibraries; ++slot) {
    Lock lock(SlotLock(slot));
    count += libraries_[slot] != nullptr;
  }
  return count;
}

bool CFree_Type::IsAllowableFontType(FT_Face face) {
  const char* format = FT_Get_Font_Format(face);
  return format != nullptr &&
         (std::strcmp(format, "TrueType") == 0 || std::strcmp(format, "Type 1") == 0 || std::strcmp(format, "CFF") == 0);
}

std::shared_ptr<FreeTypeFace> CFree_Type::Open(Opener open, const void* what, std::unique_ptr<IFontMemory> owner,
                                               FreeTypeFace::Program program) {
  FT_Face face = nullptr;
  int slot = -1;
  auto openOn = [&](int s) {
    if (libraries_[s] == nullptr) {
      FT_Library library = nullptr;
      if (InitUnhintedLibrary(&library) != 0) return false;
      Hold(s, library);
    }
    slot = s;
    if (open(libraries_[s], what, &face) != 0) face = nullptr;
    return true;
  };
  // The first free slot; when every one is busy, the first, waiting.
  for (int s = 0; s < kLibraries && slot < 0; ++s) {
    std::unique_lock<std::recursive_mutex> lock(SlotLock(s), std::try_to_lock);
    if (lock.owns_lock()) openOn(s);
  }
  if (slot < 0) {
    Lock lock(SlotLock(0));
    openOn(0);
  }
  if (face == nullptr) return nullptr;
  // The face is this thread's alone until it is handed out: what follows
  // needs no library lock.
  if (!IsAllowableFontType(face)) {
    Lock lock(SlotLock(slot));
    FT_Done_Face(face);
    return nullptr;
  }
  // 1000/64 points at 72 dpi: one em is 1000 in 26.6 units.
  FT_Set_Char_Size(face, 1000, 1000, 72, 72);
  auto made = std::make_shared<FreeTypeFace>(face, std::move(owner), SlotLock(slot));
  made->KeepLibrary(holds_[slot]);
  made->SetProgram(std::move(program));
  made->Enlist();
  return made;
}

std::shared_ptr<FreeTypeFace> CFree_Type::LoadIndexedFaceFromFile(const std::string& path, int index) {
  if (index < 0) return nullptr;
  const FileProgram program{path.c_str(), index};
  return Open(
      [](FT_Library library, const void* what, FT_Face* face) -> int {
        const auto* p = static_cast<const FileProgram*>(what);
        return FT_New_Face(library, p->path, p->index, face);
      },
      &program, nullptr, FreeTypeFace::Program{nullptr, 0, path, index});
}

std::shared_ptr<FreeTypeFace> CFree_Type::LoadFaceFromFile(const std::string& path) {
  return LoadIndexedFaceFromFile(path, 0);
}

std::shared_ptr<FreeTypeFace> CFree_Type::LoadIndexedFaceFromMemory(const void* data, std::size_t length, int index,
                                                                    std::unique_ptr<IFontMemory> owner) {
  if (data == nullptr || length == 0 || index < 0 || length > static_cast<std::size_t>(LONG_MAX)) return nullptr;
  const MemoryProgram program{data, length, index};
  return Open(
      [](FT_Library library, const void* what, FT_Face* face) -> int {
        const auto* p = static_cast<const MemoryProgram*>(what);
        return FT_New_Memory_Face(library, static_cast<const FT_Byte*>(p->data), static_cast<FT_Long>(p->length),
                                  p->index, face);
      },
      &program, std::move(owner), FreeTypeFace::Program{data, length, std::string(), index});
}

std::shared_ptr<FreeTypeFace> CFree_Type::LoadFaceFromMemory(const void* data, std::size_t length) {
  return LoadIndexedFaceFromMemory(data, length, 0);
}

std::shared_ptr<FreeTypeFace> CFree_Type::LoadFaceFromMemory(const ByteString& bytes) {
  return LoadIndexedFaceFromMemory(bytes.data(), bytes.size(), 0);
}

std::shared_ptr<FreeTypeFace> CFree_Type::LoadFaceFromMemory(const ByteString& bytes,
                                                           std::shared_ptr<const void> owner) {
  return LoadIndexedFaceFromMemory(bytes.data(), bytes.size(), 0, std::make_unique<HeldMemory>(bytes, std::move(owner)));
}

// ---------------------------------------------------------------- by name

std::unique_ptr<IFontMemory> __MemoryByName(const std::string& name) {
  const IFontMemoryProvider* provider = Apple::GetFontMemoryProvider();
  if (provider == nullptr) return nullptr;
  auto memory = provider->FontMemoryByName(name);
  if (memory == nullptr || memory->Data() == nullptr || memory->Length() == 0) return nullptr;
  return memory;
}

std::unique_ptr<IFontMemory> __MemoryByName(const std::wstring& name) {
  const IFontMemoryProvider* provider = Apple::GetFontMemoryProvider();
  if (provider == nullptr) return nullptr;
  auto memory = provider->FontMemoryByName(name);
  if (memory == nullptr || memory->Data() == nullptr || memory->Length() == 0) return nullptr;
  return memory;
}

namespace {
std::shared_ptr<FreeTypeFace> FaceOver(std::unique_ptr<IFontMemory> memory, CFree_Type& freeType, int index) {
  if (memory == nullptr) return nullptr;
  const void* data = memory->Data();
  const std::size_t length = memory->Length();
  return freeType.LoadIndexedFaceFromMemory(data, length, index, std::move(memory));
}

ByteString CopyOf(std::unique_ptr<IFontMemory> memory) {
  if (memory == nullptr) return ByteString();
  const auto* p = static_cast<const std::uint8_t*>(memory->Data());
  return ByteString(p, p + memory->Length());
}
}  // namespace

std::shared_ptr<FreeTypeFace> _FaceByName(const std::string& name, CFree_Type& freeType, int index) {
  return FaceOver(__MemoryByName(name), freeType, index);
}
std::shared_ptr<FreeTypeFace> _FaceByName(const std::string& name, CFree_Type& freeType) {
  return _FaceByName(name, freeType, 0);
}
std::shared_ptr<FreeTypeFace> _FaceByName(const std::wstring& name, CFree_Type& freeType) {
  return FaceOver(__MemoryByName(name), freeType, 0);
}
ByteString _FontFileByName(const std::string& name) { return CopyOf(__MemoryByName(name)); }
ByteString _FontFileByName(const std::wstring& name) { return CopyOf(__MemoryByName(name)); }

}  // namespace Core
