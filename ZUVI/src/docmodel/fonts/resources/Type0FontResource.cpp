#include "fonts/resources/Type0FontResource.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "file/PDFFile.h"
#include "fonts/faces/FontHelper.h"
#include "fonts/faces/FreeTypeFace.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core {

Type0FontResource::Type0FontResource(CFree_Type& freeType, int descendantType, int uniqueId)
    : FontResource(uniqueId) {
  if (descendantType == kCIDFontType0)
    descendant_ = std::make_shared<Type0CIDFontResource>(freeType);
  else if (descendantType == kCIDFontType2)
    descendant_ = std::make_shared<Type2CIDFontResource>(freeType);
}

Type0FontResource::~Type0FontResource() { DropKeptSubstituteGlyphs(); }

void Type0FontResource::DropKeptSubstituteGlyphs() {
  for (auto& block : keptGlyphs_) delete[] block.exchange(nullptr, std::memory_order_acq_rel);
}

std::atomic<std::uint32_t>* Type0FontResource::KeptSubstituteGlyph(std::uint32_t cid) const {
  const std::uint32_t index = cid >> kKeptGlyphBlockBits;
  if (index >= kKeptGlyphBlocks) return nullptr;
  std::atomic<std::atomic<std::uint32_t>*>& slot = keptGlyphs_[index];
  std::atomic<std::uint32_t>* block = slot.load(std::memory_order_acquire);
  if (!block) {
    // Two threads may make the block at once: the first one stored stays.
    auto* made = new std::atomic<std::uint32_t>[kKeptGlyphBlockSize]();
    if (slot.compare_exchange_strong(block, made, std::memory_order_acq_rel, std::memory_order_acquire))
      block = made;
    else
      delete[] made;
  }
  return &block[cid & (kKeptGlyphBlockSize - 1)];
}

int Type0FontResource::DescendantTypeOf(const PDFObjectDict& font, PDFFile& file) {
  const PDFObjectArray* fonts = font.FindDirectP<PDFObjectArray>(file, "DescendantFonts");
  if (!fonts || fonts->Elements().empty()) return kCIDFontType0;
  const PDFObjectDict* descendant = fonts->Elements().front()->GetDirect<PDFObjectDict>(file);
  if (!descendant) return kCIDFontType0;
  const PDFObjectName* subtype = descendant->FindDirectP<PDFObjectName>(file, "Subtype");
  if (subtype && subtype->GetName() == "CIDFontType2") return kCIDFontType2;
  const PDFObject* map = descendant->FindDirectP<PDFObject>(file, "CIDToGIDMap");
  return map && map->GetType() != PDF_Obj_Null ? kCIDFontType2 : kCIDFontType0;
}

void Type0FontResource::InitializeFont(const PDFObjectDict& dict, Repository& repository) {
  PDFFile& file = *repository.GetPdfFile();
  const PDFObjectArray* fonts = dict.FindDirect<PDFObjectArray>(file, "DescendantFonts");
  // A composite font without its descendant has neither glyphs nor widths.
  if (fonts->Elements().empty() || !descendant_) throw std::runtime_error("Bad object type.");
  const PDFObject* first = fonts->Elements().front();
  if (!first->GetDirect<PDFObjectDict>(file)) throw std::runtime_error("Bad object type.");
  descendant_->SpecialLoad(first, repository);
  SetSubstitution(descendant_->GetSubstitution());

  PDFObject* encoding = dict.FindDirect<PDFObject>(file, "Encoding");
  encoding_.Clear();
  if ((encoding->GetType() != PDF_Obj_Name && encoding->GetType() != PDF_Obj_Stream) ||
      !encoding_.Load(encoding, file, false))
    throw std::runtime_error("Bad font encoding");
  // Every string shown in the font is split by its Encoding, and each of its
  // codes is resolved again for the glyph, the width and the text.
  encoding_.MakeCodeTable();

  if (collectionRead_.load(std::memory_order_acquire) && collection_) return;
  const CIDSystemInfo& info = descendant_->GetCIDSystemInfo();
  collectionName_.clear();
  if (!info.registry.empty() && !info.ordering.empty() && !(info.registry == "Adobe" && info.ordering == "Identity"))
    collectionName_ = info.registry + "-" + info.ordering + "-UCS2";
  const bool later = !collectionName_.empty() && FontCMap::HasPredefined(collectionName_);
  if (!later && !collectionName_.empty()) ReadCollection(&file);
  collectionNumber_ = later ? FontCMap::LaterNumber(collectionName_) : FontCMap::kNoLaterNumber;
  collectionRead_.store(!later, std::memory_order_release);
}

