// The document object over the real document model, commands stack, task
// executer and scripting services.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "main-queue/MainQueue.h"
#include "service-common/task.h"
#include "support-proxy/conv.h"
#include "task/Future.h"

namespace fs = std::filesystem;
using namespace mlt;
using model_logic::Ptr;

namespace {

// Ten seconds in nanoseconds, the unit in which the purge tests move the main queue's clock on.
constexpr uint64_t kTenSeconds = 10'000'000'000ull;

std::wstring W(const std::string& s) { return conv::details::utf2w_conv(s).str(); }

std::wstring Title(BLDocument* d) {
  const wchar_t* t = nullptr;
  // The pointer starts as null and a null answer becomes an empty string, so a missing title shows
  // up as a failed comparison. The text is copied into the returned string, so the result does not
  // depend on the document afterwards.
  d->GetTitle(&t);
  return t ? t : L"";
}

// Log of events as short strings, so that a test can compare both their kinds and their order. The
// mutex is there because documents with asynchronous tasks may report from threads other than the
// test's own.
struct Recorder {
  std::mutex m;
  std::vector<std::string> events;
  void Add(std::string e) {
    std::lock_guard lock(m);
    events.push_back(std::move(e));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(m);
    // Leaves an empty list behind, so each Take answers with what arrived since the one before.
    // Tests use it both to check a step and to discard events they do not care about.
    return std::exchange(events, {});
  }
};

// Subscribes r to five events of d. The callbacks keep a reference to r, so r has to outlive subs;
// the tests declare r first and subs after it, which ends the subscriptions before the recorder
// goes.
void Listen(BLDocument* d, Recorder& r, SOEvent::Subscriptions& subs) {
  subs += d->SubscribeEvent_OnModifiedStateChanged([&r](bool m) { r.Add(std::string("modified ") + (m ? "1" : "0")); });
  subs += d->SubscribeEvent_OnCommandsStackChanged(
      [&r](unsigned u, unsigned re) { r.Add("stack " + std::to_string(u) + " " + std::to_string(re)); });
  subs += d->SubscribeEvent_OnLockedStateChanged([&r](unsigned s) { r.Add("lock " + std::to_string(s)); });
  subs += d->SubscribeEvent_OnUndoRedo([&r](bool undo) { r.Add(undo ? "undo" : "redo"); });
  subs += d->SubscribeEvent_OnPageContentChanged([&r](unsigned page, const SLRectF* rects, unsigned long count) {
    std::string e = "content " + std::to_string(page) + ":";
    // A rectangle is told by its left edge, cut to an integer: page 2 with rectangles at 10 and 50
    // reads "content 2: 10 50". With a count of zero the pointer is not touched, so a report with
    // a null pointer reads "content 1:".
    for (unsigned long i = 0; i < count; ++i) e += " " + std::to_string(static_cast<int>(rects[i].x1));
    r.Add(e);
  });
}

using Events = std::vector<std::string>;

}  // namespace

TEST(DocumentOpen, TitleFromThePathOrAsGiven) {
  ASSERT_TRUE(LibraryStarted());
  const std::string path = WriteFile("report.pdf", PlainPdf(2));
  auto doc = Open(path);
  ASSERT_TRUE(doc);
  EXPECT_EQ(Title(doc.get()), L"report.pdf");
  const wchar_t* p = nullptr;
  doc->GetFilePath(&p);
  EXPECT_EQ(std::wstring(p), W(path));
  unsigned pages = 0;
  EXPECT_EQ(doc->GetNumPages(&pages), 0);
  EXPECT_EQ(pages, 2u);
  EXPECT_EQ(model_logic::BLDocument_GetID(doc.get()), 7u);
  EXPECT_EQ(model_logic::BLDocument_GetID(nullptr), 0u);
  // Starts as true, so that the false expected below must have been written by the call.
  bool flag = true;
  doc->IsTempFile(&flag);
  EXPECT_FALSE(flag);
  doc->IsModified(&flag);
  EXPECT_FALSE(flag);

  // The same file is opened a second time while the first document still holds it; a title given
  // in the context wins over the file name.
  auto named = model_logic::BLDocument_Open(Ctx(path, "Quarterly"), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Title(named.get()), L"Quarterly");
}

