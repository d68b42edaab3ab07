/*
 * Converts between byte strings and wide strings. The locale forms work one element at a time, so
 * the result is as long as the input; the UTF-16BE forms all end in the one taking a pointer and a
 * length; the rest, with the names in EncodingConversion, return what the conv classes produce.
 */
#include "util/TextConversion.h"

#include "support-proxy/conv.h"

std::wstring ToWideString(const std::string& narrow, const std::locale& loc) {
  // widen writes one wide character for each byte, so the size is known beforehand; a two-byte
  // UTF-8 character becomes two elements.
  std::wstring out(narrow.size(), L'\0');
  if (!narrow.empty())
    std::use_facet<std::ctype<wchar_t>>(loc).widen(narrow.data(), narrow.data() + narrow.size(),
                                                   out.data());
  return out;
}

std::string ToMultiByteString(const std::wstring& wide, char def, const std::locale& loc) {
  std::string out(wide.size(), '\0');
  if (!wide.empty())
    std::use_facet<std::ctype<wchar_t>>(loc).narrow(wide.data(), wide.data() + wide.size(), def,
                                                    out.data());
  return out;
}

std::wstring UTF16BEToWideString(const uint8_t* data, size_t length) {
  std::wstring out;
  // Rounded up to count an odd last byte: 5 bytes make 3 elements.
  out.reserve((length + 1) / 2);
  for (size_t i = 0; i < length; i += 2) {
    const unsigned hi = data[i];
    // A missing low byte reads as 0, so a lone 0x41 gives 0x4100.
    const unsigned lo = i + 1 < length ? data[i + 1] : 0u;
    out.push_back(wchar_t((hi << 8) | lo));
  }
  return out;
}

std::wstring UTF16BEToWideString(const std::string& bytes) {
  return UTF16BEToWideString(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::wstring UTF16BEToWideString(const Core::ByteString& bytes) {
  return UTF16BEToWideString(bytes.data(), bytes.size());
}

std::wstring Utf8ToWideChar(const std::string& utf8) { return conv::details::utf2w_conv(utf8).str(); }
std::string WideCharToUtf8(const std::wstring& wide) { return conv::details::w2utf_conv(wide).str(); }
std::wstring MultiByteToWideCharWrapper(const std::string& narrow) {
  return conv::details::a2w_conv(narrow).str();
}
std::string WideCharToMultiByteWrapper(const std::wstring& wide) {
  return conv::details::w2a_conv(wide).str();
}

namespace EncodingConversion {
std::wstring Utf8ToUtf16(const std::string& utf8) { return Utf8ToWideChar(utf8); }
std::string Utf16ToUtf8(const std::wstring& wide) { return WideCharToUtf8(wide); }
std::wstring AcpToWide(const std::string& narrow) { return MultiByteToWideCharWrapper(narrow); }
std::string WideToAcp(const std::wstring& wide) { return WideCharToMultiByteWrapper(wide); }
}  // namespace EncodingConversion
