#include "fonts/resources/CIDFontResource.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FontHelper.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/resources/CffGrowth.h"
#include "fonts/resources/SimpleFontResource.h"
#include "fonts/faces/StandardFontStore.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

bool ReadInteger(const PDFObject* object, PDFFile& file, long long& out) {
  const PDFObjectInt* value = object ? object->GetDirect<PDFObjectInt>(file) : nullptr;
  if (!value) return false;
  out = value->GetInt();
  return true;
}

bool ReadNumber(const PDFObject* object, PDFFile& file, float& out) {
  const PDFObjectNumber* value = object ? object->GetDirect<PDFObjectNumber>(file) : nullptr;
  if (!value) return false;
  out = value->GetReal();
  return true;
}

std::string ReadCollectionString(const PDFObjectDict& info, PDFFile& file, const char* key) {
  const PDFObject* value = info.FindDirect<PDFObject>(file, key);
  if (!PDFObjectString::Accepts(value->GetType())) throw std::runtime_error("Bad object type.");
  return static_cast<const PDFObjectString*>(value)->GetAsciiString();
}

// Reads /W or /W2 group by group. A damaged group ends the array and the
// groups before it stay: other readers keep a font's text over one bad group.
// Ranges are clamped at the highest CID, so a range to 2^32 - 1 cannot fill
// memory. Returns what went wrong, empty when nothing did.
template <std::size_t N, class Store>
std::string ReadCidGroups(const PDFObjectArray& array, PDFFile& file, Store store) {
  const std::vector<PDFObject*>& e = array.Elements();
  std::string problem;
  std::size_t i = 0;
  while (i < e.size()) {
    long long first = 0;
    if (!ReadInteger(e[i], file, first) || first < 0) return "a group without a first CID";
    if (i + 1 >= e.size()) return "a group cut short";
    const PDFObject* second = e[i + 1]->GetDirectObj(file);
    if (second && second->GetType() == PDF_Obj_Int) {
      const long long last = static_cast<const PDFObjectInt*>(second)->GetInt();
      if (i + 2 + N > e.size()) return "a range cut short";
      std::array<float, N> values{};
      for (std::size_t k = 0; k < N; ++k)
        if (!ReadNumber(e[i + 2 + k], file, values[k])) return "a range value that is not a number";
      if (last < first) return "a range whose last CID is below its first";
      i += 2 + N;
      if (first > kMaxCid) {
        problem = "a range past the highest CID";
        continue;
      }
      if (last > kMaxCid) problem = "a range past the highest CID";
      const long long end = last > kMaxCid ? kMaxCid : last;
      for (long long cid = first; cid <= end; ++cid) store(static_cast<std::uint32_t>(cid), values);
    } else if (second && second->GetType() == PDF_Obj_Array) {
      const std::vector<PDFObject*>& inner = static_cast<const PDFObjectArray*>(second)->Elements();
      if (inner.size() % N != 0) return "a list whose length is not a multiple of its entry";
      std::vector<std::array<float, N>> entries(inner.size() / N);
      for (std::size_t k = 0; k < inner.size(); ++k)
        if (!ReadNumber(inner[k], file, entries[k / N][k % N])) return "a list value that is not a number";
      i += 2;
      for (std::size_t k = 0; k < entries.size(); ++k) {
        const long long cid = first + static_cast<long long>(k);
        if (cid > kMaxCid) {
          problem = "a list past the highest CID";
          break;
        }
        store(static_cast<std::uint32_t>(cid), entries[k]);
      }
    } else {
      return "a group that is neither a range nor a list";
    }
  }
  return problem;
}

}  // namespace

CIDFontResource::CIDFontResource(CFree_Type& freeType, int uniqueId) : GlyphableFontResource(freeType, uniqueId) {}

CIDFontResource::~CIDFontResource() = default;

void CIDFontResource::SpecialLoad(const PDFObject* object, Repository& repository) {
  // The reference lets a save replace the descendant's own object.
  SetReference(object);
  DoLoad(object, repository, nullptr);
}

