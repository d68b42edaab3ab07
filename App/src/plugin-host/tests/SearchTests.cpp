// The folder search: what it finds, in which order, and its errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "support/FileSearcher.h"

namespace fs = std::filesystem;

namespace {

// A name has to end in a lower-case ".so" with the dot: "x.SO", "so" and "a.so.txt" are left out
// below.
constexpr const wchar_t* kPattern = L".*\\.so";
constexpr uint32_t kWritten = 1394183103;  // 2014-03-07 09:05:03 UTC

// Empties the folder first, so files left by an earlier run cannot enter the results.
std::string Fresh(const std::string& name) {
  const std::string folder = testenv::Folder("search/" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void Touch(const std::string& path, uint32_t when = kWritten) {
  testenv::WriteFile(path, "x");
  // Set after the write, which would itself move the modification time to now.
  const utimbuf times{static_cast<time_t>(when), static_cast<time_t>(when)};
  ::utime(path.c_str(), &times);
}

std::vector<std::wstring> Names(const FileDetailsList& list) {
  std::vector<std::wstring> names;
  for (const auto& f : list) names.push_back(f->FileName());
  return names;
}

// Level comes first, then name; direct files are all level 0, so among them the name decides.
FileDetailsList SortedSearch(const std::string& folder) {
  return FileSeacher::SortImpl(FileSeacher::Search(folder, kPattern), SortRule<SortByLevel, SortByFileName>());
}

}  // namespace

TEST(FileSearch, DirectFilesOnlyInCodeValueOrder) {
  const std::string dir = Fresh("order");
  for (const char* name : {"b.so", "a.so", "B.so", "a.so.so", "x.SO", "so", "a.so.txt", "\xff\xfe.so"})
    Touch(dir + "/" + name);
  // Four entries that end in ".so" and still must not be found: a folder, a file one level down, a
  // link to a file and a link to a folder.
  fs::create_directories(dir + "/x.so");
  Touch(dir + "/x.so/inner.so");
  fs::create_symlink(dir + "/a.so", dir + "/link.so");
  fs::create_symlink(dir + "/x.so", dir + "/dirlink.so");

  const FileDetailsList found = SortedSearch(dir);
  // A name that is not UTF-8 reads with '?' for each bad byte, and sorts by that.
  EXPECT_EQ(Names(found), (std::vector<std::wstring>{L"??.so", L"B.so", L"a.so", L"a.so.so", L"b.so"}));
  for (const auto& f : found) {
    EXPECT_EQ(f->Level(), 0);
    EXPECT_EQ(f->LastWriteTime(), kWritten);
    EXPECT_EQ(f->RelativePath(), f->FileName());
    EXPECT_EQ(f->Path().parent_path().string(), dir);
  }
  // The raw bytes of the name stay in the path.
  EXPECT_EQ(found[0]->Path().filename().string(), "\xff\xfe.so");
}

TEST(FileSearch, TenThousandEntries) {
  const std::string dir = Fresh("many");
  // The remainder is 7 for i = 7, 2507, 5007 and 7507, so four of the 10000 names match.
  for (int i = 0; i < 10000; ++i) testenv::WriteFile(dir + "/n" + std::to_string(i) + (i % 2500 == 7 ? ".so" : ".dat"), "");
  // Names sort as text, not as numbers: "n7.so" precedes "n7507.so" because '.' is below '5'.
  EXPECT_EQ(Names(SortedSearch(dir)), (std::vector<std::wstring>{L"n2507.so", L"n5007.so", L"n7.so", L"n7507.so"}));
}

TEST(FileSearch, FolderErrors) {
  const std::string file = Fresh("errors") + "/plain";
  testenv::WriteFile(file, "x");
  struct Case {
    std::string folder;
    std::wstring message;
  };
  // An empty folder name leaves two spaces in the message. A path below a plain file counts as not
  // found, while the file itself is not a directory.
  const std::vector<Case> cases = {
      {"", L"Path  is not found"},
      {"/nonexistent/orlo/plugins", L"Path /nonexistent/orlo/plugins is not found"},
      {file, L"Path " + conv::a2w(file) + L" is not a directory"},
      {file + "/below", L"Path " + conv::a2w(file) + L"/below is not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const auto e = testenv::Raised([&] { FileSeacher::Search(c.folder, kPattern); });
    EXPECT_EQ(e.GetCode(), 0x50011);
    EXPECT_EQ(e.GetMessage(), c.message);
    EXPECT_EQ(e.GetFunction(), "SearchImpl");
  }
}

TEST(FileSearch, FilterErrors) {
  const std::string dir = Fresh("filter");
  // The empty filter is refused even though the folder has no files yet.
  auto e = testenv::Raised([&] { FileSeacher::Search(dir, L""); });
  EXPECT_EQ(e.GetCode(), 0x5000F);
  EXPECT_EQ(e.GetMessage(), L"Path filter is empty");
  Touch(dir + "/a.so");
  // The parenthesis is never closed. The code equals that of the empty filter, so only the message
  // tells the two apart.
  e = testenv::Raised([&] { FileSeacher::Search(dir, L"(.*"); });
  EXPECT_EQ(e.GetCode(), 0x5000F);
  EXPECT_EQ(e.GetMessage(), L"Path filter is incorrect: (.*");
}

// Mode 0 does not stop root, so privileges are dropped before the search. That happens inside the
// fresh process, and the mode is restored afterwards so that Fresh can clear the folder next time.
TEST(FileSearch, AnUnreadableFolderRaisesTheSystemsText) {
  const std::string dir = Fresh("unreadable");
  Touch(dir + "/a.so");
  ::chmod(dir.c_str(), 0);
  testenv::InFreshProcess(std::getenv("HOME"), [&] {
    testenv::DropPrivileges();
    const auto e = testenv::Raised([&] { FileSeacher::Search(dir, kPattern); });
    EXPECT_EQ(e.GetCode(), 0x50011);
    EXPECT_EQ(e.GetMessage(), L"Permission denied");
  });
  ::chmod(dir.c_str(), 0755);
}