TEST(DocumentOpen, BadPathsFailWithTheModelsCode) {
  ASSERT_TRUE(LibraryStarted());
  const std::string text = WriteFile("notes.pdf", "just some words, not a PDF at all\n");
  fs::create_directories(WorkFolder() + "/folder.pdf");
  // Three ways to fail: nothing at the path, a folder where a file is expected, and a file whose
  // content is not a PDF. The exact code is left open, but the function name and message have to
  // be the same for each.
  for (const std::string& path : {WorkFolder() + "/missing.pdf", WorkFolder() + "/folder.pdf", text}) {
    const Failure f = FailureOf([&] { Open(path); });
    EXPECT_NE(f.code, -1) << path;
    EXPECT_NE(f.code, 0) << path;
    EXPECT_EQ(f.function, "BLDocumentImpl") << path;
    EXPECT_EQ(f.message, L"Failed to open a document") << path;
  }
}

TEST(DocumentOpen, NoFileSystemFailsBeforeAnyFileAccess) {
  ASSERT_TRUE(LibraryStarted());
  // The replacement lookup answers with an empty pointer. The path below is never created, so a
  // document that touched the file first would fail with the plain message of the test above and
  // not with this one.
  model_logic::testing::SetFileSystemLookup([] { return Ptr<ServiceObject>(); });
  const Failure f = FailureOf([&] { Open(WorkFolder() + "/does-not-matter.pdf"); });
  // Put back before the checks, as the lookup outlives this test and later calls of Open would
  // meet the empty one.
  model_logic::testing::SetFileSystemLookup(nullptr);
  EXPECT_EQ(f.code, 0x20004);
  EXPECT_EQ(f.message, L"Failed to open a document: Unknown file system");
}

TEST(DocumentOpen, DocAuthWithoutDataOrOutPointerAnswersZero) {
  const wchar_t* out = nullptr;
  EXPECT_EQ(model_logic::BLDocumentImpl::DocAuth(nullptr, &out), 0);
  EXPECT_EQ(out, nullptr);
  int dummy = 0;
  EXPECT_EQ(model_logic::BLDocumentImpl::DocAuth(&dummy, nullptr), 0);
}

TEST(DocumentOpen, TemporaryFileGoesWithTheDocumentOthersStay) {
  ASSERT_TRUE(LibraryStarted());
  const std::string temp = WriteFile("converted.pdf", PlainPdf());
  const std::string kept = WriteFile("kept.pdf", PlainPdf());
  {
    // The scope ends both documents before the files are looked for, since the temporary file is
    // removed when its document goes, not when it is opened.
    auto ctx = Ctx(temp);
    ctx.isTempFile = true;
    auto doc = model_logic::BLDocument_Open(ctx, nullptr, nullptr, nullptr, nullptr);
    bool modified = false;
    doc->IsModified(&modified);
    EXPECT_TRUE(modified) << "a temporary document that does not track changes counts as modified";
    auto other = Open(kept);
  }
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(fs::exists(kept));
  // A temporary path that is gone already is no error.
  const std::string gone = WriteFile("gone.pdf", PlainPdf());
  auto ctx = Ctx(gone);
  ctx.isTempFile = true;
  auto doc = model_logic::BLDocument_Open(ctx, nullptr, nullptr, nullptr, nullptr);
  // The file is removed while the document is still open, which POSIX systems allow; the document
  // then finds nothing to delete when it is let go, and the test passes if that raises nothing.
  fs::remove(gone);
  doc.reset();
}

// A document let go while the program ends, once the model's tables have
// gone (a drawing thread may hold the last reference then), ends without
// throwing from its destructor; the model's document is left as it was.
TEST(DocumentOpen, LetGoAfterTheModelsTablesWentEndsQuietly) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("let-go-late.pdf", PlainPdf()));
  ASSERT_TRUE(doc);
  // Taken while the table is still in place. The pointer stays usable after the reset below
  // because the document, finding no table, leaves the model's document open.
  _PDDocRec* raw = nullptr;
  ASSERT_EQ(doc->GetPDDoc(&raw), 0);
  ASSERT_NE(raw, nullptr);
  void** const table = std::exchange(g_DocmodelHFT, nullptr);
  EXPECT_NO_THROW(doc.reset());
  // The table has to be back before the next calls, because the model's functions are reached
  // through it. The page count then shows that the model's document survived.
  g_DocmodelHFT = table;
  int32_t pages = -1;
  EXPECT_EQ(ZUVI_DOC(PDDocGetNumPages)(raw, &pages), PDResultOK);
  EXPECT_EQ(pages, 1);
  // Nobody else closes it now: the object that would have done so went while the table was
  // missing.
  ZUVI_DOC(PDDocClose)(raw);
}

