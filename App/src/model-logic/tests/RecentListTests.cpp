// The recent-documents list and its store in the real user settings tree
// (under the program's own HOME).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>
#include <utility>

#include "DocManagerSupport.h"
#include "RecentDocumentList.h"
#include "TestSupport.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/Brand.h"
#include "support-proxy/settings/settings.h"

namespace fs = std::filesystem;
using namespace mlt;
using model_logic::Ptr;
using model_logic::RecentDocumentListInternalImpl;
namespace Const = model_logic::Const;

namespace {

// Looks the node up again on each call and doesn't create it. A test that writes here first calls
// CreateNode, or lets the list or an entry's Save do so.
boost::shared_ptr<Settings::ISettingsNode> StoreNode() {
  return Settings::UserSettings()->Options()->Node(Const::RecentOptionsNodeName);
}
// A child of the store node, so Wipe only has to delete the parent to be rid of the entries too.
boost::shared_ptr<Settings::ISettingsNode> ListNode() { return StoreNode()->Node(Const::RecentListNodeName); }

// The size of a stored binary value (the reading overload: a null buffer asks).
int BinarySize(const Settings::ISettingsNode& node, const wchar_t* key) {
  // Starts at 0, so if the call reports no size the result is 0 and can't be mistaken for the 8 or
  // 14 bytes the tests expect.
  int size = 0;
  node.ValueBinary(key, nullptr, size);
  return size;
}

// Counts the change notices sent while it lives, so a test creates it before the additions it
// wants counted. The responder's lambda holds `this`, so the object has to stay where it was
// built.
struct Changes {
  Changes()
      : responder(SL::AtomOf(kRecentDocumentListChangedNotification), [this](Ptr<ServiceObject>, void*, bool*) { ++count; }) {}
  // Declared before the responder, so it is ready before the first notice can arrive and outlives
  // the responder on destruction. Atomic because picture notices come from a pool thread while the
  // test reads the count.
  std::atomic<int> count{0};
  ns::DirectResponder<> responder;
};

// Gives 0 if GetCount leaves the variable alone, so a failed call looks like an empty list.
uint32_t CountOf(BLRecentDocumentList* list) {
  uint32_t n = 0;
  list->GetCount(&n);
  return n;
}

// Lists the paths in memory, newest first. Each path is copied by its stated length at once,
// because the pointers in the record only hold until this thread's next GetItem.
std::vector<std::wstring> Paths(BLRecentDocumentList* list) {
  std::vector<std::wstring> out;
  for (uint32_t i = 0; i < CountOf(list); ++i) {
    _RecentItem item{};
    list->GetItem(i, &item);
    out.emplace_back(item.path, item.pathLength);
  }
  return out;
}

// Reads the settings tree instead of the list object, so a test can tell what was saved from what
// is only in memory.
std::vector<std::wstring> StoredPaths() {
  std::vector<std::wstring> out;
  auto list = ListNode();
  if (!list->IsNodeExists()) return out;
  // Counts children of any name, while the loop asks for numbered names. With children 000, 001
  // and abc the count is 3 and the third result is "-", so strays and gaps both show up in a
  // comparison.
  const auto count = list->EnumerateChildNodes()->count();
  for (uint32_t i = 0; i < count; ++i) {
    auto child = list->Node(model_logic::RecentEntryNodeName(i));
    out.push_back(child->IsNodeExists() ? child->ValueString(Const::RecentDocumentPathValueName) : L"-");
  }
  return out;
}

// Writes a stored entry as another run would have.
void StoreEntry(uint32_t position, const std::wstring& path, int fileSize = 1) {
  auto child = ListNode()->Node(model_logic::RecentEntryNodeName(position));
  // The node is created before its values are written. The default size of 1 needn't match the
  // file: loading goes by the file itself, as the empty file in the load test shows.
  child->CreateNode();
  child->ValueString(Const::RecentDocumentPathValueName, path);
  child->ValueInt(Const::RecentDocumentFileSizeValueName, fileSize);
}

// Wipes the store both before and after a test, so entries left by an interrupted run can't reach
// the next one. The settings are real and shared by all tests of the program, so two of them must
// not run at once under one HOME.
struct RecentStore : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(LibraryStarted());
    Wipe();
    // The files must really exist, since loading and saving both leave out entries whose file is
    // gone.
    for (const char* name : {"ra.pdf", "rb.pdf", "rc.pdf", "rd.pdf"}) files.push_back(W(WriteFile(name, PlainPdf())));
  }
  void TearDown() override { Wipe(); }
  static void Wipe() {
    auto node = StoreNode();
    // The check lets the first run through, when there is no node to delete yet.
    if (node->IsNodeExists()) node->DeleteNode();
  }
  std::vector<std::wstring> files;
};

