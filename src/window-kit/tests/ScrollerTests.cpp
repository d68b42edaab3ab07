// The document scroller's arithmetic and track presses, the view
// controller's scroller clicks, wheel steps and their notice, the scroll
// view's layout of its bars and the view-state store.
#include <gtest/gtest.h>

#include <Graphics/SystemPreferences.h>

#include <algorithm>
#include <filesystem>

#include "WindowKitTestSupport.h"
#include "pk/NotificationCenter.h"
#include "pk/Screen.h"
#include "pk/TestDriver.h"
#include "pk/UserDefaults.h"
#include "support-proxy/atom_of.h"
#include "ui/DocumentViewController.h"
#include "ui/PDFScroller.h"
#include "ui/ModuleKeepers.h"
#include "ui/ViewCommandState.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using wkt::Host;
using UI::PDFScroller;

// Sets the paging choice for one test and puts the default back after.
struct Paging {
  // The setting is process-wide, so the scope must end before a test that relies on the default
  // runs. The destructor writes false rather than the earlier value, so an inner Paging ends an
  // outer Paging(true) as well.
  explicit Paging(bool jump) { Graphics::SystemPreferences::Scroll::SetPagingBehavior(jump); }
  ~Paging() { Graphics::SystemPreferences::Scroll::SetPagingBehavior(false); }
};

// Range and knob size share the document's units. The proportion is knob / range and the value is
// position / (range - knob): for 1000, 250 and 375 that is 0.25 and 375 / 750 = 0.5. Reading the
// position back multiplies the value by the same travel, 0.5 * 750 = 375.
TEST(PDFScroller, UnitsProportionAndPosition) {
  auto s = PDFScroller::initWithFrame({{0, 0}, {15, 300}}, kBLScrollBarVertical);
  // A new scroller is hidden and takes no room.
  EXPECT_TRUE(s->IsHidden());
  EXPECT_FALSE(s->IsEnabled());
  EXPECT_EQ(s->width(), 0);
  EXPECT_EQ(s->part(), 0u);
  // Enabling the scroller also gives it its standard width; disabling it at the end of the test
  // takes the width back to 0.
  s->setState(true);
  EXPECT_TRUE(s->IsEnabled());
  EXPECT_EQ(s->width(), PDFScroller::scrollerWidth());

  struct Case {
    int32_t range, knob, position;
    double proportion, value;
    // What position() returns after the set. It differs from the position set when that lies
    // outside 0 to range - knob, or when there is no travel.
    int32_t readBack;
  };
  const Case cases[] = {
      {1000, 250, 375, 0.25, 0.5, 375},
      {2583, 500, 20, 500.0f / 2583.0f, 20.0f / 2083.0f, 20},
      {1000, 250, 750, 0.25, 1.0, 750},
      // Out of the travel: the platform value clamps.
      {1000, 250, 2000, 0.25, 1.0, 750},
      {1000, 250, -10, 0.25, 0.0, 0},
      // Nothing to travel: a whole knob at the start.
      {500, 500, 100, 1.0, 0.0, 0},
      {0, 0, 0, 1.0, 0.0, 0},
  };
  // One scroller runs through all rows, so each row sets all three inputs. The position comes last
  // because it is measured against the travel, which must already be this row's: 375 is half of
  // 1000 - 250 but would be another share of the row before.
  for (const Case& c : cases) {
    s->setRange(c.range);
    s->setKnobSize(c.knob);
    s->setPosition(c.position);
    // The float comparison allows a few units in the last place, which thirds-like quotients such
    // as 500 / 2583 need; the position read back must match exactly.
    EXPECT_FLOAT_EQ(s->KnobProportion(), c.proportion) << c.range << "/" << c.knob;
    EXPECT_FLOAT_EQ(s->ScrollValue(), c.value) << c.position;
    EXPECT_EQ(s->position(), c.readBack) << c.position;
    EXPECT_EQ(s->range(), c.range);
  }
  s->setState(false);
  EXPECT_EQ(s->width(), 0);
}

