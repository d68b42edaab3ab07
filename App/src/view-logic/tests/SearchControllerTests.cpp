// The search controller over a test engine whose notifications go through a
// real signaler's storage, from worker threads, and reach the controller on
// the main queue that this test's main thread drains; the responders that
// carry them; the text selection of a fixture service.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServiceFailure.h"
#include "TestDocument.h"
#include "ZUVI/CharIterator.h"
#include "main-queue/MainQueue.h"
#include "pdview/SearchController.h"
#include "pdview/UIResponders.h"
#include "service-common/ServiceProvider.h"
#include "support-proxy/atom_of.h"
#include "ui/BLUIGateway.h"

namespace {

using dt::Ptr;

// GetUIInvoker hands over a reference, which Attach adopts without adding another. Without the
// gateway service the result is an empty Ptr.
Ptr<UIInvoker> NewInvoker() {
  auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
  UIInvoker* out = nullptr;
  if (gateway) gateway->GetUIInvoker(&out);
  return Ptr<UIInvoker>::Attach(out);
}

// Runs what the main queue holds, and what that queued in turn.
void Pump() {
  // Stops at the first round that ran nothing. Callbacks run on the calling thread, so tests call
  // this from their main thread.
  while (MainQueueRunDue() > 0) {
  }
}

using orlo_test::Failure;
using orlo_test::FailureOf;

// A document with text, for real character iterators.
Ptr<dt::TestDocument> TextDocument() {
  // Built once and shared. The page needs real text, because the matches open iterators over it.
  static Ptr<dt::TestDocument> doc = dt::TestDocument::FromText(dt::OnePagePdf(
      "BT /F1 12 Tf 10 100 Td (Hello search) Tj ET", "<< /Font << /F1 5 0 R >> >>",
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  return doc;
}

// A match over its own pair of iterator handles.
class TestMatch : public SOImpl::CppBLSearchMatchBase<TestMatch> {
 public:
  // Without iterators begin_ stays empty, so IsEmpty reports true and both getters hand out null.
  // The optional counter tells a test when the last reference to the match is gone.
  TestMatch(unsigned page, bool withIterators, std::atomic<int>* destroyed)
      : page_(page), destroyed_(destroyed) {
    if (!withIterators) return;
    _PDDocRec* doc = nullptr;
    TextDocument()->GetPDDoc(&doc);
    // Every match spans the whole document but opens handles of its own, so tests can tell two
    // matches on one page apart by comparing handles.
    begin_ = ZUVI::CharIteratorFactory::CreateBeginDocument(doc);
    end_ = ZUVI::CharIteratorFactory::CreateEndDocument(doc);
  }
  ~TestMatch() {
    if (destroyed_) ++*destroyed_;
  }
  int32_t IsEmpty(bool* out) {
    if (!out) return 3;
    *out = !begin_;
    return 0;
  }
  int32_t GetBegin(_PDECharIteratorRec** out) { return Give(begin_, out); }
  int32_t GetEnd(_PDECharIteratorRec** out) { return Give(end_, out); }
  int32_t GetOwnerPageNumber(unsigned* out) {
    if (!out) return 3;
    *out = page_;
    return 0;
  }
  // A borrowed handle for comparisons only, valid while the match lives; GetBegin gives out a
  // counted one.
  _PDECharIteratorRec* begin() const { return begin_.getHandle(); }

 private:
  static int32_t Give(const ZUVI::CharIterator& it, _PDECharIteratorRec** out) {
    if (!out) return 3;
    *out = it.getHandle();
    // The caller gets a reference of its own and must release it. An empty iterator gives null,
    // which has nothing to acquire.
    if (*out) ZUVI::_Detail::PDECharIteratorTraits::Acquire(*out);
    return 0;
  }
  unsigned page_;
  // Not owned: the counter has to outlive the match, including any reference still held by a
  // queued delivery.
  std::atomic<int>* destroyed_;
  ZUVI::CharIterator begin_, end_;
};

Ptr<TestMatch> NewMatch(unsigned page, bool withIterators = true, std::atomic<int>* destroyed = nullptr) {
  auto made = TestMatch::CreateInstance(page, withIterators, destroyed);
  // Passes the one reference from CreateInstance on; the cast goes through the interface
  // BLSearchMatch and then down to the test class.
  return Ptr<TestMatch>::Attach(static_cast<TestMatch*>(static_cast<BLSearchMatch*>(made.Detach())));
}

// An engine that sends only what the test tells it to, through a signaler of
// its own, and notes every call.
class TestEngine : public SOImpl::CppBLSearchEngineBase<TestEngine> {
 public:
  explicit TestEngine(bool withStorage) {
    // Without a signaler Send does nothing and GetRespondersStorage gives null, which is how a
    // test builds an engine that the controller must refuse.
    if (withStorage) signaler_ = SP::GetServiceAs<NSSignaler>("NSSignaler");
  }
  int32_t SearchStart(const SearchParams* p) {
    // Rejects bad parameters before anything is counted, so starts holds only the accepted
    // searches.
    if (!p || p->startPage == 0xFFFFFFFFu || !p->text || p->textLength == 0) return 3;
    std::lock_guard lock(mutex_);
    ++starts;
    // Copies the text, so the test can compare it after the caller's buffer is gone.
    text.assign(p->text, p->textLength);
    startPage = p->startPage;
    matchCase = p->matchCase;
    return 0;
  }
  int32_t SearchCancel() {
    ++cancels;
    return 0;
  }
  int32_t SearchStop() { return 0; }
  // Sends the range from the calling thread, from its stack, as the real
  // engine does.
  int32_t NeedResearch(unsigned page) {
    {
      // The lock covers only the list and ends before Send, so no lock is held while responders
      // run.
      std::lock_guard lock(mutex_);
      researched.push_back(page);
    }
    // 0xFFFFFFFF asks for every page and is sent as 0 to 9; any other page is sent as a range of
    // one, so 2 becomes 2 to 2.
    _BLPageRange range{page == 0xFFFFFFFFu ? 0u : page, page == 0xFFFFFFFFu ? 9u : page};
    Send(kSearchEngineSearchRebuild, nullptr, &range);
    // Overwrites the range as soon as Send returns. A receiver that kept the pointer instead of a
    // copy would later report 57005 as its pages.
    range = {0xDEAD, 0xDEAD};
    return 0;
  }
  int32_t SearchReset() {
    ++resets;
    return 0;
  }
  int32_t GetRespondersStorage(NSRespondersStorage** out) {
    if (!out) return 3;
    *out = nullptr;
    // The reference received goes straight to the caller. The call returns 0 even when there is no
    // storage, so callers must check the pointer too.
    if (signaler_) signaler_->GetRespondersStorage(out);
    return 0;
  }

  void Send(const char* name, ServiceObject* sender = nullptr, void* data = nullptr) {
    if (!signaler_) return;
    // Listeners are found by the atom made from the name. The notification lives on this stack, so
    // whatever is needed later must be copied during Notify.
    const NSNotificationData n{SL::AtomOf(name), sender, data};
    bool delivered = false;
    signaler_->Notify(&n, &delivered);
  }
  // The temporary match lives until Send returns; after that only the references taken by
  // receivers keep it.
  void SendMatch(unsigned page) { Send(kSearchEngineMatchFound, NewMatch(page).get()); }

  std::mutex mutex_;
  // Atomic because tests read these counts while other threads may be calling the engine.
  std::atomic<int> starts{0}, resets{0}, cancels{0};
  std::wstring text;
  unsigned startPage = 0;
  bool matchCase = false;
  std::vector<unsigned> researched;

 private:
  Ptr<NSSignaler> signaler_;
};

Ptr<TestEngine> NewEngine(bool withStorage = true) {
  auto made = TestEngine::CreateInstance(withStorage);
  return Ptr<TestEngine>::Attach(static_cast<TestEngine*>(static_cast<BLSearchEngine*>(made.Detach())));
}

Ptr<BLSearchEngine> AsEngine(const Ptr<TestEngine>& e) { return Ptr<BLSearchEngine>(static_cast<BLSearchEngine*>(e.get())); }

// What the fixture selection service made last.
struct MadeSelection {
  // Plain addresses to compare with; they hold no reference to the objects.
  void* selection = nullptr;
  void* document = nullptr;
  void* begin = nullptr;
  void* end = nullptr;
  unsigned count = 0;
};
// The first call registers the fixture service and every call reads what it made last, so it must
// run once before a controller needs a selection.
MadeSelection LastSelection() {
  static const bool registered = [] {
    EXPECT_EQ(ServiceProviderRegService("BLTextSelectionService", "FakeTextSelectionService",
                                        "../tests/fixtures/view-logic-text-selection.so", "single", 0),
              0);
    return true;
  }();
  (void)registered;
  MadeSelection made;
  // Opening a library that is already loaded gives the same instance, so this reads the variables
  // the service itself wrote. The dlclose below gives back only this call's reference.
  void* h = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/view-logic-text-selection.so").c_str(), RTLD_NOW);
  if (!h) return made;
  using Last = void (*)(void**, void**, void**, void**, unsigned*);
  reinterpret_cast<Last>(dlsym(h, "text_selection_last"))(&made.selection, &made.document, &made.begin, &made.end,
                                                        &made.count);
  dlclose(h);
  return made;
}

// A controller with every event written down in arrival order.
struct Search {
  explicit Search(Ptr<TestEngine> e = NewEngine()) : engine(std::move(e)) {
    // Called for its side effect: the selection service has to be registered before the controller
    // shows a match.
    LastSelection();
    controller = pdview::CreateSearchController(NewInvoker(), Ptr<BLDocument>(TextDocument().get()), AsEngine(engine));
    // subs comes after controller among the members, so the subscriptions are released before the
    // controller is.
    subs.push_back(controller->SubscribeEvent_OnMatchesFound([this](unsigned n) { Log("count " + std::to_string(n)); }));
    subs.push_back(controller->SubscribeEvent_OnSearchStarted([this] { Log("started"); }));
    subs.push_back(controller->SubscribeEvent_OnSearchBuildCompleted([this] { Log("built"); }));
    subs.push_back(controller->SubscribeEvent_OnSearchCancelled([this] { Log("cancelled"); }));
    subs.push_back(controller->SubscribeEvent_OnNeedSelection([this](BLSelection* s) {
      // Kept only to compare addresses; null is the event that shows no selection.
      selections.push_back(s);
      Log(s ? "selection" : "no selection");
    }));
    subs.push_back(controller->SubscribeEvent_OnSearchMatchFound([this](BLSearchMatch* m) {
      unsigned page = 0;
      m->GetOwnerPageNumber(&page);
      Log("match " + std::to_string(page));
    }));
    subs.push_back(controller->SubscribeEvent_OnSearchRebuild([this](const _BLPageRange* r) {
      Log(r ? "rebuild " + std::to_string(r->first) + "-" + std::to_string(r->last) : "rebuild null");
    }));
    subs.push_back(controller->SubscribeEvent_OnSearchPageComplete(
        [this](unsigned p) { Log("page " + std::to_string(p)); }));
  }
  void Log(const std::string& s) {
    std::lock_guard lock(mutex);
    log.push_back(s);
  }
  std::vector<std::string> Take() {
    // Pumps before locking: the handlers take the same mutex in Log, and holding it here would
    // block them on this thread for good. The swap then empties the log, so each call returns only
    // the events since the last one.
    Pump();
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  // The begin handle of the selection last shown.
  void* Shown() const { return LastSelection().begin; }
  // With the defaults this searches forward from page 0 and ignores case; repeating the same text
  // steps through the matches.
  int Find(const wchar_t* text, SearchDirection direction = kSearchForward, bool matchCase = false,
           unsigned start = 0) {
    return controller->Search(text, std::wcslen(text), matchCase, direction, start);
  }

  Ptr<TestEngine> engine;
  Ptr<BLSearchController> controller;
  std::vector<std::shared_ptr<SOEvent::SubscriptionBase>> subs;
  std::mutex mutex;
  std::vector<std::string> log;
  std::vector<BLSelection*> selections;
};

using Log = std::vector<std::string>;

// Matches on pages 2, 5 and 2 again, caught in that order; the list holds
// them as 2, 2, 5.
std::vector<Ptr<TestMatch>> SendTwoTwoFive(Search& s) {
  // The returned order is the order of sending: index 0 is the first match on page 2, 1 the one on
  // page 5, 2 the second on page 2. In the controller's sorted list they stand as 0, 2, 1.
  std::vector<Ptr<TestMatch>> sent = {NewMatch(2), NewMatch(5), NewMatch(2)};
  std::thread worker([&] {
    for (auto& m : sent) s.engine->Send(kSearchEngineMatchFound, m.get());
  });
  // After the join all three are caught, but none is delivered until the main queue is pumped.
  worker.join();
  return sent;
}

}  // namespace

// ------------------------------------------------ responders

TEST(UIResponders, DeliverOnTheMainThreadInSendOrderAndKeepTheSenderAlive) {
  auto invokerRef = NewInvoker();
  ASSERT_TRUE(invokerRef);
  UI::Invoker invoker(invokerRef);
  auto signaler = SP::GetServiceAs<NSSignaler>("NSSignaler");
  ASSERT_TRUE(signaler);
  NSRespondersStorage* raw = nullptr;
  signaler->GetRespondersStorage(&raw);
  const auto storage = Ptr<NSRespondersStorage>::Attach(raw);
  const uint32_t first = SL::AtomOf("UIRespondersTest_First"), second = SL::AtomOf("UIRespondersTest_Second");

  std::vector<std::string> seen;
  const auto mainThread = std::this_thread::get_id();
  // Held by pointer so that the test can end it early and then send again.
  auto holder = std::make_unique<ns::UIRespondersHolder>();
  auto callback = [&](const char* name) {
    return [&, name](Ptr<ServiceObject> sender, void* data, bool* handled) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      // The sender's flag is gone by the time a queued delivery runs, so the callback gets null
      // instead.
      EXPECT_EQ(handled, nullptr);
      seen.push_back(std::string(name) + (sender ? " sender " : " none ") +
                     std::to_string(reinterpret_cast<uintptr_t>(data)));
    };
  };
  // Records are numbered in the order they are pushed, and a status of 0 means that the storage
  // accepted the responder.
  holder->Push(&invoker, first, callback("first"), storage);
  holder->Push(&invoker, second, callback("second"), storage);
  EXPECT_EQ(holder->Status(0), 0);
  EXPECT_EQ(holder->Status(1), 0);

  std::atomic<int> destroyed{0};
  std::thread worker([&] {
    // Made inside the thread, so once the thread has ended only the queued deliveries still hold
    // the match.
    auto match = NewMatch(1, false, &destroyed);
    for (int k = 1; k <= 3; ++k) {
      // data carries a plain number here and is never followed. The two atoms take turns, so the
      // expected list also proves the order across responders.
      const NSNotificationData a{first, nullptr, reinterpret_cast<void*>(uintptr_t(k))};
      const NSNotificationData b{second, match.get(), reinterpret_cast<void*>(uintptr_t(10 * k))};
      bool delivered = false;
      signaler->Notify(&a, &delivered);
      signaler->Notify(&b, &delivered);
    }
  });
  worker.join();
  EXPECT_TRUE(seen.empty()) << "nothing runs on the sending thread";
  EXPECT_EQ(destroyed.load(), 0) << "each delivery holds the sender";
  Pump();
  EXPECT_EQ(seen, (std::vector<std::string>{"first none 1", "second sender 10", "first none 2", "second sender 20",
                                            "first none 3", "second sender 30"}));
  EXPECT_EQ(destroyed.load(), 1) << "released once delivered";

  // The holder's end detaches: later sends queue nothing.
  holder.reset();
  const size_t queued = MainQueuePending();
  const NSNotificationData again{first, nullptr, nullptr};
  // Starts as true, so the false checked below must have been written by Notify.
  bool delivered = true;
  signaler->Notify(&again, &delivered);
  EXPECT_FALSE(delivered) << "no responder left for the atom";
  EXPECT_EQ(MainQueuePending(), queued);
}

TEST(UIResponders, DeliveriesQueuedForAnOwnerThatIsGoneRunNothing) {
  auto invokerRef = NewInvoker();
  UI::Invoker invoker(invokerRef);
  auto signaler = SP::GetServiceAs<NSSignaler>("NSSignaler");
  NSRespondersStorage* raw = nullptr;
  signaler->GetRespondersStorage(&raw);
  const auto storage = Ptr<NSRespondersStorage>::Attach(raw);
  const uint32_t atom = SL::AtomOf("UIRespondersTest_Gone");
  int calls = 0;
  std::atomic<int> destroyed{0};
  {
    // The inner scope ends both the holder and the test's reference to the match before the queue
    // runs, leaving two deliveries without an owner.
    ns::UIRespondersHolder holder;
    holder.Push(&invoker, atom, [&](Ptr<ServiceObject>, void*, bool*) { ++calls; }, storage);
    auto match = NewMatch(1, false, &destroyed);
    const NSNotificationData n{atom, match.get(), nullptr};
    bool delivered = false;
    signaler->Notify(&n, &delivered);
    signaler->Notify(&n, &delivered);
  }
  Pump();
  // Neither delivery may reach the callback, whose holder is gone.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(destroyed.load(), 1) << "the closures still free their senders";
}

TEST(UIRespondersThreads, CatchesRacingAReleaseReadNothingReleased) {
  auto invokerRef = NewInvoker();
  UI::Invoker invoker(invokerRef);
  auto signaler = SP::GetServiceAs<NSSignaler>("NSSignaler");
  NSRespondersStorage* raw = nullptr;
  signaler->GetRespondersStorage(&raw);
  const auto storage = Ptr<NSRespondersStorage>::Attach(raw);
  const uint32_t atom = SL::AtomOf("UIRespondersTest_Race");
  std::atomic<bool> stop{false};
  std::atomic<long> sent{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&] {
      const NSNotificationData n{atom, nullptr, nullptr};
      // Each sender keeps notifying without a pause, so holders come and go in the middle of its
      // sends.
      while (!stop) {
        bool delivered = false;
        signaler->Notify(&n, &delivered);
        ++sent;
      }
    });
  }
  // Needs no atomic: the callbacks run only inside Pump, on this thread.
  long calls = 0;
  while (sent.load() == 0) std::this_thread::yield();
  // Attach and release while the senders run, until many sends met them.
  for (int round = 0; round < 300 || (sent.load() < 20000 && round < 100000); ++round) {
    {
      ns::UIRespondersHolder holder;
      holder.Push(&invoker, atom, [&](Ptr<ServiceObject>, void*, bool*) { ++calls; }, storage);
      // Every tenth round delivers while the holder still lives. In the other rounds all
      // deliveries come up after its end and must be ignored.
      if (round % 10 == 0) Pump();
    }
    // Also keeps the queue short, since the senders go on adding to it for as long as a holder is
    // attached.
    Pump();
  }
  stop = true;
  for (auto& t : senders) t.join();
  // The senders have stopped and no holder is left, so whatever is still queued must not change
  // this count.
  const long seen = calls;
  Pump();
  EXPECT_EQ(calls, seen) << "nothing reaches a holder that is gone";
  EXPECT_GT(sent.load(), 0);
}

