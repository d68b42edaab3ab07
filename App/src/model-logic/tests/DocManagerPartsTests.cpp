// The document manager's small parts on their own: paper sizes, the creators
// registry and file kinds, the load-progress proxy and the recent list.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "DocManagerSupport.h"
#include "LoadProxy.h"
#include "PDFCreators.h"
#include "PageSize.h"
#include "RecentDocumentList.h"
#include "main-queue/MainQueue.h"
#include "support-proxy/atom_of.h"

using namespace mlt;
using model_logic::Ptr;

// --- Paper sizes ---------------------------------------------------------------

TEST(PageSizeTable, LookupsByIdAndName) {
  auto last = PageSize::GetInfo(static_cast<PageSize::PageSizeNameId>(118));
  EXPECT_EQ(last.name, L"PRC Envelope #10 Rotated");
  EXPECT_EQ(last.width, 458.0f);
  EXPECT_EQ(last.height, 324.0f);
  // One id past the last row gives an empty row, not an error. The empty name marks the miss; id 0
  // alone cannot, since 0 is also a valid size (612 x 792 points).
  const auto past = PageSize::GetInfo(static_cast<PageSize::PageSizeNameId>(119));
  EXPECT_EQ(past.id, 0u);
  EXPECT_EQ(past.width, 0.0f);
  EXPECT_TRUE(past.name.empty());
  struct ByName {
    const wchar_t* name;
    uint32_t id;
    bool found;
  };
  // A name must match to the letter, blanks and case included: "Envelope B4 " with its trailing
  // blank finds row 33, without it nothing, and "letter" misses too. "Not use" is a real row that
  // can be found although its size is zero.
  const ByName names[] = {{L"Envelope B4", 0, false}, {L"Envelope B4 ", 33, true}, {L"letter", 0, false},
                          {L"Not use", 48, true},     {L"10\" x 14\"", 16, true},  {L"A4", 9, true}};
  for (const ByName& n : names) {
    const auto row = PageSize::GetInfo(std::wstring(n.name));
    EXPECT_EQ(row.id, n.id) << n.name;
    EXPECT_EQ(!row.name.empty(), n.found) << n.name;
  }
}

TEST(PageSizeTable, SizesAndDescriptions) {
  using P = PageSize;
  struct Case {
    uint32_t id;
    P::MeasureOfLength unit;
    float w, h;
  };
  // Sizes in points are whole numbers, but not the millimetres simply rounded: row 71 is 331.788
  // mm high, which is 940.501 points, and gives 940, while A4's 841.89 gives 842. An unknown unit
  // or id gives 0 x 0. Row 79 is row 12 with its sides exchanged.
  const Case sizes[] = {{9, P::kPoints, 595, 842},        {9, P::kInches, 8.27f, 11.69f},
                        {9, P::kMillimetres, 210, 297},   {0, P::kPoints, 612, 792},
                        {5, P::kInches, 5, 7.99f},        {5, P::kPoints, 360, 575},
                        {71, P::kPoints, 679, 940},       {12, P::kPoints, 728, 1032},
                        {79, P::kPoints, 1032, 728},      {42, P::kPoints, 709, 1001},
                        {9, static_cast<P::MeasureOfLength>(3), 0, 0}, {200, P::kPoints, 0, 0}};
  for (const Case& c : sizes) {
    const auto [w, h] = P::GetSize(static_cast<P::PageSizeNameId>(c.id), c.unit);
    EXPECT_FLOAT_EQ(w, c.w) << c.id << " unit " << c.unit;
    EXPECT_FLOAT_EQ(h, c.h) << c.id << " unit " << c.unit;
  }
  struct Text {
    uint32_t id;
    P::MeasureOfLength unit;
    const wchar_t* text;
  };
  // In these texts points keep two decimals and the rest is cut: 210 mm is 595.2756 points and
  // reads 595.27, not 595.28. A row of zero size still gets a text, "0 x 0 mm", and so differs
  // from an unknown id or unit, whose text is empty.
  const Text texts[] = {{9, P::kMillimetres, L"210 x 297 mm"},
                        {9, P::kPoints, L"595.27 x 841.88 pt"},
                        {9, P::kInches, L"8.27\" x 11.69\""},
                        {0, P::kPoints, L"612 x 791.99 pt"},
                        {71, P::kMillimetres, L"239.712 x 331.788 mm"},
                        {48, P::kMillimetres, L"0 x 0 mm"},
                        {49, P::kPoints, L"0 x 0 pt"},
                        {48, P::kInches, L"0\" x 0\""},
                        {9, static_cast<P::MeasureOfLength>(3), L""},
                        {119, P::kMillimetres, L""}};
  for (const Text& t : texts)
    EXPECT_EQ(P::GetDescription(static_cast<P::PageSizeNameId>(t.id), t.unit), t.text) << t.id;
}

