// The tiles and the panel: a tile's geometry with a preview and with the
// placeholder, clicks and hover, the column's layout, the wheel moving the
// hover, and reloads that come after the panel went.
#include <gtest/gtest.h>

#include <memory>

#include "PanelModuleFakes.h"
#include "RecentsModule.h"
#include "RecentsTestSupport.h"
#include "RecentsView.h"
#include "pk/ClassRegistry.h"
#include "pk/Event.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

namespace {

using UI::RecentDocumentView;
using UI::RecentDocumentsScrollView;
using UI::UIRecentDocumentsManager;

pk::Rect R(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

pk::Event Click(pk::Point where) { return pk::Event::MouseEvent(pk::EventType::LeftMouseDown, where, 0, 0, nullptr, 1); }

// The shared manager over a fake list, and panels that reach the main thread
// through the run loop.
struct RecentPanel : testing::Test {
  RecentPanel() {
    bridge.BuildMenus(true);
    UI::SetRecentsMainThreadPoster([](std::function<void()> job) { return pk::PostToMainThread(std::move(job)); });
  }
  ~RecentPanel() override {
    UIRecentDocumentsManager::releaseSharedInstance();
    UI::SetRecentsMainThreadPoster({});
  }
  void Start(std::vector<rpt::Entry> entries) {
    list->Set(std::move(entries));
    UIRecentDocumentsManager::createSharedInstance(rpt::TestEnvironment(bridge, list, &commands));
    rpt::DrainRebuilds();
  }
  ui::Ref<RecentDocumentsScrollView> Panel(pk::Size size, size_t tiles) {
    auto panel = RecentDocumentsScrollView::Create({{0, 0}, size});
    panel->initialize();
    EXPECT_TRUE(rpt::RunUntil([&] { return panel->tiles().size() == tiles; }));
    return panel;
  }
  rpt::Bridge bridge;
  rpt::List list;
  rpt::RecordingCommands commands;
};

TEST_F(RecentPanel, ATileWithAPreviewFitsItAboveItsNameAndOnlyThePreviewReacts) {
  Start({});
  auto tile = RecentDocumentView::Create(R(0, 0, 220, 220));
  const std::string path = "/docs/quarterly report.pdf";
  tile->setDocPath(&path);
  tile->setDocPath(nullptr);
  EXPECT_EQ(tile->titleLabel()->StringValue(), u"quarterly report.pdf");
  ui::Ref<pk::Image> preview = pk::Image::WithSize({185, 123});
  tile->setBackgroundImage(preview.get());
  EXPECT_EQ(tile->Frame(), R(0, 0, 220, 171));
  EXPECT_EQ(tile->titleLabel()->Frame(), R(0, 1, 220, 30));
  EXPECT_EQ(tile->backgroundImageRect(), R(17, 31, 185, 123));
  EXPECT_EQ(tile->frameRect(), R(16, 30, 187, 125));
  EXPECT_EQ(tile->hoverRect(), R(10, 24, 199, 137));
  ASSERT_TRUE(tile->trackingArea());
  EXPECT_EQ(tile->trackingArea()->GetRect(), R(17, 31, 185, 123));
  EXPECT_EQ(tile->trackingArea()->Options(), 0x83u);
  EXPECT_FALSE(tile->progressIndicator()->IsAnimating());
  EXPECT_EQ(tile->progressIndicator()->Superview(), nullptr);
  // Over the name: no hover, and a click does nothing; over the preview both.
  EXPECT_FALSE(tile->checkLocationInWindow({110, 15}));
  EXPECT_FALSE(tile->needsBorder());
  tile->MouseDown(Click({110, 15}));
  EXPECT_TRUE(commands.calls.empty());
  tile->checkLocationInWindow({100, 100});
  EXPECT_TRUE(tile->needsBorder());
  tile->MouseDown(Click({100, 100}));
  ASSERT_EQ(commands.calls.size(), 1u);
  EXPECT_EQ(commands.calls[0].path, path);
  EXPECT_EQ(commands.calls[0].atom, rpt::AtomOf("CommandAppOpenDocumentByPath"));
}

TEST_F(RecentPanel, ATileWithoutPreviewKeepsItsSizeAndSpinsInAWhitePlaceholder) {
  Start({});
  auto tile = RecentDocumentView::Create(R(0, 0, 220, 220));
  const std::string path = "/docs/a.cbz";
  tile->setDocPath(&path);
  tile->setBackgroundImage(nullptr);
  EXPECT_EQ(tile->Frame(), R(0, 0, 220, 220));
  EXPECT_EQ(tile->backgroundImageRect(), R(25, 41, 170, 169));
  EXPECT_TRUE(tile->progressIndicator()->IsAnimating());
  EXPECT_EQ(tile->progressIndicator()->Superview(), tile.get());
  EXPECT_EQ(tile->progressIndicator()->Frame(), R(25, 41, 170, 169));
  // The whole tile tracks the pointer; only the placeholder takes clicks.
  EXPECT_EQ(tile->trackingArea()->GetRect(), R(0, 0, 220, 220));
  tile->MouseEntered(pk::Event{});
  EXPECT_TRUE(tile->needsBorder());
  tile->MouseDown(Click({5, 5}));
  EXPECT_TRUE(commands.calls.empty());
  tile->MouseDown(Click({110, 120}));
  ASSERT_EQ(commands.calls.size(), 1u);
  EXPECT_EQ(commands.calls[0].atom, rpt::AtomOf("CommandCreatePDFFromComicBookFile"));
  tile->MouseExited(pk::Event{});
  EXPECT_FALSE(tile->needsBorder());
}

TEST_F(RecentPanel, TheColumnStartsAtTheTopWithTilesThreePointsApart) {
  const std::string first = rpt::TestFile("layout/first.pdf"), second = rpt::TestFile("layout/second.pdf");
  Start({rpt::Entry{first, rpt::SmallPng(), 300, 200}, rpt::Entry{second}});
  struct Case {
    double height;
    pk::Size document;
    double firstY, secondY;
  };
  for (const Case& c : {Case{600, {285, 585}, 408, 185}, Case{300, {285, 397}, 220, -3}}) {
    SCOPED_TRACE(c.height);
    auto panel = Panel({300, c.height}, 2);
    ASSERT_EQ(pk::Scroller::ScrollerWidth(), 15);
    const auto tiles = panel->tiles();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0]->docPath(), first);
    EXPECT_EQ(tiles[0]->Frame().size.height, 171);
    EXPECT_EQ(tiles[1]->Frame().size.height, 220);
    EXPECT_EQ(panel->DocumentView()->Frame().size, c.document);
    EXPECT_EQ(tiles[0]->Frame().origin, (pk::Point{32.5, c.firstY}));
    EXPECT_EQ(tiles[1]->Frame().origin, (pk::Point{32.5, c.secondY}));
    EXPECT_EQ(panel->DocumentView()->Subviews().size(), 2u);
    // No width, or more than the panel may have: no new layout.
    for (double width : {0.0, UI::kFallbackMaxWidth + 1}) {
      panel->SetFrameSize({width, c.height});
      EXPECT_EQ(panel->DocumentView()->Frame().size, c.document) << width;
    }
    panel->SetFrameSize({250, c.height});
    EXPECT_EQ(panel->DocumentView()->Frame().size.width, 235);
    panel->deinitialize();
  }
}

