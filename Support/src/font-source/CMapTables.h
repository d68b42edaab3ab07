// Readers of the subtables of a "cmap" table (formats 0, 4, 6 and 12).
// Offsets, counts and array extents are checked against the table's size at
// creation: a subtable whose arrays do not lie inside the table gives no
// reader, and a glyph lookup that would leave the table gives glyph 0.
#pragma once

#include "support/FontSource.h"

#include "ByteReader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace AppleFontApi {

class _FontCMapTableBase : public IFontCMapTable {
 public:
  // Maps each code unit by itself.
  std::vector<std::uint16_t> MapCharactersToGlyphsInFont(const std::uint16_t* units,
                                                         unsigned long count) const override;

 protected:
  virtual std::uint16_t GlyphOfUnit(std::uint16_t unit) const = 0;

  // Keeps its own reference to the table so that the subtable stays valid.
  _FontCMapTableBase(Wrappers::DataRef data, std::size_t subtable)
      : data_(std::move(data)), table_(data_->data(), data_->size()), sub_(subtable) {}

  std::uint16_t U16(std::uint64_t offset) const { return table_.U16(sub_ + offset); }
  std::uint32_t U32(std::uint64_t offset) const { return table_.U32(sub_ + offset); }
  // Whether length bytes from offset (relative to the subtable) lie in the table.
  bool Fits(std::uint64_t offset, std::uint64_t length) const {
    return table_.Fits(sub_, 0) && table_.Fits(sub_ + offset, length);
  }

  Wrappers::DataRef data_;
  ByteReader table_;
  std::size_t sub_;
};

class FontCMapTableFormat0 final : public _FontCMapTableBase {
 public:
  static std::unique_ptr<IFontCMapTable> Make(const Wrappers::DataRef& data, std::size_t subtable);

 private:
  using _FontCMapTableBase::_FontCMapTableBase;
  std::uint16_t GlyphOfUnit(std::uint16_t unit) const override;
  std::uint16_t length_ = 0;
  std::uint16_t language_ = 0;
};

class FontCMapTableFormat4 final : public _FontCMapTableBase {
 public:
  static std::unique_ptr<IFontCMapTable> Make(const Wrappers::DataRef& data, std::size_t subtable);

 private:
  using _FontCMapTableBase::_FontCMapTableBase;
  std::uint16_t GlyphOfUnit(std::uint16_t unit) const override;
  unsigned segCount_ = 0;
  // Offsets from the start of the subtable.
  std::size_t endCodes_ = 0, startCodes_ = 0, deltas_ = 0, rangeOffsets_ = 0;
};

class FontCMapTableFormat6 final : public _FontCMapTableBase {
 public:
  static std::unique_ptr<IFontCMapTable> Make(const Wrappers::DataRef& data, std::size_t subtable);

 private:
  using _FontCMapTableBase::_FontCMapTableBase;
  std::uint16_t GlyphOfUnit(std::uint16_t unit) const override;
  std::uint16_t firstCode_ = 0;
  std::uint16_t entryCount_ = 0;
};

class FontCMapTableFormat12 final : public _FontCMapTableBase {
 public:
  static std::unique_ptr<IFontCMapTable> Make(const Wrappers::DataRef& data, std::size_t subtable);
  // Joins surrogate pairs into one code point.
  std::vector<std::uint16_t> MapCharactersToGlyphsInFont(const std::uint16_t* units,
                                                         unsigned long count) const override;

 private:
  using _FontCMapTableBase::_FontCMapTableBase;
  std::uint16_t GlyphOfUnit(std::uint16_t unit) const override { return Glyph(unit); }
  std::uint16_t Glyph(std::uint32_t codePoint) const;
  std::uint32_t numGroups_ = 0;
};

using CMapTableCreator = std::unique_ptr<IFontCMapTable> (*)(const Wrappers::DataRef& data,
                                                             const std::uint8_t* subtable);

template <class Reader>
std::unique_ptr<IFontCMapTable> _DefaultCreate(const Wrappers::DataRef& data, const std::uint8_t* subtable) {
  if (!data || subtable == nullptr) return nullptr;
  return Reader::Make(data, static_cast<std::size_t>(subtable - data->data()));
}

class FontCMapTableFactory final : public IFontCMapTableFactory {
 public:
  FontCMapTableFactory();
  ~FontCMapTableFactory() = default;

  std::unique_ptr<IFontCMapTable> Create(const Wrappers::DataRef& cmap, unsigned short platformID,
                                         unsigned short encodingID) const override;
  std::unique_ptr<IFontCMapTable> Create(FT_FaceRec_* font, unsigned short platformID,
                                         unsigned short encodingID) const override;
  bool HasEncoding(const Wrappers::DataRef& cmap, unsigned short platformID,
                   unsigned short encodingID) const override;

 private:
  std::map<std::uint16_t, CMapTableCreator> creators_;
};

}  // namespace AppleFontApi