void Type0FontResource::ReadCollection(PDFFile* file) const {
  // Without the collection's map the font still draws; its CIDs stand in
  // for Unicode values.
  try {
    collection_ = FontCMap::LoadShared(collectionName_, file);
  } catch (const std::exception& e) {
    ORLO_LOG(2) << L"Collection CMap " << Utf8ToWideChar(collectionName_) << L" does not load: "
                << Utf8ToWideChar(e.what());
  }
}

const std::shared_ptr<const FontCMap>& Type0FontResource::GetCollectionCMap() const {
  if (!collectionRead_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(collectionLock_);
    if (!collectionRead_.load(std::memory_order_relaxed)) {
      ReadCollection(nullptr);
      collectionRead_.store(true, std::memory_order_release);
    }
  }
  return collection_;
}

void Type0FontResource::DoUnload() {
  encoding_.Clear();
  DropKeptSubstituteGlyphs();
  if (descendant_) descendant_->DoUnload();
}

bool Type0FontResource::FirstCid(const Codes& code, std::uint32_t& cid) const {
  return encoding_.ReadCode(code.data(), code.size(), cid) != 0;
}

std::shared_ptr<const FontDescription> Type0FontResource::GetFontDescriptor() const {
  return descendant_ ? descendant_->GetFontDescriptor() : nullptr;
}

const FontDescription* Type0FontResource::PeekFontDescriptor() const {
  return descendant_ ? descendant_->PeekFontDescriptor() : nullptr;
}

Math::Matrix Type0FontResource::GetFontMatrix() const {
  return descendant_ ? descendant_->GetFontMatrix() : Math::Matrix(0.001f, 0, 0, 0.001f, 0, 0);
}

std::shared_ptr<CharProc> Type0FontResource::GetCharProc(unsigned) const {
  throw std::runtime_error("Not applicable");
}

void Type0FontResource::GetOutline(unsigned glyph, float, IOutlineConverter& converter) const {
  if (!descendant_ || !descendant_->GetFace()) return;
  // A glyph of a font standing in keeps its own shape: the text places it
  // by the file's width, as other readers do, and stretching a proportional
  // letter of a CJK face to a full em (the default width of most CID fonts)
  // would draw it twice as wide as any reader shows it.
  descendant_->GetFace()->RenderGlyph(glyph, 0, converter);
}

std::uint64_t Type0FontResource::GetOutlineFace(bool& stretched) const {
  stretched = false;
  return descendant_ && descendant_->GetFace() ? descendant_->GetFace()->GetSerial() : 0;
}

bool Type0FontResource::IsHaveGlyph(wchar_t character) const {
  const unsigned glyph = GetGlyphIndex(ToCharCode(character));
  return glyph != 0 && descendant_ && descendant_->GetFace() && descendant_->GetFace()->HasGlyph(glyph);
}

std::set<std::wstring> Type0FontResource::GetSubstituteFont() const {
  return FontHelper::GetSubstituteFonts(GetFamilyHandle());
}

float Type0FontResource::GetGlyphWidth(const Codes& code) const {
  if (!descendant_) return 0;
  std::uint32_t cid = 0;
  if (FirstCid(code, cid)) {
    auto it = descendant_->GetWidths().find(cid);
    if (it != descendant_->GetWidths().end()) return it->second;
    if (float typed = 0; TypedWidth(cid, typed)) return typed;
  }
  return descendant_->GetDefaultWidth();
}

GlyphVerticalMetric Type0FontResource::GetGlyphVerticalMetric(const Codes& code) const {
  if (!descendant_) return kDefaultVerticalMetrics;
  std::uint32_t cid = 0;
  if (FirstCid(code, cid)) {
    auto it = descendant_->GetVerticalMetrics().find(cid);
    if (it != descendant_->GetVerticalMetrics().end()) return it->second;
  }
  // DW2 gives no vx: a glyph without a W2 entry hangs from the middle of its
  // own width (ISO 32000-1, 9.7.4.3), not of the default width.
  GlyphVerticalMetric metric = descendant_->GetDefaultVerticalMetrics();
  metric.vx = GetGlyphWidth(code) * 1000 / 2;
  return metric;
}

