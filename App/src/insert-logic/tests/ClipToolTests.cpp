// The clip creation and clip edit tools on a real view fed input events:
// rectangles dragged into new clip elements (one undoable command each,
// read back in the saved file), a press on a clip handed to the edit tool,
// moves, resizes and turns of a clip element, deletion by key and command,
// the context menu, the way back to "ClipCreate" and "Transform", bad
// input (a text clip, presses between two pages, double clicks mid-drag),
// what the selections and the highlight draw and answer, and the rubber
// rectangle on the view's own drawing.
#include <chrono>
#include <cmath>
#include <thread>

#include "ClipTools.h"
#include "Fixtures.h"
#include "Transformer.h"
#include "bl/BLProperties.h"
#include "main-queue/MainQueue.h"
#include "service-common/so_result.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using namespace ilt;

constexpr float kUnitZoom = 0.75f;
constexpr uint32_t kCommand = kBLInputFlagCommand;
constexpr uint32_t kKeyForwardDelete = 117;
constexpr uint32_t kKeyOther = 51;
constexpr unsigned kClipEditMask = 0x1F;
constexpr float kQuarterPi = 0.7853982f;

// One page 400 x 400: a 4 x 4 red image placed at (50, 200) 200 x 100,
// unclipped, and the same image at (50, 40) clipped by a text.
std::string ClipToolPdf() {
  return PagePdf("q 200 0 0 100 50 200 cm /Im1 Do Q q BT 7 Tr /F1 48 Tf 60 60 Td (AB) Tj ET 200 0 0 100 50 40 cm "
                 "/Im1 Do Q",
                 "<< /XObject << /Im1 6 0 R >> /Font << /F1 7 0 R >> >>",
                 {ImageObject(4, 4, kRed), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

int ClipCount(const ElementRef& element) {
  _PDEClipRec* raw = nullptr;
  ZUVI_READ(PDEElementGetClip)(element.get(), &raw);
  const insert::ClipRef clip(raw, true);
  int32_t n = 0;
  if (clip) ZUVI_READ(PDEClipGetNumElements)(clip.get(), &n);
  return n;
}

bool Near(const SL::RectF& got, const SL::RectF& want, float tolerance = 0.01f) {
  return std::fabs(got.Left() - want.Left()) <= tolerance && std::fabs(got.Right() - want.Right()) <= tolerance &&
         std::fabs(got.Bottom() - want.Bottom()) <= tolerance && std::fabs(got.Top() - want.Top()) <= tolerance;
}

std::string Show(const SL::RectF& r) {
  return "(" + std::to_string(r.Left()) + ", " + std::to_string(r.Bottom()) + ", " + std::to_string(r.Right()) + ", " +
         std::to_string(r.Top()) + ")";
}

class ClipTool : public ::testing::Test {
 protected:
  void SetUp() override { Open("clip-tool.pdf", ClipToolPdf()); }
  void Open(const std::string& name, const std::string& pdf) {
    ASSERT_TRUE(mlt::LibraryStarted());
    viewed = std::make_unique<Viewed>(mlt::WriteFile(name, pdf));
    ASSERT_TRUE(viewed->ok());
    viewed->view->ZoomTo(kBLZoomCustom, kUnitZoom, nullptr);
    Pump();
    subs += viewed->view->SubscribeEvent_OnShowContextMenu(
        [this](unsigned menu, const SLPointI*, unsigned mask) { menus.push_back({menu, mask}); });
    image = ElementsOf(viewed->document, 0)[0];
  }
  void TearDown() override {
    subs.Cleanup();
    editor.reset();
    viewed.reset();
  }
  // "Transform" over the image, then clip mode through the module service.
  void EnterClipMode(const ElementRef& element) {
    viewed->Select(0, element);
    ASSERT_EQ(Code([&] { return Service()->ToggleClipEditMode(viewed->view.get()); }), 0);
    ASSERT_EQ(viewed->SelectionName(), Atom("ClipCreate"));
  }
  SLPointI Device(float x, float y, unsigned page = 0) const {
    const SLPointF at{x, y};
    SLPointI out{0, 0};
    viewed->view->MapPointToDevice(page, &at, &out);
    return out;
  }
  void Send(uint32_t type, uint32_t button, const SLPointI& p, uint32_t flags = 0) {
    const BLInputEvent e{type, button, p.x, p.y, flags};
    ASSERT_EQ(viewed->view->DispatchEvent(&e), 0);
  }
  void Drag(const SLPointI& from, const std::vector<SLPointI>& path, const SLPointI& to, uint32_t flags = 0) {
    Send(kBLInputButtonDown, kBLInputLeftButton, from, flags);
    for (const SLPointI& p : path) Send(kBLInputPointerMove, 0, p, flags);
    Send(kBLInputButtonUp, kBLInputLeftButton, to, flags);
  }
  // A clip rectangle drawn over the image, left in the clip edit tool.
  BL::ClipEditObjectPtr DrawClip(const SL::RectF& r) {
    Drag(Device(r.x1, r.y1), {Device(r.x2, r.y2)}, Device(r.x2, r.y2));
    EXPECT_EQ(viewed->SelectionName(), Atom("ClipEdit"));
    return viewed->Object<BL::ClipEditObject>();
  }
  // A clip edit tool of our own over the object, for what the view does
  // not pass back.
  void Edit(const BL::ClipEditObjectPtr& object) {
    held = object;
    editor = ClipEditInputHandler::CreateInstance();
    ASSERT_EQ(editor->Initialize(viewed->view.get(), &held), 0);
  }
  bool EditorHandles(uint32_t type, uint32_t word, const SLPointI& p, uint32_t flags = 0) {
    const BLInputEvent e{type, word, p.x, p.y, flags};
    bool handled = false;
    EXPECT_EQ(editor->HandleEvent(&e, &handled), 0);
    return handled;
  }
  bool EditorFinished() {
    bool finished = false;
    editor->IsFinished(&finished);
    return finished;
  }
  SL::PointF Corner(const BL::ClipEditObjectPtr& object, int k) const {
    const SL::Quad q = object->GetBounds();
    const SL::PointF corners[] = {q.p1, q.p2, q.p3, q.p4};
    return corners[k];
  }
  static SLPointI Plus(const SLPointI& p, int dx, int dy) { return SLPointI{p.x + dx, p.y + dy}; }

  struct Menu {
    unsigned name;
    unsigned mask;
  };
  std::unique_ptr<Viewed> viewed;
  SOEvent::Subscriptions subs;
  std::vector<Menu> menus;
  ElementRef image;
  BL::ClipEditObjectPtr held;
  Ptr<ClipEditInputHandler> editor;
};

TEST_F(ClipTool, DraggedRectanglesBecomeClips) {
  EnterClipMode(image);
  const auto document = viewed->document;
  const int depth = UndoDepth(document);

  // A press and release in one place makes nothing.
  Drag(Device(100, 250), {}, Device(100, 250));
  EXPECT_EQ(UndoDepth(document), depth);
  EXPECT_EQ(viewed->SelectionName(), Atom("ClipCreate"));

  struct Row {
    const char* what;
    SL::PointF from;
    std::vector<SL::PointF> moves;
    SL::PointF release;
    uint32_t flags;
    SL::RectF expected;
  };
  const Row rows[] = {
      {"to the last move, not the release", {60, 210}, {{100, 250}, {120, 270}}, {150, 290}, 0, {60, 210, 120, 270}},
      {"dragged up and left", {180, 290}, {{130, 220}}, {130, 220}, 0, {130, 220, 180, 290}},
      {"Command changes nothing", {190, 210}, {{200, 230}, {220, 250}}, {240, 280}, kCommand, {190, 210, 220, 250}},
      {"no width", {235, 210}, {{235, 260}}, {235, 260}, 0, {235, 210, 235, 260}},
  };
  int made = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The clip edit tool of the last clip ends on a press beside it; the
    // clip creation tool below takes that press.
    std::vector<SLPointI> moves;
    for (const SL::PointF& p : row.moves) moves.push_back(Device(p.x, p.y));
    const int before = UndoDepth(document);
    Drag(Device(row.from.x, row.from.y), moves, Device(row.release.x, row.release.y), row.flags);
    EXPECT_EQ(UndoDepth(document), before + 1) << "one command";
    ++made;
    EXPECT_EQ(ClipCount(image), made);
    ASSERT_EQ(viewed->SelectionName(), Atom("ClipEdit")) << "the new clip is at once edited";
    const auto object = viewed->Object<BL::ClipEditObject>();
    ASSERT_TRUE(object);
    EXPECT_TRUE(Near(object->GetBound(), row.expected)) << Show(object->GetBound());
    // Back to clip creation: a press outside every clip ends the edit tool.
    Send(kBLInputButtonDown, kBLInputLeftButton, Device(380, 20));
    EXPECT_EQ(viewed->SelectionName(), Atom("ClipCreate"));
    Send(kBLInputButtonUp, kBLInputLeftButton, Device(380, 20));
  }

  // The saved file clips the image by the rectangles, in order.
  const std::string saved = SaveCopy(document, "clip-tool-made.pdf");
  ASSERT_FALSE(saved.empty());
  const std::string placements = Placements(saved);
  EXPECT_NE(placements.find("[60.000 210.000 120.000 270.000] [130.000 220.000 180.000 290.000] "
                            "[190.000 210.000 220.000 250.000] [235.000 210.000 235.000 260.000]"),
            std::string::npos)
      << placements;

  // A double click ends clip creation: "Transform" over the same image.
  Send(kBLInputDoubleClick, kBLInputLeftButton, Device(380, 20));
  ASSERT_EQ(viewed->SelectionName(), Atom("Transform"));
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(viewed->Object<BL::Transformer>()->GetElement().get(), image.get()));
}

TEST_F(ClipTool, APressOnAClipIsTheEditToolsPress) {
  EnterClipMode(image);
  const auto object = DrawClip(SL::RectF(60, 210, 160, 290));
  ASSERT_TRUE(object);
  Send(kBLInputButtonDown, kBLInputLeftButton, Device(380, 20));
  Send(kBLInputButtonUp, kBLInputLeftButton, Device(380, 20));
  ASSERT_EQ(viewed->SelectionName(), Atom("ClipCreate"));

  // Hovering over the clip highlights it.
  Send(kBLInputPointerMove, 0, Device(110, 250));
  // A press inside hands over and starts a move at once, with no modifier.
  Send(kBLInputButtonDown, kBLInputLeftButton, Device(110, 250), kCommand);
  ASSERT_EQ(viewed->SelectionName(), Atom("ClipEdit"));
  const auto edited = viewed->Object<BL::ClipEditObject>();
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->GetOperationType(), BL::kTransformMove);
  const int depth = UndoDepth(viewed->document);
  Send(kBLInputPointerMove, 0, Device(130, 250));
  Send(kBLInputButtonUp, kBLInputLeftButton, Device(130, 250));
  EXPECT_EQ(UndoDepth(viewed->document), depth + 1);
  EXPECT_TRUE(Near(edited->GetBound(), SL::RectF(80, 210, 180, 290))) << Show(edited->GetBound());

  // A double click ends both clip tools.
  Send(kBLInputDoubleClick, kBLInputLeftButton, Device(110, 250));
  EXPECT_EQ(viewed->SelectionName(), Atom("Transform"));
}

