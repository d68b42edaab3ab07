// Single-byte fonts: the /Encoding entry as a map from code to glyph name,
// the widths of /FirstChar and /Widths with /MissingWidth as fallback, the
// conversions between characters and codes through glyph names and the glyph
// list, and a style taken from the font's name. SymbolFontResource adds the
// FreeType face that Type 1 and TrueType fonts draw from.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/resources/GlyphableFontResource.h"
#include "fonts/faces/StandardEncodings.h"

namespace Core {

class FreeTypeFace;

class SimpleFontResource : public GlyphableFontResource, private StandardEncodings {
 public:
  // Bits of GetAllowableEncoding.
  enum AllowedEncoding : unsigned { kMacRoman = 1, kMacExpert = 2, kWinAnsi = 4 };

  explicit SimpleFontResource(CFree_Type& freeType, int uniqueId = 0);
  ~SimpleFontResource() override;

  float GetGlyphWidth(const Codes& code) const override;
  bool GivesAdvance(const Codes& code) const override;
  GlyphVerticalMetric GetGlyphVerticalMetric(const Codes& code) const override;
  Codes GetFirstCharCode() const override;
  bool IsNeedsSubsetting() const override { return needsSubsetting_; }
  void SetNeedsSubsetting(bool needs) override { needsSubsetting_ = needs; }
  void AddCharsToSubset(const Codes* codes, std::size_t count) override;
  void ShareTypedCodes(const FontResource& earlier) override;
  Codes ToCharCodeFromEncoding(wchar_t character) const override;
  wchar_t ToUnicodeFromEncoding(const Codes& code) const override;
  wchar_t ToUnicode(const Codes& code) const override;
  std::string GetEncodingEntryName() const override { return "Encoding"; }
  void LoadGlyphWidths(const PDFObjectDict& dict, PDFFile& file) override;
  void GetDefaultGlyphsWidth(const std::shared_ptr<const FontDescription>& description,
                             const std::string& baseFont) override;
  void UpdateGlyphsWidths(const Math::Matrix& matrix) override;

  virtual unsigned GetAllowableEncoding() const = 0;
  virtual std::uint8_t GetCharId(const Codes& code) const;
  virtual void UpdateNamedBaseEncoding(GlyphNameMap* encoding) const;
  virtual GlyphNameMap LoadDefaultBaseEncoding(const std::shared_ptr<const FontDescription>& description) const;
  virtual bool IsGlyphDescriptorValid() const { return false; }
  virtual std::wstring GetDescriptionFullName() const { return {}; }

  GlyphNameMap LoadEncodingFromPDFObject(const std::shared_ptr<const FontDescription>& description,
                                         PDFObject* encoding, PDFFile& file) const;
  const GlyphNameMap& EncodingNameToMap(const std::string& name) const;
  GlyphNameMap LoadEncodingFromDictionary(const std::shared_ptr<const FontDescription>& description,
                                          const PDFObjectDict& encoding, PDFFile& file) const;
  GlyphNameMap LoadBaseEncoding(const std::shared_ptr<const FontDescription>& description,
                                const PDFObjectDict& encoding, PDFFile& file) const;
  static GlyphNameMap LoadDifferences(const PDFObjectArray& differences, PDFFile& file);
  FontFamily::Styles GetStyleByFullName() const;
  // The style of a name by the style table: the first key, in key order,
  // that ends the name.
  static FontFamily::Styles StyleOfName(const std::wstring& name);
  // The style the face's flags give; regular when they name neither bold nor
  // italic, or there is no face.
  static FontFamily::Styles StyleOfFace(const FreeTypeFace* face);

  const GlyphNameMap& GetEncoding() const { return encoding_; }
  std::uint32_t GetFirstChar() const { return firstChar_; }
  const std::vector<float>& GetWidths() const { return widths_; }
  // The width typing gave a code outside the listed range (text space, per
  // unit of size); 0 for none.
  float GetTypedWidth(std::uint32_t code) const {
    return code < kTypedCodes ? typed_->widths[code].load(std::memory_order_relaxed) : 0;
  }
  // A copy: pages sharing the font may be saved from other threads meanwhile.
  std::set<Codes> GetUsedCodes() const {
    std::lock_guard<std::mutex> lock(typed_->usedLock);
    return typed_->used;
  }

  static const GlyphNameMap& StandardEncodingMap() { return StandardMap(); }
  static const std::string& DefaultGlyphName() { return m_DefaultGlyphName; }

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) override;
  void DoUnload() override;
  GlyphNameMap encoding_;
  std::uint32_t firstChar_ = 0;
  std::vector<float> widths_;

 private:
  // The character of a byte through the encoding; lasting: false when the
  // answer came without the glyph list (before the document model started),
  // so that it must not be kept.
  wchar_t EncodedCharacter(std::uint8_t byte, bool& lasting) const;
  void ForgetCharacters();

