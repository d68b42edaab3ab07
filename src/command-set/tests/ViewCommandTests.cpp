// The layout, page-fit, zoom and page navigation commands of a main window
// over real documents, with a page-flip layout of the tests' own that
// navigates by its visible range.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <thread>
#include <functional>
#include <limits>

#include "CommandTestSupport.h"
#include "WindowKitTestSupport.h"
#include "bl/AutoReg.h"
#include "bl/InitService.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/MainWindowController.h"

namespace {


// The page-flip layout as the commands see it: it navigates by its visible
// range and draws nothing.
class FlipLayout;
// The flip layout the view made last.
std::atomic<FlipLayout*> g_flip{nullptr};

// Registered as "3DViewLayout" for the suite. Apart from the visible-range answer the methods are
// stubs that return 0, the success code, and several leave their out parameters unwritten, so
// results such as the mapped points must not be relied on under this layout.
class FlipLayout : public SOImpl::CppBLLayoutBase<FlipLayout> {
 public:
  ~FlipLayout() {
    FlipLayout* self = this;
    // Clears the global only if it still points to this object: a newer layout may have been
    // initialized before this one is destroyed, and its pointer must stay. The exchange writes to
    // its first argument on failure, hence the local copy.
    g_flip.compare_exchange_strong(self, nullptr);
  }
  int32_t Initialize(BLDocument*, BLPageViewService*) {
    // The layout initialized last wins, which is how a test reaches an object that the view
    // creates itself.
    g_flip = this;
    return 0;
  }
  // Raises the event on whatever thread calls it, so a test can send a focus change from a worker.
  // GetFocusPage goes on answering 0 whatever page was fired.
  void FireFocus(unsigned page) { SO_FIRE_EVENT(BLLayout, OnFocusPageChanged, page); }
  int32_t ResizeView(const SLSizeI*) { return 0; }
  int32_t ProcessScrollEvent(BLScrollBarType, BLScrollEvent, int) { return 0; }
  int32_t GetFocusPage(unsigned int* out) {
    if (out) *out = 0;
    return 0;
  }
  int32_t SetFocusPage(unsigned int) { return 0; }
  int32_t GoToPageRect(unsigned int, const SLRectF*, unsigned char) { return 0; }
  int32_t GoToPrevPage() { return 0; }
  int32_t GoToNextPage() { return 0; }
  int32_t GetVisibleRange(_BLPageRange*) { return 0; }
  // The one answer that is not a plain stub. Under this layout the page report follows the visible
  // range and not the focus event, as the rows of the page number test show.
  int32_t IsUsingVisibleRangeNavigation(bool* out) {
    if (out) *out = true;
    return 0;
  }
  int32_t GetPageAtPoint(const SLPointI*, unsigned int*) { return 0; }
  int32_t MapPointToPage(unsigned int, const SLPointI*, SLPointF*) { return 0; }
  int32_t MapPointToDevice(unsigned int, const SLPointF*, SLPointI*) { return 0; }
  int32_t MapRectToPage(unsigned int, const SLRectI*, SLRectF*) { return 0; }
  int32_t MapRectToDevice(unsigned int, const SLRectF*, SLRectI*) { return 0; }
  int32_t ZoomTo(BLZoomType, float, const SLPointI*) { return 0; }
  int32_t SetPagesRotation(PDRotate) { return 0; }
  int32_t UpdatePages() { return 0; }
  int32_t Draw(GRenderTarget*, unsigned char) { return 0; }
  int32_t PointerPressed(const SLPointI*) { return 0; }
  int32_t PointerReleased(const SLPointI*) { return 0; }
  int32_t PointerMoved(const SLPointI*) { return 0; }
  int32_t PointerWheel(const SLPointI*, float) { return 0; }
};

// OnOf reports names in the order of these arrays, so the expected lists in the tests must keep
// that order too.
constexpr const char* kLayouts[] = {"CommandSetSingleDocumentView", "CommandSetContinuousDocumentView",
                                    "CommandSetFacingDocumentView", "CommandSetFacingContinuousDocumentView"};
constexpr const char* kFits[] = {"CommandSetActualSizePageView", "CommandSetNonePageView", "CommandSetFitPageView",
                                 "CommandSetFitWidthPageView"};
constexpr const char* kZooms[] = {"CommandZoomInDocument", "CommandZoomOutDocument", "CommandRangeZoomDocument",
                                  "CommandDocumentZoomed"};

// Drives one main window through its command manager. Tests either run a command by name or call a
// command's event handlers directly to feed it values the view would not send by itself.
class ViewCommands : public testing::Test {
 protected:
  // Derived fixtures inherit both suite functions, so the layout is registered and unregistered
  // once for each suite that uses them.
  static void SetUpTestSuite() {
    auto views = SP::GetServiceAs<BLViewService>("BLViewService");
    ASSERT_TRUE(views);
    ASSERT_EQ(views->RegisterLayout(SL::AtomOf("3DViewLayout"), _AutoReg_BLLayout::MakeFactory<FlipLayout>().get()), 0);
  }
  static void TearDownTestSuite() {
    if (auto views = SP::GetServiceAs<BLViewService>("BLViewService")) views->UnregisterLayout(SL::AtomOf("3DViewLayout"));
  }

