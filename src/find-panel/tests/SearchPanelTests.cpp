// The search panel over a real document view of a ten-page file: the run
// states, the document lock, the worker, superseded and cleared runs, the
// progress caption, the field's editing keys, and the results as page nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SearchBarView.h"
#include "WindowKitTestSupport.h"
#include "pk/Event.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

namespace {

const std::string kTenPages = std::string(FIND_PANEL_DATA) + "/ten-pages.pdf";
constexpr int kRounds = 4000;
constexpr uint32_t kWriteBit = 1;
constexpr double kPassSeconds = 0.005;

// Runs the main loop (timers included) until done holds or the rounds run
// out.
bool RunUntil(const std::function<bool()>& done, int rounds = kRounds) {
  for (int i = 0; i < rounds; ++i) {
    if (done()) return true;
    pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(kPassSeconds));
  }
  return done();
}

// The pages "apple" is on (zero-based), and its hits on each.
const std::vector<uint32_t> kApplePages{2, 4, 6, 9};
const std::vector<size_t> kAppleHits{2, 2, 3, 1};

class SearchPanel : public testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<wkt::Host>();
    ASSERT_EQ(host_->render->OpenDocumentSync(kTenPages), 0);
    ASSERT_TRUE(host_->Settle());
    window_ = pk::Window::Create({{700, 100}, {300, 600}});
    panel_ = UI::SearchBarView::Create({{0, 0}, {300, 600}});
    window_->SetContentView(panel_.get());
    panel_->setDocumentHost([this] { return host_ ? host_->render.get() : nullptr; });
    panel_->initialize();
    panel_->setEnabledComponents(true);
    view_ = host_->render->GetDocumentViewWeak();
    ASSERT_TRUE(view_);
    // A window's review panel gives back the lock a freshly opened document
    // holds; this window has none.
    if (LockState() & kWriteBit) host_->render->GetDocumentWeak()->UnlockDocument(kWriteBit);
    ASSERT_EQ(LockState() & kWriteBit, 0u);
    subs_ += view_->SubscribeEvent_OnSearchBuildCompleted([this] { ++completed_; });
    subs_ += view_->SubscribeEvent_OnSearchCancelled([this] { ++cancelled_; });
  }
  void TearDown() override {
    subs_.Cleanup();
    view_.reset();
    if (panel_) panel_->deinitialize();
    panel_ = {};
    if (window_) window_->Close();
    window_ = {};
    host_.reset();
    pk::test::RunUntilIdle();
  }

  void Type(const std::u16string& text) {
    panel_->searchField()->SetStringValue(text);
    panel_->ControlTextDidChange(panel_->searchField());
  }
  // Starts with Return in the field, as a user does.
  void PressReturn() { panel_->ControlTextDidEndEditing(panel_->searchField(), pk::TextMovement::Return); }
  bool WaitCompleted(int before) {
    return RunUntil([&] { return completed_ > before && !panel_->isStarted(); }, kRounds);
  }
  unsigned LockState() {
    unsigned state = 0;
    host_->render->GetDocumentWeak()->GetLockedState(&state);
    return state;
  }
  UI::BasePageNode* Root() { return panel_->searchResultsOutlineView()->searchDataSource()->rootNode().get(); }
  std::vector<uint32_t> Pages() {
    std::vector<uint32_t> pages;
    for (const auto& child : Root()->children()) pages.push_back(static_cast<UI::BasePageNode*>(child.get())->currentPage());
    return pages;
  }
  bool WaitPages(size_t count) {
    return RunUntil([&] { return Root()->childrenCount() >= count; }, kRounds);
  }

  std::unique_ptr<wkt::Host> host_;
  ui::Ref<pk::Window> window_;
  ui::Ref<UI::SearchBarView> panel_;
  SODetails::BasicServiceObjectPtr<BLDocumentView> view_;
  SOEvent::Subscriptions subs_;
  int completed_ = 0;
  int cancelled_ = 0;
};