TEST_F(ClipTool, WhatAPressOnTheEditToolGrabs) {
  EnterClipMode(image);
  const auto object = DrawClip(SL::RectF(60, 210, 160, 290));
  ASSERT_TRUE(object);
  Edit(object);
  using Context = ClipEditInputHandler::TransformContext;
  const SLPointI topLeft = Device(60, 290), bottomRight = Device(160, 210);
  struct Row {
    const char* what;
    SLPointI at;
    bool hit;
    BL::TransformType type;
    BL::AnchorPlace anchor;
  };
  const Row rows[] = {
      {"6 pixels off a corner scales", Plus(topLeft, -6, 0), true, BL::kTransformScale, BL::kAnchorTopLeft},
      {"6.7 pixels off outside turns", Plus(topLeft, -6, -3), true, BL::kTransformRotate, BL::kAnchorTopLeft},
      {"inside moves", Device(110, 250), true, BL::kTransformMove, BL::kAnchorNone},
      {"the right middle scales", Device(160, 250), true, BL::kTransformScale, BL::kAnchorRight},
      {"20 pixels off still turns", Plus(bottomRight, 12, 16), true, BL::kTransformRotate, BL::kAnchorBottomRight},
      {"beyond 20 is nothing", Plus(bottomRight, 15, 15), false, BL::kTransformNone, BL::kAnchorNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Context got;
    EXPECT_EQ(editor->_TransformerHitTest(row.at, &got), row.hit);
    if (!row.hit) continue;
    EXPECT_EQ(got.type, row.type);
    EXPECT_EQ(got.anchor, row.anchor);
  }
  // A press with nothing under it ends the tool and leaves the press.
  EXPECT_FALSE(EditorHandles(kBLInputButtonDown, kBLInputLeftButton, Plus(bottomRight, 15, 15)));
  EXPECT_TRUE(EditorFinished());
  EXPECT_FALSE(EditorHandles(kBLInputButtonDown, kBLInputLeftButton, Device(110, 250))) << "finished: nothing taken";
}

TEST_F(ClipTool, DragsMoveScaleAndTurnTheClip) {
  EnterClipMode(image);
  const auto document = viewed->document;
  const auto object = DrawClip(SL::RectF(60, 210, 160, 290));
  ASSERT_TRUE(object);
  Edit(object);
  struct Row {
    const char* what;
    SLPointI from;
    std::vector<SLPointI> path;
    uint32_t flags;
    bool changes;
    SL::RectF expected;  // the clip's box after the drag
  };
  const SLPointI centre = Device(110, 250);
  const Row rows[] = {
      {"a press and release", centre, {}, 0, false, {60, 210, 160, 290}},
      {"a move 20 right", centre, {Device(120, 250), Device(130, 250)}, 0, true, {80, 210, 180, 290}},
      {"the right edge out", Device(180, 250), {Device(230, 250)}, 0, true, {80, 210, 230, 290}},
      {"the top-left corner with Command", Device(80, 290), {Device(155, 270)}, kCommand, true, {155, 210, 230, 250}},
      {"the right edge past the left: mirrored", Device(230, 230), {Device(135, 230)}, 0, true, {135, 210, 155, 250}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int depth = UndoDepth(document);
    EXPECT_TRUE(EditorHandles(kBLInputButtonDown, kBLInputLeftButton, row.from, row.flags));
    for (const SLPointI& p : row.path) EXPECT_TRUE(EditorHandles(kBLInputPointerMove, 0, p, row.flags));
    EditorHandles(kBLInputButtonUp, kBLInputLeftButton, row.path.empty() ? row.from : row.path.back(), row.flags);
    EXPECT_EQ(UndoDepth(document), depth + (row.changes ? 1 : 0)) << "each drag one command";
    EXPECT_TRUE(Near(object->GetBound(), row.expected, 0.6f)) << Show(object->GetBound());
    EXPECT_FALSE(EditorFinished());
  }

  // Turning with Command ends at a multiple of 45 degrees; the angle is
  // measured from the handle, so a pointer brought back onto the handle
  // turns nothing.
  // Beside a corner, away from the clip's centre.
  const SL::PointF corner = Corner(object, 0);
  const SL::Quad q = object->GetBounds();
  const SL::PointF middle((q.p1.x + q.p4.x) / 2, (q.p1.y + q.p4.y) / 2);
  const float away = std::hypot(corner.x - middle.x, corner.y - middle.y);
  const SLPointI beside = Device(corner.x + (corner.x - middle.x) * 12 / away, corner.y + (corner.y - middle.y) * 12 / away);
  ClipEditInputHandler::TransformContext grabbed;
  ASSERT_TRUE(editor->_TransformerHitTest(beside, &grabbed));
  const SLPointI handle{int(grabbed.x), int(grabbed.y)};
  const int depth = UndoDepth(document);
  EXPECT_TRUE(EditorHandles(kBLInputButtonDown, kBLInputLeftButton, beside));
  EXPECT_EQ(object->GetOperationType(), BL::kTransformRotate);
  EditorHandles(kBLInputPointerMove, 0, handle);
  EditorHandles(kBLInputButtonUp, kBLInputLeftButton, handle);
  EXPECT_EQ(UndoDepth(document), depth) << "turned back to where it was";
  EXPECT_TRUE(EditorHandles(kBLInputButtonDown, kBLInputLeftButton, beside, kCommand));
  // A quarter turn about the centre, give or take.
  const SLPointI quarter = Device(middle.x - (corner.y - middle.y) * 1.1f, middle.y + (corner.x - middle.x) * 0.9f);
  EditorHandles(kBLInputPointerMove, 0, quarter, kCommand);
  EditorHandles(kBLInputButtonUp, kBLInputLeftButton, quarter, kCommand);
  EXPECT_EQ(UndoDepth(document), depth + 1);
  const SL::Matrix m = object->GetTransform();
  const float angle = std::atan2(m.b, m.a);
  const float steps = angle / kQuarterPi;
  EXPECT_NEAR(steps, std::round(steps), 1e-3) << angle;
  EXPECT_NE(std::round(steps), 0.0f);
}

TEST_F(ClipTool, DeleteMenuAndTheWayBack) {
  EnterClipMode(image);
  const auto document = viewed->document;
  auto object = DrawClip(SL::RectF(60, 210, 160, 290));
  ASSERT_TRUE(object);
  Edit(object);
  // Right button: a release over the clip asks for its menu, a press over
  // it is taken; other keys are left to the tools below.
  EXPECT_TRUE(EditorHandles(kBLInputButtonDown, kBLInputRightButton, Device(110, 250)));
  EXPECT_TRUE(EditorHandles(kBLInputButtonUp, kBLInputRightButton, Device(110, 250)));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].name, Atom("ClipEdit"));
  EXPECT_EQ(menus[0].mask, kClipEditMask);
  EXPECT_FALSE(EditorHandles(kBLInputKeyUp, kKeyOther, Device(0, 0)));
  EXPECT_FALSE(EditorHandles(kBLInputCommand, Atom("Copy"), Device(0, 0)));
  EXPECT_FALSE(EditorFinished());
  // A right press beside it ends the tool without taking the press.
  EXPECT_FALSE(EditorHandles(kBLInputButtonDown, kBLInputRightButton, Device(380, 20)));
  EXPECT_TRUE(EditorFinished());
  // The view's own edit tool ends the same way.
  Send(kBLInputButtonDown, kBLInputRightButton, Device(380, 20));
  Send(kBLInputButtonUp, kBLInputRightButton, Device(380, 20));

  // Forward delete and the command "Delete", each through the view.
  struct Row {
    const char* what;
    uint32_t type;
    uint32_t word;
  };
  const Row rows[] = {{"key up 117", kBLInputKeyUp, kKeyForwardDelete},
                      {"the command", kBLInputCommand, Atom("Delete")}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(viewed->SelectionName(), Atom("ClipCreate"));
    DrawClip(SL::RectF(200, 210, 240, 290));
    ASSERT_EQ(ClipCount(image), 2);
    const int depth = UndoDepth(document);
    Send(row.type, row.word, Device(0, 0));
    EXPECT_EQ(UndoDepth(document), depth + 1);
    EXPECT_EQ(ClipCount(image), 1);
    EXPECT_EQ(viewed->SelectionName(), Atom("ClipCreate")) << "back to clip creation on the same image";
  }
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(viewed->Object<BL::ClipEditCollection>()->GetElement().get(), image.get()));

  // Undo back to the start: the page's content as it was.
  while (UndoDepth(document) > 0) document->Undo();
  EXPECT_EQ(ClipCount(image), 0);
}

