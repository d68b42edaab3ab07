/*
 * Converts text between UTF-8, wide strings, 32-bit code points and the shared platform string
 * object. DecodeUtf8 does the UTF-8 reading and AppendUtf8 the writing, but the callers differ in
 * how they fail: some throw std::range_error, some put '?' in place of the bad unit, and others
 * return false, null or raise CFStringCnv::Exception. Functions with an output pointer build a
 * local string and move it out only when it is complete, so a failure leaves the caller's value as
 * it was. A PlatformString may hold its UTF-8 form from construction on, and ToStdString takes
 * that form before it tries to encode.
 */
#include "PlatformStrings.h"

#include "Graphics/Utf8.h"

#include <cstring>
#include <mutex>

namespace Graphics {

namespace {

// One scalar value from UTF-8 at s[i]; advances i. False, with i past the
// first byte only, for a malformed, overlong or truncated sequence.
bool DecodeUtf8(const unsigned char* s, size_t n, size_t& i, uint32_t& c) {
    // Needs i < n on entry, which the loops of the callers ensure.
    const unsigned char b = s[i];
    int extra;
    uint32_t min;
    if (b < 0x80) {
        c = b;
        ++i;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, min = 0x80, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, min = 0x800, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, min = 0x10000, c = b & 0x07;
    } else {
        ++i;
        return false;
    }
    // n - i counts the lead byte too, so a three-byte form with only two bytes left (2 <= 2) is
    // truncated. The test must come before the loop, which reads up to s[i + extra].
    if (n - i <= size_t(extra)) {
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is read again as
            // a start of its own: E2 41 42 comes out of AcpToWide as "?AB".
            ++i;
            return false;
        }
        // Six bits join per byte: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. The scalar test catches
    // encoded surrogates and four-byte values past U+10FFFF.
    if (c < min || !IsUnicodeScalar(c)) {
        ++i;
        return false;
    }
    i += size_t(extra) + 1;
    return true;
}

}  // namespace

std::string msl_w2a(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        if (c == 0)
            break;
        // Surrogate pairs are not joined here, so even a well-formed pair throws; Utf16ToUtf8 is
        // the one that joins them.
        if (!IsUnicodeScalar(c))
            throw std::range_error("wstring_convert::to_bytes");
        AppendUtf8(c, out);
    }
    return out;
}

std::string msl_w2a(const wchar_t* text) { return text ? msl_w2a(std::wstring(text)) : std::string(); }