// A window with one scroller of each kind; the vertical one is flipped, so
// a press at scroller y lies at window y = height - y.
struct ScrollerWindow {
  // Side of the square window and length of both bars, so a coordinate along the horizontal bar is
  // also the window's x.
  static constexpr double kLength = 300;
  ScrollerWindow() {
    window = pk::Window::Create({{100, 100}, {kLength, kLength}});
    vertical = PDFScroller::initWithFrame({{kLength - 15, 0}, {15, kLength}}, kBLScrollBarVertical);
    horizontal = PDFScroller::initWithFrame({{0, 0}, {kLength, 15}}, kBLScrollBarHorizontal);
    // Both bars get a range of 10000 and a knob of 1000, which makes the proportion 0.1 and the
    // travel 9000. The expected positions in the press test are worked out from these numbers.
    for (PDFScroller* s : {vertical.get(), horizontal.get()}) {
      window->ContentView()->AddSubview(s);
      s->setState(true);
      s->setRange(10000);
      s->setKnobSize(1000);
    }
    // The window is on screen and its pending work is done before a test sends mouse events to it.
    window->MakeKeyAndOrderFront();
    pk::test::RunUntilIdle();
  }
  ~ScrollerWindow() {
    window->Close();
    pk::test::RunUntilIdle();
  }
  // Members are destroyed in reverse order, so the two scroller references are dropped before the
  // window's.
  ui::Ref<pk::Window> window;
  ui::Ref<PDFScroller> vertical, horizontal;
};

// The horizontal bar moves its knob on a track press under either choice, the vertical one only
// when jumping is on. The part that was hit is recorded in both cases, which lets an owner act on
// a press that left the knob where it was.
TEST(PDFScroller, APressInTheTrackMovesTheKnobOnlyWhereTheChoiceSaysSo) {
  ScrollerWindow sw;
  // Knob: 10 % of 300 = 30 points; at 0 it spans 0..30, the rest is the
  // increment page.
  struct Case {
    bool jump;
    bool vertical;
    int32_t from;
    double along;  // the press's coordinate along the bar
    // Part hit by the press: 1 is the track before the knob, 2 the knob, 3 the track after it.
    unsigned part;
    int32_t to;
  };
  // A new value times the travel of 9000 gives the expected position. A press at 100 from the
  // start gives 0.1 and so 900. From 4500 the value is 0.5 and the knob starts at 0.5 * (300 - 30)
  // = 135, so a press at 35 gives 0.5 - 100 / 1000 = 0.4 and 3600. That knob spans 135 to 165, so
  // 150 hits it.
  const Case cases[] = {
      // value + (c - k) / knob size: 0 + (100 - 0) / 1000.
      {false, false, 0, 100, 3, 900},
      {false, true, 0, 100, 3, 0},
      {true, true, 0, 100, 3, 900},
      // Knob at 0.5 starts at 135: value - (k - c) / knob size.
      {true, true, 4500, 35, 1, 3600},
      {false, true, 4500, 35, 1, 4500},
      {false, false, 4500, 35, 1, 3600},
      // The knob itself moves nothing.
      {true, true, 4500, 150, 2, 4500},
  };
  for (const Case& c : cases) {
    // Scoped to the loop body, so each row starts from the default choice again.
    Paging paging(c.jump);
    PDFScroller* s = c.vertical ? sw.vertical.get() : sw.horizontal.get();
    // The rows share the two scrollers, so the knob has to be put at its starting place before
    // each press.
    s->setPosition(c.from);
    // Window y grows upward while the vertical bar counts downward: 100 along the bar is window y
    // 300 - 100 = 200. The 7 puts the press near the middle of the 15-point width.
    const pk::Point at = c.vertical ? pk::Point{ScrollerWindow::kLength - 7, ScrollerWindow::kLength - c.along}
                                    : pk::Point{c.along, 7};
    pk::test::MouseDown(sw.window.get(), at);
    pk::test::MouseUp(sw.window.get(), at);
    // Checked after the button is released: the part hit stays readable once the press is over.
    EXPECT_EQ(s->part(), c.part) << c.vertical << " " << c.along;
    EXPECT_EQ(s->position(), c.to) << c.jump << " " << c.vertical << " " << c.along;
  }
}

TEST(PDFScroller, ThePlatformKitHandsOverThePagingDefault) {
  const std::string folder = wkt::WorkFolder() + "/paging-defaults";
  std::filesystem::create_directories(folder);
  // The defaults live in a file in the test's own work folder, so the key set here does not touch
  // other settings.
  pk::UserDefaults defaults(folder, "defaults.json");
  defaults.SetBool(pk::kScrollerPagingBehaviorDefault, true);
  pk::HandScrollerPagingBehavior(defaults);
  EXPECT_TRUE(Graphics::SystemPreferences::Scroll::GetPagingBehavior());
  // With the key gone, the second hand-over must write false over the true from the first one. It
  // also leaves the process-wide choice at its default for later tests.
  defaults.Remove(pk::kScrollerPagingBehaviorDefault);
  pk::HandScrollerPagingBehavior(defaults);
  EXPECT_FALSE(Graphics::SystemPreferences::Scroll::GetPagingBehavior());
}