// Each flag, 1 and 2, has its own counter, and the event tells the combined state only when that
// state changes. Wrong use gives two codes: 3 for an argument that names no flag or no out
// pointer, 2 for an unlock without a matching lock.
TEST(DocumentLocks, CountsAndEvents) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("locks.pdf", PlainPdf()));
  Recorder r;
  SOEvent::Subscriptions subs;
  Listen(doc.get(), r, subs);
  unsigned state = 9;
  EXPECT_EQ(Code([&] { doc->LockDocument(0); }), 3);
  EXPECT_EQ(Code([&] { doc->UnlockDocument(0); }), 3);
  EXPECT_EQ(Code([&] { doc->UnlockDocument(1); }), 2);
  EXPECT_EQ(r.Take(), Events{});
  EXPECT_EQ(doc->LockDocument(1), 0);
  // The second lock takes the counter of flag 1 from 1 to 2 while the state stays 1, so there is
  // one event for the two calls. Likewise the first unlock below is silent and the second one,
  // reaching zero, tells "lock 0".
  EXPECT_EQ(doc->LockDocument(1), 0);
  EXPECT_EQ(r.Take(), Events{"lock 1"});
  EXPECT_EQ(doc->UnlockDocument(1), 0);
  EXPECT_EQ(r.Take(), Events{});
  EXPECT_EQ(doc->UnlockDocument(1), 0);
  EXPECT_EQ(r.Take(), Events{"lock 0"});
  // Both flags are raised by one call and told as one event, "lock 3", not as one for each flag.
  EXPECT_EQ(doc->LockDocument(3), 0);
  EXPECT_EQ(r.Take(), Events{"lock 3"});
  doc->GetLockedState(&state);
  EXPECT_EQ(state, 3u);
  EXPECT_EQ(doc->UnlockDocument(2), 0);
  EXPECT_EQ(r.Take(), Events{"lock 1"});
  // Flag 2 is handled first: its counter is zero, so the call gives 2 and
  // leaves the write lock alone.
  EXPECT_EQ(Code([&] { doc->UnlockDocument(3); }), 2);
  doc->GetLockedState(&state);
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(doc->UnlockDocument(1), 0);
  EXPECT_EQ(Code([&] { doc->UnlockDocument(1); }), 2) << "more unlocks than locks";
  doc->GetLockedState(&state);
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(Code([&] { doc->GetLockedState(nullptr); }), 3);
}

namespace {

// Counts the purges of the document it watches, told by its purge thread;
// made before the document, so that it outlives the thread.
class PurgeCounter {
 public:
  // The observer is one hook for the whole process, so two counters must not live at once. It is
  // called on the purging thread, hence the lock around the comparison and the count.
  PurgeCounter() {
    model_logic::testing::SetPurgeObserver([this](_PDDocRec* d) {
      std::lock_guard lock(m_);
      if (d != watched_) return;
      ++purges_;
      cv_.notify_all();
    });
  }
  // Clears the hook, which holds a pointer to this object. That pointer is also why copying is
  // disabled.
  ~PurgeCounter() { model_logic::testing::SetPurgeObserver(nullptr); }
  PurgeCounter(const PurgeCounter&) = delete;
  PurgeCounter& operator=(const PurgeCounter&) = delete;

  template <class Doc>
  void Watch(const Doc& doc) {
    std::lock_guard lock(m_);
    // Purges that happen before this call are not counted, since the observer compares with the
    // pointer stored here. It is written under the same lock, as the document's purge thread may
    // already be running.
    doc->GetPDDoc(&watched_);
  }
  // Whether the count reached n within the time given.
  template <class Duration>
  bool WaitFor(int n, Duration within) {
    std::unique_lock lock(m_);
    // The predicate is checked again after each wakeup and at the deadline, so a purge counted
    // before the wait began is seen too, and the answer is false only if the count is still below
    // n.
    return cv_.wait_for(lock, within, [&] { return purges_ >= n; });
  }
  // Has no deadline: a purge that never comes leaves the test waiting here. Used where the clock
  // has already been moved far enough for one to be due.
  void WaitFor(int n) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return purges_ >= n; });
  }
  int Purges() {
    std::lock_guard lock(m_);
    return purges_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  _PDDocRec* watched_ = nullptr;
  int purges_ = 0;
};

}  // namespace

TEST(DocumentPurgeThread, OnePurgePerTenSecondsOfTheMainQueueClock) {
  ASSERT_TRUE(LibraryStarted());
  PurgeCounter purges;
  {
    auto doc = Open(WriteFile("purge.pdf", PlainPdf()));
    purges.Watch(doc);
    MainQueueAdvanceClock(kTenSeconds);
    // The first purge is over before the clock moves again, so the two steps of five seconds below
    // add up to a second interval of their own.
    purges.WaitFor(1);
    MainQueueAdvanceClock(kTenSeconds / 2);
    MainQueueAdvanceClock(kTenSeconds / 2);
    purges.WaitFor(2);
  }
  // Read after the document has gone, so a purge made while it was closing would be counted as
  // well.
  EXPECT_EQ(purges.Purges(), 2) << "no purge without the clock moving on";
}