using Paths_t = std::vector<std::wstring>;

TEST_F(RecentStore, AFreshTreeStoresTheDefaultCapacityAndLoadsEmpty) {
  const auto list = model_logic::CreateRecentDocumentList();
  EXPECT_EQ(CountOf(list.get()), 0u);
  // Nothing here wrote a capacity, so the 10 found in the store was put there by creating the
  // list.
  EXPECT_EQ(StoreNode()->ValueInt(Const::RecentCapacityValueName), 10);
}

TEST_F(RecentStore, OrderCapacityAndDuplicates) {
  const auto list = model_logic::CreateRecentDocumentList();
  Changes changes;
  const auto& f = files;
  for (int i : {0, 1, 2}) list->AddItem(f[i].c_str(), nullptr);
  EXPECT_EQ(Paths(list.get()), (Paths_t{f[2], f[1], f[0]}));
  // Adding a known path moves it to the front instead of adding a second entry: {2, 1, 0} becomes
  // {1, 2, 0}. The move is announced too, making four notices for four calls.
  list->AddItem(f[1].c_str(), nullptr);
  EXPECT_EQ(Paths(list.get()), (Paths_t{f[1], f[2], f[0]}));
  EXPECT_EQ(changes.count.load(), 4);

  list->SetCapacity(3);
  // With room for three, the new entry pushes out the last one, f[0].
  list->AddItem(f[3].c_str(), nullptr);
  EXPECT_EQ(Paths(list.get()), (Paths_t{f[3], f[1], f[2]}));

  // Letter case makes another document.
  std::wstring upper = f[3];
  // Turns "rd.pdf" into "rd.pdF". On a file system that respects case no such file exists, yet the
  // list takes the path: existence matters for storing and loading, not for adding.
  upper.back() = L'F';
  list->AddItem(upper.c_str(), nullptr);
  EXPECT_EQ(Paths(list.get()), (Paths_t{upper, f[3], f[1]}));

  list->SetCapacity(2);
  EXPECT_EQ(Paths(list.get()), (Paths_t{upper, f[3]}));
  list->SetCapacity(0);
  // Read after SetCapacity, so a notice from the change of capacity isn't counted as one from the
  // addition.
  const int before = changes.count.load();
  list->AddItem(f[0].c_str(), nullptr);
  EXPECT_EQ(CountOf(list.get()), 0u);
  EXPECT_EQ(changes.count.load(), before + 1) << "an add to a list of capacity 0 still announces";

  list->SetCapacity(5);
  // The list was emptied by capacity 0, so this makes f[0] the sole entry. Adding it again changes
  // neither order nor content, hence no second notice.
  list->AddItem(f[0].c_str(), nullptr);
  const int once = changes.count.load();
  list->AddItem(f[0].c_str(), nullptr);
  EXPECT_EQ(changes.count.load(), once) << "the only entry added again sends nothing";

  _RecentItem item{};
  // With one entry, index 1 is the first one out of range. Bad indexes give code 9, null arguments
  // code 3.
  const auto bad = FailureOf([&] { list->GetItem(1, &item); });
  EXPECT_EQ(bad.code, 9);
  EXPECT_EQ(bad.message, L"Bad index of recent item!");
  EXPECT_EQ(Code([&] { list->RemoveItem(1); }), 9);
  EXPECT_EQ(Code([&] { list->GetItem(0, nullptr); }), 3);
  EXPECT_EQ(Code([&] { list->GetCount(nullptr); }), 3);
  EXPECT_EQ(Code([&] { list->AddItem(nullptr, nullptr); }), 3);
  // Returns 0 and leaves the list with its one entry.
  EXPECT_EQ(list->OpenRecentDocumentByIndex(0), 0);
  EXPECT_EQ(CountOf(list.get()), 1u);
}

