// The Transform tool on a real view of a real file: what a pointer grabs,
// the cursors by page and element rotation, drags that move, resize and
// turn an element (each one undoable command, checked in the saved file),
// arrow keys, delete, the context menu and refused permissions.
#include <cmath>

#include "Fixtures.h"
#include "InsertCommon.h"
#include "TransformerInputHandler.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "main-queue/MainQueue.h"
#include "service-common/so_event.h"
#include "service-common/so_result.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using namespace ilt;

constexpr float kPi = 3.14159265f;
// The view draws 96 pixels an inch: at this zoom one pixel is one unit.
constexpr float kUnitZoom = 0.75f;
constexpr uint32_t kCommand = kBLInputFlagCommand;
constexpr uint32_t kKeyForwardDelete = 117;
constexpr uint32_t kKeyRight = 124;
constexpr uint32_t kKeyUp = 126;
constexpr int kCursorMove = 7;
constexpr int kCursorRotate = 8;
// Eight directions follow each of the two resize bases: 9 to 16 for the plain arrows and 17 to 24
// for the proportional ones, so an expected kind is base plus direction.
constexpr int kCursorResize = 9;
constexpr int kCursorProportional = 17;
// 29 is 16 + 8 + 4 + 1 and shares no bit with 32 or 64, so the expected masks are 61 with the
// back, 93 with the front and 125 with both.
constexpr unsigned kMaskBase = 29;
constexpr unsigned kMaskToBack = 32;
constexpr unsigned kMaskToFront = 64;

// Elements of each page, in content order.
enum ToolIndex { kBackground = 0, kPathIndex, kBigImage, kSmallImage, kNarrow, kWide, kTextIndex };

// Four pages turned by 0, 90, 180 and 270 degrees, each 400 x 400: a
// page background, a blue path (20, 20)-(80, 60), a 200 x 100 image placed
// at (50, 200) 200 x 100, the same image at (250, 50) 100 x 50, paths 17
// and 18 units wide and a line of text.
std::string ToolPdf() {
  // All four pages carry this same content, so an index of ToolIndex means the same element on
  // each. The order of drawing is the order of the indices; inserting something here shifts them.
  // Each image sits in its own q and Q so that its matrix does not reach what follows.
  const std::string content =
      "/Artifact << /Type /Pagination /Subtype /Background >> BDC 0.9 g 0 0 400 400 re f EMC "
      "0 0 1 rg 20 20 60 40 re f q 200 0 0 100 50 200 cm /Im1 Do Q q 100 0 0 50 250 50 cm /Im1 Do Q "
      "0 1 0 rg 300 330 17 40 re f 340 330 18 40 re f BT /F1 12 Tf 10 380 Td (Words) Tj ET";
  // 1 catalog, 2 pages, 3 information, 4 image, 5 font, then each page and
  // its content.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Title (Tool) >>",
                                      ImageObject(200, 100, kRed),
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int turn = 0; turn < 4; ++turn) {
    // Object numbers start at 1, so the next object is size + 1. With five objects in place the
    // first page is 6 and its content 7, the next pair 8 and 9, up to 12 and 13.
    const int page = int(objects.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Rotate " + std::to_string(turn * 90) +
                      " /Resources << /XObject << /Im1 4 0 R >> /Font << /F1 5 0 R >> >> /Contents " +
                      std::to_string(page + 1) + " 0 R >>");
    // The length counts the content alone, without the line breaks around it.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  // The page tree keeps its place as object 2 but can be written only now that the numbers of the
  // pages are known.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 4 >>";
  return mlt::PdfOfObjects(objects);
}

void Pump() {
  // Repeats until a call reports nothing run, because work that runs may queue more. Work that
  // queued itself again without end would keep this from returning.
  while (MainQueueRunDue() > 0) {
  }
}

// Reads the cursor from the service where the tool's choice ends up, not from the tool. A missing
// service or cursor gives -1, which no test expects as a kind.
int CursorKind() {
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return -1;
  BLCursor* raw = nullptr;
  hub->GetBLCursor(&raw);
  const auto cursor = Ptr<BLCursor>::Attach(raw);
  BLCursorType kind = kBLCursorArrow;
  if (!cursor || cursor->GetCursor(&kind) != 0) return -1;
  return int(kind);
}

bool Near(const SL::Matrix& got, const SL::Matrix& want, float tolerance = 1e-2f) {
  // Each of the six numbers is compared on its own with an absolute tolerance, so 0.01 means the
  // same for a scale as for an offset. A NaN anywhere makes the result false.
  return std::fabs(got.a - want.a) <= tolerance && std::fabs(got.b - want.b) <= tolerance &&
         std::fabs(got.c - want.c) <= tolerance && std::fabs(got.d - want.d) <= tolerance &&
         std::fabs(got.h - want.h) <= tolerance && std::fabs(got.v - want.v) <= tolerance;
}