namespace {
// A storage that answers every attachment with the same code.
class RefusingStorage : public SOImpl::CppNSRespondersStorageBase<RefusingStorage> {
 public:
  explicit RefusingStorage(int32_t code) : code_(code) {}
  int32_t AttachResponder(uint32_t, void*, NSResponderCallback callback) {
    // Remembers the callback even though the attachment is refused, so that a test can call it
    // afterwards.
    callback_ = callback;
    return code_;
  }
  int32_t DetachResponder(uint32_t, void*) {
    // Counts detachments, to show that a refused responder never asks for one.
    ++detached;
    return 0;
  }
  NSResponderCallback callback_ = nullptr;
  int detached = 0;

 private:
  int32_t code_;
};
}  // namespace

TEST(UIResponders, RefusedAttachmentsStayUnattachedOrFailThePush) {
  auto invokerRef = NewInvoker();
  UI::Invoker invoker(invokerRef);
  int calls = 0;
  auto count = [&](Ptr<ServiceObject>, void*, bool*) { ++calls; };
  // With 1 and 10 the push succeeds, and the record stays in the holder with the storage's code as
  // its status. Code 3, tried below, raises a failure instead.
  for (int32_t code : {1, 10}) {
    auto made = RefusingStorage::CreateInstance(code);
    // A borrowed pointer; made keeps the object alive so that detached can be read after the
    // holder has ended.
    auto* impl = static_cast<RefusingStorage*>(static_cast<NSRespondersStorage*>(made.get()));
    {
      ns::UIRespondersHolder holder;
      holder.Push(&invoker, 7, count, Ptr<NSRespondersStorage>(static_cast<NSRespondersStorage*>(made.get())));
      EXPECT_EQ(holder.Size(), 1u);
      EXPECT_EQ(holder.Status(0), code);
    }
    EXPECT_EQ(impl->detached, 0) << "only an attached responder detaches";
  }
  auto made = RefusingStorage::CreateInstance(3);
  ns::UIRespondersHolder holder;
  EXPECT_EQ(FailureOf([&] {
              holder.Push(&invoker, 7, count, Ptr<NSRespondersStorage>(static_cast<NSRespondersStorage*>(made.get())));
            }).code,
            3);
  // The failed push leaves no half-made record behind.
  EXPECT_EQ(holder.Size(), 0u);
  // A call that arrives for the refused record anyway reads nothing of it.
  auto* impl = static_cast<RefusingStorage*>(static_cast<NSRespondersStorage*>(made.get()));
  ASSERT_NE(impl->callback_, nullptr);
  bool handled = false;
  int stale = 0;
  // The last field is the address of a local variable that belongs to no record, so the callback
  // has to turn it down without following it.
  NSResponderData data{7, nullptr, nullptr, &handled, &stale};
  impl->callback_(&data);
  Pump();
  EXPECT_EQ(calls, 0);
}