// Opens a one-page document of w by h at zoom 1 and lets the host settle, so bars and frames are
// final on return. The open is checked with EXPECT because ASSERT needs a function returning void;
// a failed open is reported and the test goes on. The layout tests count on the default 600 by 500
// size.
std::unique_ptr<Host> OpenAtActualSize(const std::string& name, double w, double h, pk::Size size = {600, 500}) {
  auto host = std::make_unique<Host>(size);
  EXPECT_EQ(host->render->OpenDocumentSync(wkt::WriteFile(name, wkt::ColourPdf(w, h, 1, 1, 1))), 0);
  host->render->SetZoom(1.0f, nullptr);
  host->Settle();
  return host;
}

TEST(DocumentScrollViewLayout, TheBarsFollowTheDocumentViewAndShapeTheContent) {
  // The bar thickness is asked for, not written as a number, so the expected frames follow it. If
  // g were 15, the vertical bar beside a horizontal one would be 585,24,15,476.
  const double g = PDFScroller::scrollerWidth();
  // Frames are compared as text, so a failure prints all four numbers at once. The casts cut off
  // fractions, and rect() below cuts the expected values in the same way.
  auto frame = [](pk::View* v) {
    const pk::Rect f = v->Frame();
    return std::to_string(int(f.origin.x)) + "," + std::to_string(int(f.origin.y)) + "," +
           std::to_string(int(f.size.width)) + "," + std::to_string(int(f.size.height));
  };
  auto rect = [](double x, double y, double w, double h) {
    return std::to_string(int(x)) + "," + std::to_string(int(y)) + "," + std::to_string(int(w)) + "," +
           std::to_string(int(h));
  };
  {
    // Both bars: the horizontal one 9 points above the bottom edge.
    auto host = OpenAtActualSize("big.pdf", 3000, 3000);
    UI::PDFDocumentScrollView* v = host->scroll.get();
    ASSERT_FALSE(v->verticalScroller()->IsHidden());
    ASSERT_FALSE(v->horizontalScroller()->IsHidden());
    // The vertical bar starts on top of the horizontal one, at g + 9, and its height takes off the
    // same amount, so its upper end still meets the view's top edge at 500.
    EXPECT_EQ(frame(v->verticalScroller()), rect(600 - g, g + 9, g, 500 - g - 9));
    EXPECT_EQ(frame(v->horizontalScroller()), rect(0, 9, 600 - g, g));
    EXPECT_EQ(frame(v->DrawView()), rect(0, g + 9, 600 - g, 500 - g - 9));
    // The document view measures the content it is given.
    SLSizeI size{0, 0};
    host->render->GetDocumentViewWeak()->GetViewSize(&size);
    EXPECT_EQ(size.width, int(600 - g));
    EXPECT_EQ(size.height, int(500 - g - 9));
  }
  {
    // A tall page: the vertical bar alone runs the full height.
    auto host = OpenAtActualSize("tall.pdf", 300, 3000);
    UI::PDFDocumentScrollView* v = host->scroll.get();
    ASSERT_TRUE(v->horizontalScroller()->IsHidden());
    // With no horizontal bar the 9-point strip below is not reserved either: bar and content both
    // start at 0.
    EXPECT_EQ(frame(v->verticalScroller()), rect(600 - g, 0, g, 500));
    EXPECT_EQ(frame(v->DrawView()), rect(0, 0, 600 - g, 500));
  }
  {
    // A wide page: the horizontal bar alone is as wide as the view.
    auto host = OpenAtActualSize("wide.pdf", 3000, 200);
    UI::PDFDocumentScrollView* v = host->scroll.get();
    ASSERT_TRUE(v->verticalScroller()->IsHidden());
    EXPECT_EQ(frame(v->horizontalScroller()), rect(0, 9, 600, g));
    // Without a vertical bar the content gets the full width, but the bar and the 9 points under
    // it still come off the height.
    EXPECT_EQ(frame(v->DrawView()), rect(0, g + 9, 600, 500 - g - 9));
  }
}

