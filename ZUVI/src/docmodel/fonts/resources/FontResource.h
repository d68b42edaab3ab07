// The base of every PDF font resource of a document: the kept font
// dictionary, the optional ToUnicode map, the lazily computed family handle,
// style and space width, and whether the font draws with its own program. It
// also makes the right class for a font dictionary and converts between
// Unicode characters and character codes. A character code is the string of
// its bytes, first byte first (one byte for simple fonts).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "fonts/faces/FontDescription.h"
#include "fonts/faces/FontFamily.h"
#include "resources/Resource.h"
#include "util/Geometry.h"

namespace Core {

class CFree_Type;
class PageElementSequence;
// The parsed procedure of a Type 3 glyph.
using CharProc = PageElementSequence;
class FontCMap;
class IOutlineConverter;
class PDFObjectDict;
class Type0FontResource;

struct GlyphVerticalMetric {
  float w1y = 0;
  float vx = 0;
  float vy = 0;
};

class FontResource : public Resource {
 public:
  using Codes = std::string;

  // How the font is drawn: with its own program (embedded, built-in standard,
  // or an installed TrueType font of the same PostScript name), with another
  // installed font, or with the built-in Times or Helvetica as last resort.
  enum Substitution : std::uint32_t { kOwnProgram = 0, kInstalledSubstitute = 1, kLastResort = 2 };

  ~FontResource() override;

  // A new, unloaded font of the class the dictionary's /Subtype selects;
  // empty for an object that is not a dictionary.
  static std::shared_ptr<FontResource> MakeFont(Repository& repository, CFree_Type& freeType, const PDFObject* object);

  virtual std::shared_ptr<const FontDescription> GetFontDescriptor() const = 0;
  // The same without taking a count, for a question answered at once and a
  // font that is held meanwhile: threads drawing one font's text ask for it
  // at every glyph run, and a count they all wrote moved its cache line
  // from thread to thread.
  virtual const FontDescription* PeekFontDescriptor() const = 0;
  virtual Math::Matrix GetFontMatrix() const = 0;
  virtual std::shared_ptr<CharProc> GetCharProc(unsigned glyph) const = 0;
  virtual void GetOutline(unsigned glyph, float width, IOutlineConverter& converter) const = 0;
  // The serial of the face GetOutline draws a glyph from (0: none), and in
  // stretched whether it stretches the outline to the width it is given:
  // with the glyph's number (and that width when stretched) it names the
  // outline GetOutline hands out, whatever the font or size.
  virtual std::uint64_t GetOutlineFace(bool& stretched) const {
    stretched = false;
    return 0;
  }
  virtual bool IsHaveGlyph(wchar_t character) const = 0;
  virtual std::set<std::wstring> GetSubstituteFont() const { return {}; }
  virtual float GetGlyphWidth(const Codes& code) const = 0;
  // Whether the font's dictionary gives the code an advance, as every reader
  // of the file takes it: a simple font written with the widths of the
  // characters its document used gives the others 0 (or none, where the
  // descriptor's missing width is 0), so a character typed in it would be
  // drawn over the next one.
  virtual bool GivesAdvance(const Codes&) const { return true; }
  // A code typed into the font that its dictionary gives no width of its
  // own (a CID font's /W or a simple font's /Widths leave it out) takes the
  // advance of the face that draws it, in whole glyph units, so that the
  // model lays it out where every reader of the saved file sets it; the
  // width is written into the font's dictionary when a save finds the code
  // used. A code the dictionary lists, or a font without a face of its own
  // to measure, keeps its width.
  virtual void KeepTypedWidth(const Codes&) {}
  // One typed code taken out again (its typing undone): once none of the
  // codes kept for it is left, the width goes, and the next save writes the
  // dictionary's own list for it again.
  virtual void DropTypedWidth(const Codes&) {}
  // A font loaded anew from the object earlier was loaded from (given a
  // code for a typed character) records the codes saved content uses and
  // the typed codes' widths where earlier does, so that the save of either
  // writes the widths of the codes typed into both. Only before the font is
  // handed to anyone: the record is not replaced under readers.
  virtual void ShareTypedCodes(const FontResource& /*earlier*/) {}
  virtual unsigned GetGlyphIndex(const Codes& code) const = 0;
  virtual GlyphVerticalMetric GetGlyphVerticalMetric(const Codes& code) const = 0;
  virtual bool IsVerticalMode() const { return false; }
  virtual Codes GetFirstCharCode() const = 0;
  virtual float GetAscent() const = 0;
  virtual float GetDescent() const = 0;
  virtual bool IsSerif() const = 0;
  virtual bool IsAllCap() const = 0;
  virtual float GetSpaceWidth() const;
  virtual FontFamilyHandle GetFamilyHandle() const = 0;
  virtual FontFamily::Styles GetFontStyle() const = 0;
  virtual bool IsType3Font() const { return false; }
  // The font as a composite font; null for every other kind.
  virtual const Type0FontResource* AsComposite() const { return nullptr; }
  // Only Type 3 fonts load glyph procedures: std::logic_error here.
  virtual void LoadGlyphs(std::shared_ptr<PageRepository> pages);
  // Whether content showing the font must be kept as read rather than
  // written anew from its element tree (a Type 3 font whose procedures draw
  // the font itself, or name resources of the page that first showed it).
  virtual bool MustKeepPageContent() const { return false; }
  virtual bool IsEmbeddedSubset() const = 0;
  virtual bool IsNeedsSubsetting() const = 0;
  virtual void SetNeedsSubsetting(bool needs) = 0;
  virtual void AddCharsToSubset(const Codes* codes, std::size_t count) = 0;
  virtual void InitializeFont(const PDFObjectDict& dict, Repository& repository) = 0;
  virtual bool VerifyFontSubtype(const std::string& subtype) const = 0;
  virtual Codes ToCharCodeFromEncoding(wchar_t character) const = 0;
  virtual wchar_t ToUnicodeFromEncoding(const Codes& code) const = 0;