// A double click while a rectangle is dragged or a clip is moved ends the
// clip tools without a command: what was being dragged is let go.
TEST_F(ClipTool, ADoubleClickInADragMakesNothing) {
  struct Row {
    const char* what;
    bool onAClip;  // the drag moves a clip, or draws a new one
  };
  const Row rows[] = {{"drawing a rectangle", false}, {"moving a clip", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EnterClipMode(image);
    const auto document = viewed->document;
    BL::ClipEditObjectPtr object;
    SL::RectF placed;
    if (row.onAClip) {
      object = DrawClip(SL::RectF(60, 210, 160, 290));
      ASSERT_TRUE(object);
      placed = object->GetBound();
    }
    const int depth = UndoDepth(document), clips = ClipCount(image);
    Send(kBLInputButtonDown, kBLInputLeftButton, Device(110, 250));
    Send(kBLInputPointerMove, 0, Device(200, 280));
    if (object) {
      EXPECT_EQ(object->GetOperationType(), BL::kTransformMove);
    }
    Send(kBLInputDoubleClick, kBLInputLeftButton, Device(200, 280));
    EXPECT_EQ(viewed->SelectionName(), Atom("Transform"));
    Send(kBLInputButtonUp, kBLInputLeftButton, Device(200, 280));
    EXPECT_EQ(UndoDepth(document), depth) << "no command";
    EXPECT_EQ(ClipCount(image), clips);
    if (object) {
      EXPECT_TRUE(Near(object->GetBound(), placed)) << Show(object->GetBound());
    }
    EXPECT_EQ(ElementsOf(document, 0).size(), 3u);
  }
}

TEST_F(ClipTool, BadInputLosesNothing) {
  const auto document = viewed->document;
  // A text clip: hovering and pressing on it edits it like a path.
  const ElementRef clipped = ElementsOf(document, 0).back();
  ASSERT_EQ(ClipCount(clipped), 1);
  EnterClipMode(clipped);
  const auto collection = viewed->Object<BL::ClipEditCollection>();
  const SL::RectF textBox = collection->GetBound();
  const SL::PointF inText((textBox.Left() + textBox.Right()) / 2, (textBox.Bottom() + textBox.Top()) / 2);
  Send(kBLInputPointerMove, 0, Device(inText.x, inText.y));
  Send(kBLInputButtonDown, kBLInputLeftButton, Device(inText.x, inText.y));
  EXPECT_EQ(viewed->SelectionName(), Atom("ClipEdit"));
  Send(kBLInputButtonUp, kBLInputLeftButton, Device(inText.x, inText.y));
  Send(kBLInputDoubleClick, kBLInputLeftButton, Device(inText.x, inText.y));
  EXPECT_EQ(viewed->SelectionName(), Atom("Transform"));
  EXPECT_EQ(ClipCount(clipped), 1);

  // A clip taken away by an undo while it is edited: presses find nothing,
  // drawing and hit tests go on.
  EnterClipMode(image);
  const auto object = DrawClip(SL::RectF(60, 210, 160, 290));
  ASSERT_TRUE(object);
  document->Undo();
  ASSERT_EQ(ClipCount(image), 0);
  Edit(object);
  EXPECT_FALSE(EditorHandles(kBLInputPointerMove, 0, Device(110, 250)));
  EXPECT_FALSE(EditorHandles(kBLInputButtonUp, kBLInputLeftButton, Device(110, 250)));
  EXPECT_FALSE(EditorHandles(kBLInputButtonDown, kBLInputLeftButton, Device(110, 250)));
  EXPECT_TRUE(EditorFinished());
  Ptr<ClipEditSelection> selection;
  selection = ClipEditSelection::CreateInstance();
  auto shared = object;
  ASSERT_EQ(selection->Init(document.get(), &shared), 0);
  Canvas canvas(400, 400);
  const auto target = canvas.Begin(SLMatrix{1, 0, 0, -1, 0, 400});
  EXPECT_EQ(selection->Draw(target.get(), 0), 0);
  canvas.End();
  // The view's own tool over the vanished clip: a press elsewhere, on
  // another page's place, a double click, and nothing is lost.
  Send(kBLInputButtonDown, kBLInputLeftButton, Device(110, 250));
  Send(kBLInputButtonUp, kBLInputLeftButton, Device(110, 250));
  Send(kBLInputButtonDown, kBLInputLeftButton, Device(110, -900));
  Send(kBLInputPointerMove, 0, Device(130, -880));
  Send(kBLInputButtonUp, kBLInputLeftButton, Device(130, -880));
  Send(kBLInputDoubleClick, kBLInputLeftButton, Device(110, 250));
  Send(kBLInputDoubleClick, kBLInputLeftButton, Device(110, 250));
  EXPECT_EQ(ElementsOf(document, 0).size(), 3u);

  // Initialisation without what the tools need.
  Ptr<ClipCreateInputHandler> creator;
  creator = ClipCreateInputHandler::CreateInstance();
  EXPECT_EQ(creator->Initialize(viewed->view.get(), nullptr), SOResult::kInvalidArgument);
  BL::ClipEditCollectionPtr none;
  ASSERT_EQ(creator->Initialize(viewed->view.get(), &none), 0);
  bool handled = true;
  const BLInputEvent press{kBLInputButtonDown, kBLInputLeftButton, 10, 10, 0};
  EXPECT_EQ(creator->HandleEvent(&press, &handled), 0);
  EXPECT_FALSE(handled) << "an empty collection takes nothing";
  EXPECT_EQ(creator->Terminate(), 0);
}

// Two pages 400 x 400, each with the 4 x 4 red image at (50, 200) 200 x 100.
std::string TwoPagePdf() {
  return TwoPagesOfOneImage(400, 400, "q 200 0 0 100 50 200 cm /Im1 Do Q", ImageObject(4, 4, kRed));
}

class ClipToolOnTwoPages : public ClipTool {
 protected:
  void SetUp() override { Open("clip-two-pages.pdf", TwoPagePdf()); }
};

// Between the pages the point is taken on the clip's own page, off its
// edge: the edit tool finds nothing there and ends, and the band the
// creation tool starts there reaches beyond the page; the other page's
// image is left alone.
TEST_F(ClipToolOnTwoPages, APressBetweenThePagesIsAPointOffTheClipsPage) {
  const auto document = viewed->document;
  const SLPointI bottom = Device(100, 0), top = Device(100, 400, 1);
  ASSERT_GT(top.y, bottom.y) << "the second page lies below the first";
  const SLPointI between{bottom.x, (bottom.y + top.y) / 2};
  SLPointF onPage{0, 0};
  viewed->view->MapPointToPage(0, &between, &onPage);
  ASSERT_LE(onPage.y, 0.0f);
  unsigned under = 0;
  viewed->view->GetPageAtPoint(&between, &under);
  ASSERT_EQ(under, insert::kNoPage) << "on no page";
  EnterClipMode(image);
  const int depth = UndoDepth(document);
  Drag(between, {}, between);
  EXPECT_EQ(UndoDepth(document), depth) << "a click there makes nothing";
  EXPECT_EQ(viewed->SelectionName(), Atom("ClipCreate"));

  ASSERT_TRUE(DrawClip(SL::RectF(60, 210, 160, 290)));
  Send(kBLInputButtonDown, kBLInputLeftButton, between);
  EXPECT_EQ(viewed->SelectionName(), Atom("ClipCreate")) << "the edit tool ended on the press";
  Send(kBLInputPointerMove, 0, Device(200, 250));
  Send(kBLInputButtonUp, kBLInputLeftButton, Device(200, 250));
  EXPECT_EQ(UndoDepth(document), depth + 2);
  EXPECT_EQ(ClipCount(image), 2);
  ASSERT_EQ(viewed->SelectionName(), Atom("ClipEdit"));
  const auto object = viewed->Object<BL::ClipEditObject>();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->GetPageIndex(), 0u);
  EXPECT_TRUE(Near(object->GetBound(), SL::RectF(100, onPage.y, 200, 250), 0.6f)) << Show(object->GetBound());
  EXPECT_EQ(ClipCount(ElementsOf(document, 1)[0]), 0) << "the other page's image";
}

