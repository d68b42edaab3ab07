// Editing placed form fields: the resize and crop-box geometry as tables,
// the edit tool on a real view fed input events as the window feeds them,
// the clipboard bytes item by item and through a paste into another
// document, the select factory and the selection painted on bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FormsTestSupport.h"
#include "WidgetClipboard.h"
#include "WidgetEditInputHandler.h"
#include "WidgetEditObject.h"
#include "WidgetEditSelection.h"
#include "ZUVI/Page.h"
#include "bl/AnnotCommands.h"
#include "bl/AnnotEditService.h"
#include "graphics/internal/RenderService.h"
#include "main-queue/MainQueue.h"
#include "service-common/so_event.h"
#include "support-proxy/Clipboard.h"

namespace {

using forms::AnnotHolder;
using forms::FieldHolder;
using nlohmann::json;
using rvt::Atom;
using rvt::Ptr;

constexpr float kUnitZoom = 0.75f;  // one device pixel a page unit
constexpr uint32_t kCommand = kBLInputFlagCommand;
constexpr uint32_t kKeyForwardDelete = 117, kKeyBackspace = 51, kKeyUp = 126;
// Bits of a PDF field's /Ff entry: bit position 17 makes a button a push button, and position 18
// makes a choice field a combo box.
constexpr uint32_t kPushFlag = 0x10000, kComboFlag = 0x20000;
constexpr uint32_t kFrame = 0xFF9B4AD9u, kWhite = 0xFFFFFFFFu, kSnapGreen = 0xFF00FF00u;
// Handed to the factory as a page index to check that it turns the call down.
constexpr unsigned kNoPage = 0xFFFFFFFFu;

// Repeats until a pass runs nothing, so work that was queued by other queued work has run too when
// this returns.
void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

// ---------------------------------------------------------------- geometry

struct ResizeCase {
  const char* name;
  SL::RectF from;
  forms::HandleType handle;
  // Where the pointer ends, in the same coordinates as the rectangle, with y growing upwards.
  SL::PointF to;
  bool uniform;
  SL::RectF expected;  // left, top, right, bottom
};

// The common rectangle is 100 wide and 50 high with its top at 50. Uniform from the right middle
// handle: 150 / 100 = 1.5, so the height becomes 75 about the middle y 25, from 62.5 down to
// -12.5. Uniform from the top-left corner: the width asks for 120 / 100 = 1.2 and the height for
// 100 / 50 = 2, so 1.2 wins and the top lands at 60 over the fixed bottom.
TEST(WidgetGeometry, HandleDragsMapTheRectangle) {
  const SL::RectF r(0, 50, 100, 0);
  const ResizeCase cases[] = {
      {"right middle, free", r, forms::kHandleRight, {150, 20}, false, {0, 50, 150, 0}},
      {"right middle, uniform about (0, 25)", r, forms::kHandleRight, {150, 20}, true, {0, 62.5f, 150, -12.5f}},
      {"top-left corner, free", r, forms::kHandleTopLeft, {-20, 70}, false, {-20, 70, 100, 0}},
      {"top-left corner, uniform by the smaller ratio", r, forms::kHandleTopLeft, {-20, 100}, true,
       {-20, 60, 100, 0}},
      {"bottom-right corner across its opposite flips", r, forms::kHandleBottomRight, {-50, 80}, false,
       {-50, 80, 0, 50}},
      {"top middle, free", r, forms::kHandleTop, {30, 80}, false, {0, 80, 100, 0}},
      {"left middle keeps the right edge of fractional extents", SL::RectF(10.6f, 50, 110.9f, 0),
       forms::kHandleLeft, {0, 20}, false, {0, 50, 110.9f, 0}},
      {"under one unit wide: nothing", SL::RectF(0, 50, 0.5f, 0), forms::kHandleRight, {150, 20}, false,
       {0, 50, 0.5f, 0}},
      {"no handle: the identity", r, forms::kHandleNone, {150, 20}, false, r},
  };
  for (const auto& c : cases) {
    // The mapping is a static function of its four arguments, so the table needs no view, tool or
    // document.
    const SL::RectF got = WidgetEditInputHandler::ResizedRect(c.from, c.handle, c.to, c.uniform);
    EXPECT_NEAR(got.x1, c.expected.x1, 1e-3) << c.name;
    EXPECT_NEAR(got.y1, c.expected.y1, 1e-3) << c.name;
    EXPECT_NEAR(got.x2, c.expected.x2, 1e-3) << c.name;
    EXPECT_NEAR(got.y2, c.expected.y2, 1e-3) << c.name;
  }
}

// The first two rows differ just in the Command key, which turns kind 15 into 23. The last row has
// neither a transformation nor a handle and must give 0, whatever else is passed.
TEST(WidgetGeometry, CursorKindsFollowThePageRotation) {
  struct Case {
    forms::TransformType type;
    forms::HandleType handle;
    int32_t rotation;
    bool command;
    int32_t kind;
  } const cases[] = {
      {forms::kTransformResize, forms::kHandleTop, 90, false, 15},
      {forms::kTransformResize, forms::kHandleTop, 90, true, 23},
      {forms::kTransformResize, forms::kHandleTopLeft, 0, false, 16},
      {forms::kTransformResize, forms::kHandleRight, 270, false, 13},
      {forms::kTransformResize, forms::kHandleLeft, 180, true, 19},
      {forms::kTransformMove, forms::kHandleNone, 90, true, 7},
      {forms::kTransformNone, forms::kHandleNone, 0, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnnotEditInputHandler::CursorKind(c.type, c.handle, c.rotation, c.command), c.kind)
        << c.handle << " at " << c.rotation;
}

// The box is 612 wide with its top at 792. A rectangle with no area inside it is shifted by the
// shortest way that brings it in, and keeps its size: x from -300 to -200 moves by 300 to 0 to
// 100, and a top at 950 moves down by 158 to 792. An edge that merely touches counts as outside,
// while a partial overlap is left alone.
TEST(WidgetGeometry, ARectangleOffTheCropBoxComesBackOntoIt) {
  const SL::RectF crop(0, 792, 612, 0);
  const struct {
    const char* name;
    SL::RectF in, out;
  } cases[] = {
      {"wholly left: its left edge on the box's", {-300, 100, -200, 50}, {0, 100, 100, 50}},
      {"wholly above: its top on the box's", {100, 950, 200, 900}, {100, 792, 200, 742}},
      {"partly over: unchanged", {-50, 100, 50, 50}, {-50, 100, 50, 50}},
      {"right edge touching the box's left edge: moved in", {-100, 100, 0, 50}, {0, 100, 100, 50}},
      {"upside down, wholly right: normalised in y", {700, 50, 800, 100}, {512, 100, 612, 50}},
  };
  for (const auto& c : cases) {
    const SL::RectF got = review::BringOntoCropBox(c.in, crop);
    // Compared exactly, as the inputs and shifts are whole numbers that a float holds without
    // rounding.
    EXPECT_EQ(got.x1, c.out.x1) << c.name;
    EXPECT_EQ(got.y1, c.out.y1) << c.name;
    EXPECT_EQ(got.x2, c.out.x2) << c.name;
    EXPECT_EQ(got.y2, c.out.y2) << c.name;
  }
}

// ---------------------------------------------------------------- a real view

enum class Kind { kText, kCheck, kPush, kList, kCombo, kSignature };

// Gives each test a fresh two-page document in a real view with the forms module up. The usual
// path is Place, then Select, which leaves the edit tool in `tool`, then Send or Drag to feed that
// tool, then a look at the widget's rectangle, the page's annotation count or the undo history.
class WidgetEdit : public ::testing::Test {
 protected:
  // The order matters: the module is initialised before the edit service is asked for and before a
  // document is opened, since Select later relies on the widget editing that Init registers with
  // that service.
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    init = fmt_test::InitForms();
    ASSERT_TRUE(init);
    ASSERT_EQ(rvt::Code([&] { return init->Init(); }), 0);
    service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
    ASSERT_TRUE(service);
    Open(mlt::WriteFile("edit-blank.pdf", mlt::PlainPdf(2)));
  }
  // Takes things down in the reverse order of their making. The subscriptions go first because
  // their handlers write into this fixture, then the tool ahead of its view, and the module is
  // shut down and unregistered once no view is left.
  void TearDown() override {
    subs.Cleanup();
    tool.reset();
    viewed.reset();
    // Guarded because SetUp may have stopped before the module was found, and TearDown still runs
    // then.
    if (init) rvt::Code([&] { return init->DeInit(); });
    init.reset();
    fmt_test::UnregisterInitForms();
  }
  // Also called in the middle of a test to change documents, so it first drops whatever belongs to
  // the old view. Holders that a test keeps itself are not touched, and neither `dialogs` nor
  // `menus` is reset.
  void Open(const std::string& path) {
    subs.Cleanup();
    tool.reset();
    viewed.reset();
    // The old view is already gone here, so two views never stand side by side in the fixture.
    viewed = std::make_unique<rvt::Viewed>(path, SLSizeI{900, 900});
    ASSERT_TRUE(viewed->ok());
    Zoom(kUnitZoom);
    // The handlers merely record: the dialog event is counted and a menu request is kept with its
    // name and operations, so a test can check what would have been shown.
    subs += viewed->view->SubscribeEvent_OnShowPermissionsDialog([this](BLPermReqObj, BLPermReqOp) { ++dialogs; });
    subs += viewed->view->SubscribeEvent_OnShowContextMenu(
        [this](unsigned menu, const SLPointI*, unsigned ops) { menus.push_back({menu, ops}); });
  }
  // Runs the queued work before returning, so that a test which next turns page points into device
  // points sees the view after the zoom.
  void Zoom(float factor) {
    viewed->view->ZoomTo(kBLZoomCustom, factor, nullptr);
    Pump();
  }
  // The pointer is handed out without a holder and belongs to the document now open. After Open it
  // has to be fetched again.
  _PDDocRec* Model() const {
    _PDDocRec* model = nullptr;
    viewed->document->GetPDDoc(&model);
    return model;
  }
  ZUVI::Page Page(unsigned index) const {
    _PDPageRec* raw = nullptr;
    viewed->document->GetPage(index, &raw);
    // In these tests a holder gets true for a raw pointer that a call has just handed out, and
    // false for a pointer that another holder still has.
    return ZUVI::Page(raw, true);
  }
  // A new field of the kind with one widget at `rect`, put on the page by
  // "AddWidget" as the creation tools do.
  AnnotHolder Place(Kind kind, SLRectF rect, unsigned page = 0) {
    // Two steps are needed: a field is created in the form first, and a widget is then made for
    // that field. Nothing shows on the page until the command further down has run.
    _PDDocRec* model = Model();
    _AFPDFieldRec* rawField = nullptr;
    _PDAnnotRec* rawWidget = nullptr;
    // A check box and a push button come from the same creation call and differ just in the push
    // flag. A list and a combo box differ in the same way through the combo flag.
    switch (kind) {
      case Kind::kText: ZUVI_FORMS(AFPDCreateTextField)(model, nullptr, 0, &rawField); break;
      case Kind::kCheck: ZUVI_FORMS(AFPDCreateButtonField)(model, nullptr, 0, &rawField); break;
      case Kind::kPush: ZUVI_FORMS(AFPDCreateButtonField)(model, nullptr, kPushFlag, &rawField); break;
      case Kind::kList: ZUVI_FORMS(AFPDCreateChoiceField)(model, nullptr, 0, &rawField); break;
      case Kind::kCombo: ZUVI_FORMS(AFPDCreateChoiceField)(model, nullptr, kComboFlag, &rawField); break;
      case Kind::kSignature: ZUVI_FORMS(AFPDCreateSignField)(model, nullptr, nullptr, &rawField); break;
    }
    const FieldHolder field(rawField, true);
    EXPECT_TRUE(field.get());
    // An expectation does not stop the function, and a widget cannot be made without its field, so
    // an empty holder goes back to the caller.
    if (!field.get()) return AnnotHolder();
    switch (kind) {
      case Kind::kText: ZUVI_FORMS(PDCreateTextWidgetAnnot)(model, field.get(), &rect, &rawWidget); break;
      case Kind::kCheck:
      case Kind::kPush: ZUVI_FORMS(PDCreateButtonWidgetAnnot)(model, field.get(), &rect, &rawWidget); break;
      case Kind::kList:
      case Kind::kCombo: ZUVI_FORMS(PDCreateChoiceWidgetAnnot)(model, field.get(), &rect, &rawWidget); break;
      case Kind::kSignature: ZUVI_FORMS(PDCreateSignWidgetAnnot)(model, field.get(), &rect, &rawWidget); break;
    }
    AnnotHolder widget(rawWidget, true);
    EXPECT_TRUE(widget.get());
    // The command gets a holder of its own with a share in the widget, so the caller's holder
    // stays valid whatever the command does with its record.
    AddWidgetParams record{viewed->document, page, AnnotHolder(widget.get(), false)};
    // Going through the document's command puts the placement on the undo history as one step.
    // Several tests count on this: when one more undo empties the page, nothing else had been
    // recorded.
    EXPECT_EQ(rvt::Code([&] { return viewed->document->Do(Atom("AddWidget"), &record, nullptr); }), 0);
    return widget;
  }
  // `page` has to be the page on which the widget stands. The assertions leave just this helper
  // when they fail, not the test that called it.
  void Select(const AnnotHolder& widget, unsigned page = 0) {
    BLInputHandler* raw = nullptr;
    ASSERT_EQ(service->Select(viewed->view.get(), page, widget.get(), false, &raw), SOResult::kOk);
    // Takes over the reference that Select handed out. Send talks to this pointer, so a test can
    // still question the tool after the view has put another in its place.
    tool = Ptr<BLInputHandler>::Attach(raw);
    ASSERT_TRUE(tool);
    ASSERT_EQ(viewed->ToolName(), Atom("Edit"));
  }
  // The selection hands out a pointer to a shared pointer that it keeps itself. The shared pointer
  // is copied before the selection is let go, so the result outlives it. Null means that nothing
  // is selected.
  forms::WidgetEditObjectPtr Selected() {
    BLSelection* raw = nullptr;
    viewed->view->GetSelection(&raw);
    const auto selection = Ptr<BLSelection>::Attach(raw);
    void* data = nullptr;
    if (selection) selection->GetSelectionData(&data);
    return data ? *static_cast<forms::WidgetEditObjectPtr*>(data) : nullptr;
  }
  // Feeds the tool directly, past the view's own dispatching, and returns whether the tool took
  // the event. The meaning of `word` depends on the type: a mouse button, a key code or the atom
  // of a command.
  bool Send(uint32_t type, uint32_t word, SLPointI at = {0, 0}, uint32_t flags = 0) {
    const BLInputEvent event{type, word, at.x, at.y, flags};
    bool handled = false;
    EXPECT_EQ(tool->HandleEvent(&event, &handled), SOResult::kOk);
    return handled;
  }
  // A press, a move to the halfway point, a move to the end and a release. The press and the
  // release must be taken by the tool, while the answers to the two moves are left open.
  void Drag(SLPointI from, SLPointI to, uint32_t flags = 0) {
    EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputLeftButton, from, flags));
    Send(kBLInputPointerMove, 0, SLPointI{(from.x + to.x) / 2, (from.y + to.y) / 2}, flags);
    Send(kBLInputPointerMove, 0, to, flags);
    EXPECT_TRUE(Send(kBLInputButtonUp, kBLInputLeftButton, to, flags));
  }
  bool Finished() {
    bool finished = false;
    tool->IsFinished(&finished);
    return finished;
  }
  SLPointI Device(float x, float y, unsigned page = 0) { return viewed->ToView(page, SLPointF{x, y}); }
  int Count(unsigned page = 0) { return viewed->AnnotCount(page); }
  // Starts from -1, so a call that fails to write the count cannot pass for a form without fields.
  int Fields() {
    int32_t n = -1;
    ZUVI_FORMS(PDDocGetNumAFFields)(Model(), &n);
    return n;
  }

  Ptr<InitService> init;
  Ptr<BLAnnotEditService> service;
  std::unique_ptr<rvt::Viewed> viewed;
  Ptr<BLInputHandler> tool;
  SOEvent::Subscriptions subs;
  // Requests for the permissions dialog since the fixture was built, over all documents opened in
  // it.
  int dialogs = 0;
  struct Menu {
    unsigned name, ops;
  };
  // Context menu requests in the order they came.
  std::vector<Menu> menus;
};

