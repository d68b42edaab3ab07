// Font files of installed fonts, rebuilt from their tables.
#pragma once

#include "support/FontSource.h"

#include "FaceCatalog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AppleFontApi {

class IFontMemoryBase : public IFontMemory {
 public:
  virtual bool _IsValid() const = 0;
};

// The rebuilt font file of one installed face, with the face it came from.
class FaceFontData final : public IFontMemoryBase {
 public:
  // The face is found by its PostScript name, else by its full name. Empty
  // when there is none, or when an sfnt face has no table list.
  // config null: the current fontconfig configuration.
  static std::unique_ptr<FaceFontData> CreateInstance(const std::string& psName, _FcConfig* config = nullptr);

  const void* Data() const override { return _IsValid() ? file_->data() : nullptr; }
  unsigned long Length() const override { return _IsValid() ? file_->size() : 0; }
  bool _IsValid() const override { return face_ != nullptr && file_ != nullptr && !file_->empty(); }

  const FaceRecord& Face() const { return *face_; }

 private:
  FaceFontData(std::unique_ptr<FaceRecord> face, std::unique_ptr<std::vector<std::uint8_t>> file)
      : face_(std::move(face)), file_(std::move(file)) {}
  std::unique_ptr<FaceRecord> face_;
  std::unique_ptr<std::vector<std::uint8_t>> file_;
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