std::string Show(const SL::Matrix& m) {
  return "[" + std::to_string(m.a) + " " + std::to_string(m.b) + " " + std::to_string(m.c) + " " +
         std::to_string(m.d) + " " + std::to_string(m.h) + " " + std::to_string(m.v) + "]";
}

class TransformTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    Open(mlt::WriteFile("transform-tool.pdf", ToolPdf()));
  }
  void Open(const std::string& path) {
    // The handlers go first because they write into this fixture, then the tool because it was
    // initialised with the view, and the view last.
    subs.Cleanup();
    tool.reset();
    // Cleared before the next line builds anew; assignment alone would create the new view while
    // the old one still existed.
    viewed.reset();
    viewed = std::make_unique<Viewed>(path);
    ASSERT_TRUE(viewed->ok());
    viewed->view->ZoomTo(kBLZoomCustom, kUnitZoom, nullptr);
    // Lets work waiting on the main queue finish before a test maps points through the view.
    Pump();
    // The request is just counted; no dialog opens and the handler gives no answer. Open leaves
    // the counter and the menu list as they are.
    subs += viewed->view->SubscribeEvent_OnShowPermissionsDialog([this](BLPermReqObj, BLPermReqOp) { ++dialogs; });
    subs += viewed->view->SubscribeEvent_OnShowContextMenu(
        [this](unsigned menu, const SLPointI*, unsigned mask) { menus.push_back({menu, mask}); });
  }
  // Runs even after a failed SetUp, when some of these are still empty. The transformer is kept
  // until the fixture itself goes.
  void TearDown() override {
    subs.Cleanup();
    tool.reset();
    viewed.reset();
  }
  // Selects an element through the module service, and makes a tool of our
  // own over the same transformer.
  void Select(unsigned page, int index) {
    // Device maps through this page, so it has to be set along with the selection.
    selectedPage = page;
    viewed->Select(page, ElementsOf(viewed->document, page)[size_t(index)]);
    // The transformer is the one that belongs to the selection, so a change made by either tool is
    // seen by both. Send speaks to the tool made here, while events dispatched to the view do not
    // go through it.
    transformer = viewed->Object<BL::Transformer>();
    ASSERT_TRUE(transformer);
    tool = TransformerInputHandler::CreateInstance();
    ASSERT_EQ(tool->Initialize(viewed->view.get(), &transformer), 0);
  }
  TransformerInputHandler& Tool() { return *tool; }
  SLPointI Device(const SL::PointF& p) const {
    // Converted to the plain struct first, because the view takes the address of one. The result
    // is in whole pixels, so mapping it back to the page can be off by a fraction.
    const SLPointF at = p;
    SLPointI out{0, 0};
    viewed->view->MapPointToDevice(selectedPage, &at, &out);
    return out;
  }
  // The corners of the transformer's quad on screen: top-left, top-right,
  // bottom-left, bottom-right.
  SLPointI Corner(int k) const {
    // Uses the resting bounds, not GetOperationBounds, so tests fetch their points before they
    // press. With this order Mid(0, 3) is the centre, Mid(0, 1) the top, Mid(1, 3) the right and
    // Mid(0, 2) the left.
    const SL::Quad q = transformer->GetBounds();
    const SL::PointF corners[] = {q.p1, q.p2, q.p3, q.p4};
    return Device(corners[k]);
  }
  static SLPointI Plus(const SLPointI& p, int dx, int dy) { return SLPointI{p.x + dx, p.y + dy}; }
  static SLPointI Mid(const SLPointI& a, const SLPointI& b) { return SLPointI{(a.x + b.x) / 2, (a.y + b.y) / 2}; }
  // Returns whether the tool took the event. HandleEvent must answer 0 either way, so declining an
  // event is not an error. For keys the word carries the key code, for buttons the button.
  bool Send(uint32_t type, uint32_t word, const SLPointI& p, uint32_t flags = 0) {
    const BLInputEvent e{type, word, p.x, p.y, flags};
    bool handled = false;
    EXPECT_EQ(tool->HandleEvent(&e, &handled), 0);
    return handled;
  }
  void Drag(const SLPointI& from, const std::vector<SLPointI>& path, uint32_t flags = 0) {
    Send(kBLInputButtonDown, kBLInputLeftButton, from, flags);
    for (const SLPointI& p : path) Send(kBLInputPointerMove, 0, p, flags);
    // The release happens at the last point of the path, or at the press point when there was no
    // move.
    Send(kBLInputButtonUp, kBLInputLeftButton, path.empty() ? from : path.back(), flags);
  }
  bool Finished() {
    bool finished = false;
    tool->IsFinished(&finished);
    return finished;
  }

  struct Menu {
    unsigned name;
    unsigned mask;
  };
  std::unique_ptr<Viewed> viewed;
  SOEvent::Subscriptions subs;
  Ptr<TransformerInputHandler> tool;
  BL::TransformerPtr transformer;
  unsigned selectedPage = 0;
  int dialogs = 0;
  std::vector<Menu> menus;
};

