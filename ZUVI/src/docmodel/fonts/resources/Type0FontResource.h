// Composite fonts (/Subtype /Type0): the Encoding CMap splits a string into
// codes and gives each its CID, the descendant CID font draws and measures by
// CID, and the collection's UCS2 CMap (absent for Adobe-Identity) gives a CID
// its Unicode value and back. Every question is answered from the first code
// of the bytes given.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

#include "fonts/resources/CIDFontResource.h"
#include "fonts/cmaps/FontCMap.h"
#include "fonts/resources/FontResource.h"

namespace Core {

class FreeTypeFace;

class Type0FontResource : public FontResource {
 public:
  enum DescendantType : int { kCIDFontType0 = 0, kCIDFontType2 = 1 };

  Type0FontResource(CFree_Type& freeType, int descendantType, int uniqueId = 0);
  ~Type0FontResource() override;

  // The descendant class a /Type0 font dictionary needs: CIDFontType2, or a
  // CIDFontType0 with a /CIDToGIDMap other than null.
  static int DescendantTypeOf(const PDFObjectDict& font, PDFFile& file);

  std::shared_ptr<const FontDescription> GetFontDescriptor() const override;
  const FontDescription* PeekFontDescriptor() const override;
  Math::Matrix GetFontMatrix() const override;
  // std::runtime_error "Not applicable".
  std::shared_ptr<CharProc> GetCharProc(unsigned glyph) const override;
  void GetOutline(unsigned glyph, float width, IOutlineConverter& converter) const override;
  std::uint64_t GetOutlineFace(bool& stretched) const override;
  bool IsHaveGlyph(wchar_t character) const override;
  std::set<std::wstring> GetSubstituteFont() const override;
  float GetGlyphWidth(const Codes& code) const override;
  void KeepTypedWidth(const Codes& code) override;
  void DropTypedWidth(const Codes& code) override;
  unsigned GetGlyphIndex(const Codes& code) const override;
  GlyphVerticalMetric GetGlyphVerticalMetric(const Codes& code) const override;
  bool IsVerticalMode() const override { return encoding_.GetWritingMode() != 0; }
  Codes GetFirstCharCode() const override { return encoding_.GetFirstCharCode(); }
  float GetAscent() const override;
  float GetDescent() const override;
  bool IsSerif() const override;
  bool IsAllCap() const override;
  FontFamilyHandle GetFamilyHandle() const override;
  FontFamily::Styles GetFontStyle() const override;
  bool IsEmbeddedSubset() const override;
  bool IsNeedsSubsetting() const override;
  void SetNeedsSubsetting(bool needs) override;
  void AddCharsToSubset(const Codes* codes, std::size_t count) override;
  void ShareTypedCodes(const FontResource& earlier) override;
  void InitializeFont(const PDFObjectDict& dict, Repository& repository) override;
  bool VerifyFontSubtype(const std::string& subtype) const override { return subtype == "Type0"; }
  const Type0FontResource* AsComposite() const override { return this; }
  Codes ToCharCodeFromEncoding(wchar_t character) const override;
  wchar_t ToUnicodeFromEncoding(const Codes& code) const override;
  wchar_t UnicodeForGlyph(const Codes& code) const override;

  const std::shared_ptr<CIDFontResource>& GetDescendant() const { return descendant_; }
  const FontCMap& GetEncodingCMap() const { return encoding_; }
  // Read at the first call (null: none, or it does not load). Safe from
  // any thread.
  const std::shared_ptr<const FontCMap>& GetCollectionCMap() const;
  // A copy: pages sharing the font may be saved from other threads meanwhile.
  std::set<Codes> GetUsedCodes() const {
    std::lock_guard<std::mutex> lock(typed_->usedLock);
    return typed_->used;
  }

  // ToUnicode text for the used codes among the table's glyphs.
  std::string SaveUnicodeCMap(const std::map<std::uint16_t, wchar_t>& table) const;
  // Encoding text for the used codes among the table's characters.
  std::string SaveEncodingCMap(const std::map<wchar_t, std::uint32_t>& table) const;

 protected:
  void DoUnload() override;
  // A font marked for subsetting over a CIDFontType2 descendant writes itself
  // anew with the glyphs used; any other as loaded.
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;