  // Windows open at 100 % with no fit.
  static void ActualSizeSetting() { __TypeSettingOptions::Instance()->Layout.PageView.Value(0); }

  // The setting and the view's page type are both put to 0 before the document opens, so each test
  // starts at 100 %. It replaces controller without closing it, so a caller that already has a
  // window must deinitialize that one first.
  void Open(int pages) {
    ActualSizeSetting();
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
    // Opened at 100 % with no fit.
    View()->setPageViewType(0);
    ASSERT_EQ(controller->OpenDocument(cst::PagesPdf("view-" + std::to_string(pages) + ".pdf", pages)), 0);
    pk::test::RunUntilIdle();
  }
  void TearDown() override {
    // Null when the test closed the window itself and dropped the controller, or never got as far
    // as making one.
    if (controller) controller->deinitialize();
  }

 public:
  // These helpers are public because the step lambdas call them through a ViewCommands reference,
  // which protected access from a derived test class would not allow.
  UI::PDFDocumentViewController* View() const { return controller->PDFViewController(); }
  UI::CommandManagerMac* Manager() const { return controller->getCommandManager(); }
  UI::CommandMac* Command(const char* name) const { return Manager()->CommandByClassName(SL::AtomOf(name)); }
  // Only for commands that have an on state; for any other name the cast gives null and the test
  // crashes.
  bool On(const char* name) const { return dynamic_cast<UI::CommandOnOffMac*>(Command(name))->IsOnState(); }
  bool Enabled(const char* name) const { return Command(name)->IsEnabled(); }
  // What param points to depends on the command: a uint32_t index for a page, writable text for
  // the zoom box. It has to stay alive until the call returns.
  void Run(const char* name, void* param = nullptr) {
    Manager()->ExecuteCommandByClassName(SL::AtomOf(name), param);
    pk::test::RunUntilIdle();
  }
  // Rounded, not cut: a factor such as 0.88f times 100 need not be exactly 88.
  long Percent() const { return std::lround(View()->scaleFactor() * 100); }
  // The names of the commands that are on, among those given.
  template <size_t N>
  std::vector<std::string> OnOf(const char* const (&names)[N]) const {
    std::vector<std::string> on;
    for (const char* name : names)
      if (On(name)) on.push_back(name);
    return on;
  }