  // The answers of the ToUnicode map (when the font has one) and of the
  // encoding for each byte, found on first use, as the character plus one
  // (0: not known yet). Every thread that finds one finds the same, so a
  // slot is written without a lock.
  static constexpr std::size_t kByteCodes = 256;
  mutable std::array<std::atomic<std::uint32_t>, kByteCodes> unicodeOfByte_{};
  mutable std::array<std::atomic<std::uint32_t>, kByteCodes> encodedOfByte_{};
  // The glyph list's value of each byte's glyph name, found on first use,
  // for the walk from a character back to its code: 0 not looked up yet,
  // kNotInGlyphList for a name the list lacks, otherwise the value plus
  // kGlyphValueBase. A text laid out again walks the codes once per
  // character, so the names are looked up once per font instead.
  static constexpr std::uint32_t kNotInGlyphList = 1;
  static constexpr std::uint32_t kGlyphValueBase = 2;
  mutable std::array<std::atomic<std::uint32_t>, kByteCodes> glyphValueOfByte_{};

  bool needsSubsetting_ = false;

 protected:
  // The codes saved content uses and the widths (text space, per unit of
  // size) typing gave codes outside the listed range (0 for none), shared by
  // every font loaded from the font's object: a font given a code for a
  // typed character is loaded anew, while the page's own text keeps the font
  // it was read with and the page saves that one. Either may be typed into
  // and either may be saved, so they record in one place. Drawing threads
  // read the widths as typing adds.
  static constexpr std::size_t kTypedCodes = 256;
  struct TypedCodes {
    std::mutex usedLock;
    std::set<Codes> used;
    std::array<std::atomic<float>, kTypedCodes> widths{};
    std::atomic<bool> hasWidths{false};
    // How many typed codes each width is kept for.
    std::array<std::atomic<int>, kTypedCodes> typedCount{};
    // The entries saves added to the dictionary's list for typed codes (and
    // the codes between), by code with the width written: once no typed
    // code needs one, the next save takes it out of the list again.
    std::mutex savedLock;
    std::map<std::uint32_t, float> written;
  };
  // Replaced only before the font is handed to anyone (ShareTypedCodes).
  std::shared_ptr<TypedCodes> typed_ = std::make_shared<TypedCodes>();
};

class SymbolFontResource : public SimpleFontResource {
 public:
  explicit SymbolFontResource(CFree_Type& freeType, int uniqueId = 0);
  ~SymbolFontResource() override;

  // std::runtime_error "Not applicable".
  std::shared_ptr<CharProc> GetCharProc(unsigned glyph) const override;
  void GetOutline(unsigned glyph, float width, IOutlineConverter& converter) const override;
  std::uint64_t GetOutlineFace(bool& stretched) const override;
  std::set<std::wstring> GetSubstituteFont() const override;
  float GetGlyphWidth(const Codes& code) const override;
  void KeepTypedWidth(const Codes& code) override;
  void DropTypedWidth(const Codes& code) override;
  FontFamily::Styles GetFontStyle() const override;

  const std::shared_ptr<FreeTypeFace>& GetFace() const { return face_; }

 protected:
  void DoUnload() override;
  // Written again with /FirstChar, /LastChar and /Widths grown when the
  // saved content uses codes typed outside the listed range.
  PDFObject* DoSave(Repository& repository, ISaveContext* context) const override;
  // The face; owner keeps the program bytes the face reads alive.
  void SetFace(std::shared_ptr<FreeTypeFace> face, std::shared_ptr<const void> owner = nullptr);
  // A face from memory that outlives the face (the description holding it,
  // or the standard store's static programs).
  bool OpenFace(const ByteString& program, std::shared_ptr<const void> owner);
  // The built-in Times (serif) or Helvetica in the font's style, as the last
  // resort.
  void OpenLastResortFace(const std::shared_ptr<const FontDescription>& description);

 private:
  std::shared_ptr<FreeTypeFace> face_;
  std::shared_ptr<const void> faceOwner_;
  // The program's advance of each byte code, for codes the dictionary does
  // not list. The glyph of every code is found once per face; a code's
  // width is loaded on its first use (a font seldom asks for more than a
  // few, the space among them), then read without a lock. Every thread that
  // loads one finds the same, so a slot is written without a lock.
  static constexpr unsigned kCodes = 256;
  void FindCodeGlyphs() const;
  void ForgetCodeWidths();
  mutable std::mutex codeGlyphsLock_;
  mutable std::atomic<bool> codeGlyphsReady_{false};
  mutable std::vector<unsigned> codeGlyphs_;  // kCodes entries once ready
  mutable std::array<std::atomic<float>, kCodes> codeWidths_{};
  mutable std::array<std::atomic<bool>, kCodes> codeWidthKnown_{};
  // The font's dictionary with its width list grown by the typed codes the
  // saved content uses; null when it uses none.
  PDFObjectDict* WithTypedWidths(PDFFile& file, const PDFObjectDict& dict) const;
};

// The glyph list's value of a glyph name; false for a name it lacks, and for
// every name before the document model has started.
bool GlyphListValue(const std::string& name, std::uint16_t& value);

}  // namespace Core
