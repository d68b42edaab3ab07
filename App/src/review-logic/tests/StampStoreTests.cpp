// The stamp library as its callers meet it: the business table and its
// name hash, the custom and dynamic creators on the real logic layer, and
// the store's load, add and delete with their files read back by poppler
// and qpdf. Each test has a home of its own; the tests that need the
// business stamps beside the program run again in a copy of the stage
// that has them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "ReviewTestSupport.h"
#include "StampFolders.h"
#include "StampStore.h"
#include "support-proxy/conv.h"

namespace {

namespace fs = std::filesystem;
using rvt::Ptr;

// Stands for no stamp: IdOf() gives it for a name that matches nothing, and Category() starts from
// it. Passed in as a stamp identifier or a page number it is refused with code 3.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// An upper bound, not a delay: WaitFor() returns as soon as the event has come, so only a failing
// test spends the full time.
constexpr auto kEventWait = std::chrono::seconds(30);
// How long a test waits before it concludes that an event is not coming.
constexpr auto kQuietWait = std::chrono::milliseconds(1500);
// Set in the environment of the rerun. InStageCopy() looks for it first; without it the copied
// program would make a further copy of itself and start that, and so on.
constexpr const char* kCopyMark = "ORLO_STAMP_STAGE_COPY";
// The longest side, in pixels, a preview may have. A 612 x 792 page fits it at height 100 and a
// width of about 77.
constexpr int kPreviewSide = 100;
// Characters in the file stem of a saved stamp: a GUID as text without braces, 32 hex digits and 4
// hyphens.
constexpr int kGuidLength = 36;
// Put into fontStyle to get an update that is accepted when sent but fails when it is built.
constexpr int32_t kNoSuchStyle = 99;
// Time for the loader to take the step after the one a test saw it finish.
constexpr auto kSettle = std::chrono::milliseconds(300);

// Counts an event's calls and the last value it carried.
class Waiter {
 public:
  // May run on a worker thread while the test thread waits. Each call appends one value, 0 for
  // events that carry none, so Values()[n] belongs to call n + 1 and the list is as long as
  // Count().
  void Hit(uint32_t value = 0) {
    std::lock_guard lock(mutex_);
    ++count_;
    values_.push_back(value);
    changed_.notify_all();
  }
  // The count is the total since the Waiter was made, not calls from now on: an event that came
  // before the call satisfies it at once, and waiting for a further one needs the earlier count
  // plus 1. It returns false on timeout, which tests with kQuietWait use to show that nothing
  // came.
  bool WaitFor(int count, std::chrono::milliseconds timeout = kEventWait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return count_ >= count; });
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Returns a copy made under the lock, so the caller can read it while further hits arrive.
  std::vector<uint32_t> Values() {
    std::lock_guard lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
  std::vector<uint32_t> values_;
};

fs::path StampRoot() { return fs::path(rvt::Home()) / ".orlopdf" / "StampsStore"; }
fs::path Folder(const char* category, const char* kind) { return StampRoot() / category / kind; }

// The error code makes a folder that is missing, or is a plain file, give an empty list instead of
// throwing. The order is the one the file system lists, unsorted; the identifier tests depend on
// that, as the store numbers stamps in the same order.
std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) out.push_back(e.path());
  return out;
}

// Failure is folded into the text: a command that ends with 3 gives "exit 3: " and its output, so
// a comparison with the expected text fails and shows the reason. In a pipeline both the status
// and the joined error output are those of the last command.
std::string Shell(const std::string& command) {
  std::string out;
  const int status = mlt::RunTool({"/bin/sh", "-c", command + " 2>&1"}, &out);
  return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}

// Keeps a null pointer apart from an empty string: a name that was not found reads "(null)", an
// empty name reads "".
std::string Wide8(const wchar_t* w) { return w ? conv::details::w2utf_conv(w).str() : "(null)"; }

// A PDF whose page n shows the text "Page n".
std::string TextPdf(int pages) {
  // Position gives the object number, from 1: catalog, page tree, information, font. Page i then
  // takes object 5 + 2i and its content the one after, so the third page (i = 2) is object 9 with
  // content 10. Adding a fixed object here means moving the 5 as well.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Title (Ten) >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    const int page = 5 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                      "/Contents " + std::to_string(page + 1) + " 0 R >>");
    const std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    // Length counts the operators alone; the line break before endstream is not part of the stream
    // data.
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  // The page tree was left as an empty slot because its kids are known only after the loop. Two
  // pages give Kids [5 0 R 7 0 R ] and Count 2.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return mlt::PdfOfObjects(objects);
}

// The width and height a PNG file declares, or 0 x 0 when it is not one.
std::pair<int, int> PngSize(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Just enough for the size: 8 signature bytes, 4 of chunk length, 4 of chunk type, then width at
  // byte 16 and height at byte 20. A shorter file fails the read, and the stream test below turns
  // that into 0 x 0.
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!in || !std::equal(std::begin(kSignature), std::end(kSignature), head)) return {0, 0};
  // PNG stores numbers with the high byte first, so bytes 00 00 00 4D are 77.
  auto word = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
  return {word(16), word(20)};
}