// ------------------------------------------------ controller

TEST(SearchController, ConstructionNeedsAnInvokerAnEngineAndItsStorage) {
  auto invoker = NewInvoker();
  const Ptr<BLDocument> doc(TextDocument().get());
  // 0 passes no invoker, 1 no engine, and 2 an engine whose storage is null. All three end in the
  // same failure.
  for (int which = 0; which < 3; ++which) {
    const Failure f = FailureOf([&] {
      pdview::CreateSearchController(which == 0 ? Ptr<UIInvoker>() : invoker, doc,
                                     which == 1 ? Ptr<BLSearchEngine>() : AsEngine(NewEngine(which != 2)));
    });
    EXPECT_EQ(f.code, 2) << which;
    EXPECT_EQ(f.message, L"Not initialized") << which;
    EXPECT_EQ(f.function, "BLSearchControllerImpl") << which;
  }
  // The document is not required.
  EXPECT_TRUE(pdview::CreateSearchController(invoker, Ptr<BLDocument>(), AsEngine(NewEngine())));
}

TEST(SearchController, NotificationsArriveOnTheMainQueueInSendOrder) {
  Search s;
  std::thread worker([&] {
    s.engine->Send(kSearchEngineSearchStart);
    s.engine->SendMatch(2);
    s.engine->Send(kSearchEnginePageComplete, nullptr, reinterpret_cast<void*>(uintptr_t(2)));
    _BLPageRange range{3, 4};
    // The same notification goes out once with a range and once with null, and both have to arrive
    // as a rebuild event.
    s.engine->Send(kSearchEngineSearchRebuild, nullptr, &range);
    range = {77, 77};  // the range lives only while it is sent
    s.engine->Send(kSearchEngineSearchRebuild, nullptr, nullptr);
    s.engine->Send(kSearchEngineSearchBuildComplete);
    s.engine->Send(kSearchEngineSearchCancelled);
  });
  worker.join();
  {
    std::lock_guard lock(s.mutex);
    EXPECT_TRUE(s.log.empty()) << "nothing before the main queue runs";
  }
  // One match gives three events: the match, the new count, and a selection because it is the
  // first. All others give one event each.
  EXPECT_EQ(s.Take(), (Log{"started", "match 2", "count 1", "selection", "page 2", "rebuild 3-4", "rebuild null",
                           "built", "cancelled"}));
}

