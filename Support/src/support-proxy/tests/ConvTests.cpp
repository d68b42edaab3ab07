/*
 * These tests pin down how text is converted between narrow UTF-8 and wide strings, and what form
 * generated GUIDs take. Most cases go through the converter objects and read the result with
 * str(), while one calls the exported functions directly to check their return codes and what they
 * leave in the destination.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support-proxy/conv.h"

namespace {

using conv::details::a2w_conv;
using conv::details::utf2w_conv;
using conv::details::w2a_conv;
using conv::details::w2utf_conv;

TEST(Conversion, NarrowToWideAndBack) {
  struct Case {
    std::string narrow;
    std::wstring wide;
  };
  // The cases cover sequences of one to four bytes. The four-byte one expects the single wide
  // value 0x1D11E, so it relies on a wchar_t of 32 bits.
  const Case cases[] = {
      {"abc", L"abc"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xF0\x9D\x84\x9E", std::wstring(1, static_cast<wchar_t>(0x1D11E))},
      {"/home/\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", L"/home/\u043F\u0430\u043F\u043A\u0430"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a2w_conv(c.narrow).str(), c.wide) << c.narrow;
    EXPECT_EQ(w2a_conv(c.wide).str(), c.narrow) << c.narrow;
  }
}

TEST(Conversion, InvalidInputAndUnrepresentableCharactersBecomeQuestionMarks) {
  // Invalid UTF-8: a stray continuation byte, a truncated sequence, an
  // overlong form and an encoded surrogate.
  EXPECT_EQ(a2w_conv(std::string("a\x80" "b")).str(), L"a?b");
  // Both bytes of the truncated sequence collapse into one question mark, not one for each byte.
  EXPECT_EQ(a2w_conv(std::string("a\xE2\x82")).str(), L"a?");
  EXPECT_EQ(a2w_conv(std::string("\xC0\xAF")).str(), L"?");
  EXPECT_EQ(a2w_conv(std::string("\xED\xA0\x80")).str(), L"?");
  // Wide values with no character: a lone surrogate and one past U+10FFFF.
  EXPECT_EQ(w2a_conv(std::wstring{L'x', static_cast<wchar_t>(0xD800), L'y'}).str(), "x?y");
  EXPECT_EQ(w2a_conv(std::wstring(1, static_cast<wchar_t>(0x110000))).str(), "?");
}

TEST(Conversion, ZeroTerminatedInputIsCutAt65535BytesOnASequenceBoundary) {
  EXPECT_TRUE(a2w_conv(nullptr, 0).str().empty());
  const std::string ascii(70000, 'a');
  // A length of 0 means the input runs to its terminator, and 70000 characters come back as 65535.
  EXPECT_EQ(a2w_conv(ascii.c_str(), 0).str().size(), 65535u);
  // A two-byte character straddling the cut is dropped whole, never halved.
  std::string straddle(65534, 'a');
  // The lead byte C3 is byte 65535 and A9 is byte 65536, so a plain cut would leave C3 alone and
  // yield a question mark.
  straddle += "\xC3\xA9tail";
  const std::wstring w = a2w_conv(straddle.c_str(), 0).str();
  EXPECT_EQ(w.size(), 65534u);
  EXPECT_EQ(w.find(L'?'), std::wstring::npos);
}

TEST(Conversion, ExportedEntriesRefuseMissingArguments) {
  // The initial text shows that a refused call, which returns 3, leaves the destination untouched.
  std::wstring w = L"keep";
  std::string a = "keep";
  EXPECT_EQ(SLConvertACPToUnicode_SDBased(nullptr, 3, &w), 3);
  EXPECT_EQ(SLConvertACPToUnicode_SDBased("abc", 0, &w), 3);
  EXPECT_EQ(SLConvertACPToUnicode_SDBased("abc", 3, nullptr), 3);
  EXPECT_EQ(SLConvertUnicodeToACP_SDBased(nullptr, 3, &a), 3);
  EXPECT_EQ(SLConvertUnicodeToACP_SDBased(L"abc", 0, &a), 3);
  EXPECT_EQ(SLConvertUTF8ToUTF16_SDBased("abc", 3, nullptr), 3);
  EXPECT_EQ(SLConvertUTF16ToUTF8_SDBased(nullptr, 1, &a), 3);
  EXPECT_EQ(w, L"keep");
  EXPECT_EQ(a, "keep");
  // The destination's content is replaced, not appended to.
  ASSERT_EQ(SLConvertACPToUnicode_SDBased("xy", 2, &w), 0);
  EXPECT_EQ(w, L"xy");
}

TEST(Conversion, Utf16CodeUnits) {
  // The literal is split because "a" is a hex digit and would otherwise extend the \x9E escape.
  const std::wstring units = utf2w_conv("\xF0\x9D\x84\x9E" "a").str();
  ASSERT_EQ(units.size(), 3u);
  // 0x1D11E less 0x10000 is 0xD11E: its upper bits 0x34 give 0xD834 and its low ten bits 0x11E
  // give 0xDD1E.
  EXPECT_EQ(static_cast<uint32_t>(units[0]), 0xD834u);
  EXPECT_EQ(static_cast<uint32_t>(units[1]), 0xDD1Eu);
  EXPECT_EQ(w2utf_conv(units).str(), "\xF0\x9D\x84\x9E" "a");
}

TEST(Guid, FormAndRandomness) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string g = SLGuid::_Generate();
    // Fatal on a wrong size, since the checks below index fixed positions.
    ASSERT_EQ(g.size(), 36u) << g;
    for (size_t k = 0; k < g.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23)
        EXPECT_EQ(g[k], '-') << g;
      else
        EXPECT_TRUE((g[k] >= '0' && g[k] <= '9') || (g[k] >= 'a' && g[k] <= 'f')) << g;
    }
    EXPECT_EQ(g[14], '4') << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(SLGuid::_GenerateW().size(), 36u);
}

}  // namespace