unsigned Type0FontResource::GetGlyphIndex(const Codes& code) const {
  std::uint32_t cid = 0;
  if (!descendant_ || !FirstCid(code, cid)) return 0;
  const std::uint32_t kind = descendant_->GetSubstitution();
  // The font's own program is asked by CID: its text is not needed.
  if (kind == kOwnProgram) return descendant_->GetGlyphIndex(cid);
  const bool collection = GetCollectionCMap() != nullptr;
  const std::shared_ptr<FreeTypeFace>& face = descendant_->GetFace();
  if (collection && face) {
    // A face standing in, installed or built in, knows characters, not this
    // collection's CIDs.
    std::atomic<std::uint32_t>* kept = KeptSubstituteGlyph(cid);
    if (kept) {
      std::uint32_t known = kept->load(std::memory_order_relaxed);
      if (known == 0) {
        KeepSubstituteGlyphsNear(cid, *face);
        known = kept->load(std::memory_order_relaxed);
      }
      if (known != 0) return known - 1;
    }
    // Past the blocks, or a CID whose character does not read: asked alone,
    // raising as it does.
    std::lock_guard<std::recursive_mutex> lock(face->GetLock());
    return SubstituteGlyphIndex(cid, *face);
  }
  // No face to ask: the built-in one's glyph numbers are not CIDs either.
  if (kind == kLastResort && collection) return 0;
  return descendant_->GetGlyphIndex(cid);
}

unsigned Type0FontResource::SubstituteGlyphIndex(std::uint32_t cid, FreeTypeFace& face) const {
  if (face.IsHaveMicrosoftUnicodeEncoding()) {
    face.SetMicrosoftUnicodeEncoding();
    if (const wchar_t unicode = GetCollectionCMap()->UIntCidToUnicode(cid))
      return FT_Get_Char_Index(face.GetFace(), static_cast<FT_ULong>(unicode));
  }
  // The built-in Times or Helvetica numbers its glyphs its own way: a CID
  // read as one of them would draw some other letter, so a CID its
  // character does not lead to has no glyph there.
  if (descendant_->GetSubstitution() == kLastResort) return 0;
  return descendant_->GetGlyphIndex(cid);
}

void Type0FontResource::KeepSubstituteGlyphsNear(std::uint32_t cid, FreeTypeFace& face) const {
  // The CIDs a text uses lie close together (a script's letters, the
  // ideographs of one radical): the run around this one is found at once,
  // which the next few dozen characters then need not ask for.
  const std::uint32_t first = cid & ~(kKeptGlyphRun - 1);
  std::array<std::uint32_t, kKeptGlyphRun> byCharacter{};
  std::array<wchar_t, kKeptGlyphRun> characters{};
  std::array<std::uint32_t, kKeptGlyphRun> alone{};
  std::size_t characterCount = 0, aloneCount = 0;
  const FontCMap& collection = *GetCollectionCMap();
  for (std::uint32_t c = first; c < first + kKeptGlyphRun; ++c) {
    std::atomic<std::uint32_t>* kept = KeptSubstituteGlyph(c);
    if (!kept || kept->load(std::memory_order_relaxed) != 0) continue;
    wchar_t unicode = 0;
    try {
      unicode = collection.UIntCidToUnicode(c);
    } catch (const std::exception&) {
      continue;  // left to be asked alone
    }
    if (unicode != 0) {
      byCharacter[characterCount] = c;
      characters[characterCount++] = unicode;
    } else {
      alone[aloneCount++] = c;
    }
  }
  auto keep = [&](std::uint32_t c, unsigned glyph) {
    if (glyph < UINT32_MAX) KeptSubstituteGlyph(c)->store(glyph + 1, std::memory_order_relaxed);
  };
  std::array<unsigned, kKeptGlyphRun> glyphs{};
  if (characterCount > 0 && face.GetMicrosoftUnicodeGlyphs(characters.data(), characterCount, glyphs.data())) {
    for (std::size_t i = 0; i < characterCount; ++i) keep(byCharacter[i], glyphs[i]);
  } else {
    for (std::size_t i = 0; i < characterCount; ++i) alone[aloneCount++] = byCharacter[i];
  }
  if (aloneCount == 0) return;
  std::lock_guard<std::recursive_mutex> lock(face.GetLock());
  for (std::size_t i = 0; i < aloneCount; ++i) {
    try {
      keep(alone[i], SubstituteGlyphIndex(alone[i], face));
    } catch (const std::exception&) {
      // left to be asked alone
    }
  }
}