TEST(DocumentPurgeThread, EnoughPageLoadsBringThePurgeForwardWithoutTheClock) {
  ASSERT_TRUE(LibraryStarted());
  // As many as the purge thread lets load before it purges early.
  constexpr int kLoads = 2;
  // Spent in full by a passing test, as it waits for something that should not happen, and
  // therefore short. The deadline below is used up only by a failing test and can be generous.
  constexpr auto kQuiet = std::chrono::milliseconds(300);
  constexpr auto kDeadline = std::chrono::seconds(20);
  PurgeCounter purges;
  {
    // Three pages, one more than is needed, so that the loads below fall on different pages.
    auto doc = Open(WriteFile("purge-loads.pdf", PlainPdf(kLoads + 1)));
    purges.Watch(doc);
    // Getting the content is part of a load here, not just getting the page. Both are released at
    // once. A failed ASSERT leaves the lambda alone, not the test.
    auto load = [&](int index) {
      _PDPageRec* page = nullptr;
      ASSERT_EQ(doc->GetPage(unsigned(index), &page), 0);
      _PDEContentRec* content = nullptr;
      ASSERT_EQ(ZUVI_READ(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
      ZUVI_READ(PDEContentRelease)(content);
      ZUVI_DOC(PDPageRelease)(page);
    };
    // With kLoads at 2 this loads page 0 and stops one short of the threshold; page 1, loaded
    // after the quiet wait, reaches it.
    for (int i = 0; i + 1 < kLoads; ++i) load(i);
    EXPECT_FALSE(purges.WaitFor(1, kQuiet)) << "purged before enough pages loaded";
    load(kLoads - 1);
    EXPECT_TRUE(purges.WaitFor(1, kDeadline));
  }
  EXPECT_EQ(purges.Purges(), 1);
}

namespace {

// Calls of the model's give-back after purges, in a copy of its table, and
// whether one came from the thread the test runs on.
std::atomic<int> g_givings{0};
// Kept as a flag and checked at the end of the test, because the give-back runs on a thread where
// an expectation would be harder to place.
std::atomic<bool> g_givenOnTheTestThread{false};
std::thread::id g_testThread;
// Stands in the table in place of the model's function, so its signature has to match what callers
// of that slot expect. It reports zero bytes given and success, and frees nothing.
int32_t CountedGiveBack(uint64_t* given) {
  if (std::this_thread::get_id() == g_testThread) g_givenOnTheTestThread = true;
  ++g_givings;
  if (given) *given = 0;
  return PDResultOK;
}

}  // namespace

// What a purge freed into the model's own pool of small blocks is given
// back by the purging thread, after every purge.
TEST(DocumentPurgeThread, EachPurgeGivesThePoolsFreePagesBack) {
  ASSERT_TRUE(LibraryStarted());
  // The whole table is copied, so every other slot still leads to the real model and the document
  // works as usual.
  std::vector<void*> table(g_DocmodelHFT, g_DocmodelHFT + ZUVIDocmodelSlotCount);
  table[PDGiveBackFreeMemory_Slot] = reinterpret_cast<void*>(&CountedGiveBack);
  // Set before the document is opened, as the id is a plain variable that the purging thread reads
  // later.
  g_testThread = std::this_thread::get_id();
  g_givings = 0;
  void** const saved = std::exchange(g_DocmodelHFT, table.data());
  PurgeCounter purges;
  {
    auto doc = Open(WriteFile("purge-pool.pdf", PlainPdf()));
    purges.Watch(doc);
    for (int n = 1; n <= 2; ++n) {
      MainQueueAdvanceClock(kTenSeconds);
      purges.WaitFor(n);
      // Checked as soon as the observer has told of purge n, so the give-back has to come before
      // that report; if it came after, the count could still be n - 1 here.
      EXPECT_EQ(g_givings.load(), n) << "after purge " << n;
    }
  }
  // Restored only after the document has gone, because its thread calls through the copy until
  // then, and the copy ends with this test.
  g_DocmodelHFT = saved;
  EXPECT_FALSE(g_givenOnTheTestThread.load());
}

#ifdef __GLIBC__
// The C library's allocator itself: under a sanitizer, malloc is the
// sanitizer's own, and the freed block must be one of the C library's heap.
extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* block);

namespace {

// Resident pages wholly inside [begin, begin + bytes) but its first one,
// where the allocator writes what it needs to know of a free block;
// SIZE_MAX when the system does not say.
size_t ResidentPagesInside(const char* begin, size_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // Rounds up to a page boundary and then skips one page. With pages of 0x1000 bytes, a block of
  // 96 KiB at 0x10010 gives first = 0x12000 and, rounded down, end = 0x28000, so 22 pages are
  // looked at.
  const uintptr_t first = ((uintptr_t(begin) + page - 1) & ~(page - 1)) + page;
  const uintptr_t end = (uintptr_t(begin) + bytes) & ~(page - 1);
  // A block too small to hold a full page after the skipped one answers zero; without this the
  // unsigned subtraction below would wrap.
  if (end <= first) return 0;
  std::vector<unsigned char> resident((end - first) / page);
  // mincore wants a start on a page boundary, which the rounding provides, and fills one byte for
  // each page. It takes the address without reading the block, so it can be asked about freed
  // memory.
  if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0) return SIZE_MAX;
  size_t n = 0;
  // Only the lowest bit of each byte says whether the page is resident; the others are reserved.
  for (unsigned char r : resident) n += r & 1;
  return n;
}

}  // namespace