TEST_F(SearchPanel, ASearchListsItsPagesInOrderWithTheirHitsAndGivesTheLockBack) {
  Type(u"apple");
  EXPECT_TRUE(panel_->searchButton()->IsEnabled());
  // Held from the start of the run to its completion.
  std::vector<unsigned> statesWhileRunning;
  subs_ += view_->SubscribeEvent_OnSearchPageComplete([&](unsigned) { statesWhileRunning.push_back(LockState()); });
  PressReturn();
  EXPECT_FALSE(panel_->isNewSearch());
  EXPECT_EQ(panel_->searchButton()->Title(), u"Stop");
  EXPECT_EQ(LockState() & kWriteBit, kWriteBit);
  ASSERT_TRUE(WaitCompleted(0));
  ASSERT_FALSE(statesWhileRunning.empty());
  for (unsigned state : statesWhileRunning) EXPECT_EQ(state & kWriteBit, kWriteBit);
  EXPECT_EQ(LockState() & kWriteBit, 0u);
  ASSERT_TRUE(WaitPages(kApplePages.size()));
  EXPECT_EQ(Pages(), kApplePages);
  // The rows show inside the scroll view.
  EXPECT_GT(panel_->searchResultsOutlineView()->VisibleRect().size.height, 0);
  EXPECT_EQ(panel_->searchResultsOutlineView()->NumberOfRows(), int(kApplePages.size()));
  const std::vector<std::u16string> titles{u"Page 3", u"Page 5", u"Page 7", u"Page 10"};
  for (size_t i = 0; i < kApplePages.size(); ++i) {
    const UI::BaseNode* page = Root()->childAtIndex(i);
    EXPECT_EQ(page->childrenCount(), kAppleHits[i]) << "page " << kApplePages[i];
    EXPECT_EQ(page->title(), titles[i]);
  }
  EXPECT_EQ(panel_->resultLabel()->StringValue(), u"8 found");
  EXPECT_TRUE(panel_->isNewSearch());
  EXPECT_EQ(panel_->searchButton()->Title(), u"New Search");
  EXPECT_TRUE(panel_->clearSearchResultsButton()->IsEnabled());
  // The delayed removal drops every subscription of the finished run.
  ASSERT_TRUE(RunUntil([&] { return panel_->subscriptionCount() == 0; }));
}

TEST_F(SearchPanel, PagesWithoutMatchesStartNoWorker) {
  Type(u"zebra");
  std::vector<bool> worker;
  subs_ += view_->SubscribeEvent_OnSearchPageComplete([&](unsigned) { worker.push_back(panel_->hasWorker()); });
  PressReturn();
  ASSERT_TRUE(WaitCompleted(0));
  EXPECT_EQ(worker.size(), 10u);
  for (bool w : worker) EXPECT_FALSE(w);
  EXPECT_EQ(Root()->childrenCount(), 0u);
  EXPECT_EQ(panel_->resultLabel()->StringValue(), u"No matches");
  EXPECT_EQ(LockState() & kWriteBit, 0u);
}

TEST_F(SearchPanel, TheRunStatesFollowTheButtonAndTheEvents) {
  // Idle with an empty field: Return starts nothing.
  PressReturn();
  EXPECT_TRUE(panel_->isNewSearch());
  EXPECT_FALSE(panel_->searchButton()->IsEnabled());
  EXPECT_EQ(LockState() & kWriteBit, 0u);

  // Requested, then stopped before the start event: idle at once, the lock
  // goes back when the cancellation arrives.
  Type(u"apple");
  const uint64_t before = panel_->sessionId();
  panel_->startSearch();
  EXPECT_FALSE(panel_->isNewSearch());
  EXPECT_FALSE(panel_->isStarted());
  EXPECT_EQ(panel_->sessionId(), before + 1);
  panel_->startSearch();
  EXPECT_TRUE(panel_->isNewSearch());
  EXPECT_FALSE(panel_->isStarted());
  ASSERT_TRUE(RunUntil([&] { return !panel_->isStarted() && (LockState() & kWriteBit) == 0; }));

  // Running, then stopping through the progress bar: the button keeps its
  // stop title and Return is ignored until the cancellation arrives.
  bool sawStopping = false;
  int returnsWhileStopping = 0;
  subs_ += view_->SubscribeEvent_OnSearchStarted([&] {
    panel_->onSearchStarted();
    panel_->onProgressStopped();
    sawStopping = panel_->isStarted() && !panel_->isNewSearch();
    const uint64_t run = panel_->sessionId();
    PressReturn();
    if (panel_->sessionId() == run) ++returnsWhileStopping;
  });
  const int cancelledBefore = cancelled_;
  panel_->startSearch();
  ASSERT_TRUE(RunUntil([&] { return cancelled_ > cancelledBefore && !panel_->isStarted(); }));
  EXPECT_TRUE(sawStopping);
  EXPECT_EQ(returnsWhileStopping, 1);
  EXPECT_TRUE(panel_->isNewSearch());
  EXPECT_EQ(LockState() & kWriteBit, 0u);
}

