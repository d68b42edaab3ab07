// The drivers' start-up over the real document library (the program's own
// work folder, the library started for the body, everything gone after it,
// also when it raises, and the quick ending), their number parsers and the
// page checksum.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DriverArgs.h"
#include "DriverStartup.h"
#include "PixelChecksum.h"
#include "ZUVI/TableClient.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBodyResult = 7;
constexpr mode_t kPermissionBits = 07777;

// TMPDIR pointed at a fresh folder of the test's for its lifetime.
class TempRoot {
 public:
  TempRoot() {
    std::string pattern = (fs::temp_directory_path() / "driver-support-tests-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
    const char* old = getenv("TMPDIR");
    if (old) old_ = old;
    hadOld_ = old != nullptr;
    setenv("TMPDIR", path_.c_str(), 1);
  }
  ~TempRoot() {
    if (hadOld_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  std::vector<fs::path> Entries() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(path_)) found.push_back(e.path());
    return found;
  }

 private:
  fs::path path_;
  std::string old_;
  bool hadOld_ = false;
};

// Whether the document library opens a fixture file: it does only once started.
bool OpensAFile() {
  const std::wstring path =
      (fs::path(ORLO_SOURCE_DIR) / "ZUVI/src/docmodel/hft/tests/data/ten-pages.pdf").wstring();
  const _PDDocOpenParamsRec params{sizeof params, nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  if (ZUVI_DOC(PDDocOpen)(&params, &doc) != 0 || !doc) return false;
  int32_t pages = 0;
  ZUVI_DOC(PDDocGetNumPages)(doc, &pages);
  ZUVI_DOC(PDDocClose)(doc);
  return pages == 10;
}

// A new document is read from a copy of the template in the library's
// temporary folder: the first temporary file of a run.
bool CreatesADocument() {
  _PDDocRec* doc = nullptr;
  if (ZUVI_DOC(PDDocCreate)(&doc) != 0 || !doc) return false;
  ZUVI_DOC(PDDocClose)(doc);
  return true;
}

TEST(DriverStartup, TheBodyRunsInAStartedLibraryWithAPrivateFolderMadeAtNeedThatGoesAfterAsAfterARaise) {
  const TempRoot root;
  bool ran = false;
  const int result = driver::RunWithDocumentLibrary("startup-test", [&] {
    ran = true;
    // Reading makes no folder; the first temporary file makes one of the
    // program's name, for the user alone.
    EXPECT_TRUE(OpensAFile());
    EXPECT_TRUE(root.Entries().empty());
    EXPECT_TRUE(CreatesADocument());
    const auto entries = root.Entries();
    EXPECT_EQ(entries.size(), 1u);
    if (entries.size() == 1) {
      EXPECT_EQ(entries[0].filename().string().rfind("startup-test-", 0), 0u) << entries[0];
      struct stat st {};
      EXPECT_EQ(lstat(entries[0].c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & kPermissionBits, static_cast<mode_t>(S_IRWXU));
    }
    return kBodyResult;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(result, kBodyResult);
  EXPECT_TRUE(root.Entries().empty());

  // A body that raises: the exception reaches the caller, the library is
  // stopped and the folder removed on the way.
  EXPECT_THROW(driver::RunWithDocumentLibrary("startup-test",
                                              []() -> int {
                                                EXPECT_EQ(CreatesADocument(), true);
                                                throw std::runtime_error("the body failed");
                                              }),
               std::runtime_error);
  EXPECT_TRUE(root.Entries().empty());
}

// Runs first, before other tests leave threads behind (the process forks).
// The process ends with the body's result, what the body left in a stream's
// buffer is in its file and the work folder is gone; the call returns only
// in a sanitized build, whose leak checks need the tidy end.
TEST(DriverStartupDeathTest, AQuickEndingFlushesRemovesTheWorkFolderAndEndsWithTheResult) {
  const TempRoot root;
  const fs::path written = root.Path() / "written.txt";
  const fs::path returned = root.Path() / "returned";
  EXPECT_EXIT(
      {
        const int result = driver::RunWithDocumentLibrary(
            "startup-test",
            [&] {
              if (!CreatesADocument()) return 1;
              // Left open and unflushed, as a driver's last lines are.
              FILE* out = std::fopen(written.c_str(), "w");
              if (!out) return 1;
              std::fputs("drawn", out);
              return kBodyResult;
            },
            driver::Ending::kQuick);
        std::ofstream{returned} << "returned";
        std::exit(result);
      },
      testing::ExitedWithCode(kBodyResult), "");
  std::ifstream in(written);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "drawn");
  EXPECT_EQ(fs::exists(returned), !driver::QuickEndingTaken());
  for (const fs::path& entry : root.Entries())
    EXPECT_TRUE(entry == written || entry == returned) << entry << " left behind";
}

TEST(DriverArgs, NumbersAreWholeInRangeAndFinite) {
  const struct {
    const char* text;
    bool isInt;       // ParseInt(text, -5, 100)
    bool isFloat;     // ParseFloat(text, 64)
    bool isPositive;  // ParsePositive(text)
  } rows[] = {
      {"12", true, true, true},     {"-5", true, false, false},   {"0", true, false, false},
      {"101", false, false, true},  {"", false, false, false},    {"3x", false, false, false},
      {"2.5", false, true, true},   {"64", true, true, true},     {"64.5", false, false, true},
      {"nan", false, false, false}, {"inf", false, false, false}, {"1e400", false, false, false},
      {"1e-3", false, true, true},  {"-0.5", false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    int i = -1;
    float f = -1;
    double d = -1;
    EXPECT_EQ(driver::ParseInt(row.text, -5, 100, &i), row.isInt);
    EXPECT_EQ(driver::ParseFloat(row.text, 64, &f), row.isFloat);
    EXPECT_EQ(driver::ParsePositive(row.text, &d), row.isPositive);
    if (row.isInt) {
      EXPECT_EQ(i, std::stoi(row.text));
    }
    if (row.isPositive) {
      EXPECT_DOUBLE_EQ(d, std::stod(row.text));
    }
  }
}

TEST(PixelChecksum, FnvStepsOverEachPixelLowByteFirst) {
  // Checksums recorded by earlier builds compare only while these hold.
  EXPECT_EQ(driver::PixelChecksum({}), 0x14650fb0739d0383ull);
  EXPECT_EQ(driver::PixelChecksum({0x01020304u, 0x800000FFu}), 0x7ce28bb7731229bcull);
}

}  // namespace

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

TEST(DriverArgs, HelpIsAskedBeforeTheEndOfOptions) {
  const struct {
    std::vector<const char*> args;  // after the program's name
    bool asks;
  } rows[] = {
      {{"--help"}, true},          {{"-h"}, true},           {{"--page", "2", "-h", "f.pdf"}, true},
      {{"f.pdf"}, false},          {{}, false},              {{"--", "--help"}, false},
      {{"--helpful", "-hh"}, false}, {{"help"}, false},
  };
  for (const auto& row : rows) {
    std::vector<const char*> argv{"driver"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(testing::PrintToString(row.args));
    EXPECT_EQ(driver::AsksForHelp(static_cast<int>(argv.size()), argv.data()), row.asks);
  }
}

TEST(DriverArgs, OptionsTakeTheirValuesAndOneFileRemains) {
  struct Seen {
    int page = 0;
    bool grid = false;
    std::string out;
  };
  const struct {
    std::vector<const char*> args;  // after the program's name
    const char* error;              // "" when the walk succeeds
    const char* file;
    int page;
    bool grid;
    const char* out;
  } rows[] = {
      {{"f.pdf"}, "", "f.pdf", 0, false, ""},
      {{"--page", "3", "--grid", "-o", "x.ppm", "f.pdf"}, "", "f.pdf", 3, true, "x.ppm"},
      {{"f.pdf", "--page", "2"}, "", "f.pdf", 2, false, ""},
      {{"--page", "0", "f.pdf"}, "bad --page", "", 0, false, ""},
      {{"f.pdf", "--page"}, "bad --page", "", 0, false, ""},
      {{"f.pdf", "-o"}, "-o needs a value", "", 0, false, ""},
      {{"-o", "--grid"}, "no file", "", 0, false, "--grid"},
      {{"--frob", "f.pdf"}, "unknown option --frob", "", 0, false, ""},
      {{"f.pdf", "g.pdf"}, "one file only", "", 0, false, ""},
      {{}, "no file", "", 0, false, ""},
      {{"--grid", "--page", "x", "f.pdf"}, "bad --page x", "", 0, true, ""},
  };
  for (const auto& row : rows) {
    std::vector<char*> argv{const_cast<char*>("driver")};
    for (const char* a : row.args) argv.push_back(const_cast<char*>(a));
    SCOPED_TRACE(testing::PrintToString(row.args));
    Seen seen;
    std::string file, error;
    const std::vector<driver::Option> options = {
        {"--page", 1,
         [&](char* const* v) {
           if (std::string(v[0]) == "x") error = "bad --page x";
           return driver::ParseInt(v[0], 1, 9, &seen.page);
         }},
        {"--grid", 0, [&](char* const*) { return seen.grid = true; }},
        {"-o", 1, [&](char* const* v) { return seen.out = v[0], true; }, "-o needs a value"},
    };
    const bool ok = driver::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, &file, &error);
    EXPECT_EQ(ok, std::string(row.error).empty());
    EXPECT_EQ(error, row.error);
    if (ok) {
      EXPECT_EQ(file, row.file);
    }
    EXPECT_EQ(seen.page, row.page);
    EXPECT_EQ(seen.grid, row.grid);
    EXPECT_EQ(seen.out, row.out);
  }
}