void CIDFontResource::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) {
  PDFFile& file = *repository.GetPdfFile();
  if (const PDFObjectDict* dict = object ? object->GetDirect<PDFObjectDict>(file) : nullptr) {
    // Other readers draw a CID font whose collection is missing or damaged;
    // it then has no collection, and its CIDs stand in for Unicode values.
    cidInfo_ = CIDSystemInfo();
    try {
      const PDFObjectDict* info = dict->FindDirect<PDFObjectDict>(file, "CIDSystemInfo");
      cidInfo_.registry = ReadCollectionString(*info, file, "Registry");
      cidInfo_.ordering = ReadCollectionString(*info, file, "Ordering");
      const PDFObjectInt* supplement = info->FindDirectP<PDFObjectInt>(file, "Supplement");
      cidInfo_.supplement = supplement ? static_cast<std::int32_t>(supplement->GetInt()) : 0;
    } catch (const std::runtime_error& e) {
      ORLO_LOG(2) << L"CID font without a readable /CIDSystemInfo (" << Utf8ToWideChar(e.what())
                  << L"); read as no collection";
      cidInfo_ = CIDSystemInfo();
    }
  }
  FontResource::DoLoad(object, repository, std::move(pages));
}

void CIDFontResource::DoUnload() {
  GlyphableFontResource::DoUnload();
  face_.reset();
  faceOwner_.reset();
  widths_.clear();
  vertical_.clear();
}

std::string CIDFontResource::GetNameSubsetTag() const {
  std::uint32_t h = 5381;
  for (std::uint32_t cid : GetSubsetCids()) h = h * 33 + cid;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag.push_back(static_cast<char>('A' + h % 26));
    h /= 26;
  }
  return tag;
}

FontFamily::Styles CIDFontResource::GetStyleByFullName() const {
  FontFamily::Styles style = FontFamily::kRegular;
  if (const std::shared_ptr<const FontDescription> description = GetFontDescriptor())
    style = SimpleFontResource::StyleOfName(PDFObjectLiteral(description->fontName).GetTextString());
  if (style == FontFamily::kRegular && GetSubstitution() != kOwnProgram && face_)
    style = SimpleFontResource::StyleOfName(face_->GetFullName());
  return style;
}

FontFamily::Styles CIDFontResource::GetFontStyle() const {
  if (const int known = style_.load(); known >= 0) return static_cast<FontFamily::Styles>(known);
  FontFamily::Styles style = SimpleFontResource::StyleOfFace(face_.get());
  if (style == FontFamily::kRegular) style = GetStyleByFullName();
  style_ = style;
  return style;
}

std::shared_ptr<CharProc> CIDFontResource::GetCharProc(unsigned) const {
  throw std::runtime_error("Not applicable");
}

void CIDFontResource::GetOutline(unsigned, float, IOutlineConverter&) const {
  throw std::runtime_error("Not applicable");
}

float CIDFontResource::GetGlyphWidth(const Codes&) const { throw std::logic_error(""); }
unsigned CIDFontResource::GetGlyphIndex(const Codes&) const { throw std::logic_error(""); }
GlyphVerticalMetric CIDFontResource::GetGlyphVerticalMetric(const Codes&) const { throw std::logic_error(""); }
FontResource::Codes CIDFontResource::GetFirstCharCode() const { throw std::logic_error(""); }
void CIDFontResource::AddCharsToSubset(const Codes*, std::size_t) { throw std::logic_error(""); }
FontResource::Codes CIDFontResource::ToCharCodeFromEncoding(wchar_t) const { throw std::logic_error(""); }
wchar_t CIDFontResource::ToUnicodeFromEncoding(const Codes&) const { throw std::logic_error(""); }

std::shared_ptr<FontDescription> CIDFontResource::GetStandardDescriptor(const std::string&) const {
  throw std::runtime_error("CIDFont hasn't standard descriptor");
}

void CIDFontResource::GetDefaultGlyphsWidth(const std::shared_ptr<const FontDescription>&, const std::string&) {
  throw std::runtime_error("have not standard glyphs widths");
}

void CIDFontResource::GetDefaultGlyphsVerticalMetrics(const std::shared_ptr<const FontDescription>&,
                                                      const std::string&) {
  throw std::runtime_error("have not standard glyphs vertical metrics");
}

CidWidths::const_iterator CidWidths::find(std::uint32_t cid) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), cid,
                                   [](const value_type& entry, std::uint32_t c) { return entry.first < c; });
  return at != entries_.end() && at->first == cid ? at : entries_.end();
}

float CidWidths::at(std::uint32_t cid) const {
  const auto found = find(cid);
  if (found == end()) throw std::out_of_range("no width for the CID");
  return found->second;
}