TEST_F(RecentPanel, AnEmptyStoreGivesNoTilesAndAnEmptyDocument) {
  Start({});
  auto panel = Panel({300, 600}, 0);
  EXPECT_TRUE(rpt::RunUntil([&] { return panel->DocumentView()->Frame().size == pk::Size{0, 0}; }));
  panel->deinitialize();
}

TEST_F(RecentPanel, TheWheelMovesTheHoverToTheTileNowUnderAStillPointer) {
  const std::string first = rpt::TestFile("wheel/first.pdf"), second = rpt::TestFile("wheel/second.pdf");
  Start({rpt::Entry{first, rpt::SmallPng(), 300, 200}, rpt::Entry{second}});
  auto panel = Panel({300, 300}, 2);
  const auto tiles = panel->tiles();
  pk::View* document = panel->DocumentView();
  // The pointer over the first preview while the column is at its top.
  const pk::Rect preview = tiles[0]->ConvertRectToView(tiles[0]->backgroundImageRect(), document);
  const pk::Point pointer = document->ConvertPointToView(
      {preview.origin.x + 20, preview.origin.y + preview.size.height / 2}, nullptr);
  const pk::Event wheel = pk::Event::ScrollEvent(pointer, 0, 0, nullptr, 0, 0);
  panel->ScrollWheel(wheel);
  EXPECT_TRUE(tiles[0]->needsBorder());
  EXPECT_FALSE(tiles[1]->needsBorder());
  // The column moves up by the first tile's preview height: the second
  // tile's placeholder is now under the pointer.
  panel->ScrollPoint({0, 0});
  panel->ScrollWheel(wheel);
  EXPECT_FALSE(tiles[0]->needsBorder());
  EXPECT_TRUE(tiles[1]->needsBorder());
  panel->deinitialize();
}

