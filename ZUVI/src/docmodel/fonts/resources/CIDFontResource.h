// The descendant of a composite font: the glyphs, widths and vertical metrics
// that the Type 0 font addresses by CID. CIDFontType0 fonts hold a CFF or
// OpenType program indexed by CID; CIDFontType2 fonts a TrueType program that
// /CIDToGIDMap turns CIDs into glyph indices of. String-level questions (code
// splitting, widths by code, Unicode) belong to the Type 0 font: asking the
// descendant is a std::logic_error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fonts/faces/CIDSystemInfo.h"
#include "fonts/resources/GlyphableFontResource.h"

namespace Core {

class FreeTypeFace;

// A CID font's /W widths: one CID and its width a pair, sorted by CID, read
// like the std::map they once were (find, count, at, in CID order). A map's
// node cost 48 bytes a width, and a math font lists thousands.
class CidWidths {
 public:
  using value_type = std::pair<std::uint32_t, float>;
  using const_iterator = std::vector<value_type>::const_iterator;

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator find(std::uint32_t cid) const;
  std::size_t count(std::uint32_t cid) const { return find(cid) == end() ? 0 : 1; }
  // std::out_of_range for a CID without a width.
  float at(std::uint32_t cid) const;

  void clear() { entries_.clear(); }
  // Widths are set in any order, a CID set again taking its last width;
  // lookups wait for Finish.
  void Set(std::uint32_t cid, float width) { entries_.emplace_back(cid, width); }
  void Finish();
  template <typename F>
  void ChangeEach(F change) {
    for (value_type& entry : entries_) entry.second = change(entry.second);
  }

 private:
  std::vector<value_type> entries_;
};

using GlyphVerticalMetrics = GlyphVerticalMetric;

// Vertical metrics of a CID without W2 entry, and of absent DW2 (glyph space).
constexpr GlyphVerticalMetrics kDefaultVerticalMetrics{-1000, 500, 880};
// Highest CID a W or W2 range may reach: CIDs are 16-bit values.
constexpr std::uint32_t kMaxCid = 65535;

class CIDFontResource : public GlyphableFontResource {
 public:
  using FontResource::GetGlyphIndex;

  explicit CIDFontResource(CFree_Type& freeType, int uniqueId = 0);
  ~CIDFontResource() override;

  // Loads without passing through Resource::Load: the Type 0 font owns this
  // font and keeps the reference.
  void SpecialLoad(const PDFObject* object, Repository& repository);

  // Six capital letters from the subset CIDs.
  std::string GetNameSubsetTag() const;
  // The tag, "+", and the font description's name.
  std::string SubsetName() const;
  FontFamily::Styles GetStyleByFullName() const;

  // std::runtime_error "Not applicable".
  std::shared_ptr<CharProc> GetCharProc(unsigned glyph) const override;
  void GetOutline(unsigned glyph, float width, IOutlineConverter& converter) const override;
  bool IsHaveGlyph(wchar_t) const override { return true; }
  // std::logic_error: the Type 0 font answers these.
  float GetGlyphWidth(const Codes& code) const override;
  unsigned GetGlyphIndex(const Codes& code) const override;
  GlyphVerticalMetric GetGlyphVerticalMetric(const Codes& code) const override;
  Codes GetFirstCharCode() const override;
  void AddCharsToSubset(const Codes* codes, std::size_t count) override;
  Codes ToCharCodeFromEncoding(wchar_t character) const override;
  wchar_t ToUnicodeFromEncoding(const Codes& code) const override;

  FontFamily::Styles GetFontStyle() const override;
  bool IsNeedsSubsetting() const override { return needsSubsetting_; }
  void SetNeedsSubsetting(bool needs) override { needsSubsetting_ = needs; }
  std::shared_ptr<FontDescription> GetStandardDescriptor(const std::string& baseFont) const override;
  std::string GetEncodingEntryName() const override { return "CIDToGIDMap"; }
  void GetStandardEncoding(const std::shared_ptr<const FontDescription>&) override {}
  void LoadGlyphWidths(const PDFObjectDict& dict, PDFFile& file) override;
  void GetDefaultGlyphsWidth(const std::shared_ptr<const FontDescription>& description,
                             const std::string& baseFont) override;
  void UpdateGlyphsWidths(const Math::Matrix& matrix) override;

  virtual unsigned GetGlyphIndex(std::uint32_t cid) const = 0;
  virtual void LoadGlyphVerticalMetrics(const PDFObjectDict& dict, PDFFile& file);
  virtual void GetDefaultGlyphsVerticalMetrics(const std::shared_ptr<const FontDescription>& description,
                                               const std::string& name);