void CidWidths::Finish() {
  const auto byCid = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  // /W lists its CIDs in order nearly always: then nothing moves.
  if (!std::is_sorted(entries_.begin(), entries_.end(), byCid))
    std::stable_sort(entries_.begin(), entries_.end(), byCid);
  // Of a CID given more than once, its last width stands: the last of a run
  // of equal CIDs, which the stable sort kept in the order they were set.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    if (k + 1 < entries_.size() && entries_[k + 1].first == entries_[k].first) continue;
    entries_[kept++] = entries_[k];
  }
  entries_.resize(kept);
  entries_.shrink_to_fit();
}

void CIDFontResource::LoadGlyphWidths(const PDFObjectDict& dict, PDFFile& file) {
  widths_.clear();
  defaultWidth_ = 1000;
  if (const PDFObjectNumber* dw = dict.FindDirectP<PDFObjectNumber>(file, "DW")) defaultWidth_ = dw->GetReal();
  if (const PDFObjectArray* w = dict.FindDirectP<PDFObjectArray>(file, "W")) {
    const std::string problem = ReadCidGroups<1>(
        *w, file, [this](std::uint32_t cid, const std::array<float, 1>& v) { widths_.Set(cid, v[0]); });
    widths_.Finish();
    if (!problem.empty())
      ORLO_LOG(2) << L"/W of " << Utf8ToWideChar(GetBaseFontName()) << L" with " << Utf8ToWideChar(problem)
                  << L"; the widths before it are kept";
  }
  LoadGlyphVerticalMetrics(dict, file);
}

void CIDFontResource::LoadGlyphVerticalMetrics(const PDFObjectDict& dict, PDFFile& file) {
  vertical_.clear();
  if (const PDFObjectArray* dw2 = dict.FindDirectP<PDFObjectArray>(file, "DW2")) {
    const std::vector<PDFObject*>& e = dw2->Elements();
    float vy = 0, w1y = 0;
    if (e.size() >= 2 && ReadNumber(e[0], file, vy) && ReadNumber(e[1], file, w1y)) {
      defaultVertical_.vy = vy;
      defaultVertical_.w1y = w1y;
    } else {
      ORLO_LOG(2) << L"/DW2 of " << Utf8ToWideChar(GetBaseFontName()) << L" is not two numbers; read as absent";
    }
  }
  if (const PDFObjectArray* w2 = dict.FindDirectP<PDFObjectArray>(file, "W2")) {
    const std::string problem =
        ReadCidGroups<3>(*w2, file, [this](std::uint32_t cid, const std::array<float, 3>& v) {
          vertical_[cid] = GlyphVerticalMetrics{v[0], v[1], v[2]};
        });
    if (!problem.empty())
      ORLO_LOG(2) << L"/W2 of " << Utf8ToWideChar(GetBaseFontName()) << L" with " << Utf8ToWideChar(problem)
                  << L"; the metrics before it are kept";
  }
}

void CIDFontResource::UpdateGlyphsWidths(const Math::Matrix& matrix) {
  auto scale = [&matrix](float w) {
    Math::Point p{w, 0}, origin{0, 0};
    matrix.Apply(p);
    matrix.Apply(origin);
    return p.x - origin.x;
  };
  widths_.ChangeEach(scale);
  defaultWidth_ = scale(defaultWidth_);
}

void CIDFontResource::LoadFace(const std::string& name, const std::shared_ptr<const FontDescription>& description,
                               bool embedded) {
  face_.reset();
  faceOwner_.reset();
  if (embedded) {
    if (std::shared_ptr<FreeTypeFace> face = GetFreeTypeLibrary().LoadFaceFromMemory(description->fontFile.program)) {
      face_ = std::move(face);
      faceOwner_ = description;
      SetSubstitution(kOwnProgram);
      return;
    }
    ORLO_LOG(2) << L"Font program of " << Utf8ToWideChar(GetBaseFontName()) << L" does not open";
  } else if (const std::shared_ptr<FontSource> catalogue = Repository::m_SysFonts) {
    SystemFontInfo info;
    if (FontHelper::GetSubsituteFontEx(name, description, &cidInfo_, *catalogue, info)) {
      SetSubstitution(kInstalledSubstitute);
      face_ = _FaceByName(info.systemName, GetFreeTypeLibrary());
      if (face_) return;
    }
  }
  SetSubstitution(kLastResort);
  const int style = GetFontStyle();
  const bool serif = description && (description->flags & FontDescription::kSerif) != 0;
  const ByteString& program =
      serif ? StandardFontStore::GetTimesFontFile(style) : StandardFontStore::GetHelveticaFontFile(style);
  if (!program.empty()) face_ = GetFreeTypeLibrary().LoadFaceFromMemory(program);
  if (!face_) ORLO_LOG(3) << L"The built-in " << (serif ? L"Times" : L"Helvetica") << L" program does not open";
}