TEST_F(SearchPanel, TheLastPagesCaptionReadsBothHalvesWithTheCountAndTheBarIsFull) {
  Type(u"apple");
  std::u16string caption;
  float value = -1;
  // Read when the run completes, after the last page's update.
  subs_ += view_->SubscribeEvent_OnSearchBuildCompleted([&] {
    caption = static_cast<pk::Control*>(panel_->progressBar()->progressLabel())->StringValue();
    value = panel_->progressBar()->_progressValue();
  });
  PressReturn();
  ASSERT_TRUE(WaitCompleted(0));
  EXPECT_EQ(caption, u"Searching page 10 of 10");
  EXPECT_FLOAT_EQ(value, 100.0f);
}

TEST_F(SearchPanel, ASearchRightAfterACompletionCompletesAndUnlocks) {
  Type(u"apple");
  // Started as soon as the first run's completion was handled, before its
  // delayed removal of the subscriptions and before the cancellation that
  // its reset of the view brings.
  bool again = false;
  size_t subscriptionsAtSecondStart = 0;
  // Subscribed once the panel has: told after the panel's own handler.
  subs_ += view_->SubscribeEvent_OnSearchStarted([&] {
    if (again) return;
    subs_ += view_->SubscribeEvent_OnSearchBuildCompleted([&] {
      if (again) return;
      again = true;
      subscriptionsAtSecondStart = panel_->subscriptionCount();
      PressReturn();
    });
  });
  PressReturn();
  ASSERT_TRUE(WaitCompleted(1));
  EXPECT_TRUE(again);
  EXPECT_GT(subscriptionsAtSecondStart, 0u);
  EXPECT_EQ(LockState() & kWriteBit, 0u);
  ASSERT_TRUE(WaitPages(kApplePages.size()));
  EXPECT_EQ(Pages(), kApplePages);
}

TEST_F(SearchPanel, AStrayCancellationGivesBackNoLockThePanelDidNotTake) {
  Type(u"apple");
  PressReturn();
  ASSERT_TRUE(WaitCompleted(0));
  host_->render->GetDocumentWeak()->LockDocument(kWriteBit);
  panel_->onSearchCancelled();
  panel_->onSearchBuildCompleted();
  EXPECT_EQ(LockState() & kWriteBit, kWriteBit);
  host_->render->GetDocumentWeak()->UnlockDocument(kWriteBit);
}

TEST_F(SearchPanel, NodesOfASupersededOrClearedRunNeverReachTheTree) {
  Type(u"apple");
  // Every page hand-over of the first run is followed at once by a clear
  // all: whatever its tasks build is dropped.
  bool cleared = false;
  subs_ += view_->SubscribeEvent_OnSearchPageComplete([&](unsigned page) {
    if (page == 2 && !cleared) {
      cleared = true;
      pk::PostToMainThread([this] { panel_->clearSearchResults(); });
    }
  });
  PressReturn();
  ASSERT_TRUE(RunUntil([&] { return cleared && !panel_->isStarted(); }));
  for (int i = 0; i < 50; ++i) pk::test::RunUntilIdle();
  EXPECT_EQ(Root()->childrenCount(), 0u);
  EXPECT_EQ(panel_->searchField()->StringValue(), u"apple");
  EXPECT_EQ(LockState() & kWriteBit, 0u);
}

TEST_F(SearchPanel, CommandZUndoesElseRedoesAndXCVEditTheField) {
  pk::Window* w = window_.get();
  w->MakeKeyAndOrderFront();
  panel_->searchField()->SelectText();
  pk::TextView* editor = panel_->searchField()->CurrentEditor();
  ASSERT_NE(editor, nullptr);
  pk::test::CommitText(w, u"pear");
  auto key = [&](uint16_t code, const char16_t* chars) {
    pk::Event e = pk::Event::KeyEvent(pk::EventType::KeyDown, {0, 0}, pk::kCommandKeyMask, 0, w, chars, chars, false, code);
    return panel_->searchField()->PerformKeyEquivalent(e);
  };
  EXPECT_EQ(panel_->searchField()->StringValue(), u"pear");
  EXPECT_TRUE(key(UI::_SearchField::kKeyZ, u"z"));
  EXPECT_EQ(panel_->searchField()->StringValue(), u"");
  // Nothing left to undo: the same key redoes.
  EXPECT_TRUE(key(UI::_SearchField::kKeyZ, u"z"));
  EXPECT_EQ(panel_->searchField()->StringValue(), u"pear");
  editor->SelectAll();
  EXPECT_TRUE(key(UI::_SearchField::kKeyX, u"x"));
  EXPECT_EQ(panel_->searchField()->StringValue(), u"");
  EXPECT_TRUE(key(UI::_SearchField::kKeyV, u"v"));
  EXPECT_TRUE(key(UI::_SearchField::kKeyV, u"v"));
  EXPECT_EQ(panel_->searchField()->StringValue(), u"pearpear");
  editor->SelectAll();
  EXPECT_TRUE(key(UI::_SearchField::kKeyC, u"c"));
  EXPECT_FALSE(key(/*kVK_ANSI_A*/ 0, u"a"));
}

