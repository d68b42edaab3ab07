#include "support-proxy/conv.h"

#include "service-common/so_result.h"

#include <cstring>

#include <boost/random/mersenne_twister.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace {

constexpr wchar_t kBadWide = L'?';
constexpr char kBadNarrow = '?';

bool IsScalar(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Decodes one UTF-8 sequence at p (n bytes left); 0 consumed on an invalid
// sequence. Overlong forms and surrogates are invalid.
size_t DecodeUtf8(const unsigned char* p, size_t n, uint32_t& cp) {
  const unsigned char b = p[0];
  size_t len;
  uint32_t min;
  if (b < 0x80) {
    cp = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || !IsScalar(cp)) return 0;
  return len;
}

// Skips the bytes of one malformed sequence: the lead byte and the
// continuation bytes that follow it.
size_t SkipInvalid(const unsigned char* p, size_t n) {
  size_t i = 1;
  while (i < n && i < 4 && (p[i] & 0xC0) == 0x80) ++i;
  return i;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads one character from wide text that may hold UTF-16 surrogate pairs;
// a lone surrogate or a value past U+10FFFF gives false.
bool NextWide(const wchar_t* s, size_t n, size_t& i, uint32_t& cp) {
  uint32_t c = static_cast<uint32_t>(s[i++]);
  if (c >= 0xD800 && c <= 0xDBFF && i < n) {
    const uint32_t lo = static_cast<uint32_t>(s[i]);
    if (lo >= 0xDC00 && lo <= 0xDFFF) {
      ++i;
      cp = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
      return true;
    }
  }
  cp = c;
  return IsScalar(c);
}

template <class Emit>
void WalkUtf8(const char* data, size_t length, Emit emit) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < length) {
    uint32_t cp;
    const size_t used = DecodeUtf8(p + i, length - i, cp);
    if (used == 0) {
      emit(static_cast<uint32_t>(kBadWide));
      i += SkipInvalid(p + i, length - i);
    } else {
      emit(cp);
      i += used;
    }
  }
}

std::string WideToUtf8(const wchar_t* data, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    uint32_t cp;
    if (NextWide(data, length, i, cp))
      AppendUtf8(out, cp);
    else
      out += kBadNarrow;
  }
  return out;
}

}  // namespace

extern "C" int SLConvertACPToUnicode_SDBased(const char* data, size_t length, __string_w_descriptor* out) {
  if (!data || length == 0 || !out) return SOResult::kInvalidArgument;
  std::wstring result;
  result.reserve(length);
  WalkUtf8(data, length, [&](uint32_t cp) { result += static_cast<wchar_t>(cp); });
  *out = std::move(result);
  return SOResult::kOk;
}

extern "C" int SLConvertUnicodeToACP_SDBased(const wchar_t* data, size_t length, __string_a_descriptor* out) {
  if (!data || length == 0 || !out) return SOResult::kInvalidArgument;
  *out = WideToUtf8(data, length);
  return SOResult::kOk;
}

extern "C" int SLConvertUTF8ToUTF16_SDBased(const char* data, size_t length, __string_w_descriptor* out) {
  if (!data || length == 0 || !out) return SOResult::kInvalidArgument;
  std::wstring result;
  result.reserve(length);
  WalkUtf8(data, length, [&](uint32_t cp) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      result += static_cast<wchar_t>(0xD800 + (cp >> 10));
      result += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      result += static_cast<wchar_t>(cp);
    }
  });
  *out = std::move(result);
  return SOResult::kOk;
}

extern "C" int SLConvertUTF16ToUTF8_SDBased(const wchar_t* data, size_t length, __string_a_descriptor* out) {
  if (!data || length == 0 || !out) return SOResult::kInvalidArgument;
  *out = WideToUtf8(data, length);
  return SOResult::kOk;
}

namespace conv::details {

a2w_conv::a2w_conv(const char* s, size_t length) {
  if (length == 0 && s) {
    length = strnlen(s, 65535);
    // A cut text ends on a whole UTF-8 sequence, never inside one.
    if (length == 65535 && s[length] != '\0')
      while (length > 0 && (static_cast<unsigned char>(s[length]) & 0xC0) == 0x80) --length;
  }
  _do_convert(&SLConvertACPToUnicode_SDBased, s, length);
}

a2w_conv::a2w_conv(const std::string& s) { _do_convert(&SLConvertACPToUnicode_SDBased, s.data(), s.size()); }

w2a_conv::w2a_conv(const std::wstring& s) { _do_convert(&SLConvertUnicodeToACP_SDBased, s.data(), s.size()); }

w2a_conv::w2a_conv(const wchar_t* s, size_t length) { _do_convert(&SLConvertUnicodeToACP_SDBased, s, length); }

utf2w_conv::utf2w_conv(const std::string& s) { _do_convert(&SLConvertUTF8ToUTF16_SDBased, s.data(), s.size()); }

w2utf_conv::w2utf_conv(const std::wstring& s) { _do_convert(&SLConvertUTF16ToUTF8_SDBased, s.data(), s.size()); }

}  // namespace conv::details

std::string SLGuid::_Generate() {
  boost::uuids::basic_random_generator<boost::mt19937> gen;
  return boost::uuids::to_string(gen());
}

std::wstring SLGuid::_GenerateW() {
  boost::uuids::basic_random_generator<boost::mt19937> gen;
  return boost::uuids::to_wstring(gen());
}