TEST(SearchController, TheFirstMatchIsCurrentAndSelectedAndTheOthersStepWithWrap) {
  Search s;
  // The first search for a text goes to the engine together with its start page; the later calls
  // with "hello" do not.
  EXPECT_EQ(s.Find(L"hello", kSearchForward, false, 4), 0);
  EXPECT_EQ(s.engine->starts.load(), 1);
  EXPECT_EQ(s.engine->text, L"hello");
  EXPECT_EQ(s.engine->startPage, 4u);
  const auto sent = SendTwoTwoFive(s);
  // Only the first match is selected by itself. The later ones announce themselves and the new
  // count but leave the shown selection alone.
  EXPECT_EQ(s.Take(), (Log{"match 2", "count 1", "selection", "match 5", "count 2", "match 2", "count 3"}));
  const MadeSelection first = LastSelection();
  ASSERT_EQ(s.selections.size(), 1u);
  EXPECT_EQ(first.selection, s.selections[0]) << "the fixture service's selection";
  EXPECT_EQ(first.begin, sent[0]->begin());
  EXPECT_EQ(first.document, static_cast<void*>(static_cast<BLDocument*>(TextDocument().get())));

  // The list is 2, 2, 5 with the first current; the same text steps.
  std::vector<void*> visited;
  for (int k = 0; k < 3; ++k) {
    // The start page differs from the first call, but the unchanged text makes this a step, so the
    // page is not used.
    EXPECT_EQ(s.Find(L"hello", kSearchForward, false, 9), 0);
    visited.push_back(s.Shown());
  }
  // From sent[0], the sorted order leads to sent[2], also on page 2, then to sent[1] on page 5,
  // and the third step wraps to the start.
  EXPECT_EQ(visited, (std::vector<void*>{sent[2]->begin(), sent[1]->begin(), sent[0]->begin()}));
  EXPECT_EQ(s.Find(L"hello", kSearchBackward), 0);
  EXPECT_EQ(s.Shown(), sent[1]->begin()) << "back from the first wraps to the last";
  EXPECT_EQ(s.engine->starts.load(), 1) << "steps never call the engine";
  EXPECT_EQ(s.engine->resets.load(), 0);
  EXPECT_EQ(s.Take(), (Log{"selection", "selection", "selection", "selection"}));
}