TEST_F(TransformTool, WhatAPointerGrabs) {
  using Context = TransformerInputHandler::TransformContext;
  // dx and dy are device pixels with y down, so negative values at the top left lie outside the
  // element. Besides the numbers named below, corner 6 picks the left middle.
  struct Row {
    const char* what;
    int element;
    int corner;  // 0-3 a corner, 4 the top middle, 5 the right middle
    int dx, dy;
    bool hit;
    BL::TransformType type;
    BL::AnchorPlace anchor;
  };
  const Row rows[] = {
      {"(4, 4) off a corner scales", kBigImage, 0, 4, 4, true, BL::kTransformScale, BL::kAnchorTopLeft},
      {"(5, 5) off a corner inside moves", kBigImage, 0, 5, 5, true, BL::kTransformMove, BL::kAnchorNone},
      {"(5, 5) off a corner outside turns", kBigImage, 0, -5, -5, true, BL::kTransformRotate, BL::kAnchorTopLeft},
      {"14 px off diagonally still turns", kBigImage, 3, 14, 14, true, BL::kTransformRotate, BL::kAnchorBottomRight},
      {"15 px off diagonally is nothing", kBigImage, 3, 15, 15, false, BL::kTransformNone, BL::kAnchorNone},
      {"the top middle scales", kBigImage, 4, 0, 3, true, BL::kTransformScale, BL::kAnchorTop},
      {"the right middle scales", kBigImage, 5, -2, 0, true, BL::kTransformScale, BL::kAnchorRight},
      {"beside the top middle turns", kBigImage, 4, 0, -10, true, BL::kTransformRotate, BL::kAnchorTop},
      {"17 px wide: no top middle", kNarrow, 4, 0, 0, true, BL::kTransformMove, BL::kAnchorNone},
      {"18 px wide: a top middle", kWide, 4, 0, 0, true, BL::kTransformScale, BL::kAnchorTop},
      {"a corner wins over a middle", kWide, 0, 4, 0, true, BL::kTransformScale, BL::kAnchorTopLeft},
      {"40 px tall: a left middle", kNarrow, 6, 0, 0, true, BL::kTransformScale, BL::kAnchorLeft},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets a new tool, so nothing grabbed in one row can affect the next.
    Select(0, row.element);
    SLPointI at;
    if (row.corner < 4)
      at = Corner(row.corner);
    else if (row.corner == 4)
      at = Mid(Corner(0), Corner(1));
    else if (row.corner == 5)
      at = Mid(Corner(1), Corner(3));
    else
      at = Mid(Corner(0), Corner(2));
    // The two path rows stand on either side of the width at which a top middle handle appears.
    // They mean something only if the zoom really gives 17 and 18 pixels, so that is checked
    // first.
    if (row.element == kNarrow || row.element == kWide) {
      ASSERT_EQ(Corner(1).x - Corner(0).x, row.element == kNarrow ? 17 : 18);
    }
    Context context;
    // Asks the hit test directly, without an event, so no operation starts. The context is
    // compared after a hit only; on a miss its contents are not relied on.
    EXPECT_EQ(Tool()._TransformerHitTest(Plus(at, row.dx, row.dy), &context), row.hit);
    if (!row.hit) continue;
    EXPECT_EQ(context.type, row.type);
    EXPECT_EQ(context.anchor, row.anchor);
  }
}

TEST_F(TransformTool, CursorsFollowThePageAndTheElement) {
  // Directions 0 (up) to 7 clockwise of the anchors 0 to 7, by page turn.
  const int directions[4][8] = {
      {6, 0, 2, 4, 7, 1, 5, 3}, {4, 6, 0, 2, 5, 7, 3, 1}, {2, 4, 6, 0, 3, 5, 1, 7}, {0, 2, 4, 6, 1, 3, 7, 5}};
  for (unsigned page = 0; page < 4; ++page) {
    Select(page, kBigImage);
    for (int anchor = 0; anchor < 8; ++anchor) {
      Tool().AdjustCursor(BL::kTransformScale, BL::AnchorPlace(anchor), false);
      // Each quarter turn of the page takes 2 from the direction, modulo 8. Anchor 0 goes 6, 4, 2,
      // 0, so its plain cursor is 15, 13, 11 and 9, and its proportional one 23, 21, 19 and 17.
      EXPECT_EQ(CursorKind(), kCursorResize + directions[page][anchor]) << page << " " << anchor;
      Tool().AdjustCursor(BL::kTransformScale, BL::AnchorPlace(anchor), true);
      EXPECT_EQ(CursorKind(), kCursorProportional + directions[page][anchor]) << page << " " << anchor;
    }
  }
  // Moving and turning have one cursor each, with no direction to add; this runs while the page
  // turned by 270 degrees is still selected.
  Tool().AdjustCursor(BL::kTransformMove, BL::kAnchorNone, false);
  EXPECT_EQ(CursorKind(), kCursorMove);
  Tool().AdjustCursor(BL::kTransformRotate, BL::kAnchorTop, false);
  EXPECT_EQ(CursorKind(), kCursorRotate);
  Tool().AdjustCursor(BL::kTransformNone, BL::kAnchorNone, false);
  EXPECT_EQ(CursorKind(), 0);
  // An element turned by an eighth shifts every arrow back by one.
  Select(0, kBigImage);
  transformer->SetRotation(kPi / 4);
  for (int anchor = 0; anchor < 8; ++anchor) {
    Tool().AdjustCursor(BL::kTransformScale, BL::AnchorPlace(anchor), false);
    // Adding 7 modulo 8 steps back by one without going negative: direction 0 becomes 7, cursor
    // 16.
    EXPECT_EQ(CursorKind(), kCursorResize + (directions[0][anchor] + 7) % 8) << anchor;
  }
  // Hovering sets them: the top middle handle points up.
  viewed->document->Undo();
  // Selected again after the undo, so that the points below come from the unturned image.
  Select(0, kBigImage);
  EXPECT_TRUE(Send(kBLInputPointerMove, 0, Mid(Corner(0), Corner(1))));
  EXPECT_EQ(CursorKind(), kCursorResize + 0);
  EXPECT_TRUE(Send(kBLInputPointerMove, 0, Mid(Corner(0), Corner(3))));
  EXPECT_EQ(CursorKind(), kCursorMove);
  // The image begins 50 units in from the left edge, so this point is off its handles and their
  // rotation zone as well, and the hover is left to others.
  EXPECT_FALSE(Send(kBLInputPointerMove, 0, SLPointI{1, 1}));
}