// Reads the rectangle stored in the annotation itself, so it shows what a command has written and
// not the working rectangle of a drag.
SL::RectF RectOf(const AnnotHolder& widget) {
  SLRectF r{0, 0, 0, 0};
  ZUVI_DOC(PDAnnotGetRect)(widget.get(), &r);
  return SL::RectF(r);
}

// The narrow default suits edges that must stay or come back. Edges that follow the pointer need a
// wider tolerance, as device points are whole pixels and may lie up to a pixel from the page point
// asked for.
void ExpectRect(const SL::RectF& got, const SL::RectF& want, float tolerance = 0.01f) {
  EXPECT_NEAR(got.x1, want.x1, tolerance);
  EXPECT_NEAR(got.y1, want.y1, tolerance);
  EXPECT_NEAR(got.x2, want.x2, tolerance);
  EXPECT_NEAR(got.y2, want.y2, tolerance);
}

TEST_F(WidgetEdit, TheEditToolMovesAndResizesAndEachStepIsOneUndo) {
  const AnnotHolder widget = Place(Kind::kText, SLRectF{100, 500, 200, 450});
  Select(widget);
  unsigned name = 0;
  ASSERT_EQ(tool->GetToolName(&name), SOResult::kOk);
  EXPECT_EQ(name, Atom("Edit"));
  // The body with Command held: no snapping, the drag's exact length.
  Drag(Device(150, 475), Device(180, 445), kCommand);
  // The drag goes 30 to the right and 30 down, so left 100 becomes 130 and top 500 becomes 470,
  // with the size kept at 100 by 50.
  ExpectRect(RectOf(widget), SL::RectF(130, 470, 230, 420), 0.5f);
  const SL::RectF moved = RectOf(widget);
  // The right middle handle, free: the left edge, top and bottom stay.
  Drag(Device(moved.x2, (moved.y1 + moved.y2) / 2), Device(moved.x2 + 40, (moved.y1 + moved.y2) / 2 + 17));
  // The pointer also went 17 units sideways to the handle's direction. A middle handle ignores
  // that part, which is why top and bottom are compared closely.
  const SL::RectF wider = RectOf(widget);
  EXPECT_NEAR(wider.x1, moved.x1, 0.01);
  EXPECT_NEAR(wider.x2, moved.x2 + 40, 1.0);
  EXPECT_NEAR(wider.y1, moved.y1, 0.01);
  EXPECT_NEAR(wider.y2, moved.y2, 0.01);
  // Up at double zoom: half the page distance of ten device pixels.
  Zoom(2 * kUnitZoom);
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyUp));
  // At the unit zoom a pixel is one page unit. At twice that zoom ten pixels are 10 / 2 = 5 units,
  // and the top rises by that much.
  EXPECT_NEAR(RectOf(widget).y1, wider.y1 + 5, 0.01);
  EXPECT_NEAR(RectOf(widget).x1, wider.x1, 0.01);
  // Three commands; a fourth undo takes the placement.
  for (const SL::RectF& back : {wider, moved, SL::RectF(100, 500, 200, 450)}) {
    // The list runs backwards through the edits: the first undo takes back the arrow key, the
    // second the resize and the third the move, which leaves the rectangle as placed.
    ASSERT_EQ(rvt::Code([&] { return viewed->document->Undo(); }), 0);
    ExpectRect(RectOf(widget), back);
  }
  EXPECT_EQ(Count(), 1);
  ASSERT_EQ(rvt::Code([&] { return viewed->document->Undo(); }), 0);
  EXPECT_EQ(Count(), 0);
}

TEST_F(WidgetEdit, PressesThatChangeNothingIssueNoCommand) {
  const AnnotHolder widget = Place(Kind::kText, SLRectF{100, 500, 200, 450});
  Select(widget);
  EXPECT_FALSE(Send(kBLInputButtonUp, kBLInputLeftButton, Device(150, 475))) << "a release without a press";
  // A press and release on the same point are both taken, yet the rectangle has not changed, so no
  // command may come of them.
  Drag(Device(150, 475), Device(150, 475));
  EXPECT_TRUE(Send(kBLInputDoubleClick, kBLInputLeftButton, Device(150, 475)));
  EXPECT_FALSE(Send(kBLInputCommand, Atom("Paste"))) << "paste is for the tools below";
  // Backspace is left to others on both the press and the release, unlike forward delete.
  EXPECT_FALSE(Send(kBLInputKeyDown, kKeyBackspace));
  EXPECT_FALSE(Send(kBLInputKeyUp, kKeyBackspace));
  EXPECT_FALSE(Send(kBLInputKeyDown, kKeyForwardDelete)) << "forward delete acts on key up";
  EXPECT_EQ(Count(), 1);
  ExpectRect(RectOf(widget), SL::RectF(100, 500, 200, 450));
  // The only command so far is the placement.
  ASSERT_EQ(rvt::Code([&] { return viewed->document->Undo(); }), 0);
  // Had any of the events above recorded a command, this undo would have taken that one back and
  // the widget would still be on the page.
  EXPECT_EQ(Count(), 0);
}