// Between enter and leave the scroll view holds back new scroll values from its bars; leaving
// applies the latest ones. The calls must be paired, or the bars keep showing the old document
// size.
TEST(DocumentScrollViewLayout, ACachedScopeAppliesTheScrollValuesOnceAtItsEnd) {
  auto host = OpenAtActualSize("tall.pdf", 300, 3000);
  PDFScroller* bar = host->scroll->verticalScroller();
  const int32_t before = bar->range();
  ASSERT_GT(before, 0);
  host->scroll->enterCachedScrollDataScope();
  host->render->SetZoom(2.0f, nullptr);
  // Running the queue inside the scope shows that work posted by the zoom does not reach the bar
  // either.
  pk::test::RunUntilIdle();
  EXPECT_EQ(bar->range(), before);
  host->scroll->leavCachedScrollDataScope();
  // GetBar gives the scroll view's own data and range() what the scroller shows; after the scope
  // the two must agree. Doubling the zoom makes the page taller, so the range must also have
  // grown.
  EXPECT_EQ(bar->range(), host->scroll->GetBar(kBLScrollBarVertical).range);
  EXPECT_GT(bar->range(), before);
  EXPECT_FALSE(bar->IsHidden());
}

// Records the notices of wheel steps.
struct WheelNotices {
  // The observer captures this, so the object must stay where it was built; the destructor takes
  // the observer out before the list it writes to is destroyed.
  WheelNotices() {
    token = pk::NotificationCenter::Default().AddObserver(UI::kPDFViewOnWheelScrolled, nullptr,
                                                           [this](const pk::Notification& n) {
                                                             const pk::Dictionary* d = n.UserInfo();
                                                             // In a lambda a failed ASSERT leaves only the
                                                             // lambda, so a notice without data is reported and
                                                             // not recorded.
                                                             ASSERT_NE(d, nullptr);
                                                             // A missing key is recorded as -1, which matches
                                                             // none of the deltas the tests expect and so shows
                                                             // up as a failure.
                                                             seen.push_back({d->Number("deltaX").value_or(-1),
                                                                             d->Number("deltaY").value_or(-1),
                                                                             d->Number("position").value_or(-1)});
                                                           });
  }
  ~WheelNotices() { pk::NotificationCenter::Default().RemoveObserver(token); }
  struct Seen {
    double dx, dy, position;
  };
  std::vector<Seen> seen;
  pk::NotificationCenter::Token token = 0;
};

// Deltas and positions have opposite signs: a step of -20 takes the position from 0 to 20. The
// notice is sent once per step, with the scroller's position after it.
TEST(DocumentViewControllerWheel, StepsRequestPositionsAndAnnounceThem) {
  auto host = OpenAtActualSize("tall.pdf", 300, 3000);
  PDFScroller* bar = host->scroll->verticalScroller();
  WheelNotices notices;
  // Down one notch: 20 points on.
  pk::test::Wheel(host->window.get(), {300, 250}, 0, -120);
  pk::test::RunUntilIdle();
  EXPECT_EQ(host->scroll->GetBar(kBLScrollBarVertical).position, 20);
  ASSERT_EQ(notices.seen.size(), 1u);
  EXPECT_EQ(notices.seen[0].dx, 0);
  EXPECT_EQ(notices.seen[0].dy, -20);
  EXPECT_EQ(notices.seen[0].position, bar->position());
  // At the end a step on asks nothing, and the notice carries the
  // position unchanged.
  host->render->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToEnd, 0);
  pk::test::RunUntilIdle();
  const int32_t end = host->scroll->GetBar(kBLScrollBarVertical).position;
  // A step longer than the whole range, taken from the end, would go past it whatever the page
  // size. The position must stay, yet a second notice is still sent.
  host->controller->OnWheelScrolled(0, -(bar->range() + 1));
  EXPECT_EQ(host->scroll->GetBar(kBLScrollBarVertical).position, end);
  ASSERT_EQ(notices.seen.size(), 2u);
  EXPECT_EQ(notices.seen[1].position, bar->position());
  // Without a document nothing is asked or announced.
  host->render->CloseDocument(false);
  host->controller->OnWheelScrolled(0, -20);
  EXPECT_EQ(notices.seen.size(), 2u);
}