TEST_F(TransformTool, CornerDragsScale) {
  struct Case {
    const char* name;
    uint32_t flags;
    SL::Matrix want;
  };
  // The 100 x 50 image at (250, 50); its top-left corner dragged by
  // (+10, -10) on the page.
  const Case cases[] = {
      {"free: 0.9 about the right, 0.8 about the bottom", 0, {90, 0, 0, 40, 260, 50}},
      {"with Command: 0.8 about the bottom-right", kCommand, {80, 0, 0, 40, 270, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(0, kSmallImage);
    // Read inside the loop, since every case ends with an undo and has to add exactly one command
    // of its own.
    const int depth = UndoDepth(viewed->document);
    const SLPointI corner = Corner(0);
    Send(kBLInputButtonDown, kBLInputLeftButton, corner, c.flags);
    // The first move at the press point changes nothing.
    Send(kBLInputPointerMove, 0, corner, c.flags);
    EXPECT_TRUE(Near(transformer->GetOperationTransform(), transformer->GetTransform()));
    // Ten pixels right and down make the image 90 wide and 40 high, factors 0.9 and 0.8. Freely,
    // the right edge at 350 and the bottom at 50 stay, so the left is 260. With Command the 0.8
    // applies to both sides: 80 x 40, and the left is 350 - 80 = 270.
    Send(kBLInputPointerMove, 0, Plus(corner, 10, 10), c.flags);
    EXPECT_TRUE(Near(transformer->GetOperationTransform(), c.want)) << Show(transformer->GetOperationTransform());
    Send(kBLInputButtonUp, kBLInputLeftButton, Plus(corner, 10, 10), c.flags);
    // The release must commit just what the last move showed, with no further change.
    EXPECT_TRUE(Near(transformer->GetTransform(), c.want)) << Show(transformer->GetTransform());
    EXPECT_EQ(UndoDepth(viewed->document), depth + 1);
    viewed->document->Undo();
  }
}

TEST_F(TransformTool, EdgeDragsMirrorCollapseAndKeepProportions) {
  Select(0, kSmallImage);
  const SL::Matrix start = transformer->GetTransform();
  // Kept for all three drags: each undo puts the image back, so the handle is at the same pixel
  // again.
  const SLPointI right = Mid(Corner(1), Corner(3));
  // Past the left edge by 50: mirrored, half as wide.
  Drag(right, {Plus(right, -150, 0)});
  // The left edge at 250 is the fixed side. The width goes from 100 to 100 - 150 = -50, so the
  // offset stays 250 and the image extends to the left of it.
  EXPECT_TRUE(Near(transformer->GetTransform(), SL::Matrix(-50, 0, 0, 50, 250, 50)))
      << Show(transformer->GetTransform());
  viewed->document->Undo();
  Select(0, kSmallImage);
  // Exactly on the left edge: no width left, and still undoable.
  Drag(right, {Plus(right, -100, 0)});
  // A width of 0 makes the matrix singular, so the old placement cannot be computed back from it.
  // The comparison with start shows that undo restores it all the same.
  EXPECT_NEAR(transformer->GetTransform().a, 0, 1e-3);
  viewed->document->Undo();
  Select(0, kSmallImage);
  EXPECT_TRUE(Near(transformer->GetTransform(), start));
  // With Command the height follows about the vertical centre.
  Drag(right, {Plus(right, 50, 0)}, kCommand);
  // The width grows by 1.5 to 150 and the height with it to 75. The centre stays at y 75, so the
  // bottom moves to 75 - 37.5 = 37.5.
  EXPECT_TRUE(Near(transformer->GetTransform(), SL::Matrix(150, 0, 0, 75, 250, 37.5f)))
      << Show(transformer->GetTransform());
  const std::string saved = SaveCopy(viewed->document, "transform-tool-scaled.pdf");
  ASSERT_FALSE(saved.empty());
  // Placement 1 is the small image; the big one comes first in the content.
  const auto placed = MatrixOfPlacement(Placements(saved), 1);
  ASSERT_EQ(placed.size(), 6u);
  EXPECT_NEAR(placed[0], 150, 1e-3);
  EXPECT_NEAR(placed[3], 75, 1e-3);
  EXPECT_NEAR(placed[5], 37.5, 1e-3);
}

TEST_F(TransformTool, RotationsTurnAboutTheCentreAndSnapToEighths) {
  Select(0, kBigImage);
  const float ten = 10 * kPi / 180;
  // Starting from 10 degrees tells a snapped total from a snapped turn. With 50 more the total is
  // 60, which snaps to 45; snapping the turn itself would give 10 + 45 = 55.
  transformer->SetRotation(ten);
  Select(0, kBigImage);
  const SL::PointF o = transformer->GetRotationOrigin();
  const SLPointI handle = Corner(1);
  // Eight pixels outward from the top right corner is past the scaling handle and within the zone
  // that turns.
  const SLPointI start = Plus(handle, 8, -8);
  ASSERT_TRUE(Tool()._TransformerHitTest(start, nullptr));
  // The pointer swung 50 degrees counter-clockwise about the centre, from
  // the handle's place.
  SLPointF handleOnPage{0, 0};
  // Mapped back from the rounded pixel, so the swing starts from the point the screen can really
  // express.
  viewed->view->MapPointToPage(0, &handle, &handleOnPage);
  const double turn = 50 * kPi / 180;
  const double sx = handleOnPage.x - o.x, sy = handleOnPage.y - o.y;
  // The usual counter-clockwise rotation about o, valid as written because the page's y axis
  // points up.
  const SL::PointF swung(float(o.x + sx * std::cos(turn) - sy * std::sin(turn)),
                         float(o.y + sx * std::sin(turn) + sy * std::cos(turn)));
  struct Case {
    const char* name;
    uint32_t flags;
    float want;
  };
  for (const Case& c : {Case{"free", 0, 60 * kPi / 180}, Case{"with Command", kCommand, kPi / 4}}) {
    SCOPED_TRACE(c.name);
    Send(kBLInputButtonDown, kBLInputLeftButton, start, c.flags);
    // The press alone starts the operation, before the pointer has moved.
    EXPECT_EQ(transformer->GetOperationType(), BL::kTransformRotate);
    Send(kBLInputPointerMove, 0, Device(swung), c.flags);
    // The pointer sits on whole pixels about 112 units from the centre, where one pixel is roughly
    // 0.009 radians, so a tolerance of 0.02 covers the rounding.
    EXPECT_NEAR(transformer->GetRotation_PropertyTest(), c.want, 0.02f);
    EXPECT_EQ(CursorKind(), kCursorRotate);
    // The centre stays where it was.
    const SL::Quad q = transformer->GetOperationBounds();
    // p1 and p4 are opposite corners, so their mean is the centre at whatever angle the quad
    // stands.
    EXPECT_NEAR((q.p1.x + q.p4.x) / 2, o.x, 1e-2);
    EXPECT_NEAR((q.p1.y + q.p4.y) / 2, o.y, 1e-2);
    Send(kBLInputButtonUp, kBLInputLeftButton, Device(swung), c.flags);
    EXPECT_NEAR(transformer->GetRotation_PropertyTest(), c.want, 0.02f);
    // Takes back this case's turn alone; the first 10 degrees stay, and the next case starts from
    // them again.
    viewed->document->Undo();
    Select(0, kBigImage);
  }
}

TEST_F(TransformTool, MovesSnapUnlessCommandAndCommitOnce) {
  Select(0, kBigImage);
  // Without snap data the expectation about snapping further down could not hold, so the test
  // stops here if the selection supplied none.
  ASSERT_TRUE(transformer->GetSnapData());
  const int depth = UndoDepth(viewed->document);
  const SLPointI inside = Mid(Corner(0), Corner(3));
  // A press and release without a move commits nothing.
  Drag(inside, {inside});
  EXPECT_EQ(UndoDepth(viewed->document), depth);
  EXPECT_FALSE(Finished());

  Send(kBLInputButtonDown, kBLInputLeftButton, inside, kCommand);
  Send(kBLInputPointerMove, 0, Plus(inside, 20, 10), kCommand);
  EXPECT_FALSE(transformer->GetSnapInfo()) << "Command moves without snapping";
  // The image starts at (50, 200). Twenty pixels right give 70, and ten pixels down give 190
  // because the page's y axis points up.
  EXPECT_NEAR(transformer->GetOperationTransform().h, 70, 1e-3);
  EXPECT_NEAR(transformer->GetOperationTransform().v, 190, 1e-3);
  EXPECT_EQ(CursorKind(), kCursorMove);
  // Command is let go in the middle of the drag: the modifier is read from each event, not
  // remembered from the press.
  Send(kBLInputPointerMove, 0, Plus(inside, 50, 30), 0);
  EXPECT_TRUE(transformer->GetSnapInfo()) << "every step without Command snaps";
  Send(kBLInputButtonUp, kBLInputLeftButton, Plus(inside, 50, 30), 0);
  EXPECT_EQ(UndoDepth(viewed->document), depth + 1);
  EXPECT_FALSE(transformer->GetSnapInfo());
  // No exact place is expected, since snapping may shift it. The committed matrix is kept instead
  // and compared with the saved file at the end.
  const SL::Matrix moved = transformer->GetTransform();

  // Far off the page the element stays on the crop box.
  Select(0, kBigImage);
  const SLPointI again = Mid(Corner(0), Corner(3));
  Drag(again, {Plus(again, 5000, 5000)}, kCommand);
  const SL::RectF box = transformer->GetBBox();
  // Dragged far to the right and down, the image must still reach the page: its left edge no
  // further than 400 and its top no lower than 0.
  EXPECT_TRUE(box.Left() <= 400 && box.Top() >= 0) << box.Left() << " " << box.Top();
  // Takes back the far move only, so the file saved next holds the snapped one.
  viewed->document->Undo();

  const std::string saved = SaveCopy(viewed->document, "transform-tool-moved.pdf");
  ASSERT_FALSE(saved.empty());
  const auto placed = MatrixOfPlacement(Placements(saved), 0);
  ASSERT_EQ(placed.size(), 6u);
  EXPECT_NEAR(placed[4], moved.h, 1e-3);
  EXPECT_NEAR(placed[5], moved.v, 1e-3);
}

TEST_F(TransformTool, ArrowKeysStepTenPixelsEach) {
  Select(0, kBigImage);
  const int depth = UndoDepth(viewed->document);
  const SL::Matrix start = transformer->GetTransform();
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyRight, SLPointI{0, 0}));
  // Command does not change an arrow step: this key counts for 10 units like the first.
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyRight, SLPointI{0, 0}, kCommand));
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyUp, SLPointI{0, 0}));
  // A key the tool does not know is declined, and it adds nothing to the three commands counted
  // next.
  EXPECT_FALSE(Send(kBLInputKeyDown, 0, SLPointI{0, 0}));
  EXPECT_EQ(UndoDepth(viewed->document), depth + 3);
  // Two steps right give 20 and one step up gives 10; at this zoom a pixel is one unit.
  EXPECT_NEAR(transformer->GetTransform().h, start.h + 20, 1e-3);
  EXPECT_NEAR(transformer->GetTransform().v, start.v + 10, 1e-3);
  // At twice the zoom a step is half as long on the page.
  viewed->view->ZoomTo(kBLZoomCustom, 2 * kUnitZoom, nullptr);
  Pump();
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyRight, SLPointI{0, 0}));
  // Ten pixels are now 5 units, so 20 becomes 25.
  EXPECT_NEAR(transformer->GetTransform().h, start.h + 25, 1e-3);
  // After an undo the next step starts from where the undo put the element.
  viewed->document->Undo();
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyRight, SLPointI{0, 0}));
  // The undo went back to 20 without the element being selected again, and the step leads to 25. A
  // tool that kept its own last position would arrive at 30.
  EXPECT_NEAR(transformer->GetTransform().h, start.h + 25, 1e-3);
  // Three steps at the first zoom, one undone and one made again leave four commands.
  EXPECT_EQ(UndoDepth(viewed->document), depth + 4);
}