// The top middle handle of a widget 17 device pixels wide is not there, so
// the press on it takes the body; at 18 pixels it is a handle.
TEST_F(WidgetEdit, MiddleHandlesNeedThreeRadiiOnScreen) {
  // Both sides of the limit of three handle radii, 18 pixels at one pixel a unit. The first widget
  // stays on the page during the second pass, which does no harm because Select names its widget
  // by pointer.
  for (const float width : {17.0f, 18.0f}) {
    SCOPED_TRACE(width);
    const AnnotHolder widget = Place(Kind::kCheck, SLRectF{300, 400, 300 + width, 360});
    Select(widget);
    const SLPointI top = Device(300 + width / 2, 400);
    // Command keeps snapping out of it, so ten pixels are ten units and the top goes from 400 to
    // 410 in both cases. What tells them apart is whether the bottom followed.
    Drag(top, SLPointI{top.x, top.y - 10}, kCommand);
    const SL::RectF r = RectOf(widget);
    if (width < 18) {
      // With the body grabbed the height stays 400 - 360 = 40.
      EXPECT_NEAR(r.x2 - r.x1, width, 0.01) << "moved whole";
      EXPECT_NEAR(r.y1 - r.y2, 40, 0.01);
      EXPECT_NEAR(r.y1, 410, 0.5);
    } else {
      // With the handle grabbed the bottom stays at 360, so the widget is now 50 high.
      EXPECT_NEAR(r.y2, 360, 0.01) << "only the top edge moved";
      EXPECT_NEAR(r.y1, 410, 0.5);
    }
    viewed->view->ResetSelection();
  }
}

// A press on a corner, which the body holds too, grabs the corner: the
// opposite corner stays where it was.
TEST_F(WidgetEdit, ACornerWinsOverTheBody) {
  const AnnotHolder widget = Place(Kind::kText, SLRectF{100, 500, 200, 450});
  Select(widget);
  Drag(Device(100, 500), Device(80, 520));
  // The dragged corner may be off by pixel rounding. The two checks after this hold the opposite
  // corner to a hundredth, which a move of the whole body by 20 units would miss by far.
  ExpectRect(RectOf(widget), SL::RectF(80, 520, 200, 450), 1.0f);
  EXPECT_NEAR(RectOf(widget).x2, 200, 0.01);
  EXPECT_NEAR(RectOf(widget).y2, 450, 0.01);
}

// Too narrow to grab again once changed: a handle drag leaves it as it is
// and the document gains no step.
TEST_F(WidgetEdit, AWidgetUnderOneUnitWideIsNotResized) {
  // Half a unit wide, the same case as in the geometry table, but here taken through the tool and
  // the undo history.
  const SL::RectF narrow(300, 400, 300.5f, 360);
  const AnnotHolder widget = Place(Kind::kCheck, SLRectF{narrow.x1, narrow.y1, narrow.x2, narrow.y2});
  Select(widget);
  // The drag still has to be taken by the tool, as Drag expects, even though it leads to no
  // change.
  Drag(Device(narrow.x2, narrow.y2), Device(narrow.x2 + 40, narrow.y2 - 30));
  ExpectRect(RectOf(widget), narrow);
  ASSERT_EQ(rvt::Code([&] { return viewed->document->Undo(); }), 0);
  EXPECT_EQ(Count(), 0) << "the placement was the only step";
}

TEST_F(WidgetEdit, APressBesideEndsEditing) {
  const AnnotHolder widget = Place(Kind::kText, SLRectF{100, 500, 200, 450});
  Select(widget);
  const SLPointI beside = Device(400, 200);
  // Sent through the view this time, because the outcome under test is that the view changes its
  // tool. The press marks the edit tool as finished, and after the release the view no longer
  // names it.
  viewed->Dispatch(kBLInputButtonDown, kBLInputLeftButton, beside);
  EXPECT_TRUE(Finished());
  viewed->Dispatch(kBLInputButtonUp, kBLInputLeftButton, beside);
  EXPECT_NE(viewed->ToolName(), Atom("Edit"));
  EXPECT_EQ(Count(), 1);
  // The press beside must neither move the widget nor take it away.
  ExpectRect(RectOf(widget), SL::RectF(100, 500, 200, 450));
}

TEST_F(WidgetEdit, RightClicksOpenTheWidgetOrSignatureMenu) {
  const AnnotHolder text = Place(Kind::kText, SLRectF{100, 500, 200, 450});
  const AnnotHolder signature = Place(Kind::kSignature, SLRectF{300, 500, 400, 450});
  Select(text);
  // The menu belongs to the release: the press is taken so that no one else acts on it, but it
  // asks for nothing.
  EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputRightButton, Device(150, 475)));
  EXPECT_TRUE(menus.empty()) << "the press opens nothing";
  EXPECT_TRUE(Send(kBLInputButtonUp, kBLInputRightButton, Device(150, 475)));
  EXPECT_FALSE(Send(kBLInputButtonUp, kBLInputRightButton, Device(150, 200))) << "beside the widget";
  Select(signature);
  // No press came before this release, so the release by itself is enough. The menu's name now
  // follows from the signature field.
  EXPECT_TRUE(Send(kBLInputButtonUp, kBLInputRightButton, Device(350, 475)));
  // Two requests in all: the release beside the text widget was refused and must not have added a
  // third.
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].name, Atom("Widget"));
  EXPECT_EQ(menus[0].ops, 31u);
  EXPECT_EQ(menus[1].name, Atom("Signature"));
  EXPECT_EQ(Count(), 2);
}

// The saved form's tree as pikepdf reads it: each entry of /Fields with its
// /T and its /Kids, a widget being an entry without /T; null without a form.
json FieldTree(const std::string& path) {
  // The script walks /Kids recursively and gives an entry without /T an empty name. A missing form
  // prints null, which a test can tell from a form whose list of fields is empty.
  static const char kScript[] = R"(import json, sys, pikepdf
def node(f):
    kids = f.get("/Kids")
    return {"name": str(f.get("/T", "")), "kids": [node(k) for k in kids] if kids is not None else []}
with pikepdf.open(sys.argv[1]) as pdf:
    form = pdf.Root.get("/AcroForm")
    print(json.dumps(None if form is None else [node(f) for f in form.get("/Fields", [])])))";
  std::string text;
  EXPECT_EQ(mlt::RunTool({"/usr/bin/python3", "-c", kScript, path}, &text), 0) << text;
  // Output that is not JSON gives a discarded value and no exception, so the comparison in the
  // calling test fails instead.
  return json::parse(text, nullptr, false);
}

// The field goes from the saved form with its widget and comes back with
// the undo.
TEST_F(WidgetEdit, ForwardDeleteRemovesTheWidgetAsOneUndo) {
  // A second field that is not touched, so the tree after the deletion can be compared with
  // exactly this entry.
  Place(Kind::kText, SLRectF{100, 700, 200, 650});
  const AnnotHolder widget = Place(Kind::kCheck, SLRectF{100, 500, 120, 480});
  const json placed = FieldTree(rvt::SaveCopy(viewed->document, "delete-placed.pdf"));
  ASSERT_EQ(placed.size(), 2u) << placed.dump();
  Select(widget);
  // Forward delete works on the key's release. It ends the tool as well, since its widget has left
  // the page.
  EXPECT_TRUE(Send(kBLInputKeyUp, kKeyForwardDelete));
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Count(), 1);
  EXPECT_FALSE(Selected());
  EXPECT_EQ(FieldTree(rvt::SaveCopy(viewed->document, "delete-deleted.pdf")), json::array({placed[0]}));
  ASSERT_EQ(rvt::Code([&] { return viewed->document->Undo(); }), 0);
  EXPECT_EQ(Count(), 2);
  // The whole tree is compared, so the field has to come back under its old name and at its old
  // place in /Fields, not merely be there.
  EXPECT_EQ(FieldTree(rvt::SaveCopy(viewed->document, "delete-undone.pdf")), placed);
  ASSERT_EQ(rvt::Code([&] { return viewed->document->Redo(); }), 0);
  EXPECT_EQ(Count(), 1);
}

// Pages deleted outside the undo history, as a plug-in may: a widget whose
// page moved up is still undone and redone on that page; one whose page left
// the document is neither moved back, taken off, put back nor reported, and
// the history stays where it was.
TEST_F(WidgetEdit, AWidgetWhosePageLeftTheDocumentIsNeitherUndoneNorRedone) {
  // The sizes of the undo and the redo stack, in that order. They show whether a step that could
  // not run was kept or moved.
  const auto Depth = [&] {
    unsigned undo = 0, redo = 0;
    viewed->document->GetCommandsStackSize(&undo, &redo);
    return std::pair<unsigned, unsigned>(undo, redo);
  };
  // Deletes through the document and not through an undoable command, so the history gains no step
  // while the pages shift. The queued work is run before the test goes on.
  const auto DeletePage = [&](uint32_t index) {
    const _PDPageRange range{&index, 1};
    ASSERT_EQ(rvt::Code([&] { return viewed->document->DeletePages(&range, nullptr, nullptr); }), 0);
    Pump();
  };
  // The page index of each annotation change reported, in order.
  std::vector<unsigned> notices;
  SOEvent::Subscriptions heard;
  // Subscribes to the document now open, so it has to be called again after every Open. The tests
  // drop the old subscription before they change documents.
  const auto Listen = [&] {
    heard.Cleanup();
    heard += viewed->document->SubscribeEvent_OnAnnotChanged(
        [&](PDAnnotOperation, unsigned page, _PDAnnotRec*) { notices.push_back(page); });
  };
  Listen();

  // Page 2 becomes page 1: the steps follow it there.
  const AnnotHolder shifted = Place(Kind::kCheck, SLRectF{100, 500, 120, 480}, 1);
  DeletePage(0);
  ASSERT_EQ(Count(0), 1);
  // Cleared so that just the notices of the undo count, not those of the placement or of the page
  // deletion.
  notices.clear();
  ASSERT_EQ(rvt::Code([&] { return viewed->document->Undo(); }), 0);
  EXPECT_EQ(Count(0), 0);
  // The widget was placed at index 1, but its page now has index 0, and the notice has to name the
  // present index.
  EXPECT_EQ(notices, std::vector<unsigned>{0}) << "the views hear of the page where the widget stood";
  ASSERT_EQ(rvt::Code([&] { return viewed->document->Redo(); }), 0);
  EXPECT_EQ(Count(0), 1);
  // The redo brings back the same annotation, so the holder from the placement still reads its
  // rectangle.
  EXPECT_EQ(RectOf(shifted).x1, 100);

  // A widget placed and moved on page 2 of a fresh copy, then page 2 deleted.
  heard.Cleanup();
  Open(mlt::WriteFile("edit-gone.pdf", mlt::PlainPdf(2)));
  Listen();
  Place(Kind::kText, SLRectF{100, 700, 200, 650}, 0);
  const AnnotHolder widget = Place(Kind::kText, SLRectF{100, 500, 200, 450}, 1);
  Select(widget, 1);
  // A third step for the history, so that the undo below meets a move and not a placement first.
  Drag(Device(150, 475, 1), Device(180, 445, 1), kCommand);
  const SL::RectF moved = RectOf(widget);
  ASSERT_NEAR(moved.x1, 130, 0.5f);
  viewed->view->ResetSelection();
  tool.reset();
  // Two placements and one move, with nothing undone yet.
  ASSERT_EQ(Depth(), std::make_pair(3u, 0u));
  // The page that remains. Its modified state is read before the deletion and again after the
  // failed undos, to show that they did not touch it.
  const ZUVI::Page first = Page(0);
  uint8_t before = 0;
  ZUVI_DOC(PDPageIsModified)(first.get(), &before);
  DeletePage(1);
  notices.clear();
  // Tried twice, because a first failure that dropped or shifted the step would let the second
  // attempt reach the placement beneath it. The code that Undo returns is left open; the state
  // afterwards is what counts.
  for (int twice = 0; twice < 2; ++twice) {
    rvt::Code([&] { return viewed->document->Undo(); });
    EXPECT_EQ(Depth(), std::make_pair(3u, 0u)) << "the failed undo stays on the history";
    ExpectRect(RectOf(widget), moved);
  }
  EXPECT_TRUE(notices.empty()) << "nothing reported for the page that took the index";
  EXPECT_EQ(Count(0), 1);
  uint8_t after = 0;
  ZUVI_DOC(PDPageIsModified)(first.get(), &after);
  EXPECT_EQ(after, before);
  // qpdf finds the saved file sound.
  EXPECT_FALSE(rvt::SaveCopy(viewed->document, "edit-gone-saved.pdf").empty());

  // Undone first, then the page goes: the redo does not put the widget on a
  // page nobody sees.
  heard.Cleanup();
  Open(mlt::WriteFile("edit-gone-redo.pdf", mlt::PlainPdf(2)));
  Listen();
  Place(Kind::kCheck, SLRectF{100, 500, 120, 480}, 1);
  ASSERT_EQ(rvt::Code([&] { return viewed->document->Undo(); }), 0);
  // The placement now waits on the redo stack, where the page deletion must leave it.
  ASSERT_EQ(Depth(), std::make_pair(0u, 1u));
  DeletePage(1);
  notices.clear();
  rvt::Code([&] { return viewed->document->Redo(); });
  // The redo that could not run stays where it was, and neither a widget nor a notice appears on
  // the remaining page.
  EXPECT_EQ(Depth(), std::make_pair(0u, 1u));
  EXPECT_EQ(Count(0), 0);
  EXPECT_TRUE(notices.empty());
  heard.Cleanup();
}

