// Writing composite fonts marked for subsetting: the Type 0 font with a
// ToUnicode map of the used codes, and its CIDFontType2 descendant with a
// subset program, a new descriptor and the subset's widths. The font subset
// module cuts the program, keeping every glyph at its index.
#include <cstdio>
#include <memory>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/resources/CIDFontResource.h"
#include "fonts/resources/FontRepository.h"
#include "font-subset/FontSubsetTable.h"
#include "fonts/resources/FontSubset.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/resources/Type0FontResource.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/LazyModule.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

// The font subset module's table; null when the module is missing. A failed
// open is not tried again.
const FontSubset::Table* Subsetter() {
  static const LazyModule module(FontSubset::kModuleName, FontSubset::kTableEntry);
  static const FontSubset::Table* const table = module.GetTable<FontSubset::Table>();
  return table;
}

// Every way of failing gives the same empty result: no program, no glyphs, no module, or a refused
// cut. Whatever the module had already appended to out is dropped with it, so a caller never sees
// half a program.
ByteString ModuleSubset(const std::string&, const ByteString& program, const std::vector<std::uint32_t>& glyphs) {
  if (program.empty() || glyphs.empty()) return {};
  const FontSubset::Table* subsetter = Subsetter();
  ByteString out;
  if (!subsetter ||
      !subsetter->subset(program.data(), program.size(), glyphs.data(), glyphs.size(), &AppendToByteString, &out))
    return {};
  return out;
}

FontSubsetter g_subsetter = ModuleSubset;

