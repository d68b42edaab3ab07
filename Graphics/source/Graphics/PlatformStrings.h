#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace Graphics {

// UTF-8 of a wide string up to its first zero character; a character above
// U+10FFFF (or a surrogate) throws std::range_error.
std::string msl_w2a(const std::wstring& text);
std::string msl_w2a(const wchar_t* text);

namespace EncodingConversion {

struct AppleImpl {
    enum Result : int { Ok = 0, InvalidArgument = 3 };

    // Wide characters holding UTF-16 code units to UTF-8, and back. Malformed
    // text throws std::range_error and leaves the result untouched.
    static int Utf16ToUtf8(const wchar_t* source, size_t count, std::string* result);
    static int Utf8ToUtf16(const char* source, size_t count, std::wstring* result);
    // The platform code page is UTF-8: a character with no UTF-8 form
    // becomes "?", a malformed byte becomes '?'. Zero characters inside the
    // count are converted like any other.
    static int WideToAcp(const wchar_t* source, size_t count, std::string* result);
    static int AcpToWide(const char* source, size_t count, std::wstring* result);
};

}  // namespace EncodingConversion

// Platform string encodings.
struct PlatformEncoding {
    static constexpr uint32_t UTF8 = 0x08000100u;
    static constexpr uint32_t UTF32LE = 0x1C000100u;
    static constexpr uint32_t UTF32BE = 0x18000100u;
};

// The platform's immutable string object: Unicode text, with its UTF-8 form
// directly available when it was made from UTF-8.
class PlatformString {
public:
    explicit PlatformString(std::u32string text, bool keepUtf8 = false);
    const std::u32string& GetText() const { return text; }
    // Null when the text is not held in that encoding.
    const char* GetCStringPtr(uint32_t encoding) const;
    // False when the encoding is unknown or the text has no form in it.
    bool GetString(uint32_t encoding, std::string* out) const;

private:
    std::u32string text;
    std::string utf8;
    bool hasUtf8 = false;
};

using PlatformStringRef = std::shared_ptr<const PlatformString>;

// A platform encoding for wide strings, or none.
class _WideEncoding {
public:
    explicit _WideEncoding(const uint32_t* value) : value(value ? new uint32_t(*value) : nullptr) {}
    ~_WideEncoding() { delete value; }
    _WideEncoding(const _WideEncoding&) = delete;
    _WideEncoding& operator=(const _WideEncoding&) = delete;

    uint32_t Value() const { return value ? *value : 0; }
    explicit operator bool() const { return value != nullptr; }

    static const _WideEncoding& ForCFString();
    static const _WideEncoding& ForNSString();
    // Fixed at first use: 1 little-endian, 2 big-endian.
    static int ByteOrder();

private:
    uint32_t* value;
};

struct CFStringCnv {
    class Exception : public std::runtime_error {
    public:
        explicit Exception(const std::string& text)
            : std::runtime_error(text.empty() ? "CFStringCnv.Exception" : "CFStringCnv.Exception - " + text) {}
    };

    static std::string ToStdString(const PlatformStringRef& s, uint32_t encoding);
    static std::string ToStdString(const PlatformStringRef& s) { return ToStdString(s, PlatformEncoding::UTF8); }
    static PlatformStringRef FromStdWideString(const std::wstring& w);
    // Null when the text is not UTF-8.
    static PlatformStringRef FromStdString(const std::string& s);
    // The one empty string.
    static const PlatformStringRef& EmptyString();
};

}  // namespace Graphics