// A text clip cannot be given a new matrix (the document model copies only
// paths): a move, a resize or a turn of one is refused, and the clip, the
// undo history and the edit object's idea of the matrix stay as they were,
// so that the next drag starts from where the text really is. Deleting it
// works as for a path.
TEST_F(ClipTool, ATextClipRefusesMovesResizesAndTurns) {
  const auto document = viewed->document;
  const ElementRef clipped = ElementsOf(document, 0).back();
  ASSERT_EQ(ClipCount(clipped), 1);
  EnterClipMode(clipped);
  const SL::RectF box = viewed->Object<BL::ClipEditCollection>()->GetBound();
  const SL::PointF middle((box.Left() + box.Right()) / 2, (box.Bottom() + box.Top()) / 2);
  // Hand the first press to the edit tool.
  Send(kBLInputButtonDown, kBLInputLeftButton, Device(middle.x, middle.y));
  Send(kBLInputButtonUp, kBLInputLeftButton, Device(middle.x, middle.y));
  ASSERT_EQ(viewed->SelectionName(), Atom("ClipEdit"));
  const auto object = viewed->Object<BL::ClipEditObject>();
  ASSERT_TRUE(object);
  const SL::Matrix placed = insert::MatrixOf(object->GetClipElement().get());
  // Saved and drawn by pdftoppm, the lower image shows only through the
  // letters where the text clip lies, not beside them.
  const auto textClipped = [&](const std::string& name) {
    const std::string saved = SaveCopy(document, name);
    if (saved.empty()) return std::string("not saved");
    const Raster r = Render(saved);
    const auto down = [&](float y) { return r.height - int(y); };
    int red = 0;
    for (int y = int(box.Bottom()); y < int(box.Top()); ++y)
      for (int x = int(box.Left()); x < int(box.Right()); ++x) red += r.Red(x, down(float(y))) ? 1 : 0;
    if (red == 0) return std::string("nothing shows through the letters");
    if (!r.White(200, down(120))) return std::string("the image shows beside the letters");
    if (!r.Red(100, down(250))) return std::string("the upper image is gone");
    return std::string("clipped");
  };
  EXPECT_EQ(textClipped("clip-text-before.pdf"), "clipped");

  const SLPointI right = Device(box.Right(), middle.y);
  struct Row {
    const char* what;
    SLPointI from;
    SLPointI to;
    BL::TransformType type;
  };
  const Row rows[] = {
      {"a move", Device(middle.x, middle.y), Device(middle.x + 30, middle.y), BL::kTransformMove},
      {"the right edge out", right, Plus(right, 40, 0), BL::kTransformScale},
      {"a turn beside the right edge", Plus(right, 12, 0), Plus(right, 12, 40), BL::kTransformRotate},
  };
  const int depth = UndoDepth(document);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Send(kBLInputButtonDown, kBLInputLeftButton, row.from);
    ASSERT_EQ(viewed->SelectionName(), Atom("ClipEdit"));
    EXPECT_EQ(object->GetOperationType(), row.type);
    Send(kBLInputPointerMove, 0, row.to);
    int redrawn = 0;
    auto updates = viewed->view->SubscribeEvent_OnDrawUpdated([&] { ++redrawn; });
    // The release reports the refusal, and loses or changes nothing.
    EXPECT_NE(Code([&] {
                const BLInputEvent up{kBLInputButtonUp, kBLInputLeftButton, row.to.x, row.to.y, 0};
                return viewed->view->DispatchEvent(&up);
              }),
              0);
    updates.reset();
    EXPECT_GT(redrawn, 0) << "the dragged frame is taken off the screen";
    EXPECT_FALSE(object->IsPerformingOperation());
    EXPECT_EQ(UndoDepth(document), depth) << "no step for a refused change";
    ASSERT_EQ(ClipCount(clipped), 1) << "the text clip is kept";
    EXPECT_TRUE(Near(object->GetBound(), box)) << Show(object->GetBound());
    EXPECT_TRUE(object->GetTransform() == placed) << "the edit object keeps the text's own matrix";
    EXPECT_EQ(viewed->SelectionName(), Atom("ClipEdit"));
  }
  EXPECT_EQ(textClipped("clip-text-after.pdf"), "clipped");

  // It can still be deleted, in one step that an undo takes back.
  Send(kBLInputKeyUp, kKeyForwardDelete, Device(0, 0));
  EXPECT_EQ(UndoDepth(document), depth + 1);
  EXPECT_EQ(ClipCount(clipped), 0);
  EXPECT_EQ(viewed->SelectionName(), Atom("ClipCreate"));
  EXPECT_EQ(textClipped("clip-text-deleted.pdf"), "the image shows beside the letters");
  document->Undo();
  EXPECT_EQ(ClipCount(clipped), 1);
  EXPECT_EQ(textClipped("clip-text-undone.pdf"), "clipped");
}