// --- Creators and file kinds -----------------------------------------------------

TEST(PDFCreatorsRegistry, FactoriesInOrder) {
  model_logic::PDFCreators creators;
  EXPECT_FALSE(creators.IsSupportFormat(L".doc"));
  EXPECT_TRUE(creators.GetFormats(false).empty());
  EXPECT_TRUE(creators.GetFilters(false).empty());
  EXPECT_EQ(FailureOf([&] { creators.Convert(L"/x/a.doc", L"/x/a.pdf", nullptr); }).code, 8);

  TextFactory *first = nullptr, *second = nullptr, *blank = nullptr;
  const auto a = AsFactory(&first, {L".doc"}, L"A", L"C");
  const auto empty = AsFactory(&blank, {}, L"", L"");
  const auto b = AsFactory(&second, {L".doc", L".docx"}, L"B", L"D");
  creators.AddFactory(a.get());
  creators.AddFactory(empty.get());
  creators.AddFactory(b.get());
  EXPECT_EQ(creators.GetFormats(false), L"A;B") << "no doubled separator for the empty text";
  EXPECT_EQ(creators.GetFilters(false), L"C|D");
  EXPECT_TRUE(creators.IsSupportFormat(L".DOCX"));
  // The test's factory compares letter case exactly, so ".DOCX" could not match its ".docx" unless
  // the registry lowered it before asking.
  EXPECT_EQ(second->asked.back(), L".docx") << "asked in small letters";
  EXPECT_EQ(creators.GetFactory(L".doc")->GetFactory().get(), a.get()) << "the first registered wins";

  const std::string source = WriteFile("first.doc", "x");
  creators.Convert(W(source), W(WorkFolder() + "/first-out.pdf"), nullptr);
  EXPECT_EQ(first->conversions.load(), 1);
  EXPECT_EQ(second->conversions.load(), 0);

  EXPECT_TRUE(creators.RemoveFactory(a.get()));
  EXPECT_FALSE(creators.RemoveFactory(a.get())) << "never added any more";
  EXPECT_FALSE(creators.IsFactoryExists(a.get()));
  creators.Convert(W(source), W(WorkFolder() + "/second-out.pdf"), nullptr);
  EXPECT_EQ(second->conversions.load(), 1) << "the second takes over";

  // One factory twice: two entries, one removal leaves one.
  creators.AddFactory(b.get());
  // The factory with empty texts is still registered and still adds nothing. Removal takes one
  // entry at a time, so adds and removes have to be paired.
  EXPECT_EQ(creators.GetFormats(false), L"B;B");
  EXPECT_TRUE(creators.RemoveFactory(b.get()));
  EXPECT_TRUE(creators.IsFactoryExists(b.get()));
  EXPECT_EQ(creators.GetFormats(false), L"B");

  // An entry handed out keeps its factory alive after its removal.
  TextFactory* lone = nullptr;
  auto held = AsFactory(&lone, {L".odt"});
  creators.AddFactory(held.get());
  const auto entry = creators.GetFactory(L".odt");
  creators.RemoveFactory(held.get());
  // Kept only to compare addresses. Once held is emptied on the next line, neither the registry
  // nor the test owns the factory, and the entry's reference keeps it valid for the two checks.
  BLPDFCreatorFactory* raw = held.get();
  held = Ptr<BLPDFCreatorFactory>();
  EXPECT_EQ(entry->GetFactory().get(), raw);
  EXPECT_TRUE(entry->IsSupportFormat(L".ODT"));
}

