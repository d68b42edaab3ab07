// Text conversions of the platform layer.
#include "PlatformStrings.h"

#include <gtest/gtest.h>

using namespace Graphics;
using Conv = EncodingConversion::AppleImpl;

TEST(PlatformStrings, WideToUtf8StopsAtAZeroCharacter) {
    // The explicit length 5 puts the embedded zero inside the string object; a plain literal would
    // already end there and the conversion's own stop would go untested.
    EXPECT_EQ(msl_w2a(std::wstring(L"ab\0cd", 5)), "ab");
    // Each wchar_t holds a whole code point here, so U+1D11E is a single element and comes out as
    // four bytes, while U+00FC takes two.
    EXPECT_EQ(msl_w2a(L"a\u00FC\U0001D11E"), "a\xC3\xBC\xF0\x9D\x84\x9E");
    EXPECT_EQ(msl_w2a(static_cast<const wchar_t*>(nullptr)), "");
    // 0x110000 is one past the last Unicode code point, U+10FFFF.
    EXPECT_THROW(msl_w2a(std::wstring(1, wchar_t(0x110000))), std::range_error);
}

TEST(PlatformStrings, DescriptorConversions) {
    std::string a = "kept";
    std::wstring w = L"kept";
    // Although wchar_t is wider, these calls treat each element as one UTF-16 unit. The pair
    // combines to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, the four bytes F0 9F 98 80 expected
    // below.
    const wchar_t pair[] = {0xD83D, 0xDE00};
    EXPECT_EQ(Conv::Utf16ToUtf8(pair, 0, &a), Conv::InvalidArgument);
    EXPECT_EQ(a, "kept");
    EXPECT_EQ(Conv::Utf16ToUtf8(nullptr, 2, &a), Conv::InvalidArgument);
    EXPECT_EQ(Conv::Utf16ToUtf8(pair, 2, nullptr), Conv::InvalidArgument);
    EXPECT_EQ(Conv::Utf8ToUtf16("x", 0, &w), Conv::InvalidArgument);
    EXPECT_EQ(w, L"kept");

    ASSERT_EQ(Conv::Utf16ToUtf8(pair, 2, &a), Conv::Ok);
    EXPECT_EQ(a, "\xF0\x9F\x98\x80");
    ASSERT_EQ(Conv::Utf8ToUtf16("\xF0\x9F\x98\x80z", 5, &w), Conv::Ok);
    EXPECT_EQ(w, (std::wstring{wchar_t(0xD83D), wchar_t(0xDE00), L'z'}));

    // Malformed text throws and leaves the result alone.
    a = "kept";
    const wchar_t lone[] = {L'a', 0xDC00};
    EXPECT_THROW(Conv::Utf16ToUtf8(lone, 2, &a), std::range_error);
    EXPECT_EQ(a, "kept");
    // In order: an overlong form of '/', a three-byte sequence cut short, an encoded surrogate
    // (U+D800), a value past U+10FFFF, and a byte that can never occur in UTF-8.
    for (const std::string& bad : {std::string("\xC0\xAF"), std::string("\xE2\x82"), std::string("\xED\xA0\x80"),
                                  std::string("\xF4\x90\x80\x80"), std::string("\xFF")}) {
        w = L"kept";
        EXPECT_THROW(Conv::Utf8ToUtf16(bad.data(), bad.size(), &w), std::range_error) << bad.size();
        EXPECT_EQ(w, L"kept");
    }
}

TEST(PlatformStrings, CodePageIsUtf8) {
    std::string a;
    const wchar_t text[] = {L'a', 0, 0x20AC, 0xD800, 0x110000};
    ASSERT_EQ(Conv::WideToAcp(text, 5, &a), Conv::Ok);
    // Unlike msl_w2a, this conversion keeps the zero and goes on. The surrogate and the
    // out-of-range value each become '?' instead of throwing, so the length is 1 + 1 + 3 + 1 + 1 =
    // 7.
    EXPECT_EQ(a, std::string("a\0\xE2\x82\xAC??", 7));
    std::wstring w;
    ASSERT_EQ(Conv::AcpToWide("a\0\xE2\x82\xAC\xFF", 6, &w), Conv::Ok);
    EXPECT_EQ(w, (std::wstring{L'a', 0, wchar_t(0x20AC), L'?'}));
}

TEST(PlatformStrings, PlatformStringObjects) {
    EXPECT_EQ(_WideEncoding::ByteOrder(), 1);
    ASSERT_TRUE(_WideEncoding::ForCFString());
    EXPECT_EQ(_WideEncoding::ForCFString().Value(), 0x1C000100u);
    EXPECT_EQ(_WideEncoding::ForNSString().Value(), 0x9C000100u);
    EXPECT_FALSE(_WideEncoding(nullptr));

    EXPECT_EQ(CFStringCnv::FromStdWideString(L""), CFStringCnv::EmptyString());
    auto s = CFStringCnv::FromStdWideString(L"gr\u00FC\u00DFe");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetCStringPtr(PlatformEncoding::UTF8), nullptr) << "not held as UTF-8";
    const std::string text = CFStringCnv::ToStdString(s);
    // The literal is split before "e" because e is a hex digit and would otherwise be read as part
    // of the \x9F escape.
    EXPECT_EQ(text, "gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(text.size(), 7u) << "no trailing zero bytes";
    EXPECT_EQ(CFStringCnv::ToStdString(CFStringCnv::FromStdString("abc")), "abc");
    EXPECT_EQ(CFStringCnv::ToStdString(CFStringCnv::EmptyString()), "");
    EXPECT_EQ(CFStringCnv::FromStdString("\xFF"), nullptr);
    EXPECT_EQ(CFStringCnv::ToStdString(CFStringCnv::FromStdString(std::string("ab\0cd", 5))), "ab");
    try {
        CFStringCnv::ToStdString(s, 0x12345678u);
        ADD_FAILURE();
    } catch (const CFStringCnv::Exception& e) {
        EXPECT_STREQ(e.what(), "CFStringCnv.Exception - conversion failed");
    }
    // A lone surrogate has no UTF-8 form.
    EXPECT_THROW(CFStringCnv::ToStdString(CFStringCnv::FromStdWideString(std::wstring(1, wchar_t(0xD800)))),
                 CFStringCnv::Exception);
}