// In a window: the tiles reach the screen, each preview inside its grey
// frame, and the surround appears under the pointer.
TEST_F(RecentPanel, TheTilesAreDrawnInTheWindow) {
  const std::string first = rpt::TestFile("drawn/first.pdf"), second = rpt::TestFile("drawn/second.pdf");
  Start({rpt::Entry{first, rpt::SmallPng(), 300, 200}, rpt::Entry{second, rpt::SmallPng(), 300, 200}});
  const pk::Size size{300, 600};
  ui::Ref<pk::Window> window = pk::Window::Create({{100, 100}, size});
  auto content = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, size}));
  window->SetContentView(content.get());
  // As a side bar holds it: made small and filled before it is shown.
  auto panel = RecentDocumentsScrollView::Create({{15, 15}, {15, 14}});
  panel->initialize();
  ASSERT_TRUE(rpt::RunUntil([&] { return panel->tiles().size() == 2; }));
  panel->SetFrame({{0, 0}, size});
  content->AddSubview(panel.get());
  window->MakeKeyAndOrderFront();
  const auto count = [&](const pk::Color& colour) {
    window->DisplayIfNeeded();
    pk::test::RunUntilIdle();
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = window->GrabPixels(&w, &h);
    const uint32_t want = colour.ToARGB() & 0xFFFFFFu;
    size_t n = 0;
    for (uint32_t p : pixels) n += (p & 0xFFFFFFu) == want;
    return n;
  };
  EXPECT_GT(count(UI::kPreviewFrame), 0u);
  EXPECT_EQ(count(UI::kHoverSurround), 0u);
  panel->tiles()[0]->MouseEntered(pk::Event::MouseEvent(pk::EventType::MouseMoved, {0, 0}, 0, 0, nullptr, 0));
  EXPECT_GT(count(UI::kHoverSurround), 0u);
  panel->deinitialize();
  window->Close();
}

using Bar = wkt::PanelSideBar;

TEST_F(RecentPanel, TheShowHideCommandIsEnabledAndBringsTheNewestDocumentIntoView) {
  const std::string first = rpt::TestFile("command/first.pdf"), second = rpt::TestFile("command/second.pdf");
  Start({rpt::Entry{first, rpt::SmallPng(), 300, 200}, rpt::Entry{second}});
  auto panel = Panel({300, 300}, 2);
  auto bar = ui::Ref<Bar>::Adopt(new Bar());
  bar->AddSideBar(panel.get(), UI::kRecentsPanelCaptionId);
  ui::Ref<ui::Object> made = pk::ClassRegistry::Shared().Create("CommandShowHideRecentDocumentsPanel");
  auto* command = dynamic_cast<UI::CommandShowHideRecentDocumentsPanel*>(made.get());
  ASSERT_NE(command, nullptr);
  command->Initialize();
  EXPECT_TRUE(command->IsEnabled());
  command->setBaseSideTabBarPanel(bar.get());
  panel->ScrollPoint({0, 0});
  ASSERT_EQ(panel->ContentView()->Bounds().origin.y, 0);
  command->ExecuteCommandWithParam(nullptr);
  const double top = panel->DocumentView()->Frame().size.height - panel->ContentSize().height;
  EXPECT_GT(top, 0);
  EXPECT_EQ(panel->ContentView()->Bounds().origin.y, top);
  panel->deinitialize();
}

TEST_F(RecentPanel, ThreadAStoreChangeReloadsThePanelsAndAPanelDeinitialisedMeanwhileShowsNothing) {
  const std::string a = rpt::TestFile("reload/a.pdf"), b = rpt::TestFile("reload/b.pdf");
  Start({rpt::Entry{a}});
  auto shown = Panel({300, 600}, 1);
  // Jobs for the main thread wait here until the test lets them run.
  std::vector<std::function<void()>> held;
  std::mutex heldLock;
  UI::SetRecentsMainThreadPoster([&](std::function<void()> job) {
    std::lock_guard<std::mutex> hold(heldLock);
    held.push_back(std::move(job));
    return true;
  });
  auto gone = RecentDocumentsScrollView::Create(R(0, 0, 300, 600));
  gone->initialize();
  list->Set({rpt::Entry{b}, rpt::Entry{a}});
  list->Announce();
  rpt::DrainRebuilds();
  // Each panel queues its reload on the global queue: one job each.
  EXPECT_TRUE(rpt::RunUntil([&] {
    std::lock_guard<std::mutex> hold(heldLock);
    return held.size() >= 3;
  }));
  gone->deinitialize();
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard<std::mutex> hold(heldLock);
    jobs.swap(held);
  }
  for (auto& job : jobs) job();
  EXPECT_TRUE(gone->tiles().empty());
  EXPECT_TRUE(gone->DocumentView()->Subviews().empty());
  ASSERT_EQ(shown->tiles().size(), 2u);
  EXPECT_EQ(shown->tiles()[0]->docPath(), b);
  shown->deinitialize();
  UI::SetRecentsMainThreadPoster({});
}

}  // namespace