TEST(SearchController, FewerThanTwoMatchesNeitherFireNorCallTheEngine) {
  Search s;
  s.Find(L"x");
  // The same text with an empty list is a step with nowhere to go: it returns 0 and does not start
  // the engine again.
  EXPECT_EQ(s.Find(L"x"), 0);
  s.engine->SendMatch(1);
  EXPECT_EQ(s.Take(), (Log{"match 1", "count 1", "selection"}));
  // With a single match a step back would end on the same one, so no selection event is sent.
  EXPECT_EQ(s.Find(L"x", kSearchBackward), 0);
  EXPECT_EQ(s.Take(), Log{});
  EXPECT_EQ(s.engine->starts.load(), 1);
}

TEST(SearchController, ANewTextResetsTheEngineOnlyWhileItsParametersAreHeld) {
  Search s;
  s.Find(L"one", kSearchForward, true, 3);
  s.engine->SendMatch(1);
  s.engine->SendMatch(2);
  s.Take();
  // Another text while the search for "one" is unfinished: the engine is reset, then started with
  // the new parameters, and the old matches are dropped.
  s.Find(L"two");
  EXPECT_EQ(s.engine->resets.load(), 1) << "parameters were held";
  EXPECT_EQ(s.engine->starts.load(), 2);
  EXPECT_EQ(s.engine->text, L"two");
  EXPECT_FALSE(s.engine->matchCase);
  s.engine->SendMatch(4);
  EXPECT_EQ(s.Take(), (Log{"match 4", "count 1", "selection"})) << "the list starts again";

  // The same text with another case flag while held is a new search...
  s.Find(L"two", kSearchForward, true);
  EXPECT_EQ(s.engine->resets.load(), 2);
  EXPECT_EQ(s.engine->starts.load(), 3);
  // ...and after the build completed it continues.
  s.engine->Send(kSearchEngineSearchBuildComplete);
  EXPECT_EQ(s.Take(), Log{"built"});
  // The case flag no longer counts once the build is complete, so this is a step and the engine
  // stays at 3 starts.
  s.Find(L"two", kSearchForward, false);
  EXPECT_EQ(s.engine->starts.load(), 3);
  // A new text starts a search in any case; only the reset depends on held parameters.
  s.Find(L"three");
  EXPECT_EQ(s.engine->resets.load(), 2) << "nothing held: no reset";
  EXPECT_EQ(s.engine->starts.load(), 4);
}