TEST(PDFCreatorsRegistry, FileKinds) {
  struct Case {
    const char* path;
    bool convertible;
    int kind;
  };
  // The last extension decides, in any letter case: 2 for .pdf, 4 for .wwf, 8 for .template. The
  // flag matters only for another extension, so a.tar.gz is 16 with it and 32 without. With no
  // extension the answer is 32 even with the flag; a dot in a folder's name does not count, but a
  // file named just ".pdf" is a PDF.
  const Case cases[] = {{"/d/report.PDF", false, 2},   {"/d/a.pdf", true, 2},         {"/d/a.WWF", false, 4},
                        {"/d/a.template", true, 8},    {"/d/a.tar.gz", false, 32},    {"/d/a.tar.gz", true, 16},
                        {"/d/noext", true, 32},        {"/d/noext", false, 32},       {"/d/dir.pdf/name", true, 32},
                        {"/d/.pdf", false, 2},         {"/d/a.docx", false, 32}};
  for (const Case& c : cases)
    EXPECT_EQ(model_logic::FileType::GetFileType(c.path, c.convertible), c.kind) << c.path << " " << c.convertible;
}

// --- The load-progress proxy -----------------------------------------------------

namespace {

// What the two recording controllers write down, plus the cancel answer that a test can change
// while the proxy is in use. Both controllers hold a plain pointer to it, so it has to outlive
// them.
struct ProgressLog {
  std::vector<std::string> states;
  std::vector<float> progress;
  std::vector<std::wstring> texts;
  bool cancel = false;
};

class RecordingProgress : public SOImpl::CppProgressNotificationControllerBase<RecordingProgress> {
 public:
  explicit RecordingProgress(ProgressLog* log) : log_(log) {}
  int32_t SetProgressText(const wchar_t* t) {
    log_->texts.push_back(t);
    return 0;
  }
  int32_t SetProgressAction(const wchar_t*) { return 0; }
  int32_t SetProgress(float p) {
    log_->progress.push_back(p);
    return 0;
  }
  int32_t SetProgressState(unsigned bits, bool on) {
    log_->states.push_back(std::to_string(bits) + (on ? "+" : "-"));
    return 0;
  }

 private:
  ProgressLog* log_;
};

class RecordingTask : public SOImpl::CppTaskControllerBase<RecordingTask> {
 public:
  explicit RecordingTask(ProgressLog* log) : log_(log) {}
  int32_t IsCancel(bool* c) {
    *c = log_->cancel;
    return 0;
  }
  int32_t IsAsync(bool* a) {
    *a = true;
    return 0;
  }
  int32_t SetResult(ResultHolder*) { return 0; }
  int32_t GetProgressController(ProgressNotificationController**) { return 1; }

 private:
  ProgressLog* log_;
};

// The members are destroyed in reverse order, and this type relies on it: first the proxy, then
// the two controllers it was given, last the log they point to. A log declared after the
// controllers would be gone while they still exist.
struct ProxyRig {
  ProgressLog log;
  Ptr<ProgressNotificationController> progress;
  Ptr<TaskController> task;
  std::unique_ptr<model_logic::BLDocumentLoadProxy> proxy;
  ProxyRig() {
    progress = RecordingProgress::CreateInstance(&log);
    task = RecordingTask::CreateInstance(&log);
    proxy = std::make_unique<model_logic::BLDocumentLoadProxy>(progress.get(), task.get());
  }
  const _SLProgressMonitorRec& m() const { return *proxy->Monitor(); }
  void* d() { return proxy->Data(); }
};

}  // namespace

