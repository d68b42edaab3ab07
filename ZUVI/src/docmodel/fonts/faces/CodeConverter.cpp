/*
 * Picks a converter from a FreeType charmap's encoding: a Unicode charmap gets the identity
 * converter, and the other supported encodings get a lookup in a named table from the shared
 * encodings cache.
 */
#include "fonts/faces/CodeConverter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

wchar_t MapCodeConverter::Convert(unsigned long code) const {
  // Where unsigned long has 64 bits, a larger code must not reach the cast: 0x100000041 would be
  // looked up as 0x41.
  if (table_ != nullptr && code <= 0xFFFFFFFFul) {
    auto it = table_->find(static_cast<std::uint32_t>(code));
    if (it != table_->end()) return it->second;
  }
  return static_cast<wchar_t>(code);
}

std::shared_ptr<CodeConverter> CodeConverter::Create(const FT_CharMapRec_* charmap) {
  const wchar_t* table = nullptr;
  switch (charmap->encoding) {
    case FT_ENCODING_UNICODE:
      return std::make_shared<IdentityCodeConverter>();
    case FT_ENCODING_MS_SYMBOL: table = L"MSSymbolEncoding"; break;
    case FT_ENCODING_SJIS: table = L"SJISEncoding"; break;
    case FT_ENCODING_PRC: table = L"GB2312Encoding"; break;
    case FT_ENCODING_BIG5: table = L"Big5Encoding"; break;
    case FT_ENCODING_WANSUNG: table = L"WansungEncoding"; break;
    case FT_ENCODING_JOHAB: table = L"JohabEncoding"; break;
    case FT_ENCODING_ADOBE_STANDARD: table = L"AdobeStandardEncoding"; break;
    case FT_ENCODING_ADOBE_EXPERT: table = L"AdobeExpertEncoding"; break;
    case FT_ENCODING_ADOBE_CUSTOM:
    case FT_ENCODING_ADOBE_LATIN_1: table = L"AdobeLatin1Encoding"; break;
    case FT_ENCODING_APPLE_ROMAN: table = L"AppleRomanEncoding"; break;
    default:
      throw std::runtime_error("bad font encoding");
  }
  // A table name is set by now, since the default case throws. A table whose file is missing is
  // empty, so its codes pass unchanged too.
  auto encodings = ResourceBundle::GetEncodingMap();
  // Without the cache (before start-up) codes pass unchanged.
  return std::make_shared<MapCodeConverter>(encodings ? &encodings->GetEncoding(table) : nullptr);
}
