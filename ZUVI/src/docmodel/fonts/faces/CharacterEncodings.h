// Code-to-Unicode tables of character encodings and the glyph list, read
// from the "Encodings" folder of the resources on first use and kept for the
// life of the document model.
//
// Encoding table file: 6-byte records, a 32-bit little-endian code followed
// by a 16-bit little-endian Unicode value, no header. Glyph list file:
// records of a name, "=", a 16-bit big-endian value and one end byte.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

extern const wchar_t* const ENCODINGS_GROUP;

// Glyph names to 16-bit values over the bytes of a glyph list file: one
// record a name, sorted by name, each pointing into the bytes it was read
// from. A name given twice keeps its last value.
class GlyphNameList {
 public:
  GlyphNameList() = default;
  // data: whole records in the file's format; a cut last record is dropped.
  explicit GlyphNameList(std::string data);

  std::optional<std::uint16_t> Find(std::string_view name) const;
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }

 private:
  struct Record {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint16_t value;
  };
  std::string_view NameOf(const Record& r) const { return std::string_view(data_.data() + r.offset, r.length); }

  std::string data_;
  std::vector<Record> records_;
};

class CharacterEncodings {
 public:
  using Encoding = std::map<std::uint32_t, wchar_t>;
  using GlyphList = GlyphNameList;

  // resourcesDirectory: the folder that holds "Encodings".
  explicit CharacterEncodings(std::wstring resourcesDirectory);

  // The table of that name, read once; a missing file gives an empty table,
  // which is remembered. The reference stays valid while the object lives.
  const Encoding& GetEncoding(const std::wstring& name);
  // The glyph list; while it is empty (a missing file), every call tries the
  // file again.
  const GlyphList& GetAdobeSingleGlyphList();

  // A binary stream on resources / folder / file; a file that cannot be
  // opened gives a stream in the failed state.
  std::unique_ptr<std::istream> _OpenResourceStream(const std::wstring& folder, const std::wstring& file) const;

 private:
  std::mutex mutex_;
  std::unordered_map<std::wstring, Encoding> encodings_;
  GlyphList glyphList_;
  std::wstring resourcesDirectory_;
};

// Owner of the process-wide encodings cache.
class ResourceBundle {
 public:
  // Replaces the cache by a new one over the given resources folder.
  static void InitResourceBundle(const std::wstring& resourcesDirectory);
  static void DoneResourceBundle();
  // Empty before start-up and after shut-down.
  static std::shared_ptr<CharacterEncodings> GetEncodingMap();
};