TEST_F(TransformTool, MissFinishesAndForwardDeleteDeletes) {
  Select(0, kBigImage);
  // The point is clear of the image and its rotation zone. The press is declined, so others may
  // use it, and the tool ends.
  EXPECT_FALSE(Send(kBLInputButtonDown, kBLInputLeftButton, SLPointI{2, 2}));
  EXPECT_TRUE(Finished());
  EXPECT_FALSE(Send(kBLInputKeyDown, kKeyRight, SLPointI{0, 0})) << "a finished tool takes nothing";

  // A finished tool stays finished, so the next part needs a new selection and tool.
  Select(0, kBigImage);
  const size_t count = ElementsOf(viewed->document, 0).size();
  // The key going down is declined and changes nothing; the deletion belongs to the key coming up.
  EXPECT_FALSE(Send(kBLInputKeyDown, kKeyForwardDelete, SLPointI{0, 0}));
  EXPECT_EQ(ElementsOf(viewed->document, 0).size(), count);
  EXPECT_TRUE(Send(kBLInputKeyUp, kKeyForwardDelete, SLPointI{0, 0}));
  EXPECT_TRUE(Finished());
  EXPECT_EQ(ElementsOf(viewed->document, 0).size(), count - 1);
  // The deletion also has to clear the selection, which would otherwise refer to an element no
  // longer on the page.
  EXPECT_EQ(viewed->SelectionName(), SL::kNoAtom);
  viewed->document->Undo();
  EXPECT_EQ(ElementsOf(viewed->document, 0).size(), count);
  const std::string saved = SaveCopy(viewed->document, "transform-tool-undeleted.pdf");
  ASSERT_FALSE(saved.empty());
  // The tool lists the pixel size of the images on the first page, so finding 200 by 100 shows
  // that the image data came back with the placement.
  EXPECT_NE(ToolOutput({"pdfimages", "-list", "-f", "1", "-l", "1", saved}).find("200   100"), std::string::npos);
}