// A field goes with the page of its last widget: the saved form names it
// neither in /Fields nor in its parent's /Kids. A field keeps its widgets on
// other pages, and the page put back, as an undone deletion puts it, brings
// everything back.
TEST_F(WidgetEdit, AFieldLeavesTheSavedFormWithThePageOfItsLastWidget) {
  _PDDocRec* model = Model();
  Place(Kind::kText, SLRectF{100, 700, 200, 650}, 0);
  Place(Kind::kCheck, SLRectF{100, 500, 120, 480}, 1);
  const AnnotHolder twoPages = Place(Kind::kText, SLRectF{300, 500, 400, 450}, 1);
  // Gives an existing field one more widget and puts it on a page. Place cannot do this, as it
  // makes a new field each time.
  const auto AddWidgetTo = [&](_AFPDFieldRec* field, SLRectF rect, unsigned page) {
    _PDAnnotRec* raw = nullptr;
    ASSERT_EQ(ZUVI_FORMS(PDCreateTextWidgetAnnot)(model, field, &rect, &raw), PDResultOK);
    const AnnotHolder widget(raw, true);
    AddWidgetParams record{viewed->document, page, AnnotHolder(widget.get(), false)};
    ASSERT_EQ(rvt::Code([&] { return viewed->document->Do(Atom("AddWidget"), &record, nullptr); }), 0);
  };
  _AFPDFieldRec* rawShared = nullptr;
  // Asks the widget for its field, so that the same field can get a second widget on the first
  // page and thereby outlive the second page.
  ASSERT_EQ(ZUVI_FORMS(PDWidgetAnnotGetParent)(twoPages.get(), &rawShared), PDResultOK);
  const FieldHolder shared(rawShared, true);
  AddWidgetTo(shared.get(), SLRectF{300, 300, 400, 250}, 0);
  _AFPDFieldRec* rawParent = nullptr;
  // The parent has no widget of its own, just a child field whose single widget lies on the second
  // page. When that widget goes, the parent has nothing left to hold.
  ASSERT_EQ(ZUVI_FORMS(AFPDCreateTextField)(model, nullptr, 0, &rawParent), PDResultOK);
  const FieldHolder parent(rawParent, true);
  _AFPDFieldRec* rawKid = nullptr;
  ASSERT_EQ(ZUVI_FORMS(AFPDCreateTextField)(model, parent.get(), 0, &rawKid), PDResultOK);
  const FieldHolder kid(rawKid, true);
  AddWidgetTo(kid.get(), SLRectF{100, 300, 200, 250}, 1);

  const std::string placed = rvt::SaveCopy(viewed->document, "gone-placed.pdf");
  ASSERT_FALSE(placed.empty());
  const json all = FieldTree(placed);
  // Four entries at the top: the text field, the check box, the shared field and the parent. The
  // child field does not count here, as it hangs under its parent.
  ASSERT_EQ(all.size(), 4u) << all.dump();
  ASSERT_EQ(all[2]["kids"].size(), 2u) << all.dump();
  ASSERT_EQ(all[3]["kids"].size(), 1u) << all.dump();

  // Held across the deletion, so that the very same page with its widgets can be put back later.
  const ZUVI::Page kept = Page(1);
  uint32_t second = 1;
  const _PDPageRange range{&second, 1};
  ASSERT_EQ(rvt::Code([&] { return viewed->document->DeletePages(&range, nullptr, nullptr); }), 0);
  const std::string deleted = rvt::SaveCopy(viewed->document, "gone-deleted.pdf");
  ASSERT_FALSE(deleted.empty());
  const json left = FieldTree(deleted);
  ASSERT_EQ(left.size(), 2u) << "the check box and the parent of the text field went: " << left.dump();
  EXPECT_EQ(left[0], all[0]);
  EXPECT_EQ(left[1]["name"], all[2]["name"]);
  EXPECT_EQ(left[1]["kids"].size(), 1u) << "the widget of the first page stays";
  // One page is left with two annotations on it: its own text widget and the shared field's second
  // widget.
  EXPECT_EQ(fmt_test::Fields(deleted)["annots"], json::array({2}));

  // Puts the page back through the model, with no undo involved. The comparison after it is of the
  // form's tree, which says nothing of the order of the pages.
  ASSERT_EQ(ZUVI_DOC(PDDocInsertPage)(model, kept.get(), 0), PDResultOK);
  const std::string back = rvt::SaveCopy(viewed->document, "gone-back.pdf");
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(FieldTree(back), all);

  // A form that only ever held fields of the deleted page is no form.
  Open(mlt::WriteFile("gone-only.pdf", mlt::PlainPdf(2)));
  Place(Kind::kCheck, SLRectF{100, 500, 120, 480}, 1);
  // The range still points to `second`, which is 1, so it names the second page of this document
  // too.
  ASSERT_EQ(rvt::Code([&] { return viewed->document->DeletePages(&range, nullptr, nullptr); }), 0);
  const std::string none = rvt::SaveCopy(viewed->document, "gone-none.pdf");
  ASSERT_FALSE(none.empty());
  // Null and not an empty list: the saved catalog has no /AcroForm entry at all.
  EXPECT_TRUE(FieldTree(none).is_null());
}

// The selected widget loses its page, or its field leaves the form, under
// the tool: every press after that is taken without harm, the other page
// keeps its widget, and the saved file is sound.
TEST_F(WidgetEdit, ASelectedWidgetWhosePageOrFieldWentTakesPressesWithoutHarm) {
  uint32_t second = 1;
  const _PDPageRange range{&second, 1};
  // One of everything the tool may be asked: a drag, an arrow key, a copy, a right click and a
  // delete. The answers are not checked, because taking or refusing an event is equally fine once
  // the widget has lost its place.
  const auto Presses = [&](SLPointI body) {
    Send(kBLInputButtonDown, kBLInputLeftButton, body, kCommand);
    Send(kBLInputPointerMove, 0, SLPointI{body.x + 30, body.y + 20}, kCommand);
    Send(kBLInputButtonUp, kBLInputLeftButton, SLPointI{body.x + 30, body.y + 20}, kCommand);
    Send(kBLInputKeyDown, kKeyUp);
    Send(kBLInputCommand, Atom("Copy"));
    Send(kBLInputButtonUp, kBLInputRightButton, body);
    Send(kBLInputKeyUp, kKeyForwardDelete);
  };

  Place(Kind::kText, SLRectF{100, 700, 200, 650}, 0);
  const AnnotHolder onSecond = Place(Kind::kText, SLRectF{100, 500, 200, 450}, 1);
  Select(onSecond, 1);
  // Worked out while the second page still exists, as afterwards there is no page 1 to convert the
  // point from.
  const SLPointI body = Device(150, 475, 1);
  ASSERT_EQ(rvt::Code([&] { return viewed->document->DeletePages(&range, nullptr, nullptr); }), 0);
  Pump();
  Presses(body);
  EXPECT_EQ(Count(0), 1);
  const json left = FieldTree(rvt::SaveCopy(viewed->document, "selected-page-gone.pdf"));
  // Just the text field of the first page is left, so the presses neither brought the lost field
  // back nor removed the other one.
  EXPECT_EQ(left.size(), 1u) << left.dump();

  Open(mlt::WriteFile("selected-field-gone.pdf", mlt::PlainPdf(1)));
  const AnnotHolder widget = Place(Kind::kCheck, SLRectF{100, 500, 120, 480});
  Select(widget);
  _AFPDFieldRec* rawField = nullptr;
  ASSERT_EQ(ZUVI_FORMS(PDWidgetAnnotGetParent)(widget.get(), &rawField), PDResultOK);
  const FieldHolder field(rawField, true);
  // Takes the field out of the form directly in the model, so the tool is not told and still has
  // its widget selected.
  ASSERT_EQ(ZUVI_FORMS(PDDocRemoveAFField)(Model(), field.get()), PDResultOK);
  Presses(Device(110, 490));
  EXPECT_FALSE(rvt::SaveCopy(viewed->document, "selected-field-gone-saved.pdf").empty());
}

