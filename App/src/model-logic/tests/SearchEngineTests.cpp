// The document's text search over the real document model, its character
// iterators and a private signaler of the real signal service.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SearchEngine.h"
#include "TestSupport.h"
#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocumentView.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"

using namespace mlt;
using model_logic::Ptr;

namespace {

// Its meaning depends on the call: NeedResearch takes it as the whole document, PageComplete
// carries it when no page with text was left, and SearchStart refuses it as a start page.
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
// An upper limit only. A wait ends as soon as its notices are there, so the length costs time only
// when a test fails.
constexpr auto kPatience = std::chrono::seconds(60);

std::string Fixture(const char* name) { return std::string(ORLO_SOURCE_DIR) + "/App/src/model-logic/tests/data/" + name; }

// One notification as the test reads it.
struct Event {
  std::string kind;
  uint32_t page = 0;        // PageComplete's page, a match's owner page
  uint32_t textPage = 0;    // the page of a match's first character
  std::wstring text;        // a match's characters
  // Both ends belong to the range: 5,5 is page 5 alone and 0,9 is all ten pages.
  uint32_t first = 0, last = 0;  // SearchRebuild's range
  bool empty = false;
};

std::wstring Between(_PDECharIteratorRec* b, _PDECharIteratorRec* e) {
  ZUVI::CharIterator it(b, true);
  const ZUVI::CharIterator end(e, true);
  std::wstring out;
  // The end position is not included, so equal iterators give an empty string. The guard stops
  // after 1000 characters in case begin never meets end, which turns an endless loop into a failed
  // comparison.
  for (int guard = 0; it != end && guard < 1000; ++guard, ++it) out += static_cast<wchar_t>(*it);
  return out;
}

// Attaches to the six notifications of an engine and keeps what they carry.
class Listener {
 public:
  using Responder = ns::ResponderBase<>;
  // Registers one responder per notification on the engine's own storage. Each function passed to
  // Add fills in what its notification carries and returns whether the event should be kept.
  explicit Listener(BLSearchEngine* engine) {
    NSRespondersStorage* raw = nullptr;
    engine->GetRespondersStorage(&raw);
    storage_ = Ptr<NSRespondersStorage>::Attach(raw);
    Add(kSearchEngineSearchStart, [](Event&, auto, void*) { return true; });
    Add(kSearchEngineSearchBuildComplete, [](Event&, auto, void*) { return true; });
    Add(kSearchEngineSearchCancelled, [](Event&, auto, void*) { return true; });
    Add(kSearchEnginePageComplete, [](Event& e, auto, void* data) {
      // The page number travels in the pointer value itself; data must not be dereferenced here.
      e.page = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
      return true;
    });
    Add(kSearchEngineSearchRebuild, [](Event& e, auto, void* data) {
      // Here data does point to a record. Its values are copied, so the event does not depend on
      // the record after the callback.
      const auto* range = static_cast<const _BLPageRange*>(data);
      e.first = range->first;
      e.last = range->last;
      return true;
    });
    Add(kSearchEngineMatchFound, [this](Event& e, Ptr<ServiceObject> sender, void*) {
      Ptr<BLSearchMatch> match;
      match = std::move(sender);
      // A MatchFound whose sender is no search match is dropped, so it shows up as a missing event
      // in the test.
      if (!match) return false;
      match->GetOwnerPageNumber(&e.page);
      match->IsEmpty(&e.empty);
      _PDECharIteratorRec* b = nullptr;
      _PDECharIteratorRec* en = nullptr;
      match->GetBegin(&b);
      match->GetEnd(&en);
      // Taken from the text position and kept apart from the owner page, so that a test can check
      // that the two agree.
      e.textPage = ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(b);
      e.text = Between(b, en);
      // Runs inside the notification, before the event is stored and without m_ held, so the
      // callback may call the engine even if that delivers another notification on the same
      // thread.
      if (onMatch) onMatch(match.get());
      return true;
    });
  }
  // The responders have to go first. Members are destroyed in reverse order, so without this the
  // mutex, the condition variable and the events would be gone while a responder could still be
  // called.
  ~Listener() { responders_.clear(); }

