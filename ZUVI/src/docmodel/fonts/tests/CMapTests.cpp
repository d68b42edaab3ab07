// CMaps and their parser: the code walks, the splitting of strings into codes,
// the lookups, the header values and base CMaps, damaged text, and every
// predefined CMap against an independent reading of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/cmaps/CMapParser.h"
#include "fonts/cmaps/FontCMap.h"
#include "fonts/tests/FontTestHelpers.h"
#include "objects/PDFObject.h"
#include "support-proxy/path_helper.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace {

using Core::FontCMap;
namespace fs = std::filesystem;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(v));
  return s;
}

// Parses CMap text into cmap as the top-level CMap (or as a base).
void ParseText(FontCMap& cmap, Core::PDFFile& file, const std::string& text, bool used = false) {
  Core::PDFObjectStream stream(text);
  ASSERT_TRUE(cmap.Load(&stream, file, used));
}

std::string Wrap(const std::string& body) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + body +
         "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

struct Fixture : ::testing::Test {
  Core::PDFFile file;
  FontCMap cmap;
  int notices = 0;
  void SetUp() override {
    file.m_ExtendedCMapMissing.connect([this] { ++notices; });
  }
};

using CMapTest = Fixture;

TEST_F(CMapTest, IdentityLoadsWithoutFilesAndSplitsIntoPairs) {
  Core::PDFObjectName name("Identity-V");
  ASSERT_TRUE(cmap.Load(&name, file, false));
  EXPECT_TRUE(cmap.IsIdentity());
  EXPECT_EQ(cmap.GetWritingMode(), 1);
  EXPECT_EQ(cmap.GetName(), "Identity-V");
  auto codes = cmap.CidToGid(Bytes({0x30, 0x42, 0x00, 0x41, 0x7F}));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0], (FontCMap::CodeCid{Bytes({0x30, 0x42}), 0x3042}));
  EXPECT_EQ(codes[1], (FontCMap::CodeCid{Bytes({0x00, 0x41}), 0x41}));
  EXPECT_EQ(cmap.GidToCid(0x3042), Bytes({0x30, 0x42}));
  EXPECT_EQ(cmap.CidToUnicode(Bytes({0x30, 0x42})), L"\u3042");
  EXPECT_EQ(cmap.CidToUnicode(Bytes({0x30})), L"\u3000");
  EXPECT_EQ(cmap.UIntCidToUnicode(0x12345), wchar_t(0x2345));
  EXPECT_EQ(cmap.UnicodeToCid(L'\u4E00'), Bytes({0x4E, 0x00}));
  EXPECT_EQ(cmap.GetFirstCharCode(), Bytes({0, 0}));

  FontCMap horizontal;
  Core::PDFObjectName h("Identity-H");
  ASSERT_TRUE(horizontal.Load(&h, file, false));
  EXPECT_EQ(horizontal.GetWritingMode(), 0);
  horizontal.Clear();
  EXPECT_FALSE(horizontal.IsIdentity());
  EXPECT_TRUE(horizontal.GetName().empty());
}