// ---- What the selections and the highlight answer and draw ----

int Channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }
// 0x33A00A0A over white.
bool Tinted(uint32_t p) {
  return std::abs(Channel(p, 16) - 0xEC) <= 3 && std::abs(Channel(p, 8) - 0xCE) <= 3 &&
         std::abs(Channel(p, 0) - 0xCE) <= 3;
}
bool Reddish(uint32_t p) { return Channel(p, 16) > Channel(p, 8) + 0x40 && Channel(p, 8) == Channel(p, 0); }
bool White(uint32_t p) { return p == Canvas::kWhite; }
bool Greyish(uint32_t p) {
  return Channel(p, 16) < 0xF0 && Channel(p, 16) == Channel(p, 8) && Channel(p, 8) == Channel(p, 0);
}

// The settings' look, and a colour of it replaced.
auto& Look() { return __TypeSettingOptions::Instance()->LookAndFeel; }
template <class V>
uint32_t Replace(V& value, uint32_t colour) {
  const uint32_t was = value.Value();
  value.Value(colour);
  return was;
}
constexpr uint32_t kNoAlpha = 0x00FFFFFFu;

class ClipPicture : public ClipTool {
 protected:
  template <class S>
  void Paint(S& selection, float ratio, bool highlight = false) {
    canvas = std::make_unique<Canvas>(900, 900);
    const auto target = canvas->Begin(SLMatrix{ratio, 0, 0, -ratio, 0, 800});
    ASSERT_TRUE(target);
    if (highlight)
      EXPECT_EQ(selection.DrawHighlight(target.get(), 0), 0);
    else
      EXPECT_EQ(selection.Draw(target.get(), 0), 0);
    canvas->End();
  }
  uint32_t At(int x, int y) const { return canvas->Pixel(x, y); }
  std::unique_ptr<Canvas> canvas;
};