TEST_F(TransformTool, ContextMenusByKindAndStackingPlace) {
  // Starts with an empty clipboard, so that what was copied earlier cannot sway the menu masks.
  Clipboard().Clear();
  struct Case {
    const char* what;
    int element;
    const char* menu;
    unsigned mask;
  };
  const Case cases[] = {
      {"an image in the middle", kBigImage, "Image", kMaskBase | kMaskToBack | kMaskToFront},
      {"a path right above the background", kPathIndex, "Transform", kMaskBase | kMaskToFront},
      {"text never restacks", kTextIndex, "Transform", kMaskBase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select(0, c.element);
    menus.clear();
    // A release off the element opens nothing and is declined. The menu hangs on the right button
    // coming up; no press is sent before it.
    EXPECT_FALSE(Send(kBLInputButtonUp, kBLInputRightButton, SLPointI{2, 2}));
    EXPECT_TRUE(menus.empty());
    EXPECT_TRUE(Send(kBLInputButtonUp, kBLInputRightButton, Mid(Corner(0), Corner(3))));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].name, Atom(c.menu));
    // The path lies directly on the page background and still gets no way to the back, so the
    // background does not count as something to go behind.
    EXPECT_EQ(menus[0].mask, c.mask);
  }
  // Sent to the back, the path no longer offers the back; brought to the
  // front, the image no longer offers the front.
  Select(0, kBigImage);
  // The record holds bare pointers and serves both commands below, so the view and the transformer
  // must stay as they are until the second one has run.
  ElementPositionParams record{viewed->document.get(), 0, transformer->GetElement().get()};
  ASSERT_EQ(Code([&] { return viewed->document->Do(Atom("ToFrontElement"), &record, nullptr); }), 0);
  menus.clear();
  Send(kBLInputButtonUp, kBLInputRightButton, Mid(Corner(0), Corner(3)));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].mask, kMaskBase | kMaskToBack);
  ASSERT_EQ(Code([&] { return viewed->document->Do(Atom("ToBackElement"), &record, nullptr); }), 0);
  // The back means index 1: the background keeps index 0 and stays beneath everything.
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementsOf(viewed->document, 0)[1].get(), transformer->GetElement().get()));
  menus.clear();
  Send(kBLInputButtonUp, kBLInputRightButton, Mid(Corner(0), Corner(3)));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].mask, kMaskBase | kMaskToFront);
}