TEST(SearchController, ResearchRemovesThePagesMatchesAndKeepsThePositionSound) {
  Search s;
  s.Find(L"r");
  // Pages 1, 2, 2, 5; the first is current.
  s.engine->SendMatch(1);
  SendTwoTwoFive(s);
  s.Take();
  s.Find(L"r");  // current: the first page-2 match
  s.Take();
  // The list 1, 2, 2, 5 shrinks to 1, 5, and the position falls back from the removed match to the
  // one on page 1.
  EXPECT_EQ(s.controller->NeedResearch(2), 0);
  EXPECT_EQ(s.Take(), Log{"rebuild 2-2"});
  const auto renewed = NewMatch(2);
  s.engine->Send(kSearchEngineMatchFound, renewed.get());
  // Two matches were left, so the new one makes three. No selection event comes, because the list
  // was not empty.
  EXPECT_EQ(s.Take(), (Log{"match 2", "count 3"})) << "the page's two matches were removed";
  s.Find(L"r");
  EXPECT_EQ(s.Shown(), renewed->begin()) << "from the match before the page to its first new match";
  s.Take();

  // A page with no match on or after it removes nothing.
  s.controller->NeedResearch(9);
  s.engine->SendMatch(7);
  EXPECT_EQ(s.Take(), (Log{"rebuild 9-9", "match 7", "count 4"}));

  // Every page: the list is empty and counting starts again at 1.
  s.controller->NeedResearch(0xFFFFFFFFu);
  // The first match in an emptied list is selected again, just as at the start of a search.
  s.engine->SendMatch(3);
  EXPECT_EQ(s.Take(), (Log{"rebuild 0-9", "match 3", "count 1", "selection"}));
  EXPECT_EQ(s.engine->researched, (std::vector<unsigned>{2, 9, 0xFFFFFFFFu}));
}