  std::function<void(BLSearchMatch*)> onMatch;

  // Waits until `count` notifications of `kind` have arrived.
  bool WaitFor(const std::string& kind, size_t count) {
    std::unique_lock lock(m_);
    // Counts what has arrived since the last Take, including notices that came before the wait
    // began. Returns false when the time runs out.
    return cv_.wait_for(lock, kPatience, [&] { return CountLocked(kind) >= count; });
  }
  std::vector<Event> Take() {
    std::lock_guard lock(m_);
    // Hands over the events and leaves the list empty, which also restarts the counts that WaitFor
    // and Count look at.
    return std::exchange(events_, {});
  }
  size_t Count(const std::string& kind) {
    std::lock_guard lock(m_);
    return CountLocked(kind);
  }

 private:
  template <class F>
  void Add(const char* name, F fill) {
    // Skips the common prefix by moving the pointer 13 characters on, so SearchEngine_MatchFound
    // is kept as MatchFound. Every name passed in must start with that prefix.
    std::string kind(name + std::string("SearchEngine_").size());
    responders_.push_back(std::make_unique<Responder>(
        SL::AtomOf(name),
        [this, kind, fill](Ptr<ServiceObject> sender, void* data, bool*) {
          Event e;
          e.kind = kind;
          // The event is filled before the lock is taken, so m_ covers only the list and never a
          // call into the engine.
          if (!fill(e, std::move(sender), data)) return;
          std::lock_guard lock(m_);
          events_.push_back(std::move(e));
          cv_.notify_all();
        },
        storage_));
  }
  size_t CountLocked(const std::string& kind) const {
    // The caller must hold m_. It is not recursive, so this function cannot take it itself.
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.kind == kind; }));
  }

  Ptr<NSRespondersStorage> storage_;
  std::vector<std::unique_ptr<Responder>> responders_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

Ptr<BLSearchEngine> EngineOf(BLDocument* document) {
  BLSearchEngine* raw = nullptr;
  document->GetSearchEngine(&raw);
  return Ptr<BLSearchEngine>::Attach(raw);
}

// The record points into `text`, which must outlive it.
SearchParams Params(const std::wstring& text, uint32_t start = 0, bool matchCase = true) {
  return SearchParams{start, text.data(), static_cast<uint32_t>(text.size()), matchCase};
}

// Catches temporaries at compile time. Params(L"Page") would make a string that dies at the end of
// the statement and leave the record pointing at freed characters.
SearchParams Params(std::wstring&&, uint32_t = 0, bool = true) = delete;

std::vector<uint32_t> Pages(const std::vector<Event>& events, const std::string& kind) {
  std::vector<uint32_t> out;
  for (const auto& e : events)
    if (e.kind == kind) out.push_back(e.page);
  // Keeps the order of arrival and any repeats, so two hits on page 7 give 7, 7.
  return out;
}

std::string Kinds(const std::vector<Event>& events) {
  std::string out;
  for (const auto& e : events) out += (out.empty() ? "" : " ") + e.kind;
  return out;
}

struct Searching : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(LibraryStarted());
    document = Open(Fixture("search-ten.pdf"));
    ASSERT_TRUE(document);
    engine = EngineOf(document.get());
    ASSERT_TRUE(engine);
    // Attached before any search starts, so that not even the first notice is missed.
    listener = std::make_unique<Listener>(engine.get());
  }
  void TearDown() override {
    // The worker is stopped before the listener goes. The test for null is needed because TearDown
    // also runs when an assertion in SetUp ended it early.
    if (engine) engine->SearchStop();
    listener.reset();
  }
  // Runs one search to its first wait for research and gives its notices.
  std::vector<Event> Run(const std::wstring& text, uint32_t start = 0, bool matchCase = true) {
    // The reset and the Take clear away an earlier search, so the wait below cannot be satisfied
    // by an old SearchBuildComplete. This lets one test call Run repeatedly.
    engine->SearchReset();
    listener->Take();
    const SearchParams p = Params(text, start, matchCase);
    EXPECT_EQ(engine->SearchStart(&p), 0);
    EXPECT_TRUE(listener->WaitFor("SearchBuildComplete", 1));
    // The worker is still waiting for research at this point; SearchBuildComplete ends the pass
    // over the pages and not the search.
    return listener->Take();
  }
  Ptr<BLDocument> document;
  Ptr<BLSearchEngine> engine;
  std::unique_ptr<Listener> listener;
};