TEST_F(ClipPicture, CreationTintsClipsFramesTheElementAndHighlights) {
  EnterClipMode(image);
  const auto object = DrawClip(SL::RectF(60, 210, 160, 290));
  ASSERT_TRUE(object);
  auto collection = std::make_shared<BL::ClipEditCollection>(viewed->document, 0, image);
  Ptr<ClipCreateSelection> creation;
  creation = ClipCreateSelection::CreateInstance();
  ASSERT_EQ(creation->Init(viewed->document.get(), &collection), 0);
  BL::ClipEditObjectPtr hovered = object;
  Ptr<ClipEditHighlight> highlight;
  highlight = ClipEditHighlight::CreateInstance();
  ASSERT_EQ(highlight->Init(viewed->document.get(), &hovered), 0);
  for (const int ratio : {1, 2}) {
    SCOPED_TRACE("ratio " + std::to_string(ratio));
    const auto x = [&](int units) { return units * ratio; };
    const auto y = [&](int units) { return 800 - units * ratio; };
    Paint(*creation, float(ratio));
    EXPECT_TRUE(Tinted(At(x(110), y(250)))) << std::hex << At(x(110), y(250));
    EXPECT_TRUE(White(At(x(200), y(250)))) << "outside the clip";
    EXPECT_TRUE(Reddish(At(x(50), y(250)))) << "the element's frame" << std::hex << At(x(50), y(250));
    EXPECT_TRUE(Reddish(At(x(150), y(300))));
    EXPECT_TRUE(White(At(x(50) + 2, y(250))));
    Paint(*highlight, float(ratio), true);
    EXPECT_TRUE(Greyish(At(x(160), y(250)))) << "the hovered clip framed" << std::hex << At(x(160), y(250));
    EXPECT_TRUE(White(At(x(110), y(250))));
    EXPECT_TRUE(White(At(x(50), y(250))));
  }
  // Another page draws nothing.
  canvas = std::make_unique<Canvas>(400, 400);
  auto target = canvas->Begin(SLMatrix{1, 0, 0, -1, 0, 400});
  EXPECT_EQ(creation->Draw(target.get(), 1), 0);
  EXPECT_EQ(highlight->DrawHighlight(target.get(), 1), 0);
  canvas->End();
  EXPECT_TRUE(White(At(110, 150)) && White(At(50, 150)));

  // A clip colour with no alpha tints nothing.
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const uint32_t was = look.ClipEditTransformerObjectColor.Value();
  look.ClipEditTransformerObjectColor.Value(0x00A00A0Au);
  Ptr<ClipCreateSelection> clear;
  clear = ClipCreateSelection::CreateInstance();
  const bool made = clear->Init(viewed->document.get(), &collection) == 0;
  look.ClipEditTransformerObjectColor.Value(was);
  ASSERT_TRUE(made);
  Paint(*clear, 1);
  EXPECT_TRUE(White(At(110, 550)));
}