TEST(DocumentPurgeThread, APurgeGivesFreedHeapMemoryBackToTheSystem) {
  ASSERT_TRUE(LibraryStarted());
  // Below the allocator's smallest threshold for a mapping of its own, so
  // the block lies inside a heap; the one after keeps it off the heap's top,
  // which a free gives back by itself.
  constexpr size_t kBlock = 96 * 1024;
  // Pages a block of the same heap, cut from the freed one meanwhile, may
  // still hold.
  constexpr size_t kPagesStillUsed = 2;
  auto* freed = static_cast<char*>(__libc_malloc(kBlock));
  void* after = __libc_malloc(kBlock);
  ASSERT_TRUE(freed && after);
  PurgeCounter purges;
  {
    auto doc = Open(WriteFile("purge-heap.pdf", PlainPdf()));
    purges.Watch(doc);
    // Writing to the block makes its pages resident, as untouched ones may never have been backed
    // by memory. This and the free come after the document is opened, so that opening it does not
    // take pieces of the freed block.
    std::memset(freed, 1, kBlock);
    __libc_free(freed);
    const size_t before = ResidentPagesInside(freed, kBlock);
    MainQueueAdvanceClock(kTenSeconds);
    purges.WaitFor(1);
    // Measured before the neighbour is freed, since that free could join the two blocks and give
    // memory back without any purge.
    const size_t left = ResidentPagesInside(freed, kBlock);
    __libc_free(after);
    // A failed measurement has to be ruled out by itself: SIZE_MAX would pass the next check,
    // which asks for a large number.
    EXPECT_NE(before, SIZE_MAX);
    EXPECT_GT(before, kPagesStillUsed) << "the freed block was given back before the purge";
    EXPECT_LE(left, kPagesStillUsed) << before << " pages resident before the purge";
  }
}
#endif

TEST(DocumentModified, FollowsTheUndoHistory) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("modified.pdf", PlainPdf()));
  Recorder r;
  SOEvent::Subscriptions subs;
  Listen(doc.get(), r, subs);
  // A command without a hook does nothing to the document, yet it enters the history, so the
  // events below come from the stack alone.
  HookParams nothing;
  EXPECT_EQ(doc->Do(HookCommand(), &nothing, nullptr), 0);
  EXPECT_EQ(r.Take(), (Events{"modified 1", "stack 1 0"}));
  EXPECT_EQ(doc->Do(HookCommand(), &nothing, nullptr), 0);
  // No second "modified 1": the state is told when it changes, and the document was already
  // modified.
  EXPECT_EQ(r.Take(), (Events{"stack 2 0"}));
  EXPECT_EQ(doc->Undo(), 0);
  EXPECT_EQ(r.Take(), (Events{"undo", "stack 1 1"}));
  EXPECT_EQ(doc->Undo(), 0);
  // With the last command undone the history is back where it was at opening, so the document
  // counts as unmodified again. The order is fixed: the undo first, then the modified state, then
  // the stack sizes.
  EXPECT_EQ(r.Take(), (Events{"undo", "modified 0", "stack 0 2"}));
  bool modified = true;
  doc->IsModified(&modified);
  EXPECT_FALSE(modified);
  EXPECT_EQ(doc->Undo(), 0);
  EXPECT_EQ(r.Take(), (Events{"undo"})) << "nothing to undo still announces it";
  EXPECT_EQ(doc->Redo(), 0);
  // Of the two commands undone, one is done again, which leaves one on each side.
  EXPECT_EQ(r.Take(), (Events{"redo", "modified 1", "stack 1 1"}));
  unsigned u = 9, re = 9;
  EXPECT_EQ(doc->GetCommandsStackSize(&u, &re), 0);
  EXPECT_EQ(u, 1u);
  EXPECT_EQ(re, 1u);
  EXPECT_EQ(Code([&] { doc->GetCommandsStackSize(nullptr, &re); }), 3);
  // SetModified never clears a modified document, and always fires.
  EXPECT_EQ(doc->SetModified(false), 0);
  EXPECT_EQ(r.Take(), (Events{"modified 1"}));
}