  // The code of a character: through the ToUnicode map when there is one,
  // else the font's encoding; never empty (the byte 0 when nothing encodes it).
  Codes ToCharCode(wchar_t character) const;
  bool IsHaveCharCode(wchar_t character) const;
  // The ToUnicode map alone when there is one, else the font's encoding; 0
  // when nothing maps the code.
  virtual wchar_t ToUnicode(const Codes& code) const;
  // The character a glyph of the code keeps: ToUnicode's, or a stand-in
  // for it (FontCMap::LaterText) where only a collection's map that has not
  // been read gives it. Safe from any thread.
  virtual wchar_t UnicodeForGlyph(const Codes& code) const { return ToUnicode(code); }
  std::uint32_t GetSubstitution() const { return substitution_; }
  const std::shared_ptr<FontCMap>& GetToUnicodeCMap() const { return toUnicode_; }
  const std::shared_ptr<PDFObject>& GetFontDictionary() const { return dictionary_; }

  // The change of its family's part of its repository's document font
  // lists at which the font was last found named there (0: never); the
  // repository's to read and set.
  std::uint64_t GetFontListMark() const { return fontListMark_.load(std::memory_order_acquire); }
  void SetFontListMark(std::uint64_t mark) const { fontListMark_.store(mark, std::memory_order_release); }

  // The handles the C interface last made for the font, handed out again
  // while they live, so that a caller drawing many text items of the font
  // is handed one handle and can know the font by it. There is a slot for
  // each stripe of threads: drawing threads ask for the font's handle at
  // every text item and give it back after, and were they all handed one
  // handle, its count and its slot's lock would be lines every one of them
  // writes. A thread keeps to its stripe, so it is handed one handle still.
  // The interface's to read and set, under the slot's lock; a font that
  // loads (again) forgets them, so that a handle never stands for what the
  // font was before.
  static constexpr std::size_t kHandleStripes = 8;
  static constexpr std::size_t kHandleSlotAlignment = 64;  // a cache line
  struct alignas(kHandleSlotAlignment) HandleSlot {
    std::mutex lock;
    void* handle = nullptr;
  };
  // The stripe of the calling thread, below kHandleStripes: threads take
  // them in turn as they first ask.
  static std::size_t HandleStripeOfThisThread();
  HandleSlot& GetHandleSlot(std::size_t stripe) const { return handleSlots_[stripe]; }

 protected:
  explicit FontResource(int uniqueId = 0);

  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;

  void SetSubstitution(std::uint32_t kind) { substitution_ = kind; }

  // Filled on first use, under const, by any of the threads that draw or
  // read text in the font: the handle under cacheLock_, the rest atomic.
  mutable std::recursive_mutex cacheLock_;
  mutable FontFamilyHandle familyHandle_;
  mutable std::atomic<int> style_{-1};

 private:
  Codes EncodeCharacter(wchar_t character) const;

  std::shared_ptr<FontCMap> toUnicode_;
  std::shared_ptr<PDFObject> dictionary_;
  std::uint32_t substitution_ = kOwnProgram;
  mutable std::atomic<float> spaceWidth_{0};
  mutable std::atomic<std::uint64_t> fontListMark_{0};
  // Out of the object, so that its lines are the stripes' alone.
  const std::unique_ptr<HandleSlot[]> handleSlots_;
};

}  // namespace Core
