// The installed-font library (font-source.so): the list of installed fonts,
// their font files rebuilt as sfnt bytes, and readers of a font's character
// map. Loaded by file name; its three C exports hand out process-wide objects
// that the library owns and callers never delete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_FaceRec_;

// The fonts installed on the machine, listed once per process.
class IFontSourceInfo {
 public:
  class IInfo {
   public:
    enum FontSubtype : int { kPostScriptOutlines = 0, kTrueTypeOutlines = 1 };
    enum FontStyle : int { kRegular = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };

    virtual FontSubtype Subtype() const = 0;
    virtual FontStyle Style() const = 0;
    virtual const std::string& PSName() const = 0;
    virtual const std::string& Name() const = 0;
    virtual const std::string& Family() const = 0;

   protected:
    ~IInfo() = default;
  };

  virtual unsigned long GetCount() const = 0;
  // Raises std::out_of_range for an index not below GetCount().
  virtual const IInfo& GetInfoByIndex(unsigned long index) const = 0;

 protected:
  ~IFontSourceInfo() = default;
};

// The bytes of one font file; they stay valid and unchanged while the object lives.
class IFontMemory {
 public:
  virtual ~IFontMemory() = default;
  virtual const void* Data() const = 0;
  virtual unsigned long Length() const = 0;
};

class IFontMemoryProvider {
 public:
  // The font file of the installed font with that PostScript name, else with
  // that full name as the font list reports it; empty when there is none.
  virtual std::unique_ptr<IFontMemory> FontMemoryByName(const std::string& name) const = 0;
  virtual std::unique_ptr<IFontMemory> FontMemoryByName(const std::wstring& name) const = 0;

 protected:
  ~IFontMemoryProvider() = default;
};

namespace Wrappers {
// One shared reference to immutable table bytes; may be null.
using DataRef = std::shared_ptr<const std::vector<std::uint8_t>>;
}  // namespace Wrappers

// Reader of one character-map subtable.
class IFontCMapTable {
 public:
  virtual ~IFontCMapTable() = default;
  // One glyph id per UTF-16 code unit; 0 means no glyph.
  virtual std::vector<std::uint16_t> MapCharactersToGlyphsInFont(const std::uint16_t* units,
                                                                 unsigned long count) const = 0;
};

class IFontCMapTableFactory {
 public:
  // A reader for the (platform, encoding) subtable of a "cmap" table, or empty.
  virtual std::unique_ptr<IFontCMapTable> Create(const Wrappers::DataRef& cmap, unsigned short platformID,
                                                 unsigned short encodingID) const = 0;
  // The same for a FreeType face (borrowed for the call; may be null), whose
  // "cmap" table is fetched first.
  virtual std::unique_ptr<IFontCMapTable> Create(FT_FaceRec_* font, unsigned short platformID,
                                                 unsigned short encodingID) const = 0;
  virtual bool HasEncoding(const Wrappers::DataRef& cmap, unsigned short platformID,
                           unsigned short encodingID) const = 0;

 protected:
  ~IFontCMapTableFactory() = default;
};

#if defined(ORLO_FONT_SOURCE_BUILD)
#define ORLO_FONT_SOURCE_API __attribute__((visibility("default")))
#else
#define ORLO_FONT_SOURCE_API
#endif

extern "C" {
ORLO_FONT_SOURCE_API IFontSourceInfo* GetFontSourceInfo();
ORLO_FONT_SOURCE_API IFontMemoryProvider* GetFontMemoryProvider();
ORLO_FONT_SOURCE_API IFontCMapTableFactory* GetFontCMapTableFactory();
}

using GetFontSourceInfoFn = IFontSourceInfo* (*)();
using GetFontMemoryProviderFn = IFontMemoryProvider* (*)();
using GetFontCMapTableFactoryFn = IFontCMapTableFactory* (*)();