TEST(DocumentModified, TemporaryDocumentWithoutTrackingStaysModified) {
  ASSERT_TRUE(LibraryStarted());
  auto ctx = Ctx(WriteFile("scratch-open.pdf", PlainPdf()));
  ctx.isTempFile = true;
  auto doc = model_logic::BLDocument_Open(ctx, nullptr, nullptr, nullptr, nullptr);
  Recorder r;
  SOEvent::Subscriptions subs;
  Listen(doc.get(), r, subs);
  HookParams nothing;
  doc->Do(HookCommand(), &nothing, nullptr);
  doc->Undo();
  // Unlike an ordinary document, undoing the only command announces "modified 1" once more and not
  // "modified 0", although the undo side of the stack is empty.
  EXPECT_EQ(r.Take(), (Events{"modified 1", "stack 1 0", "undo", "modified 1", "stack 0 1"}));
}

TEST(DocumentBatching, ReportsOfOneCommandArriveAfterItPageByPage) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("batch.pdf", PlainPdf(3)));
  Recorder r;
  SOEvent::Subscriptions subs;
  Listen(doc.get(), r, subs);
  BLDocument* d = doc.get();
  HookParams reports;
  // Reports come in the order 2, 0, 2, 1 and are delivered by ascending page, with the rectangles
  // of a page in the order they were reported: 10 and then 50 for page 2. Page 1, reported without
  // rectangles, still gets its event.
  reports.onDo = [&] {
    const SLRectF a{10, 0, 20, 20}, b{30, 0, 40, 40}, c{50, 0, 60, 60};
    d->NotifyPageContentChanged(2, &a, 1);
    d->NotifyPageContentChanged(0, &b, 1);
    d->NotifyPageContentChanged(2, &c, 1);
    d->NotifyPageContentChanged(1, nullptr, 0);
    r.Add("command done");
  };
  doc->Do(HookCommand(), &reports, nullptr);
  EXPECT_EQ(r.Take(), (Events{"command done", "modified 1", "stack 1 0", "content 0: 30", "content 1:",
                              "content 2: 10 50"}));
  // Outside a command a report goes at once.
  const SLRectF e{70, 0, 80, 80};
  EXPECT_EQ(doc->NotifyPageContentChanged(1, &e, 1), 0);
  EXPECT_EQ(r.Take(), (Events{"content 1: 70"}));
  // A transaction delivers once, at its end.
  HookParams one;
  // The hook keeps a reference to e, which therefore has to live until the last command using it
  // has run. It runs twice in the transaction, and page 0 then gets one event with both
  // rectangles, "70 70".
  one.onDo = [&] { d->NotifyPageContentChanged(0, &e, 1); };
  doc->BeginCommandTransaction();
  doc->Do(HookCommand(), &one, nullptr);
  doc->Do(HookCommand(), &one, nullptr);
  EXPECT_EQ(r.Take(), Events{});
  doc->EndCommandTransaction();
  const Events after = r.Take();
  // Ends the test on an empty list, for which back() below would be undefined. Only the last event
  // is compared, so the others told at the end of a transaction are left open.
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), "content 0: 70 70");
  // A resume without a suspend: reports go at once while the depth is below 1.
  doc->ResumePageContentNotifications();
  doc->NotifyPageContentChanged(2, &e, 1);
  EXPECT_EQ(r.Take(), (Events{"content 2: 70"}));
  // From -1, one suspend gives 0 (still at once), a second one collects.
  doc->SuspendPageContentNotifications();
  doc->NotifyPageContentChanged(2, &e, 1);
  EXPECT_EQ(r.Take(), (Events{"content 2: 70"}));
  doc->SuspendPageContentNotifications();
  doc->NotifyPageContentChanged(2, &e, 1);
  EXPECT_EQ(r.Take(), (Events{}));
  doc->ResumePageContentNotifications();
  EXPECT_EQ(r.Take(), (Events{"content 2: 70"}));
}

