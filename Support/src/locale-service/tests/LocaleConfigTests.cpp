// Reading one folder's description and catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "../LocaleConfig.h"

using localization::LocaleConfig;

namespace {

// An empty result means the text was accepted; an exception of another type escapes and fails the
// test.
std::string ErrorOf(const std::string& text) {
  LocaleConfig config;
  try {
    config.ReadInfo(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// The first number is the kind found, the second the kind wanted: 0 for the top level, 2 for a
// member. Unfinished or empty text counts as kind 6.
TEST(LocaleConfig, DescriptionsThatAreRefusedNameTheValueKinds) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "value type is 6 not 0"},
      {"{\"LangID\": \"de\",", "value type is 6 not 0"},
      {"[1, 2]", "value type is 1 not 0"},
      {"\"de\"", "value type is 2 not 0"},
      {"true", "value type is 3 not 0"},
      {"7", "value type is 4 not 0"},
      {"null", "value type is 6 not 0"},
      {"{\"LangID\": 5}", "value type is 4 not 2"},
      {"{\"LangID\": 5.5}", "value type is 5 not 2"},
      {"{\"CountryID\": [\"DE\"]}", "value type is 1 not 2"},
      {"{\"Encoding\": {}}", "value type is 0 not 2"},
      {"{\"LangNameNative\": null}", "value type is 6 not 2"},
      {"{\"LangName\": false}", "value type is 3 not 2"},
      // Members are checked in document order, repeated names included.
      {"{\"LangID\": 5, \"LangID\": \"de\"}", "value type is 4 not 2"},
      {"{\"LangID\": \"de\", \"CountryID\": 1, \"LangName\": []}", "value type is 4 not 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
}

TEST(LocaleConfig, MembersAreReadAsTheyStand) {
  LocaleConfig config;
  // The nested "LangID" and the lower-case "langid" hold numbers yet raise nothing, because only
  // exact names at the top level are checked. The second "LangID" replaces the first.
  config.ReadInfo(std::string(
      "{\"LangID\": \"fr\", \"Other\": {\"LangID\": 3}, \"langid\": 4, \"LangName\": \"Fran\xC3\xA7"
      "ais\", \"LangNameNative\": \"Fran\xC3\xA7"
      "ais \xF0\x9F\x98\x80\", \"LangID\": \"fr_CA\", \"Encoding\": \"UTF-8\", \"List\": [1, {\"a\": 2}]}"));
  const _LocaleInfo* r = config.GetLocaleInformation();
  // The record is cached, so a second call must return the same address.
  EXPECT_EQ(r, config.GetLocaleInformation());
  EXPECT_STREQ(r->LangID, "fr_CA");
  // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
  // of "ais" is one.
  EXPECT_STREQ(r->LangName, "Fran\xC3\xA7" "ais");
  // The four bytes F0 9F 98 80 must decode to the single character U+1F600.
  EXPECT_EQ(std::wstring(r->LangNameNative), std::wstring(L"Fran\u00e7ais \U0001F600"));
  EXPECT_STREQ(r->Encoding, "UTF-8");
  EXPECT_STREQ(r->CountryID, "");
  EXPECT_STREQ(r->CountryNameNative, L"");
  EXPECT_EQ(r->Reserved, nullptr);

  // A copy points at its own texts.
  LocaleConfig copy(config);
  // Compares addresses, not texts: a copied record would still point into the strings of `config`.
  EXPECT_NE(copy.GetLocaleInformation()->LangID, r->LangID);
  EXPECT_STREQ(copy.GetLocaleInformation()->LangID, "fr_CA");
}

// Absent members must give empty texts, never null pointers, so that clients can read each field
// unchecked.
TEST(LocaleConfig, EmptyObjectGivesSevenEmptyTexts) {
  LocaleConfig config;
  config.ReadInfo(std::string("{}"));
  const _LocaleInfo* r = config.GetLocaleInformation();
  for (const char* s : {r->LangID, r->LangName, r->CountryID, r->CountryName, r->Encoding}) {
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
  }
  for (const wchar_t* s : {r->LangNameNative, r->CountryNameNative}) {
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, L"");
  }
  EXPECT_EQ(r->Reserved, nullptr);
}

class LocaleFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orlo-locale-config-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // storage.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path Write(const char* name, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  std::filesystem::path dir_;
};

TEST_F(LocaleFolder, ByteOrderMarkIsDroppedOnlyBeforeARealText) {
  LocaleConfig with_mark(Write("a.json", "\xEF\xBB\xBF{\"LangID\":\"de\"}"));
  EXPECT_STREQ(with_mark.GetLocaleInformation()->LangID, "de");
  LocaleConfig without(Write("b.json", "{\"LangID\":\"de\"}"));
  EXPECT_STREQ(without.GetLocaleInformation()->LangID, "de");
  // Only the mark, three bytes: too short for it to be dropped, and with no value to parse.
  EXPECT_THROW(LocaleConfig(Write("c.json", "\xEF\xBB\xBF")), std::runtime_error);
  // A missing file reads as empty text and fails in the parser, not on opening.
  EXPECT_THROW(LocaleConfig(dir_ / "missing.json"), std::runtime_error);
}

TEST_F(LocaleFolder, CatalogueBytesOrNothing) {
  LocaleConfig config;
  // The seeded byte tells a vector left alone from one that was emptied.
  std::vector<char> bytes{'x'};
  config.LoadCatalog(bytes);  // no catalogue path: untouched
  EXPECT_EQ(bytes, std::vector<char>{'x'});

  config.SetCatalogPath((dir_ / "missing.mo").wstring());
  config.LoadCatalog(bytes);
  EXPECT_TRUE(bytes.empty());

  config.SetCatalogPath(Write("empty.mo", "").wstring());
  // Seeded again, since the load before has already emptied the vector.
  bytes = {'x'};
  config.LoadCatalog(bytes);
  EXPECT_TRUE(bytes.empty());

  // The length is passed because the bytes contain a zero, where a plain C string would end: four
  // bytes, the zero and "rest" make 9.
  config.SetCatalogPath(Write("some.mo", std::string("\xde\x12\x04\x95\0rest", 9)).wstring());
  config.LoadCatalog(bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\xde\x12\x04\x95\0rest", 9));
}

}  // namespace
