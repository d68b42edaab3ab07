// The archive readers on ZIP files made with minizip and RAR 4 files made
// by the tests: the flat page folder, hostile names, protected and damaged
// archives and the limits.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ComicArchives.h"
#include "ScratchFolder.h"
#include "comic-archive/ArchiveCompressor.h"

namespace fs = std::filesystem;

namespace {

using orlo_test::ArchiveEntry;

// The folder is made at the first call and shared by the tests of the process, so two tests that
// write the same archive name would overwrite each other's file.
const orlo_test::ScratchFolder& Scratch() {
  static const orlo_test::ScratchFolder folder("comic-archive-tests");
  return folder;
}

enum class Kind { kZip, kRar };

// The caller gives the extension with the name. A failed write is recorded as a test failure, but
// the path is still returned and the test goes on.
std::string Make(Kind kind, const std::string& name, const std::vector<ArchiveEntry>& entries) {
  const std::string path = (Scratch().path() / name).string();
  const bool made = kind == Kind::kZip ? orlo_test::WriteZip(path, entries) : orlo_test::WriteRar(path, entries);
  EXPECT_TRUE(made) << path;
  return path;
}

// A fresh extraction folder.
std::string Destination(const std::string& name) {
  // Strays() skips paths by this "out-" prefix, so the two must change together.
  const fs::path d = Scratch().path() / ("out-" + name);
  // Both formats run the same tests with the same destination names. Without emptying the folder,
  // pages left by the Zip run would turn up in the Rar run's file map.
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

// Opening and extracting are recorded apart because a reader can open an archive and fail later.
// The file map is filled after a failure too, so a test can check what was left behind.
struct Result {
  bool opened = false;
  bool extracted = false;
  // Every file under the destination, relative to it, with its bytes.
  std::map<std::string, std::string> files;
};

// A file that cannot be opened reads as an empty string.
std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs one whole cycle in the order the tests rely on: create the reader, set the limits, open,
// extract, close. The destination must already exist, since the directory walk at the end throws
// on a missing folder.
Result Extract(Kind kind, const std::string& archive, const std::string& destination,
               const comic::ArchiveLimits& limits = {}, bool overWrite = true) {
  auto reader = comic::ArchiveCompressorFactory::createCompressor(kind == Kind::kZip ? comic::kZipArchiveType
                                                                                    : comic::kRarArchiveType);
  Result r;
  if (!reader) return r;
  reader->setLimits(limits);
  r.opened = reader->openFile(archive);
  if (r.opened) {
    // When the open fails, this step is skipped and `extracted` keeps its false.
    r.extracted = reader->decompressFileTo(destination, overWrite);
    EXPECT_TRUE(reader->closeFile());
  }
  for (const auto& e : fs::recursive_directory_iterator(destination))
    if (!e.is_directory()) r.files[fs::relative(e.path(), destination).string()] = Read(e.path());
  return r;
}

// Every file the scratch folder holds outside the extraction folders and
// the archives themselves.
std::vector<std::string> Strays() {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(Scratch().path())) {
    const std::string rel = fs::relative(e.path(), Scratch().path()).string();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (rel.rfind("out-", 0) == 0 || e.is_directory()) continue;
    const std::string ext = e.path().extension().string();
    // The comparison is case-sensitive, so an archive written with another spelling such as ".CBZ"
    // would be reported as a stray.
    if (ext == ".cbz" || ext == ".cbr" || ext == ".CBR" || ext == ".zip") continue;
    out.push_back(rel);
  }
  return out;
}

class BothFormats : public testing::TestWithParam<Kind> {
 protected:
  std::string Ext() const { return GetParam() == Kind::kZip ? ".cbz" : ".cbr"; }
};

// The first of the file's plain tests, which run before the parameterised
// ones: nothing before it has read a RAR archive in this process.
TEST(ArchiveLibrary, IsOpenedAtTheFirstRarRead) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so the probe does
  // not itself cause the load it looks for.
  const auto loaded = [] { return dlopen("libarchive.so.13", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
  const std::string path = Make(Kind::kRar, "First.cbr", {{"1.jpg", "x"}});
  comic::RarArchive rar;
  // Opening must leave the library unloaded; it is the listing below that brings it in.
  ASSERT_TRUE(rar.openFile(path));
  EXPECT_FALSE(loaded());
  std::vector<std::string> names;
  ASSERT_TRUE(rar.unrarListFiles(&names));
  EXPECT_EQ(names, std::vector<std::string>{"1.jpg"});
  EXPECT_TRUE(loaded());
}

TEST_P(BothFormats, ImagesInSubfoldersComeFlatAndTheLaterOfTwoNamesWins) {
  const std::string flat = Make(GetParam(), "Flat" + Ext(), {{"01.jpg", "one"}, {"02.jpg", "two"}});
  const std::string nested =
      Make(GetParam(), "Nested" + Ext(), {{"Book/01.jpg", "one"}, {"Book/deep/02.jpg", "two"}});
  const Result a = Extract(GetParam(), flat, Destination("flat"));
  const Result b = Extract(GetParam(), nested, Destination("nested"));
  ASSERT_TRUE(a.extracted);
  ASSERT_TRUE(b.extracted);
  // The archive's name without its extension becomes the page folder, and folders inside the
  // archive are dropped: "Book/deep/02.jpg" in Nested.cbz comes out as "Nested/02.jpg".
  const std::map<std::string, std::string> flatFiles = {{"Flat/01.jpg", "one"}, {"Flat/02.jpg", "two"}};
  EXPECT_EQ(a.files, flatFiles);
  const std::map<std::string, std::string> nestedFiles = {{"Nested/01.jpg", "one"}, {"Nested/02.jpg", "two"}};
  EXPECT_EQ(b.files, nestedFiles);

  // Both entries reduce to "01.jpg". With overwriting on, the second one replaces the first.
  const std::string twice = Make(GetParam(), "Twice" + Ext(), {{"a/01.jpg", "first"}, {"b/01.jpg", "second"}});
  const Result c = Extract(GetParam(), twice, Destination("twice"));
  ASSERT_TRUE(c.extracted);
  const std::map<std::string, std::string> one = {{"Twice/01.jpg", "second"}};
  EXPECT_EQ(c.files, one);

  // Without overwriting, what is there stays.
  const Result d = Extract(GetParam(), twice, Destination("keep"), {}, false);
  // The destination started empty, so the file that stays is the first entry of this same archive:
  // the flag also decides between two entries of one run.
  EXPECT_EQ(d.files.at("Twice/01.jpg"), "first");
}

TEST_P(BothFormats, HostileNamesStayInTheFolderAndSpecialEntriesAreSkipped) {
  // Of these twelve entries seven become files. "..", ".", the empty file, the symbolic link and
  // the device leave nothing.
  std::vector<ArchiveEntry> entries = {
      {"../escaped.jpg", "a"}, {"/tmp/absolute.jpg", "b"}, {"a\\..\\b.jpg", "c"}, {"..", "d"},
      {".", "e"},              {"x/../../up.jpg", "f"},    {"empty.jpg", ""},     {"bad\xff\xfe.jpg", "g"},
      {"tab\tname.jpg", "h"},  {std::string(300, 'n') + ".jpg", "i"},
      {"link.jpg", "/etc/passwd", S_IFLNK | 0777}, {"device", "", S_IFCHR | 0600}};
  // The expected list is the same for both formats, so the folder entry must add no file.
  if (GetParam() == Kind::kRar) entries.push_back({"Folder", "", 0, false, true});
  const std::string archive = Make(GetParam(), "Hostile" + Ext(), entries);
  const Result r = Extract(GetParam(), archive, Destination("hostile"));
  ASSERT_TRUE(r.opened);
  // Skipped entries do not count as a failure of the extraction.
  EXPECT_TRUE(r.extracted);
  std::vector<std::string> names;
  // The map yields its keys in byte order, so the expected list must be sorted the same way.
  for (const auto& [name, data] : r.files) names.push_back(name);
  // The name has 300 + 4 = 304 bytes and is cut to 255, which takes the extension off as well.
  const std::string longName = "Hostile/" + std::string(255, 'n');
  // A replaced byte gives one underscore: the two bytes 0xFF 0xFE make "bad__.jpg" and the tab
  // makes "tab_name.jpg".
  const std::vector<std::string> expected = {"Hostile/absolute.jpg", "Hostile/b.jpg", "Hostile/bad__.jpg",
                                             "Hostile/escaped.jpg",  longName,        "Hostile/tab_name.jpg",
                                             "Hostile/up.jpg"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(Strays(), std::vector<std::string>{});
  // The content is compared too, so an unrelated file of that name in /tmp does not fail the test.
  EXPECT_FALSE(fs::exists("/tmp/absolute.jpg") && Read("/tmp/absolute.jpg") == "b");
}

TEST_P(BothFormats, ProtectedDamagedAndForeignArchivesFail) {
  // One protected entry is enough to fail the extraction, even though the entry before it is
  // plain.
  const std::string locked =
      Make(GetParam(), "Locked" + Ext(), {{"01.jpg", "plain"}, {"02.jpg", "secret", 0, true}});
  EXPECT_FALSE(Extract(GetParam(), locked, Destination("locked")).extracted);

  const std::string whole = Make(GetParam(), "Whole" + Ext(), {{"01.jpg", std::string(5000, 'x')}});
  const std::string bytes = Read(whole);
  const std::string cut = (Scratch().path() / ("Cut" + Ext())).string();
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // Extract opens the file.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const Result r = Extract(GetParam(), cut, Destination("cut"));
  // A reader may refuse at the open, fail during extraction or produce no file. Success together
  // with a page is what fails the test.
  EXPECT_FALSE(r.opened && r.extracted && !r.files.empty()) << "half an entry taken as a page";

  const std::string foreign = (Scratch().path() / ("Foreign" + Ext())).string();
  std::ofstream(foreign, std::ios::binary) << "%PDF-1.4 not an archive";
  const Result f = Extract(GetParam(), foreign, Destination("foreign"));
  EXPECT_FALSE(f.opened && f.extracted);
  EXPECT_TRUE(f.files.empty());
}

TEST_P(BothFormats, TheLimitsStopTheExtraction) {
  // A 10 GB entry declared in a small file.
  std::vector<ArchiveEntry> huge = {{"01.jpg", "tiny"}};
  // The suffix matters: 10 << 30 is 10,737,418,240, which does not fit in an int.
  huge[0].declaredSize = 10ull << 30;
  const std::string declared = Make(GetParam(), "Declared" + Ext(), huge);
  // The file stays under 1 KB, so the refusal cannot come from the amount of data actually stored.
  EXPECT_LT(fs::file_size(declared), 1024u);
  EXPECT_FALSE(Extract(GetParam(), declared, Destination("declared")).extracted);

  // More entries than allowed.
  std::vector<ArchiveEntry> many;
  // The loop includes 10000 and so makes 10,001 entries, e0 to e10000. Dropping the last leaves
  // 10,000, which must pass: the default limit is inclusive, and empty entries count towards it.
  for (int i = 0; i <= 10000; ++i) many.push_back({"e" + std::to_string(i), ""});
  const std::string crowd = Make(GetParam(), "Crowd" + Ext(), many);
  EXPECT_FALSE(Extract(GetParam(), crowd, Destination("crowd")).extracted);
  many.pop_back();
  const std::string full = Make(GetParam(), "Full" + Ext(), many);
  EXPECT_TRUE(Extract(GetParam(), full, Destination("full")).extracted);

  // The sums, on smaller limits.
  comic::ArchiveLimits small;
  // The two entries hold 1200 bytes each, below 1500, so only their sum of 2400 can break a limit:
  // 2399 is one byte short and 2400 just fits.
  small.maxEntryBytes = 1500;
  small.maxTotalBytes = 2399;
  const std::string sum = Make(GetParam(), "Sum" + Ext(),
                               {{"1.jpg", std::string(1200, 'a')}, {"2.jpg", std::string(1200, 'b')}});
  EXPECT_FALSE(Extract(GetParam(), sum, Destination("sum"), small).extracted);
  small.maxTotalBytes = 2400;
  EXPECT_TRUE(Extract(GetParam(), sum, Destination("sum-fits"), small).extracted);
  // The total still fits at 2400, so this failure comes from the entry limit, one byte below 1200.
  small.maxEntryBytes = 1199;
  EXPECT_FALSE(Extract(GetParam(), sum, Destination("entry"), small).extracted);
}

INSTANTIATE_TEST_SUITE_P(Archives, BothFormats, testing::Values(Kind::kZip, Kind::kRar),
                         [](const testing::TestParamInfo<Kind>& p) { return p.param == Kind::kZip ? "Zip" : "Rar"; });

TEST(ArchiveFactory, KnowsZipAndRarOnly) {
  // The type numbers are written as literals, so renumbering the constants breaks this test.
  EXPECT_NE(dynamic_cast<comic::ZipArchive*>(comic::ArchiveCompressorFactory::createCompressor(0).get()), nullptr);
  EXPECT_NE(dynamic_cast<comic::RarArchive*>(comic::ArchiveCompressorFactory::createCompressor(1).get()), nullptr);
  EXPECT_EQ(comic::ArchiveCompressorFactory::createCompressor(2), nullptr);
  EXPECT_EQ(comic::ArchiveCompressorFactory::createCompressor(-1), nullptr);
  // The base class used directly refuses each operation instead of crashing.
  comic::ArchiveCompressor base;
  EXPECT_FALSE(base.openFile("x"));
  EXPECT_FALSE(base.decompressFileTo("x", true));
  EXPECT_FALSE(base.closeFile());
}

TEST(ArchiveFactory, RarListsItsEntriesInArchiveOrder) {
  const std::string path = Make(Kind::kRar, "List.cbr", {{"b/2.jpg", "x"}, {"a/1.jpg", "y"}, {"Dir", "", 0, false, true}});
  comic::RarArchive rar;
  ASSERT_TRUE(rar.openFile(path));
  std::vector<std::string> names;
  ASSERT_TRUE(rar.unrarListFiles(&names));
  // Listing keeps the stored paths and includes folders, unlike extraction, which flattens the
  // names.
  EXPECT_EQ(names, (std::vector<std::string>{"b/2.jpg", "a/1.jpg", "Dir"}));
  comic::RarArchive missing;
  // Opening a RAR path succeeds even when no file is there; the failure shows at the first read.
  EXPECT_TRUE(missing.openFile("/nonexistent/x.cbr"));
  EXPECT_FALSE(missing.unrarListFiles(&names));
}

TEST(NaturalOrder, DigitRunsCompareAsNumbers) {
  std::vector<std::string> names = {"10.png", "2.png", "1.png", "page010.jpg", "Page9.jpg", "page10a.jpg",
                                    "a2b10", "a2b9", "cover.jpg"};
  std::sort(names.begin(), names.end(), comic::NaturalLess);
  // Case is ignored and 9 is less than 10, so "Page9" precedes "page010". The runs "010" and "10"
  // are equal in value, and the next characters decide: '.' sorts before 'a'.
  const std::vector<std::string> expected = {"1.png", "2.png", "10.png", "a2b9", "a2b10", "cover.jpg",
                                             "Page9.jpg", "page010.jpg", "page10a.jpg"};
  EXPECT_EQ(names, expected);
  // Names equal in value still need a fixed order, so exactly one direction must be true.
  EXPECT_TRUE(comic::NaturalLess("1.png", "01.png") != comic::NaturalLess("01.png", "1.png"));
  // std::sort needs a strict ordering, in which nothing is less than itself.
  EXPECT_FALSE(comic::NaturalLess("same", "same"));
}

TEST(EntryNames, LastComponentCleanedAndCut) {
  // A path whose last part is empty, "." or ".." gives an empty name. A lead byte without its
  // continuation is replaced alone, so "(" survives; an encoded surrogate is invalid UTF-8 and
  // gives three underscores.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a/b/c.jpg", "c.jpg"}, {"a\\b.jpg", "b.jpg"}, {"dir/", ""},     {"..", ""},
      {".", ""},              {"x/..", ""},          {"\x01z", "_z"},  {"\xc3\xa9t\xc3\xa9.png", "\xc3\xa9t\xc3\xa9.png"},
      {"\xc3(", "_("},        {"\xed\xa0\x80", "___"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(comic::EntryFileName(in), out) << in;
  // A cut never splits a character.
  const std::string wide = std::string(254, 'a') + "\xc3\xa9";
  // The name has 254 + 2 = 256 bytes. Cutting at 255 would leave half of the last character, so
  // the whole character goes.
  EXPECT_EQ(comic::EntryFileName(wide), std::string(254, 'a'));
}

}  // namespace