  ui::Ref<UI::MainWindowController> controller;
};

using Names = std::vector<std::string>;

// The steps are one sequence and not separate cases: each starts from the layout, fit and zoom the
// one before left behind. Moving a step changes what the later ones should expect.
TEST_F(ViewCommands, CheckMarksFollowTheLayoutAndTheFitThroughViewEventsAndFinishNotices) {
  Open(10);
  auto observer = cst::Observer::Make(false);
  ASSERT_TRUE(Manager()->AddObserver(observer.get(), SL::AtomOf("CommandSetContinuousDocumentView")));
  struct Step {
    const char* what;
    std::function<void(ViewCommands&)> act;
    Names layoutsOn;
    Names fitsOn;
    bool fitsEnabled;
    bool zoomsEnabled;
  };
  // An array and not a literal, because commands take a pointer to non-const. It is declared
  // before the steps, whose lambda refers to it.
  char range150[] = "150 %";
  const Step steps[] = {
      {"continuous chosen", [](ViewCommands& t) { t.Run("CommandSetContinuousDocumentView"); },
       {"CommandSetContinuousDocumentView"}, {"CommandSetActualSizePageView", "CommandSetNonePageView"}, true, true},
      {"continuous again: only its own state", [](ViewCommands& t) { t.Run("CommandSetContinuousDocumentView"); },
       {"CommandSetContinuousDocumentView"}, {"CommandSetActualSizePageView", "CommandSetNonePageView"}, true, true},
      {"fit width: the other fits go off", [](ViewCommands& t) { t.Run("CommandSetFitWidthPageView"); },
       {"CommandSetContinuousDocumentView"}, {"CommandSetFitWidthPageView"}, true, true},
      {"150 % typed: no fit stays on, actual size off after the notice",
       [&](ViewCommands& t) { t.Run("CommandRangeZoomDocument", range150); }, {"CommandSetContinuousDocumentView"},
       {"CommandSetNonePageView"}, true, true},
      {"actual size: both type-0 commands on", [](ViewCommands& t) { t.Run("CommandSetActualSizePageView"); },
       {"CommandSetContinuousDocumentView"}, {"CommandSetActualSizePageView", "CommandSetNonePageView"}, true, true},
      {"facing chosen", [](ViewCommands& t) { t.Run("CommandSetFacingDocumentView"); },
       {"CommandSetFacingDocumentView"}, {"CommandSetActualSizePageView", "CommandSetNonePageView"}, true, true},
      {"a zoom event of type 0 sets both type-0 commands until the next notice",
       [](ViewCommands& t) {
         // Calls the handlers only, so the view's own zoom does not change. The factor of 2 shows
         // that the check marks go by the type: actual size comes on although 200 % was reported.
         for (const char* name : kFits) dynamic_cast<UI::CommandBaseRespondToController*>(t.Command(name))->OnZoomChanged(0, 2.0f);
       },
       {"CommandSetFacingDocumentView"}, {"CommandSetActualSizePageView", "CommandSetNonePageView"}, true, true},
      {"the page-flip layout disables fits and zooms",
       [](ViewCommands& t) {
         // None of the four layout commands chooses this layout, so it is set on the view. None of
         // them is on afterwards, and the fit commands keep their marks although they are
         // disabled.
         t.View()->setViewLayout(SL::AtomOf("3DViewLayout"));
         pk::test::RunUntilIdle();
       },
       {}, {"CommandSetActualSizePageView", "CommandSetNonePageView"}, false, false},
      {"back to continuous enables them", [](ViewCommands& t) { t.Run("CommandSetContinuousDocumentView"); },
       {"CommandSetContinuousDocumentView"}, {"CommandSetActualSizePageView", "CommandSetNonePageView"}, true, true},
      {"single chosen", [](ViewCommands& t) { t.Run("CommandSetSingleDocumentView"); },
       {"CommandSetSingleDocumentView"}, {"CommandSetActualSizePageView", "CommandSetNonePageView"}, true, true},
      {"facing continuous chosen", [](ViewCommands& t) { t.Run("CommandSetFacingContinuousDocumentView"); },
       {"CommandSetFacingContinuousDocumentView"}, {"CommandSetActualSizePageView", "CommandSetNonePageView"}, true,
       true},
  };
  for (const Step& s : steps) {
    s.act(*this);
    // Compares whole lists, so a command that wrongly stays on fails the step just as one that is
    // missing does.
    EXPECT_EQ(OnOf(kLayouts), s.layoutsOn) << s.what;
    EXPECT_EQ(OnOf(kFits), s.fitsOn) << s.what;
    for (const char* fit : kFits) EXPECT_EQ(Enabled(fit), s.fitsEnabled) << s.what << ": " << fit;
    for (const char* zoom : kZooms) EXPECT_EQ(Enabled(zoom), s.zoomsEnabled) << s.what << ": " << zoom;
  }
  EXPECT_GT(observer->NullStates(), 0u);
  Manager()->RemoveObserver(observer.get(), SL::AtomOf("CommandSetContinuousDocumentView"));
}

// Each row sets a zoom and takes one step either way. From 140 % the step in lands on 150 and the
// step out on 130, the nearest presets around it.
TEST_F(ViewCommands, ZoomInAndOutStepThroughThePresets) {
  Open(2);
  struct Row {
    double from;
    long in, out;
  };
  // The largest zoom goes nowhere further in, the smallest nowhere out.
  // The view holds 6400 % at most: 7000 % is that limit.
  const Row rows[] = {{100, 130, 88}, {140, 150, 130}, {7000, 6400, 3200}, {3, 5, 5},
                      {99.5, 130, 88}, {6400, 6400, 3200}, {5, 10, 5}};
  for (const Row& r : rows) {
    // Set again before the step out as well, since the step in has already moved the zoom.
    View()->setZoom(float(r.from / 100));
    Run("CommandZoomInDocument");
    EXPECT_EQ(Percent(), r.in) << "in from " << r.from;
    View()->setZoom(float(r.from / 100));
    Run("CommandZoomOutDocument");
    EXPECT_EQ(Percent(), r.out) << "out from " << r.from;
  }
  // At a limit the command is disabled by the next finish notice, not by
  // the zoom itself.
  char limit[] = "6400 %";
  // A factor of 64 is 6400 %. Setting it on the view sends no finish notice, so the command is
  // still enabled on the next line; typing the same value as a command sends one.
  View()->setZoom(64);
  EXPECT_TRUE(Enabled("CommandZoomInDocument"));
  Run("CommandRangeZoomDocument", limit);
  EXPECT_FALSE(Enabled("CommandZoomInDocument"));
  EXPECT_TRUE(Enabled("CommandZoomOutDocument"));
  Run("CommandZoomOutDocument");
  EXPECT_EQ(Percent(), 3200);
  // Running a command is itself followed by a notice, so stepping out to 3200 % is enough to
  // enable zooming in again.
  EXPECT_TRUE(Enabled("CommandZoomInDocument"));
  char smallest[] = "5 %";
  Run("CommandRangeZoomDocument", smallest);
  EXPECT_FALSE(Enabled("CommandZoomOutDocument"));
}

// The rows share one view and their order matters. Each text from "%" on is rejected and leaves
// the zoom alone, so its 2.0 is what the "  200 %" row set.
TEST_F(ViewCommands, TheRangeCommandReadsTheZoomBoxsText) {
  Open(1);
  struct Row {
    const char* text;
    float factor;
  };
  // The fraction is dropped, not rounded: "12.9 %" gives 0.12. Leading blanks are skipped, while a
  // number too large, a negative one or none at all changes nothing.
  const Row rows[] = {{"75 %", 0.75f}, {"12.9 %", 0.12f}, {"  200 %", 2.0f}, {"%", 2.0f},
                      {"abc %", 2.0f}, {"1e999 %", 2.0f}, {"-50 %", 2.0f}, {"", 2.0f}};
  for (const Row& r : rows) {
    std::string text = r.text;
    // data() gives a writable, null-terminated buffer, and the string outlives the call.
    Run("CommandRangeZoomDocument", text.data());
    EXPECT_FLOAT_EQ(View()->scaleFactor(), r.factor) << "'" << r.text << "'";
  }
  // A null parameter is treated like unusable text.
  Run("CommandRangeZoomDocument", nullptr);
  EXPECT_FLOAT_EQ(View()->scaleFactor(), 2.0f);
}

// Does the work of Open by hand, because the observer has to be registered between initialize()
// and the opening of the document to catch the first report.
TEST_F(ViewCommands, TheZoomReportGivesThePercentageAndTheFitFlags) {
  auto observer = cst::Observer::Make(false);
  ActualSizeSetting();
  controller = UI::MainWindowController::initWithProtocol(nullptr);
  controller->initialize();
  ASSERT_TRUE(Manager()->AddObserver(observer.get(), SL::AtomOf("CommandDocumentZoomed")));
  View()->setPageViewType(0);
  ASSERT_EQ(controller->OpenDocument(cst::PagesPdf("view-zoomed.pdf", 1)), 0);
  pk::test::RunUntilIdle();
  auto* zoomed = dynamic_cast<UI::CommandDocumentZoomedMac*>(Command("CommandDocumentZoomed"));
  ASSERT_NE(zoomed, nullptr);
  // Fatal, because front() on an empty list is undefined.
  ASSERT_FALSE(observer->Numbers().empty());
  EXPECT_EQ(observer->Numbers().front(), 100) << "reported as the view opens";
  EXPECT_FALSE(zoomed->FitPage());
  EXPECT_FALSE(zoomed->FitWidth());
  struct Row {
    int type;
    float factor;
    double percent;
    bool fitPage, fitWidth;
  };
  // Type 1 sets the page flag, type 2 the width flag, and 0 and 3 set neither. The percentage is
  // factor times 100, rounded: 0.995 gives 99.5 and so 100. NaN is reported as 0, a negative
  // factor keeps its sign, and 1e9 gives 1e11, which a 32-bit integer could not hold.
  const Row rows[] = {{2, 1.5f, 150, false, true},
                      {1, 0.995f, 100, true, false},
                      {0, std::numeric_limits<float>::quiet_NaN(), 0, false, false},
                      {0, 0.0f, 0, false, false},
                      {3, -1.0f, -100, false, false},
                      {0, 1e9f, 1e11, false, false}};
  auto* handler = dynamic_cast<UI::CommandBaseRespondToController*>(Command("CommandDocumentZoomed"));
  for (const Row& r : rows) {
    // The handler is called directly, so values the view would never hold, such as NaN, still
    // reach the command.
    handler->OnZoomChanged(r.type, r.factor);
    EXPECT_EQ(observer->Numbers().back(), r.percent) << r.type << " " << r.factor;
    EXPECT_EQ(zoomed->FitPage(), r.fitPage);
    EXPECT_EQ(zoomed->FitWidth(), r.fitWidth);
  }
  Manager()->RemoveObserver(observer.get(), SL::AtomOf("CommandDocumentZoomed"));
}

// Focus is a zero-based index: with ten pages, 9 is the last and has only a previous page. The
// largest uint32_t means no known page and disables both, while 10, one past the end, still allows
// going back.
TEST_F(ViewCommands, NextAndPreviousAreEnabledWhereAStepExists) {
  struct Row {
    int pages;
    uint32_t focus;
    bool next, previous;
  };
  const Row rows[] = {{1, 0, false, false},  {10, 9, false, true}, {10, 0, true, false},
                      {10, 4, true, true},   {10, 0xFFFFFFFFu, false, false}, {10, 10, false, true}};
  int openPages = 0;
  for (const Row& r : rows) {
    // Consecutive rows with the same page count share a window, so this opens one for the single
    // page and one for all the rows with ten.
    if (openPages != r.pages) {
      // Closed before Open puts a new controller in its place.
      if (controller) controller->deinitialize();
      Open(r.pages);
      openPages = r.pages;
    }
    for (const char* name : {"CommandNextPage", "CommandPreviousPage"})
      dynamic_cast<UI::CommandBaseRespondToController*>(Command(name))->OnFocusPageChanged(r.focus);
    EXPECT_EQ(Enabled("CommandNextPage"), r.next) << r.pages << " pages, focus " << r.focus;
    EXPECT_EQ(Enabled("CommandPreviousPage"), r.previous) << r.pages << " pages, focus " << r.focus;
  }
  // Through the view: next from the first page moves the focus on.
  Run("CommandSetContinuousDocumentView");
  // Brings the view to the first page beforehand: the handler calls in the loop told the commands
  // about a focus page but did not move the view.
  uint32_t first = 0;
  Run("CommandGoToPage", &first);
  Run("CommandNextPage");
  unsigned focus = 0;
  View()->getDocumentViewWeak()->GetFocusPage(&focus);
  // Read from the view and not from the command, which proves that the page really moved.
  EXPECT_EQ(focus, 1u);
  EXPECT_TRUE(Enabled("CommandPreviousPage"));
}

// Indexes go in counted from 0 and reports come out counted from 1, as a location and a page
// count: index 4 of ten pages is reported as (5, 10).
TEST_F(ViewCommands, GoToPageReportsThePageNumberAndCountByLayout) {
  Open(10);
  auto observer = cst::Observer::Make(false);
  ASSERT_TRUE(Manager()->AddObserver(observer.get(), SL::AtomOf("CommandGoToPage")));
  auto* go = dynamic_cast<UI::CommandBaseRespondToController*>(Command("CommandGoToPage"));
  // With no report yet it gives {0, 0}, which no real report can equal, because page numbers start
  // at 1.
  auto last = [&] { return observer->Ranges().empty() ? pk::Range{0, 0} : observer->Ranges().back(); };

  // Continuous: the focus event after the jump reports (5, 10).
  Run("CommandSetContinuousDocumentView");
  uint32_t index = 4;
  Run("CommandGoToPage", &index);
  EXPECT_EQ(last(), (pk::Range{5, 10}));
  // Pages that do not exist move nothing.
  const size_t before = observer->Ranges().size();
  // The layout refuses them, and its refusal reaches the caller.
  for (uint32_t bad : {0xFFFFFFFFu, 10u, 1000u}) {
    // A refusal may come as an exception or quietly; both pass, but an exception has to carry a
    // code other than 0. The checks after the loop show that neither the focus nor the reports
    // changed.
    try {
      Run("CommandGoToPage", &bad);
    } catch (const ServiceObjectException& e) {
      EXPECT_NE(e.GetCode(), 0) << bad;
    }
  }
  Run("CommandGoToPage", nullptr);
  unsigned focus = 0;
  View()->getDocumentViewWeak()->GetFocusPage(&focus);
  EXPECT_EQ(focus, 4u);
  // The same count as before the bad indexes: a refused or missing index must not produce a report
  // either.
  EXPECT_EQ(observer->Ranges().size(), before);

  struct Row {
    const char* layout;
    std::function<void()> event;
    pk::Range expected;  // {0, 0}: no notice
  };
  // First and last page index, both inclusive: the spread shows pages 4 and 5 as a reader counts
  // them.
  const _BLPageRange spread{3, 4}, single{6, 6}, unknown{0xFFFFFFFFu, 4};
  // The command keeps the last focus page from row to row, so the order matters. Under
  // "3DViewLayout", focus 4 is silent, but the spread 3 to 4 then reports page 5; after focus 3
  // the same spread reports 4. The range 6 to 6 does not contain the focus, so its first page
  // gives 7. An unknown first page gives no report.
  const Row rows[] = {
      {"Facing", [&] { go->OnFocusPageChanged(6); }, {7, 10}},
      // The facing layout navigates by its range here: the notice is still
      // the focus page's, never the range's.
      {"Facing", [&] { go->OnVisibleRangeChanged(&spread); }, {7, 10}},
      {"Continuous", [&] { go->OnFocusPageChanged(0xFFFFFFFFu); }, {0, 0}},
      {"3DViewLayout", [&] { go->OnFocusPageChanged(4); }, {0, 0}},
      {"3DViewLayout", [&] { go->OnVisibleRangeChanged(&spread); }, {5, 10}},
      {"3DViewLayout", [&] { go->OnFocusPageChanged(3); }, {0, 0}},
      {"3DViewLayout", [&] { go->OnVisibleRangeChanged(&spread); }, {4, 10}},
      {"3DViewLayout", [&] { go->OnVisibleRangeChanged(&single); }, {7, 10}},
      {"3DViewLayout", [&] { go->OnVisibleRangeChanged(&unknown); }, {0, 0}},
  };
  for (const Row& r : rows) {
    View()->setViewLayout(SL::AtomOf(r.layout));
    pk::test::RunUntilIdle();
    // Fatal, since under another layout the row's expectation would mean nothing.
    ASSERT_EQ(View()->getViewLayout(), SL::AtomOf(r.layout));
    // Cleared after the switch, so that reports caused by changing the layout are not counted as
    // the row's own.
    observer->states.clear();
    r.event();
    if (r.expected.location == 0) {
      EXPECT_TRUE(observer->Ranges().empty()) << r.layout;
    } else {
      // Exactly one, so a command that answered both the focus and the range would fail here.
      ASSERT_EQ(observer->Ranges().size(), 1u) << r.layout;
      EXPECT_EQ(last(), r.expected) << r.layout;
    }
  }
  Manager()->RemoveObserver(observer.get(), SL::AtomOf("CommandGoToPage"));
}

// A view event fired on a worker reaches the commands on the main thread.
TEST_F(ViewCommands, AViewEventOnAWorkerIsHandledOnTheMainThread) {
  Open(10);
  View()->setViewLayout(SL::AtomOf("3DViewLayout"));
  pk::test::RunUntilIdle();
  // The view created this object during the switch above; Initialize stored it in the global.
  FlipLayout* flip = g_flip.load();
  ASSERT_NE(flip, nullptr);
  // Starts from the first page, where next is enabled, so that the change to disabled can only
  // come from the worker's event.
  dynamic_cast<UI::CommandBaseRespondToController*>(Command("CommandNextPage"))->OnFocusPageChanged(0);
  ASSERT_TRUE(Enabled("CommandNextPage"));
  // Index 9 is the last of the ten pages. The worker is joined at once, so the event has been
  // fired before anything is checked.
  std::thread worker([flip] { flip->FireFocus(9); });
  worker.join();
  EXPECT_TRUE(Enabled("CommandNextPage")) << "not yet: the main thread has not run";
  // Runs what the worker's event left for the main thread; only now do the commands see the new
  // page.
  pk::test::RunUntilIdle();
  EXPECT_FALSE(Enabled("CommandNextPage"));
  EXPECT_TRUE(Enabled("CommandPreviousPage"));
}

TEST_F(ViewCommands, CommandsOfAClosedWindowDoNothing) {
  Open(3);
  // These references keep the commands alive after the window has let go of its manager, as a menu
  // item still holding one would.
  ui::Ref<UI::CommandMac> next(Command("CommandNextPage"));
  ui::Ref<UI::CommandMac> zoomIn(Command("CommandZoomInDocument"));
  ui::Ref<UI::CommandMac> fit(Command("CommandSetFitPageView"));
  ui::Ref<UI::CommandMac> layout(Command("CommandSetSingleDocumentView"));
  controller->deinitialize();
  controller = nullptr;
  uint32_t page = 1;
  for (auto* c : {next.get(), zoomIn.get(), fit.get(), layout.get()}) {
    // A closed window's command has to report that it did nothing, and the finish notice must also
    // be harmless. All four get the same page pointer, whatever parameter they expect.
    EXPECT_FALSE(c->ExecuteCommandWithParam(&page));
    c->OnCommandExecutingFinished(c);
  }
}

// The Insert menu's review tools: without the review module the view
// refuses them and nothing changes; with it each becomes the active tool.
class ReviewToolCommands : public ViewCommands {
 protected:
  // A left-button drag between two points of the first page.
  void Drag(SLPointF from, SLPointF to) const {
    // The points are given in page space and mapped through the view, so the drag covers the same
    // part of the page at any zoom or scroll position.
    const auto view = View()->getDocumentViewWeak();
    SLPointI a{0, 0}, b{0, 0};
    view->MapPointToDevice(0, &from, &a);
    view->MapPointToDevice(0, &to, &b);
    // The move carries the flag for a held left button, which is what makes it part of a drag; the
    // release comes at the end point.
    const BLInputEvent events[] = {{kBLInputButtonDown, kBLInputLeftButton, a.x, a.y, 0},
                                   {kBLInputPointerMove, kBLInputLeftButton, b.x, b.y, kBLInputFlagLeftButton},
                                   {kBLInputButtonUp, kBLInputLeftButton, b.x, b.y, 0}};
    for (const BLInputEvent& e : events) view->DispatchEvent(&e);
  }
  // The subtypes of the first page's annotations, popups left out.
  std::vector<std::string> Subtypes() const {
    BLDocument* raw = nullptr;
    View()->getDocumentViewWeak()->GetDocument(&raw);
    const auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(raw);
    std::vector<std::string> out;
    // Without a document the list is empty, the same result as for a page with no annotations.
    if (!document) return out;
    _PDPageRec* rawPage = nullptr;
    document->GetPage(0, &rawPage);
    const ZUVI::Page page(rawPage, true);
    int32_t count = 0;
    ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &count);
    for (int32_t i = 0; i < count; ++i) {
      _PDAnnotRec* rawAnnot = nullptr;
      // An annotation that cannot be fetched is skipped, so the list may be shorter than the
      // count.
      if (ZUVI_DOC(PDPageGetAnnot)(page.get(), i, &rawAnnot) != 0 || !rawAnnot) continue;
      const ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits> annot(rawAnnot, true);
      uint32_t atom = 0;
      ZUVI_DOC(PDAnnotGetSubtype)(annot.get(), &atom);
      const char* name = nullptr;
      // The page's order is kept, which lets a caller expect a new annotation at the end of the
      // list.
      if (SLGetStringFromAtom(atom, &name) == 0 && name && std::strcmp(name, "Popup") != 0) out.push_back(name);
    }
    return out;
  }
  // The tool is identified by the atom of its name, so the result can be compared with SL::AtomOf.
  // It stays 0 if the view writes nothing.
  unsigned ActiveTool() const {
    unsigned tool = 0;
    View()->getDocumentViewWeak()->GetActiveToolName(&tool);
    return tool;
  }
};