TEST(DocumentViewControllerWheel, AVerticalStepWithoutAVerticalBarGoesToTheHorizontalOne) {
  auto host = OpenAtActualSize("wide.pdf", 3000, 200);
  ASSERT_TRUE(host->scroll->verticalScroller()->IsHidden());
  WheelNotices notices;
  const int32_t before = host->scroll->GetBar(kBLScrollBarHorizontal).position;
  // Only the horizontal delta takes effect here: -30 moves that bar on by 30. The -20 has no bar
  // to move, and the notice reports it as 0.
  host->controller->OnWheelScrolled(-30, -20);
  EXPECT_EQ(host->scroll->GetBar(kBLScrollBarHorizontal).position, before + 30);
  ASSERT_EQ(notices.seen.size(), 1u);
  EXPECT_EQ(notices.seen[0].dx, -30);
  EXPECT_EQ(notices.seen[0].dy, 0);
  // Only a vertical step, and no vertical bar: nothing.
  host->controller->OnWheelScrolled(0, -20);
  EXPECT_EQ(notices.seen.size(), 1u);
}

// The same press ends in two ways. With paging the knob does not follow the press and the
// controller moves the document by a page; with jumping the scroller moves its knob first and the
// controller takes the document to that position.
TEST(DocumentViewControllerScrollers, APagePressPagesOrJumpsAsThePreferenceSays) {
  auto host = OpenAtActualSize("tall.pdf", 300, 3000);
  PDFScroller* bar = host->scroll->verticalScroller();
  // The frame's y counts up from the bottom while the bar runs down, so 40 points above its lower
  // edge is about 460 along a 500-point bar, well past a knob at the start.
  const pk::Rect f = bar->Frame();
  // Low in the bar: the increment page below the knob at the start.
  const pk::Point press{f.origin.x + f.size.width / 2, f.origin.y + 40};
  auto position = [&] { return host->scroll->GetBar(kBLScrollBarVertical).position; };
  // What one page forward gives from the start.
  host->render->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0);
  // The page step is measured through the same scroll call and not written as a number, so the
  // test holds for any page size; the view then goes back to the start.
  const int32_t onePage = position();
  host->render->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToStart, 0);
  ASSERT_GT(onePage, 0);
  {
    Paging paging(false);
    pk::test::Click(host->window.get(), press);
    EXPECT_EQ(bar->part(), 3u);
    EXPECT_EQ(position(), onePage);
  }
  host->render->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToStart, 0);
  {
    Paging paging(true);
    pk::test::MouseDown(host->window.get(), press);
    // The knob jumped toward the press; the document view went there.
    const int32_t jumped = bar->position();
    EXPECT_GT(jumped, 0);
    // Without this check a press that merely paged would pass as a jump.
    EXPECT_NE(jumped, onePage);
    // Read while the button is still down, so the document must follow the press itself and not
    // wait for the release.
    EXPECT_EQ(position(), jumped);
    pk::test::MouseUp(host->window.get(), press);
  }
}

// A command manager that records which classes it is asked for.
class RecordingCommand : public UI::CommandMac {
 public:
  // The atom is fixed at creation and is what RecordingManager compares when it looks a command
  // up. Of the interface only the view-state mode is kept; the other methods do nothing or return
  // fixed values.
  explicit RecordingCommand(uint32_t atom) : atom(atom) {}
  void InitializeWithContext(const UI::CommandInitializeContext*, UI::CommandManagerMac*) override {}
  void Initialize() override {}
  void Deinitialize() override {}
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override { return {}; }
  void OnCommandExecutingFinished(UI::CommandMac*) override {}
  void NotifySubscribersOnStateChange(ui::Object*) override {}
  void NotifySubscribersOnViewStateChange(ui::Object*) override {}
  bool IsOnOff() const override { return false; }
  UI::CommandManagerMac* GetParentCommandManager() const override { return nullptr; }
  ui::NotificationCenter* GetNotificationCenter() const override { return nullptr; }
  bool IsEnabled() const override { return true; }
  void SetIsEnabled(bool) override {}
  bool IsDominating() const override { return false; }
  void SetIsDominating(bool) override {}
  int32_t GetViewStateMode() const override { return mode; }
  void SetViewStateMode(int32_t m) override { mode = m; }
  ui::Ref<UI::CommandMac> Copy() const override { return {}; }
  uint32_t atom;
  // Starts as normal, so any other mode found later was set by the code under test.
  int32_t mode = UI::kViewStateNormal;
};

