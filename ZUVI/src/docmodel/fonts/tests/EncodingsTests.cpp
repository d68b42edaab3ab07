#include "FontTestHelpers.h"
#include "fonts/faces/CharacterEncodings.h"
#include "util/TextConversion.h"

namespace {

using namespace fonttests;

TEST(EncodingFiles, StagedTablesGiveTheSourcesValues) {
  CharacterEncodings encodings(Utf8ToWideChar(kCoreResources));
  const auto& glyphs = encodings.GetAdobeSingleGlyphList();
  EXPECT_EQ(glyphs.size(), 4200u);
  EXPECT_EQ(glyphs.Find("Euro"), 0x20AC);
  EXPECT_EQ(glyphs.Find("A"), 0x41);
  EXPECT_EQ(glyphs.Find("ff"), 0xFB00);
  EXPECT_EQ(glyphs.Find("zukatakana"), 0x30BA);
  // Before the first name, after the last, and a name that only begins
  // another ("AEacute").
  for (const char* absent : {"", "zzz", "AEacut", "Eur"}) EXPECT_EQ(glyphs.Find(absent), std::nullopt) << absent;
  struct Row {
    const wchar_t* table;
    std::uint32_t code;
    wchar_t unicode;
  } rows[] = {
      {L"SJISEncoding", 0x82A0, 0x3042},        {L"SJISEncoding", 0x41, 0x41},
      {L"GB2312Encoding", 0xB0A1, 0x554A},      {L"Big5Encoding", 0xA440, 0x4E00},
      {L"WansungEncoding", 0xB0A1, 0xAC00},     {L"JohabEncoding", 0x8861, 0xAC00},
      {L"AppleRomanEncoding", 0xDB, 0x20AC},    {L"AppleRomanEncoding", 0x80, 0xC4},
      {L"AdobeLatin1Encoding", 0xE9, 0xE9},     {L"AdobeExpertEncoding", 0x56, 0xFB00},
      {L"AdobeExpertEncoding", 0x20, 0x20},     {L"MSSymbolEncoding", 0xF061, 0x03B1},
      {L"MSSymbolEncoding", 0xF020, 0x20},      {L"AdobeStandardEncoding", 0x27, 0x2019},
      {L"AdobeStandardEncoding", 0x60, 0x2018}, {L"AdobeStandardEncoding", 0xA4, 0x2044},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(WideCharToUtf8(r.table) + " " + std::to_string(r.code));
    const auto& table = encodings.GetEncoding(r.table);
    auto it = table.find(r.code);
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->second, r.unicode);
  }
  // StandardEncoding assigns 149 codes, none at 0xA0 or 0x7F.
  const auto& standard = encodings.GetEncoding(L"AdobeStandardEncoding");
  EXPECT_EQ(standard.size(), 149u);
  EXPECT_EQ(standard.count(0xA0), 0u);
  EXPECT_EQ(encodings.GetEncoding(L"MSSymbolEncoding").count(0x61), 0u);
  EXPECT_TRUE(fs::is_regular_file(fs::path(kCoreResources) / "Encodings" / "AdobeSingleGlyphList.NOTICE"));
}

class EncodingFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "orlo-encodings-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    fs::create_directories(dir_ / "Encodings");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / "Encodings" / name, std::ios::binary) << bytes;
  }
  fs::path dir_;
};

TEST_F(EncodingFormat, TableRecordsAndShortLastRecord) {
  // 41 00 00 00 41 00: code 0x41 to U+0041; a later record replaces it; the
  // 5-byte tail keeps its whole code and the value byte it has.
  Write("T", std::string("\x41\x00\x00\x00\x41\x00"
                         "\x00\x01\x00\x00\xAC\x20"
                         "\x41\x00\x00\x00\x42\x00"
                         "\x07\x00\x00\x00\x33",
                         23));
  Write("Cut", std::string("\x09\x00\x00", 3));
  CharacterEncodings encodings(Utf8ToWideChar(dir_.string()));
  const auto& t = encodings.GetEncoding(L"T");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t.at(0x41), 0x42);
  EXPECT_EQ(t.at(0x100), 0x20AC);
  EXPECT_EQ(t.at(7), 0x33);
  EXPECT_TRUE(encodings.GetEncoding(L"Cut").empty());  // a code cut short is no record
  // Read once: a changed or removed file changes nothing, missing tables are remembered.
  fs::remove(dir_ / "Encodings" / "T");
  EXPECT_EQ(&encodings.GetEncoding(L"T"), &t);
  EXPECT_EQ(encodings.GetEncoding(L"T").size(), 3u);
  EXPECT_TRUE(encodings.GetEncoding(L"Missing").empty());
  Write("Missing", std::string("\x41\x00\x00\x00\x41\x00", 6));
  EXPECT_TRUE(encodings.GetEncoding(L"Missing").empty());
}

TEST_F(EncodingFormat, GlyphListRecords) {
  CharacterEncodings encodings(Utf8ToWideChar(dir_.string()));
  // Missing: empty, and tried again on the next call.
  EXPECT_TRUE(encodings.GetAdobeSingleGlyphList().empty());
  // One end byte per record: a CR LF end makes the LF part of the next name.
  // The last record is cut inside its value.
  static const char kList[] =
      "A=\x00\x41\n"
      "Euro=\x20\xAC\r\n"
      "a=\x00\x61\n"
      "A=\x00\x42\n"
      "cut=\x01";
  Write("AdobeSingleGlyphList", std::string(kList, sizeof kList - 1));
  const auto& list = encodings.GetAdobeSingleGlyphList();
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.Find("A"), 0x42);
  EXPECT_EQ(list.Find("Euro"), 0x20AC);
  EXPECT_EQ(list.Find("\na"), 0x61);
  EXPECT_EQ(list.Find("a"), std::nullopt);
  EXPECT_EQ(list.Find("cut"), std::nullopt);
}

TEST(GlyphNameList, OrderAndRepeatsOfTheRecords) {
  // A value byte may be "=" or a line feed; a repeated name keeps its last
  // value whether the records come sorted or not.
  static const char kSorted[] = "A=\x00\x41\nA=\x00\x42\nB=\x3D\x0A\nC=\x00\x43\n";
  static const char kUnsorted[] = "C=\x00\x43\nA=\x00\x41\nB=\x3D\x0A\nA=\x00\x42\n";
  for (const char* data : {kSorted, kUnsorted}) {
    SCOPED_TRACE(data == kSorted ? "sorted" : "unsorted");
    const GlyphNameList list(std::string(data, sizeof kSorted - 1));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.Find("A"), 0x42);
    EXPECT_EQ(list.Find("B"), 0x3D0A);
    EXPECT_EQ(list.Find("C"), 0x43);
    EXPECT_EQ(list.Find("D"), std::nullopt);
  }
  EXPECT_TRUE(GlyphNameList(std::string()).empty());
}

TEST(ResourceBundleLife, OneCacheFromStartToEnd) {
  EXPECT_EQ(ResourceBundle::GetEncodingMap(), nullptr);
  ResourceBundle::InitResourceBundle(Utf8ToWideChar(kCoreResources));
  auto held = ResourceBundle::GetEncodingMap();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(ResourceBundle::GetEncodingMap(), held);
  const auto& sjis = held->GetEncoding(L"SJISEncoding");
  ResourceBundle::DoneResourceBundle();
  EXPECT_EQ(ResourceBundle::GetEncodingMap(), nullptr);
  // A holder keeps the cache and its tables alive.
  EXPECT_EQ(sjis.at(0x82A0), 0x3042);
}

}  // namespace