TEST_F(RecentStore, DocumentsGiveTheirInformationSizeAndDates) {
  // A file with full information, dates with and without an offset.
  const std::string info =
      "<< /Title (T1) /Author (Au) /Subject (Su) /Keywords (Kw) /Creator (Cr) /Producer (Pr) "
      "/CreationDate (D:20200102030405+05'00') >>";
  const std::string path = WriteFile("info.pdf", PlainPdf(1, info));
  const auto document = Open(path);
  ASSERT_TRUE(document);
  const auto list = model_logic::CreateRecentDocumentList();
  Changes changes;
  list->AddItem(W(path).c_str(), document.get());
  _RecentItem item{};
  // The entry's picture task stores the list again and then announces it:
  // the store is read below once that happened.
  constexpr int kAddedAndPictured = 2;
  constexpr auto kPictureWait = std::chrono::seconds(60);
  // Polls until both notices are in or the time is up. A timeout isn't reported here but by the
  // assertion after the loop.
  for (const auto until = std::chrono::steady_clock::now() + kPictureWait;
       changes.count.load() < kAddedAndPictured && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(changes.count.load(), kAddedAndPictured) << "the addition and its picture";
  // Fetched only after the wait, so that the record includes the picture.
  ASSERT_EQ(list->GetItem(0, &item), 0);
  EXPECT_GT(item.thumbnailSize, 0u);
  EXPECT_EQ(std::wstring(item.title, item.titleLength), L"T1");
  EXPECT_EQ(std::wstring(item.author, item.authorLength), L"Au");
  EXPECT_EQ(std::wstring(item.subject, item.subjectLength), L"Su");
  EXPECT_EQ(std::wstring(item.keywords, item.keywordsLength), L"Kw");
  EXPECT_EQ(std::wstring(item.creator, item.creatorLength), L"Cr");
  EXPECT_EQ(std::wstring(item.producer, item.producerLength), L"Pr");
  EXPECT_EQ(item.fileSize, fs::file_size(path));
  std::string pdfinfo;
  // Checks the fixture with an outside tool first, so a wrong date below points to the list and
  // not to the file that was written.
  ASSERT_EQ(RunTool({"pdfinfo", "-rawdates", path}, &pdfinfo), 0);
  EXPECT_EQ(TokenAfter(pdfinfo, "CreationDate:"), "D:20200102030405+05'00'");
  EXPECT_EQ(item.dateCreated.year, 2020);
  EXPECT_EQ(item.dateCreated.month, 1);
  // The day tells whether the offset was applied: 03:04:05 at +05'00' is 22:04:05 on 1 January in
  // UTC. Day 2 means the date is kept as written.
  EXPECT_EQ(item.dateCreated.day, 2);
  // No modification date: the file's modification time, in UTC.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  struct tm utc {};
  gmtime_r(&st.st_mtime, &utc);
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted to match the calendar values
  // of the item.
  EXPECT_EQ(item.dateModified.year, utc.tm_year + 1900);
  EXPECT_EQ(item.dateModified.month, utc.tm_mon + 1);
  EXPECT_EQ(item.dateModified.day, utc.tm_mday);
  EXPECT_EQ(item.dateModified.hour, utc.tm_hour);
  EXPECT_EQ(item.dateModified.minute, utc.tm_min);
  EXPECT_EQ(item.dateModified.second, utc.tm_sec);
  EXPECT_EQ(item.dateModified.utcOffsetHours, 0);

  // The stored entry holds every value, the dates as 14 little-endian bytes.
  auto node = ListNode()->Node(L"000");
  EXPECT_EQ(node->ValueString(Const::RecentDocumentPathValueName), W(path));
  EXPECT_EQ(node->ValueString(Const::RecentDocumentAuthorValueName), L"Au");
  int size = BinarySize(*node, Const::RecentDocumentDateCreatedValueName);
  ASSERT_EQ(size, 14);
  uint8_t date[14] = {};
  // The const view picks the reading overload of ValueBinary; on the non-const node the same name
  // also writes.
  std::as_const(*node).ValueBinary(Const::RecentDocumentDateCreatedValueName, date, size);
  // 2020 is 0x07E4, stored as E4 07: 228 + 7 * 256 = 2020. The month follows at byte 2, as each
  // field takes two bytes.
  EXPECT_EQ(date[0] | (date[1] << 8), 2020);
  EXPECT_EQ(date[2], 1);
  // A document whose information has empty texts keeps the older ones.
  const std::string plain = WriteFile("plain-second.pdf", PlainPdf());
  const auto second = Open(plain);
  list->AddItem(W(plain).c_str(), second.get());
  // The same path again with the other document: its texts are only the title.
  list->AddItem(W(path).c_str(), second.get());
  // The second document has a title but no author, so "Fixture" replaces "T1" while "Au" stays
  // from the first addition.
  ASSERT_EQ(list->GetItem(0, &item), 0);
  EXPECT_EQ(std::wstring(item.title, item.titleLength), L"Fixture");
  EXPECT_EQ(std::wstring(item.author, item.authorLength), L"Au");

  // A second list object reads the same entries back, once the picture
  // tasks of the additions, which store the list again, are done.
  const Paths_t stored{W(path), W(plain)};
  auto again = model_logic::CreateRecentDocumentList();
  constexpr auto kSettle = std::chrono::seconds(60);
  // A list reads the store when it is created, so each round builds a new one. Looking at the same
  // object again would never show a later save.
  for (const auto until = std::chrono::steady_clock::now() + kSettle;
       Paths(again.get()) != stored && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    again = model_logic::CreateRecentDocumentList();
  }
  EXPECT_EQ(Paths(again.get()), stored);
  ASSERT_EQ(again->GetItem(0, &item), 0);
  EXPECT_EQ(std::wstring(item.author, item.authorLength), L"Au");
  EXPECT_EQ(std::wstring(item.title, item.titleLength), L"Fixture");
}

TEST_F(RecentStore, LoadDropsBadDuplicateAndMissingEntriesAndRenumbers) {
  const auto& f = files;
  StoreNode()->CreateNode();
  // Without a stored capacity the list would load empty and the rules below would not be reached.
  StoreNode()->ValueInt(Const::RecentCapacityValueName, 10);
  ListNode()->CreateNode();
  const std::string empty = WorkFolder() + "/empty.pdf";
  // Creates a file of zero bytes; its entry is dropped although the stored size says 1.
  std::ofstream(empty).close();
  StoreEntry(0, f[0]);
  StoreEntry(1, W(WorkFolder() + "/gone.pdf"));
  StoreEntry(2, f[1]);
  StoreEntry(3, f[0]);  // a duplicate: the lower number wins
  StoreEntry(4, L"");
  StoreEntry(5, W(empty));
  StoreEntry(6, f[2]);
  ListNode()->Node(L"abc")->CreateNode();  // counts, but is never read
  ListNode()->Node(L"abc")->ValueString(Const::RecentDocumentPathValueName, f[3]);
  const auto list = model_logic::CreateRecentDocumentList();
  EXPECT_EQ(Paths(list.get()), (Paths_t{f[0], f[1], f[2]}));
  // The addition saves the list, which shows the renumbering. The survivors came from 000, 002 and
  // 006; old numbers would leave "-" in the result, and a surviving "abc" child would add a fourth
  // element.
  list->AddItem(f[1].c_str(), nullptr);
  EXPECT_EQ(StoredPaths(), (Paths_t{f[1], f[0], f[2]}));

  // A file deleted during the run stays in memory but is stored no more.
  fs::remove(conv::details::w2utf_conv(f[0]).str());
  // Moves f[2] to the front and saves. The deleted f[0] is skipped in the store, and the entries
  // that remain are numbered without a gap.
  list->AddItem(f[2].c_str(), nullptr);
  EXPECT_EQ(Paths(list.get()), (Paths_t{f[2], f[1], f[0]}));
  EXPECT_EQ(StoredPaths(), (Paths_t{f[2], f[1]}));
}

TEST_F(RecentStore, StoredCapacityRules) {
  // `loaded` is the number of entries read, `capacityAfter` the capacity in force afterwards. They
  // differ when the default of 10 steps in.
  struct Case {
    const char* what;
    bool haveCapacity;
    int capacity;
    int entries;
    uint32_t loaded;
    uint32_t capacityAfter;
  };
  const Case cases[] = {
      {"a list without a capacity loads empty", false, 0, 3, 0, 10},
      {"more entries than the capacity widen it", true, 2, 4, 4, 4},
      {"a negative capacity reads as the default", true, -5, 3, 3, 10},
      {"an absurd capacity reads as the default", true, 1 << 30, 3, 3, 10},
      {"capacity 0 keeps what was stored", true, 0, 2, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Wipe();
    StoreNode()->CreateNode();
    // Leaves the value out altogether when there is none, which is not the same as 0: a missing
    // capacity loads nothing, while 0 keeps the two stored entries and becomes 2.
    if (c.haveCapacity) StoreNode()->ValueInt(Const::RecentCapacityValueName, c.capacity);
    ListNode()->CreateNode();
    // Takes one file per entry, so a case can have at most the four that SetUp writes.
    for (int i = 0; i < c.entries; ++i) StoreEntry(static_cast<uint32_t>(i), files[static_cast<size_t>(i)]);
    const auto list = model_logic::CreateRecentDocumentList();
    EXPECT_EQ(CountOf(list.get()), c.loaded);
    EXPECT_EQ(model_logic::RecentStoreOf(list.get()).GetCapacity(), c.capacityAfter);
  }
  // A capacity of another type reads as the default.
  Wipe();
  StoreNode()->CreateNode();
  StoreNode()->DeleteValue(Const::RecentCapacityValueName);
  StoreNode()->ValueString(Const::RecentCapacityValueName, L"many");
  const auto list = model_logic::CreateRecentDocumentList();
  EXPECT_EQ(model_logic::RecentStoreOf(list.get()).GetCapacity(), 10u);
}

TEST_F(RecentStore, SizesPast4GiBKeepTheFilesOwnSize) {
  constexpr uint64_t kGiB = 1ull << 30;
  struct Case {
    uint64_t size;
    int32_t stored;
  };
  // The stored value is the size modulo 2^32 read as signed: 3 GiB becomes -1073741824, 4 GiB
  // becomes 0, and 5 GiB + 7 becomes 2^30 + 7.
  const Case cases[] = {{3 * kGiB, static_cast<int32_t>(0xC0000000u)}, {4 * kGiB, 0}, {5 * kGiB + 7, 1 << 30 | 7}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = WorkFolder() + "/sparse-" + std::to_string(n++) + ".pdf";
    {
      std::ofstream(path).close();
      // Extends the file to its size without writing data, so gigabytes needn't be on disk where
      // the file system supports sparse files. truncate needs an existing file, hence the stream
      // before it.
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
    }
    // Written: the low 32 bits, as other runs read them.
    RecentDocumentListInternalImpl::Item item;
    item.path = W(path);
    item.fileSize = c.size;
    Wipe();
    ListNode()->CreateNode();
    auto node = ListNode()->Node(L"000");
    // Saves a single item directly, without a list, so the stored number can be checked before any
    // loading.
    ASSERT_TRUE(item.Save(*node));
    EXPECT_EQ(node->ValueInt(Const::RecentDocumentFileSizeValueName), c.stored);
    // Read: the file's own size, so a 4 GiB file is not dropped.
    StoreNode()->ValueInt(Const::RecentCapacityValueName, 10);
    const auto list = model_logic::CreateRecentDocumentList();
    _RecentItem read{};
    ASSERT_EQ(CountOf(list.get()), 1u);
    list->GetItem(0, &read);
    EXPECT_EQ(read.fileSize, c.size);
    fs::remove(path);
  }
}

TEST_F(RecentStore, ValuesOfEveryKindRoundTrip) {
  RecentDocumentListInternalImpl::Item item;
  item.path = files[0];
  item.fileSize = 1234;
  item.title = L"T";
  item.owner = L"someone";
  // The negative offset checks that the sign survives storing.
  item.dateCreated = SLDateTime{1999, 12, 31, 23, 59, 58, static_cast<int16_t>(-5)};
  item.dateModified = SLDateTime{2001, 2, 3, 4, 5, 6, 0};
  // Not a complete picture, just bytes to compare: the item has to give back exactly what it was
  // given.
  const std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 1, 2, 3};
  item.thumbnail = std::make_shared<const std::vector<uint8_t>>(png);
  item.thumbnailSize = static_cast<uint32_t>(png.size());
  item.thumbnailWidth = 198;
  item.thumbnailHeight = 256;
  ListNode()->CreateNode();
  auto node = ListNode()->Node(L"000");
  ASSERT_TRUE(item.Save(*node));
  EXPECT_FALSE(node->IsValueExists(Const::RecentDocumentAuthorValueName)) << "empty texts are not written";
  // Two numbers of four bytes, width first, which is why four bytes alone further down still give
  // a width.
  EXPECT_EQ(BinarySize(*node, Const::RecentDocumentThumbnailDimensions), 8);
  const RecentDocumentListInternalImpl::Item back(*node);
  EXPECT_EQ(back.path, item.path);
  EXPECT_EQ(back.title, L"T");
  EXPECT_EQ(back.owner, L"someone");
  EXPECT_EQ(std::memcmp(&back.dateCreated, &item.dateCreated, sizeof(SLDateTime)), 0);
  EXPECT_EQ(std::memcmp(&back.dateModified, &item.dateModified, sizeof(SLDateTime)), 0);
  ASSERT_TRUE(back.thumbnail);
  EXPECT_EQ(*back.thumbnail, png);
  EXPECT_EQ(back.thumbnailWidth, 198);
  EXPECT_EQ(back.thumbnailHeight, 256);

  // Short dimensions read as far as they go; an empty picture is none.
  const uint8_t four[4] = {7, 0, 0, 0};
  // Only the width is there: 7, 0, 0, 0 reads as 7 and the missing height as 0.
  node->ValueBinary(Const::RecentDocumentThumbnailDimensions, four, 4);
  node->ValueBinary(Const::RecentDocumentThumbnailValueName, four, 0);
  const RecentDocumentListInternalImpl::Item shortOne(*node);
  EXPECT_EQ(shortOne.thumbnailWidth, 7);
  EXPECT_EQ(shortOne.thumbnailHeight, 0);
  EXPECT_FALSE(shortOne.thumbnail);
  // Values of the wrong type fail the entry, never the load.
  node->DeleteValue(Const::RecentDocumentPathValueName);
  node->ValueInt(Const::RecentDocumentPathValueName, 5);
  // Reading the entry throws, so whoever loads a list has to catch this per entry to keep the
  // others.
  EXPECT_THROW(RecentDocumentListInternalImpl::Item{*node}, ServiceObjectException);
}

// Three digits are a minimum width, not a limit. Past 999 the names no longer sort as text ("1000"
// comes before "999"), so positions are found by building the name.
TEST(RecentNames, PositionsPast999GoOnWithMoreDigits) {
  EXPECT_EQ(model_logic::RecentEntryNodeName(0), L"000");
  EXPECT_EQ(model_logic::RecentEntryNodeName(42), L"042");
  EXPECT_EQ(model_logic::RecentEntryNodeName(999), L"999");
  EXPECT_EQ(model_logic::RecentEntryNodeName(1000), L"1000");
}

TEST_F(RecentStore, AViewReadBeforeAChangeStaysReadable) {
  const auto list = model_logic::CreateRecentDocumentList();
  list->AddItem(files[0].c_str(), nullptr);
  list->AddItem(files[1].c_str(), nullptr);
  _RecentItem item{};
  // files[1] was added last and is at 0, so index 1 is files[0].
  list->GetItem(1, &item);
  list->Clear();
  // The record is kept for this thread until its next GetItem.
  EXPECT_EQ(std::wstring(item.path, item.pathLength), files[0]);
}

}  // namespace

