// The appearance factory's names and parameter files, in a user data folder
// of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Fixtures.h"
#include "SignAppearanceFactory.h"
#include "support-proxy/settings/brand_proxy.h"

namespace {

namespace fs = std::filesystem;
using signing::kAppearanceEmptyFile;
using signing::kAppearanceUnreadable;

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

using signing_test::Home;

// Home() is called first and its result dropped, so it runs for its effect before the factory
// exists. The raw pointer is then wrapped again because the tests need the appearance interface,
// not the type CreateInstance() returns.
Ptr<SigningLogicAppearanceFactory> Factory() {
  Home();
  auto made = signing::SignAppearanceFactory::CreateInstance();
  return Ptr<SigningLogicAppearanceFactory>(static_cast<SigningLogicAppearanceFactory*>(made.get()));
}

// The raw slot: the client wrapper raises every failure.
template <class Slot, class... A>
int32_t Raw(const Ptr<SigningLogicAppearanceFactory>& f, Slot SigningLogicAppearanceFactory::*slot, A... args) {
  // The object appears twice because a slot is a plain function that takes its object as the first
  // argument: once to find the slot, once to be its target. The code comes back as a value, so a
  // test can compare it.
  return (f.get()->*slot).slot(f.get(), args...);
}

// The tests share this folder, so one that depends on its being empty has to remove it first.
fs::path Folder() { return Home() / ".orlopdf" / "plugins" / "sign_appearances"; }

// The parent folders are made here because the tests remove the whole folder between cases. The
// content is of no interest, since name generation is tested on which files exist.
void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// Binary mode and the stream buffer iterator keep each byte, white space included, so the result
// can be compared with an exact text. A file that cannot be opened reads as an empty string.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Set {
  std::wstring pdf, png, dat;
};

// The three texts are copied into the Set, so the caller holds no pointer into the factory. A null
// name is passed on as it is and stands for the default base name.
Set Generate(const Ptr<SigningLogicAppearanceFactory>& f, const wchar_t* name) {
  const wchar_t *pdf = nullptr, *png = nullptr, *dat = nullptr;
  EXPECT_EQ(f->GeneratePathes(name, &pdf, &png, &dat), 0);
  return {pdf, png, dat};
}