// The Edit menu's text items find their commands in the window's manager,
// so that they come on with a document like every window command.
TEST_F(ViewCommands, TheTextItemsAreWindowCommandsEnabledWithADocument) {
  Open(1);
  for (const char* name :
       {"CommandAddText", "CommandBoldText", "CommandItalicText", "CommandBiggerText", "CommandSmallerText"}) {
    ASSERT_NE(Command(name), nullptr) << name;
    EXPECT_TRUE(Enabled(name)) << name;
  }
}

// Add Text before the editing module is up: the tool is not there, the
// command leaves the view's tool as it was and throws nothing.
TEST_F(ReviewToolCommands, AddTextWithoutTheEditingModuleChangesNoTool) {
  Open(1);
  // Compared with whatever was active before, so the test does not depend on which tool a new view
  // starts with.
  const unsigned before = ActiveTool();
  Run("CommandAddText");
  EXPECT_EQ(ActiveTool(), before);
}

// Insert > Link is a window command that starts the inserting module's
// link tool (the tool's drags are the module's own tests).
TEST_F(ReviewToolCommands, TheLinkItemStartsTheLinkToolOnceTheModuleIsUp) {
  Open(1);
  ASSERT_NE(Command("CommandAddLinkAnnot"), nullptr);
  EXPECT_TRUE(Enabled("CommandAddLinkAnnot"));
  const unsigned before = ActiveTool();
  Run("CommandAddLinkAnnot");
  EXPECT_EQ(ActiveTool(), before) << "without the inserting module";
  // Registering only makes the service known by name. The link tool can be started once Init() on
  // the service has returned 0.
  ASSERT_EQ(ServiceProviderRegService("BLInitInsert", "BLInitInsert", "insert-logic.so", "single", 0), 0);
  auto init = SP::GetServiceAs<InitService>("BLInitInsert");
  ASSERT_TRUE(init);
  ASSERT_EQ(init->Init(), 0);
  Run("CommandAddLinkAnnot");
  EXPECT_EQ(ActiveTool(), SL::AtomOf("AddLinkAnnot"));
  init->DeInit();
}