wchar_t Type0FontResource::ToUnicodeFromEncoding(const Codes& code) const {
  std::uint32_t cid = 0;
  if (code.empty() || !FirstCid(code, cid)) return 0;
  if (const std::shared_ptr<const FontCMap>& collection = GetCollectionCMap())
    return collection->UIntCidToUnicode(cid);
  return static_cast<wchar_t>(cid);
}

wchar_t Type0FontResource::UnicodeForGlyph(const Codes& code) const {
  std::uint32_t cid = 0;
  if (!GetToUnicodeCMap() && !collectionRead_.load(std::memory_order_acquire) && FirstCid(code, cid))
    if (const wchar_t later = FontCMap::LaterText(collectionNumber_, cid)) return later;
  return ToUnicode(code);
}

FontResource::Codes Type0FontResource::ToCharCodeFromEncoding(wchar_t character) const {
  const std::shared_ptr<const FontCMap>& collection = GetCollectionCMap();
  if (!collection) return {};
  // A collection gives one character several CIDs (proportional, vertical
  // and other forms). Take the lowest one the Encoding CMap has a code for,
  // so that the answer does not depend on the order of a hash table, and
  // never CID 0 (.notdef): a character the collection lacks has no code.
  std::vector<std::uint32_t> cids;
  const std::wstring units = CharacterUnits(character);
  collection->ForEachUnicode([&](const FontCMap::Code& code, const std::wstring& text) {
    if (text == units) cids.push_back(_ByteStringToUInt(code));
  });
  std::sort(cids.begin(), cids.end());
  for (std::uint32_t cid : cids) {
    if (cid == 0) continue;
    Codes code = encoding_.GidToCid(cid);
    if (!code.empty()) return code;
  }
  return {};
}

float Type0FontResource::GetAscent() const { return descendant_ ? descendant_->GetAscent() : 0; }
float Type0FontResource::GetDescent() const { return descendant_ ? descendant_->GetDescent() : 0; }
bool Type0FontResource::IsSerif() const { return descendant_ && descendant_->IsSerif(); }
bool Type0FontResource::IsAllCap() const { return descendant_ && descendant_->IsAllCap(); }
bool Type0FontResource::IsEmbeddedSubset() const { return descendant_ && descendant_->IsEmbeddedSubset(); }

FontFamilyHandle Type0FontResource::GetFamilyHandle() const {
  return descendant_ ? descendant_->GetFamilyHandle() : FontFamilyHandle{};
}

FontFamily::Styles Type0FontResource::GetFontStyle() const {
  if (const int known = style_.load(); known >= 0) return static_cast<FontFamily::Styles>(known);
  if (!descendant_ || !descendant_->GetFace()) return static_cast<FontFamily::Styles>(-1);
  // The descendant's style: the face's flags, else its names.
  const FontFamily::Styles style = descendant_->GetFontStyle();
  style_ = style;
  return style;
}

bool Type0FontResource::IsNeedsSubsetting() const { return descendant_ && descendant_->IsNeedsSubsetting(); }

void Type0FontResource::SetNeedsSubsetting(bool needs) {
  needsSubsetting_ = needs;
  if (descendant_) descendant_->SetNeedsSubsetting(needs);
  // A subset always holds the space.
  const Codes space = ToCharCode(L' ');
  AddCharsToSubset(&space, 1);
}

void Type0FontResource::ShareTypedCodes(const FontResource& earlier) {
  if (const Type0FontResource* composite = earlier.AsComposite()) typed_ = composite->typed_;
}

void Type0FontResource::AddCharsToSubset(const Codes* codes, std::size_t count) {
  std::lock_guard<std::mutex> lock(typed_->usedLock);
  for (std::size_t i = 0; i < count; ++i) {
    typed_->used.insert(codes[i]);
    std::uint32_t cid = 0;
    if (descendant_ && FirstCid(codes[i], cid)) descendant_->AddSubsetCid(cid);
  }
}

}  // namespace Core
