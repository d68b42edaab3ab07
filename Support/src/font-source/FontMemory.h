// Font files of installed fonts: as installed, or rebuilt from their tables.
#pragma once

#include "support/FontSource.h"

#include "FaceCatalog.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AppleFontApi {

class IFontMemoryBase : public IFontMemory {
 public:
  virtual bool _IsValid() const = 0;
};

// The font file of one installed face, with the face it came from: the
// installed file itself for the only face of an sfnt file, else a file
// rebuilt from the face's tables (a face of a collection) or the program
// read whole (Type 1).
class FaceFontData final : public IFontMemoryBase {
 public:
  // The face is found by its PostScript name, else by its full name. Empty
  // when there is none, or when an sfnt face has no table list.
  // config null: the current fontconfig configuration.
  static std::unique_ptr<FaceFontData> CreateInstance(const std::string& psName, _FcConfig* config = nullptr);

  const void* Data() const override { return _IsValid() ? data_ : nullptr; }
  unsigned long Length() const override { return _IsValid() ? size_ : 0; }
  bool _IsValid() const override { return face_ != nullptr && data_ != nullptr && size_ != 0; }

  const FaceRecord& Face() const { return *face_; }

 private:
  // holder keeps the size bytes at data: a copy, or the file mapped.
  FaceFontData(std::unique_ptr<FaceRecord> face, std::shared_ptr<const void> holder, const void* data,
               std::size_t size)
      : face_(std::move(face)), holder_(std::move(holder)), data_(data), size_(size) {}
  std::unique_ptr<FaceRecord> face_;
  std::shared_ptr<const void> holder_;
  const void* data_;
  std::size_t size_;
};

class FontMemoryWithData final : public IFontMemoryBase {
 public:
  explicit FontMemoryWithData(std::unique_ptr<FaceFontData> data) : data_(std::move(data)) {}

  const void* Data() const override { return data_ ? data_->Data() : nullptr; }
  unsigned long Length() const override { return data_ ? data_->Length() : 0; }
  bool _IsValid() const override { return data_ != nullptr; }

 private:
  std::unique_ptr<FaceFontData> data_;
};

struct FontMemoryFactory {
  static std::unique_ptr<IFontMemory> CreateRawFontMemoryByName(const std::string& psName,
                                                                _FcConfig* config = nullptr);
};

class FontMemoryProvider final : public IFontMemoryProvider {
 public:
  explicit FontMemoryProvider(_FcConfig* config = nullptr) : config_(config) {}

  std::unique_ptr<IFontMemory> FontMemoryByName(const std::string& name) const override;
  std::unique_ptr<IFontMemory> FontMemoryByName(const std::wstring& name) const override;

 private:
  _FcConfig* config_;
};

// UTF-32 to UTF-8; raises std::range_error for a value that is no Unicode
// scalar value (a surrogate or above U+10FFFF).
std::string Utf32ToUtf8(const std::wstring& text);

}  // namespace AppleFontApi
