// The brand module through the providers and through its exports.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "KnownFolders.h"
#include "fresh_process.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/Brand.h"

namespace fs = std::filesystem;

namespace {

// The brand module as the provider loaded it.
struct BrandModule {
  // The service request has to come first: RTLD_NOLOAD only finds a library that is already
  // loaded, and otherwise leaves handle null. It also ensures that the tests look at the
  // provider's copy of the module, not a second one with its own cache.
  BrandModule() {
    SP::GetService("Brand");
    handle = dlopen((std::string(ORLO_STAGE_DIR) + "/Frameworks/brand.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  ~BrandModule() {
    // Gives back only the reference taken by dlopen above; the provider's own is untouched.
    if (handle) dlclose(handle);
  }
  // Null when the module has no such export, so callers check the result before calling it.
  BrandTextExportProc Export(const char* name) const {
    return reinterpret_cast<BrandTextExportProc>(dlsym(handle, name));
  }
  void* handle = nullptr;
};

std::wstring Home() { return std::filesystem::path(std::getenv("HOME")).wstring(); }

using BrandMethod = int32_t (*)(Brand*, const wchar_t**);

// One row for each Brand method, letting a single loop check the service call, the error case and
// the export.
struct BrandCase {
  const char* method;
  BrandMethod call;
  const char* export_name;  // null: no export
  // Null when the text is only searched for the company name instead of being compared whole.
  const wchar_t* text;
};

// The lambda captures nothing, so it converts to the plain function pointer in BrandMethod. #Name
// supplies the method name that the error message is checked against.
#define BRAND_CASE(Name, Export, Text) \
  BrandCase { #Name, [](Brand* b, const wchar_t** out) { return b->Name(out); }, Export, Text }

const std::vector<BrandCase> kBrandCases = {
    BRAND_CASE(GetCompanyName, "GetCompanyNameDll", L"MARN SOFTWARE LIMITED"),
    BRAND_CASE(GetLegalCopyright, "GetLegalCopyrightDll", nullptr),
    BRAND_CASE(GetBrandName, "GetBrandNameDll", L"Orlo"),
    BRAND_CASE(GetProductName, "GetProductNameDll", L"Orlo PDF"),
    BRAND_CASE(GetInternalProductName, nullptr, L"Orlo PDF"),
    BRAND_CASE(GetDefaultSettingsRelativePath, "GetDefaultSettingsRelativePathDll", L"Orlo PDF"),
    BRAND_CASE(GetBrandPublisher, "GetBrandPublisherDll", L"MARN SOFTWARE LIMITED"),
    BRAND_CASE(GetBrandExecutableName, "GetBrandExecutableNameDll", L"BRAND"),
};

TEST(Brand, TextsThroughTheServiceAndTheExports) {
  auto brand = SP::GetServiceAs<Brand>("Brand");
  ASSERT_TRUE(brand);
  EXPECT_STREQ(brand->so_name, "Brand");
  // One pointer for each of the eight methods, 64 bytes with 8-byte pointers. Adding or removing a
  // method changes this number.
  EXPECT_EQ(brand->so_size, 8 * sizeof(void*));
  BrandModule module;
  ASSERT_NE(module.handle, nullptr);
  // This product name is offered by the service alone; its row in the table has a null export name
  // for the same reason.
  EXPECT_EQ(dlsym(module.handle, "GetInternalProductNameDll"), nullptr);
  for (const auto& c : kBrandCases) {
    SCOPED_TRACE(c.method);
    const wchar_t* text = nullptr;
    EXPECT_EQ(c.call(brand.get(), &text), 0);
    ASSERT_NE(text, nullptr);
    if (c.text) {
      EXPECT_EQ(std::wstring(text), c.text);
    } else {
      EXPECT_NE(std::wstring(text).find(L"MARN SOFTWARE LIMITED"), std::wstring::npos);
    }
    // A null out-parameter gives 3, recorded as the object's last error.
    try {
      // Through the service, code 3 arrives as an exception whose message names the method, as in
      // Brand::GetBrandName() failed, code: 3. The export further down returns the 3 directly.
      c.call(brand.get(), nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 3);
      EXPECT_EQ(e.GetMessage(), L"Brand::" + conv::a2w(c.method) + L"() failed, code: 3");
    }
    // The checks that follow need an export, so GetInternalProductName stops here.
    if (!c.export_name) continue;
    BrandTextExportProc fn = module.Export(c.export_name);
    ASSERT_NE(fn, nullptr) << c.export_name;
    const wchar_t* exported = nullptr;
    EXPECT_EQ(fn(&exported), 0);
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(std::wstring(exported), std::wstring(text));
    EXPECT_EQ(fn(nullptr), 3);
  }
}

TEST(KnownFolders, FoldersThroughTheServiceAndTheExports) {
  auto folders = SP::GetServiceAs<KnownFolders>("KnownFolders");
  ASSERT_TRUE(folders);
  // Six methods, one pointer each.
  EXPECT_EQ(folders->so_size, 6 * sizeof(void*));
  BrandModule module;
  ASSERT_NE(module.handle, nullptr);

  const wchar_t* user = nullptr;
  ASSERT_EQ(folders->GetUserDataPath(&user), 0);
  EXPECT_EQ(std::wstring(user), Home() + L"/.orlopdf");
  EXPECT_TRUE(fs::is_directory(user));
  const wchar_t* again = nullptr;
  folders->GetUserDataPath(&again);
  EXPECT_EQ(again, user);  // the cached text, not a new computation

  const wchar_t* local = nullptr;
  const wchar_t* root = nullptr;
  folders->GetLocalDataPath(&local);
  folders->GetApplicationRootPath(&root);
  // Texts are compared, not pointers, because the two folders are cached in separate strings.
  EXPECT_EQ(std::wstring(local), std::wstring(root));
  EXPECT_EQ(fs::path(root), fs::path(ORLO_STAGE_DIR) / "tests");

  const wchar_t* temp = nullptr;
  folders->GetTempDirectoryPath(&temp);
  EXPECT_EQ(std::wstring(temp), Home() + L"/.orlopdf/Temporary PDF Files");
  EXPECT_TRUE(fs::is_directory(temp));

  const wchar_t* files = nullptr;
  folders->GetDefaultUserFilePath(&files);
  EXPECT_EQ(std::wstring(files), Home() + L"/Documents/Orlo PDF Files");
  EXPECT_TRUE(fs::is_directory(files));

  const wchar_t* documents = nullptr;
  // Id 0 is the documents folder, the parent of the default user folder checked above.
  folders->GetSpecialFolderPath(0, &documents);
  EXPECT_EQ(std::wstring(documents), Home() + L"/Documents");

  // The exports share the service's cache.
  const std::vector<std::pair<const char*, const wchar_t*>> exports = {
      {"GetUserDataPathDll", user}, {"GetLocalDataPathDll", local}, {"GetApplicationRootPathDll", root},
      {"GetDefaultUserFilePathDll", files}, {"GetDefaultTemporaryPathDll", temp}};
  for (const auto& [name, expected] : exports) {
    SCOPED_TRACE(name);
    BrandTextExportProc fn = module.Export(name);
    ASSERT_NE(fn, nullptr);
    const wchar_t* out = nullptr;
    EXPECT_EQ(fn(&out), 0);
    // Compares addresses: an export with a cache of its own would return equal text and still
    // fail. This also tells local data from the application root, whose texts are the same.
    EXPECT_EQ(out, expected);
    EXPECT_EQ(fn(nullptr), 3);
  }

  try {
    folders->GetUserDataPath(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 3);
    EXPECT_EQ(e.GetMessage(), L"KnownFolders::GetUserDataPath() failed, code: 3");
  }
}

// The first attempt leaves an empty entry in the map. The second shows that this entry is not
// taken for a cached folder: the calculation runs again and raises again.
TEST(KnownFolders, AnUnknownSpecialFolderRaisesEveryTime) {
  auto folders = SP::GetServiceAs<KnownFolders>("KnownFolders");
  ASSERT_TRUE(folders);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const wchar_t* out = nullptr;
    try {
      folders->GetSpecialFolderPath(1, &out);
      ADD_FAILURE() << "no exception";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 2);
      EXPECT_EQ(e.GetFunction(), "CallPathAndCreateAllDirectoryesIfNeed");
      const std::wstring& m = e.GetMessage();
      // With a start position of 0, rfind can match only at the beginning, so this is a prefix
      // test.
      EXPECT_EQ(m.rfind(L"Failed to initialize known folder. ", 0), 0u) << conv::w2a(m);
      EXPECT_TRUE(m.ends_with(L" call failed.")) << conv::w2a(m);
      // The compared text is the message with nothing between its two fixed parts, so a longer one
      // must carry a name there.
      EXPECT_GT(m.size(), std::wstring(L"Failed to initialize known folder.  call failed.").size());
    }
    // The exception leaves the helper before it writes the out-parameter.
    EXPECT_EQ(out, nullptr);
  }
}

// The cache lasts as long as the process, and other tests may have filled it already. A fresh
// process with its own home makes these requests really the first.
TEST(KnownFolders, ConcurrentFirstRequestsSeeOneText) {
  const std::string home = testenv::Folder("concurrent-home");
  testenv::InFreshProcess(home, [] {
    auto folders = SP::GetServiceAs<KnownFolders>("KnownFolders");
    ASSERT_TRUE(folders);
    // Sized before the threads start, so each one writes its own slot and the vector never
    // reallocates under them.
    std::vector<const wchar_t*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&, i] { folders->GetDefaultUserFilePath(&seen[i]); });
    for (auto& t : threads) t.join();
    // Equal addresses show that all eight threads got the one cached string. The joins above make
    // the slots ready to read.
    for (const wchar_t* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_TRUE(fs::is_directory(seen[0]));
  });
}

// CreateAllDirectories takes any existing entry as done, so a regular file at the folder's path is
// neither replaced nor reported as an error. The request succeeds and returns the path.
TEST(KnownFolders, AFileWhereTheFolderBelongsIsLeftAlone) {
  const std::string home = testenv::Folder("file-home");
  fs::create_directories(home + "/Documents");
  const std::string file = home + "/Documents/Orlo PDF Files";
  if (!fs::exists(file)) testenv::WriteFile(file, "not a folder");
  // The file is in place before the fresh process starts, so the first calculation already meets
  // it.
  testenv::InFreshProcess(home, [file] {
    BrandModule module;
    const wchar_t* out = nullptr;
    EXPECT_EQ(module.Export("GetDefaultUserFilePathDll")(&out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(conv::w2a(out), file);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(testenv::ReadFile(file), "not a folder");
  });
}

// Mode 0555 on Documents forbids new entries, so creating the folder inside it fails. The path was
// cached before the attempt, which is why the call still gives 0 and the text.
TEST(KnownFolders, AFolderThatCannotBeCreatedIsReportedOnStandardErrorAndStillReturned) {
  const std::string home = testenv::Folder("readonly-documents-home");
  fs::create_directories(home + "/Documents");
  ::chmod((home + "/Documents").c_str(), 0555);
  testenv::InFreshProcess(
      home,
      [home] {
        // Root is not bound by the mode bits and could create the folder anyway, so privileges go
        // before the first request.
        testenv::DropPrivileges();
        BrandModule module;
        const wchar_t* out = nullptr;
        EXPECT_EQ(module.Export("GetDefaultUserFilePathDll")(&out), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(conv::w2a(out), home + "/Documents/Orlo PDF Files");
        EXPECT_FALSE(fs::exists(out));
      },
      "cannot create directories.*Permission denied");
}

// Calls the function directly, without the module. Dots vanish, so a name made only of dots ends
// up empty; each reserved character gives one underscore, six for six; spaces, accented letters
// and emoji pass unchanged.
TEST(KnownFolders, ValidFolderNames) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"", L""},
      {L"Orlo PDF", L"Orlo PDF"},
      {L"a.b..c.", L"abc"},
      {L"...", L""},
      {L"x:y/z\\w", L"x_y_z_w"},
      {L"\"*?<>|", L"______"},
      {L"caf\u00e9 \U0001F600", L"caf\u00e9 \U0001F600"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kf::GetValidFolderName(in), out) << conv::w2a(in);
}

}  // namespace