TEST(LoadProxy, RecordAndStates) {
  ProxyRig rig;
  // The record sits at the proxy's own address, so anything laid out before it in the class would
  // break this check.
  EXPECT_EQ(static_cast<const void*>(rig.proxy->Monitor()), static_cast<void*>(rig.proxy.get()));
  EXPECT_EQ(rig.m().size, sizeof(_SLProgressMonitorRec));
  EXPECT_EQ(rig.m().getCurrentValue, nullptr);
  rig.m().beginOperation(rig.d());
  rig.m().endOperation(rig.d(), 0);
  EXPECT_EQ(rig.log.states, (std::vector<std::string>{"5+", "26-", "8+", "19-"}));
  rig.m().setText(rig.d(), L"step");
  rig.proxy->LoadCompleteMessage(L"done");
  EXPECT_EQ(rig.log.texts, (std::vector<std::wstring>{L"step", L"done"}));
  EXPECT_EQ(rig.log.states.back(), "64+");
  EXPECT_FALSE(rig.m().isCancelled(rig.d()));
  rig.log.cancel = true;
  EXPECT_TRUE(rig.m().isCancelled(rig.d()));
  const uint32_t refs = RefCount(rig.progress.get());
  rig.proxy.reset();
  // The proxy holds one reference of its own on the progress controller and gives it back when it
  // is destroyed.
  EXPECT_EQ(RefCount(rig.progress.get()), refs - 1);
}

TEST(LoadProxy, RangesAndCounting) {
  {
    ProxyRig rig;
    rig.m().setCurrentValue(rig.d(), 1);
    EXPECT_TRUE(rig.log.progress.empty()) << "no range yet: nothing reported";
    // Both pairs mean that there is no range: the state 2 goes off, steps report nothing, and the
    // range reads back as 0xFFFFFFFF twice, even after 0 and 0 were set.
    for (const auto& [lo, hi] : {std::pair<uint32_t, uint32_t>{0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu}}) {
      rig.log.states.clear();
      rig.m().setRange(rig.d(), lo, hi);
      EXPECT_EQ(rig.log.states, (std::vector<std::string>{"2-"}));
      rig.m().setCurrentValue(rig.d(), 1);
      EXPECT_TRUE(rig.log.progress.empty());
      SLProgressRangeRec range{};
      rig.m().getRange(rig.d(), &range);
      EXPECT_EQ(range.min, 0xFFFFFFFFu);
      EXPECT_EQ(range.max, 0xFFFFFFFFu);
    }
    rig.m().getRange(rig.d(), nullptr);
  }
  {
    ProxyRig rig;
    rig.m().setRange(rig.d(), 0, 100);
    EXPECT_EQ(rig.log.states.back(), "2+");
    for (int i = 0; i < 3; ++i) rig.m().setCurrentValue(rig.d(), 0);
    // The value handed over is ignored; each call counts as one step of 100 / (max - min). With 0
    // to 100 a step is 1, so three calls with 0 report 1, 2 and 3.
    EXPECT_EQ(rig.log.progress, (std::vector<float>{1.0f, 2.0f, 3.0f}));
  }
  {
    ProxyRig rig;
    rig.m().setRange(rig.d(), 0, 1000);
    // A step is 100 / 1000 = 0.1 here, and small progress is held back: after three calls the 0.3
    // is not reported yet, and the fourth call reports the sum, 0.4.
    for (int i = 0; i < 3; ++i) rig.m().setCurrentValue(rig.d(), 0);
    EXPECT_TRUE(rig.log.progress.empty());
    rig.m().setCurrentValue(rig.d(), 0);
    ASSERT_EQ(rig.log.progress.size(), 1u);
    EXPECT_NEAR(rig.log.progress[0], 0.4f, 1e-5f);
    for (int i = 4; i < 1000; ++i) rig.m().setCurrentValue(rig.d(), 0);
    EXPECT_NEAR(rig.log.progress.back(), 100.0f, 0.5f);
  }
  {
    ProxyRig rig;
    // A maximum below the minimum is kept as given. As 32-bit unsigned numbers 5 - 10 is
    // 4294967291, so a step is about 0.00000002, and ten of them stay far below the amount that
    // gets reported.
    rig.m().setRange(rig.d(), 10, 5);
    SLProgressRangeRec range{};
    rig.m().getRange(rig.d(), &range);
    EXPECT_EQ(range.min, 10u);
    EXPECT_EQ(range.max, 5u);
    for (int i = 0; i < 10; ++i) rig.m().setCurrentValue(rig.d(), 0);
    EXPECT_TRUE(rig.log.progress.empty()) << "the step is tiny: progress creeps";
  }
}