// A file whose permissions allow copying but not changing form fields.
TEST_F(WidgetEdit, CutOnACopyOnlyDocumentCopiesAndDeletesNothing) {
  const std::string plain = mlt::WriteFile("edit-plain.pdf", mlt::PlainPdf(1));
  {
    // The braces let go of the widget before the document it belongs to is closed by the next
    // Open.
    const AnnotHolder widget = Place(Kind::kText, SLRectF{100, 500, 200, 450});
    ASSERT_FALSE(rvt::SaveCopy(viewed->document, "edit-with-field.pdf").empty());
  }
  const std::string locked = mlt::WorkFolder() + "/edit-locked.pdf";
  std::string out;
  // Rewrites the file with annotating, form filling and modifying denied. Copying is not
  // restricted on this command line, so just the deleting half of a cut is forbidden.
  ASSERT_EQ(mlt::RunTool({"qpdf", "--encrypt", "", "owner", "256", "--annotate=n", "--form=n", "--modify=none", "--",
                          mlt::WorkFolder() + "/edit-with-field.pdf", locked},
                         &out),
            0)
      << out;
  Open(locked);
  _PDAnnotRec* raw = nullptr;
  ZUVI_DOC(PDPageGetAnnot)(Page(0).get(), 0, &raw);
  const AnnotHolder widget(raw, true);
  ASSERT_TRUE(widget.get());
  Clipboard().Clear();
  // A marker: if the cut wrote anything before it was refused, this text would be gone.
  Clipboard().PutUnicodeText(L"kept");
  Select(widget);
  // Taken after the selection, so that just requests caused by the edits below are counted.
  const int before = dialogs;
  EXPECT_TRUE(Send(kBLInputCommand, Atom("Cut")));
  EXPECT_TRUE(Send(kBLInputKeyUp, kKeyForwardDelete));
  EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputLeftButton, Device(150, 475), kCommand)) << "consumed";
  Send(kBLInputPointerMove, 0, Device(170, 455), kCommand);
  // The press was taken and refused, so no drag is open and the release has nothing to end.
  EXPECT_FALSE(Send(kBLInputButtonUp, kBLInputLeftButton, Device(170, 455), kCommand)) << "no move began";
  EXPECT_GT(dialogs, before);
  // A refused deletion leaves the tool at work, unlike one that succeeds.
  EXPECT_FALSE(Finished());
  EXPECT_EQ(Count(), 1);
  ExpectRect(RectOf(widget), SL::RectF(100, 500, 200, 450));
  EXPECT_EQ(Clipboard().GetUnicodeText(), L"kept");
}

// ---------------------------------------------------------------- clipboard bytes

uint32_t U32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  // Copied byte by byte because the strings before a number have any length, so it need not lie on
  // a multiple of four. The caller has to make sure that four bytes are there.
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The narrow string at `at`, and `at` moved past it.
std::string NarrowAt(const std::string& b, size_t& at) {
  // A 32-bit count comes first and then that many bytes without a terminator: "Btn" takes 4 + 3 =
  // 7 bytes.
  const uint32_t n = U32At(b, at);
  std::string s = b.substr(at + 4, n);
  at += 4 + n;
  return s;
}

// The wide form counts characters, each stored in four bytes, so L"Go" takes 4 + 2 * 4 = 12 bytes.
// The position moves past the string as in the narrow form.
std::wstring WideAt(const std::string& b, size_t& at) {
  const uint32_t n = U32At(b, at);
  std::wstring s;
  for (uint32_t i = 0; i < n; ++i) s.push_back(static_cast<wchar_t>(U32At(b, at + 4 + 4 * i)));
  at += 4 + 4 * n;
  return s;
}

std::string CopyOf(const AnnotHolder& widget) {
  // Starts with text of its own, so a copy that appended to the string or left it alone would show
  // up in the bytes.
  std::string bytes = "untouched";
  EXPECT_TRUE(forms::WidgetClipboard::Copy(nullptr, widget, &bytes));
  return bytes;
}

// The holder returned owns a reference, so it may be used within one expression, as many calls
// here do, or kept.
FieldHolder FieldOf(const AnnotHolder& widget) {
  _AFPDFieldRec* raw = nullptr;
  ZUVI_FORMS(PDWidgetAnnotGetParent)(widget.get(), &raw);
  return FieldHolder(raw, true);
}

std::wstring NameOf(const AnnotHolder& widget) {
  const FieldHolder f = FieldOf(widget);
  wchar_t buffer[64] = {};
  uint32_t length = 0;
  // Offers 63 of the 64 characters, and builds the result from the length reported and not from a
  // terminator. The names in these tests are far shorter than that.
  ZUVI_FORMS(AFPDFieldGetName)(f.get(), buffer, 63, &length);
  return std::wstring(buffer, length);
}

TEST_F(WidgetEdit, APushButtonsBytesItemByItem) {
  const AnnotHolder push = Place(Kind::kPush, SLRectF{100, 500, 200, 470});
  ZUVI_FORMS(PDButtonWidgetAnnotSetCaption)(push.get(), L"Go", 2);
  ZUVI_FORMS(PDWidgetAnnotSetBorderColor)(push.get(), 0xFF112233u);
  ZUVI_FORMS(PDWidgetAnnotSetBgColor)(push.get(), 0xFF445566u);
  // Width 2, style 1 for dashed, and two dash lengths. The checks below find these values again in
  // the bytes.
  const PDBorderStyle dashed{2.0f, 1, 2, {3.0f, 1.0f}};
  ZUVI_FORMS(PDWidgetAnnotSetBorderStyle)(push.get(), &dashed);
  ZUVI_FORMS(PDWidgetAnnotSetHighlight)(push.get(), 3);
  const std::string b = CopyOf(push);
  size_t at = 0;
  EXPECT_EQ(NarrowAt(b, at), "Widget");
  EXPECT_EQ(NarrowAt(b, at), "Btn");
  // Masked, because other flag bits may be set in the same number.
  EXPECT_EQ(U32At(b, at) & kPushFlag, kPushFlag);
  at += 4;
  EXPECT_EQ(WideAt(b, at), NameOf(push));
  float rect[4];
  std::memcpy(rect, b.data() + at, 16);
  at += 16;
  // Four floats in the order left, top, right, bottom.
  EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{100, 500, 200, 470}));
  EXPECT_EQ(WideAt(b, at), L"Go");
  EXPECT_EQ(WideAt(b, at), L"") << "the model keeps no down caption";
  EXPECT_EQ(WideAt(b, at), L"") << "nor a rollover caption";
  // The item is 20 bytes long and its last three belong to no value. They must be zero, so that
  // copying the same widget twice gives equal bytes.
  EXPECT_EQ(b.substr(at + 17, 3), std::string(3, '\0')) << "the icon fit's undefined bytes";
  at += 20;
  NarrowAt(b, at);  // check value
  NarrowAt(b, at);  // default value
  // No value item: the annotation flags follow.
  int32_t flags = -1;
  ZUVI_DOC(PDAnnotGetFlags)(push.get(), &flags);
  // From here on the offsets are counted from the annotation flags: the border colour follows at
  // 8, the width at 12, the style at 16, the dash count at 20 and the dashes from 24.
  EXPECT_EQ(U32At(b, at), uint32_t(flags));
  EXPECT_EQ(U32At(b, at + 8), 0xFF112233u) << "border colour";
  float width = 0;
  std::memcpy(&width, b.data() + at + 12, 4);
  EXPECT_EQ(width, 2.0f);
  EXPECT_EQ(U32At(b, at + 16), 1u) << "dashed";
  EXPECT_EQ(U32At(b, at + 20), 2u) << "two dashes";
  // There is room for eleven dashes whatever the count says. Slots 0 and 1 hold the two dashes set
  // above, and the other nine have to be zero.
  for (int slot = 2; slot < 11; ++slot) EXPECT_EQ(U32At(b, at + 24 + 4 * slot), 0u) << slot;
  // 12 bytes lead up to and include the colour. The border style takes 56: three numbers of four
  // bytes and eleven dash slots, 12 + 44.
  at += 12 + 56;
  EXPECT_EQ(U32At(b, at), 0xFF445566u) << "background";
  at += 4;
  NarrowAt(b, at);  // family
  at += 4 + 4 + 4 + 4;  // kind, style, size, colour
  EXPECT_EQ(U32At(b, at), 3u) << "push highlight";
  // The highlight is the last item, so the four bytes just read have to end the string.
  EXPECT_EQ(at + 4, b.size());
  // A signature is refused and the bytes stay as they were.
  const AnnotHolder sig = Place(Kind::kSignature, SLRectF{300, 500, 400, 450});
  std::string kept = "kept";
  EXPECT_FALSE(forms::WidgetClipboard::Copy(nullptr, sig, &kept));
  EXPECT_EQ(kept, "kept");
  // Having nowhere to put the bytes is an error of the caller and throws, whereas a kind that
  // cannot be copied merely returns false.
  EXPECT_THROW(forms::WidgetClipboard::Copy(nullptr, push, nullptr), ServiceObjectException);
}

// The family item of a push button's bytes: the narrow string before the
// font kind, style, size and colour and the highlight that end them.
size_t FamilyAt(const std::string& b) {
  // The string can be found from the end because 20 bytes of fixed size follow it. For a name of 5
  // letters the count must lie 20 + 5 + 4 = 29 bytes before the end, so lengths are tried from 0
  // upwards until the number found there equals the length tried.
  constexpr size_t kAfterFamily = 5 * 4;
  for (uint32_t n = 0; n + kAfterFamily + 4 <= b.size(); ++n) {
    const size_t at = b.size() - kAfterFamily - n - 4;
    if (U32At(b, at) == n) return at;
  }
  // Reached when no length fits, also for bytes shorter than the 24 that an empty name needs.
  return std::string::npos;
}

// The family of the copied font is made anew in the pasting document; one
// this system has not leaves the pasted widget with the default font, not a
// face of the model's choosing, and keeps the copied size and colour.
TEST_F(WidgetEdit, AFamilyThisSystemHasNotPastesWithTheDefaultFont) {
  const AnnotHolder push = Place(Kind::kPush, SLRectF{100, 500, 200, 470});
  PDFontInfo arial{Atom("Arial"), 0, 1};
  _PDEFontRec* rawFont = nullptr;
  ASSERT_EQ(ZUVI_WRITE(PDECreateFontInDoc)(Model(), &arial, 0, &rawFont), PDResultOK);
  const ZUVI::_Detail::WrapperBase<_PDEFontRec*, ZUVI::_Detail::PDEFontTraits> font(rawFont, true);
  // Size 14 and a colour of its own, so that both can be recognised after the paste, even when the
  // font was replaced.
  const PDWidgetFontAttrs attrs{font.get(), 14.0f, 0xFF204060u};
  ASSERT_EQ(ZUVI_FORMS(PDWidgetAnnotSetFontAttrs)(push.get(), &attrs), PDResultOK);
  const std::string copied = CopyOf(push);
  const size_t at = FamilyAt(copied);
  ASSERT_NE(at, std::string::npos);
  size_t past = at;
  const std::string family = NarrowAt(copied, past);
  // What follows the name: kind, style, size, colour and highlight, 20 bytes in all.
  const std::string tail = copied.substr(past);
  // Within the tail the kind and the style take the first 8 bytes, and the size and the colour the
  // next 8.
  constexpr size_t kSizeAndColour = 8, kSizeAndColourLength = 8;

  Open(mlt::WriteFile("edit-font-target.pdf", mlt::PlainPdf(1)));
  // Pastes the bytes into the open document and copies the result again, so the font is compared
  // in the same form in which it was sent. The widget is not put on a page, which a copy does not
  // need.
  const auto Pasted = [&](const std::string& bytes) {
    const AnnotHolder widget = forms::WidgetClipboard::Paste(Model(), bytes);
    EXPECT_TRUE(widget.get());
    if (!widget.get()) return std::make_pair(std::string(), std::string());
    const std::string again = CopyOf(widget);
    size_t from = FamilyAt(again);
    const std::string name = NarrowAt(again, from);
    return std::make_pair(name, again.substr(from));
  };
  // A family that can be made here survives the round trip with every number after it unchanged.
  const auto same = Pasted(copied);
  EXPECT_EQ(same.first, family);
  EXPECT_EQ(same.second, tail);

  const std::string missing = "No Such Family";
  // Puts the same bytes together again with just the family replaced. The count has to be
  // rewritten as well, or the items after it would be read from the wrong place.
  std::string swapped = copied.substr(0, at);
  const uint32_t length = uint32_t(missing.size());
  swapped.append(reinterpret_cast<const char*>(&length), sizeof length);
  swapped += missing + tail;
  const auto fallback = Pasted(swapped);
  // A push button made in the same document and given no font shows which family is the default
  // here, so the test need not name it.
  const std::string plain = CopyOf(Place(Kind::kPush, SLRectF{300, 500, 400, 470}));
  size_t plainAt = FamilyAt(plain);
  EXPECT_EQ(fallback.first, NarrowAt(plain, plainAt)) << "the family of a widget given no font";
  EXPECT_NE(fallback.first, family);
  // Just size and colour are compared, as the kind and the style belong to the font that was
  // replaced.
  EXPECT_EQ(fallback.second.substr(kSizeAndColour, kSizeAndColourLength), tail.substr(kSizeAndColour, kSizeAndColourLength));
}