TEST(DocumentTasks, ForwardingChecksItsArguments) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("tasks.pdf", PlainPdf()));
  EXPECT_EQ(Code([&] { doc->Execute(nullptr); }), 3);
  EXPECT_EQ(Code([&] { doc->ExecuteAsync(nullptr, nullptr); }), 3);
  EXPECT_EQ(Code([&] { doc->ExecuteAsyncEx(nullptr, nullptr, nullptr); }), 3);
  Recorder r;
  SOEvent::Subscriptions subs;
  Listen(doc.get(), r, subs);
  // Detach gives up the reference of the created object and Attach takes it over without adding
  // one, so the count stays balanced.
  auto task = Ptr<Task>::Attach(static_cast<Task*>(TaskImpl::CreateInstance([](TaskController*) { return 0; }).Detach()));
  EXPECT_EQ(doc->Execute(task.get()), 0);
  EXPECT_EQ(r.Take(), Events{}) << "a synchronous task leaves the lock alone";
  // An asynchronous command inside a transaction is refused by the stack;
  // the depth stays as it was.
  HookParams nothing;
  doc->BeginCommandTransaction();
  EXPECT_NE(FailureOf([&] { doc->DoAsync(HookCommand(), &nothing, nullptr); }).code, -1);
  doc->EndCommandTransaction();
  const SLRectF e{5, 0, 6, 6};
  // Throws away what the transaction told, so that only the report below is compared. Had the
  // refused command left the depth raised, that report would be held back and the list would be
  // empty.
  r.Take();
  doc->NotifyPageContentChanged(0, &e, 1);
  EXPECT_EQ(r.Take(), (Events{"content 0: 5"}));
}

TEST(DocumentTaskThreads, AsynchronousTasksHoldTheWriteLockOfTheirDocumentOnly) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("async.pdf", PlainPdf()));
  auto other = Open(WriteFile("async-other.pdf", PlainPdf()));
  Recorder r, otherEvents;
  SOEvent::Subscriptions subs;
  Listen(doc.get(), r, subs);
  Listen(other.get(), otherEvents, subs);
  for (const int code : {0, 19}) {  // one that succeeds, one that fails
    // The gates hold the task in the middle of its run: started shows that it is running, release
    // lets it end. The task refers to both, so the round must not end before the future is done.
    Gate started, release;
    auto task = Ptr<Task>::Attach(static_cast<Task*>(TaskImpl::CreateInstance([&started, &release, code](TaskController*) {
                                                       started.Open();
                                                       release.Wait();
                                                       return code;
                                                     }).Detach()));
    Future* raw = nullptr;
    ASSERT_EQ(doc->ExecuteAsync(task.get(), &raw), 0);
    auto future = Ptr<Future>::Attach(raw);
    started.Wait();
    unsigned state = 0;
    doc->GetLockedState(&state);
    EXPECT_EQ(state, 1u);
    other->GetLockedState(&state);
    EXPECT_EQ(state, 0u) << "another document's tasks do not lock this one";
    // The stack runs one operation at a time: a second asynchronous task is
    // refused while the first runs, and the lock stays as it is.
    EXPECT_EQ(Code([&] { doc->ExecuteAsync(task.get(), nullptr); }), 11);
    release.Open();
    // Wrapped so that the failing task of the second round does not end the test by an exception.
    FailureOf([&] { future->Wait(); });
    // Read right after the wait, so the lock has to be released before the future counts as done,
    // whether the task succeeded or not.
    doc->GetLockedState(&state);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(r.Take(), (Events{"lock 1", "lock 0"})) << code;
  }
  EXPECT_EQ(otherEvents.Take(), Events{});
}

TEST(DocumentTaskThreads, AFailingCompletionHandlerAfterTheEndStillUnlocksOnce) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("handler.pdf", PlainPdf()));
  Recorder r;
  SOEvent::Subscriptions subs;
  Listen(doc.get(), r, subs);
  // The task itself succeeds, so the one failure here is the handler's, raised after the task's
  // work is over.
  class Handler : public SOImpl::CppCompletionHandlerBase<Handler> {
   public:
    int32_t Completed(Task*) { throw ServiceObjectException(19, L"handler failed", "Completed"); }
  };
  auto handler =
      Ptr<CompletionHandler>::Attach(static_cast<CompletionHandler*>(Handler::CreateInstance().Detach()));
  auto task = Ptr<Task>::Attach(static_cast<Task*>(TaskImpl::CreateInstance([](TaskController*) { return 0; }).Detach()));
  Future* raw = nullptr;
  ASSERT_EQ(doc->ExecuteAsyncEx(task.get(), handler.get(), &raw), 0);
  auto future = Ptr<Future>::Attach(raw);
  FailureOf([&] { future->Wait(); });
  unsigned state = 9;
  doc->GetLockedState(&state);
  EXPECT_EQ(state, 0u);
  // One pair of events: the failure neither leaves the write lock held nor brings a second unlock.
  EXPECT_EQ(r.Take(), (Events{"lock 1", "lock 0"}));
}