TEST_F(Searching, TheDocumentKeepsOneEngine) {
  EXPECT_EQ(EngineOf(document.get()).get(), engine.get());
}

TEST_F(Searching, PagesFromTheStartPageWrapAroundEachOnceWithHitsBeforeTheirPage) {
  const auto events = Run(L"Page", 3);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, "SearchStart");
  EXPECT_EQ(events.back().kind, "SearchBuildComplete");
  EXPECT_EQ(Pages(events, "PageComplete"), (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 9, 0, 1, 2}));
  // Each page's one hit comes right before its completion, on its own text.
  std::string expected = "SearchStart";
  for (int i = 0; i < 10; ++i) expected += " MatchFound PageComplete";
  expected += " SearchBuildComplete";
  EXPECT_EQ(Kinds(events), expected);
  // Event 0 is SearchStart, then hit and completion alternate: pairs 1 and 2 up to 19 and 20. The
  // bound i + 1 < 22 leaves out the closing SearchBuildComplete at 21.
  for (size_t i = 1; i + 1 < events.size(); i += 2) {
    EXPECT_EQ(events[i].page, events[i + 1].page);
    EXPECT_EQ(events[i].textPage, events[i].page);
    EXPECT_EQ(events[i].text, L"Page");
    EXPECT_FALSE(events[i].empty);
  }
  // A cancel ends the waiting worker with one notice; a second does nothing.
  engine->SearchCancel();
  ASSERT_TRUE(listener->WaitFor("SearchCancelled", 1));
  engine->SearchCancel();
  engine->SearchStop();
  EXPECT_EQ(Kinds(listener->Take()), "SearchCancelled");
}

TEST_F(Searching, AStartAtOrPastThePageCountSearchesFromTheFirstPage) {
  // The fixture has pages 0 to 9, so 10 is the first start outside it and 12 lies well past it.
  const std::vector<uint32_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(Pages(Run(L"Page", 10), "PageComplete"), all);
  EXPECT_EQ(Pages(Run(L"Page", 12), "PageComplete"), all);
}

TEST_F(Searching, HitsDoNotOverlapAndCaseFoldsBeyondAscii) {
  struct Case {
    std::wstring pattern;
    bool matchCase;
    std::vector<uint32_t> hitPages;
    std::wstring firstHit;
  };
  std::vector<uint32_t> twicePerPage;
  // Each page holds "aaaa". Without overlap "aa" fits twice, at 0 and 2, where overlapping hits
  // would give three. "aaa" fits once, with one letter left over.
  for (uint32_t p = 0; p < 10; ++p) twicePerPage.insert(twicePerPage.end(), {p, p});
  const Case cases[] = {
      {L"aa", true, twicePerPage, L"aa"},
      {L"aaa", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, L"aaa"},
      {L"apfel", true, {7}, L"apfel"},
      {L"apfel", false, {7, 7}, L"APFEL"},
      {L"\u00e4pfel", false, {4}, L"\u00c4pfel"},
      {L"\u00e4pfel", true, {}, L""},
      {L"page 4 AAAA", false, {4}, L"Page 4 aaaa"},
      {L"zebra", false, {}, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(conv::details::w2utf_conv(c.pattern).str());
    const auto events = Run(c.pattern, 0, c.matchCase);
    EXPECT_EQ(Pages(events, "MatchFound"), c.hitPages);
    EXPECT_EQ(Pages(events, "PageComplete").size(), 10u);
    const auto hit = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.kind == "MatchFound"; });
    // The text comes from the document and not from the pattern, so searching apfel without case
    // reports APFEL, the spelling that stands first on the page. With no hit both sides are empty.
    EXPECT_EQ(hit == events.end() ? std::wstring() : hit->text, c.firstHit);
  }
}