struct Option {
  std::wstring text, exported;
};

// Lists the text and the export value of each option in the field's order. A field without options
// gives an empty list.
std::vector<Option> OptionsOf(const AnnotHolder& widget) {
  const FieldHolder f = FieldOf(widget);
  int32_t n = 0;
  ZUVI_FORMS(AFPDChoiceFieldGetNumOptions)(f.get(), &n);
  std::vector<Option> out;
  for (int32_t i = 0; i < n; ++i) {
    wchar_t a[64] = {}, b[64] = {};
    uint32_t la = 0, lb = 0;
    ZUVI_FORMS(AFPDChoiceFieldGetOptionValue)(f.get(), i, a, 63, &la);
    ZUVI_FORMS(AFPDChoiceFieldGetOptionExportValue)(f.get(), i, b, 63, &lb);
    out.push_back({std::wstring(a, la), std::wstring(b, lb)});
  }
  return out;
}

// Lets whole lists of options be compared with one expectation.
bool operator==(const Option& a, const Option& b) { return a.text == b.text && a.exported == b.exported; }

// Asks twice: the first call has no buffer and yields just the length, the second fills a string
// of that size. An empty value skips the second call.
std::wstring ValueOf(const AnnotHolder& widget) {
  const FieldHolder f = FieldOf(widget);
  uint32_t n = 0;
  ZUVI_FORMS(AFPDFieldGetValue)(f.get(), nullptr, 0, &n);
  std::wstring v(n, L'\0');
  if (n) ZUVI_FORMS(AFPDFieldGetValue)(f.get(), v.data(), n, &n);
  v.resize(n);
  return v;
}

// The three numbers before "rg" in a default appearance, to three places.
std::vector<double> TextColour(const std::string& da) {
  std::istringstream words(da);
  std::vector<std::string> all;
  for (std::string w; words >> w;) all.push_back(w);
  // Starts at 3 because the operator needs three operands before it. An "rg" any earlier is passed
  // over, and an empty list comes back when no colour is set.
  for (size_t i = 3; i < all.size(); ++i)
    if (all[i] == "rg")
      return {std::round(std::stod(all[i - 3]) * 1000) / 1000, std::round(std::stod(all[i - 2]) * 1000) / 1000,
              std::round(std::stod(all[i - 1]) * 1000) / 1000};
  return {};
}

// Each kind copied in one document and pasted into another: a fresh name
// and the copied attributes; the saved file read back by pikepdf.
TEST_F(WidgetEdit, EachKindPastesIntoAnotherDocumentWithAFreshName) {
  const AnnotHolder text = Place(Kind::kText, SLRectF{100, 700, 250, 680});
  ZUVI_FORMS(AFPDTextFieldSetQuadding)(FieldOf(text).get(), 2);
  ZUVI_FORMS(PDTextWidgetAnnotSetMaxLength)(text.get(), 12);
  // No font, just size 11 and a colour whose channels are 0x20, 0x40 and 0x80. Divided by 255 they
  // are 0.125, 0.251 and 0.502, the numbers looked for in the saved file at the end.
  const PDWidgetFontAttrs font{nullptr, 11.0f, 0xFF204080u};
  ZUVI_FORMS(PDWidgetAnnotSetFontAttrs)(text.get(), &font);
  const AnnotHolder check = Place(Kind::kCheck, SLRectF{100, 650, 115, 635});
  // The name of the checked state and the field's value are both "Yes", so the box is checked when
  // it is copied.
  ZUVI_FORMS(PDButtonWidgetAnnotSetCheckValue)(check.get(), Atom("Yes"));
  ZUVI_FORMS(AFPDFieldSetValue)(FieldOf(check).get(), L"Yes", 3, nullptr);
  const AnnotHolder push = Place(Kind::kPush, SLRectF{100, 600, 200, 580});
  const AnnotHolder list = Place(Kind::kList, SLRectF{100, 550, 200, 480});
  const std::vector<Option> options{{L"One", L"1"}, {L"Two", L"2"}, {L"Three", L"3"}};
  for (size_t i = 0; i < options.size(); ++i)
    ZUVI_FORMS(AFPDChoiceFieldInsertOption)(FieldOf(list).get(), int32_t(i), options[i].text.data(),
                                            uint32_t(options[i].text.size()), options[i].exported.data(),
                                            uint32_t(options[i].exported.size()));
  const AnnotHolder combo = Place(Kind::kCombo, SLRectF{100, 450, 200, 430});
  std::vector<std::string> copies;
  // All copies are taken now, because the next Open closes the document that holds these widgets.
  // From then on just the bytes are used.
  for (const AnnotHolder* w : {&text, &check, &push, &list, &combo}) copies.push_back(CopyOf(*w));
  // The combo box writes no options: its count, then the default value.
  {
    std::string b = copies[4];
    size_t at = 0;
    // Steps over the format name, the field type, the flags, the field name and the 16 bytes of
    // the rectangle, which brings it to the number of options.
    NarrowAt(b, at), NarrowAt(b, at), at += 4, WideAt(b, at), at += 16;
    EXPECT_EQ(U32At(b, at), 0u);
    at += 4;
    EXPECT_EQ(WideAt(b, at), L"");
  }

  // Another document that already holds fields of those names.
  Open(mlt::WriteFile("edit-target.pdf", mlt::PlainPdf(1)));
  // These two take names that the copied fields are likely to carry, so the pasted ones have to
  // find others.
  Place(Kind::kText, SLRectF{400, 700, 500, 680});
  Place(Kind::kPush, SLRectF{400, 650, 500, 630});
  std::vector<AnnotHolder> pasted;
  for (const std::string& bytes : copies) {
    pasted.push_back(forms::WidgetClipboard::Paste(Model(), bytes));
    ASSERT_TRUE(pasted.back().get());
    // The record takes bare pointers. The widget stays alive through its holder in `pasted`, which
    // lasts until the end of the test.
    AnnotCommandParams insert{viewed->document.get(), 0, pasted.back().get()};
    ASSERT_EQ(rvt::Code([&] { return viewed->document->Do(Atom("Annot_Insert"), &insert, nullptr); }), 0);
  }
  // Two widgets placed here and five pasted.
  EXPECT_EQ(Count(), 7);
  for (size_t i = 0; i < pasted.size(); ++i) {
    for (size_t j = 0; j < pasted.size(); ++j) EXPECT_TRUE(i == j || NameOf(pasted[i]) != NameOf(pasted[j]));
    EXPECT_EQ(CopyOf(pasted[i]).substr(0, 8), copies[i].substr(0, 8));
  }
  EXPECT_EQ(OptionsOf(pasted[3]), options);
  // An empty list even after the paste, in line with the count of 0 in the copied bytes.
  EXPECT_TRUE(OptionsOf(pasted[4]).empty());
  EXPECT_EQ(ValueOf(pasted[1]), L"Yes") << "the check box keeps its value";
  int32_t quadding = -1;
  uint32_t maxLength = 0;
  ZUVI_FORMS(AFPDTextFieldGetQuadding)(FieldOf(pasted[0]).get(), &quadding);
  ZUVI_FORMS(PDTextWidgetAnnotGetMaxLength)(pasted[0].get(), &maxLength);
  EXPECT_EQ(quadding, 2);
  EXPECT_EQ(maxLength, 12u);
  ExpectRect(RectOf(pasted[0]), SL::RectF(100, 700, 250, 680));
  const std::string path = rvt::SaveCopy(viewed->document, "edit-pasted.pdf");
  ASSERT_FALSE(path.empty());
  const json form = fmt_test::Fields(path);
  ASSERT_EQ(form["fields"].size(), 7u) << form.dump();
  EXPECT_EQ(form["annots"], json::array({7}));
  std::vector<std::string> seen;
  for (const auto& f : form["fields"]) {
    seen.push_back(f["name"]);
    ASSERT_EQ(f["widgets"].size(), 1u);
    EXPECT_EQ(f["widgets"][0]["page"], 0) << f.dump();
  }
  std::sort(seen.begin(), seen.end());
  // Sorted first, because unique finds equal names just when they stand side by side.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << form.dump();
  // Entries 0 and 1 are the fields placed in this document, so entry 2 is the first one pasted,
  // the text field.
  const json& t = form["fields"][2];
  EXPECT_EQ(t["type"], "/Tx");
  EXPECT_NE(t["da"].get<std::string>().find("11 Tf"), std::string::npos) << t.dump();
  EXPECT_EQ(TextColour(t["da"]), (std::vector<double>{0.125, 0.251, 0.502})) << t.dump();
}

// A file whose form another program wrote, its field holding the name the
// copy carries: the paste joins that form under a name of its own.
TEST_F(WidgetEdit, APasteJoinsAFormAnotherProgramWrote) {
  const std::string bytes = CopyOf(Place(Kind::kText, SLRectF{100, 700, 250, 680}));
  Open(mlt::WriteFile("edit-other-form.pdf",
                      mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
                                         "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Other) >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
                                         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Text1) /Rect [50 100 150 120] "
                                         "/F 4 /P 4 0 R /DA (0 g /Helv 10 Tf) >>"})));
  // Nothing is passed but the model and the bytes: the paste itself has to find the existing form
  // and look through its names.
  const AnnotHolder pasted = forms::WidgetClipboard::Paste(Model(), bytes);
  ASSERT_TRUE(pasted.get());
  // "Text1" is taken by the field in the file, so the next free number is used.
  EXPECT_EQ(NameOf(pasted), L"Text2");
  AnnotCommandParams insert{viewed->document.get(), 0, pasted.get()};
  ASSERT_EQ(rvt::Code([&] { return viewed->document->Do(Atom("Annot_Insert"), &insert, nullptr); }), 0);
  EXPECT_EQ(Count(), 2);
  const std::string path = rvt::SaveCopy(viewed->document, "edit-other-form-pasted.pdf");
  ASSERT_FALSE(path.empty());
  const json form = fmt_test::Fields(path);
  ASSERT_EQ(form["fields"].size(), 2u) << form.dump();
  EXPECT_EQ(form["fields"][1]["name"], "Text2") << form.dump();
}