// Takes one value from pdfinfo's "Field:   value" lines. The rfind from position 0 matches at the
// start of the line only, and the padding after the colon is skipped, so "Pages:           1"
// gives "1". A missing field gives "(no Pages)", which then shows up in the failed comparison.
std::string InfoField(const std::string& info, const std::string& field) {
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(field + ":", 0) == 0) {
      const auto value = line.find_first_not_of(' ', field.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  return "(no " + field + ")";
}

// Starts each test with an empty stamp tree and ties the store's events to counters. The counters
// belong to the fixture and not to the store, so they run on when a test replaces its store.
class StampThreads : public ::testing::Test {
 protected:
  // The old tree goes first, since a test may have left a plain file where a folder belongs.
  // CreateStampDir() then makes the Sources and Thumbnail folders that tests write into before any
  // store exists.
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ASSERT_FALSE(rvt::Home().empty());
    fs::remove_all(StampRoot());
    review::CreateStampDir();
  }
  // The store has to go here, while the counters still live. Members are destroyed in reverse
  // order, so without this the store, declared first, would outlast the Waiters its callbacks
  // write to.
  void TearDown() override { store.reset(); }

  // Releases the old store before making the next, so the two do not work on the same folders at
  // once. The subscriptions are replaced, but the counts are kept: after a second store has
  // loaded, a test waits for loaded to reach 2.
  void MakeStore() {
    store.reset();
    store = BLStampAnnotationStoreImpl::CreateInstance();
    ASSERT_TRUE(store);
    loadedSub = store->SubscribeEvent_OnLoaded([this] { loaded.Hit(); });
    customSub = store->SubscribeEvent_OnCustomStampAdded([this](uint32_t id) { customAdded.Hit(id); });
    dynamicSub = store->SubscribeEvent_OnDynamicStampAdded([this](uint32_t id) { dynamicAdded.Hit(id); });
    deletedSub = store->SubscribeEvent_OnStampDeleted([this](uint32_t id) { deleted.Hit(id); });
  }

  // The result code is dropped on purpose: after a failed lookup the pointer is null and the
  // caller sees "(null)".
  std::string Name(uint32_t id) {
    const wchar_t* name = nullptr;
    rvt::Code([&] { return store->GetStampFileNameByStampId(id, &name); });
    return Wide8(name);
  }
  // An unknown identifier leaves the output as it was, so the preset kNone is what comes back for
  // it. The scans over identifier ranges use this to pass over gaps.
  uint32_t Category(uint32_t id) {
    BLStampCategory category = static_cast<BLStampCategory>(kNone);
    store->GetStampCategoryByStampId(id, &category);
    return category;
  }
  // Starts from 0, which is the real identifier of "approved", so a lookup that failed to write
  // its output could not pass for kNone.
  uint32_t IdOf(const wchar_t* name) {
    uint32_t id = 0;
    store->GetStampIdByStampFileName(name, &id);
    return id;
  }

  // A custom creator on `path` whose page `page` has its preview.
  Ptr<BLCustomStampAnnotationCreator> CustomReady(const std::string& path, uint32_t page) {
    BLCustomStampAnnotationCreator* raw = nullptr;
    const std::wstring wide = conv::PathToWide(path);
    EXPECT_EQ(store->CreateCustomStampAnnotationCreator(wide.c_str(), &raw), 0);
    auto creator = Ptr<BLCustomStampAnnotationCreator>::Attach(raw);
    if (!creator) return creator;
    Waiter previews;
    // Declared after the Waiter it refers to, so the subscription is dropped before the Waiter is
    // destroyed.
    const auto sub = creator->SubscribeEvent_PageThumbnailComplete([&](GBitmap*) { previews.Hit(); });
    EXPECT_EQ(rvt::Code([&] { return creator->Load(); }), 0);
    GBitmap* bitmap = nullptr;
    creator->GetPageThumbnail(page, &bitmap);
    // An announcement may be for another page, because Load() itself has the first page rendered.
    // So the page is asked for again after each one, with the awaited total going up by one. For
    // page 2 the first announcement can be page 0's and leave bitmap null, and the second brings
    // it. A timeout ends the loop with null, which the next check reports.
    for (int seen = 1; !bitmap && previews.WaitFor(seen); ++seen) creator->GetPageThumbnail(page, &bitmap);
    EXPECT_NE(bitmap, nullptr);
    // Only the existence of the preview matters here; the temporary takes the reference and drops
    // it at the end of the statement.
    Ptr<GBitmap>::Attach(bitmap);
    return creator;
  }

  // A dynamic creator whose one update has built.
  Ptr<BLDynamicStampAnnotationCreator> DynamicReady(const wchar_t* caption, const wchar_t* author) {
    BLDynamicStampAnnotationCreator* raw = nullptr;
    EXPECT_EQ(store->CreateDynamicStampAnnotationCreator(&raw), 0);
    auto creator = Ptr<BLDynamicStampAnnotationCreator>::Attach(raw);
    if (!creator) return creator;
    Waiter built;
    const auto sub = creator->SubscribeEvent_OnUpdateStampThumbnailComplete([&](GBitmap*) { built.Hit(); });
    creator->UpdateStampThumbnail(Params(caption, author));
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(built.WaitFor(1));
    return creator;
  }

  // The result points to one object per thread, which the next call overwrites, so a test that
  // wants to alter a field copies it first. The caption and author pointers are the caller's own
  // and must stay valid during the update call. A null author also turns the author and date line
  // off.
  static const PDStampAnnotCreateDynamicAppearanceStreamParams* Params(const wchar_t* caption, const wchar_t* author) {
    static thread_local PDStampAnnotCreateDynamicAppearanceStreamParams p{};
    p = PDStampAnnotCreateDynamicAppearanceStreamParams{};
    p.rect = SLRectF{0, 60, 200, 0};
    p.color = 0x00AA2200u;
    p.opacity = 1.0f;
    p.fontFamilyAtom = rvt::Atom("Helvetica");
    p.fontSize = 18.0f;
    p.showAuthorAndDate = author != nullptr;
    p.author = author;
    p.caption = caption;
    return &p;
  }

  // In the stage copy this runs the test; in the stage it runs the copy,
  // which has the business stamps beside the program, and checks it.
  bool InStageCopy() {
    // True means the caller goes on with its checks; false means the rerun has already made them
    // and the caller must return at once.
    if (std::getenv(kCopyMark)) return true;
    const std::string stage = ORLO_STAGE_DIR;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = std::string(info->test_suite_name()) + "." + info->name();
    // The process number keeps test programs that run at the same time out of each other's
    // folders.
    const fs::path root = fs::temp_directory_path() / ("orlo-stamp-stage-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "tests" / "resources");
    // A real copy, not a link: on Linux a program started through a link has the link's target as
    // /proc/self/exe, which would lead back to the stage, where no business stamps lie beside the
    // tests.
    fs::copy_file("/proc/self/exe", root / "tests" / "review-stamp-tests");
    // Linked at the same place relative to the program as in the stage. A folder the stage lacks
    // is passed over.
    for (const char* shared : {"Frameworks", "Resources", "PlugIns"})
      if (fs::exists(fs::path(stage) / shared)) fs::create_directory_symlink(fs::path(stage) / shared, root / shared);
    fs::create_directory_symlink(fs::path(stage) / "bin" / "resources" / "BusinessStamp",
                                 root / "tests" / "resources" / "BusinessStamp");
    const std::string out =
        Shell("env " + std::string(kCopyMark) + "=1 " + (root / "tests" / "review-stamp-tests").string() +
            " --gtest_filter=" + test);
    // The text is checked because a filter that matches nothing also ends with status 0, but
    // reports 0 tests as passed. On failure the whole output of the rerun is shown.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    // remove_all deletes the links themselves and does not follow them, so the stage folders stay.
    fs::remove_all(root);
    return false;
  }

  Ptr<BLStampAnnotationStore> store;
  Waiter loaded, customAdded, dynamicAdded, deleted;
  std::shared_ptr<SOEvent::SubscriptionBase> loadedSub, customSub, dynamicSub, deletedSub;
};

// ---------------------------------------------------------------- business stamps

TEST(StampNames, HashIsTheHashCombineOfTheCharacters) {
  EXPECT_EQ(review::StampNameHash(L""), 0u);
  // One step from seed 0: 0 xor (0x61 + 0x9E3779B9 + 0 + 0) = 0x9E377A1A. The two zeros are the
  // shifted seed, which starts to count from the second character.
  EXPECT_EQ(review::StampNameHash(L"a"), 0x9E377A1Au);
  EXPECT_NE(review::StampNameHash(L"Approved"), review::StampNameHash(L"approved"));
}

TEST(StampNames, FileSafeNamesReplaceTheNineCharactersAndTheDotFolders) {
  // The dot rule applies to a whole name of "." or "..", not to dots inside one: "../../x" loses
  // its slashes and keeps its dots. Empty and blank names pass unchanged, so a caller that needs a
  // usable name must check that itself.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"a\\b/c:d*e?f\"g<h>i|j", L"a_b_c_d_e_f_g_h_i_j"},
      {L"Stamp 2.v1", L"Stamp 2.v1"},
      {L"", L""},
      {L".", L"_"},
      {L"..", L"_"},
      {L"../../x", L".._.._x"},
      {L"   ", L"   "},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(review::GetValidDynamicStamp(in), out) << Wide8(in);
}

TEST_F(StampThreads, BusinessLookupsWorkWithoutTheBusinessFolderWhichFailsTheLoad) {
  ASSERT_FALSE(fs::exists(review::businessStampDir().string())) << "the stage has no business stamps beside the tests";
  std::ofstream(Folder("CustomStamps", "Sources") / "mine.pdf") << "x";
  MakeStore();
  EXPECT_EQ(store->Load(), 0);
  // Load() gave 0 although the load fails, because the reading happens later on the worker. The
  // missing OnLoaded event is the one sign of the failure here.
  EXPECT_FALSE(loaded.WaitFor(1, kQuietWait));
  EXPECT_EQ(IdOf(L"mine"), kNone) << "nothing of the user's tree is read";

  struct Row {
    uint32_t id;
    const char* name;
    const wchar_t* trueName;
  };
  // Business identifiers run from 0 to 17 and come from a built-in table, which is why they
  // resolve without a load. User stamps start at 18.
  for (const Row& row : {Row{0, "approved", L"Approved"}, Row{2, "not-approved", L"NotApproved"},
                         Row{5, "not-for-public-release", L"NotForPublicRelease"}, Row{17, "void", L"Void"}}) {
    EXPECT_EQ(Name(row.id), row.name);
    EXPECT_EQ(Category(row.id), BLStampCategory_Business);
    const std::wstring wide = conv::details::utf2w_conv(row.name).str();
    EXPECT_EQ(IdOf(wide.c_str()), row.id);
    const wchar_t* trueName = nullptr;
    EXPECT_EQ(store->GetTrueBussinesStampName(wide.c_str(), &trueName), 0);
    EXPECT_EQ(Wide8(trueName), Wide8(row.trueName));
  }
  // A non-null start value shows that an unknown name writes null and does not merely leave the
  // output alone.
  const wchar_t* trueName = L"kept";
  EXPECT_EQ(store->GetTrueBussinesStampName(L"Approved", &trueName), 0);
  EXPECT_EQ(trueName, nullptr) << "case matters";
  EXPECT_EQ(IdOf(L"nothing-like-it"), kNone);

  const wchar_t* name = L"kept";
  // Two kinds of refusal: 3 for an argument that can never be right, such as kNone or a null
  // pointer, and 8 for a proper identifier that no stamp has. 18 is the first user identifier, and
  // nothing has been loaded.
  EXPECT_EQ(rvt::Code([&] { return store->GetStampFileNameByStampId(kNone, &name); }), 3);
  EXPECT_EQ(rvt::Code([&] { return store->GetStampFileNameByStampId(18, &name); }), 8);
  EXPECT_EQ(name, nullptr);
  BLStampCategory category = static_cast<BLStampCategory>(77);
  // Unlike the name lookup, this one reports 0 for an unknown identifier, so a caller can notice
  // it only by presetting the value.
  EXPECT_EQ(store->GetStampCategoryByStampId(4000, &category), 0);
  EXPECT_EQ(category, 77u) << "an unknown identifier leaves the value";
  EXPECT_EQ(rvt::Code([&] { return store->GetStampCategoryByStampId(kNone, &category); }), 3);
  EXPECT_EQ(rvt::Code([&] { return store->GetTrueBussinesStampName(nullptr, &name); }), 3);
  EXPECT_EQ(rvt::Code([&] { return store->AddCustomStampByCreator(nullptr); }), 3);
  EXPECT_EQ(rvt::Code([&] { return store->AddDynamicStampByCreator(nullptr); }), 3);
  EXPECT_EQ(rvt::Code([&] { return store->CreateDynamicStampAnnotationCreator(nullptr); }), 3);

  // Business stamps are not deleted, and nothing is announced.
  EXPECT_EQ(store->DeleteStamp(5), 0);
  EXPECT_EQ(Name(5), "not-for-public-release");
  EXPECT_EQ(deleted.Count(), 0);
  // An add into a store that cannot load fails with the load: no business
  // identifier is ever given to a user stamp.
  const auto creator = DynamicReady(L"EARLY", nullptr);
  ASSERT_TRUE(creator);
  store->AddDynamicStampByCreator(creator.get());
  EXPECT_FALSE(dynamicAdded.WaitFor(1, kQuietWait));
  EXPECT_TRUE(Entries(Folder("DynamicStamps", "Sources")).empty());
}

// ---------------------------------------------------------------- creators

TEST_F(StampThreads, CustomCreatorPreviewsPagesAndNamesTheStampAfterTheFile) {
  MakeStore();
  const std::string path = mlt::WriteFile("report.final.pdf", TextPdf(10));
  BLCustomStampAnnotationCreator* raw = nullptr;
  const std::wstring wide = conv::PathToWide(path);
  ASSERT_EQ(store->CreateCustomStampAnnotationCreator(wide.c_str(), &raw), 0);
  const auto creator = Ptr<BLCustomStampAnnotationCreator>::Attach(raw);
  ASSERT_TRUE(creator);
  GBitmap* bitmap = nullptr;
  EXPECT_EQ(rvt::Code([&] { return creator->GetPageThumbnail(0, &bitmap); }), 2) << "before Load";
  // The page number is checked before the state: the creator is still not loaded, yet the code is
  // 3 and not 2.
  EXPECT_EQ(rvt::Code([&] { return creator->GetPageThumbnail(kNone, &bitmap); }), 3);

  Waiter previews, loadedOnce, stops;
  std::vector<GBitmap*> announced;
  std::mutex announcedLock;
  SOEvent::Subscriptions subs;
  subs += creator->SubscribeEvent_PageThumbnailComplete([&](GBitmap* b) {
    {
      std::lock_guard lock(announcedLock);
      announced.push_back(b);
    }
    previews.Hit();
  });
  subs += creator->SubscribeEvent_OnLoaded([&] { loadedOnce.Hit(); });
  subs += creator->SubscribeEvent_OnAnimationStop([&] { stops.Hit(); });
  ASSERT_EQ(rvt::Code([&] { return creator->Load(); }), 0);
  // Read without waiting: Load() announces before it returns.
  EXPECT_EQ(loadedOnce.Count(), 1) << "announced on the caller's thread";
  EXPECT_EQ(rvt::Code([&] { return creator->Load(); }), 2) << "a second Load";
  bool flag = false;
  creator->IsLoaded(&flag);
  EXPECT_TRUE(flag);
  creator->IsEmpty(&flag);
  EXPECT_FALSE(flag);
  uint32_t current = 7;
  creator->GetCurrentPageNumber(&current);
  EXPECT_EQ(current, 0u);
  const wchar_t* name = nullptr;
  creator->GetStampName(&name);
  // Only the last extension is cut; the inner dot belongs to the name.
  EXPECT_EQ(Wide8(name), "report.final");

  // Page 3: nothing at first and a second ask queues nothing more; the
  // bitmap once it is announced.
  ASSERT_EQ(creator->GetPageThumbnail(2, &bitmap), 0);
  EXPECT_EQ(bitmap, nullptr);
  // Had this ask queued a second render, a third preview would arrive and break the quiet wait
  // further down.
  ASSERT_EQ(creator->GetPageThumbnail(2, &bitmap), 0);
  EXPECT_EQ(bitmap, nullptr);
  // Page numbers are zero-based, so the page asked for above is the third. The other preview is
  // the first page's, which Load() started by itself.
  ASSERT_TRUE(previews.WaitFor(2)) << "pages 1 and 3";
  ASSERT_EQ(creator->GetPageThumbnail(2, &bitmap), 0);
  ASSERT_NE(bitmap, nullptr);
  const auto preview = Ptr<GBitmap>::Attach(bitmap);
  SLSizeI size{0, 0};
  preview->GetSize(&size);
  EXPECT_TRUE(size.width <= kPreviewSide && size.height <= kPreviewSide && size.height == kPreviewSide) << size.width;

  // A page past the end becomes the current page; its render fails and
  // nothing is announced for it.
  ASSERT_EQ(creator->GetPageThumbnail(40, &bitmap), 0);
  creator->GetCurrentPageNumber(&current);
  EXPECT_EQ(current, 40u);
  EXPECT_FALSE(previews.WaitFor(3, kQuietWait));
  // As many stops as previews announced. Reading it after the quiet wait gives a late one time to
  // show up.
  EXPECT_EQ(stops.Count(), 2);

  // One buffer for both path getters.
  const wchar_t* source = nullptr;
  const wchar_t* imported = nullptr;
  creator->GetSourceFilePath(&source);
  EXPECT_EQ(Wide8(source), path);
  creator->GetImportedFilePath(&imported);
  EXPECT_EQ(source, imported);
  EXPECT_EQ(Wide8(imported), path);

  // Complete() ends the creator for good: even the page whose preview was already made is refused
  // afterwards, with the code for a wrong state.
  creator->Complete();
  EXPECT_EQ(rvt::Code([&] { return creator->Load(); }), 2);
  EXPECT_EQ(rvt::Code([&] { return creator->GetPageThumbnail(2, &bitmap); }), 2);
}

TEST_F(StampThreads, CustomCreatorRefusesFilesItCannotOpen) {
  MakeStore();
  const std::string damaged = mlt::WriteFile("damaged.pdf", "%PDF-1.7\nnot a document");
  const std::string empty = mlt::WriteFile("nopages.pdf", mlt::PlainPdf(0));
  const std::string plain = mlt::WriteFile("plain.pdf", TextPdf(2));
  const std::string locked = mlt::WorkFolder() + "/locked.pdf";
  // Encrypted with a user password, so the file is sound but cannot be opened without one. An
  // empty result means that qpdf succeeded and printed nothing.
  ASSERT_EQ(Shell("qpdf --encrypt user owner 256 -- " + plain + " " + locked), "");
  for (const std::string& path : {std::string("/nonexistent/x.pdf"), damaged, empty, locked}) {
    BLCustomStampAnnotationCreator* raw = nullptr;
    const std::wstring wide = conv::PathToWide(path);
    // Creating succeeds for all four paths, the missing file included; the file is first judged by
    // Load().
    ASSERT_EQ(store->CreateCustomStampAnnotationCreator(wide.c_str(), &raw), 0);
    const auto creator = Ptr<BLCustomStampAnnotationCreator>::Attach(raw);
    ASSERT_TRUE(creator);
    EXPECT_NE(rvt::Code([&] { return creator->Load(); }), 0) << path;
    GBitmap* bitmap = nullptr;
    EXPECT_NE(rvt::Code([&] { return creator->GetPageThumbnail(0, &bitmap); }), 0) << path;
  }
}

TEST_F(StampThreads, DynamicUpdatesFinishNewestFirstAndTheLastFinishedRemains) {
  MakeStore();
  BLDynamicStampAnnotationCreator* raw = nullptr;
  ASSERT_EQ(store->CreateDynamicStampAnnotationCreator(&raw), 0);
  const auto creator = Ptr<BLDynamicStampAnnotationCreator>::Attach(raw);
  ASSERT_TRUE(creator);
  _PDEXObjectRec* form = nullptr;
  EXPECT_EQ(rvt::Code([&] { return creator->GetApperance(&form); }), 2) << "before any update";
  // A marker that is not null, to show that the getter writes null. With nothing built yet the
  // thumbnail getter gives 0 and null, while the appearance getter refuses with 2.
  GBitmap* bitmap = reinterpret_cast<GBitmap*>(1);
  EXPECT_EQ(creator->GetThumbnail(&bitmap), 0);
  EXPECT_EQ(bitmap, nullptr);
  const wchar_t* name = nullptr;
  creator->GetStampName(&name);
  EXPECT_EQ(Wide8(name), "");
  EXPECT_EQ(rvt::Code([&] { return creator->UpdateStampThumbnail(nullptr); }), 3);

  std::mutex orderLock;
  std::vector<std::string> order;
  Waiter built, started;
  std::mutex gateLock;
  std::condition_variable gateOpened;
  bool open = false;
  // Holds the worker inside the first update until the gate opens, so the other two are sure to be
  // waiting together. Without it the first could finish before the third was sent, and the order
  // would depend on timing.
  const auto startSub = creator->SubscribeEvent_OnAnimationStart([&] {
    started.Hit();
    std::unique_lock lock(gateLock);
    gateOpened.wait(lock, [&] { return open; });
  });
  const auto doneSub = creator->SubscribeEvent_OnUpdateStampThumbnailComplete([&](GBitmap*) {
    // The name is read inside the event, when it belongs to the build that has just finished. Read
    // after all three, it would be the same name three times.
    const wchar_t* n = nullptr;
    creator->GetStampName(&n);
    {
      std::lock_guard lock(orderLock);
      order.push_back(Wide8(n));
    }
    built.Hit();
  });
  // The caller's texts go right after each call.
  for (const wchar_t* caption : {L"FIRST", L"SECOND", L"THIRD"}) {
    std::wstring text = caption;
    creator->UpdateStampThumbnail(Params(text.c_str(), nullptr));
    // If the creator had kept the pointer and not the text, the collected names would not be the
    // captions.
    text.assign(text.size(), L'#');
    // The others are sent while the first is building.
    ASSERT_TRUE(started.WaitFor(1));
  }
  {
    std::lock_guard lock(gateLock);
    open = true;
  }
  // The flag stays true, so the start events of the later updates pass the gate without stopping.
  gateOpened.notify_all();
  ASSERT_TRUE(built.WaitFor(3));
  // FIRST was already running when SECOND and THIRD were queued. The worker then takes the newest,
  // THIRD, and SECOND comes last, so it is SECOND's name and form that the creator holds, not
  // those of the update sent last.
  EXPECT_EQ(order, (std::vector<std::string>{"FIRST", "THIRD", "SECOND"}));
  creator->GetStampName(&name);
  EXPECT_EQ(Wide8(name), "SECOND");
  ASSERT_EQ(creator->GetApperance(&form), 0);
  ASSERT_NE(form, nullptr);
  // Held to the end of the test, so that the equal pointer checked later means the same object and
  // not a new one at a freed address.
  ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits> held(form, true);
  ASSERT_EQ(creator->GetThumbnail(&bitmap), 0);
  const auto thumbnail = Ptr<GBitmap>::Attach(bitmap);
  ASSERT_TRUE(thumbnail);

  // An update that cannot be built keeps what the last one made.
  auto broken = *Params(L"BROKEN", nullptr);
  broken.fontStyle = kNoSuchStyle;
  creator->UpdateStampThumbnail(&broken);
  EXPECT_FALSE(built.WaitFor(4, kQuietWait));
  _PDEXObjectRec* after = nullptr;
  ASSERT_EQ(creator->GetApperance(&after), 0);
  ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits> kept(after, true);
  EXPECT_EQ(after, form);

  // Closed: an update is taken with 0 and nothing follows.
  creator->CloseWait();
  // Taken after CloseWait(), when no job is left that could still raise the count.
  const int before = built.Count();
  EXPECT_EQ(creator->UpdateStampThumbnail(Params(L"CLOSED", nullptr)), 0);
  EXPECT_FALSE(built.WaitFor(before + 1, kQuietWait));
  creator->Complete();
  // Closed and completed differ: a closed creator takes the update and ignores it with 0, a
  // completed one refuses it with 2.
  EXPECT_EQ(rvt::Code([&] { return creator->UpdateStampThumbnail(Params(L"LATE", nullptr)); }), 2);
}

// Releasing waits for the running update and drops the rest: nothing is
// announced once the release has returned.
TEST_F(StampThreads, ACreatorReleasedWhileItsJobRunsWaitsForIt) {
  MakeStore();
  // Repeated because the release may meet the job at a different point in each round.
  for (int round = 0; round < 3; ++round) {
    BLDynamicStampAnnotationCreator* raw = nullptr;
    ASSERT_EQ(store->CreateDynamicStampAnnotationCreator(&raw), 0);
    auto creator = Ptr<BLDynamicStampAnnotationCreator>::Attach(raw);
    // Shared with the callback, so an event that came too late would still find a living counter
    // and be counted as a failure.
    auto built = std::make_shared<Waiter>();
    const auto sub = creator->SubscribeEvent_OnUpdateStampThumbnailComplete([built](GBitmap*) { built->Hit(); });
    for (int i = 0; i < 4; ++i) creator->UpdateStampThumbnail(Params(L"GONE", L"me"));
    creator.reset();
    const int atRelease = built->Count();
    EXPECT_LE(atRelease, 1) << "at most the running update finished";
    EXPECT_FALSE(built->WaitFor(atRelease + 1, std::chrono::milliseconds(200)));
  }
}

// ---------------------------------------------------------------- the store and its files

TEST_F(StampThreads, SavedStampsAreTwoFilesReadBackByANewStoreInFolderOrder) {
  if (!InStageCopy()) return;
  ASSERT_TRUE(fs::exists(review::businessStampDir().string()));
  MakeStore();
  store->Load();
  store->Load();
  ASSERT_TRUE(loaded.WaitFor(1));

  // A custom stamp from page 3 of ten.
  const auto custom = CustomReady(mlt::WriteFile("report.final.pdf", TextPdf(10)), 2);
  ASSERT_TRUE(custom);
  store->AddCustomStampByCreator(custom.get());
  ASSERT_TRUE(customAdded.WaitFor(1));
  const uint32_t customId = customAdded.Values()[0];
  // The first identifier after the business stamps' 0 to 17.
  EXPECT_EQ(customId, 18u);
  EXPECT_EQ(Category(customId), BLStampCategory_Custom);
  bool complete = false;
  custom->IsComplete(&complete);
  EXPECT_TRUE(complete);
  const auto sources = Entries(Folder("CustomStamps", "Sources"));
  const auto previews = Entries(Folder("CustomStamps", "Thumbnail"));
  ASSERT_EQ(sources.size(), 1u);
  ASSERT_EQ(previews.size(), 1u);
  const std::string stem = sources[0].stem().string();
  EXPECT_EQ(stem.size(), std::size_t(kGuidLength));
  EXPECT_EQ(Name(customId), stem);
  EXPECT_EQ(sources[0].extension(), ".pdf");
  EXPECT_EQ(previews[0], Folder("CustomStamps", "Thumbnail") / (stem + ".png"));
  // poppler reads the saved file back as an independent check. The file is named by a GUID, so the
  // Title is where the user's name for the stamp is kept.
  const std::string info = Shell("pdfinfo " + sources[0].string());
  EXPECT_EQ(InfoField(info, "Pages"), "1") << info;
  EXPECT_EQ(InfoField(info, "Title"), "report.final") << info;
  const std::string text = Shell("pdftotext " + sources[0].string() + " -");
  EXPECT_NE(text.find("Page 3"), std::string::npos) << text;
  EXPECT_EQ(text.find("Page 2"), std::string::npos) << text;
  EXPECT_EQ(text.find("Page 4"), std::string::npos) << text;
  const auto [w, h] = PngSize(previews[0]);
  EXPECT_TRUE(w > 0 && h > 0 && w <= kPreviewSide && h <= kPreviewSide) << w << " x " << h;

  // A dynamic stamp.
  const auto dynamic = DynamicReady(L"APPROVED", L"Reviewer");
  ASSERT_TRUE(dynamic);
  _PDEXObjectRec* rawForm = nullptr;
  ASSERT_EQ(dynamic->GetApperance(&rawForm), 0);
  ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits> form(rawForm, true);
  // The saved page must be exactly as large as the form it draws, so the form's own box is read
  // here and compared with the page box below.
  SLRectF box{};
  ASSERT_EQ(ZUVI_READ(PDEFormXObjectGetBBox)(form.get(), &box), 0);
  store->AddDynamicStampByCreator(dynamic.get());
  ASSERT_TRUE(dynamicAdded.WaitFor(1));
  const uint32_t dynamicId = dynamicAdded.Values()[0];
  EXPECT_EQ(dynamicId, 19u);
  EXPECT_EQ(Category(dynamicId), BLStampCategory_Dynamic);
  const auto stamps = Entries(Folder("DynamicStamps", "Sources"));
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_TRUE(fs::exists(Folder("DynamicStamps", "Thumbnail") / (stamps[0].stem().string() + ".png")));
  const std::string dynInfo = Shell("pdfinfo -box " + stamps[0].string());
  EXPECT_EQ(InfoField(dynInfo, "Title"), "APPROVED") << dynInfo;
  EXPECT_EQ(InfoField(dynInfo, "MediaBox"), InfoField(dynInfo, "CropBox")) << dynInfo;
  std::ostringstream expected;
  expected.setf(std::ios::fixed);
  expected.precision(2);
  // A rectangle may hold its corners in either order, while pdfinfo prints left, bottom, right,
  // top; min and max bring both to that order.
  expected << std::min(box.x1, box.x2) << " " << std::min(box.y1, box.y2) << " " << std::max(box.x1, box.x2) << " "
           << std::max(box.y1, box.y2);
  std::istringstream media(InfoField(dynInfo, "MediaBox"));
  std::ostringstream got;
  got.setf(std::ios::fixed);
  got.precision(2);
  // pdfinfo pads its columns, so the numbers are read and printed again with two decimals and
  // single spaces: "    0.00   200.00" becomes "0.00 200.00". A space is put before all but the
  // first.
  for (double v; media >> v;) got << (got.tellp() > 0 ? " " : "") << v;
  EXPECT_EQ(got.str(), expected.str()) << dynInfo;
  const std::string dynText = Shell("pdftotext " + stamps[0].string() + " -");
  EXPECT_NE(dynText.find("APPROVED"), std::string::npos) << dynText;
  EXPECT_NE(dynText.find("Reviewer"), std::string::npos) << dynText;
  // qpdf's QDF form marks the page's content stream; its last operators
  // draw the form.
  const std::string qdf = Shell("qpdf --qdf --object-streams=disable " + stamps[0].string() + " - | "
                              "python3 -c \"import sys,re; d=sys.stdin.buffer.read().decode('latin-1'); "
                              "c=d.split('%% Contents for page 1',1)[1]; "
                              "s=c.split('stream\\n',1)[1].split('endstream',1)[0]; "
                              "print([l for l in s.splitlines() if l.strip()][-1])\"");
  // Keeps the text from the last space on, which drops the form's resource name: "/X Do" gives "
  // Do", and print adds the line break.
  EXPECT_EQ(qdf.substr(qdf.find_last_of(" ") == std::string::npos ? 0 : qdf.find_last_of(" ")), " Do\n")
      << "the page ends by drawing the form: " << qdf;

  // A text file and a folder in Sources are stamps too; a new store reads
  // everything from 18 in the order the folder lists it.
  std::ofstream(Folder("CustomStamps", "Sources") / "notes.txt") << "plain";
  fs::create_directory(Folder("CustomStamps", "Sources") / "sub");
  store.reset();
  MakeStore();
  store->Load();
  // The second load overall: the first store already raised the count to 1.
  ASSERT_TRUE(loaded.WaitFor(2));
  uint32_t id = 18;
  // Custom before dynamic, as the loader numbers them. Nothing changes the folders after the load,
  // so listing them again gives the order the store saw.
  for (const char* category : {"CustomStamps", "DynamicStamps"})
    for (const fs::path& entry : Entries(Folder(category, "Sources"))) {
      EXPECT_EQ(Name(id), entry.stem().string()) << id;
      EXPECT_EQ(Category(id), std::string(category) == "CustomStamps" ? 1u : 2u) << id;
      ++id;
    }
  // Four stamps from 18: the saved PDF, notes.txt and sub in the custom folder, and one dynamic
  // stamp.
  EXPECT_EQ(id, 22u);
  EXPECT_NE(IdOf(L"notes"), kNone);
  EXPECT_NE(IdOf(L"sub"), kNone);
  const wchar_t* trueName = L"kept";
  const std::wstring stemWide = conv::details::utf2w_conv(stem).str();
  store->GetTrueBussinesStampName(stemWide.c_str(), &trueName);
  EXPECT_EQ(trueName, nullptr) << "a user stamp has no true name";
}

TEST_F(StampThreads, DeletingRemovesBothFilesAndIdentifiersAreNotReused) {
  if (!InStageCopy()) return;
  // The contents are not PDF or PNG data; these stamps still get identifiers, as a load goes by
  // the file names.
  for (const char* stem : {"a", "b", "c"}) {
    std::ofstream(Folder("CustomStamps", "Sources") / (std::string(stem) + ".pdf")) << "x";
    std::ofstream(Folder("CustomStamps", "Thumbnail") / (std::string(stem) + ".png")) << "x";
  }
  MakeStore();
  store->Load();
  ASSERT_TRUE(loaded.WaitFor(1));
  const uint32_t withPreview = IdOf(L"a");
  const uint32_t withoutPreview = IdOf(L"b");
  ASSERT_NE(withPreview, kNone);
  // Removed after the load, so the store deletes a stamp whose preview has gone in the meantime.
  fs::remove(Folder("CustomStamps", "Thumbnail") / "b.png");
  EXPECT_EQ(store->DeleteStamp(withPreview), 0);
  EXPECT_EQ(store->DeleteStamp(withoutPreview), 0);
  // Compared without waiting, because DeleteStamp() announces before it returns.
  EXPECT_EQ(deleted.Values(), (std::vector<uint32_t>{withPreview, withoutPreview}));
  for (const char* gone : {"Sources/a.pdf", "Thumbnail/a.png", "Sources/b.pdf"})
    EXPECT_FALSE(fs::exists(StampRoot() / "CustomStamps" / gone)) << gone;
  EXPECT_TRUE(fs::exists(Folder("CustomStamps", "Sources") / "c.pdf"));
  EXPECT_EQ(IdOf(L"a"), kNone);
  // The null output is found before the identifier is looked up: the stamp is gone, yet the code
  // is 3 and not 8.
  EXPECT_EQ(rvt::Code([&] { return store->GetStampFileNameByStampId(withPreview, nullptr); }), 3);
  EXPECT_EQ(store->DeleteStamp(withPreview), 0) << "twice";
  EXPECT_EQ(deleted.Count(), 2);

  // 18 to 20 were given; a new stamp takes 21 even after 20 went.
  store->DeleteStamp(20);
  // Which file had 20 depends on the listing order, so it may be one deleted above. Deleting it
  // twice does no harm and the name is gone either way.
  EXPECT_EQ(Name(20), "(null)");
  const auto creator = DynamicReady(L"NEXT", nullptr);
  ASSERT_TRUE(creator);
  store->AddDynamicStampByCreator(creator.get());
  ASSERT_TRUE(dynamicAdded.WaitFor(1));
  EXPECT_EQ(dynamicAdded.Values()[0], 21u);
}

TEST_F(StampThreads, FailedAddsWriteNothingAndTakeNoIdentifier) {
  if (!InStageCopy()) return;
  MakeStore();
  store->Load();
  ASSERT_TRUE(loaded.WaitFor(1));
  const std::string path = mlt::WriteFile("ten.pdf", TextPdf(10));

  // An empty name fails before any file is written.
  const auto unnamed = CustomReady(path, 0);
  ASSERT_TRUE(unnamed);
  unnamed->SetStampName(L"");
  store->AddCustomStampByCreator(unnamed.get());
  EXPECT_FALSE(customAdded.WaitFor(1, kQuietWait));
  // Preset to the opposite of what is expected, so that the getter must write it.
  bool complete = true;
  unnamed->IsComplete(&complete);
  EXPECT_FALSE(complete);
  EXPECT_TRUE(Entries(Folder("CustomStamps", "Sources")).empty());
  EXPECT_TRUE(Entries(Folder("CustomStamps", "Thumbnail")).empty());

  // A Sources folder that became a plain file: no stamp file, no preview.
  const auto named = CustomReady(path, 1);
  ASSERT_TRUE(named);
  named->SetStampName(L"../../escape/..");
  // fs::remove takes away a folder only when it is empty, which the failed add before this one has
  // left it.
  fs::remove(Folder("CustomStamps", "Sources"));
  std::ofstream(Folder("CustomStamps", "Sources")) << "not a folder";
  store->AddCustomStampByCreator(named.get());
  EXPECT_FALSE(customAdded.WaitFor(1, kQuietWait));
  EXPECT_TRUE(Entries(Folder("CustomStamps", "Thumbnail")).empty());

  // Once the folder is back the next stamp takes 18: none was used. A name
  // with path parts only goes into the Title.
  fs::remove(Folder("CustomStamps", "Sources"));
  fs::create_directory(Folder("CustomStamps", "Sources"));
  // The same creator again: the failed add did not complete it, so it can still be added.
  store->AddCustomStampByCreator(named.get());
  ASSERT_TRUE(customAdded.WaitFor(1));
  EXPECT_EQ(customAdded.Values()[0], 18u);
  const auto sources = Entries(Folder("CustomStamps", "Sources"));
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(InfoField(Shell("pdfinfo " + sources[0].string()), "Title"), "../../escape/..");
  std::error_code error;
  EXPECT_FALSE(fs::exists(fs::path(rvt::Home()) / ".orlopdf" / "escape", error));
}

// Ten thousand stamp files, deleted from the main thread while the worker
// reads them in; a load that failed half-way is read again whole. (Each is a
// PDF file, so that each deletion takes one file away: a listed text file
// is a stamp too, whose deletion finds no PDF file to remove.)
TEST_F(StampThreads, ALargeFolderLoadsWhileStampsAreDeleted) {
  if (!InStageCopy()) return;
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i)
    std::ofstream(Folder("CustomStamps", "Sources") / ("s" + std::to_string(i) + ".pdf"));
  // The dynamic folder is a plain file: the first load fails after the
  // custom folder was read.
  fs::remove(Folder("DynamicStamps", "Sources"));
  std::ofstream(Folder("DynamicStamps", "Sources")) << "not a folder";
  MakeStore();
  // Prepared before the load starts, so the add can be queued below without a build in between.
  const auto creator = DynamicReady(L"AFTER", nullptr);
  ASSERT_TRUE(creator);
  store->Load();
  // The loader numbers the folder in listing order: once the last entry has
  // its identifier it goes on to the dynamic folder, and fails there.
  const auto listed = Entries(Folder("CustomStamps", "Sources"));
  const std::wstring first = listed.front().stem().wstring(), lastListed = listed.back().stem().wstring();
  // Polls without sleeping, up to the time limit, because a load that fails announces nothing to
  // wait for. The last listed name getting an identifier shows that the custom folder has been
  // read.
  for (auto until = std::chrono::steady_clock::now() + kEventWait;
       IdOf(lastListed.c_str()) == kNone && std::chrono::steady_clock::now() < until;) {
  }
  const uint32_t partly = IdOf(first.c_str());
  EXPECT_EQ(partly, 18u) << "what the failed load read stays";
  // The last identifier is given shortly before the worker opens the dynamic folder. Repairing
  // that folder too early would let the first load succeed.
  std::this_thread::sleep_for(kSettle);

  fs::remove(Folder("DynamicStamps", "Sources"));
  fs::create_directory(Folder("DynamicStamps", "Sources"));
  std::ofstream(Folder("DynamicStamps", "Sources") / "d.pdf") << "x";
  // An add runs the load first; on the one worker it follows the failed load.
  store->AddDynamicStampByCreator(creator.get());
  // Runs against the second load. The first gave 18 to 10017 and the second numbers on from there,
  // so a range of 30000 covers both. The category test passes over gaps and the dynamic stamps,
  // and the loop ends once the load is announced.
  for (uint32_t id = 18; loaded.Count() == 0 && id < 18 + 3 * kFiles; ++id)
    if (Category(id) == BLStampCategory_Custom) store->DeleteStamp(id);
  ASSERT_TRUE(loaded.WaitFor(1));
  ASSERT_TRUE(dynamicAdded.WaitFor(1));
  EXPECT_EQ(loaded.Count(), 1) << "the failed load announced nothing";
  const std::size_t left = Entries(Folder("CustomStamps", "Sources")).size();
  // Holds only if every announced deletion took exactly one file, whether its stamp came from the
  // first reading or the second.
  EXPECT_EQ(left + std::size_t(deleted.Count()), std::size_t(kFiles));
  // Each file is one stamp once: the second load emptied what the first read.
  std::size_t stamps = 0;
  uint32_t last = 0;
  // The whole range is scanned again now that nothing changes. Stamps left over from the failed
  // load would make the total larger than the number of files.
  for (uint32_t id = 18; id < 18 + 3 * kFiles; ++id)
    if (Category(id) == BLStampCategory_Custom) ++stamps, last = id;
  EXPECT_EQ(stamps, left);
  EXPECT_GT(last, partly) << "identifiers of the failed load are not given again";
  EXPECT_EQ(Category(IdOf(L"d")), BLStampCategory_Dynamic);
}

