// The document scroll view: platform events reaching a recording tool as
// the document view's input events, the wheel, the zoom keys, and the file
// watch of an open document.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "WindowKitTestSupport.h"
#include "ui/MainWindowController.h"
#include "bl/BLInputService.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "service-common/ServiceProviderClient.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "support-proxy/atoms.h"

namespace {

using wkt::Host;

// xkb keycodes (evdev + 8) of the keys the tests press.
constexpr uint32_t kXkbA = 38, kXkbC = 54, kXkbReturn = 36, kXkbBackspace = 22, kXkbPageDown = 117,
                   kXkbEscape = 9, kXkbEqual = 21, kXkbMinus = 20, kXkb0 = 19;
constexpr uint32_t kActivate = 9, kDeactivate = 10;

struct Recorded {
  uint32_t type, button;
  int32_t x, y;
  uint32_t flags;
};

// Records every event and leaves it to the tools below, or with `take`
// keeps it from them.
class RecordingTool : public SOImpl::CppBLInputHandlerBase<RecordingTool> {
 public:
  std::vector<Recorded>* out = nullptr;
  bool take = false;
  int32_t Initialize(BLDocumentView*, void*) { return 0; }
  int32_t Terminate() { return 0; }
  int32_t GetToolName(unsigned* name) {
    SLGetAtomFromString("Recorder", name);
    return 0;
  }
  int32_t IsFinished(bool* finished) {
    *finished = false;
    return 0;
  }
  int32_t HandleEvent(const BLInputEvent* e, bool* handled) {
    if (out) out->push_back({e->type, e->button, e->x, e->y, e->flags});
    *handled = take;
    return 0;
  }
  int32_t Removed(bool*) { return 1; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return 1; }
  int32_t RestoreSelection() { return 0; }
};

struct Recording {
  explicit Recording(Host& host) {
    tool = RecordingTool::CreateInstance();
    static_cast<RecordingTool*>(tool.get())->out = &events;
    uint32_t atom = 0;
    SLGetAtomFromString("Recorder", &atom);
    host.render->GetDocumentViewWeak()->PushInputHandler(atom, static_cast<BLInputHandler*>(tool.get()));
  }
  std::vector<Recorded> events;
  SODetails::BasicServiceObjectPtr<ServiceObject> tool;
};

std::string Describe(const std::vector<Recorded>& events) {
  std::string s;
  for (const Recorded& e : events)
    s += std::to_string(e.type) + ":" + std::to_string(e.button) + ":" + std::to_string(e.x) + ":" +
         std::to_string(e.y) + ":" + std::to_string(e.flags) + " ";
  return s;
}

std::unique_ptr<Host> OpenHost(const std::string& file, pk::Size size = {600, 500}) {
  auto host = std::make_unique<Host>(size);
  EXPECT_EQ(host->render->OpenDocumentSync(file), 0);
  host->Settle();
  return host;
}

TEST(ScrollViewEvents, PointerEventsCarryButtonsFlagsAndTopLeftPoints) {
  auto host = OpenHost(wkt::kSecurityFixtures + "base.pdf");
  Recording rec(*host);
  // A press on text would hand the events on to the text-copy tool, pushed
  // above the recorder.
  static_cast<RecordingTool*>(rec.tool.get())->take = true;
  pk::Window* w = host->window.get();
  // Window points have their origin at the bottom left; the view's events
  // at the top left.
  pk::test::MouseDown(w, {100, 400});
  pk::test::MouseUp(w, {100, 400});
  pk::test::MouseDown(w, {100, 400});
  pk::test::MouseUp(w, {100, 400});
  // The pointer moves there first: a move event, with no button held.
  pk::test::MouseMove(w, {30, 50});
  pk::test::MouseDown(w, {30, 50}, 1, pk::kShiftKeyMask);
  pk::test::MouseUp(w, {30, 50}, 1);
  pk::test::RunUntilIdle();
  const std::string expected = std::to_string(kActivate) +
                               ":0:0:0:0 1:0:100:100:1 2:0:100:100:0 4:0:100:100:1 2:0:100:100:0 "
                               "3:0:30:450:0 1:1:30:450:6 2:1:30:450:0 ";
  EXPECT_EQ(Describe(rec.events), expected);
}

TEST(ScrollViewEvents, KeysFollowTheTable) {
  auto host = OpenHost(wkt::kSecurityFixtures + "base.pdf");
  Recording rec(*host);
  pk::Window* w = host->window.get();
  pk::test::PressKey(w, "us", kXkbA);
  rec.events.erase(rec.events.begin());  // the activation
  auto downs = [&] {
    std::string s;
    for (const Recorded& e : rec.events)
      if (e.type != 7) s += std::to_string(e.type) + ":" + std::to_string(e.button) + ":" + std::to_string(e.x) + " ";
    rec.events.clear();
    return s;
  };
  EXPECT_EQ(downs(), "8:97:0 ");
  pk::test::PressKey(w, "us", kXkbA, pk::kShiftKeyMask);
  EXPECT_EQ(downs(), "8:65:4 ");
  pk::test::PressKey(w, "us", kXkbReturn);
  EXPECT_EQ(downs(), "6:36:0 8:13:0 ");
  pk::test::PressKey(w, "us", kXkbEscape);
  EXPECT_EQ(downs(), "6:53:0 8:27:0 ");
  pk::test::PressKey(w, "us", kXkbBackspace);
  EXPECT_EQ(downs(), "6:51:0 ");
  pk::test::PressKey(w, "us", kXkbPageDown);
  EXPECT_EQ(downs(), "6:121:0 ");
  // Ctrl+C is the menus' (a key equivalent), never the view's.
  pk::test::PressKey(w, "us", kXkbC, pk::kCommandKeyMask);
  EXPECT_EQ(downs(), "");
  // So is Ctrl+Super+A, though the A key's code is that of a key-less event.
  pk::test::PressKey(w, "us", kXkbA, pk::kCommandKeyMask | pk::kControlKeyMask);
  EXPECT_EQ(downs(), "");
  // Committed text arrives one character at a time.
  pk::test::CommitText(w, u"日本");
  EXPECT_EQ(downs(), "8:26085:0 8:26412:0 ");
}

TEST(ScrollViewEvents, AFieldWithTheFocusKeepsTheKeysAndGivingItBackActivates) {
  auto host = OpenHost(wkt::kSecurityFixtures + "base.pdf");
  Recording rec(*host);
  pk::Window* w = host->window.get();
  pk::test::PressKey(w, "us", kXkbA);
  auto field = ui::Ref<pk::TextField>::Adopt(new pk::TextField({{10, 10}, {100, 22}}));
  host->scroll->AddSubview(field.get());
  ASSERT_TRUE(w->MakeFirstResponder(field.get()));
  rec.events.clear();
  pk::test::PressKey(w, "us", kXkbA);
  ASSERT_FALSE(rec.events.empty());
  EXPECT_EQ(rec.events[0].type, kDeactivate);
  EXPECT_EQ(rec.events.size(), 1u) << Describe(rec.events);
  w->MakeFirstResponder(nullptr);
  rec.events.clear();
  pk::test::PressKey(w, "us", kXkbA);
  ASSERT_FALSE(rec.events.empty());
  EXPECT_EQ(rec.events[0].type, kActivate);
}

TEST(ScrollViewCursor, TheLogicLayersKindShowsWhileThePointerIsInside) {
  auto host = OpenHost(wkt::kSecurityFixtures + "base.pdf");
  Recording rec(*host);
  // The tools below would set kinds of their own as the pointer moves.
  static_cast<RecordingTool*>(rec.tool.get())->take = true;
  auto hub = SP::GetServiceAs<BLService>("BLService");
  ASSERT_TRUE(hub);
  BLCursor* raw = nullptr;
  hub->GetBLCursor(&raw);
  auto cursor = SODetails::BasicServiceObjectPtr<BLCursor>::Attach(raw);
  ASSERT_TRUE(cursor);
  ASSERT_TRUE(pk::test::ResetCursor());
  pk::Window* w = host->window.get();
  struct Case {
    BLCursorType kind;
    pk::CursorKind shown;
    bool hidden;
  };
  const Case cases[] = {
      {kBLCursorArrow, pk::CursorKind::Arrow, false},
      {kBLCursorOpenHand, pk::CursorKind::OpenHand, false},
      {kBLCursorPointingHand, pk::CursorKind::PointingHand, false},
      {kBLCursorClosedHand, pk::CursorKind::ClosedHand, false},
      {kBLCursorIBeam, pk::CursorKind::IBeam, false},
      {BLCursorType(5), pk::CursorKind::OpenHand, false},
      // The signature tool's frame cursor.
      {BLCursorType(29), pk::CursorKind::OpenHand, false},
      {kBLCursorHidden, pk::CursorKind::OpenHand, true},
      {kBLCursorHidden, pk::CursorKind::OpenHand, true},
      {kBLCursorBothRulers, pk::CursorKind::OpenHand, false},
      {kBLCursorIBeam, pk::CursorKind::IBeam, false},
  };
  double x = 100;
  for (const Case& c : cases) {
    cursor->SetCursor(c.kind);
    pk::test::MouseMove(w, {x += 3, 300});
    EXPECT_EQ(host->scroll->LastCursor(), c.kind);
    EXPECT_EQ(pk::Cursor::IsHidden(), c.hidden) << c.kind;
    if (!c.hidden) {
      EXPECT_EQ(pk::Cursor::Current(), c.shown) << c.kind;
    }
  }
  // Hidden twice, then shown: the cursor is back, not hidden once more.
  EXPECT_FALSE(pk::Cursor::IsHidden());
  // Leaving the content gives the pointer back.
  cursor->SetCursor(kBLCursorHidden);
  pk::test::MouseMove(w, {x += 3, 300});
  ASSERT_TRUE(pk::Cursor::IsHidden());
  pk::test::MouseMove(w, {900, 300});
  EXPECT_EQ(host->scroll->LastCursor(), -1);
  EXPECT_FALSE(pk::Cursor::IsHidden());
  EXPECT_EQ(pk::Cursor::Current(), pk::CursorKind::Arrow);
  cursor->SetCursor(kBLCursorArrow);
}

// The zoom keys are the main menu's View ▸ Zoom items, so that they also
// reach the document from a pop-up note that has the keys: the scroll view
// itself zooms on none of them.
TEST(ScrollViewZoom, TheZoomKeysAreLeftToTheMainMenuAndCtrlWithTheWheelZooms) {
  auto main = UI::MainWindowController::initWithProtocol(nullptr);
  main->initialize();
  ASSERT_EQ(main->OpenDocument(wkt::kSecurityFixtures + "base.pdf"), 0);
  main->getMainWindow()->MakeKeyAndOrderFront();
  pk::test::RunUntilIdle();
  pk::Window* w = main->getMainWindow();
  const auto& render = main->getPDFDocumentViewController();
  render->SetZoom(1.0f, nullptr);
  for (uint32_t key : {kXkbEqual, kXkbMinus, kXkb0}) {
    pk::test::PressKey(w, "us", key, pk::kCommandKeyMask);
    EXPECT_NEAR(render->ScaleFactor(), 1.0f, 1e-4) << "key " << key;
  }
  main->deinitialize();
  // Ctrl with the wheel zooms about the pointer.
  auto host = OpenHost(wkt::kSecurityFixtures + "base.pdf");
  host->render->SetZoom(1.0f, nullptr);
  pk::test::Wheel(host->window.get(), {300, 250}, 0, 120, pk::kCommandKeyMask);
  pk::test::RunUntilIdle();
  EXPECT_GT(host->render->ScaleFactor(), 1.0f);
}

TEST(ScrollViewWheel, ANotchMovesTwentyPointsAndBadDeltasNothing) {
  // A tall page at 100 % scrolls.
  const std::string file = wkt::WriteFile("tall.pdf", wkt::ColourPdf(300, 3000, 1, 1, 1));
  auto host = OpenHost(file);
  host->scroll->AttachScrollEvents();
  host->render->SetZoom(1.0f, nullptr);
  pk::test::RunUntilIdle();
  const auto& bar = host->scroll->GetBar(kBLScrollBarVertical);
  ASSERT_GT(bar.range, 0);
  const int before = bar.position;
  pk::test::Wheel(host->window.get(), {300, 250}, 0, -120);
  pk::test::RunUntilIdle();
  EXPECT_EQ(bar.position, before + 20);
  const int now = bar.position;
  host->controller->OnWheelScrolled(0, 0);
  pk::Event nan = pk::Event::ScrollEvent({300, 250}, 0, 0, host->window.get(), std::nan(""), INFINITY);
  host->scroll->ScrollWheel(nan);
  pk::test::RunUntilIdle();
  EXPECT_EQ(bar.position, now);
}

// A plain wheel is offered to the tools before it scrolls the page: one a
// tool takes (a list box under the pointer) leaves the page where it was,
// one that none takes scrolls it once, as without tools; a wheel that only
// goes sideways is the page's alone.
TEST(ScrollViewWheel, AToolTakesThePlainWheelBeforeThePage) {
  const std::string file = wkt::WriteFile("tall-tools.pdf", wkt::ColourPdf(300, 3000, 1, 1, 1));
  auto host = OpenHost(file);
  host->scroll->AttachScrollEvents();
  host->render->SetZoom(1.0f, nullptr);
  pk::test::RunUntilIdle();
  Recording rec(*host);
  auto* tool = static_cast<RecordingTool*>(rec.tool.get());
  const auto& bar = host->scroll->GetBar(kBLScrollBarVertical);
  ASSERT_GT(bar.range, 0);
  const int before = bar.position;

  struct Case {
    const char* name;
    bool take;
    int eighthsX, eighthsY;
    bool offered;
    int moved;
  };
  constexpr int kNotch = 120, kNotchPoints = 20;
  const Case cases[] = {
      {"taken", true, 0, -kNotch, true, 0},
      {"left", false, 0, -kNotch, true, kNotchPoints},
      {"sideways", true, kNotch, 0, false, 0},
  };
  int expected = before;
  for (const Case& c : cases) {
    tool->take = c.take;
    rec.events.clear();
    pk::test::Wheel(host->window.get(), {300, 250}, c.eighthsX, c.eighthsY);
    pk::test::RunUntilIdle();
    expected += c.moved;
    EXPECT_EQ(bar.position, expected) << c.name;
    std::vector<Recorded> wheels;
    for (const Recorded& e : rec.events)
      if (e.type == kBLInputWheel) wheels.push_back(e);
    ASSERT_EQ(wheels.size(), c.offered ? 1u : 0u) << c.name;
    if (!c.offered) continue;
    float delta = 0;
    std::memcpy(&delta, &wheels[0].button, sizeof delta);
    EXPECT_LT(delta, 0.0f) << c.name;
    EXPECT_EQ(wheels[0].x, 300) << c.name;
    EXPECT_EQ(wheels[0].y, 250) << c.name;
    EXPECT_EQ(wheels[0].flags & kBLInputFlagToolsOnly, kBLInputFlagToolsOnly) << c.name;
  }
}

TEST(RenderWindowFiles, RemovingTheOpenFileReachesTheWindow) {
  const std::string file = wkt::WriteFile("gone.pdf", wkt::ColourPdf(200, 200, 1, 0, 0));
  auto host = OpenHost(file);
  std::string gone;
  host->render->SetFileGoneHandler([&gone](const std::string& p) { gone = p; });
  std::filesystem::remove(file);
  constexpr int kRounds = 200;
  for (int i = 0; i < kRounds && gone.empty(); ++i) pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(0.05));
  EXPECT_EQ(gone, file);
}

}  // namespace