// One existing file of the three is enough to make a set taken. With X.pdf, X (1).dat and X
// (2).png on disk, the plain name and the numbers 1 and 2 each lose one file, so the first free
// set is "X (3)".
TEST(AppearanceFactory, GeneratePathesSkipsEveryTakenSet) {
  const auto f = Factory();
  // This has to hold before the cases mean anything: if the factory looked in another folder, the
  // files made below would not count for it.
  ASSERT_EQ(std::wstring(KnownFoldersProxy::UserFolder()), (Home() / ".orlopdf").wstring());
  fs::remove_all(Folder());
  struct Case {
    const char* what;
    std::vector<const char*> existing;
    const wchar_t* name;
    const char* expected;  // the set's base name
  };
  const Case cases[] = {
      {"an empty folder, no name", {}, L"", "Appearance"},
      {"a null name", {}, nullptr, "Appearance"},
      {"only the first set's thumbnail", {"Appearance.png"}, nullptr, "Appearance (1)"},
      {"one file of each of three sets", {"X.pdf", "X (1).dat", "X (2).png"}, L"X", "X (3)"},
      {"other names do not count", {"Y.pdf"}, L"X", "X"},
  };
  for (const Case& c : cases) {
    // Files left by the case before would shift the expected number.
    fs::remove_all(Folder());
    for (const char* file : c.existing) Touch(Folder() / file);
    const Set s = Generate(f, c.name);
    const std::string base = (Folder() / c.expected).string();
    EXPECT_EQ(fs::path(s.pdf).string(), base + ".pdf") << c.what;
    EXPECT_EQ(fs::path(s.png).string(), base + ".png") << c.what;
    EXPECT_EQ(fs::path(s.dat).string(), base + ".dat") << c.what;
  }
  // Nothing is made on disk.
  fs::remove_all(Folder());
  // Generating names only proposes them. The folder appears with the first save, as the round trip
  // test shows.
  Generate(f, L"Z");
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST(AppearanceFactory, ParameterFileRoundTrip) {
  const auto f = Factory();
  fs::remove_all(Folder());
  const fs::path file = Folder() / "P.dat";
  // The values are given by position and mostly differ, so that a swapped field shows up in the
  // file. Colours are signed 32-bit numbers: 0xFF000000 is written as -16777216 and 0x00FFFFFF as
  // 16777215.
  AppearanceParams saved{L"Ma\u00EFa \u263A", static_cast<int32_t>(0xFF000000u), 2, 1, 0x00FFFFFF, 1, 12, -5,
                         L"Helvetica", 90};
  ASSERT_EQ(f->SaveAppearanceParams(&saved, file.wstring().c_str()), 0);
  // A writer makes the missing folder, for the user alone.
  EXPECT_EQ(fs::status(Folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  // The exact text is compared: an array of one object, keys in alphabetical order, no spaces,
  // UTF-8, and isVisible as a boolean although the field is a number. The literal is split after
  // \xAF because the "a" that follows is a hex digit and would be taken into the escape.
  EXPECT_EQ(Read(file),
            "[{\"backgroundColor\":16777215,\"borderColor\":-16777216,\"borderStyle\":1,\"borderWidth\":2,"
            "\"fontColor\":-5,\"fontName\":\"Helvetica\",\"fontSize\":12,\"isVisible\":true,"
            "\"name\":\"Ma\xC3\xAF" "a \xE2\x98\xBA\",\"rotate\":90}]");
  AppearanceParams read{};
  ASSERT_EQ(f->LoadAppearanceParams(&read, file.wstring().c_str()), 0);
  EXPECT_EQ(static_cast<uint32_t>(read.borderColor), 0xFF000000u);
  EXPECT_EQ(std::wstring(read.name), saved.name);
  EXPECT_EQ(std::wstring(read.fontName), L"Helvetica");
  EXPECT_EQ(read.isVisible, 1);
  EXPECT_EQ(read.fontColor, -5);
  EXPECT_EQ(read.rotate, 90);

  // The texts are the factory's, replaced by the next load.
  const fs::path other = Folder() / "Q.dat";
  // This copies the pointers, not the texts. They point to string literals, so both records stay
  // valid.
  AppearanceParams second = saved;
  second.name = L"second";
  ASSERT_EQ(f->SaveAppearanceParams(&second, other.wstring().c_str()), 0);
  AppearanceParams again{};
  ASSERT_EQ(f->LoadAppearanceParams(&again, other.wstring().c_str()), 0);
  EXPECT_EQ(std::wstring(again.name), L"second");

  // An all-empty record.
  AppearanceParams empty{nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, 0};
  // Null texts are accepted and written as empty strings. The save goes to P.dat again, so it also
  // replaces an earlier record.
  ASSERT_EQ(f->SaveAppearanceParams(&empty, file.wstring().c_str()), 0);
  EXPECT_NE(Read(file).find("\"name\":\"\""), std::string::npos);
}

TEST(AppearanceFactory, BrokenParameterFiles) {
  const auto f = Factory();
  fs::create_directories(Folder());
  struct Case {
    const char* what;
    const char* text;  // null: no file
    int32_t expected;
  };
  const Case cases[] = {
      {"an empty array", "[]", kAppearanceEmptyFile},
      {"an empty file", "", kAppearanceUnreadable},
      {"a lone brace", "{", kAppearanceUnreadable},
      {"no file", nullptr, kAppearanceUnreadable},
  };
  for (const Case& c : cases) {
    const fs::path file = Folder() / "broken.dat";
    // Without this the "no file" case would find the file of the case before it.
    fs::remove(file);
    // An empty text still creates a file of no bytes, and only a null one leaves the file out.
    if (c.text) std::ofstream(file) << c.text;
    AppearanceParams p{};
    EXPECT_EQ(Raw(f, &SigningLogicAppearanceFactory::_LoadAppearanceParams, &p, file.wstring().c_str()), c.expected)
        << c.what;
  }
  // Without "rotate": nine fields set, then the reader's type error.
  const fs::path file = Folder() / "norotate.dat";
  std::ofstream(file) << "[{\"backgroundColor\":1,\"borderColor\":2,\"borderStyle\":3,\"borderWidth\":4,"
                         "\"fontColor\":5,\"fontName\":\"F\",\"fontSize\":6,\"isVisible\":true,\"name\":\"N\"}]";
  AppearanceParams p{};
  // A value that the file does not hold, to show that the failed load leaves this field alone
  // while the fields read before it are already changed. A caller cannot count on an untouched
  // record after a failure.
  p.rotate = 77;
  EXPECT_ANY_THROW(f->LoadAppearanceParams(&p, file.wstring().c_str()));
  EXPECT_EQ(p.fontColor, 5);
  EXPECT_EQ(std::wstring(p.fontName), L"F");
  EXPECT_EQ(p.rotate, 77);
}

TEST(AppearanceFactory, NullArgumentsBeforeAnyService) {
  const auto f = Factory();
  // An all-zero record can be saved, as the round trip test shows, so the failures below come from
  // the path and not from the record.
  AppearanceParams p{};
  _PDEXObjectRec* icon = nullptr;
  using F = SigningLogicAppearanceFactory;
  const wchar_t* none = nullptr;
  EXPECT_EQ(Raw(f, &F::_CreateDocumentMiniature, none, L"/tmp/x.png"), SOResult::kInvalidArgument);
  EXPECT_EQ(Raw(f, &F::_CreateDocumentMiniature, L"/tmp/x.pdf", none), SOResult::kInvalidArgument);
  EXPECT_EQ(Raw(f, &F::_CreateOnePageDocument, none, L"/tmp/x.pdf", PDPasswordProc(nullptr), static_cast<void*>(nullptr)), SOResult::kInvalidArgument);
  EXPECT_EQ(Raw(f, &F::_ConvertImageToPDF, L"/tmp/x.png", none), SOResult::kInvalidArgument);
  EXPECT_EQ(Raw(f, &F::_ImportIcon, &icon, L"/tmp/x.pdf", static_cast<BLDocument*>(nullptr)), SOResult::kInvalidArgument);
  EXPECT_EQ(Raw(f, &F::_SaveAppearanceParams, static_cast<AppearanceParams*>(nullptr), L"/tmp/x.dat"),
            SOResult::kInvalidArgument);
  EXPECT_EQ(Raw(f, &F::_LoadAppearanceParams, &p, none), SOResult::kInvalidArgument);
  // The parameter file cannot be written.
  EXPECT_EQ(Raw(f, &F::_SaveAppearanceParams, &p, L"/nonexistent-folder/x.dat"), SOResult::kAccessDenied);
}

}  // namespace