TEST(SearchController, ResearchOfTheFirstPageMovesThePositionPastTheRemovedMatches) {
  Search s;
  s.Find(L"q");
  const auto sent = SendTwoTwoFive(s);  // 2, 2, 5 with the first current
  s.Take();
  // The current match is on page 2 itself with nothing before it, so the position cannot fall back
  // as in the test above.
  s.controller->NeedResearch(2);
  const auto later = NewMatch(8);
  s.engine->Send(kSearchEngineMatchFound, later.get());
  // The page-5 match is left and page 8 makes two. The change of position is silent: no selection
  // event appears.
  EXPECT_EQ(s.Take(), (Log{"rebuild 2-2", "match 8", "count 2"}));
  // The position went to the page-5 match: forward reaches page 8, back
  // from there page 5.
  s.Find(L"q");
  EXPECT_EQ(s.Shown(), later->begin());
  s.Find(L"q", kSearchBackward);
  EXPECT_EQ(s.Shown(), sent[1]->begin());
}

TEST(SearchController, MatchesQueuedBeforeAResetOrANewSearchAreDropped) {
  Search s;
  s.Find(L"a");
  // Sent but not yet pumped, so it still waits in the queue when the reset comes.
  s.engine->SendMatch(1);
  EXPECT_EQ(s.controller->SearchReset(), 0);
  EXPECT_EQ(s.Take(), Log{}) << "caught before the reset, dropped after it";
  EXPECT_EQ(s.engine->resets.load(), 1);

  s.Find(L"b");
  s.engine->SendMatch(1);  // caught for "b"
  // Queued behind the match, so that two kinds of notification are waiting when the new search
  // begins.
  s.engine->Send(kSearchEngineSearchBuildComplete);
  s.Find(L"c");  // no parameters held: no reset, but a new search
  // Only the match is dropped; the completion queued with it still arrives.
  EXPECT_EQ(s.Take(), Log{"built"}) << "the match of the earlier search is dropped";
  s.engine->SendMatch(6);
  EXPECT_EQ(s.Take(), (Log{"match 6", "count 1", "selection"}));

  // NeedResearch lifts the reset's drop as Search does.
  s.controller->SearchReset();
  s.controller->NeedResearch(4);
  s.engine->SendMatch(4);
  EXPECT_EQ(s.Take(), (Log{"rebuild 4-4", "match 4", "count 1", "selection"}));
}