// Bytes cut at every offset, and damaged counts: no crash, nothing read
// past the end, and every field that was made keeps its widget.
TEST_F(WidgetEdit, DamagedBytesMakeAWidgetOrNothing) {
  // One option is enough to have the cuts below run through the option strings as well.
  const AnnotHolder list = Place(Kind::kList, SLRectF{100, 550, 200, 480});
  ZUVI_FORMS(AFPDChoiceFieldInsertOption)(FieldOf(list).get(), 0, L"A", 1, L"a", 1);
  const AnnotHolder push = Place(Kind::kPush, SLRectF{100, 400, 200, 380});
  // Counted before the first paste and compared afterwards, to catch a field that was made before
  // the bytes ran out and then left behind.
  const int fields = Fields();
  int made = 0;
  for (const std::string& whole : {CopyOf(list), CopyOf(push)}) {
    // Runs from no bytes up to and including the full length, so the last round is an ordinary
    // paste that has to succeed.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      const AnnotHolder w = forms::WidgetClipboard::Paste(Model(), whole.substr(0, cut));
      if (w.get()) {
        ++made;
        EXPECT_TRUE(FieldOf(w).get()) << cut;
      }
    }
  }
  // The widgets were let go at the end of each round, but their fields stay in the form and are
  // counted. A paste that returned nothing must not have added one.
  EXPECT_EQ(Fields(), fields + made) << "no field without its widget";
  EXPECT_GT(made, 0);
  // These three write items as the copy does: a number of four bytes, a counted string and a float
  // by its bits. The string "Widget" becomes 4 + 6 = 10 bytes.
  const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const auto narrow = [&](const std::string& s) { return u32(uint32_t(s.size())) + s; };
  const auto f32 = [&](float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
  };
  const std::string head = narrow("Widget");
  const std::string rect = f32(10) + f32(50) + f32(60) + f32(20);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    std::string bytes;
    // Whether a widget is still made. Bytes that end too early or claim too much leave the rest at
    // defaults, but an unknown type or a rectangle without usable numbers leaves nothing to make.
    bool widget;
  } cases[] = {
      {"a name of 2^32 − 1 characters", head + narrow("Tx") + u32(0) + u32(0xFFFFFFFFu), true},
      {"a choice with 2^32 − 1 options", head + narrow("Ch") + u32(0) + u32(0) + rect + u32(0xFFFFFFFFu) + u32(1) +
                                            u32('x'), true},
      {"an unknown field type", head + narrow("Sig") + u32(0) + u32(0) + rect, false},
      {"a NaN rectangle", head + narrow("Tx") + u32(0) + u32(0) + f32(nan) + f32(50) + f32(60) + f32(20), false},
      {"a dash count of 1000", head + narrow("Tx") + u32(0) + u32(0) + rect + u32(0) + u32(0) + u32(0) + u32(0) +
                                   u32(0) + u32(0) + f32(1) + u32(1) + u32(1000), true},
      {"nothing at all", std::string(), false},
  };
  for (const auto& c : cases) {
    const AnnotHolder w = forms::WidgetClipboard::Paste(Model(), c.bytes);
    EXPECT_EQ(bool(w.get()), c.widget) << c.name;
    if (!w.get()) continue;
    PDBorderStyle style{};
    ZUVI_FORMS(PDWidgetAnnotGetBorderStyle)(w.get(), &style);
    // The row with 1000 dashes is the one that tests this: the count has to be cut down to the
    // fixed room before anyone walks the dashes by it.
    EXPECT_LE(style.dashCount, forms::kMaxDashes) << c.name;
  }
}

// ---------------------------------------------------------------- factory

TEST_F(WidgetEdit, TheFactorySelectsHighlightsCopiesAndPastes) {
  const AnnotHolder widget = Place(Kind::kText, SLRectF{100, 500, 200, 450});
  const AnnotHolder sig = Place(Kind::kSignature, SLRectF{300, 500, 400, 450});
  const auto factory = CreateWidgetEditSelectFactory();
  BLDocumentView* view = viewed->view.get();
  const unsigned toolBefore = viewed->ToolName();
  BLInputHandler* out = nullptr;
  // Refused with code 3 before anything changes, as the check of the tool's name after it shows.
  EXPECT_EQ(rvt::Code([&] { return factory->Select(view, kNoPage, widget.get(), false, &out); }), 3);
  EXPECT_EQ(viewed->ToolName(), toolBefore);
  // With the highlight argument true the call succeeds, yet neither the tool nor the selection may
  // change.
  EXPECT_EQ(factory->Select(view, 0, widget.get(), true, &out), SOResult::kOk);
  EXPECT_FALSE(out) << "a highlight hands out no tool";
  EXPECT_EQ(viewed->ToolName(), toolBefore);
  EXPECT_FALSE(Selected());
  BLAnnotClipboardData* raw = nullptr;
  // A signature has its own code, so a caller can tell it from a bad argument, and the output
  // stays null.
  EXPECT_EQ(rvt::Code([&] { return factory->CopyAnnot(view, 0, sig.get(), &raw); }), kWidgetNotCopied);
  EXPECT_FALSE(raw);
  EXPECT_EQ(rvt::Code([&] { return factory->CopyAnnot(view, kNoPage, widget.get(), &raw); }), 3);
  ASSERT_EQ(factory->CopyAnnot(view, 0, widget.get(), &raw), SOResult::kOk);
  const auto data = Ptr<BLAnnotClipboardData>::Attach(raw);
  unsigned long size = 0;
  // The first call has no buffer and just reports the size. The second copies that many bytes.
  data->Get(nullptr, 0, &size);
  std::string stored(size, '\0');
  data->Get(stored.data(), size, &size);
  EXPECT_EQ(stored, CopyOf(widget)) << "the widget clipboard format, unchanged";
  _PDAnnotRec* pasted = nullptr;
  ASSERT_EQ(factory->PasteAnnot(view, 0, data.get(), &pasted), SOResult::kOk);
  const AnnotHolder second(pasted, true);
  ASSERT_TRUE(second.get());
  // The same document now holds both fields, so the pasted one needs a new name.
  EXPECT_NE(NameOf(second), NameOf(widget));
  EXPECT_EQ(CopyOf(second).substr(0, 12), stored.substr(0, 12));
  data->Set(nullptr, 0);
  // A value that is not null and is never followed. It shows that the call itself writes null,
  // where a null from before would prove nothing.
  pasted = reinterpret_cast<_PDAnnotRec*>(1);
  ASSERT_EQ(factory->PasteAnnot(view, 0, data.get(), &pasted), SOResult::kOk);
  EXPECT_FALSE(pasted) << "zero bytes make nothing";
}

// The annotation edit service reaches the factory for widgets once the
// module is up, and no longer after it went down.
TEST_F(WidgetEdit, InitRegistersTheWidgetEditingAndDeInitWithdrawsIt) {
  const AnnotHolder widget = Place(Kind::kText, SLRectF{100, 500, 200, 450});
  Select(widget);
  BLSelection* raw = nullptr;
  viewed->view->GetSelection(&raw);
  const auto selection = Ptr<BLSelection>::Attach(raw);
  ASSERT_TRUE(selection);
  unsigned type = 0;
  selection->GetType(&type);
  EXPECT_EQ(type, Atom("AnnotEdit"));
  // Nowhere to put the data is answered with code 2.
  EXPECT_EQ(rvt::Code([&] { return selection->GetSelectionData(nullptr); }), 2);
  ASSERT_TRUE(Selected());
  // SetUp has already initialised the module, so this is the second time, and it has to be
  // accepted.
  EXPECT_EQ(rvt::Code([&] { return init->Init(); }), 0) << "twice";
  // The selection goes first, so that the view holds no edit tool of the module when it is shut
  // down.
  viewed->view->ResetSelection();
  // One call undoes both initialisations: they are not counted, and the tool can no longer be made
  // right after it.
  ASSERT_EQ(rvt::Code([&] { return init->DeInit(); }), 0);
  EXPECT_FALSE(rvt::CreateTool("WidgetEdit"));
  // Brings the module up again, which shows that shutting down is not final and gives TearDown the
  // state it expects.
  ASSERT_EQ(rvt::Code([&] { return init->Init(); }), 0);
  EXPECT_TRUE(rvt::CreateTool("WidgetEdit"));
}

// ---------------------------------------------------------------- selection

struct Canvas {
  // A white software bitmap at 72 dots an inch, so one pixel is one page unit. The transformation
  // is left to the caller, who flips the y axis before drawing.
  Canvas(const Ptr<RenderService>& service, int w, int h) {
    const GBitmapAttrs attrs{w, h, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* raw = nullptr;
    service->CreateBitmap(&attrs, &raw);
    bitmap = Ptr<GBitmap>::Attach(raw);
    GRenderTarget* t = nullptr;
    service->CreateBitmapRenderTarget(raw, GRuntimeMode_Software, &t);
    target = Ptr<GRenderTarget>::Attach(t);
    target->BeginPaint();
    target->Clear(kWhite);
  }
  uint32_t Pixel(int x, int y) const {
    // Starts as 0, which is not white, so a copy that failed cannot pass for an untouched pixel.
    uint32_t p = 0;
    // Describes the single number as a bitmap of one pixel, with a row of 4 bytes and 4 bytes in
    // all.
    GLockedData data{reinterpret_cast<uint8_t*>(&p), 4, 4};
    const SLRectI one{x, y, x + 1, y + 1};
    bitmap->CopyToMemory(&one, &data);
    return p;
  }
  bool Blank() const {
    SLSizeI size{0, 0};
    target->GetSize(&size);
    // Looks at every second column and row, since each pixel read is a copy call of its own.
    for (int y = 0; y < size.height; y += 2)
      for (int x = 0; x < size.width; x += 2)
        if (Pixel(x, y) != kWhite) return false;
    return true;
  }
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;
};

// Of the colour laid over white, whatever the hairline's coverage.
bool Tinted(uint32_t pixel, uint32_t colour) {
  // Works back from the pixel to the share of the colour in it, channel by channel. For the
  // frame's 0x9B, 0x4A, 0xD9 at half coverage the pixel is near 205, 165, 236, and each channel
  // gives about 0.5. Another colour gives shares that differ.
  double low = 1.0, high = 0.0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = double((colour >> shift) & 0xFF), p = double((pixel >> shift) & 0xFF);
    // A channel at full strength is the same in the colour and in white, so it says nothing and
    // would divide by zero. For the green of the snap lines this leaves red and blue to decide.
    if (c == 255.0) continue;
    const double coverage = (255.0 - p) / (255.0 - c);
    low = std::min(low, coverage);
    high = std::max(high, coverage);
  }
  // White has a share of 0 and fails the first test. The second allows for the rounding of the
  // channels to whole numbers.
  return low >= 0.3 && high - low <= 0.08;
}

