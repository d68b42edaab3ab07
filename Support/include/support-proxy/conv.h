// Conversions between narrow and wide text. Narrow text in the platform's
// code page is UTF-8; wide text is 32-bit characters. The conversion itself is
// done by the exported C entries below, so every module converts the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "service-common/so_result.h"

using __string_w_descriptor = std::wstring;
using __string_a_descriptor = std::string;

// Default visibility, so that the libraries that publish these entry points
// (the providers, the document model) can list them among their exports;
// every other module keeps them local through its export list.
#ifndef SL_CLIENT_EXPORT
#define SL_CLIENT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Code page (UTF-8) to wide characters; an invalid sequence becomes '?'.
SL_CLIENT_EXPORT int SLConvertACPToUnicode_SDBased(const char* data, size_t length, __string_w_descriptor* out);
// Wide characters to the code page; a character with no narrow form becomes '?'.
SL_CLIENT_EXPORT int SLConvertUnicodeToACP_SDBased(const wchar_t* data, size_t length, __string_a_descriptor* out);
// UTF-8 to wide text holding UTF-16 code units, one per element.
SL_CLIENT_EXPORT int SLConvertUTF8ToUTF16_SDBased(const char* data, size_t length, __string_w_descriptor* out);
// Wide text holding UTF-16 code units to UTF-8.
SL_CLIENT_EXPORT int SLConvertUTF16ToUTF8_SDBased(const wchar_t* data, size_t length, __string_a_descriptor* out);
}

namespace conv::details {

template <class From, class To>
struct string_conversion_traits {
  using source_char = From;
  using target_string = std::basic_string<To>;
  using function = int (*)(const From*, size_t, target_string*);
};

template <class From, class To, class Traits = string_conversion_traits<From, To>>
class string_conversion_buffer {
 public:
  using target_string = typename Traits::target_string;

  // The result; an empty or failed conversion reads as empty text.
  const target_string& str() const { return result_.empty() ? Empty() : result_; }

 protected:
  int _do_convert(typename Traits::function fn, const From* src, size_t length) {
    if (!fn) return SOResult::kInvalidArgument;
    if (!src || length == 0) return SOResult::kOk;
    target_string tmp;
    const int rc = fn(src, length, &tmp);
    if (rc != SOResult::kOk) return rc;
    result_ = std::move(tmp);
    return SOResult::kOk;
  }

 private:
  static const target_string& Empty() {
    static const target_string empty;
    return empty;
  }
  target_string result_;
};

class a2w_conv : public string_conversion_buffer<char, wchar_t> {
 public:
  // A length of 0 means zero-terminated: at most 65535 bytes are taken.
  a2w_conv(const char* s, size_t length);
  explicit a2w_conv(const std::string& s);
};

class w2a_conv : public string_conversion_buffer<wchar_t, char> {
 public:
  explicit w2a_conv(const std::wstring& s);
  w2a_conv(const wchar_t* s, size_t length);
};

class utf2w_conv : public string_conversion_buffer<char, wchar_t> {
 public:
  explicit utf2w_conv(const std::string& s);
};

class w2utf_conv : public string_conversion_buffer<wchar_t, char> {
 public:
  explicit w2utf_conv(const std::wstring& s);
};

}  // namespace conv::details

namespace conv {
// Shorthands for the common one-expression use.
inline std::wstring a2w(const std::string& s) { return details::a2w_conv(s).str(); }
inline std::string w2a(const std::wstring& s) { return details::w2a_conv(s).str(); }

// Paths and wide text meet through UTF-8, the file names' encoding. The
// standard library's own wide conversions of a path (path::wstring(), a path
// made from a wide string) go through the "C" locale and throw for every
// name outside ASCII.
inline std::wstring PathToWide(const std::filesystem::path& p) { return details::utf2w_conv(p.string()).str(); }
inline std::filesystem::path WideToPath(const std::wstring& w) {
  return std::filesystem::path(details::w2utf_conv(w).str());
}
}  // namespace conv

// Random GUID texts (version 4): 36 lower-case characters in groups 8-4-4-4-12.
class SLGuid {
 public:
  static std::string _Generate();
  static std::wstring _GenerateW();
};