TEST_F(Searching, ALongPatternFindsNothingAndEnds) {
  // Far longer than the text of any fixture page, so matching runs out of characters every time.
  // The search must still complete all ten pages.
  const std::wstring pattern(100000, L'a');
  const auto events = Run(pattern);
  EXPECT_TRUE(Pages(events, "MatchFound").empty());
  EXPECT_EQ(Pages(events, "PageComplete").size(), 10u);
}

TEST_F(Searching, BadParametersStartNothing) {
  const std::wstring text = L"Page";
  // Unlike 10 or 12, which fall back to the first page, this start value is refused.
  const SearchParams badStart = Params(text, kNoPage);
  // Each of these two records breaks one thing: a length without characters, then characters
  // without a length.
  const SearchParams noText{0, nullptr, 4, true};
  const SearchParams noLength{0, text.data(), 0, true};
  for (const SearchParams* p : {static_cast<const SearchParams*>(nullptr), &badStart, &noText, &noLength})
    EXPECT_EQ(Code([&] { engine->SearchStart(p); }), 3);
  EXPECT_EQ(Code([&] { engine->GetRespondersStorage(nullptr); }), 3);
  // The refusals are immediate, but a worker started by mistake would announce itself later from
  // its own thread. The pause gives it time to do so.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(listener->Take().empty());
}

TEST_F(Searching, ResearchQueuesOnceAndNamesItsRange) {
  // Before any search the pages only wait in the queue.
  engine->NeedResearch(5);
  engine->NeedResearch(5);
  engine->NeedResearch(kNoPage);
  auto events = listener->Take();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::make_pair(events[0].first, events[0].last), std::make_pair(5u, 5u));
  // Page 5 is already queued, so the second request adds nothing. It still sends a notice, with
  // the range 0,0.
  EXPECT_EQ(std::make_pair(events[1].first, events[1].last), std::make_pair(0u, 0u));
  EXPECT_EQ(std::make_pair(events[2].first, events[2].last), std::make_pair(0u, 9u));
  // A new search builds its queue afresh: every page once.
  events = Run(L"Page", 2);
  EXPECT_EQ(Pages(events, "PageComplete"), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));

  // Research while the worker waits: searched at once, no new start.
  engine->NeedResearch(6);
  ASSERT_TRUE(listener->WaitFor("SearchBuildComplete", 1));
  EXPECT_EQ(Kinds(listener->Take()), "SearchRebuild MatchFound PageComplete SearchBuildComplete");

  // After a cancel, research starts a worker with the last parameters.
  engine->SearchCancel();
  // Waiting for the notice before discarding it keeps it from landing among the events of the
  // research that follows.
  ASSERT_TRUE(listener->WaitFor("SearchCancelled", 1));
  listener->Take();
  engine->NeedResearch(8);
  ASSERT_TRUE(listener->WaitFor("SearchBuildComplete", 1));
  events = listener->Take();
  // Even though a new worker had to be started, no SearchStart comes: that notice belongs to
  // SearchStart calls, not to research.
  EXPECT_EQ(Kinds(events), "SearchRebuild MatchFound PageComplete SearchBuildComplete");
  EXPECT_EQ(Pages(events, "PageComplete"), (std::vector<uint32_t>{8}));
}

TEST_F(Searching, ACancelFromTheFirstHitsResponderEndsThePage) {
  // Set before the search starts, since the first hit may arrive at once. The cancel is made from
  // within the engine's own notification, so it must not wait for that notification to finish.
  listener->onMatch = [this](BLSearchMatch*) { engine->SearchCancel(); };
  // Two hits on the first page: the second is never reported.
  const std::wstring text = L"aa";
  const SearchParams p = Params(text);
  engine->SearchStart(&p);
  ASSERT_TRUE(listener->WaitFor("SearchCancelled", 1));
  engine->SearchStop();
  // The page that was cut short gets no PageComplete either, and the search no
  // SearchBuildComplete.
  EXPECT_EQ(Kinds(listener->Take()), "SearchStart MatchFound SearchCancelled");
}