  const std::shared_ptr<FreeTypeFace>& GetFace() const { return face_; }
  float GetDefaultWidth() const { return defaultWidth_; }
  const CidWidths& GetWidths() const { return widths_; }
  const GlyphVerticalMetrics& GetDefaultVerticalMetrics() const { return defaultVertical_; }
  const std::map<std::uint32_t, GlyphVerticalMetrics>& GetVerticalMetrics() const { return vertical_; }
  // Copied and grown under a lock: pages sharing the font may be saved from
  // several threads.
  std::set<std::uint32_t> GetSubsetCids() const {
    std::lock_guard<std::mutex> lock(subsetCidsMutex_);
    return subsetCids_;
  }
  void AddSubsetCid(std::uint32_t cid) {
    std::lock_guard<std::mutex> lock(subsetCidsMutex_);
    subsetCids_.insert(cid);
  }
  const CIDSystemInfo& GetCIDSystemInfo() const { return cidInfo_; }

 protected:
  // The Type 0 font unloads its descendant with itself.
  friend class Type0FontResource;

  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override;

  // The embedded program when it opens, else an installed font found for the
  // name, else the built-in Times or Helvetica.
  void LoadFace(const std::string& name, const std::shared_ptr<const FontDescription>& description, bool embedded);

 private:
  std::shared_ptr<FreeTypeFace> face_;
  std::shared_ptr<const void> faceOwner_;
  float defaultWidth_ = 1000;
  CidWidths widths_;
  GlyphVerticalMetrics defaultVertical_ = kDefaultVerticalMetrics;
  std::map<std::uint32_t, GlyphVerticalMetrics> vertical_;
  bool needsSubsetting_ = false;
  mutable std::mutex subsetCidsMutex_;
  std::set<std::uint32_t> subsetCids_;
  CIDSystemInfo cidInfo_;
};

class Type0CIDFontResource : public CIDFontResource {
 public:
  using CIDFontResource::GetGlyphIndex;
  explicit Type0CIDFontResource(CFree_Type& freeType, int uniqueId = 0);

  bool VerifyFontSubtype(const std::string& subtype) const override { return subtype == "CIDFontType0"; }
  FontFamilyHandle::FontTypes GetFontFamilyHandleType() const override { return FontFamilyHandle::kType1; }
  void LoadGlyphsDescriptor(const PDFObjectDict& dict, Repository& repository,
                            const std::shared_ptr<const FontDescription>& description) override;
  void LoadEncoding(const std::shared_ptr<const FontDescription>&, PDFObject*, PDFFile&) override {}
  unsigned GetGlyphIndex(std::uint32_t cid) const override;

 private:
  // A CID-keyed CFF table inside an OpenType wrapper is drawn by glyph
  // index, not by CID: its charset's CID -> glyph index. Null for a bare
  // program, whose CIDs the face takes as they are.
  std::shared_ptr<const std::map<std::uint32_t, std::uint32_t>> wrappedCids_;
};

class Type2CIDFontResource : public CIDFontResource {
 public:
  using CIDFontResource::GetGlyphIndex;
  using CidToGidEncoding = std::vector<std::uint32_t>;

  explicit Type2CIDFontResource(CFree_Type& freeType, int uniqueId = 0);

  bool VerifyFontSubtype(const std::string& subtype) const override { return subtype == "CIDFontType2"; }
  FontFamilyHandle::FontTypes GetFontFamilyHandleType() const override { return FontFamilyHandle::kTrueType; }
  void LoadGlyphsDescriptor(const PDFObjectDict& dict, Repository& repository,
                            const std::shared_ptr<const FontDescription>& description) override;
  void LoadEncoding(const std::shared_ptr<const FontDescription>& description, PDFObject* encoding,
                    PDFFile& file) override;
  unsigned GetGlyphIndex(std::uint32_t cid) const override;

  const std::shared_ptr<CidToGidEncoding>& GetCidToGidMap() const { return cidToGid_; }
  // The descriptor of the subset: the program cut down to the subset CIDs'
  // glyphs, each at its old index.
  PDFObjectDict* SaveFontDescriptor(PDFFile& file, const std::shared_ptr<const FontDescription>& description) const;

 protected:
  void DoUnload() override;
  // Marked for subsetting: written anew over the subset CIDs.
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;

 private:
  std::shared_ptr<CidToGidEncoding> cidToGid_;
};

}  // namespace Core