TEST_F(SearchPanel, AChosenRowOrTheArrowKeySelectsItsMatchInTheDocument) {
  Type(u"apple");
  PressReturn();
  ASSERT_TRUE(WaitCompleted(0));
  ASSERT_TRUE(WaitPages(kApplePages.size()));
  UI::SearchResultsOutlineView* outline = panel_->searchResultsOutlineView();
  // Page 7 (the third node) holds three hits.
  ui::Object* page7 = outline->ItemAtRow(2);
  outline->ExpandItem(page7);
  ASSERT_EQ(outline->NumberOfRows(), 4 + 3);
  auto selectedPageAndChar = [&](uint32_t* page, float* left = nullptr) {
    auto selection = host_->render->GetSelection();
    if (!selection) return false;
    SLRectF rect{};
    unsigned at = 0;
    selection->GetDestination(&at, &rect);
    *page = at;
    if (left) *left = std::min(rect.x1, rect.x2);
    return true;
  };
  host_->render->ResetSelection();
  window_->MakeKeyAndOrderFront();
  window_->MakeFirstResponder(outline);
  const pk::Rect row = outline->RectOfRow(3);
  pk::test::Click(window_.get(), outline->ConvertPointToView({row.origin.x + 60, row.origin.y + row.size.height / 2}, nullptr));
  RunUntil([] { return false; }, 10);
  EXPECT_EQ(outline->SelectedRow(), 3);
  uint32_t page = 0;
  float firstLeft = 0, secondLeft = 0;
  ASSERT_TRUE(selectedPageAndChar(&page, &firstLeft));
  EXPECT_EQ(page, 6u);
  auto* first = dynamic_cast<UI::SearchResultNode*>(outline->ItemAtRow(3));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->title(), u"red apple and");
  // The matched characters of the rows show on the match colour.
  window_->Display();
  int gw = 0, gh = 0;
  const auto px = window_->GrabPixels(&gw, &gh);
  const uint32_t match = UI::SearchResultsOutlineView::kMatchBackground.ToARGB() & 0xFFFFFF;
  EXPECT_GT(std::count_if(px.begin(), px.end(), [&](uint32_t p) { return (p & 0xFFFFFF) == match; }), 100);
  // Down: the next hit is selected in the document at once.
  host_->render->ResetSelection();
  pk::test::PressKey(window_.get(), "us", /*Down*/ 116);
  RunUntil([] { return false; }, 10);
  EXPECT_EQ(outline->SelectedRow(), 4);
  ASSERT_TRUE(selectedPageAndChar(&page, &secondLeft));
  EXPECT_EQ(page, 6u);
  // The selection's destination is its caret, at the hit's end: zuvi-search
  // ends the first line's two hits at x 220.1 and 440.2.
  EXPECT_NEAR(firstLeft, 220.1, 0.5);
  EXPECT_NEAR(secondLeft, 440.2, 0.5);
}