// Keeps lookups and executions in separate lists, because the view-state store looks commands up
// while the default-layout functions execute them. AddCommand does nothing here; tests put their
// commands straight into the list.
class RecordingManager : public UI::CommandManagerMac {
 public:
  void InitializeWithContext(const UI::CommandInitializeContext*) override {}
  ui::Ref<ui::Object> ExecuteCommandByClassName(uint32_t atom, void*) override {
    // The invalid atom is not recorded, so a list stays empty both when nothing is called and when
    // a call names no command.
    if (atom != UI::kInvalidCommandAtom) executed.push_back(atom);
    return {};
  }
  ui::Ref<ui::Object> ExecuteCommand(UI::CommandMac*, void*) override { return {}; }
  void NotifyCommandsOnFinishExecuting(UI::CommandMac*) override {}
  void ReinitializeAllCommands() override {}
  void ReleaseAllCommands() override {}
  void AddCommand(UI::CommandMac*, uint32_t) override {}
  bool AddObserver(ui::Object*, uint32_t) override { return false; }
  bool RemoveObserver(ui::Object*, uint32_t) override { return false; }
  // Notes the atom before searching, so failed lookups count too. The pointer returned is
  // borrowed: the commands list keeps the reference.
  UI::CommandMac* CommandByClassName(uint32_t atom) override {
    asked.push_back(atom);
    for (auto& c : commands)
      if (c->atom == atom) return c.get();
    return nullptr;
  }
  std::vector<uint32_t> asked;
  std::vector<uint32_t> executed;
  std::vector<ui::Ref<RecordingCommand>> commands;
};

TEST(ViewStateStore, TheWindowsThreeCommandsGetTheModeInAtomOrder) {
  auto manager = ui::Ref<RecordingManager>::Adopt(new RecordingManager());
  const uint32_t saveAs = SL::AtomOf("CommandSaveAsDocument");
  const uint32_t review = SL::AtomOf("CommandShowHideReviewPanel");
  const uint32_t search = SL::AtomOf("CommandShowHideSearchPanel");
  // Two of the three commands the store asks for are left out, so the update also has to cope with
  // null results.
  manager->commands.push_back(ui::Ref<RecordingCommand>::Adopt(new RecordingCommand(saveAs)));
  manager->commands.push_back(ui::Ref<RecordingCommand>::Adopt(new RecordingCommand(SL::AtomOf("CommandSaveDocument"))));
  UI::_PDViewStateStore store(UI::kViewStateNormal);
  EXPECT_EQ(store.GetMode(), UI::kViewStateNormal);
  constexpr UI::ViewStateMode kRestricted = 2;
  store.SetMode(kRestricted);
  store.Update(manager.get());
  std::vector<uint32_t> expected{saveAs, review, search};
  // Atom values are not known in advance, so the expected list is sorted here. Comparing whole
  // lists also catches an extra or repeated lookup.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(manager->asked, expected);
  EXPECT_EQ(manager->commands[0]->GetViewStateMode(), kRestricted);
  // A command outside the set keeps its mode.
  EXPECT_EQ(manager->commands[1]->GetViewStateMode(), UI::kViewStateNormal);
  // No window manager: nothing of the window's set is asked.
  manager->asked.clear();
  store.Update(nullptr);
  EXPECT_TRUE(manager->asked.empty());
}

// Given the global manager itself, the store sets the global command's mode
// and leaves a window command that the global manager happens to hold.
TEST(ViewStateStore, TheGlobalManagerGetsOnlyTheGlobalSet) {
  UI::CommandManagerMac* global = UI::GetGlobalCommandManager();
  ASSERT_NE(global, nullptr) << "the command set is not loaded";
  const uint32_t online = SL::AtomOf("CommandOnlineServicesShowSaveWnd");
  const uint32_t saveAs = SL::AtomOf("CommandSaveAsDocument");
  // The commands now under these atoms are held by references, so they outlive being replaced and
  // can be put back at the end of the test.
  const ui::Ref<UI::CommandMac> oldOnline(global->CommandByClassName(online));
  const ui::Ref<UI::CommandMac> oldSaveAs(global->CommandByClassName(saveAs));
  auto onlineCommand = ui::Ref<RecordingCommand>::Adopt(new RecordingCommand(online));
  auto saveAsCommand = ui::Ref<RecordingCommand>::Adopt(new RecordingCommand(saveAs));
  global->AddCommand(onlineCommand.get(), online);
  global->AddCommand(saveAsCommand.get(), saveAs);

  constexpr UI::ViewStateMode kRestricted = 2;
  UI::_PDViewStateStore store(kRestricted);
  store.Update(global);
  EXPECT_EQ(onlineCommand->GetViewStateMode(), kRestricted);
  EXPECT_EQ(saveAsCommand->GetViewStateMode(), UI::kViewStateNormal);
  // A window's manager: the global command gets the mode as well.
  onlineCommand->SetViewStateMode(UI::kViewStateNormal);
  auto window = ui::Ref<RecordingManager>::Adopt(new RecordingManager());
  // An update with a window's manager serves two managers: the window's set is looked up in the
  // one passed in, the global command in the global one.
  store.Update(window.get());
  EXPECT_EQ(onlineCommand->GetViewStateMode(), kRestricted);
  EXPECT_FALSE(window->asked.empty());

  // Null when nothing was registered under the atom before; then there is nothing to put back.
  if (oldOnline) global->AddCommand(oldOnline.get(), online);
  if (oldSaveAs) global->AddCommand(oldSaveAs.get(), saveAs);
}