// A move drawn halfway: the selection as the view paints it.
Canvas PaintSelection(BLDocumentView* view, const Ptr<RenderService>& render) {
  // As large as a page of the test documents. The flip turns page height y into row 792 - y, so
  // the top of the page is row 0.
  Canvas canvas(render, 612, 792);
  const SL::Matrix flip(1, 0, 0, -1, 0, 792);
  canvas.target->SetCTM(&flip);
  BLSelection* raw = nullptr;
  view->GetSelection(&raw);
  const auto selection = Ptr<BLSelection>::Attach(raw);
  EXPECT_TRUE(selection);
  if (selection) {
    EXPECT_EQ(selection->Draw(canvas.target.get(), 0), SOResult::kOk);
  }
  // Returned with its bitmap and target, so the caller can read pixels after the selection has
  // been let go.
  return canvas;
}

// Pixels of the snap lines' green along the canvas row of a page height.
int GreenOnRow(const Canvas& canvas, float pageY) {
  int green = 0;
  // Takes the rows next to it as well, because a line at a whole page height may fall on either
  // side. Height 600 is looked for in rows 191 to 193.
  for (int dy = -1; dy <= 1; ++dy)
    for (int x = 0; x < 612; ++x) green += Tinted(canvas.Pixel(x, int(792 - pageY) + dy), kSnapGreen) ? 1 : 0;
  return green;
}

// A widget dragged by its body next to another snaps its top onto the
// other's and shows the guide while the drag lasts; with Command held it
// goes where the pointer takes it and shows none. A handle drag never snaps.
TEST_F(WidgetEdit, MovesSnapOntoTheOtherWidgetAndShowTheGuideResizesDoNot) {
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  Place(Kind::kText, SLRectF{300, 600, 400, 550});
  const AnnotHolder widget = Place(Kind::kText, SLRectF{100, 500, 200, 450});
  struct Case {
    uint32_t flags;
    float top;  // where the top lands
    // True when the guide has to be visible during the drag.
    bool guide;
  } const cases[] = {{0, 600, true}, {kCommand, 597, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Select(widget);
    const SL::RectF from = RectOf(widget);
    // The middle of the body, well away from the handles, so that the press starts a move.
    const SLPointI press = Device(150, (from.y1 + from.y2) / 2);
    // Three units short of the other's top.
    const SLPointI to = Device(150, (from.y1 + from.y2) / 2 + (597 - from.y1));
    // The drag is sent by hand and not through Drag, because the selection has to be painted
    // before the release. The pointer travels 97 units up, which would put the top at 597.
    EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputLeftButton, press, c.flags));
    Send(kBLInputPointerMove, 0, SLPointI{press.x, (press.y + to.y) / 2}, c.flags);
    Send(kBLInputPointerMove, 0, to, c.flags);
    const Canvas halfway = PaintSelection(viewed->view.get(), render);
    if (c.guide) {
      EXPECT_GT(GreenOnRow(halfway, 600), 20) << "the guide along both tops";
    } else {
      EXPECT_EQ(GreenOnRow(halfway, 600), 0);
    }
    EXPECT_TRUE(Send(kBLInputButtonUp, kBLInputLeftButton, to, c.flags));
    // The tolerance of half a unit is well under the three units between the two outcomes, so 597
    // cannot pass for 600.
    EXPECT_NEAR(RectOf(widget).y1, c.top, 0.5f);
    EXPECT_NEAR(RectOf(widget).y1 - RectOf(widget).y2, 50, 0.01f) << "moved, not resized";
    EXPECT_EQ(GreenOnRow(PaintSelection(viewed->view.get(), render), 600), 0) << "the guide goes with the drag";
    // Puts the widget back at its first place, so that the second case starts from the same
    // position as the first.
    ASSERT_EQ(rvt::Code([&] { return viewed->document->Undo(); }), 0);
  }
  // The right middle handle pulled to three units short of the other's
  // left edge stays there.
  Select(widget);
  const SL::RectF from = RectOf(widget);
  const float middle = (from.y1 + from.y2) / 2;
  // Command is not held here, so it is the resizing and not the key that has to keep snapping
  // away.
  EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputLeftButton, Device(from.x2, middle)));
  Send(kBLInputPointerMove, 0, Device(from.x2 + 50, middle));
  Send(kBLInputPointerMove, 0, Device(297, middle));
  const Canvas resizing = PaintSelection(viewed->view.get(), render);
  // The whole canvas is searched and not one row, as a guide for the right edge would be a
  // vertical line.
  int green = 0;
  for (int y = 0; y < 792; y += 2)
    for (int x = 0; x < 612; x += 2) green += Tinted(resizing.Pixel(x, y), kSnapGreen) ? 1 : 0;
  EXPECT_EQ(green, 0) << "no guides while resizing";
  EXPECT_TRUE(Send(kBLInputButtonUp, kBLInputLeftButton, Device(297, middle)));
  // Snapping would have put the edge at 300, three units away and outside this tolerance.
  EXPECT_NEAR(RectOf(widget).x2, 297, 1.0f);
  EXPECT_NEAR(RectOf(widget).x1, from.x1, 0.01f);
}

TEST_F(WidgetEdit, TheSelectionPaintsFrameHandlesAndTheBusyAndHighlightFrames) {
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  const SL::Matrix flip(1, 0, 0, -1, 0, 792);  // page space to the canvas at 1:1
  // One width on each side of the limit of 18 pixels and one far above it.
  struct Case {
    float width;  // page units, so device pixels
    bool topBottom;
  } const cases[] = {{17, false}, {18, true}, {60, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const AnnotHolder widget = Place(Kind::kText, SLRectF{100, 500, 100 + c.width, 440});
    // Built without a view or a tool, as painting needs just the document, the page and the
    // widget.
    auto object = std::make_shared<forms::WidgetEditObject>(viewed->document, 0, widget, nullptr);
    auto made = WidgetEditSelection::CreateInstance();
    // Detach gives up the reference and Attach takes it over, so the count stays right across the
    // change of type.
    const auto selection = Ptr<BLSelection>::Attach(static_cast<BLSelection*>(made.Detach()));
    ASSERT_EQ(selection->Init(viewed->document.get(), &object), SOResult::kOk);
    // Smaller than the page: it shows x from 0 to 300 and heights from 792 down to 392, which
    // takes in the whole widget.
    Canvas canvas(render, 300, 400);
    canvas.target->SetCTM(&flip);
    ASSERT_EQ(selection->Draw(canvas.target.get(), 0), SOResult::kOk);
    // y 792 − 500 = 292 is the top edge; the middle handle sits at its centre.
    const int mid = int(100 + c.width / 2);
    // A handle is filled white, so white at the centre of the edge means that it is there. Without
    // it the frame's own line runs through this pixel.
    EXPECT_EQ(canvas.Pixel(mid, 292) == kWhite, c.topBottom) << std::hex << canvas.Pixel(mid, 292);
    EXPECT_EQ(canvas.Pixel(100, 292), kWhite) << "a white corner handle";
    // Four pixels out from the corner lies the handle's rim, which has the frame's colour.
    EXPECT_TRUE(Tinted(canvas.Pixel(100 - 4, 292), kFrame)) << std::hex << canvas.Pixel(96, 292);
    // Row 306 lies between the corner handle at 292 and the middle handle at (292 + 352) / 2 =
    // 322, so just the frame's side can have coloured it.
    EXPECT_TRUE(Tinted(canvas.Pixel(100, 306), kFrame)) << "the solid left side";
    EXPECT_EQ(canvas.Pixel(100, 322), kWhite) << "the left middle handle: 60 high is always enough";
    Canvas other(render, 300, 400);
    other.target->SetCTM(&flip);
    EXPECT_EQ(selection->Draw(other.target.get(), 1), SOResult::kOk);
    EXPECT_EQ(selection->DrawHighlight(other.target.get(), 1), SOResult::kOk);
    EXPECT_TRUE(other.Blank()) << "nothing on another page";
  }
  // Busy: the unmoved frame dashed, the working frame solid, no handles.
  const AnnotHolder widget = Place(Kind::kText, SLRectF{20, 700, 120, 650});
  auto object = std::make_shared<forms::WidgetEditObject>(viewed->document, 0, widget, nullptr);
  auto made = WidgetEditSelection::CreateInstance();
  const auto selection = Ptr<BLSelection>::Attach(static_cast<BLSelection*>(made.Detach()));
  ASSERT_EQ(selection->Init(viewed->document.get(), &object), SOResult::kOk);
  // Puts the object in the state of a running move without any input: the widget stays at its
  // place while the working rectangle lies 130 to the right and 100 down.
  object->SetOperation(forms::kTransformMove);
  object->SetOperationRect(SL::RectF(150, 600, 250, 550));
  Canvas busy(render, 300, 400);
  busy.target->SetCTM(&flip);
  ASSERT_EQ(selection->Draw(busy.target.get(), 0), SOResult::kOk);
  int oldOn = 0, oldOff = 0, newOn = 0;
  // Samples 80 columns along both top edges, clear of the corners. The old edge is in row 92 and
  // runs from 20 to 120, the working one in row 192 from 150 to 250.
  for (int x = 30; x < 110; ++x) {
    (Tinted(busy.Pixel(x, 92), kFrame) ? oldOn : oldOff)++;  // 792 − 700
    newOn += Tinted(busy.Pixel(x + 130, 192), kFrame) ? 1 : 0;
  }
  // A dashed line has to show many coloured and many bare pixels, while the solid line below has
  // to be coloured in all 80.
  EXPECT_GT(oldOn, 20);
  EXPECT_GT(oldOff, 20);
  EXPECT_EQ(newOn, 80);
  // The rim or fill of a corner handle would reach three pixels out from the corner. White alone
  // could be its fill, but the frame count above already covers the edge itself.
  EXPECT_EQ(busy.Pixel(150 - 3, 192), kWhite) << "no handle at the working corner";
  Canvas hover(render, 300, 400);
  hover.target->SetCTM(&flip);
  // The highlight is drawn around the widget's own rectangle, though the object still has a move
  // set.
  ASSERT_EQ(selection->DrawHighlight(hover.target.get(), 0), SOResult::kOk);
  // A quarter-opaque black: grey, not the frame's purple.
  const uint32_t grey = hover.Pixel(70, 92);
  // Grey means that red, green and blue are equal, which the frame's colour laid over white is not
  // at any strength. White is excluded, as its channels are equal too.
  EXPECT_TRUE(grey != kWhite && (grey & 0xFF) == ((grey >> 8) & 0xFF) && (grey & 0xFF) == ((grey >> 16) & 0xFF))
      << std::hex << grey;
  // A highlight has no handles, so the pixel beside the corner stays white.
  EXPECT_EQ(hover.Pixel(20 - 3, 92), kWhite);
}

}  // namespace