// Runs the same window through two phases: first without the module, where the note and pencil
// items leave the tool alone, then with it, where each item replaces the active tool.
TEST_F(ReviewToolCommands, EachItemMakesItsToolActiveOnceTheModuleIsUp) {
  Open(1);
  const unsigned before = ActiveTool();
  for (const char* name : {"CommandAddNoteAnnot", "CommandAddPencilAnnot"}) {
    ASSERT_NE(Command(name), nullptr) << name;
    EXPECT_TRUE(Enabled(name)) << name;
    Run(name);
    EXPECT_EQ(ActiveTool(), before) << name << " without the review module";
  }
  ASSERT_EQ(ServiceProviderRegService("BLInitReview", "BLInitReview", "review-logic.so", "single", 0), 0);
  auto init = SP::GetServiceAs<InitService>("BLInitReview");
  ASSERT_TRUE(init);
  ASSERT_EQ(init->Init(), 0);
  Run("CommandAddPencilAnnot");
  EXPECT_EQ(ActiveTool(), SL::AtomOf("AddPencilAnnot"));
  Run("CommandAddNoteAnnot");
  EXPECT_EQ(ActiveTool(), SL::AtomOf("AddTextAnnot"));
  // Each shape item starts the shape tool with its kind, also when the
  // tool is already up with another kind.
  struct Kind {
    const char* name;
    const char* subtype;
  };
  // The subtype is that of the annotation a drag creates. Several kinds become a PolyLine and
  // three become a Line, so this table tells the families apart but not, say, a Star from a Brace.
  const Kind kinds[] = {{"Square", "Square"},     {"Circle", "Circle"},   {"IsoscelesTriangle", "PolyLine"},
                        {"BlockArrow", "PolyLine"}, {"Brace", "PolyLine"},  {"Multiply", "PolyLine"},
                        {"Explosion", "PolyLine"},  {"Star", "PolyLine"},   {"Line", "Line"},
                        {"Arrow", "Line"},          {"DoubleArrow", "Line"}};
  for (const Kind& k : kinds) {
    // Kept in a variable because the c_str() pointers below need the string to stay alive.
    const std::string name = std::string("CommandAddShape") + k.name;
    ASSERT_NE(Command(name.c_str()), nullptr) << name;
    Run(name.c_str());
    EXPECT_EQ(ActiveTool(), SL::AtomOf("AddShapeAnnot")) << name;
    // Taken before the drag and extended by one subtype, so the comparison requires exactly one
    // new annotation with the earlier ones unchanged. After two rounds the page holds Square and
    // Circle.
    auto want = Subtypes();
    want.push_back(k.subtype);
    Drag({100, 250}, {200, 150});
    EXPECT_EQ(Subtypes(), want) << name;
  }
  // Insert > Stamp's items hand over the stamp; without one nothing starts.
  ASSERT_NE(Command("CommandAddStampAnnot"), nullptr);
  // Makes a tool other than the shape or stamp tool active, so the check below shows that a stamp
  // command without a stamp left it in place.
  Run("CommandAddPencilAnnot");
  Run("CommandAddStampAnnot");
  EXPECT_EQ(ActiveTool(), SL::AtomOf("AddPencilAnnot")) << "no stamp given";
  // The value 0 is passed by address and is a real choice; only a null pointer means that no stamp
  // was given.
  uint32_t approved = 0;
  Run("CommandAddStampAnnot", &approved);
  EXPECT_EQ(ActiveTool(), SL::AtomOf("AddStampAnnot"));
  // The order matters: the window goes first, while the module its tools come from is still up,
  // then the module is shut down, its last reference here is dropped, and only then is the service
  // unregistered. The emptied controller also tells TearDown that nothing is left to close.
  controller->deinitialize();
  controller = {};
  EXPECT_EQ(init->DeInit(), 0);
  init.reset();
  ServiceProviderUnregService("BLInitReview", "BLInitReview", "review-logic.so", "single");
}

}  // namespace
