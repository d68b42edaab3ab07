// Converters from the character codes of one FreeType charmap to Unicode.
#pragma once

#include <map>
#include <memory>

#include "fonts/faces/CharacterEncodings.h"

struct FT_CharMapRec_;

class CodeConverter {
 public:
  virtual ~CodeConverter() = default;
  virtual wchar_t Convert(unsigned long code) const = 0;

  // The converter for the charmap's encoding; std::runtime_error "bad font
  // encoding" for an encoding without one. Tables come from the process-wide
  // encodings cache, which must outlive the converter.
  static std::shared_ptr<CodeConverter> Create(const FT_CharMapRec_* charmap);
};

class IdentityCodeConverter : public CodeConverter {
 public:
  wchar_t Convert(unsigned long code) const override { return static_cast<wchar_t>(code); }
};

class MapCodeConverter : public CodeConverter {
 public:
  explicit MapCodeConverter(const CharacterEncodings::Encoding* table) : table_(table) {}
  // The table's value, or the code itself when the table has none.
  wchar_t Convert(unsigned long code) const override;

 private:
  const CharacterEncodings::Encoding* table_;
};