// Closing resets the mode to normal and hides the scroll view. A second close reports a nonzero
// result since nothing is open, and the view must stay hidden; opening again shows it.
TEST(ViewStateStore, ClosingThroughTheControllerRestoresTheNormalMode) {
  auto host = OpenAtActualSize("tall.pdf", 300, 3000);
  host->controller->setViewStateMode(2);
  EXPECT_EQ(host->controller->getViewStateMode(), 2);
  EXPECT_EQ(host->controller->closeDocumentSync(), 0);
  EXPECT_EQ(host->controller->getViewStateMode(), UI::kViewStateNormal);
  // Both bars and the view are hidden, also when nothing was open.
  EXPECT_TRUE(host->scroll->verticalScroller()->IsHidden());
  EXPECT_TRUE(host->scroll->IsHidden());
  EXPECT_NE(host->controller->closeDocumentSync(), 0);
  EXPECT_TRUE(host->scroll->IsHidden());
  // An open through the controller shows the view with the bars the
  // document view asks for.
  EXPECT_EQ(host->controller->openDocumentSync(wkt::WriteFile("tall.pdf", wkt::ColourPdf(300, 3000, 1, 1, 1))), 0);
  EXPECT_FALSE(host->scroll->IsHidden());
  EXPECT_TRUE(host->scroll->horizontalScroller()->IsHidden());
}

// A main window of the application's store: its manager and whether it
// shows a document.
struct FixtureWindow : UI::MainWindowControllerProtocol {
  UI::CommandManagerMac* getCommandManager() const override { return manager.get(); }
  bool isDocumentLoaded() const override { return loaded; }
  ui::Ref<RecordingManager> manager = ui::Ref<RecordingManager>::Adopt(new RecordingManager());
  bool loaded = false;
};

// Stores plain pointers: the windows belong to the test and must outlive the store's use.
struct FixtureStore : UI::MainWindowStoreProtocol {
  size_t windowCount() const override { return windows.size(); }
  std::vector<uint32_t> windowIdStore() const override {
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < windows.size(); ++i) ids.push_back(uint32_t(i) + kFirstId);
    return ids;
  }
  UI::MainWindowControllerProtocol* windowControllerById(uint32_t id) const override {
    // The lower bound is tested first because the subtraction is unsigned: id 3 would wrap to a
    // huge number. With three windows the ids 7 to 9 are found and 10 gives null.
    return id >= kFirstId && id - kFirstId < windows.size() ? windows[id - kFirstId] : nullptr;
  }
  // Ids start above zero so that code mixing up an id with an index finds the wrong window or
  // none.
  static constexpr uint32_t kFirstId = 7;
  std::vector<UI::MainWindowControllerProtocol*> windows;
};

// The extra parentheses make decltype(auto) return a reference. Without them the function would
// return a copy, and LayoutSetting's writes would not reach the shared options.
decltype(auto) Layout() { return (__TypeSettingOptions::Instance()->Layout); }

// A stored layout setting for one test, then back.
struct LayoutSetting {
  // The old values are read in the initialiser list, before the body overwrites them.
  LayoutSetting(int64_t viewState, int64_t pageView)
      : oldView(Layout().ViewState.Value()), oldPage(Layout().PageView.Value()) {
    Layout().ViewState.Value(viewState);
    Layout().PageView.Value(pageView);
  }
  ~LayoutSetting() {
    Layout().ViewState.Value(oldView);
    Layout().PageView.Value(oldPage);
  }
  int64_t oldView, oldPage;
};

