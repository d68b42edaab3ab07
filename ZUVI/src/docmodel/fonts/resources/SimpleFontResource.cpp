/*
 * Reads a single-byte font's encoding and widths from its dictionary and answers lookups by byte:
 * glyph name to character, character to code, code to width. Loading builds the encoding from a
 * base table with the differences laid over it, and takes widths from the list or from
 * standard-font defaults. Lookups are const but fill per-byte atomic slots on first use, so those
 * slots must be emptied whenever the encoding, the ToUnicode map or the face changes; DoLoad,
 * DoUnload and SetFace do this. The symbol class adds a FreeType face, whose own advances stand in
 * for widths that the dictionary leaves out.
 */
#include "fonts/resources/SimpleFontResource.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>

#include "file/PDFFile.h"
#include "fonts/faces/CharacterEncodings.h"
#include "fonts/faces/FontHelper.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/faces/StandardFontStore.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "util/TextConversion.h"

namespace Core {

// On false, value is left as the caller had it.
bool GlyphListValue(const std::string& name, std::uint16_t& value) {
  const std::shared_ptr<CharacterEncodings> encodings = ResourceBundle::GetEncodingMap();
  if (!encodings) return false;
  const CharacterEncodings::GlyphList& list = encodings->GetAdobeSingleGlyphList();
  const std::optional<std::uint16_t> found = list.Find(name);
  if (!found) return false;
  value = *found;
  return true;
}

SimpleFontResource::SimpleFontResource(CFree_Type& freeType, int uniqueId)
    : GlyphableFontResource(freeType, uniqueId) {}

SimpleFontResource::~SimpleFontResource() = default;

// Only the first byte counts, and an empty code reads as code 0. The cast matters where char is
// signed: byte 0xE9 must come out as 233, not as a negative number.
std::uint8_t SimpleFontResource::GetCharId(const Codes& code) const {
  return code.empty() ? 0 : static_cast<std::uint8_t>(code[0]);
}

// Does nothing here. LoadBaseEncoding calls it on its own copy of a named table, so an override
// may change the map without touching the shared one. An /Encoding that is itself a name does not
// pass through here.
void SimpleFontResource::UpdateNamedBaseEncoding(GlyphNameMap*) const {}

GlyphNameMap SimpleFontResource::LoadDefaultBaseEncoding(const std::shared_ptr<const FontDescription>&) const {
  return StandardMap();
}

// A name counts only when its bit is allowed: with kMacRoman and kWinAnsi set (5),
// "MacExpertEncoding" fails 5 & 2 and throws just as an unknown name does. The callers here catch
// that and take the default encoding. The result refers to a shared table, so they return or
// change a copy.
const GlyphNameMap& SimpleFontResource::EncodingNameToMap(const std::string& name) const {
  const unsigned allowed = GetAllowableEncoding();
  if ((allowed & kMacRoman) && name == "MacRomanEncoding") return MacRomanMap();
  if ((allowed & kMacExpert) && name == "MacExpertEncoding") return MacExpertMap();
  if ((allowed & kWinAnsi) && name == "WinAnsiEncoding") return WinAnsiMap();
  throw std::runtime_error("Bad Encoding entry in Font dictionary");
}

// A name that is not accepted falls back to the default encoding, but a missing entry, or one that
// is neither a dictionary nor a name, throws to the caller.
GlyphNameMap SimpleFontResource::LoadEncodingFromPDFObject(const std::shared_ptr<const FontDescription>& description,
                                                           PDFObject* encoding, PDFFile& file) const {
  PDFObject* direct = encoding ? encoding->GetDirectObj(file) : nullptr;
  if (direct && direct->GetType() == PDF_Obj_Dict)
    return LoadEncodingFromDictionary(description, *static_cast<PDFObjectDict*>(direct), file);
  if (direct && direct->GetType() == PDF_Obj_Name) {
    try {
      return EncodingNameToMap(static_cast<PDFObjectName*>(direct)->GetName());
    } catch (const std::runtime_error&) {
      return LoadDefaultBaseEncoding(description);
    }
  }
  throw std::runtime_error("Bad Encoding entry in Font dictionary");
}

GlyphNameMap SimpleFontResource::LoadEncodingFromDictionary(const std::shared_ptr<const FontDescription>& description,
                                                            const PDFObjectDict& encoding, PDFFile& file) const {
  if (const PDFObjectName* type = encoding.FindDirectP<PDFObjectName>(file, "Type"))
    if (type->GetName() != "Encoding")
      // Other readers take the dictionary whatever its /Type says.
      ORLO_LOG(2) << L"Encoding dictionary of /Type " << Utf8ToWideChar(type->GetName()) << L"; type ignored";
  GlyphNameMap map = LoadBaseEncoding(description, encoding, file);
  // Laid over the base map last, so a difference wins over the base name of its code, and codes it
  // does not mention keep theirs.
  if (const PDFObjectArray* differences = encoding.FindDirectP<PDFObjectArray>(file, "Differences"))
    for (const auto& [code, name] : LoadDifferences(*differences, file)) map[code] = name;
  return map;
}

GlyphNameMap SimpleFontResource::LoadBaseEncoding(const std::shared_ptr<const FontDescription>& description,
                                                  const PDFObjectDict& encoding, PDFFile& file) const {
  if (const PDFObjectName* base = encoding.FindDirectP<PDFObjectName>(file, "BaseEncoding")) {
    try {
      // A copy, because the hook on the next line may change it. If either call throws
      // std::runtime_error, the entry is treated as absent and the default encoding is used.
      GlyphNameMap map = EncodingNameToMap(base->GetName());
      UpdateNamedBaseEncoding(&map);
      return map;
    } catch (const std::runtime_error&) {
    }
  }
  return LoadDefaultBaseEncoding(description);
}

// A number sets the current code and each name takes it and moves it on: [65 /A /B 200 /C] gives
// 65 A, 66 B, 200 C. Names ahead of any number start at code 0, and a code named twice keeps the
// later name.
GlyphNameMap SimpleFontResource::LoadDifferences(const PDFObjectArray& differences, PDFFile& file) {
  GlyphNameMap map;
  std::uint8_t code = 0;
  for (const PDFObject* element : differences.Elements()) {
    const PDFObject* direct = element ? element->GetDirectObj(file) : nullptr;
    if (direct && direct->GetType() == PDF_Obj_Name) {
      map[code] = static_cast<const PDFObjectName*>(direct)->GetName();
      // Wraps at the end of the range: the name after code 255 goes to code 0.
      code = static_cast<std::uint8_t>(code + 1);
    } else if (direct && direct->GetType() == PDF_Obj_Int) {
      // Codes outside a byte are folded into it, not refused: 321 becomes 65 and -1 becomes 255.
      code = static_cast<std::uint8_t>(static_cast<const PDFObjectInt*>(direct)->GetInt() & 0xFF);
    } else if (direct && direct->GetType() == PDF_Obj_Real) {
      // Written by some producers; other readers truncate it.
      const float value = static_cast<const PDFObjectReal*>(direct)->GetReal();
      ORLO_LOG(2) << L"Real " << value << L" as a /Differences code; truncated";
      // Goes through a wide integer because converting a float that does not fit straight to a
      // byte is undefined; 300.5 becomes 300 and then 44.
      code = static_cast<std::uint8_t>(static_cast<long long>(value) & 0xFF);
    } else {
      ThrowBadObjectType();
    }
  }
  return map;
}

namespace {
// An integer entry; a real is truncated (with a log line), as other readers do.
bool ReadCode(const PDFObjectDict& dict, PDFFile& file, const char* key, long long& out) {
  // When the entry is missing, out keeps the caller's value, so LoadGlyphWidths starts both codes
  // at 0.
  const PDFObjectNumber* number = dict.FindDirectP<PDFObjectNumber>(file, key);
  if (!number) return false;
  if (number->GetType() == PDF_Obj_Real)
    ORLO_LOG(2) << L"Real /" << key << L" " << number->GetReal() << L"; truncated";
  out = number->GetInt();
  return true;
}

// An element that is not a number still takes up a place, so the widths after it stay with their
// codes: [500 null 250] reads as 500, 0, 250. The log line is written once per array.
std::vector<float> ReadWidths(const PDFObjectArray& widths, PDFFile& file) {
  std::vector<float> out;
  out.reserve(widths.Count());
  bool logged = false;
  for (const PDFObject* element : widths.Elements()) {
    const PDFObjectNumber* number = element ? element->GetDirect<PDFObjectNumber>(file) : nullptr;
    if (!number && !logged) {
      ORLO_LOG(2) << L"/Widths element that is not a number; read as 0";
      logged = true;
    }
    out.push_back(number ? number->GetReal() : 0.0f);
  }
  return out;
}

// A /FirstChar outside the code range covers no code (a negative one would
// wrap into a huge first code).
std::uint32_t FirstCodeOf(long long value) {
  // -3 becomes 0, so the list starts at code 0; 300 becomes 256, which no byte reaches, so every
  // code then counts as unlisted.
  return value < 0 ? 0 : value > 255 ? 256 : static_cast<std::uint32_t>(value);
}
}  // namespace

// Tries the sources in order: the full set of three entries, the defaults of a standard font, a
// /Widths list lacking one of its limits, and finally no widths at all. /LastChar only has to be
// present; its value is not used, since the length of the list sets where it ends.
void SimpleFontResource::LoadGlyphWidths(const PDFObjectDict& dict, PDFFile& file) {
  long long first = 0, last = 0;
  const bool hasFirst = ReadCode(dict, file, "FirstChar", first);
  const bool hasLast = ReadCode(dict, file, "LastChar", last);
  const PDFObjectArray* widths = dict.FindDirectP<PDFObjectArray>(file, "Widths");
  if (hasFirst && hasLast && widths) {
    firstChar_ = FirstCodeOf(first);
    widths_ = ReadWidths(*widths, file);
    return;
  }
  std::string baseFont;
  ReadFontName(dict.Find("BaseFont"), file, baseFont);
  // Comes before the incomplete list, so a standard font without /FirstChar or /LastChar takes its
  // defaults even if it has /Widths. The base GetDefaultGlyphsWidth throws, so a font type that is
  // to load this way must override it.
  if (StandardFontStore::IsStandardFont(baseFont)) {
    GetDefaultGlyphsWidth(GetStandardDescriptor(baseFont), baseFont);
    return;
  }
  if (widths) {
    firstChar_ = hasFirst ? FirstCodeOf(first) : 0;
    widths_ = ReadWidths(*widths, file);
    return;
  }
  // Clears what an earlier load may have left; every code then counts as unlisted.
  firstChar_ = 0;
  widths_.clear();
}

void SimpleFontResource::GetDefaultGlyphsWidth(const std::shared_ptr<const FontDescription>&, const std::string&) {
  throw std::runtime_error("only Type1 font can have default widths");
}

// Treats each width as a horizontal vector and keeps the horizontal part of the result: a matrix
// that scales by 0.001 turns 500 into 0.5. The list is changed in place, so a second call scales
// it again.
void SimpleFontResource::UpdateGlyphsWidths(const Math::Matrix& matrix) {
  for (float& width : widths_) {
    Math::Size size{width, 0};
    matrix.Apply(size);
    width = size.width;
  }
}

float SimpleFontResource::GetGlyphWidth(const Codes& code) const {
  const std::uint32_t i = GetCharId(code);
  // The first test guards the unsigned subtraction, which would wrap for a code below firstChar_.
  // With firstChar_ 32 and three widths, code 33 reads entry 1, while code 40 gives 8 and counts
  // as unlisted.
  if (i >= firstChar_ && i - firstChar_ < widths_.size()) return widths_[i - firstChar_];
  const FontDescription* description = PeekFontDescriptor();
  if (!description) return 0;
  // The descriptor's value has not been through the font matrix, so it is scaled on each call,
  // unlike the listed widths, which are returned as stored.
  Math::Size size{description->missingWidth, 0};
  GetFontMatrix().Apply(size);
  return size.width;
}

// Follows the lookup of GetGlyphWidth. A listed 0 answers false at once, without asking for the
// missing width.
bool SimpleFontResource::GivesAdvance(const Codes& code) const {
  const std::uint32_t i = GetCharId(code);
  if (i >= firstChar_ && i - firstChar_ < widths_.size()) return widths_[i - firstChar_] != 0;
  const FontDescription* description = PeekFontDescriptor();
  return description && description->missingWidth != 0;
}

GlyphVerticalMetric SimpleFontResource::GetGlyphVerticalMetric(const Codes& code) const {
  return GlyphVerticalMetric{-1000, GetGlyphWidth(code) / 2, GetAscent()};
}

FontResource::Codes SimpleFontResource::GetFirstCharCode() const {
  if (encoding_.empty()) return Codes(1, '!');
  return Codes(1, static_cast<char>(encoding_.begin()->first));
}

// The lock is taken once for the whole batch. It is the one GetUsedCodes copies the set under, and
// codes already recorded are not added twice.
void SimpleFontResource::AddCharsToSubset(const Codes* codes, std::size_t count) {
  std::lock_guard<std::mutex> lock(typed_->usedLock);
  for (std::size_t i = 0; i < count; ++i) typed_->used.insert(codes[i]);
}

// Swaps the whole record, so whatever this font noted in its own one before the call is no longer
// seen through it. The pointer itself has no lock. An earlier font of another kind changes
// nothing.
void SimpleFontResource::ShareTypedCodes(const FontResource& earlier) {
  if (const auto* simple = dynamic_cast<const SimpleFontResource*>(&earlier)) typed_ = simple->typed_;
}

FontResource::Codes SimpleFontResource::ToCharCodeFromEncoding(wchar_t character) const {
  // The glyph list's values are 16 bits wide. Without this test, 0x10041 would be cut to 0x41
  // below and match the code for "A".
  if (character < 0 || character > 0xFFFF) return {};
  // The first code, in ascending order, whose glyph name the glyph list maps
  // to the character.
  // The list is fetched once for the walk, not once per code: each fetch
  // takes the process-wide bundle's locks.
  const std::shared_ptr<CharacterEncodings> encodings = ResourceBundle::GetEncodingMap();
  if (!encodings) return {};
  const CharacterEncodings::GlyphList& list = encodings->GetAdobeSingleGlyphList();
  const auto wanted = static_cast<std::uint16_t>(character);
  for (const auto& [code, name] : encoding_) {
    std::atomic<std::uint32_t>& slot = glyphValueOfByte_[static_cast<std::uint8_t>(code)];
    std::uint32_t held = slot.load(std::memory_order_relaxed);
    if (held == 0) {
      const std::optional<std::uint16_t> value = list.Find(name);
      // The offset keeps real values clear of the two markers: "A" (65) is held as 67, and even
      // value 0 is held as 2.
      held = value ? std::uint32_t(*value) + kGlyphValueBase : kNotInGlyphList;
      slot.store(held, std::memory_order_relaxed);
    }
    if (held >= kGlyphValueBase && held - kGlyphValueBase == wanted) return Codes(1, static_cast<char>(code));
  }
  return {};
}

namespace {
// A slot holds the character plus one; a character that would wrap to the
// empty slot is never kept.
bool Known(const std::atomic<std::uint32_t>& slot, wchar_t& character) {
  // Character 0 is held as 1, so it differs from a slot not yet filled. Relaxed order is enough,
  // as the slot holds the whole answer and announces no other data.
  const std::uint32_t held = slot.load(std::memory_order_relaxed);
  if (held == 0) return false;
  character = static_cast<wchar_t>(held - 1);
  return true;
}
void Keep(std::atomic<std::uint32_t>& slot, wchar_t character) {
  const std::uint32_t held = static_cast<std::uint32_t>(character) + 1;
  if (held != 0) slot.store(held, std::memory_order_relaxed);
}
}  // namespace

// A byte without a glyph name, or whose name the glyph list lacks, stands for the character of the
// same number: an unnamed 0x41 gives U+0041.
wchar_t SimpleFontResource::EncodedCharacter(std::uint8_t byte, bool& lasting) const {
  lasting = true;
  auto it = encoding_.find(byte);
  if (it == encoding_.end()) return static_cast<wchar_t>(byte);
  const std::shared_ptr<CharacterEncodings> encodings = ResourceBundle::GetEncodingMap();
  if (!encodings) {
    lasting = false;
    return static_cast<wchar_t>(byte);
  }
  const CharacterEncodings::GlyphList& list = encodings->GetAdobeSingleGlyphList();
  const std::optional<std::uint16_t> value = list.Find(it->second);
  return value ? static_cast<wchar_t>(*value) : static_cast<wchar_t>(byte);
}

wchar_t SimpleFontResource::ToUnicodeFromEncoding(const Codes& code) const {
  if (code.empty()) return 0;
  const std::uint8_t byte = static_cast<std::uint8_t>(code[0]);
  std::atomic<std::uint32_t>& slot = encodedOfByte_[byte];
  wchar_t character = 0;
  if (Known(slot, character)) return character;
  bool lasting = true;
  character = EncodedCharacter(byte, lasting);
  if (lasting) Keep(slot, character);
  return character;
}

// Answers found through the ToUnicode map and those from the encoding are kept in separate arrays,
// so neither is taken for the other.
wchar_t SimpleFontResource::ToUnicode(const Codes& code) const {
  // Without a ToUnicode map the answer is the encoding's, kept per byte there.
  if (!GetToUnicodeCMap()) return ToUnicodeFromEncoding(code);
  // Only a one-byte code is a code of the font; a longer one goes the whole
  // way (the ToUnicode map may know it).
  if (code.size() != 1) return FontResource::ToUnicode(code);
  std::atomic<std::uint32_t>& slot = unicodeOfByte_[static_cast<std::uint8_t>(code[0])];
  wchar_t character = 0;
  if (Known(slot, character)) return character;
  character = FontResource::ToUnicode(code);
  Keep(slot, character);
  return character;
}

// Each of the three arrays is derived from the encoding or the ToUnicode map, so they are emptied
// together; a slot left filled would answer for the font loaded before.
void SimpleFontResource::ForgetCharacters() {
  for (auto& slot : unicodeOfByte_) slot.store(0, std::memory_order_relaxed);
  for (auto& slot : encodedOfByte_) slot.store(0, std::memory_order_relaxed);
  for (auto& slot : glyphValueOfByte_) slot.store(0, std::memory_order_relaxed);
}

FontFamily::Styles SimpleFontResource::StyleOfFace(const FreeTypeFace* face) {
  FT_Long flags = 0;
  if (face) {
    // The face's lock is held only while its flags are read; a null face leaves them 0 and so
    // gives regular.
    std::lock_guard<std::recursive_mutex> lock(face->GetLock());
    flags = face->GetFace()->style_flags;
  }
  const bool bold = (flags & FT_STYLE_FLAG_BOLD) != 0, italic = (flags & FT_STYLE_FLAG_ITALIC) != 0;
  // Must be tested before the single styles, or a bold italic face would be reported as merely
  // italic.
  if (bold && italic) return FontFamily::kBoldItalic;
  if (italic) return FontFamily::kItalic;
  if (bold) return FontFamily::kBold;
  return FontFamily::kRegular;
}

// The size test comes first because a key longer than the name would make the subtraction wrap,
// and compare would then throw.
FontFamily::Styles SimpleFontResource::StyleOfName(const std::wstring& name) {
  for (const auto& [key, style] : FontFamily::m_StringToStyleMap)
    if (name.size() >= key.size() && name.compare(name.size() - key.size(), key.size(), key) == 0) return style;
  return FontFamily::kRegular;
}

FontFamily::Styles SimpleFontResource::GetStyleByFullName() const {
  FontFamily::Styles style = FontFamily::kRegular;
  if (const std::shared_ptr<const FontDescription> description = GetFontDescriptor())
    style = StyleOfName(PDFObjectLiteral(description->fontName).GetTextString());
  // The name from the glyph description is asked only when the descriptor's name gave no style and
  // the font draws from a substitute, so a font's own program is never styled by it.
  if (style == FontFamily::kRegular && GetSubstitution() != kOwnProgram && IsGlyphDescriptorValid())
    style = StyleOfName(GetDescriptionFullName());
  return style;
}

void SimpleFontResource::DoLoad(const PDFObject* object, Repository& repository,
                                std::shared_ptr<PageRepository> pages) {
  // The encoding and the ToUnicode map are read anew.
  ForgetCharacters();
  GlyphableFontResource::DoLoad(object, repository, std::move(pages));
}

void SimpleFontResource::DoUnload() {
  GlyphableFontResource::DoUnload();
  // firstChar_ can stay as it is: with the list empty, no code passes the size test of the width
  // lookups.
  widths_.clear();
  ForgetCharacters();
}

// SymbolFontResource

SymbolFontResource::SymbolFontResource(CFree_Type& freeType, int uniqueId) : SimpleFontResource(freeType, uniqueId) {}

// Members are destroyed in reverse order of declaration, so without this reset faceOwner_ would be
// released ahead of face_.
SymbolFontResource::~SymbolFontResource() {
  // The face goes before the bytes it reads.
  face_.reset();
}

std::shared_ptr<CharProc> SymbolFontResource::GetCharProc(unsigned) const {
  throw std::runtime_error("Not applicable");
}

// The width is handed on only for a substitute; the font's own program gets 0. Without a face
// nothing is drawn.
void SymbolFontResource::GetOutline(unsigned glyph, float width, IOutlineConverter& converter) const {
  if (!face_) return;
  face_->RenderGlyph(glyph, GetSubstitution() != kOwnProgram ? width : 0, converter);
}

// Uses the same test as GetOutline, so stretched tells whether the outline was given a width as
// well as a glyph. The two must change together. Serial 0 stands for no face.
std::uint64_t SymbolFontResource::GetOutlineFace(bool& stretched) const {
  stretched = GetSubstitution() != kOwnProgram;
  return face_ ? face_->GetSerial() : 0;
}

std::set<std::wstring> SymbolFontResource::GetSubstituteFont() const {
  FontFamilyHandle handle;
  {
    // The handle is copied under the lock, which is released before the lookup below.
    std::lock_guard<std::recursive_mutex> lock(cacheLock_);
    handle = familyHandle_;
  }
  return FontHelper::GetSubstituteFonts(face_, handle);
}

// A listed width comes first, then a typed one, then the missing width, and last the face's
// advance. With firstChar_ 32 and 95 widths, code 200 gives 168 and is unlisted; with no typed or
// missing width, an advance of 500 in the face returns 0.5.
float SymbolFontResource::GetGlyphWidth(const Codes& code) const {
  const float width = SimpleFontResource::GetGlyphWidth(code);
  // A width the font dictionary gives is kept, 0 too (a code that does not
  // advance); only codes it leaves out take the program's own advance.
  const std::uint32_t i = GetCharId(code);
  const bool listed = i >= firstChar_ && i - firstChar_ < widths_.size();
  if (!listed && i < kCodes)
    if (const float typed = typed_->widths[i].load(std::memory_order_relaxed); typed > 0) return typed;
  if (width != 0 || listed || !face_) return width;
  // The acquire pairs with the release store in FindCodeGlyphs, so a thread that sees the flag set
  // also sees the finished glyph list.
  if (!codeGlyphsReady_.load(std::memory_order_acquire)) FindCodeGlyphs();
  if (codeWidthKnown_[i].load(std::memory_order_acquire)) return codeWidths_[i].load(std::memory_order_relaxed) / 1000;
  const unsigned glyph = codeGlyphs_[i];
  // A code the walk found no glyph for gets 0, and that is kept like any other width.
  const float advance = glyph == FreeTypeFace::kNotWalked ? 0 : face_->GetGlyphWidth(glyph);
  // Must be stored before the flag below, whose release pairs with the acquire above; the other
  // way round, another thread could read a width not yet written.
  codeWidths_[i].store(advance, std::memory_order_relaxed);
  codeWidthKnown_[i].store(true, std::memory_order_release);
  return advance / 1000;
}

void SymbolFontResource::FindCodeGlyphs() const {
  std::lock_guard<std::mutex> lock(codeGlyphsLock_);
  // Checked again under the lock: a thread that waited here must not assign the list anew while
  // others already read it without a lock.
  if (codeGlyphsReady_.load(std::memory_order_relaxed)) return;
  // The glyph of each code in the charmap that reading the widths selects.
  codeGlyphs_ = face_->GetWalkedGlyphsOfCodes(kCodes);
  codeGlyphsReady_.store(true, std::memory_order_release);
}

// Only the flags are reset; old glyphs and widths stay in place unread until they are overwritten.
// Needed at each change of face, as glyph numbers of one face mean nothing in another.
void SymbolFontResource::ForgetCodeWidths() {
  codeGlyphsReady_ = false;
  for (auto& known : codeWidthKnown_) known.store(false, std::memory_order_relaxed);
}

FontFamily::Styles SymbolFontResource::GetFontStyle() const {
  // A negative value means that the style has not been worked out yet. The face's flags are asked
  // first, and the names only when those say regular.
  if (const int known = style_.load(); known >= 0) return static_cast<FontFamily::Styles>(known);
  FontFamily::Styles style = SimpleFontResource::StyleOfFace(face_.get());
  if (style == FontFamily::kRegular) style = GetStyleByFullName();
  style_ = style;
  return style;
}

void SymbolFontResource::DoUnload() {
  SimpleFontResource::DoUnload();
  ForgetCodeWidths();
  // The face is released before the owner of the bytes it reads.
  face_.reset();
  faceOwner_.reset();
}

void SymbolFontResource::SetFace(std::shared_ptr<FreeTypeFace> face, std::shared_ptr<const void> owner) {
  ForgetCodeWidths();
  // The old face has to go first, since assigning the owner may free the bytes that face still
  // reads.
  face_.reset();
  faceOwner_ = std::move(owner);
  face_ = std::move(face);
}

// The face in use is replaced only once the new one has opened; on false it stays as it was.
bool SymbolFontResource::OpenFace(const ByteString& program, std::shared_ptr<const void> owner) {
  if (program.empty()) return false;
  std::shared_ptr<FreeTypeFace> face = GetFreeTypeLibrary().LoadFaceFromMemory(program);
  if (!face) return false;
  SetFace(std::move(face), std::move(owner));
  return true;
}

void SymbolFontResource::OpenLastResortFace(const std::shared_ptr<const FontDescription>& description) {
  // Set before the style is asked for, because GetStyleByFullName looks at the glyph description's
  // name only for a font that is substituted.
  SetSubstitution(kLastResort);
  const int style = GetFontStyle();
  const bool serif = description && (description->flags & FontDescription::kSerif) != 0;
  const ByteString& program =
      serif ? StandardFontStore::GetTimesFontFile(style) : StandardFontStore::GetHelveticaFontFile(style);
  // No owner is needed for the store's static programs. A failure is only logged, so callers may
  // still find no face; the width and outline methods allow for that.
  if (!OpenFace(program, nullptr))
    ORLO_LOG(3) << L"The built-in " << (serif ? L"Times" : L"Helvetica") << L" program does not open";
}

}  // namespace Core