TEST_F(TransformTool, RefusedChangesMoveNothing) {
  const std::string plain = mlt::WriteFile("transform-tool-plain.pdf", ToolPdf());
  const std::string locked = mlt::WorkFolder() + "/transform-tool-locked.pdf";
  std::string text;
  // The empty user password lets the file open without asking, and modify=none then forbids
  // changes. The double dash ends the encryption options before the two file names.
  ASSERT_EQ(mlt::RunTool({"qpdf", "--encrypt", "", "owner", "256", "--modify=none", "--", plain, locked}, &text), 0)
      << text;
  // Replaces the file SetUp opened and subscribes again, so the permission requests counted below
  // come from the locked document.
  Open(locked);
  Select(0, kBigImage);
  const SL::Matrix start = transformer->GetTransform();
  const int depth = UndoDepth(viewed->document);
  const SLPointI inside = Mid(Corner(0), Corner(3));
  // The press is taken although no operation may start, so it does not fall through to something
  // else.
  EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputLeftButton, inside));
  EXPECT_EQ(transformer->GetOperationType(), BL::kTransformNone);
  Send(kBLInputPointerMove, 0, Plus(inside, 50, 30));
  Send(kBLInputButtonUp, kBLInputLeftButton, Plus(inside, 50, 30));
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyRight, SLPointI{0, 0}));
  EXPECT_TRUE(Near(transformer->GetTransform(), start));
  EXPECT_EQ(UndoDepth(viewed->document), depth);
  // Unlike a press beside the element, a refusal leaves the tool in use.
  EXPECT_FALSE(Finished());
  EXPECT_GT(dialogs, 0);
}