TEST_F(SearchPanel, ClosingAPageOverItsChosenHitLeavesNothingSelectedAndCollapseAllClosesEveryPage) {
  Type(u"apple");
  PressReturn();
  ASSERT_TRUE(WaitCompleted(0));
  ASSERT_TRUE(WaitPages(kApplePages.size()));
  UI::SearchResultsOutlineView* outline = panel_->searchResultsOutlineView();
  ui::Object* page3 = outline->ItemAtRow(0);
  ui::Object* page7 = outline->ItemAtRow(2);
  outline->ExpandItem(page3);
  outline->ExpandItem(outline->ItemAtRow(2 + 2));
  ASSERT_EQ(outline->ItemAtRow(4), page7);
  ASSERT_EQ(outline->NumberOfRows(), 4 + 2 + 3);
  // A hit of page 7 chosen, then page 7 closed: the outline alone would
  // move the selection to page 7's row.
  outline->SelectRow(5);
  ASSERT_NE(dynamic_cast<UI::SearchResultNode*>(outline->SelectedItem()), nullptr);
  outline->CollapseItem(page7);
  EXPECT_EQ(outline->SelectedRow(), -1);
  EXPECT_FALSE(outline->IsItemExpanded(page7));
  // A hit of another page stays chosen when a page without it closes.
  outline->ExpandItem(page7);
  outline->SelectRow(1);
  outline->CollapseItem(page7);
  EXPECT_EQ(outline->SelectedRow(), 1);

  outline->ExpandItem(page7);
  outline->ExpandItem(outline->ItemAtRow(outline->NumberOfRows() - 1));
  ASSERT_EQ(outline->NumberOfRows(), 4 + 2 + 3 + 1);
  outline->_collapseAllItems();
  EXPECT_EQ(outline->NumberOfRows(), 4);
  for (int row = 0; row < outline->NumberOfRows(); ++row) EXPECT_FALSE(outline->IsItemExpanded(outline->ItemAtRow(row))) << row;
  EXPECT_EQ(outline->SelectedRow(), -1);
}

TEST_F(SearchPanel, ResetEmptiesAndDisablesThePanel) {
  Type(u"apple");
  PressReturn();
  ASSERT_TRUE(WaitCompleted(0));
  ASSERT_TRUE(WaitPages(kApplePages.size()));
  panel_->setEnabledComponents(false);
  panel_->reset();
  EXPECT_EQ(panel_->searchField()->StringValue(), u"");
  EXPECT_FALSE(panel_->searchField()->IsEnabled());
  EXPECT_FALSE(panel_->searchButton()->IsEnabled());
  EXPECT_EQ(Root()->childrenCount(), 0u);
  EXPECT_EQ(panel_->resultLabel()->StringValue(), u"Results");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}

namespace {

TEST_F(SearchPanel, BadInputEndsCleanly) {
  // A very long search text finds nothing and gives the lock back.
  Type(std::u16string(10000, u'q'));
  PressReturn();
  ASSERT_TRUE(WaitCompleted(0));
  EXPECT_EQ(Root()->childrenCount(), 0u);
  EXPECT_EQ(LockState() & kWriteBit, 0u);

  // Stop and Return a thousand times: every run ends, nothing stays locked.
  Type(u"apple");
  for (int i = 0; i < 1000; ++i) {
    if (i % 2) {
      panel_->startSearch();
    } else {
      PressReturn();
    }
  }
  if (!panel_->isNewSearch()) panel_->startSearch();
  ASSERT_TRUE(RunUntil([&] { return !panel_->isStarted() && panel_->isNewSearch() && (LockState() & kWriteBit) == 0; }));

  // Null matches and ranges in the events are dropped.
  panel_->onSearchMatchFound(nullptr);
  panel_->onSearchRebuild(nullptr);
  panel_->onSearchPageComplete(UI::Search::kNoPage);
  panel_->onSearchMatchesFound(0);

  // A panel laid out 0 wide keeps its controls where they were.
  const pk::Rect field = panel_->searchField()->Frame();
  panel_->SetFrameSize({0, 600});
  panel_->viewFrameDidChange();
  EXPECT_EQ(panel_->searchField()->Frame(), field);
  panel_->SetFrameSize({300, 600});
}

TEST_F(SearchPanel, ClosingTheDocumentWhilePageTasksRunLeavesNoWorkerOrLock) {
  Type(u"apple");
  bool closed = false;
  subs_ += view_->SubscribeEvent_OnSearchPageComplete([&](unsigned page) {
    if (page != 4 || closed) return;
    closed = true;
    // What the show/hide command does when the document closes, then the
    // close itself.
    pk::PostToMainThread([this] {
      panel_->setEnabledComponents(false);
      panel_->reset();
      subs_.Cleanup();
      view_.reset();
      host_->render->CloseDocument(false);
    });
  });
  PressReturn();
  ASSERT_TRUE(RunUntil([&] { return closed && !host_->render->IsDocumenOpen(); }));
  for (int i = 0; i < 20; ++i) RunUntil([] { return false; }, 1);
  EXPECT_FALSE(panel_->hasWorker());
  EXPECT_FALSE(panel_->isStarted());
  EXPECT_EQ(Root()->childrenCount(), 0u);
  EXPECT_EQ(panel_->searchField()->StringValue(), u"");
}

}  // namespace