TEST(ViewCommandState, LayoutsAndFitsMapToTheirCommandsAndTheRestToNothing) {
  struct Case {
    int64_t state;
    bool flip;
    const char* command;  // null: the invalid atom
  };
  // The flag matters only for state 4, which has a command when it is true and none when it is
  // false. States outside 0 to 4 give the invalid atom with either flag.
  const Case layouts[] = {{0, false, "CommandSetSingleDocumentView"},
                          {1, false, "CommandSetFacingDocumentView"},
                          {2, false, "CommandSetContinuousDocumentView"},
                          {3, true, "CommandSetFacingContinuousDocumentView"},
                          {4, true, "CommandSet3DFlipperDocumentView"},
                          {4, false, nullptr},
                          {5, true, nullptr},
                          {-1, true, nullptr}};
  for (const Case& c : layouts)
    EXPECT_EQ(UI::_DocViewStateCommandAtom(c.state, c.flip), c.command ? SL::AtomOf(c.command) : UI::kInvalidCommandAtom)
        << c.state << " " << c.flip;
  // 4294967296 is 2 to the 32nd: cut to 32 bits it would become 0 and pass for the actual-size
  // state, so the whole 64-bit value has to be compared.
  const Case fits[] = {{0, false, "CommandSetActualSizePageView"},
                       {1, false, "CommandSetFitPageView"},
                       {2, false, "CommandSetFitWidthPageView"},
                       {3, false, nullptr},
                       {4294967296, false, nullptr}};
  for (const Case& c : fits)
    EXPECT_EQ(UI::_PageViewStateCommandAtom(c.state), c.command ? SL::AtomOf(c.command) : UI::kInvalidCommandAtom)
        << c.state;
}

TEST(ViewCommandState, OnlyWindowsWithoutADocumentRunTheDefaults) {
  FixtureWindow empty, showing, other;
  showing.loaded = true;
  FixtureStore store;
  // The store is registered by pointer, so it must be unregistered before this local goes out of
  // scope.
  UI::SetMainWindowStore(&store);
  // No window yet: nothing runs anywhere.
  UI::_UpdateAllWindowViewCmdState(SL::AtomOf("CommandSetFitPageView"));
  store.windows = {&empty, &showing, &other};
  UI::_UpdateAllWindowViewCmdState(UI::kInvalidCommandAtom);
  EXPECT_TRUE(empty.manager->executed.empty());

  {
    // Layout 4 needs the flip command, while page view 1 maps to the fit-page command, so one
    // default runs nothing and the other runs for the window without a document.
    const LayoutSetting setting(4, 1);
    // No 3D flip command registered here: the layout default runs nothing.
    ASSERT_FALSE(UI::IsCommandClassRegistred(SL::AtomOf("CommandSet3DFlipperDocumentView")));
    UI::_UpdateDocViewCmdStateDefault(&empty);
    EXPECT_TRUE(empty.manager->executed.empty());
    UI::_UpdatePageViewCmdStateDefault(&empty);
    UI::_UpdatePageViewCmdStateDefault(&showing);
    EXPECT_EQ(empty.manager->executed, std::vector<uint32_t>{SL::AtomOf("CommandSetFitPageView")});
    EXPECT_TRUE(showing.manager->executed.empty());
  }
  {
    const LayoutSetting setting(3, 0);
    // The executed list keeps call order: layout 3 gives the facing continuous command first, then
    // the zoom default adds its own.
    UI::_UpdateDocViewCmdStateDefault(&other);
    UI::_UpdateDocZoomCmdStateDefault(&other);
    EXPECT_EQ(other.manager->executed,
              (std::vector<uint32_t>{SL::AtomOf("CommandSetFacingContinuousDocumentView"), SL::AtomOf("CommandDocumentZoomed")}));
  }
  // Cleared so that the lists checked next hold just what the update of all windows ran.
  for (FixtureWindow* w : {&empty, &showing, &other}) w->manager->executed.clear();
  UI::_UpdateAllWindowViewCmdState(SL::AtomOf("CommandSetFitWidthPageView"));
  EXPECT_EQ(empty.manager->executed, std::vector<uint32_t>{SL::AtomOf("CommandSetFitWidthPageView")});
  EXPECT_EQ(other.manager->executed, std::vector<uint32_t>{SL::AtomOf("CommandSetFitWidthPageView")});
  EXPECT_TRUE(showing.manager->executed.empty());
  // A null window must be accepted and run nothing.
  UI::_UpdateViewCmdState(SL::AtomOf("CommandSetFitWidthPageView"), nullptr);
  UI::SetMainWindowStore(nullptr);
  UI::_UpdateAllWindowViewCmdState(SL::AtomOf("CommandSetFitWidthPageView"));
  // Still the one entry from the earlier update: with no store registered the windows are not
  // reached, although the local store still lists them.
  EXPECT_EQ(empty.manager->executed.size(), 1u);
}

}  // namespace