TEST(DocumentThreads, LocksAndReportsFromEightThreads) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("threads.pdf", PlainPdf(4)));
  std::atomic<int> delivered{0};
  SOEvent::Subscriptions subs;
  subs += doc->SubscribeEvent_OnPageContentChanged(
      [&](unsigned, const SLRectF*, unsigned long count) { delivered += static_cast<int>(count); });
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  BLDocument* d = doc.get();
  // Raises the depth to 1 before any thread starts, so that all reports are collected and the
  // number delivered can be checked exactly.
  d->SuspendPageContentNotifications();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([d, t] {
      const SLRectF rect{float(t), 0, float(t + 1), 1};
      for (int i = 0; i < kRounds; ++i) {
        // Alternates between flags 1 and 2, and the same flag is unlocked at the end of the round,
        // so both counters return to zero however the threads interleave.
        d->LockDocument(1 + (i % 2));
        d->NotifyPageContentChanged(static_cast<unsigned>(i % 4), &rect, 1);
        unsigned state = 0;
        d->GetLockedState(&state);
        d->UnlockDocument(1 + (i % 2));
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(delivered.load(), 0) << "suspended: nothing delivered yet";
  d->ResumePageContentNotifications();
  // Eight threads with 200 rounds of one rectangle each make 1600. Rectangles are counted and not
  // events, since those of one page are joined into one event.
  EXPECT_EQ(delivered.load(), kThreads * kRounds);
  unsigned state = 9;
  d->GetLockedState(&state);
  EXPECT_EQ(state, 0u);
}

TEST(DocumentEvents, ACallbackMayDropTheManagersReference) {
  ASSERT_TRUE(LibraryStarted());
  auto held = Open(WriteFile("closing.pdf", PlainPdf()));
  // A second reference to the same document. The callback drops it in the middle of LockDocument;
  // held keeps the document alive for the calls after it.
  Ptr<BLDocument> manager = held;
  SOEvent::Subscriptions subs;
  subs += held->SubscribeEvent_OnLockedStateChanged([&](unsigned) { manager.reset(); });
  EXPECT_EQ(held->LockDocument(1), 0);
  EXPECT_FALSE(manager);
  // Fires the callback again, where resetting the already empty pointer does nothing.
  EXPECT_EQ(held->UnlockDocument(1), 0);
  subs.Cleanup();
}

TEST(DocumentInterface, NullOutPointersAndSignals) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("iface.pdf", PlainPdf()));
  EXPECT_EQ(Code([&] { doc->GetTitle(nullptr); }), 3);
  EXPECT_EQ(Code([&] { doc->GetFilePath(nullptr); }), 3);
  EXPECT_EQ(Code([&] { doc->GetPassword(nullptr); }), 3);
  EXPECT_EQ(Code([&] { doc->GetNumPages(nullptr); }), 3);
  EXPECT_EQ(Code([&] { doc->NotifyDocumentSigned(nullptr, true); }), 3);
  EXPECT_EQ(Code([&] { doc->NotifyAnnotChanged(0, 0, nullptr); }), 3);
  bool signedFired = false;
  SOEvent::Subscriptions subs;
  subs += doc->SubscribeEvent_OnDocumentSigned([&](_AFPDFieldRec*, bool) { signedFired = true; });
  // The null field is refused before the event is fired, which is why the flag has to stay false.
  // The earlier call had no subscriber and could not show this.
  Code([&] { doc->NotifyDocumentSigned(nullptr, true); });
  EXPECT_FALSE(signedFired);
  const wchar_t* password = nullptr;
  doc->GetPassword(&password);
  EXPECT_EQ(std::wstring(password), L"") << "opened without the document's own prompt";
  uint64_t size = 99;
  EXPECT_EQ(doc->GetFileSize(&size), 0);
  EXPECT_GT(size, 0u);
  _PDPageRec* page = nullptr;
  EXPECT_EQ(doc->GetPage(0, &page), 0);
  ASSERT_NE(page, nullptr);
  // A page obtained from the document is released by the caller.
  ZUVI_DOC(PDPageRelease)(page);
  // The file has a single page, so index 5 lies outside it.
  EXPECT_EQ(FailureOf([&] { doc->GetPage(5, &page); }).code, 9);
  PageRenderContext* context = nullptr;
  EXPECT_EQ(doc->GetRenderSharedData(&context), 0);
  // Attach takes over the reference handed out and releases it at the end of the statement; the
  // check for null comes along with it.
  EXPECT_TRUE(Ptr<PageRenderContext>::Attach(context));
  CommandsStack* stack = nullptr;
  EXPECT_EQ(doc->GetCommandStack(&stack), 0);
  EXPECT_TRUE(Ptr<CommandsStack>::Attach(stack));
}