TEST_F(Searching, TheEngineOutlivesItsDocumentWithoutReachingIt) {
  const std::wstring text = L"a";
  const SearchParams p = Params(text, 0, false);
  engine->SearchStart(&p);
  // Released right after the start, so the worker may be in the middle of a page or may not have
  // begun. Both must end well.
  document.reset();
  // Only the failure is required; which code it carries is left open.
  EXPECT_NE(Code([&] { engine->SearchStart(&p); }), 0);
  EXPECT_NE(Code([&] { engine->NeedResearch(kNoPage); }), 0);
  engine->SearchStop();
}

TEST(SearchMatch, EqualPositionsAreEmptyAndNullOutPointersRefused) {
  ASSERT_TRUE(LibraryStarted());
  const auto document = Open(Fixture("search-ten.pdf"));
  _PDDocRec* pd = nullptr;
  document->GetPDDoc(&pd);
  const auto begin = ZUVI::CharIteratorFactory::CreateBeginDocument(pd);
  auto next = begin;
  ++next;
  const auto same = model_logic::CreateSearchMatch(begin, begin, 0);
  // The owner page is simply the number passed in. These characters stand at the start of the
  // document, yet the match must answer 3.
  const auto one = model_logic::CreateSearchMatch(begin, next, 3);
  // Default iterators stand for a match with no position at all. It counts as empty and gives null
  // for its begin.
  const auto none = model_logic::CreateSearchMatch(ZUVI::CharIterator(), ZUVI::CharIterator(), 0);
  bool empty = false;
  same->IsEmpty(&empty);
  EXPECT_TRUE(empty);
  one->IsEmpty(&empty);
  EXPECT_FALSE(empty);
  none->IsEmpty(&empty);
  EXPECT_TRUE(empty);
  unsigned page = 0;
  one->GetOwnerPageNumber(&page);
  EXPECT_EQ(page, 3u);
  _PDECharIteratorRec* b = nullptr;
  _PDECharIteratorRec* e = nullptr;
  one->GetBegin(&b);
  one->GetEnd(&e);
  EXPECT_EQ(Between(b, e), L"P");
  // Starts as a non-null value that is never dereferenced, so the check below passes only if
  // GetBegin really writes null.
  _PDECharIteratorRec* nothing = reinterpret_cast<_PDECharIteratorRec*>(1);
  none->GetBegin(&nothing);
  EXPECT_EQ(nothing, nullptr);
  EXPECT_EQ(Code([&] { one->IsEmpty(nullptr); }), 3);
  EXPECT_EQ(Code([&] { one->GetBegin(nullptr); }), 3);
  EXPECT_EQ(Code([&] { one->GetEnd(nullptr); }), 3);
  EXPECT_EQ(Code([&] { one->GetOwnerPageNumber(nullptr); }), 3);
}

TEST(SearchPages, APageWithoutTextGivesWayToTheNextWithText) {
  ASSERT_TRUE(LibraryStarted());
  const auto document = Open(Fixture("search-gaps.pdf"));
  const auto engine = EngineOf(document.get());
  // Declared after the engine and so destroyed before it. The search is stopped before the events
  // are read.
  Listener listener(engine.get());
  const std::wstring text = L"a";
  const SearchParams p = Params(text);
  engine->SearchStart(&p);
  ASSERT_TRUE(listener.WaitFor("SearchBuildComplete", 1));
  engine->SearchStop();
  const auto events = listener.Take();
  // 0 "alpha"; 1 is empty and leads to 2 "beta"; 3 "gamma"; 4 has no page
  // with text after it.
  EXPECT_EQ(Pages(events, "PageComplete"), (std::vector<uint32_t>{0, 2, 3, kNoPage}));
  // One entry per letter a: two in alpha, one in beta, two in gamma.
  EXPECT_EQ(Pages(events, "MatchFound"), (std::vector<uint32_t>{0, 0, 2, 3, 3}));
}