TEST_F(CMapTest, StringsSplitAlongTheCodespaceRanges) {
  cmap.AddCodeSpace(Bytes({0x00}), Bytes({0x80}));
  cmap.AddCodeSpace(Bytes({0x81, 0x40}), Bytes({0x9F, 0xFC}));
  cmap.AddCidChar(Bytes({0x41}), 34);
  cmap.AddCidChar(Bytes({0x81, 0x40}), 633);
  cmap.AddCidChar(Bytes({0xA0}), 99);
  struct Row {
    std::string bytes;
    std::vector<FontCMap::CodeCid> codes;
  } rows[] = {
      {Bytes({0x41, 0x81, 0x40}), {{Bytes({0x41}), 34}, {Bytes({0x81, 0x40}), 633}}},
      {Bytes({0x81, 0x20}), {{Bytes({0x81}), 0}, {Bytes({0x20}), 0}}},
      {Bytes({0xA0}), {{Bytes({0xA0}), 0}}},  // no range takes it: CID 0 whatever the table says
      {Bytes({0x41, 0x81}), {{Bytes({0x41}), 34}, {Bytes({0x81}), 0}}},  // cut off in a code
      {"", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(cmap.CidToGid(row.bytes), row.codes) << testing::PrintToString(row.bytes);

  FontCMap bare;  // without codespace ranges every byte is a code of its own
  bare.AddCidChar(Bytes({0x41}), 7);
  EXPECT_EQ(bare.CidToGid("AB"), (std::vector<FontCMap::CodeCid>{{"A", 0}, {"B", 0}}));
  EXPECT_EQ(bare.GetNotDefCidToGid("AB"), (std::vector<FontCMap::CodeCid>{{"AB", 0}}));
}

// The code table splits and resolves as the walk of the ranges does: every
// string of one and two bytes and a third byte after them, for hand-made
// ranges (one, two and three bytes, overlapping, a short high code) and for
// predefined CMaps of one to four bytes a code.
void ExpectTableAgreesWithWalk(const FontCMap& walked, const std::string& name) {
  FontCMap tabled = walked;
  tabled.MakeCodeTable();
  int differing = 0;
  for (unsigned first = 0; first < 256; ++first) {
    const std::string one(1, char(first));
    if (tabled.CidToGid(one) != walked.CidToGid(one)) ++differing;
    for (unsigned second = 0; second < 256; ++second) {
      const std::string two = one + char(second);
      if (tabled.CidToGid(two) != walked.CidToGid(two)) ++differing;
      if (second % 17 == 0 || second == 0xFF) {
        const std::string three = two + char(first ^ 0x5A);
        if (tabled.CidToGid(three) != walked.CidToGid(three)) ++differing;
      }
    }
  }
  EXPECT_EQ(differing, 0) << name;
}

TEST_F(CMapTest, CodeTableSplitsAsTheRangesDo) {
  cmap.AddCodeSpace(Bytes({0x00}), Bytes({0x80}));
  cmap.AddCodeSpace(Bytes({0x81, 0x40}), Bytes({0x9F, 0xFC}));
  cmap.AddCodeSpace(Bytes({0x90, 0x30}), Bytes({0x90}));  // short high: the low byte stands for it
  cmap.AddCodeSpace(Bytes({0xF0, 0x80, 0x80}), Bytes({0xF4, 0xBF, 0xBF}));
  cmap.AddCodeSpace(Bytes({0x70, 0x10}), Bytes({0x7F, 0x20}));  // overlaps the one-byte range
  cmap.AddCidRange(Bytes({0x20}), Bytes({0x7E}), 1);
  cmap.AddCidRange(Bytes({0x81, 0x40}), Bytes({0x81, 0x7E}), 633);
  cmap.AddCidChar(Bytes({0x90, 0x30}), 77);
  cmap.AddCidChar(Bytes({0x72, 0x15}), 88);
  cmap.AddCidChar(Bytes({0xF1, 0x80, 0x81}), 99);
  cmap.AddCidChar(Bytes({0xA0}), 5);  // outside every range: CID 0 all the same
  ExpectTableAgreesWithWalk(cmap, "made by hand");

  FontCMap tabled = cmap;
  tabled.MakeCodeTable();
  std::uint32_t cid = 0;
  EXPECT_EQ(tabled.ReadCode("\x81\x41", 2, cid), 2u);
  EXPECT_EQ(cid, 634u);
  EXPECT_EQ(tabled.ReadCode("\x72\x15", 2, cid), 2u);
  EXPECT_EQ(cid, 88u);
  EXPECT_EQ(tabled.ReadCode("\xF1\x80\x81", 3, cid), 3u);
  EXPECT_EQ(cid, 99u);
  EXPECT_EQ(tabled.ReadCode("", 0, cid), 0u);
  // An entry added later drops the table, and the walk answers again.
  tabled.AddCidChar(Bytes({0x81, 0x41}), 1000);
  EXPECT_EQ(tabled.ReadCode("\x81\x41", 2, cid), 2u);
  EXPECT_EQ(cid, 1000u);

  for (const char* name : {"Identity-H", "90ms-RKSJ-H", "UniJIS-UTF8-H", "GBK-EUC-H", "UniGB-UCS2-H", "KSC-EUC-H",
                           "B5pc-H", "UniJIS-UTF16-V", "Adobe-Japan1-UCS2"}) {
    FontCMap predefined;
    Core::PDFObjectName n(name);
    ASSERT_TRUE(predefined.Load(&n, file, false)) << name;
    ExpectTableAgreesWithWalk(predefined, name);
  }
}

TEST_F(CMapTest, RangesWalkEachByteWithinItsOwnBounds) {
  struct Row {
    std::string low, high;
    std::uint32_t cid;
    std::map<std::string, std::uint32_t> expected;
  } rows[] = {
      {Bytes({0x81, 0x40}), Bytes({0x81, 0x42}), 633,
       {{Bytes({0x81, 0x40}), 633}, {Bytes({0x81, 0x41}), 634}, {Bytes({0x81, 0x42}), 635}}},
      {Bytes({0x20, 0x40}), Bytes({0x21, 0x41}), 1,
       {{Bytes({0x20, 0x40}), 1}, {Bytes({0x20, 0x41}), 2}, {Bytes({0x21, 0x40}), 3}, {Bytes({0x21, 0x41}), 4}}},
      {Bytes({0x20, 0xFE}), Bytes({0x20, 0xFF}), 5, {{Bytes({0x20, 0xFE}), 5}, {Bytes({0x20, 0xFF}), 6}}},
      {Bytes({0x50}), Bytes({0x40}), 9, {{Bytes({0x50}), 9}}},  // inverted: the low code alone
      {"", "", 3, {{"", 3}}},                                    // empty: one empty code, and the walk ends
      {Bytes({0x10, 0x20}), Bytes({0x11}), 1, {{Bytes({0x10, 0x20}), 1}, {Bytes({0x11, 0x20}), 2}}},
  };
  for (const Row& row : rows) {
    FontCMap c;
    c.AddCidRange(row.low, row.high, row.cid);
    const std::map<std::string, std::uint32_t> got(c.GetCidMap().begin(), c.GetCidMap().end());
    EXPECT_EQ(got, row.expected) << testing::PrintToString(row.low);
  }
}

TEST_F(CMapTest, NotdefAndCidEntriesReplaceEachOther) {
  cmap.AddNotDefRange(Bytes({0x00}), Bytes({0x1F}), 1);
  cmap.AddCidChar(Bytes({0x10}), 50);
  EXPECT_EQ(cmap.GetCidMap().at(Bytes({0x10})), 50u);
  EXPECT_EQ(cmap.GetCidMap().at(Bytes({0x11})), 1u);
  FontCMap other;
  other.AddCidChar(Bytes({0x10}), 50);
  other.AddNotDefRange(Bytes({0x00}), Bytes({0x1F}), 1);
  EXPECT_EQ(other.GetCidMap().at(Bytes({0x10})), 1u);
  other.AddNotDefChar(Bytes({0x10}), 2);
  EXPECT_EQ(other.GetCidMap().at(Bytes({0x10})), 2u);
}

// Codes are told apart by their length as well as their value (<00>, <0000>
// and <000000> are three codes), texts of every length come back whole, and
// so do codes too long for a number.
TEST_F(CMapTest, UnicodeEntriesKeepEveryCodeAndTextAsGiven) {
  const std::map<std::string, std::wstring> entries{
      {Bytes({}), L"e"},
      {Bytes({0}), L"a"},
      {Bytes({0, 0}), L"bc"},
      {Bytes({0, 0, 0}), L""},
      {Bytes({0, 0, 0, 0}), std::wstring{wchar_t(0xFFFFFFFFu)}},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), L"\xD835\xDC00"},
      {Bytes({0x12, 0x34}), L"d"},
      {Bytes({1, 2, 3, 4, 5}), L"f"},
  };
  for (const auto& [code, text] : entries) cmap.AddUnicodeChar(code, text);
  EXPECT_EQ(cmap.GetUnicodeEntries(), entries.size());
  std::map<std::string, std::wstring> back;
  cmap.ForEachUnicode([&](const FontCMap::Code& code, const std::wstring& text) {
    EXPECT_TRUE(back.emplace(code, text).second) << "twice";
  });
  EXPECT_EQ(back, entries);
  for (const auto& [code, text] : entries) {
    EXPECT_TRUE(cmap.HasUnicode(code));
    EXPECT_EQ(cmap.CidToUnicode(code), text);
  }
  EXPECT_FALSE(cmap.HasUnicode(Bytes({0x34})));
  EXPECT_EQ(cmap.UnicodeToCid(L'd'), Bytes({0x12, 0x34}));
  EXPECT_EQ(cmap.UnicodeToCid(wchar_t(0x1D400)), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  // A code of five bytes reads as no number.
  EXPECT_THROW(cmap.UIntCidToUnicode(0), std::runtime_error);
}

TEST_F(CMapTest, UnicodeRangesAndTheFirstEntryRule) {
  cmap.AddUnicodeRange(Bytes({0, 0x41}), Bytes({0, 0x43}), L"a");
  EXPECT_EQ(cmap.CidToUnicode(Bytes({0, 0x41})), L"a");
  EXPECT_EQ(cmap.CidToUnicode(Bytes({0, 0x43})), L"c");
  cmap.AddUnicodeRange(Bytes({0, 0x50}), Bytes({0, 0x52}), std::vector<std::wstring>{L"x", L"yz"});
  EXPECT_EQ(cmap.CidToUnicode(Bytes({0, 0x51})), L"yz");
  EXPECT_FALSE(cmap.HasUnicode(Bytes({0, 0x52})));
  cmap.AddUnicodeChar(Bytes({0, 0x41}), L"Q");  // the first entry stays
  EXPECT_EQ(cmap.CidToUnicode(Bytes({0, 0x41})), L"a");
  // Only the last character goes up; it carries only out of the 32-bit top.
  cmap.AddUnicodeRange(Bytes({1}), Bytes({3}), std::wstring{L'f', wchar_t(0xFFFFFFFFu)});
  EXPECT_EQ(cmap.CidToUnicode(Bytes({2})), (std::wstring{L'g', L'\0'}));
  EXPECT_EQ(cmap.CidToUnicode(Bytes({3})), (std::wstring{L'g', L'\1'}));
  cmap.AddUnicodeRange(Bytes({8}), Bytes({9}), std::wstring{wchar_t(0xFFFFFFFFu)});  // every character wraps
  EXPECT_FALSE(cmap.HasUnicode(Bytes({9})));

  EXPECT_EQ(cmap.UIntCidToUnicode(0x43), L'c');
  EXPECT_EQ(cmap.UIntCidToUnicode(0x99), L'\0');
  EXPECT_EQ(cmap.UnicodeToCid(L'b'), Bytes({0, 0x42}));
  EXPECT_EQ(cmap.UnicodeToUIntCid(L'b'), 0x42u);
  EXPECT_EQ(cmap.UnicodeToCid(L'y'), "");  // "yz" is not one character
  cmap.AddUnicodeChar(Bytes({1, 2, 3, 4, 5}), L"\u20AC");
  EXPECT_THROW(cmap.UnicodeToUIntCid(L'\u20AC'), std::runtime_error);
  EXPECT_THROW(cmap.UIntCidToUnicode(0x12), std::runtime_error);
  EXPECT_EQ(Core::_ByteStringToUInt(""), 0u);
  EXPECT_EQ(Core::_ByteStringToUInt(Bytes({0x12, 0x34, 0x56, 0x78})), 0x12345678u);
}

// The Unicode entries are packed into runs of neighbouring codes once a map
// is read (and while it is read, when many pile up): what a map answers must
// not depend on that. Overlapping ranges, entries for codes already given,
// neighbours whose texts do or do not follow on, texts of two units and
// codes of each length, read from text and then added to one by one, against
// a plain table that keeps each code's first text.
TEST_F(CMapTest, UnicodeLookupsAgreeWithAPlainTableHoweverTheEntriesCame) {
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  auto hex = [](std::uint32_t value, int bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "<";
    for (int i = 2 * bytes - 1; i >= 0; --i) s.push_back(digits[(value >> (4 * i)) & 0xF]);
    return s + ">";
  };
  auto code = [](std::uint32_t value, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s.push_back(char((value >> (8 * i)) & 0xFF));
    return s;
  };
  std::map<std::string, std::wstring> expected;
  auto give = [&expected](const std::string& c, const std::wstring& t) { expected.emplace(c, t); };
  // Two-byte codes below 0x4000 and all one-byte codes, three-byte codes in
  // a small block, so that ranges overlap often (and fill their span);
  // four-byte codes far apart.
  auto pickCode = [&](int& bytes) {
    const std::uint32_t kind = next(10);
    bytes = kind < 2 ? 1 : kind < 8 ? 2 : kind < 9 ? 3 : 4;
    return bytes == 1 ? next(256)
           : bytes == 2 ? next(0x4000)
           : bytes == 3 ? 0x010000 + next(0x400)
                        : next(0x100000) * 4093u % 0xFFFF0000u;
  };
  std::string text;
  std::uint32_t lastCode = 0, lastText = 0x4E00;
  for (int section = 0; section < 60; ++section) {
    text += "100 beginbfchar\n";
    for (int i = 0; i < 100; ++i) {
      int bytes = 2;
      std::uint32_t c = pickCode(bytes);
      std::uint32_t t = 0x20 + next(0xD000);
      if (bytes == 2 && next(2) == 0 && lastCode + 1 < 0x4000) {
        c = lastCode + 1;  // a neighbour whose text follows on
        t = lastText + 1;
      }
      if (next(12) == 0) {
        text += hex(c, bytes) + " " + hex(t << 16 | 0x301, 4) + "\n";
        give(code(c, bytes), std::wstring{wchar_t(t), wchar_t(0x301)});
      } else {
        text += hex(c, bytes) + " " + hex(t, 2) + "\n";
        give(code(c, bytes), std::wstring(1, wchar_t(t)));
      }
      if (bytes == 2) lastCode = c, lastText = t;
    }
    text += "endbfchar\n20 beginbfrange\n";
    for (int i = 0; i < 20; ++i) {
      int bytes = 2;
      const std::uint32_t low = pickCode(bytes);
      // Within the last byte's span, as most ranges are.
      const std::uint32_t top = std::min(low | 0xFF, low + next(80));
      const std::uint32_t t = 0x20 + next(0xD000);
      if (next(5) == 0) {
        text += hex(low, bytes) + " " + hex(top, bytes) + " [";
        for (std::uint32_t c = low; c <= top; ++c) {
          const std::uint32_t unit = next(3) == 0 ? t : t + (c - low);
          text += hex(unit, 2);
          give(code(c, bytes), std::wstring(1, wchar_t(unit)));
        }
        text += "]\n";
      } else if (next(4) == 0) {  // a surrogate pair whose second unit goes up
        const std::uint32_t second = 0xDC00 + next(0x300);
        text += hex(low, bytes) + " " + hex(top, bytes) + " " + hex(0xD835u << 16 | second, 4) + "\n";
        for (std::uint32_t c = low; c <= top; ++c)
          give(code(c, bytes), std::wstring{wchar_t(0xD835), wchar_t(second + (c - low))});
      } else {
        text += hex(low, bytes) + " " + hex(top, bytes) + " " + hex(t, 2) + "\n";
        for (std::uint32_t c = low; c <= top; ++c) give(code(c, bytes), std::wstring(1, wchar_t(t + (c - low))));
      }
    }
    text += "endbfrange\n";
  }
  auto check = [&](const std::string& when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(cmap.GetUnicodeEntries(), expected.size());
    std::map<std::string, std::wstring> listed;
    cmap.ForEachUnicode([&](const FontCMap::Code& c, const std::wstring& t) {
      EXPECT_TRUE(listed.emplace(c, t).second) << "twice";
    });
    EXPECT_TRUE(listed == expected);
    for (int bytes = 1; bytes <= 3; ++bytes) {
      const std::uint32_t from = bytes == 3 ? 0x00FFF0 : 0, to = bytes == 1 ? 0x100 : bytes == 2 ? 0x4010 : 0x010410;
      for (std::uint32_t c = from; c < to; ++c) {
        const auto it = expected.find(code(c, bytes));
        const std::wstring want = it == expected.end() ? std::wstring() : it->second;
        ASSERT_EQ(cmap.CidToUnicode(code(c, bytes)), want) << bytes << " " << std::hex << c;
        ASSERT_EQ(cmap.HasUnicode(code(c, bytes)), it != expected.end()) << bytes << " " << std::hex << c;
      }
    }
    // Every code given and its neighbours, of any length.
    for (const auto& [given, text] : expected) {
      if (given.empty()) continue;
      std::uint32_t value = 0;
      for (char byte : given) value = value << 8 | std::uint8_t(byte);
      for (std::uint32_t near : {value - 1, value, value + 1}) {
        const std::string c = code(near, int(given.size()));
        const auto it = expected.find(c);
        ASSERT_EQ(cmap.CidToUnicode(c), it == expected.end() ? std::wstring() : it->second)
            << given.size() << " " << std::hex << near;
      }
    }
    // A number reads as a two-byte code first, then as shorter and longer ones.
    for (std::uint32_t n : {0x41u, 0xFFu, 0x100u, 0x1234u, 0x3FFFu, 0x10001u}) {
      wchar_t want = 0;
      for (int bytes : {2, 1, 3}) {
        if (bytes < 3 && (n >> (8 * bytes)) != 0) continue;
        if (const auto it = expected.find(code(n, bytes)); it != expected.end()) {
          want = FirstCharacter(it->second);
          break;
        }
      }
      EXPECT_EQ(cmap.UIntCidToUnicode(n), want) << std::hex << n;
    }
    for (wchar_t c : {wchar_t(0x20), wchar_t(0x4E01), wchar_t(0x8000), wchar_t(0xCFFF), wchar_t(0x1D500),
                      wchar_t(0x1D6FF)}) {
      const FontCMap::Code back = cmap.UnicodeToCid(c);
      const std::wstring units = CharacterUnits(c);
      const bool any = std::any_of(expected.begin(), expected.end(),
                                   [&units](const auto& entry) { return entry.second == units; });
      EXPECT_EQ(!back.empty(), any) << std::hex << unsigned(c);
      if (any) {
        EXPECT_EQ(cmap.CidToUnicode(back), units) << std::hex << unsigned(c);
      }
    }
  };
  ParseText(cmap, file, Wrap(text));
  check("read");
  for (int i = 0; i < 6000; ++i) {
    int bytes = 2;
    const std::uint32_t c = pickCode(bytes);
    const std::wstring t(1, wchar_t(0x20 + next(0xD000)));
    cmap.AddUnicodeChar(code(c, bytes), t);
    give(code(c, bytes), t);
  }
  check("added to");
  FontCMap copy = cmap;
  cmap.Clear();
  EXPECT_EQ(cmap.GetUnicodeEntries(), 0u);
  EXPECT_FALSE(cmap.HasUnicode(expected.begin()->first));
  cmap = copy;
  check("copied");
}

// The cases a packed table could get wrong, spelt out: a range overlapping
// an earlier one keeps the earlier texts and goes on with its own, codes of
// one value and different lengths stay apart, and each CMap of a chain of
// bases adds only the codes the ones before it left.
TEST_F(CMapTest, OverlapsLengthsAndBaseChainsKeepEachCodesFirstText) {
  ParseText(cmap, file, Wrap(R"(
2 beginbfrange <0010> <0020> <0061> <0018> <0030> <0041> endbfrange
6 beginbfchar <40> <0060> <41> <0061> <42> <0062> <0041> <0062> <000041> <0063> <00000041> <0064> endbfchar
1 beginbfchar <0021> <0078> endbfchar
3 beginbfchar <0050> <00410042> <0051> <00430043> <0052> <00430044> endbfchar
)"));
  const struct {
    std::string code;
    std::wstring text;
  } rows[] = {
      {Bytes({0, 0x10}), L"a"},   {Bytes({0, 0x18}), L"i"},       {Bytes({0, 0x20}), L"q"},
      {Bytes({0, 0x21}), L"J"},   {Bytes({0, 0x30}), L"Y"},       {Bytes({0, 0x31}), L""},
      {Bytes({0, 0x0F}), L""},    {Bytes({0x40}), L"`"},          {Bytes({0x41}), L"a"},
      {Bytes({0x42}), L"b"},      {Bytes({0, 0x41}), L"b"},       {Bytes({0, 0, 0x41}), L"c"},
      {Bytes({0, 0, 0, 0x41}), L"d"}, {Bytes({0, 0, 0, 0x42}), L""}, {Bytes({0x43}), L""},
      // Texts of two units: the last one going up does not join a different first one.
      {Bytes({0, 0x50}), L"AB"},  {Bytes({0, 0x51}), L"CC"},      {Bytes({0, 0x52}), L"CD"},
  };
  for (const auto& row : rows) EXPECT_EQ(cmap.CidToUnicode(row.code), row.text) << Core::ConvertBfChar(row.code).size();
  EXPECT_EQ(cmap.GetUnicodeEntries(), 0x21u + 3u + 3u + 3u);
  EXPECT_EQ(cmap.UnicodeToCid(L'D'), "");
  EXPECT_EQ(cmap.UnicodeToCid(wchar_t(0x1D401)), "");
  EXPECT_EQ(cmap.UIntCidToUnicode(0x41), L'b');  // the two-byte code first
  EXPECT_EQ(cmap.UIntCidToUnicode(0x42), L'b');
  EXPECT_EQ(cmap.UnicodeToCid(L'J'), Bytes({0, 0x21}));

  Core::PDFObjectStream base(Wrap("1 beginbfrange <0000> <00FF> <0100> endbfrange"));
  // Each byte keeps to its own bounds: the middle range is 0080-00FF and 0180-01FF.
  Core::PDFObjectStream middle(Wrap("1 beginbfrange <0080> <01FF> <0041> endbfrange"));
  Core::PDFObjectStream top(Wrap("2 beginbfchar <0081> <005A> <0200> <0059> endbfchar"));
  middle.GetDict()->Put("UseCMap", base);
  top.GetDict()->Put("UseCMap", middle);
  FontCMap chained;
  ASSERT_TRUE(chained.Load(&top, file, false));
  EXPECT_EQ(chained.GetUnicodeEntries(), 0x100u + 0x80u + 1u);
  EXPECT_EQ(chained.CidToUnicode(Bytes({0, 0x81})), std::wstring(1, wchar_t(0x181)));
  EXPECT_EQ(chained.CidToUnicode(Bytes({0, 0xFF})), std::wstring(1, wchar_t(0x1FF)));
  EXPECT_EQ(chained.CidToUnicode(Bytes({1, 0x7F})), L"");
  EXPECT_EQ(chained.CidToUnicode(Bytes({1, 0x80})), std::wstring(1, wchar_t(L'A' + 0x80)));
  EXPECT_EQ(chained.CidToUnicode(Bytes({1, 0xFF})), std::wstring(1, wchar_t(L'A' + 0xFF)));
  EXPECT_EQ(chained.CidToUnicode(Bytes({2, 0x00})), L"Y");
}

TEST_F(CMapTest, DestinationsAreSixteenBitUnits) {
  struct Row {
    std::string bytes;
    std::wstring text;
  } rows[] = {
      {Bytes({0x00, 0x41}), L"A"},
      {Bytes({0x41}), L"A"},
      {Bytes({0x00, 0x41, 0x00}), std::wstring{L'\0', wchar_t(0x4100)}},
      {Bytes({0xD8, 0x3D, 0xDE, 0x00}), std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"", L""},
  };
  for (const Row& row : rows) EXPECT_EQ(Core::ConvertBfChar(row.bytes), row.text);
}

TEST_F(CMapTest, ParserReadsEverySectionAndSkipsStrayTokens) {
  ParseText(cmap, file, Wrap(R"(
/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def /Supplement 6 def end def
/CMapName /Test-H def /WMode 1 def
1 begincodespacerange <00> <80> <8140> <9ffc> endcodespacerange
2 beginbfchar <01> <0041> <02> <41> <03> <004100> endbfchar
1 beginbfrange <0000> <0002> [<0061> <0062>] <0010> <00FF> <0020> endbfrange
1 begincidrange <20> 32 <7E> 1 endcidrange
1 begincidchar <8140> 633 endcidchar
1 beginnotdefrange <00> <1f> 1 endnotdefrange
1 beginnotdefchar <05> 9 endnotdefchar
)"));
  EXPECT_EQ(cmap.GetName(), "Test-H");
  EXPECT_EQ(cmap.GetRegistry(), "Adobe");
  EXPECT_EQ(cmap.GetOrdering(), "Japan1");
  EXPECT_EQ(cmap.GetSupplement(), 6);
  EXPECT_EQ(cmap.GetWritingMode(), 1);
  EXPECT_EQ(cmap.GetCodeSpaces().size(), 2u);
  EXPECT_EQ(cmap.CidToUnicode(Bytes({3})), (std::wstring{L'\0', wchar_t(0x4100)}));  // count 2, three entries
  EXPECT_EQ(cmap.CidToUnicode(Bytes({2})), L"A");
  EXPECT_EQ(cmap.CidToUnicode(Bytes({0, 1})), L"b");
  EXPECT_FALSE(cmap.HasUnicode(Bytes({0, 2})));
  EXPECT_EQ(cmap.CidToUnicode(Bytes({0, 0xFF})), std::wstring(1, wchar_t(0x20 + 0xEF)));
  EXPECT_EQ(cmap.GetUnicodeEntries(), 3u + 2u + 0xF0u);
  EXPECT_EQ(cmap.GetCidMap().at(" "), 1u);  // the stray 32 is skipped
  EXPECT_EQ(cmap.GetCidMap().at("~"), 95u);
  EXPECT_EQ(cmap.GetCidMap().at(Bytes({0x81, 0x40})), 633u);
  EXPECT_EQ(cmap.GetCidMap().at(Bytes({0x05})), 9u);
  EXPECT_EQ(cmap.GetCidMap().at(Bytes({0x06})), 1u);
}

TEST_F(CMapTest, HeaderValuesInTheirOtherForms) {
  struct Row {
    const char* text;
    const char* registry;
    int supplement;
  } rows[] = {
      {"/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 2 >> def", "Adobe", 2},
      {"/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Supplement (6) def end def", "Adobe", 0},
      {"/CIDSystemInfo << /Registry /Adobe /Supplement 4 >> def", "", 4},
  };
  for (const Row& row : rows) {
    FontCMap c;
    ParseText(c, file, Wrap(row.text));
    EXPECT_EQ(c.GetRegistry(), row.registry) << row.text;
    EXPECT_EQ(c.GetSupplement(), row.supplement) << row.text;
  }
  FontCMap none;  // no begincmap at all, and nothing
  ParseText(none, file, "/CMapName /X def 1 begincidchar <20> 1 endcidchar");
  ParseText(none, file, "");
  EXPECT_TRUE(none.GetCidMap().empty());
  EXPECT_TRUE(none.GetName().empty());
}

TEST_F(CMapTest, SectionsWithoutEndsAndDamagedText) {
  // A section without its end keyword eats the rest: the cidchar is a stray.
  ParseText(cmap, file, Wrap("1 begincidrange <20> <21> 1\n1 begincidchar <30> 5 endcidchar"));
  EXPECT_EQ(cmap.GetCidMap().size(), 2u);
  FontCMap cut;  // ends in the middle of an entry and of a block
  ParseText(cut, file, "begincmap 1 begincidrange <20> <21>");
  EXPECT_TRUE(cut.GetCidMap().empty());

  struct Row {
    const char* text;
    const char* message;
  } rows[] = {
      {"begincmap 1 begincidchar <2G> 1 endcidchar endcmap", "Lexer: invalid char in hex string"},
      {"begincmap 1 begincidchar <20> 1 <21", "Lexer: unexpected EOF"},
      {"begincmap /CMapName (cut", "Lexer: unexpected EOF"},
  };
  for (const Row& row : rows) {
    FontCMap c;
    Core::PDFObjectStream stream(std::string(row.text));
    try {
      c.Load(&stream, file, false);
      ADD_FAILURE() << row.text;
    } catch (const Core::Exception& e) {
      EXPECT_EQ(e.GetMessage(), row.message);
    }
  }
  // What was read before the damage stays.
  FontCMap partial;
  Core::PDFObjectStream stream(std::string("begincmap 1 begincidchar <20> 1 <2X> 2"));
  EXPECT_THROW(partial.Load(&stream, file, false), Core::Exception);
  EXPECT_EQ(partial.GetCidMap().size(), 1u);
}

TEST_F(CMapTest, HugeRangesStopAtTheCap) {
  Core::PDFObjectStream stream(Wrap("1 begincidrange <00000000> <FFFFFFFF> 0 endcidrange"));
  EXPECT_THROW(cmap.Load(&stream, file, false), Core::Exception);
  EXPECT_EQ(cmap.GetCidMap().size(), Core::kMaxCMapEntries);
  FontCMap unicode;
  Core::PDFObjectStream bf(Wrap("1 beginbfrange <000000> <FFFFFF> <0041> endbfrange"));
  EXPECT_THROW(unicode.Load(&bf, file, false), Core::Exception);
}

TEST_F(CMapTest, OtherObjectsLoadNothing) {
  Core::PDFObjectInt number(3);
  EXPECT_FALSE(cmap.Load(&number, file, false));
  EXPECT_FALSE(cmap.Load(nullptr, file, false));
}

// --- Predefined CMaps -------------------------------------------------------

TEST_F(CMapTest, PredefinedNamesAndTheExtendedNotice) {
  struct Row {
    std::string name;
    bool loads;
    int notices;
  } rows[] = {
      {"90ms-RKSJ-H", true, 0},
      {"Adobe-Japan1-UCS2", true, 0},
      {"UniJIS-UCS2-H", true, 0},
      {"No-Such-CMap", false, 0},
      {"../CMap/90ms-RKSJ-H", false, 0},
      {"..", false, 0},
      {".hidden", false, 0},
      {"90ms-RKSJ-H/", false, 0},
      {std::string("90ms-RKSJ-H\0x", 13), false, 0},
      {std::string(1000, 'A'), false, 0},
      {"../../../../../../dev/zero", false, 0},
  };
  for (const Row& row : rows) {
    FontCMap c;
    Core::PDFFile f;
    int n = 0;
    f.m_ExtendedCMapMissing.connect([&n] { ++n; });
    Core::PDFObjectName name(row.name);
    EXPECT_EQ(c.Load(&name, f, false), row.loads) << row.name.substr(0, 40);
    EXPECT_EQ(n, row.notices) << row.name.substr(0, 40);
  }
  // The package's notice sits beside the CMaps; it is no CMap text.
  Core::PDFObjectName notice("NOTICE");
  EXPECT_THROW(cmap.Load(&notice, file, false), Core::Exception);
  EXPECT_TRUE(Core::IsExtendedCMap("UniJIS-UCS2-H"));
  EXPECT_TRUE(Core::IsExtendedCMap("WP-Symbol"));
  EXPECT_FALSE(Core::IsExtendedCMap("unijis-ucs2-h"));
  EXPECT_FALSE(Core::IsExtendedCMap("Identity-H"));
}

// A collection's map read from its file, from its first entries to its last
// (some 300 KB in), none lost where the file is read in blocks.
TEST_F(CMapTest, APredefinedMapKeepsEveryEntryOfItsFile) {
  Core::PDFObjectName name("Adobe-Japan1-UCS2");
  ASSERT_TRUE(cmap.Load(&name, file, false));
  const struct {
    std::uint32_t cid;
    wchar_t unicode;
  } rows[] = {{0x003d, 0x00a5}, {0x020d, 0x3063}, {0x5a0d, 0x9f91}, {0x5a0e, 0x9f92}};
  for (const auto& row : rows) EXPECT_EQ(cmap.UIntCidToUnicode(row.cid), row.unicode) << std::hex << row.cid;
}

// A stand-in for a CID's text in a collection's map gives what the map,
// read at its first use, gives the CID; a map that does not load gives the
// CID itself. No character is a stand-in.
TEST_F(CMapTest, StandInsGiveTheirCollectionsText) {
  EXPECT_TRUE(FontCMap::HasPredefined("Adobe-GB1-UCS2"));
  EXPECT_FALSE(FontCMap::HasPredefined("No-Such-UCS2"));
  EXPECT_FALSE(FontCMap::HasPredefined("../CMap/Adobe-GB1-UCS2"));
  const std::uint32_t gb1 = FontCMap::LaterNumber("Adobe-GB1-UCS2");
  const std::uint32_t missing = FontCMap::LaterNumber("No-Such-UCS2");
  ASSERT_LT(gb1, FontCMap::kNoLaterNumber);
  ASSERT_LT(missing, FontCMap::kNoLaterNumber);
  EXPECT_NE(gb1, missing);
  EXPECT_EQ(FontCMap::LaterNumber("Adobe-GB1-UCS2"), gb1);
  const std::shared_ptr<const FontCMap> map = FontCMap::LoadShared("Adobe-GB1-UCS2", nullptr);
  ASSERT_NE(map, nullptr);
  int differing = 0, characters = 0;
  for (std::uint32_t cid = 0; cid <= 0xFFFF; ++cid) {
    const wchar_t later = FontCMap::LaterText(gb1, cid);
    ASSERT_TRUE(FontCMap::IsLaterText(later)) << cid;
    const wchar_t text = map->UIntCidToUnicode(cid);
    if (FontCMap::ReadLaterText(later) != text) ++differing;
    if (text != 0) ++characters;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(characters, 30000);
  EXPECT_EQ(FontCMap::ReadLaterText(FontCMap::LaterText(missing, 843)), wchar_t(843));
  EXPECT_EQ(FontCMap::LaterText(gb1, 0x10000), 0);
  EXPECT_EQ(FontCMap::LaterText(FontCMap::kNoLaterNumber, 1), 0);
  for (const wchar_t c : {wchar_t(0), wchar_t(0x41), wchar_t(0xD800), wchar_t(0xFFFD), wchar_t(0x10FFFF), wchar_t(-1)})
    EXPECT_FALSE(FontCMap::IsLaterText(c)) << std::uint32_t(c);
  EXPECT_EQ(notices, 0);
}

TEST_F(CMapTest, MissingExtendedCMapRaisesTheNotice) {
  // Extended names that poppler-data does not ship, and one that is not extended.
  for (const char* missing : {"Hojo-RKSJ-H", "Identity-UTF16-V", "Not-Extended-H"}) {
    ASSERT_FALSE(fs::exists(std::string(ORLO_STAGE_DIR) + "/Resources/Core/CMap/" + missing));
    Core::PDFObjectName name(missing);
    EXPECT_FALSE(cmap.Load(&name, file, false)) << missing;
  }
  EXPECT_EQ(notices, 2);
}

TEST_F(CMapTest, UsecmapBasesComeFirstAndKeepTheirHeadersOut) {
  // 90ms-RKSJ-V uses 90ms-RKSJ-H: only the outer name and writing mode stand.
  Core::PDFObjectName v("90ms-RKSJ-V");
  ASSERT_TRUE(cmap.Load(&v, file, false));
  EXPECT_EQ(cmap.GetName(), "90ms-RKSJ-V");
  EXPECT_EQ(cmap.GetWritingMode(), 1);
  EXPECT_EQ(cmap.GetRegistry(), "Adobe");
  EXPECT_EQ(cmap.GetOrdering(), "Japan1");
  auto codes = cmap.CidToGid(Bytes({0x41, 0x82, 0xA0, 0x81, 0x41}));
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0].second, 264u);  // from the base
  EXPECT_EQ(codes[1].second, 843u);  // hiragana a, from the base
  EXPECT_EQ(codes[2].second, 7887u); // the vertical comma of the V map overrides the base

  // A stream whose UseCMap and usecmap both name a base: the stream's own
  // entries replace CIDs, but not the base's Unicode mappings.
  Core::PDFObjectStream stream(Wrap(R"(/CMapName /Mine def /Identity-H usecmap
/90ms-RKSJ-H usecmap
1 begincidchar <41> 5000 endcidchar)"));
  stream.GetDict()->Put("UseCMap", Core::PDFObjectName("Adobe-Japan1-UCS2"));
  stream.GetDict()->Put("CMapName", Core::PDFObjectName("FromDict"));
  stream.GetDict()->Put("WMode", Core::PDFObjectInt(1));
  FontCMap mine;
  ASSERT_TRUE(mine.Load(&stream, file, false));
  EXPECT_EQ(mine.GetName(), "Mine");
  EXPECT_EQ(mine.GetWritingMode(), 1);
  EXPECT_EQ(mine.GetCidMap().at("A"), 5000u);
  EXPECT_EQ(mine.GetCidMap().at("B"), 265u);
  std::wstring listed;  // the table's own entry (the identity flag below answers lookups)
  mine.ForEachUnicode([&](const FontCMap::Code& code, const std::wstring& text) {
    if (code == Bytes({0x00, 0x22})) listed = text;
  });
  EXPECT_EQ(listed, L"A");  // CID 34 of the collection map
  // The Identity-H base sets the identity flag too, and that wins over the tables.
  EXPECT_TRUE(mine.IsIdentity());
  EXPECT_EQ(mine.CidToUnicode(Bytes({0x00, 0x22})), L"\"");

  FontCMap uni;
  Core::PDFObjectStream over(Wrap("/Adobe-Japan1-UCS2 usecmap 1 beginbfchar <0022> <0042> endbfchar"));
  ASSERT_TRUE(uni.Load(&over, file, false));
  EXPECT_EQ(uni.CidToUnicode(Bytes({0x00, 0x22})), L"A");
}

TEST_F(CMapTest, CircularAndDeepBaseChainsEndWithAnError) {
  // A stream that names itself.
  auto* self = new Core::PDFObjectStream(Wrap("1 begincidchar <20> 1 endcidchar"));
  std::unique_ptr<Core::PDFObjectStream> owner(self);
  self->GetDict()->Put_Opt("UseCMap", self);
  EXPECT_THROW(cmap.Load(self, file, false), Core::Exception);
  self->GetDict()->Remove("UseCMap");

  // A chain of streams deeper than the bound.
  std::vector<std::unique_ptr<Core::PDFObjectStream>> chain;
  for (int i = 0; i < Core::kMaxCMapNesting + 1; ++i) {
    chain.push_back(std::make_unique<Core::PDFObjectStream>(Wrap("")));
    if (i > 0) chain[i]->GetDict()->Put("UseCMap", *chain[i - 1]);
  }
  FontCMap deep;
  EXPECT_THROW(deep.Load(chain.back().get(), file, false), Core::Exception);
  FontCMap shallow;
  EXPECT_TRUE(shallow.Load(chain[Core::kMaxCMapNesting - 1].get(), file, false));
}

// Every predefined CMap parses, and its tables (bases included) have the
// sizes and sums that an independent reading of the same files gives.
TEST_F(CMapTest, EveryPredefinedCMapMatchesAnIndependentReading) {
  const std::string folder = std::string(ORLO_STAGE_DIR) + "/Resources/Core/CMap";
  const std::string out =
      fonttests::Run(std::string(ORLO_SYSTEM_PYTHON) + " " + ORLO_CMAP_ORACLE + " '" + folder + "'");
  std::istringstream lines(out);
  std::string name;
  std::uint64_t cids, cidSum, unicodes, uniSum;
  int seen = 0;
  while (lines >> name >> cids >> cidSum >> unicodes >> uniSum) {
    ++seen;
    FontCMap c;
    Core::PDFObjectName n(name);
    ASSERT_TRUE(c.Load(&n, file, false)) << name;
    std::uint32_t sum = 0, usum = 0;
    if (name == "Identity-H" || name == "Identity-V") {
      // Built in, never read: its two-byte codes must give what the file says.
      ASSERT_TRUE(c.IsIdentity());
      std::uint64_t count = 0;
      for (unsigned code = 0; code < 0x10000; ++code, ++count)
        for (const auto& [bytes, cid] : c.CidToGid(Bytes({int(code >> 8), int(code & 0xFF)}))) sum += cid;
      EXPECT_EQ(count, cids) << name;
      EXPECT_EQ(sum, cidSum) << name;
      EXPECT_EQ(unicodes, 0u) << name;
      continue;
    }
    for (const auto& [code, cid] : c.GetCidMap()) sum += cid;
    c.ForEachUnicode([&](const FontCMap::Code&, const std::wstring& text) {
      usum += text.empty() ? 0u : std::uint32_t(text[0]);
    });
    EXPECT_EQ(c.GetCidMap().size(), cids) << name;
    EXPECT_EQ(sum, cidSum) << name;
    EXPECT_EQ(c.GetUnicodeEntries(), unicodes) << name;
    EXPECT_EQ(usum, uniSum) << name;
  }
  // poppler-data 0.4.x ships 242 CMaps; fewer means the staging or the oracle broke.
  EXPECT_GE(seen, 242);
  EXPECT_EQ(notices, 0);
}

}  // namespace