TEST(SearchController, BadInput) {
  Search s;
  // 3 through the client check: a raised code 3.
  EXPECT_EQ(FailureOf([&] { s.controller->Search(nullptr, 3, false, kSearchForward, 0); }).code, 3);
  EXPECT_EQ(FailureOf([&] { s.controller->Search(L"abc", 0, false, kSearchForward, 0); }).code, 3);
  EXPECT_EQ(s.engine->starts.load(), 0);

  // A long text has to arrive whole; the engine's copy is compared by length.
  const std::wstring million(1000000, L'z');
  EXPECT_EQ(s.controller->Search(million.c_str(), million.size(), false, kSearchForward, 0), 0);
  EXPECT_EQ(s.engine->text.size(), million.size());

  // The engine refuses the start page; the text and parameters stay held.
  EXPECT_EQ(FailureOf([&] { s.Find(L"p", kSearchForward, false, 0xFFFFFFFFu); }).code, 3);
  // The repeated text counts as a step although the engine never accepted it, so the only start is
  // still that of the long text.
  EXPECT_EQ(s.Find(L"p"), 0) << "held: the same text continues";
  EXPECT_EQ(s.engine->starts.load(), 1);

  // A match without a sender, and one on no page, are dropped; the error of
  // the second goes to the log.
  s.engine->Send(kSearchEngineMatchFound);
  s.engine->SendMatch(0xFFFFFFFFu);
  // A match without iterators fails its selection, after its events.
  s.engine->Send(kSearchEngineMatchFound, NewMatch(3, false).get());
  // The two dropped matches left no trace: this one is counted as the first. Its events are sent
  // before the selection is tried, and the selection fails without iterators.
  EXPECT_EQ(s.Take(), (Log{"match 3", "count 1"}));
  // Notifications of names nobody listens to change nothing.
  s.engine->Send("SearchEngine_SomethingElse");
  EXPECT_EQ(s.Take(), Log{});
}

TEST(SearchController, DestroyedWithDeliveriesStillQueued) {
  // Made outside the scope, so that its counters can be read after the controller is gone.
  auto engine = NewEngine();
  int events = 0;
  {
    Search s(engine);
    s.Find(L"gone");
    s.subs.push_back(s.controller->SubscribeEvent_OnMatchesFound([&](unsigned) { ++events; }));
    // Leaves 21 deliveries queued, and the scope ends without pumping them.
    std::thread worker([&] {
      for (int k = 0; k < 20; ++k) engine->SendMatch(static_cast<unsigned>(k));
      engine->Send(kSearchEngineSearchBuildComplete);
    });
    worker.join();
  }
  EXPECT_GE(engine->cancels.load(), 1) << "the destructor cancels the engine";
  // Runs the deliveries that are left over; none of them may touch the destroyed controller or its
  // subscribers.
  Pump();
  EXPECT_EQ(events, 0);
}

TEST(SearchControllerThreads, NeedResearchFromEightThreadsWhileTheMainThreadSearches) {
  Search s;
  constexpr int kThreads = 8;
  constexpr int kCalls = 200;
  // Holds the worker threads back until all of them exist, so that the calls really overlap.
  std::atomic<bool> go{false};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      // The pages run from 0 to 12 and never ask for every page, so each rebuild range names a
      // single page.
      for (int k = 0; k < kCalls; ++k) s.controller->NeedResearch(static_cast<unsigned>((t * kCalls + k) % 13));
      ++done;
    });
  }
  std::thread matches([&] {
    while (!go) std::this_thread::yield();
    while (done.load() < kThreads) s.engine->SendMatch(static_cast<unsigned>(done.load() % 5));
  });
  go = true;
  int round = 0;
  while (done.load() < kThreads) {
    // The text changes from round to round, t0, t1, t2 and again, so each call is a new search and
    // not a step.
    const std::wstring text = L"t" + std::to_wstring(round % 3);
    s.controller->Search(text.c_str(), text.size(), false, kSearchForward, 0);
    // Every seventh round also resets, which makes the controller switch between dropping and
    // accepting matches while both kinds of thread are sending.
    if (++round % 7 == 0) s.controller->SearchReset();
    // Only this thread drains the queue, so deliveries are handled between the searches while new
    // ones keep coming.
    Pump();
  }
  for (auto& t : threads) t.join();
  matches.join();
  // Taken after all joins, so no further event can be added. Events from earlier pumps are still
  // in the log, because nothing emptied it before.
  const Log log = s.Take();
  int rebuilds = 0;
  for (const auto& line : log) {
    // rfind with position 0 tests for a prefix and skips the other events.
    if (line.rfind("rebuild ", 0) != 0) continue;
    ++rebuilds;
    const auto dash = line.find('-');
    // "rebuild " is 8 characters long, so for "rebuild 5-5" this compares the numbers on both
    // sides of the dash. They must be equal, since each request named one page.
    EXPECT_EQ(line.substr(8, dash - 8), line.substr(dash + 1)) << "a copied range, never a dead one";
  }
  // 8 threads with 200 calls each make 1600 events: resets and new searches may drop matches but
  // no rebuild.
  EXPECT_EQ(rebuilds, kThreads * kCalls) << "one rebuild event per research";
  // Every call also has to reach the engine, none merged with another. The threads are joined, so
  // the list is read without the lock.
  EXPECT_EQ(s.engine->researched.size(), static_cast<size_t>(kThreads * kCalls));
}