TEST_F(StampThreads, TheStoreGoesWithAddsStillQueued) {
  if (!InStageCopy()) return;
  MakeStore();
  const std::string path = mlt::WriteFile("ten.pdf", TextPdf(10));
  std::vector<Ptr<BLCustomStampAnnotationCreator>> creators;
  for (int i = 0; i < 3; ++i) creators.push_back(CustomReady(path, i));
  // Queued before Load() is called: an add brings its own load, so the store need not be ready.
  for (const auto& creator : creators) store->AddCustomStampByCreator(creator.get());
  store->Load();
  // Returns once the running job is done and the waiting ones are dropped, so the counts below are
  // final. The creators outlive the store and can still be asked.
  store.reset();
  // What ran is whole and announced; what waited left nothing behind.
  int complete = 0;
  for (const auto& creator : creators) {
    ASSERT_TRUE(creator);
    bool done = false;
    creator->IsComplete(&done);
    complete += done;
  }
  // How many adds got through depends on timing and may be anything from 0 to 3. So no number is
  // expected, only that completed creators, events, stamp files and previews agree.
  EXPECT_EQ(complete, customAdded.Count());
  EXPECT_EQ(Entries(Folder("CustomStamps", "Sources")).size(), std::size_t(complete));
  EXPECT_EQ(Entries(Folder("CustomStamps", "Thumbnail")).size(), std::size_t(complete));
}

}  // namespace
