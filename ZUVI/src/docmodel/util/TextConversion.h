// Conversions between narrow and wide text. Wide strings hold one UTF-16 code
// unit per element; the platform code page is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale>
#include <string>

#include "util/ByteString.h"

// Byte by byte through the locale's character-type facet.
std::wstring ToWideString(const std::string& narrow, const std::locale& loc = std::locale());
// Element by element through the same facet; elements without a narrow form
// become def.
std::string ToMultiByteString(const std::wstring& wide, char def = '?',
                              const std::locale& loc = std::locale());

// Two bytes, high byte first, per element; surrogate pairs stay two elements.
// An odd last byte is the high byte of a last element.
std::wstring UTF16BEToWideString(const uint8_t* data, size_t length);
std::wstring UTF16BEToWideString(const std::string& bytes);
std::wstring UTF16BEToWideString(const Core::ByteString& bytes);

std::wstring Utf8ToWideChar(const std::string& utf8);
std::string WideCharToUtf8(const std::wstring& wide);
// The platform code page.
std::wstring MultiByteToWideCharWrapper(const std::string& narrow);
std::string WideCharToMultiByteWrapper(const std::wstring& wide);

// Characters and UTF-16 units. A character outside the Basic Multilingual
// Plane is one wchar_t where it stands alone (a glyph's Unicode value) and two
// units, a surrogate pair, inside a wide string.

// The character at text[at], moving at past it (past both units of a pair).
// A lone surrogate stays the unit it is.
inline wchar_t NextCharacter(const std::wstring& text, size_t& at) {
  const uint32_t high = uint32_t(text[at++]);
  if (high >= 0xD800 && high <= 0xDBFF && at < text.size()) {
    const uint32_t low = uint32_t(text[at]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++at;
      return wchar_t(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
    }
  }
  return wchar_t(high);
}

// The character that starts text; 0 for empty text.
inline wchar_t FirstCharacter(const std::wstring& text) {
  size_t at = 0;
  return text.empty() ? 0 : NextCharacter(text, at);
}

// Appends a character as UTF-16 units.
inline void AppendCharacter(std::wstring& text, wchar_t character) {
  const uint32_t c = uint32_t(character);
  if (c > 0xFFFF && c <= 0x10FFFF) {
    text.push_back(wchar_t(0xD800 + ((c - 0x10000) >> 10)));
    text.push_back(wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    text.push_back(character);
  }
}

// The UTF-16 units of a character.
inline std::wstring CharacterUnits(wchar_t character) {
  std::wstring text;
  AppendCharacter(text, character);
  return text;
}

namespace EncodingConversion {
std::wstring Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::wstring& wide);
std::wstring AcpToWide(const std::string& narrow);
std::string WideToAcp(const std::wstring& wide);
}  // namespace EncodingConversion