// The rubber rectangle is no selection: the tool fills it on the view's own
// drawing of the page, over whatever the page shows there.
TEST_F(ClipPicture, TheRubberBandIsFilledOnTheViewWhileDragging) {
  EnterClipMode(image);
  SLSizeI size{0, 0};
  viewed->view->GetViewSize(&size);
  // Empty page area, away from the image and its frame.
  const SLPointI start = Device(300, 320), end = Device(380, 380), shrunk = Device(340, 350);
  const SLPointI inBoth = Device(320, 335), inFirstOnly = Device(370, 370), outside = Device(290, 335);
  const std::vector<SLPointI> watched = {inBoth, inFirstOnly, outside};
  // The page is drawn on the renderer's threads: a drawing counts once two
  // in a row agree at the watched pixels.
  const auto draw = [&] {
    constexpr int kTries = 100;
    const SLMatrix identity{1, 0, 0, 1, 0, 0};
    auto canvas = std::make_unique<Canvas>(size.width, size.height);
    std::vector<uint32_t> last;
    for (int i = 0; i < kTries; ++i) {
      viewed->view->Draw(canvas->Begin(identity).get());
      canvas->End();
      std::vector<uint32_t> now;
      for (const SLPointI& p : watched) now.push_back(canvas->Pixel(p.x, p.y));
      if (now == last) break;
      last = now;
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return canvas;
  };
  // The band's colour, 0x33A00A0A, laid over a pixel.
  const auto banded = [](uint32_t under) {
    constexpr double kAlpha = 0x33 / 255.0;
    constexpr uint32_t kBand = 0xA00A0Au;
    uint32_t out = 0xFF000000u;
    for (const int shift : {0, 8, 16}) {
      const double c = double(kBand >> shift & 0xFF), u = double(under >> shift & 0xFF);
      out |= uint32_t(std::lround(u + (c - u) * kAlpha)) << shift;
    }
    return out;
  };
  const auto near = [](uint32_t a, uint32_t b) {
    for (const int shift : {0, 8, 16})
      if (std::abs(Channel(a, shift) - Channel(b, shift)) > 3) return false;
    return true;
  };
  const auto plain = draw();
  const uint32_t under = plain->Pixel(inBoth.x, inBoth.y);

  Send(kBLInputButtonDown, kBLInputLeftButton, start);
  Send(kBLInputPointerMove, 0, end);
  const auto dragging = draw();
  EXPECT_TRUE(near(dragging->Pixel(inBoth.x, inBoth.y), banded(under)))
      << std::hex << dragging->Pixel(inBoth.x, inBoth.y) << " over " << under;
  EXPECT_TRUE(near(dragging->Pixel(inFirstOnly.x, inFirstOnly.y), banded(plain->Pixel(inFirstOnly.x, inFirstOnly.y))));
  EXPECT_EQ(dragging->Pixel(outside.x, outside.y), plain->Pixel(outside.x, outside.y)) << "beside the band";

  // The band follows the last move.
  Send(kBLInputPointerMove, 0, shrunk);
  const auto smaller = draw();
  EXPECT_TRUE(near(smaller->Pixel(inBoth.x, inBoth.y), banded(under)));
  EXPECT_EQ(smaller->Pixel(inFirstOnly.x, inFirstOnly.y), plain->Pixel(inFirstOnly.x, inFirstOnly.y));

  // Back onto the start and released: no clip, and no band left behind.
  Send(kBLInputPointerMove, 0, start);
  Send(kBLInputButtonUp, kBLInputLeftButton, start);
  ASSERT_EQ(viewed->SelectionName(), Atom("ClipCreate"));
  EXPECT_EQ(ClipCount(image), 0);
  const auto after = draw();
  EXPECT_EQ(after->Pixel(inBoth.x, inBoth.y), under);
}

// A colour set to no alpha in the settings takes away what it paints and
// nothing else: each selection is still made and still draws the rest.
TEST_F(ClipPicture, AColourWithNoAlphaTakesAwayOnlyItsOwnPart) {
  EnterClipMode(image);
  auto object = DrawClip(SL::RectF(60, 210, 160, 290));
  ASSERT_TRUE(object);
  auto collection = std::make_shared<BL::ClipEditCollection>(viewed->document, 0, image);
  enum Kind { kCreation, kEdit, kHighlight };
  const auto clipCreationFrameColor = [](uint32_t c) {
    return Replace(Look().ClipCreationFrameColor, c);
  };
  const auto clipEditTransformerFrameColor = [](uint32_t c) {
    return Replace(Look().ClipEditTransformerFrameColor, c);
  };
  const auto clipEditTransformerHighlightColor = [](uint32_t c) {
    return Replace(Look().ClipEditTransformerHighlightColor, c);
  };
  struct Row {
    const char* what;
    uint32_t (*replace)(uint32_t);  // sets the colour, answers the one before
    Kind kind;
    SL::PointF gone;  // page units where only that colour painted
    SL::PointF kept;  // where another part still shows, reddish
    bool hasKept;
  };
  const Row rows[] = {
      {"the element's frame", clipCreationFrameColor, kCreation, {50, 250}, {150, 300}, false},
      {"the element's frame while editing", clipCreationFrameColor, kEdit, {50, 250}, {160, 230}, true},
      {"the clip's frame", clipEditTransformerFrameColor, kEdit, {160, 230}, {50, 250}, true},
      {"the hovered clip's frame", clipEditTransformerHighlightColor, kHighlight, {160, 250}, {0, 0}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const uint32_t was = row.replace(0);  // read by replacing
    row.replace(was & kNoAlpha);
    Ptr<ClipCreateSelection> creation;
    Ptr<ClipEditSelection> edit;
    Ptr<ClipEditHighlight> highlight;
    bool made = false;
    if (row.kind == kCreation) {
      creation = ClipCreateSelection::CreateInstance();
      made = creation->Init(viewed->document.get(), &collection) == 0;
    } else if (row.kind == kEdit) {
      edit = ClipEditSelection::CreateInstance();
      made = edit->Init(viewed->document.get(), &object) == 0;
    } else {
      highlight = ClipEditHighlight::CreateInstance();
      made = highlight->Init(viewed->document.get(), &object) == 0;
    }
    row.replace(was);
    ASSERT_TRUE(made);
    if (creation) Paint(*creation, 1);
    if (edit) Paint(*edit, 1);
    if (highlight) Paint(*highlight, 1, true);
    const auto at = [&](const SL::PointF& p) { return At(int(p.x), 800 - int(p.y)); };
    EXPECT_TRUE(White(at(row.gone))) << std::hex << at(row.gone);
    if (row.hasKept) {
      EXPECT_TRUE(Reddish(at(row.kept))) << "the rest is drawn" << std::hex << at(row.kept);
    }
    if (creation || edit) {
      EXPECT_TRUE(Tinted(At(110, 550))) << "the clip still tinted";
    }
  }
}

// What the creation selection and the hover highlight answer the view.
TEST_F(ClipPicture, CreationAndHighlightAnswers) {
  EnterClipMode(image);
  auto object = DrawClip(SL::RectF(60, 210, 160, 290));
  ASSERT_TRUE(object);
  auto collection = std::make_shared<BL::ClipEditCollection>(viewed->document, 0, image);
  Ptr<ClipCreateSelection> creation;
  creation = ClipCreateSelection::CreateInstance();
  Ptr<ClipEditHighlight> highlight;
  highlight = ClipEditHighlight::CreateInstance();
  BL::ClipEditCollectionPtr noCollection;
  BL::ClipEditObjectPtr noObject;
  EXPECT_EQ(creation->Init(viewed->document.get(), nullptr), SOResult::kInvalidArgument);
  EXPECT_EQ(creation->Init(viewed->document.get(), &noCollection), SOResult::kFailed);
  EXPECT_EQ(highlight->Init(viewed->document.get(), nullptr), SOResult::kInvalidArgument);
  EXPECT_EQ(highlight->Init(viewed->document.get(), &noObject), SOResult::kFailed);
  ASSERT_EQ(creation->Init(viewed->document.get(), &collection), 0);
  ASSERT_EQ(highlight->Init(viewed->document.get(), &object), 0);

  // Both are asked the same; they differ in their type and destination.
  const auto answers = [&](auto& selection, const char* name, const SL::RectF& destination) {
    SCOPED_TRACE(name);
    unsigned type = 0;
    EXPECT_EQ(selection.GetType(&type), 0);
    EXPECT_EQ(type, Atom(name));
    EXPECT_EQ(selection.GetType(nullptr), SOResult::kInvalidArgument);
    EXPECT_EQ(selection.Done(), SOResult::kNotPresent);
    EXPECT_EQ(selection.GetSelectionData(nullptr), SOResult::kFailed);
    void* data = nullptr;
    EXPECT_EQ(selection.GetSelectionData(&data), 0);
    EXPECT_NE(data, nullptr);
    const SLPointF inside{110, 250}, beside{300, 350};
    bool hit = true;
    EXPECT_EQ(selection.HitTest(0, nullptr, &hit), SOResult::kInvalidArgument);
    EXPECT_EQ(selection.HitTest(0, &inside, nullptr), SOResult::kInvalidArgument);
    EXPECT_EQ(selection.HitTest(1, &inside, &hit), 0);
    EXPECT_FALSE(hit) << "another page";
    EXPECT_EQ(selection.HitTest(0, &beside, &hit), 0);
    EXPECT_FALSE(hit) << "off every clip";
    EXPECT_EQ(selection.HitTest(0, &inside, &hit), 0);
    EXPECT_TRUE(hit);
    unsigned page = 9;
    SLRectF box{};
    EXPECT_EQ(selection.GetDestination(nullptr, &box), SOResult::kInvalidArgument);
    EXPECT_EQ(selection.GetDestination(&page, nullptr), SOResult::kInvalidArgument);
    EXPECT_EQ(selection.GetDestination(&page, &box), 0);
    EXPECT_EQ(page, 0u);
    EXPECT_TRUE(Near(SL::RectF(box), destination)) << Show(SL::RectF(box));
  };
  answers(*creation, "ClipCreate", collection->GetBound());
  answers(*highlight, "ClipEdit", SL::RectF(60, 210, 160, 290));
  EXPECT_TRUE(Near(collection->GetBound(), SL::RectF(60, 210, 160, 290)));
  EXPECT_EQ(creation->GetProperties(nullptr), SOResult::kInvalidArgument);
  BLPropertiesContext* raw = nullptr;
  EXPECT_EQ(creation->GetProperties(&raw), 0);
  const auto properties = Ptr<BLPropertiesContext>::Attach(raw);
  ASSERT_TRUE(properties);
  uint32_t groups = 9;
  EXPECT_EQ(properties->GetGroupsCount(&groups), 0);
  EXPECT_EQ(groups, 0u) << "no properties";
  EXPECT_EQ(highlight->GetProperties(&raw), SOResult::kNotPresent);
  EXPECT_EQ(highlight->Draw(nullptr, 0), SOResult::kNotPresent);
  EXPECT_EQ(creation->DrawHighlight(nullptr, 0), SOResult::kNotPresent);
}

TEST_F(ClipPicture, EditingAtRestDuringAMoveAndAScale) {
  EnterClipMode(image);
  auto object = DrawClip(SL::RectF(60, 210, 160, 290));
  ASSERT_TRUE(object);
  Ptr<ClipEditSelection> selection;
  selection = ClipEditSelection::CreateInstance();
  ASSERT_EQ(selection->Init(viewed->document.get(), &object), 0);
  for (const int ratio : {1, 2}) {
    SCOPED_TRACE("ratio " + std::to_string(ratio));
    const auto x = [&](int units) { return units * ratio; };
    const auto y = [&](int units) { return 800 - units * ratio; };
    Paint(*selection, float(ratio));
    EXPECT_TRUE(Tinted(At(x(110), y(250))));
    EXPECT_TRUE(Reddish(At(x(160), y(230)))) << "the clip's frame";
    int whites = 0;
    for (int v = y(210) - 6; v <= y(210) + 6; ++v) whites += White(At(x(160) + 0, v)) ? 1 : 0;
    EXPECT_GE(whites, 7) << "a handle on the bottom-right corner";
    EXPECT_TRUE(White(At(x(160) + 2, y(250)))) << "the right middle handle";

    // A move 30 to the right: the old frame dashed, the new one solid, no
    // handles, no centre mark.
    object->BeginOperation(BL::kTransformMove);
    object->SetOperationTransform(object->GetTransform() * SL::Matrix(1, 0, 0, 1, 30, 0));
    Paint(*selection, float(ratio));
    int red = 0, other = 0;
    for (int v = y(285); v < y(215); ++v) (Reddish(At(x(60), v)) ? red : other) += 1;
    EXPECT_GT(red, 0);
    EXPECT_GT(other, 0) << "the old frame dashed";
    red = 0;
    for (int v = y(285); v < y(215); ++v) red += Reddish(At(x(190), v)) ? 1 : 0;
    EXPECT_EQ(red, y(215) - y(285)) << "the new frame solid";
    EXPECT_TRUE(White(At(x(190) + 2, y(250)))) << "no handle";
    EXPECT_TRUE(Tinted(At(x(140), y(250)))) << "no centre mark";

    // A scale: a white ring of radius 7 with a dot of radius 4 at the
    // new frame's centre.
    object->BeginOperation(BL::kTransformScale);
    object->SetOperationTransform(object->GetTransform());
    Paint(*selection, float(ratio));
    const int cx = x(110), cy = y(250);
    EXPECT_TRUE(Reddish(At(cx, cy))) << "the dot";
    EXPECT_TRUE(Reddish(At(cx + 3, cy)));
    EXPECT_TRUE(White(At(cx + 5, cy))) << "the ring's white";
    EXPECT_FALSE(White(At(cx + 7, cy))) << "its outline";
    EXPECT_TRUE(Tinted(At(cx + 9, cy))) << "nothing beyond";
    object->EndOperation();
  }

  unsigned type = 0;
  EXPECT_EQ(selection->GetType(&type), 0);
  EXPECT_EQ(type, Atom("ClipEdit"));
  EXPECT_EQ(selection->Done(), SOResult::kNotPresent);
  EXPECT_EQ(selection->GetSelectionData(nullptr), SOResult::kFailed);
  const SLPointF inside{110, 250};
  bool hit = false;
  EXPECT_EQ(selection->HitTest(1, &inside, &hit), 0);
  EXPECT_FALSE(hit);
  EXPECT_EQ(selection->HitTest(0, &inside, &hit), 0);
  EXPECT_TRUE(hit);
  BLPropertiesContext* raw = nullptr;
  EXPECT_EQ(selection->GetProperties(&raw), 0);
  const auto properties = Ptr<BLPropertiesContext>::Attach(raw);
  ASSERT_TRUE(properties);
  uint32_t groups = 9;
  EXPECT_EQ(properties->GetGroupsCount(&groups), 0);
  EXPECT_EQ(groups, 0u) << "no properties";
  unsigned page = 9;
  SLRectF box{};
  EXPECT_EQ(selection->GetDestination(&page, &box), 0);
  EXPECT_EQ(page, 0u);
  EXPECT_TRUE(Near(SL::RectF(box), SL::RectF(60, 210, 160, 290)));
}

}  // namespace
