// Conversions between narrow and wide text. Wide strings hold one UTF-16 code
// unit per element; the platform code page is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale>
#include <string>

#include "filters/bytestreams/ByteString.h"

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

namespace EncodingConversion {
std::wstring Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::wstring& wide);
std::wstring AcpToWide(const std::string& narrow);
std::string WideToAcp(const std::wstring& wide);
}  // namespace EncodingConversion