Type0CIDFontResource::Type0CIDFontResource(CFree_Type& freeType, int uniqueId) : CIDFontResource(freeType, uniqueId) {}

void Type0CIDFontResource::LoadGlyphsDescriptor(const PDFObjectDict&, Repository&,
                                                const std::shared_ptr<const FontDescription>& description) {
  const std::int32_t kind = description ? description->fontFile.kind : FontFileInfo::kNone;
  bool embedded = kind != FontFileInfo::kNone;
  if (kind != FontFileInfo::kNone && kind != FontFileInfo::kFontFile3CIDFontType0C &&
      kind != FontFileInfo::kFontFile3OpenType) {
    // As with simple fonts, a program of the wrong kind is read as none and
    // the font substitutes, so its text still shows.
    ORLO_LOG(2) << L"Bad font file. (a program of kind " << kind << L" in the CIDFontType0 font "
                << Utf8ToWideChar(GetBaseFontName()) << L"); read as no program";
    embedded = false;
  }
  LoadFace(description ? description->fontName : std::string(), description, embedded);
  wrappedCids_.reset();
  CffSummary summary;
  if (embedded && kind == FontFileInfo::kFontFile3OpenType && GetSubstitution() == kOwnProgram &&
      ReadCffSummary(CffTableOf(description->fontFile.program), summary) && summary.cidKeyed) {
    auto cids = std::make_shared<std::map<std::uint32_t, std::uint32_t>>();
    for (std::uint32_t gid = 0; gid < summary.cids.size(); ++gid) cids->emplace(summary.cids[gid], gid);
    wrappedCids_ = std::move(cids);
  }
}

unsigned Type0CIDFontResource::GetGlyphIndex(std::uint32_t cid) const {
  if (!wrappedCids_) return cid;
  const auto found = wrappedCids_->find(cid);
  return found == wrappedCids_->end() ? 0 : found->second;
}

Type2CIDFontResource::Type2CIDFontResource(CFree_Type& freeType, int uniqueId) : CIDFontResource(freeType, uniqueId) {}

void Type2CIDFontResource::LoadGlyphsDescriptor(const PDFObjectDict&, Repository&,
                                                const std::shared_ptr<const FontDescription>& description) {
  const bool embedded = description && description->fontFile.kind != FontFileInfo::kNone;
  std::string name = description ? description->fontName : std::string();
  if (name.empty()) name = GetBaseFontName();
  LoadFace(name, description, embedded);
}

void Type2CIDFontResource::LoadEncoding(const std::shared_ptr<const FontDescription>&, PDFObject* encoding,
                                        PDFFile& file) {
  if (!encoding) return;
  if (encoding->GetType() == PDF_Obj_Stream) {
    const std::string bytes = static_cast<PDFObjectStream*>(encoding)->GetDataAsString(file);
    auto map = std::make_shared<CidToGidEncoding>();
    map->reserve(bytes.size() / 2);
    // A last single byte is no glyph index.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      map->push_back(std::uint32_t(static_cast<unsigned char>(bytes[i])) << 8 |
                     static_cast<unsigned char>(bytes[i + 1]));
    cidToGid_ = std::move(map);
  } else if (encoding->GetType() == PDF_Obj_Name) {
    if (static_cast<PDFObjectName*>(encoding)->GetName() != "Identity")
      throw std::runtime_error("Bad CIDToGIDMap name.");
    cidToGid_.reset();
  } else {
    throw std::runtime_error("Bad CIDToGIDMap object.");
  }
}

unsigned Type2CIDFontResource::GetGlyphIndex(std::uint32_t cid) const {
  if (!cidToGid_) return cid;
  return cid < cidToGid_->size() ? (*cidToGid_)[cid] : 0;
}

void Type2CIDFontResource::DoUnload() {
  CIDFontResource::DoUnload();
  cidToGid_.reset();
}

}  // namespace Core