// Threads drawing the pages read their text objects under the pages' read
// locks while the search builds the pages' text for the first time, which
// splits those objects' phrases.
TEST(SearchEngineThreads, PagesReadByOtherThreadsWhileTheSearchBuildsTheirText) {
  ASSERT_TRUE(LibraryStarted());
  constexpr int kRounds = 6;
  constexpr int kReaders = 3;
  constexpr unsigned kPages = 10;
  for (int round = 0; round < kRounds; ++round) {
    // Opened anew each round because a page's text is built only the first time, and that is the
    // moment the readers have to hit.
    const auto document = Open(Fixture("search-ten.pdf"));
    ASSERT_TRUE(document);
    const auto engine = EngineOf(document.get());
    Listener listener(engine.get());
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t)
      readers.emplace_back([&] {
        while (!done) {
          // done is checked per page as well, so the readers stop soon after the search ends
          // instead of finishing a whole pass.
          for (unsigned i = 0; i < kPages && !done; ++i) {
            _PDPageRec* raw = nullptr;
            document->GetPage(i, &raw);
            const ZUVI::Page page(raw, true);
            if (!page) continue;
            const ZUVI::ContentWrapper content = page.GetReadContent();
            int32_t count = 0;
            ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
            for (int32_t k = 0; k < count; ++k) {
              _PDEElementRec* element = nullptr;
              if (ZUVI_READ(PDEContentGetElement)(content.get(), k, &element) != 0 || !element) continue;
              const ZUVI::_Detail::WrapperBase<_PDEElementRec*, ZUVI::_Detail::PDEElementTraits> held(element, true);
              SLRectF box{};
              // The box is not used. Reading it is what matters, as it touches the element while
              // the search may be splitting it.
              ZUVI_READ(PDEElementGetBBox)(element, &box);
            }
          }
        }
      });
    const std::wstring text = L"aa";
    const SearchParams p = Params(text);
    engine->SearchStart(&p);
    // An expectation and not an assertion: leaving the test here would destroy threads that were
    // not joined, which ends the whole program.
    EXPECT_TRUE(listener.WaitFor("SearchBuildComplete", 1)) << "round " << round;
    done = true;
    for (auto& r : readers) r.join();
    engine->SearchStop();
  }
}

// Research requests from eight threads while searches start, stop and reset.
TEST(SearchEngineThreads, ResearchFromEightThreadsWhileSearchesStartStopAndReset) {
  ASSERT_TRUE(LibraryStarted());
  const auto document = Open(Fixture("search-ten.pdf"));
  const auto engine = EngineOf(document.get());
  Listener listener(engine.get());
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Seeded with the thread's index, so each thread asks for the same sequence of pages on
      // every run; only the interleaving differs.
      std::mt19937 random(static_cast<unsigned>(t));
      while (!done) {
        // About one request in twelve asks for the whole document, the others for one page from 0
        // to 9.
        const unsigned page = random() % 12 == 0 ? kNoPage : random() % 10;
        // Failures are only counted here and checked once after all threads have been joined.
        if (Code([&] { engine->NeedResearch(page); }) != 0) ++failures;
      }
    });
  const std::wstring text = L"aa";
  for (int round = 0; round < kRounds; ++round) {
    // The start page runs through 0 to 9 and matching by case alternates, so successive searches
    // never have the same parameters.
    const SearchParams p = Params(text, static_cast<uint32_t>(round % 10), round % 2 == 0);
    engine->SearchReset();
    engine->SearchStart(&p);
    // Rounds 0, 3, 6 and so on stop and rounds 0, 5, 10 and so on cancel. Both happen in rounds 0,
    // 15 and 30, and the rest leave the worker for the next reset to deal with.
    if (round % 3 == 0) engine->SearchStop();
    if (round % 5 == 0) engine->SearchCancel();
  }
  done = true;
  // No more research requests can arrive after this, so the last search runs without interference.
  for (auto& t : threads) t.join();
  // A worker stopped before it ran announces no start; on a busy machine
  // every round's may be. The engine still takes a search and runs it.
  const SearchParams last = Params(text);
  engine->SearchStart(&last);
  EXPECT_TRUE(listener.WaitFor("SearchStart", 1));
  engine->SearchStop();
  EXPECT_EQ(failures, 0);
  // How many rounds get as far as a cancel notice depends on timing, so only a minimum is checked.
  EXPECT_GE(listener.Count("SearchCancelled"), 1u);
}

}  // namespace