 private:
  // The CID of the first code of the bytes; false when they split into none.
  bool FirstCid(const Codes& code, std::uint32_t& cid) const;
  // The glyph of an installed substitute for the CID, asked of its face
  // (under the face's lock).
  unsigned SubstituteGlyphIndex(std::uint32_t cid, FreeTypeFace& face) const;
  // Keeps the glyphs of the run of CIDs the CID lies in, those not kept yet.
  void KeepSubstituteGlyphsNear(std::uint32_t cid, FreeTypeFace& face) const;
  // Where the glyph found for the CID is kept (null past the blocks).
  std::atomic<std::uint32_t>* KeptSubstituteGlyph(std::uint32_t cid) const;
  void DropKeptSubstituteGlyphs();
  // The width typed codes were given for the CID; false for every other.
  bool TypedWidth(std::uint32_t cid, float& width) const;
  // The descendant's object written again with /W grown by the widths of
  // the typed codes the saved content uses; nothing when it uses none.
  void SaveTypedWidths(PDFFile& file) const;

  std::shared_ptr<CIDFontResource> descendant_;
  FontCMap encoding_;
  // The collection's UCS2 map, shared with every font of the same
  // collection. A font drawn by its own program never reads it: it gives
  // the CIDs' text, and the characters a face standing in is asked for.
  // Some 300 KB and a few per cent of drawing a CJK book went to reading
  // it, so it is read at its first reader (GetCollectionCMap), by the name
  // kept here, unless its file is missing: then the loading document is
  // told at once. Written only under collectionLock_ before collectionRead_
  // is set, and read only after.
  std::string collectionName_;
  mutable std::mutex collectionLock_;
  mutable std::atomic<bool> collectionRead_{true};
  mutable std::shared_ptr<const FontCMap> collection_;
  // The map's number for the stand-ins of glyphs read before it.
  std::uint32_t collectionNumber_ = FontCMap::kNoLaterNumber;
  // Reads collectionName_'s map into collection_ (file: told of a missing one).
  void ReadCollection(PDFFile* file) const;
  bool needsSubsetting_ = false;
  // The glyphs of an installed substitute found so far, each CID's glyph
  // plus one (0: not asked yet), in blocks of CIDs made on first use. The
  // face answers only under its lock, which its glyphs' outlines are drawn
  // under too: threads reading pages of CJK text set in such a font waited
  // there for nearly every character. A glyph depends on its CID alone, so
  // threads that find it at once find the same.
  static constexpr std::uint32_t kKeptGlyphBlockBits = 8;
  static constexpr std::uint32_t kKeptGlyphBlockSize = 1u << kKeptGlyphBlockBits;
  static constexpr std::uint32_t kKeptGlyphBlocks = 256;  // CIDs below 65,536
  // CIDs found together, at one hold of the face's lock; a block holds whole runs.
  static constexpr std::uint32_t kKeptGlyphRun = 32;
  static_assert(kKeptGlyphBlockSize % kKeptGlyphRun == 0);
  mutable std::array<std::atomic<std::atomic<std::uint32_t>*>, kKeptGlyphBlocks> keptGlyphs_{};
  // The codes saved content uses, the widths typing gave them and /W as
  // read, shared by every font loaded from the font's object: a font given
  // a code for a typed character is loaded anew, while the page's own text
  // keeps the font it was read with and the page saves that one. Either
  // may be typed into and either may be saved, so they record in one place.
  struct TypedCodes {
    std::mutex usedLock;
    std::set<Codes> used;
    // Widths (text space, per unit of size) of typed CIDs that /W leaves
    // out. Drawing threads read them while typing adds more, so the map is
    // read under a shared lock, and only once one has been added.
    std::shared_mutex widthsLock;
    std::map<std::uint32_t, float> widths;
    // How many typed codes each of those widths is kept for.
    std::map<std::uint32_t, int> typedCount;
    std::atomic<bool> hasWidths{false};
    // The descendant's /W as read (null: it had none), kept from the first
    // save that grows it, so that every later save grows the file's own
    // list and not the one written before.
    std::mutex savedLock;
    bool readKept = false;
    std::unique_ptr<PDFObject> read;
  };
  // Replaced only before the font is handed to anyone (ShareTypedCodes).
  std::shared_ptr<TypedCodes> typed_ = std::make_shared<TypedCodes>();
};

}  // namespace Core