// The view goes while its tool is in the middle of a drag: nothing reaches
// the document, and the element keeps its matrix.
TEST_F(TransformTool, AViewClosedMidDragCommitsNothing) {
  Select(0, kBigImage);
  const SL::Matrix start = transformer->GetTransform();
  const SLPointI inside = Mid(Corner(0), Corner(3));
  // These go through the view and so reach the tool it made for the selection, not the one held by
  // the fixture.
  for (const BLInputEvent& e : {BLInputEvent{kBLInputButtonDown, kBLInputLeftButton, inside.x, inside.y, kCommand},
                                BLInputEvent{kBLInputPointerMove, 0, inside.x + 50, inside.y + 30, kCommand}})
    viewed->view->DispatchEvent(&e);
  // Without a running operation the rest would pass for the wrong reason, so the test stops here
  // if the drag did not begin.
  ASSERT_NE(transformer->GetOperationType(), BL::kTransformNone) << "the drag is under way";
  // A reference of its own keeps the document alive after viewed is gone, so that it can still be
  // examined.
  const Ptr<BLDocument> document = viewed->document;
  const int depth = UndoDepth(document);
  subs.Cleanup();
  tool.reset();
  viewed.reset();
  // Work that closing put on the main queue runs now, so a late commit would show up in the checks
  // below.
  Pump();
  EXPECT_EQ(UndoDepth(document), depth);
  // Read from the element itself and not from the transformer, which could still hold the matrix
  // of the drag.
  EXPECT_TRUE(Near(insert::MatrixOf(transformer->GetElement().get()), start));
}

// The tool the view makes for the selection takes the view's events.
TEST_F(TransformTool, TheViewsToolDragsTheImage) {
  Select(0, kBigImage);
  const SL::Matrix start = transformer->GetTransform();
  const SLPointI inside = Mid(Corner(0), Corner(3));
  for (const BLInputEvent& e : {BLInputEvent{kBLInputButtonDown, kBLInputLeftButton, inside.x, inside.y, kCommand},
                                BLInputEvent{kBLInputPointerMove, 0, inside.x + 50, inside.y + 30, kCommand},
                                BLInputEvent{kBLInputButtonUp, kBLInputLeftButton, inside.x + 50, inside.y + 30,
                                             kCommand}}) {
    viewed->view->DispatchEvent(&e);
  }
  // With Command nothing snaps, so the result is exact: 50 to the right, and 30 down on the screen
  // as 30 less on the page. The fixture's transformer shows it because it is shared with the
  // view's tool.
  EXPECT_NEAR(transformer->GetTransform().h, start.h + 50, 1e-3);
  EXPECT_NEAR(transformer->GetTransform().v, start.v - 30, 1e-3);
}

}  // namespace

namespace {

// The element undone away under the tool: a drag, the arrow keys and the
// context menu neither crash nor bring it back, and the page keeps what it
// has.
TEST_F(TransformTool, AnElementUndoneAwayTakesNoChange) {
  Select(0, kBigImage);
  // Taken before the deletion, while the element is certain to have its place on the page.
  const SLPointI inside = Mid(Corner(0), Corner(3));
  const size_t count = ElementsOf(viewed->document, 0).size();
  // The deletion goes straight through the document, not through the tool, which is therefore
  // still active over an element the page no longer has.
  DeleteElementParams record{viewed->document, 0, transformer->GetElement()};
  ASSERT_EQ(Code([&] { return viewed->document->Do(Atom("DeleteElement"), &record, nullptr); }), 0);
  ASSERT_EQ(ElementsOf(viewed->document, 0).size(), count - 1);
  // Read after the deletion, so only commands caused by the events below count against the limit.
  const int depth = UndoDepth(viewed->document);
  for (const BLInputEvent& e : {BLInputEvent{kBLInputButtonDown, kBLInputLeftButton, inside.x, inside.y, kCommand},
                                BLInputEvent{kBLInputPointerMove, 0, inside.x + 50, inside.y + 30, kCommand},
                                BLInputEvent{kBLInputButtonUp, kBLInputLeftButton, inside.x + 50, inside.y + 30, 0},
                                BLInputEvent{kBLInputKeyDown, kKeyRight, 0, 0, 0},
                                BLInputEvent{kBLInputButtonUp, kBLInputRightButton, inside.x, inside.y, 0}}) {
    // The failing command leaves as its error, as any failure of the
    // document's commands does.
    bool handled = false;
    // HandleEvent is called directly because Send expects a result of 0, and here an error is
    // allowed. The result is dropped on purpose: what counts is the state of the page afterwards.
    Code([&] { return tool->HandleEvent(&e, &handled); });
  }
  EXPECT_EQ(ElementsOf(viewed->document, 0).size(), count - 1);
  // The drag and the arrow key may each leave a command behind, hence two at most.
  EXPECT_LE(UndoDepth(viewed->document), depth + 2);
  viewed->document->Undo();
  // The undo may take back such a command or the deletion itself. Either way the page must not end
  // up with more elements than it had at the start.
  EXPECT_LE(ElementsOf(viewed->document, 0).size(), count);
}

}  // namespace