// The code as Identity-H reads it, high byte first: 0x0141 gives the bytes 01 41. Bits above the
// low 16 are lost.
FontResource::Codes TwoBytes(std::uint32_t value) {
  return FontResource::Codes{static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// Adds the object, or puts it in place of the resource's own object.
void ReplaceOrAdd(PDFFile& file, const Resource& resource, PDFObject* object) {
  if (const PDFObjectReference* reference = resource.GetReference()) {
    file.ChangeIndirectObject(reference->GetNumber(), object);
  } else {
    const std::shared_ptr<PDFObjectReference> added = file.AddIndirectObject(object);
    // The new reference is kept on the resource, so the next save replaces this object instead of
    // adding another, and the callers can clone GetReference() without a check.
    resource.SetReference(added.get());
  }
}

bool KeepsAlternates(const std::string& fontName) { return fontName == "MS-Mincho" || fontName == "MS-Gothic"; }

}  // namespace

ByteString CreateFontFileSubset(const std::string& fontName, const ByteString& program,
                                const std::vector<std::uint32_t>& glyphs) {
  return g_subsetter(fontName, program, glyphs);
}

// Null brings the module's subsetter back, so the pointer is never null and CreateFontFileSubset
// can call it unchecked.
void SetFontSubsetter(FontSubsetter subsetter) { g_subsetter = subsetter ? subsetter : ModuleSubset; }

// The font repository's CMaps, cut down to the codes the document uses.
std::string Type0FontResource::SaveUnicodeCMap(const std::map<std::uint16_t, wchar_t>& table) const {
  std::map<std::uint16_t, wchar_t> used;
  const std::set<Codes> codes = GetUsedCodes();
  // The table's key is the glyph number, which is also the code: glyph 36 stays only when the
  // bytes 00 24 were used.
  for (const auto& [glyph, unicode] : table)
    if (codes.count(TwoBytes(glyph))) used.emplace(glyph, unicode);
  return FontRepository::MakeUnicodeCMap(used);
}

std::string Type0FontResource::SaveEncodingCMap(const std::map<wchar_t, std::uint32_t>& table) const {
  std::map<wchar_t, std::uint32_t> used;
  // Here the character itself is the code and the CID only the value, so 'A' is looked up as 00 41
  // whatever its CID.
  const std::set<Codes> codes = GetUsedCodes();
  for (const auto& [unicode, cid] : table)
    if (codes.count(TwoBytes(static_cast<std::uint32_t>(unicode)))) used.emplace(unicode, cid);
  return FontRepository::MakeEncodingCMap(used);
}

PDFObject* Type0FontResource::DoSave(Repository& repository, ISaveContext* context) const {
  // Only a marked font with a TrueType descendant and a descriptor is rebuilt. Any other keeps its
  // own dictionary, into which the widths of typed codes are written before the base class returns
  // it.
  if (!IsNeedsSubsetting() || !descendant_ ||
      descendant_->GetFontFamilyHandleType() != FontFamilyHandle::kTrueType || !descendant_->GetFontDescriptor()) {
    SaveTypedWidths(*repository.GetPdfFile());
    return FontResource::DoSave(repository, context);
  }
  PDFFile& file = *repository.GetPdfFile();
  const std::shared_ptr<const FontDescription> description = descendant_->GetFontDescriptor();
  const std::string name = descendant_->SubsetName();
  // The descendant is saved first because the new dictionary needs its reference; the pointer owns
  // that object until the array takes it.
  std::unique_ptr<PDFObject> descendant(descendant_->Save(repository, context));

  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Type", new PDFObjectName("Font"));
  dict->Put_Opt("Subtype", new PDFObjectName("Type0"));
  dict->Put_Opt("BaseFont", new PDFObjectName(name));
  auto* descendants = new PDFObjectArray();
  if (descendant) descendants->Add_Opt(descendant.release());
  dict->Put_Opt("DescendantFonts", descendants);
  dict->Put_Opt("Encoding", new PDFObjectName("Identity-H"));
  std::map<std::uint16_t, wchar_t> table;
  // Without a face the table stays empty, and a ToUnicode map without entries is still written.
  if (descendant_->GetFace()) table = descendant_->GetFace()->GetCIDToUnicodeMap(!KeepsAlternates(description->fontName));
  const std::string cmap = SaveUnicodeCMap(table);
  dict->Put("ToUnicode", *file.AddIndirectObject(NewDecodedStream(cmap.data(), cmap.size())));
  ReplaceOrAdd(file, *this, dict);
  return GetReference()->Clone();
}

// A tag "ABCDEF" and the font "Sample" give "ABCDEF+Sample". The Type 0 dictionary, the descendant
// and the descriptor all take their name from here, so that they agree.
std::string CIDFontResource::SubsetName() const {
  const std::shared_ptr<const FontDescription> description = GetFontDescriptor();
  return GetNameSubsetTag() + "+" + (description ? description->fontName : std::string());
}

// Returns a new dictionary that the caller must hand to the file; the font program is added to the
// file here, as an object of its own.
PDFObjectDict* Type2CIDFontResource::SaveFontDescriptor(PDFFile& file,
                                                        const std::shared_ptr<const FontDescription>& description) const {
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Type", new PDFObjectName("FontDescriptor"));
  dict->Put_Opt("FontName", new PDFObjectName(SubsetName()));
  dict->Put_Opt("FontFamily", new PDFObjectLiteral(description->familyName));
  dict->Put_Opt("Flags", new PDFObjectInt(6));
  dict->Put_Opt("FontBBox", new PDFObjectArray(description->box));
  dict->Put_Opt("ItalicAngle", new PDFObjectInt(0));
  // The casts cut toward zero: 905.9 is written as 905 and -211.6 as -211.
  dict->Put_Opt("Ascent", new PDFObjectInt(static_cast<long long>(description->ascent)));
  dict->Put_Opt("Descent", new PDFObjectInt(static_cast<long long>(description->descent)));
  dict->Put_Opt("CapHeight", new PDFObjectInt(static_cast<long long>(description->ascent)));
  dict->Put_Opt("StemV", new PDFObjectInt(1000));

  std::vector<std::uint32_t> glyphs;
  // The subsetter works on glyph indices while the used characters are kept as CIDs, so each is
  // translated first. With no CIDs used the list is empty, the module's cut gives nothing, and the
  // whole program is written below.
  for (std::uint32_t cid : GetSubsetCids()) glyphs.push_back(GetGlyphIndex(cid));
  const ByteString& whole = description->fontFile.program;
  ByteString program = CreateFontFileSubset(description->fontName, whole, glyphs);
  if (program.empty()) {
    // A failed cut must not fail every save of the document: the whole
    // program holds every glyph at its index too.
    ORLO_LOG(2) << L"Font " << Utf8ToWideChar(description->fontName)
                << L" could not be subset; the whole program is written";
    program = whole;
  }
  PDFObjectStream* stream = NewDecodedStream(program.data(), program.size());
  // Length1 is the size of the program before any stream filter, taken from the bytes really
  // written, whether cut or whole.
  stream->GetDict()->Put_Opt("Length1", new PDFObjectInt(static_cast<long long>(program.size())));
  dict->Put("FontFile2", *file.AddIndirectObject(stream));
  return dict;
}

PDFObject* Type2CIDFontResource::DoSave(Repository& repository, ISaveContext* context) const {
  const std::shared_ptr<const FontDescription> description = GetFontDescriptor();
  // A font that is not marked, or has no descriptor to build from, is saved as it was loaded.
  if (!IsNeedsSubsetting() || !description) return FontResource::DoSave(repository, context);
  PDFFile& file = *repository.GetPdfFile();
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Type", new PDFObjectName("Font"));
  dict->Put_Opt("Subtype", new PDFObjectName("CIDFontType2"));
  dict->Put_Opt("BaseFont", new PDFObjectName(SubsetName()));
  dict->Put_Opt("CIDSystemInfo", FontRepository::CreateAdobeIdentityCidSystemInfoDictionary());
  dict->Put("FontDescriptor", *file.AddIndirectObject(SaveFontDescriptor(file, description)));
  // Widths are held as fractions of the em and written in thousandths: 0.5 becomes 500. The
  // default is cut to a whole number, while the widths in /W below keep their fractions.
  dict->Put_Opt("DW", new PDFObjectInt(static_cast<long long>(GetDefaultWidth() * 1000)));
  std::map<std::uint16_t, float> widths;
  for (std::uint32_t cid : GetSubsetCids()) {
    // A used CID without a width of its own is left out, and readers then take /DW for it. The
    // bound is tested before the key is cut to 16 bits; with no bound, 65572 would land on CID 36
    // and replace its width.
    auto it = GetWidths().find(cid);
    if (it != GetWidths().end() && cid <= kMaxCid) widths[static_cast<std::uint16_t>(cid)] = it->second * 1000;
  }
  // The map hands the CIDs over in rising order, which lets neighbours share a run: 36, 37 and 40
  // with widths 0.5, 0.75 and 0.25 give [36 [500 750] 40 [250]].
  dict->Put("W", *file.AddIndirectObject(FontRepository::CreateWidthsArray(widths)));
  ReplaceOrAdd(file, *this, dict);
  // This reference is what Type0FontResource::DoSave puts into /DescendantFonts.
  return GetReference()->Clone();
}

}  // namespace Core