// --- The recent list ---------------------------------------------------------------

namespace {

// The count is atomic because an entry's picture is announced from a task's thread. The responder
// is declared last: it is made after the counter and the callback and destroyed before them, so it
// takes no notice while they do not exist.
struct ChangeCounter {
  ChangeCounter()
      : responder(SL::AtomOf(kRecentDocumentListChangedNotification), [this](Ptr<ServiceObject> sender, void*, bool*) {
          ++count;
          if (onChange) onChange(sender.get());
        }) {}
  std::atomic<int> count{0};
  std::function<void(ServiceObject*)> onChange;
  ns::DirectResponder<> responder;
};

uint32_t CountOf(BLRecentDocumentList* list) {
  uint32_t n = 0;
  list->GetCount(&n);
  return n;
}

std::wstring PathAt(BLRecentDocumentList* list, uint32_t i) {
  _RecentItem item{};
  list->GetItem(i, &item);
  return item.path ? std::wstring(item.path, item.pathLength) : L"";
}

}  // namespace

TEST(RecentList, MadeOnceAndFedByOpensAndSaves) {
  auto manager = NewManager();
  BLRecentDocumentList* raw = nullptr;
  // There is no list until InitRecentDocumentList has run: asking for it earlier fails with 2, and
  // so does making it a second time.
  EXPECT_EQ(Code([&] { manager->GetRecentDocumentList(&raw); }), 2);
  ChangeCounter changes;
  EXPECT_EQ(manager->InitRecentDocumentList(), 0);
  EXPECT_EQ(changes.count.load(), 1) << "one announcement at creation";
  EXPECT_EQ(Code([&] { manager->InitRecentDocumentList(); }), 2);
  EXPECT_EQ(Code([&] { manager->GetRecentDocumentList(nullptr); }), 3);
  ASSERT_EQ(manager->GetRecentDocumentList(&raw), 0);
  const auto list = Ptr<BLRecentDocumentList>::Attach(raw);
  EXPECT_EQ(CountOf(list.get()), 0u);

  const std::string a = WriteFile("recent-a.pdf", PlainPdf());
  auto opened = OpenSync(manager.get(), a, BLDocOpen_Notify | BLDocOpen_Register);
  ASSERT_TRUE(opened.document);
  EXPECT_EQ(CountOf(list.get()), 1u);
  EXPECT_EQ(PathAt(list.get(), 0), W(a));
  _RecentItem item{};
  list->GetItem(0, &item);
  EXPECT_EQ(std::wstring(item.title, item.titleLength), L"Fixture");
  EXPECT_GT(item.fileSize, 0u);
  // The entry's picture is drawn by a task of its own, which stores it and
  // then announces it: the counts below start once both happened.
  constexpr int kAddedAndPictured = 3;
  constexpr auto kPictureWait = std::chrono::seconds(60);
  const auto until = std::chrono::steady_clock::now() + kPictureWait;
  while (std::chrono::steady_clock::now() < until) {
    list->GetItem(0, &item);
    // Both conditions are needed. The picture is stored before it is announced, so its size alone
    // could be seen while the last notice is still under way, and settled would be one short. The
    // three notices are the creation, the addition and the picture.
    if (item.thumbnailSize > 0 && changes.count.load() >= kAddedAndPictured) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(item.thumbnailSize, 0u) << "no picture of the entry";
  const int settled = changes.count.load();
  EXPECT_EQ(settled, kAddedAndPictured) << "the addition and its picture";

  const std::string b = WriteFile("recent-b.pdf", PlainPdf());
  auto quiet = OpenSync(manager.get(), b, BLDocOpen_Notify | BLDocOpen_Register | BLDocOpen_NoRecent);
  ASSERT_TRUE(quiet.document);
  EXPECT_EQ(CountOf(list.get()), 1u) << "0x80 changes nothing";
  EXPECT_EQ(changes.count.load(), settled);

  // A save to a new path adds it.
  const std::string saved = WorkFolder() + "/recent-saved.pdf";
  const auto fileSystem = FileSystemObject();
  const std::wstring target = W(saved);
  const _PDDocSaveParamsRec params{sizeof params, 0, fileSystem.get(), target.c_str(), nullptr, nullptr, nullptr};
  // BLDocOpen_NoRecent holds for the open alone: the same document still enters the list when it
  // is saved to a new path, and goes to the front.
  ASSERT_EQ(quiet.document->Save(&params), 0);
  EXPECT_EQ(CountOf(list.get()), 2u);
  EXPECT_EQ(PathAt(list.get(), 0), target);
  EXPECT_EQ(PathAt(list.get(), 1), W(a));

  // The list operations.
  EXPECT_EQ(Code([&] { list->GetItem(5, &item); }), 9);
  EXPECT_EQ(Code([&] { list->GetItem(0, nullptr); }), 3);
  EXPECT_EQ(Code([&] { list->RemoveItem(5); }), 9);
  EXPECT_EQ(list->AddItem(W(a).c_str(), nullptr), 0);
  EXPECT_EQ(PathAt(list.get(), 0), W(a)) << "moved to the front";
  EXPECT_EQ(list->SetCapacity(1), 0);
  EXPECT_EQ(CountOf(list.get()), 1u);
  EXPECT_EQ(list->RemoveItem(0), 0);
  EXPECT_EQ(CountOf(list.get()), 0u);
  list->SetCapacity(10);
  list->AddItem(L"/nowhere/x.pdf", nullptr);
  EXPECT_EQ(list->Clear(), 0);
  EXPECT_EQ(CountOf(list.get()), 0u);
  // An index outside the list is no error here, unlike in GetItem and RemoveItem, which fail with
  // 9.
  EXPECT_EQ(list->OpenRecentDocumentByIndex(0), 0);
  manager->CloseDocument(false, opened.document.get());
  manager->CloseDocument(false, quiet.document.get());
}

TEST(RecentList, ResponderWaitingForAReaderDoesNotDeadlock) {
  auto list = model_logic::CreateRecentDocumentList();
  ChangeCounter changes;
  // The responder runs on a worker and waits until the main thread has read
  // the list; the main thread reads while the worker changes it.
  Gate readerDone;
  Gate inResponder;
  changes.onChange = [&](ServiceObject*) {
    inResponder.Open();
    readerDone.Wait();
  };
  std::thread worker([&] { list->AddItem(L"/x/one.pdf", nullptr); });
  inResponder.Wait();
  // These reads happen while the worker still stands inside the notice. If the list kept its lock
  // while sending, the read would wait for the worker and the worker for readerDone, and the test
  // would hang.
  EXPECT_EQ(CountOf(list.get()), 1u);
  EXPECT_EQ(PathAt(list.get(), 0), L"/x/one.pdf");
  readerDone.Open();
  worker.join();
  // The callback refers to the two gates, which are declared after changes and destroyed before
  // it, so it is taken away first.
  changes.onChange = nullptr;
}

TEST(RecentList, NoResponderRunsAfterTheObjectIsGone) {
  auto manager = NewManager();
  ChangeCounter changes;
  {
    auto list = model_logic::CreateRecentDocumentList();
    EXPECT_EQ(changes.count.load(), 1);
  }
  const int before = changes.count.load();
  const auto opened = OpenSync(manager.get(), WriteFile("after-list.pdf", PlainPdf()),
                               BLDocOpen_Notify | BLDocOpen_Register);
  ASSERT_TRUE(opened.document);
  // The list ended with the block above. An open with these flags adds to a list that is alive and
  // so sends a notice; an unchanged count shows that the destroyed list no longer answers.
  EXPECT_EQ(changes.count.load(), before);
  manager->CloseDocument(false, opened.document.get());
}