namespace {

// Returns an empty string if the service is missing or gives no path.
std::string TempFolder() {
  const auto folders = SP::GetServiceAs<KnownFolders>("KnownFolders");
  const wchar_t* temp = nullptr;
  if (folders) folders->GetTempDirectoryPath(&temp);
  return temp ? conv::details::w2utf_conv(temp).str() : std::string();
}

std::vector<std::string> LeftPictures() {
  std::vector<std::string> out;
  // With the error code, a folder that can't be opened gives an empty result instead of an
  // exception. That would look like "no pictures left", so the picture test first checks that the
  // folder has a name.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(TempFolder(), ec))
    if (e.path().filename().string().rfind("_recent_thumbnail_", 0) == 0) out.push_back(e.path().string());
  return out;
}

// Waits until the entry at 0 has a picture, or the patience runs out.
bool WaitForPicture(BLRecentDocumentList* list, _RecentItem* item) {
  // 600 rounds of 50 ms, about 30 seconds. On success `item` holds the record of the last GetItem,
  // and its pointers stay readable until this thread calls GetItem again.
  for (int i = 0; i < 600; ++i) {
    if (CountOf(list) > 0 && list->GetItem(0, item) == 0 && item->thumbnailSize > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

TEST_F(RecentStore, AnOpenDocumentGetsAPictureOfItsFirstPage) {
  ASSERT_FALSE(TempFolder().empty());
  // The drawing service draws annotations through the annotation service,
  // whose module is not built yet: the view tests' stand-in takes its place.
  static const int registered = ServiceProviderRegService("BLPDAnnotService", "FakeAnnotService",
                                                          "../tests/fixtures/view-logic-annots.so", "single", 0);
  ASSERT_EQ(registered, 0);
  const std::string path = std::string(ORLO_SOURCE_DIR) + "/App/src/model-logic/tests/data/search-ten.pdf";
  const auto document = Open(path);
  ASSERT_TRUE(document);
  const auto list = model_logic::CreateRecentDocumentList();
  std::atomic<int> fromOtherThreads{0};
  // The addition's own notice arrives on this thread and is left out by the comparison; what
  // remains is the notice of the picture task.
  const auto self = std::this_thread::get_id();
  ns::DirectResponder<> responder(SL::AtomOf(kRecentDocumentListChangedNotification), [&](Ptr<ServiceObject>, void*, bool*) {
    if (std::this_thread::get_id() != self) ++fromOtherThreads;
  });
  list->AddItem(W(path).c_str(), document.get());
  _RecentItem item{};
  ASSERT_TRUE(WaitForPicture(list.get(), &item));
  // The page is 300 x 200: the picture keeps its aspect within 256 x 256
  // (the thumbnail service rounds down).
  EXPECT_EQ(item.thumbnailWidth, 256);
  // The width sets the scale: 200 * 256 / 300 is 170.67, rounded down to 170.
  EXPECT_EQ(item.thumbnailHeight, 170);
  // Built with an explicit length, since PNG data contains zero bytes that would end a C string.
  const std::string png(reinterpret_cast<const char*>(item.thumbnail), item.thumbnailSize);
  const std::string picture = WriteFile("recent-picture.png", png);
  std::string identified;
  ASSERT_EQ(RunTool({"identify", "-format", "%m %w %h", picture}, &identified), 0);
  EXPECT_EQ(identified, "PNG 256 170");
  EXPECT_EQ(fromOtherThreads.load(), 1) << "one change notice, from the pool";
  // Stored with the entry.
  auto node = ListNode()->Node(L"000");
  EXPECT_EQ(BinarySize(*node, Const::RecentDocumentThumbnailValueName), static_cast<int>(item.thumbnailSize));
  EXPECT_EQ(BinarySize(*node, Const::RecentDocumentThumbnailDimensions), 8);
  EXPECT_TRUE(LeftPictures().empty());
}

TEST_F(RecentStore, PicturesForGoneEntriesOrDocumentsAreNotStored) {
  const std::string path = std::string(ORLO_SOURCE_DIR) + "/App/src/model-logic/tests/data/search-gaps.pdf";
  const auto list = model_logic::CreateRecentDocumentList();
  {
    // The document closes before its task can run.
    auto document = Open(path);
    // The document is released at the end of this block, while the list still has its entry.
    list->AddItem(W(path).c_str(), document.get());
  }
  // The entry is cleared before its task can run.
  auto document = Open(path);
  const std::string other = WriteFile("recent-cleared.pdf", PlainPdf());
  const auto second = Open(other);
  // This document stays open to the end of the test, so it is the clearing, not a closed document,
  // that must keep its picture out.
  list->AddItem(W(other).c_str(), second.get());
  list->Clear();
  // Whenever the tasks ran, nothing comes back into the list or the store.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(CountOf(list.get()), 0u);
  EXPECT_TRUE(StoredPaths().empty());
  EXPECT_TRUE(LeftPictures().empty());
}