namespace EncodingConversion {

int AppleImpl::Utf16ToUtf8(const wchar_t* source, size_t count, std::string* result) {
    // An empty input is an invalid argument, not an empty result; the other three converters
    // answer the same way.
    if (!source || count == 0 || !result)
        return InvalidArgument;
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = static_cast<uint32_t>(source[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            const uint32_t low = static_cast<uint32_t>(source[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i below
                // steps over the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // A lone surrogate, or past U+10FFFF.
        if (!IsUnicodeScalar(c))
            throw std::range_error("wstring_convert::to_bytes");
        AppendUtf8(c, out);
    }
    *result = std::move(out);
    return Ok;
}

int AppleImpl::Utf8ToUtf16(const char* source, size_t count, std::wstring* result) {
    if (!source || count == 0 || !result)
        return InvalidArgument;
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    std::wstring out;
    for (size_t i = 0; i < count;) {
        uint32_t c;
        if (!DecodeUtf8(s, count, i, c))
            throw std::range_error("wstring_convert::from_bytes");
        if (c >= 0x10000) {
            // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D
            // and lower ten bits 0x200 give DE00.
            out += wchar_t(0xD800 + ((c - 0x10000) >> 10));
            out += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += wchar_t(c);
        }
    }
    *result = std::move(out);
    return Ok;
}

int AppleImpl::WideToAcp(const wchar_t* source, size_t count, std::string* result) {
    if (!source || count == 0 || !result)
        return InvalidArgument;
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = static_cast<uint32_t>(source[i]);
        // Each wide character stands alone here, so a surrogate pair becomes two question marks.
        if (IsUnicodeScalar(c))
            AppendUtf8(c, out);
        else
            out += '?';
    }
    *result = std::move(out);
    return Ok;
}

int AppleImpl::AcpToWide(const char* source, size_t count, std::wstring* result) {
    if (!source || count == 0 || !result)
        return InvalidArgument;
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    std::wstring out;
    for (size_t i = 0; i < count;) {
        uint32_t c;
        // One wide character per scalar, also above U+FFFF, where Utf8ToUtf16 writes two. c is
        // read only after a successful decode, since a failed one may leave it unset.
        out += DecodeUtf8(s, count, i, c) ? wchar_t(c) : L'?';
    }
    *result = std::move(out);
    return Ok;
}

}  // namespace EncodingConversion

// ------------------------------------------------------- PlatformString

PlatformString::PlatformString(std::u32string t, bool keepUtf8) : text(std::move(t)) {
    if (keepUtf8) {
        // Text with a surrogate in it has no UTF-8 form; hasUtf8 then stays false and
        // GetCStringPtr gives null.
        hasUtf8 = GetString(PlatformEncoding::UTF8, &utf8);
    }
}

const char* PlatformString::GetCStringPtr(uint32_t encoding) const {
    // The pointer is into this object and lives no longer than it does.
    return encoding == PlatformEncoding::UTF8 && hasUtf8 ? utf8.c_str() : nullptr;
}

bool PlatformString::GetString(uint32_t encoding, std::string* out) const {
    std::string s;
    if (encoding == PlatformEncoding::UTF8) {
        for (char32_t c : text) {
            if (!IsUnicodeScalar(c))
                return false;
            AppendUtf8(c, s);
        }
    } else if (encoding == PlatformEncoding::UTF32LE || encoding == PlatformEncoding::UTF32BE) {
        for (char32_t c : text)
            for (int k = 0; k < 4; ++k) {
                // U+20AC is written AC 20 00 00 in little-endian order and 00 00 20 AC in
                // big-endian. Unlike the UTF-8 branch, this one does not check for scalar values.
                const int shift = encoding == PlatformEncoding::UTF32LE ? 8 * k : 8 * (3 - k);
                s += char((uint32_t(c) >> shift) & 0xFF);
            }
    } else {
        return false;
    }
    *out = std::move(s);
    return true;
}

// --------------------------------------------------------- _WideEncoding

int _WideEncoding::ByteOrder() {
    static const int order = [] {
        const uint16_t probe = 1;
        uint8_t first;
        std::memcpy(&first, &probe, 1);
        return first == 1 ? 1 : 2;
    }();
    return order;
}

const _WideEncoding& _WideEncoding::ForCFString() {
    static const _WideEncoding encoding([] {
        // Static because the lambda returns their address, and _WideEncoding copies the value only
        // after the lambda has ended.
        static const uint32_t le = 0x1C000100u, be = 0x18000100u;
        return ByteOrder() == 1 ? &le : ByteOrder() == 2 ? &be : nullptr;
    }());
    return encoding;
}

const _WideEncoding& _WideEncoding::ForNSString() {
    static const _WideEncoding encoding([] {
        // The ForCFString values with the top bit set as well.
        static const uint32_t le = 0x9C000100u, be = 0x98000100u;
        return ByteOrder() == 1 ? &le : ByteOrder() == 2 ? &be : nullptr;
    }());
    return encoding;
}

// ------------------------------------------------------------ CFStringCnv

const PlatformStringRef& CFStringCnv::EmptyString() {
    // Made with its UTF-8 form, so GetCStringPtr answers with "" instead of null.
    static const PlatformStringRef empty = std::make_shared<PlatformString>(std::u32string(), true);
    return empty;
}

std::string CFStringCnv::ToStdString(const PlatformStringRef& s, uint32_t encoding) {
    if (!s)
        throw Exception("conversion failed");
    if (const char* direct = s->GetCStringPtr(encoding))
        return std::string(direct);
    // Comes before GetString, so empty text gives an empty string even for an encoding GetString
    // would refuse.
    if (s->GetText().empty())
        return std::string();
    std::string out;
    if (!s->GetString(encoding, &out))
        throw Exception("conversion failed");
    // The text up to its first zero byte, as a C string would give it.
    const size_t zero = out.find('\0');
    if (zero != std::string::npos)
        out.resize(zero);
    return out;
}

PlatformStringRef CFStringCnv::FromStdWideString(const std::wstring& w) {
    // Tested before the empty case, so without a wide encoding even an empty string throws.
    if (!_WideEncoding::ForCFString())
        throw Exception("conversion failed");
    if (w.empty())
        return EmptyString();
    std::u32string text;
    text.reserve(w.size());
    for (wchar_t c : w)
        text += char32_t(static_cast<uint32_t>(c));
    // Characters are stored unchecked and no UTF-8 is kept: a surrogate is accepted here and fails
    // only when ToStdString asks for UTF-8.
    return std::make_shared<PlatformString>(std::move(text));
}

PlatformStringRef CFStringCnv::FromStdString(const std::string& s) {
    // Read as a zero-terminated C string.
    const size_t n = std::strlen(s.c_str());
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.c_str());
    std::u32string text;
    for (size_t i = 0; i < n;) {
        uint32_t c;
        if (!DecodeUtf8(bytes, n, i, c))
            return nullptr;
        text += char32_t(c);
    }
    // Everything decoded above is a scalar value, so the UTF-8 form can be built again and kept.
    return std::make_shared<PlatformString>(std::move(text), true);
}

}  // namespace Graphics
