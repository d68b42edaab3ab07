// The image crop tool and its selection on a real view fed input events:
// what a pointer grabs, resizes and moves of the crop rectangle, cursors
// by handle and image rotation, the double click that crops (checked in
// the saved file) or only returns to "Transform", bad input (presses
// between two pages and on the other one, a double click mid-drag), and
// what the selection draws at pixel ratios 1 and 2 and with settings
// colours that have no alpha.
#include <cmath>
#include <sstream>

#include "Fixtures.h"
#include "Transformer.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "image_crop_tool.h"
#include "main-queue/MainQueue.h"
#include "service-common/so_result.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using namespace ilt;

// The view draws 96 pixels an inch: at this zoom one pixel is one unit.
constexpr float kUnitZoom = 0.75f;
constexpr uint32_t kCommand = kBLInputFlagCommand;
constexpr int kCursorArrow = 0;
constexpr int kCursorMove = 7;
constexpr int kCursorResize = 9;
constexpr int kCursorProportional = 17;

// Elements of the page, in content order.
enum CropIndex { kBig = 0, kTurned, kInlined, kGrouped, kSingular };

// One page 700 x 400: a 400 x 300 image with a soft mask at the origin; a
// 20 x 10 image turned a quarter counter-clockwise over (500, 50)-(600,
// 150); a 4 x 4 inline image at (620, 300) 50 x 50; the small image inside
// a marked-content group at (450, 250) 60 x 40; and the small image under
// a matrix that flattens it to nothing.
std::string CropToolPdf() {
  const std::string inlineImage = std::string("BI /W 4 /H 4 /CS /RGB /BPC 8 ID\n") + std::string(48, '\x80') + "\nEI";
  return PagePdf("q 400 0 0 300 0 0 cm /Im1 Do Q q 0 100 -100 0 600 50 cm /Im2 Do Q q 50 0 0 50 620 300 cm " +
                     inlineImage +
                     " Q /Span << /MCID 0 >> BDC q 60 0 0 40 450 250 cm /Im2 Do Q EMC q 0 0 0 0 650 100 cm /Im2 Do Q",
                 "<< /XObject << /Im1 6 0 R /Im2 8 0 R >> >>",
                 {ImageObject(400, 300, kRed, 7), MaskObject(400, 300), ImageObject(20, 10, kGreen)}, 700, 400);
}

std::string ImageList(const std::string& path) {
  const std::string listed = ToolOutput({"pdfimages", "-list", path});
  std::string out;
  std::istringstream lines(listed);
  std::string line;
  for (int k = 0; std::getline(lines, line); ++k) {
    if (k < 2) continue;
    std::istringstream words(line);
    std::string page, num, type, width, height;
    words >> page >> num >> type >> width >> height;
    out += type + " " + width + "x" + height + "\n";
  }
  return out;
}

void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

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

void SetCursorKind(int kind) {
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  BLCursor* raw = nullptr;
  if (hub) hub->GetBLCursor(&raw);
  const auto cursor = Ptr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(BLCursorType(kind));
}

std::string Show(const SL::RectI& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

class CropTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    viewed = std::make_unique<Viewed>(mlt::WriteFile("crop-tool.pdf", CropToolPdf()));
    ASSERT_TRUE(viewed->ok());
    viewed->view->ZoomTo(kBLZoomCustom, kUnitZoom, nullptr);
    Pump();
  }
  void TearDown() override {
    tool.reset();
    cropper.reset();
    viewed.reset();
  }
  // Selects the image, enters crop mode through the module service and
  // makes a tool of our own over the same transformer for the questions
  // the view does not pass on.
  void Enter(const ElementRef& image) {
    viewed->Select(0, image);
    ASSERT_EQ(Code([&] { return Service()->ToggleImageCropMode(viewed->view.get()); }), 0);
    ASSERT_EQ(viewed->SelectionName(), Atom("ImageCrop"));
    cropper = viewed->Object<edit::ImageCropTransformer>();
    ASSERT_TRUE(cropper);
    tool = ImageCropInputHandler::CreateInstance();
    ASSERT_EQ(tool->Initialize(viewed->view.get(), &cropper), 0);
  }
  void Enter(int index) { Enter(ElementsOf(viewed->document, 0)[size_t(index)]); }
  SLPointI Device(float x, float y) const {
    const SLPointF at{x, y};
    SLPointI out{0, 0};
    viewed->view->MapPointToDevice(0, &at, &out);
    return out;
  }
  // Corners of the crop rectangle on screen: top-left, top-right,
  // bottom-left, bottom-right.
  SLPointI Corner(int k) const {
    const SL::Quad q = cropper->GetBounds();
    const SL::PointF corners[] = {q.p1, q.p2, q.p3, q.p4};
    return Device(corners[k].x, corners[k].y);
  }
  static SLPointI Plus(const SLPointI& p, int dx, int dy) { return SLPointI{p.x + dx, p.y + dy}; }
  static SLPointI Mid(const SLPointI& a, const SLPointI& b) { return SLPointI{(a.x + b.x) / 2, (a.y + b.y) / 2}; }
  void Send(uint32_t type, uint32_t button, const SLPointI& p, uint32_t flags = 0) {
    const BLInputEvent e{type, button, p.x, p.y, flags};
    ASSERT_EQ(viewed->view->DispatchEvent(&e), 0);
  }
  bool OwnToolHandles(uint32_t type, uint32_t button, const SLPointI& p) {
    const BLInputEvent e{type, button, p.x, p.y, 0};
    bool handled = false;
    EXPECT_EQ(tool->HandleEvent(&e, &handled), 0);
    return handled;
  }
  void Drag(const SLPointI& from, const std::vector<SLPointI>& path, uint32_t flags = 0) {
    Send(kBLInputButtonDown, kBLInputLeftButton, from, flags);
    for (const SLPointI& p : path) Send(kBLInputPointerMove, 0, p, flags);
    Send(kBLInputButtonUp, kBLInputLeftButton, path.empty() ? from : path.back(), flags);
  }
  void Choose(const SL::RectI& rect) {
    cropper->StartOperation(BL::kTransformScale);
    cropper->SetOperationCropRect(rect);
    cropper->EndOperation();
  }

  std::unique_ptr<Viewed> viewed;
  edit::ImageCropTransformerPtr cropper;
  Ptr<ImageCropInputHandler> tool;
};

TEST_F(CropTool, WhatAPointerGrabs) {
  using Context = ImageCropInputHandler::TransformContext;
  Enter(kBig);
  struct Row {
    const char* what;
    SL::RectI crop;
    int corner;  // 0-3 a corner, 4 the top middle, 5 the left middle
    int dx, dy;
    bool hit;
    BL::TransformType type;
    BL::AnchorPlace anchor;
  };
  const SL::RectI whole(0, 0, 400, 300), thin(100, 0, 110, 300);
  const Row rows[] = {
      {"(4, 4) off a corner resizes", whole, 0, 4, 4, true, BL::kTransformScale, BL::kAnchorTopLeft},
      {"(5, 5) off a corner moves", whole, 0, 5, 5, true, BL::kTransformMove, BL::kAnchorNone},
      {"(-5, -5) off a corner is nothing", whole, 0, -5, -5, false, BL::kTransformNone, BL::kAnchorNone},
      {"the top middle", whole, 4, 0, 3, true, BL::kTransformScale, BL::kAnchorTop},
      {"the left middle", whole, 5, -3, 0, true, BL::kTransformScale, BL::kAnchorLeft},
      {"a corner before a middle", thin, 0, 3, 0, true, BL::kTransformScale, BL::kAnchorTopLeft},
      {"the earlier corner of two", thin, 0, 5, 0, true, BL::kTransformScale, BL::kAnchorTopLeft},
      {"the nearer corner, not the middle", thin, 0, 7, 0, true, BL::kTransformScale, BL::kAnchorTopRight},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Choose(row.crop);
    SLPointI at = Corner(row.corner < 4 ? row.corner : 0);
    if (row.corner == 4) at = Mid(Corner(0), Corner(1));
    if (row.corner == 5) at = Mid(Corner(0), Corner(2));
    Context got;
    EXPECT_EQ(tool->_TransformerHitTest(Plus(at, row.dx, row.dy), &got), row.hit);
    if (!row.hit) continue;
    EXPECT_EQ(got.type, row.type);
    EXPECT_EQ(got.anchor, row.anchor);
  }

  // Only the left button drags; a double click is taken whatever the
  // button, and here it only returns to "Transform".
  Choose(whole);
  const SLPointI inside = Device(200, 150);
  EXPECT_FALSE(OwnToolHandles(kBLInputButtonDown, kBLInputRightButton, inside));
  EXPECT_FALSE(cropper->IsPerformingOperation());
  EXPECT_FALSE(OwnToolHandles(kBLInputButtonUp, kBLInputRightButton, inside));
  EXPECT_FALSE(OwnToolHandles(kBLInputKeyDown, 0, inside));
  EXPECT_TRUE(OwnToolHandles(kBLInputPointerMove, kBLInputRightButton, inside));
  EXPECT_TRUE(OwnToolHandles(kBLInputDoubleClick, kBLInputRightButton, inside));
  EXPECT_EQ(viewed->SelectionName(), Atom("Transform"));
}

TEST_F(CropTool, DragsResizeAndMoveTheRectangle) {
  Enter(kBig);
  struct Row {
    const char* what;
    int from;  // 0-3 a corner, 4 the right middle, 5 the inside
    std::vector<SL::PointF> path;
    uint32_t flags;
    SL::RectI expected;
  };
  const Row rows[] = {
      {"the right edge a quarter in", 4, {{300, 150}}, 0, {0, 0, 300, 300}},
      {"the right edge past the left", 4, {{-100, 150}}, 0, {-100, 0, 0, 300}},
      {"the top-right corner freely", 1, {{200, 240}}, 0, {0, 0, 200, 240}},
      {"the top-right corner kept in proportion", 1, {{200, 240}}, kCommand, {0, 0, 200, 150}},
      {"Command from the last move", 1, {{100, 100}, {200, 240}}, kCommand, {0, 0, 200, 150}},
      {"the bottom-left corner", 2, {{100, 30}}, 0, {100, 30, 400, 300}},
      {"a move", 5, {{210, 160}}, 0, {10, 10, 410, 310}},
      {"a move back onto its start", 5, {{210, 160}, {200, 150}}, 0, {10, 10, 410, 310}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Choose(SL::RectI(0, 0, 400, 300));
    const SLPointI from = row.from == 4 ? Mid(Corner(1), Corner(3)) : row.from == 5 ? Device(200, 150) : Corner(row.from);
    std::vector<SLPointI> path;
    for (const SL::PointF& p : row.path) path.push_back(Device(p.x, p.y));
    Send(kBLInputButtonDown, kBLInputLeftButton, from, row.flags);
    for (const SLPointI& p : path) Send(kBLInputPointerMove, 0, p, row.flags);
    EXPECT_TRUE(cropper->IsPerformingOperation());
    EXPECT_TRUE(edit::SameRect(cropper->GetCropRect(), SL::RectI(0, 0, 400, 300))) << "committed at the release only";
    if (row.from == 5) {
      EXPECT_EQ(CursorKind(), kCursorMove);
    }
    Send(kBLInputButtonUp, kBLInputLeftButton, path.back(), row.flags);
    EXPECT_FALSE(cropper->IsPerformingOperation());
    const SL::RectI got = cropper->GetCropRect();
    EXPECT_TRUE(edit::SameRect(got, row.expected)) << Show(got) << " for " << Show(row.expected);
    EXPECT_LE(got.left, got.right) << "edges in order";
  }
  EXPECT_EQ(viewed->SelectionName(), Atom("ImageCrop")) << "nothing crops before the double click";
}

TEST_F(CropTool, CursorsFollowTheHandleAndTheImage) {
  Enter(kBig);
  struct Row {
    const char* what;
    SLPointI at;
    uint32_t flags;
    int kind;
  };
  const Row unturned[] = {
      {"the top-left corner", Corner(0), 0, kCursorResize + 7},
      {"the top-left corner with Command", Corner(0), kCommand, kCursorProportional + 7},
      {"the top middle", Mid(Corner(0), Corner(1)), 0, kCursorResize + 0},
      {"inside", Device(200, 150), 0, kCursorMove},
      {"off the rectangle: the arrow, never a hidden pointer", Device(500, 350), 0, kCursorArrow},
  };
  for (const Row& row : unturned) {
    SCOPED_TRACE(row.what);
    SetCursorKind(-1);
    Send(kBLInputPointerMove, 0, row.at, row.flags);
    EXPECT_EQ(CursorKind(), row.kind);
  }
  Enter(kTurned);
  // Turned a quarter counter-clockwise, the image's top edge lies on the
  // left on screen.
  const SLPointI top = Mid(Corner(0), Corner(1));
  SetCursorKind(-1);
  Send(kBLInputPointerMove, 0, top, 0);
  EXPECT_EQ(CursorKind(), kCursorResize + 6);
  // While that edge is dragged out (leftward on screen) the cursor stays
  // the turned one, and Command gives its proportional kind.
  const SL::RectI committed = cropper->GetCropRect();
  Send(kBLInputButtonDown, kBLInputLeftButton, top, 0);
  ASSERT_EQ(cropper->GetOperationType(), BL::kTransformScale);
  struct Step {
    const char* what;
    int dx;
    uint32_t flags;
    int kind;
  };
  const Step steps[] = {{"free", -20, 0, kCursorResize + 6}, {"with Command", -30, kCommand, kCursorProportional + 6}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    SetCursorKind(-1);
    Send(kBLInputPointerMove, 0, Plus(top, step.dx, 0), step.flags);
    EXPECT_EQ(CursorKind(), step.kind);
  }
  Send(kBLInputButtonUp, kBLInputLeftButton, Plus(top, -30, 0), kCommand);
  EXPECT_FALSE(edit::SameRect(cropper->GetCropRect(), committed)) << "the drag resized: " << Show(committed);
}

TEST_F(CropTool, DoubleClickCropsOrOnlyReturns) {
  Enter(kBig);
  const auto document = viewed->document;
  const int depth = UndoDepth(document);
  Send(kBLInputDoubleClick, 0, Device(200, 150));
  EXPECT_EQ(UndoDepth(document), depth) << "an unchanged rectangle runs no command";
  ASSERT_EQ(viewed->SelectionName(), Atom("Transform"));
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(viewed->Object<BL::Transformer>()->GetElement().get(),
                                         ElementsOf(document, 0)[kBig].get()));

  ASSERT_EQ(Code([&] { return Service()->ToggleImageCropMode(viewed->view.get()); }), 0);
  cropper = viewed->Object<edit::ImageCropTransformer>();
  ASSERT_TRUE(cropper);
  Drag(Mid(Corner(1), Corner(3)), {Device(300, 150)});
  Send(kBLInputDoubleClick, 0, Device(150, 150));
  EXPECT_EQ(UndoDepth(document), depth + 1);
  ASSERT_EQ(viewed->SelectionName(), Atom("Transform"));
  const auto general = viewed->Object<BL::Transformer>();
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(general->GetElement().get(), ElementsOf(document, 0)[kBig].get()));
  EXPECT_EQ(edit::ImageCropTransformer(document, 0, general->GetElement()).GetImageWidth(), 300);
  const std::string saved = SaveCopy(document, "crop-tool-done.pdf");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(ImageList(saved).substr(0, 28), "image 300x300\nsmask 300x300\n");
  document->Undo();
  EXPECT_EQ(ImageList(SaveCopy(document, "crop-tool-undone.pdf")).substr(0, 28), "image 400x300\nsmask 400x300\n");
  document->Redo();
  EXPECT_EQ(ImageList(SaveCopy(document, "crop-tool-redone.pdf")).substr(0, 28), "image 300x300\nsmask 300x300\n");
}

// Other kinds of image crop in place: inline, and inside a group.
TEST_F(CropTool, InlineAndGroupedImagesAreCroppedInPlace) {
  const auto document = viewed->document;
  struct Row {
    const char* what;
    ElementRef image;
    int width;
  };
  const Row rows[] = {
      {"inline", ElementsOf(document, 0)[kInlined], 2},
      {"grouped", ElementsInside(document, 0, kGrouped)[0], 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Enter(row.image);
    const int depth = UndoDepth(document);
    const SL::RectI r = cropper->GetCropRect();
    Choose(SL::RectI(r.left, r.top, r.right / 2, r.bottom));
    Send(kBLInputDoubleClick, 0, Corner(0));
    EXPECT_EQ(UndoDepth(document), depth + 1);
    ASSERT_EQ(viewed->SelectionName(), Atom("Transform"));
    EXPECT_EQ(edit::ImageCropTransformer(document, 0, viewed->Object<BL::Transformer>()->GetElement()).GetImageWidth(),
              row.width);
  }
  EXPECT_EQ(ElementsInside(document, 0, kGrouped).size(), 1u) << "the group keeps its one image";
}

// A double click while a drag runs crops to the rectangle the last release
// committed; the rectangle being dragged is let go.
TEST_F(CropTool, ADoubleClickInADragCropsTheCommittedRectangle) {
  Enter(kBig);
  const auto document = viewed->document;
  const int depth = UndoDepth(document);
  Drag(Mid(Corner(1), Corner(3)), {Device(300, 150)});
  ASSERT_TRUE(edit::SameRect(cropper->GetCropRect(), SL::RectI(0, 0, 300, 300)));
  Send(kBLInputButtonDown, kBLInputLeftButton, Mid(Corner(1), Corner(3)));
  Send(kBLInputPointerMove, 0, Device(100, 150));
  ASSERT_TRUE(cropper->IsPerformingOperation());
  Send(kBLInputDoubleClick, 0, Device(100, 150));
  EXPECT_EQ(UndoDepth(document), depth + 1);
  ASSERT_EQ(viewed->SelectionName(), Atom("Transform"));
  const auto general = viewed->Object<BL::Transformer>();
  EXPECT_EQ(edit::ImageCropTransformer(document, 0, general->GetElement()).GetImageWidth(), 300);
  // The release that follows belongs to the general tool and changes nothing.
  Send(kBLInputButtonUp, kBLInputLeftButton, Device(100, 150));
  EXPECT_EQ(UndoDepth(document), depth + 1);
  EXPECT_EQ(ElementsOf(document, 0).size(), 5u);
}

TEST_F(CropTool, BadInputLosesNothing) {
  const auto document = viewed->document;
  // A crop rectangle with no width does not resize; it still moves.
  Enter(kBig);
  Choose(SL::RectI(100, 0, 100, 300));
  Drag(Corner(3), {Device(300, 100)});
  EXPECT_TRUE(edit::SameRect(cropper->GetCropRect(), SL::RectI(100, 0, 100, 300)));

  // A crop that fails keeps the view in crop mode with the user's rectangle.
  Choose(SL::RectI(0, 0, 400, 300));
  Drag(Device(200, 150), {Device(800, 150)});
  const SL::RectI off = cropper->GetCropRect();
  EXPECT_GE(off.left, 400);
  const int depth = UndoDepth(document);
  EXPECT_NE(Code([&] {
              Send(kBLInputDoubleClick, 0, Device(200, 150));
              return 0;
            }),
            0);
  EXPECT_EQ(UndoDepth(document), depth);
  EXPECT_EQ(viewed->SelectionName(), Atom("ImageCrop"));
  EXPECT_TRUE(edit::SameRect(viewed->Object<edit::ImageCropTransformer>()->GetCropRect(), off));
  ASSERT_EQ(ElementsOf(document, 0).size(), 5u) << "no image lost";

  // An image flattened to nothing: drags and a double click do no harm.
  viewed->view->ResetSelection();
  Enter(kSingular);
  Drag(Device(650, 100), {Device(660, 110)});
  Send(kBLInputDoubleClick, 0, Device(650, 100));
  EXPECT_EQ(UndoDepth(document), depth);
  EXPECT_EQ(ElementsOf(document, 0).size(), 5u);

  // Events after the tool left the view are not taken.
  Enter(kBig);
  ASSERT_EQ(tool->Terminate(), 0);
  EXPECT_FALSE(OwnToolHandles(kBLInputButtonDown, kBLInputLeftButton, Corner(0)));
  EXPECT_FALSE(cropper->IsPerformingOperation());
  bool finished = true;
  EXPECT_EQ(tool->IsFinished(&finished), 0);
  EXPECT_FALSE(finished);
  EXPECT_EQ(tool->HandleEvent(nullptr, &finished), SOResult::kInvalidArgument);
  EXPECT_EQ(tool->Initialize(nullptr, &cropper), SOResult::kInvalidArgument);
}

// Two pages 400 x 300, each covered by the 400 x 300 image.
std::string TwoPagePdf() {
  return TwoPagesOfOneImage(400, 300, "q 400 0 0 300 0 0 cm /Im1 Do Q", ImageObject(400, 300, kRed));
}

class CropToolOnTwoPages : public CropTool {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    viewed = std::make_unique<Viewed>(mlt::WriteFile("crop-two-pages.pdf", TwoPagePdf()));
    ASSERT_TRUE(viewed->ok());
    viewed->view->ZoomTo(kBLZoomCustom, kUnitZoom, nullptr);
    Pump();
  }
};

// Between the pages, away from the handles, the pointer is off the crop
// rectangle: no drag starts, the arrow shows, and neither page's image
// changes.
TEST_F(CropToolOnTwoPages, APressBetweenThePagesGrabsNothing) {
  const auto document = viewed->document;
  Enter(0);
  SLPointI top{0, 0};
  const SLPointF pageTop{100, 300};
  viewed->view->MapPointToDevice(1, &pageTop, &top);
  const SLPointI bottom = Device(100, 0);
  ASSERT_GT(top.y, bottom.y) << "the second page lies below the first";
  const SLPointI between{bottom.x, (bottom.y + top.y) / 2};
  unsigned under = 0;
  viewed->view->GetPageAtPoint(&between, &under);
  ASSERT_EQ(under, insert::kNoPage) << "on no page";
  const int depth = UndoDepth(document);
  SetCursorKind(-1);
  Send(kBLInputPointerMove, 0, between);
  EXPECT_EQ(CursorKind(), kCursorArrow);
  Send(kBLInputButtonDown, kBLInputLeftButton, between);
  EXPECT_FALSE(cropper->IsPerformingOperation());
  Send(kBLInputPointerMove, 0, Device(200, 150));
  Send(kBLInputButtonUp, kBLInputLeftButton, Device(200, 150));
  EXPECT_TRUE(edit::SameRect(cropper->GetCropRect(), SL::RectI(0, 0, 400, 300))) << Show(cropper->GetCropRect());
  // On the other page's image the point lies below this page: nothing
  // there either, though the same place on this page is inside.
  const SLPointI onOther = [&] {
    const SLPointF inside{200, 150};
    SLPointI out{0, 0};
    viewed->view->MapPointToDevice(1, &inside, &out);
    return out;
  }();
  ImageCropInputHandler::TransformContext got;
  EXPECT_FALSE(tool->_TransformerHitTest(onOther, &got));
  Send(kBLInputButtonDown, kBLInputLeftButton, onOther);
  EXPECT_FALSE(cropper->IsPerformingOperation());
  Send(kBLInputButtonUp, kBLInputLeftButton, onOther);
  Send(kBLInputDoubleClick, 0, between);
  EXPECT_EQ(UndoDepth(document), depth) << "an unchanged rectangle crops nothing";
  EXPECT_EQ(viewed->SelectionName(), Atom("Transform"));
  for (const unsigned page : {0u, 1u}) {
    EXPECT_EQ(edit::ImageCropTransformer(document, page, ElementsOf(document, page)[0]).GetImageWidth(), 400);
  }
}

// ---- What the selection draws ----

constexpr uint32_t kGrey = 0xFF808080u;
constexpr int kCanvasWidth = 900, kCanvasHeight = 900;

int Channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }
bool Grey(uint32_t p) { return Channel(p, 16) == 0x80 && Channel(p, 8) == 0x80 && Channel(p, 0) == 0x80; }
// The veil, 0x9FFFFFFF over the grey: lighter, still grey.
bool Veiled(uint32_t p) {
  const int r = Channel(p, 16);
  return r > 0xC0 && r < 0xE0 && r == Channel(p, 8) && r == Channel(p, 0);
}
// A hairline covers part of a pixel: its colour shows mixed with what lies
// under it.
bool Dark(uint32_t p) { return Channel(p, 16) < 0x60 && Channel(p, 8) < 0x60 && Channel(p, 0) < 0x60; }
bool RedLine(uint32_t p) { return Channel(p, 16) > Channel(p, 8) + 0x40 && Channel(p, 8) == Channel(p, 0); }
bool White(uint32_t p) { return p == 0xFFFFFFFFu; }

// The settings' look, and a colour of it replaced.
auto& Look() { return __TypeSettingOptions::Instance()->LookAndFeel; }
template <class V>
uint32_t Replace(V& value, uint32_t colour) {
  const uint32_t was = value.Value();
  value.Value(colour);
  return was;
}
constexpr uint32_t kNoAlpha = 0x00FFFFFFu;

class CropPicture : public CropTool {
 protected:
  void Paint(float ratio) {
    canvas = std::make_unique<Canvas>(kCanvasWidth, kCanvasHeight);
    // Page space, y down, `ratio` device pixels a unit, the page's top at 800.
    const SLMatrix page{ratio, 0, 0, -ratio, 0, 800.0f};
    const auto target = canvas->Begin(SLMatrix{1, 0, 0, 1, 0, 0});
    ASSERT_TRUE(target);
    const auto render = SP::GetServiceAs<RenderService>("RenderService");
    GBrush* raw = nullptr;
    render->CreateSolidBrushARGB(kGrey, &raw);
    const auto grey = Ptr<GBrush>::Attach(raw);
    const SLRectF all{0, 0, float(kCanvasWidth), float(kCanvasHeight)};
    target->FillRect(&all, grey.get());
    target->SetCTM(&page);
    EXPECT_EQ(selection->Draw(target.get(), 0), 0);
    canvas->End();
  }
  uint32_t At(int x, int y) const { return canvas->Pixel(x, y); }
  // Whites in a row of the canvas between two columns.
  int WhitesAlong(int y, int x0, int x1) const {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += White(At(x, y)) ? 1 : 0;
    return n;
  }
  void MakeSelection() {
    Enter(kBig);
    selection = ImageCropSelection::CreateInstance();
    ASSERT_EQ(selection->Init(viewed->document.get(), &cropper), 0);
  }
  std::unique_ptr<Canvas> canvas;
  Ptr<ImageCropSelection> selection;
};

TEST_F(CropPicture, VeilOutlinesAndHandlesAtBothRatios) {
  MakeSelection();
  for (const int ratio : {1, 2}) {
    SCOPED_TRACE("ratio " + std::to_string(ratio));
    const auto x = [&](int units) { return units * ratio; };
    const auto y = [&](int units) { return 800 - units * ratio; };
    // The right quarter cut away.
    Choose(SL::RectI(0, 0, 300, 300));
    Paint(float(ratio));
    EXPECT_TRUE(Veiled(At(x(350), y(150)))) << std::hex << At(x(350), y(150));
    EXPECT_TRUE(Grey(At(x(150), y(150)))) << "the kept part is clear";
    EXPECT_TRUE(Grey(At(x(350), y(350)))) << "nothing is veiled off the image";
    EXPECT_TRUE(Dark(At(x(300), y(100)))) << "the crop outline";
    // The dashed image outline along its right edge: red dashes 10 pixels
    // long with gaps between.
    int red = 0, other = 0;
    for (int v = y(250); v < y(50); ++v) (RedLine(At(x(400), v)) ? red : other) += 1;
    EXPECT_GT(red, 0);
    EXPECT_GT(other, 0) << "dashed, not solid";
    // Handles 8 device pixels across, centred on the corner, at any ratio.
    // Down through the bottom-right corner: outline, seven white pixels,
    // outline; nothing of the handle beyond.
    int whites = 0;
    for (int v = y(0) - 6; v <= y(0) + 6; ++v) whites += White(At(x(300), v)) ? 1 : 0;
    EXPECT_EQ(whites, 7) << "a filled circle of radius 4";
    EXPECT_TRUE(Dark(At(x(300), y(0) - 4)) && Dark(At(x(300), y(0) + 4)));
    EXPECT_FALSE(Dark(At(x(300), y(0) + 5)));
    EXPECT_TRUE(White(At(x(300) + 2, y(150)))) << "the right middle handle";

    // During a drag: the operation rectangle, no handles.
    cropper->StartOperation(BL::kTransformScale);
    cropper->SetOperationCropRect(SL::RectI(0, 0, 200, 300));
    Paint(float(ratio));
    EXPECT_TRUE(Veiled(At(x(250), y(150))));
    EXPECT_EQ(WhitesAlong(y(0) + 2, x(200) - 6, x(200) + 7), 0) << "no handles while dragging";
    EXPECT_EQ(WhitesAlong(y(150), x(200) - 6, x(200) + 7), 0);
    cropper->EndOperation();
  }

  // The whole image kept: nothing veiled; another page: nothing drawn.
  Choose(SL::RectI(0, 0, 400, 300));
  Paint(1);
  EXPECT_TRUE(Grey(At(350, 650)));
  canvas = std::make_unique<Canvas>(kCanvasWidth, kCanvasHeight);
  const auto target = canvas->Begin(SLMatrix{1, 0, 0, -1, 0, 800});
  EXPECT_EQ(selection->Draw(target.get(), 1), 0);
  canvas->End();
  EXPECT_TRUE(White(At(400, 500)) && White(At(0, 800)));
}

// A colour set to no alpha in the settings takes away what it paints and
// nothing else.
TEST_F(CropPicture, AColourWithNoAlphaTakesAwayOnlyItsOwnPart) {
  MakeSelection();
  Choose(SL::RectI(0, 0, 300, 300));
  const auto veiled = [&] { return Veiled(At(350, 650)); };
  const auto outlined = [&] { return Dark(At(300, 700)); };
  const auto handled = [&] { return White(At(302, 650)); };
  const auto dashed = [&] {
    for (int v = 550; v < 750; ++v)
      if (RedLine(At(400, v))) return true;
    return false;
  };
  const auto imageCropTransformerAreaColor = [](uint32_t c) {
    return Replace(Look().ImageCropTransformerAreaColor, c);
  };
  const auto imageCropTransformerFrameColor = [](uint32_t c) {
    return Replace(Look().ImageCropTransformerFrameColor, c);
  };
  const auto imageCropTransformerObjectColor = [](uint32_t c) {
    return Replace(Look().ImageCropTransformerObjectColor, c);
  };
  struct Row {
    const char* what;
    uint32_t (*replace)(uint32_t);  // sets the colour, answers the one before
    bool veil, outline, dashes;
  };
  const Row rows[] = {
      {"the veil", imageCropTransformerAreaColor, false, true, true},
      {"the dashed image outline", imageCropTransformerObjectColor, true, true, false},
      {"the crop outline", imageCropTransformerFrameColor, true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const uint32_t was = row.replace(0);  // read by replacing
    row.replace(was & kNoAlpha);
    Paint(1);
    row.replace(was);
    EXPECT_EQ(veiled(), row.veil) << std::hex << At(350, 650);
    EXPECT_EQ(outlined(), row.outline) << std::hex << At(300, 700);
    EXPECT_EQ(dashed(), row.dashes);
    EXPECT_TRUE(handled()) << "the handles are still filled";
    if (!row.veil) {
      EXPECT_TRUE(Grey(At(350, 650)));
    }
  }
}

TEST_F(CropPicture, SelectionAnswers) {
  MakeSelection();
  unsigned type = 0;
  EXPECT_EQ(selection->GetType(&type), 0);
  EXPECT_EQ(type, Atom("ImageCrop"));
  EXPECT_EQ(selection->Done(), 0);
  EXPECT_EQ(selection->GetSelectionData(nullptr), SOResult::kFailed);
  void* data = nullptr;
  EXPECT_EQ(selection->GetSelectionData(&data), 0);
  EXPECT_EQ(static_cast<edit::ImageCropTransformerPtr*>(data)->get(), cropper.get());
  const SLPointF inside{100, 100};
  bool hit = false;
  EXPECT_EQ(selection->HitTest(0, &inside, &hit), 0);
  EXPECT_TRUE(hit);
  EXPECT_EQ(selection->HitTest(1, &inside, &hit), 0);
  EXPECT_FALSE(hit) << "another page";
  EXPECT_EQ(selection->HitTest(0, nullptr, &hit), SOResult::kInvalidArgument);
  unsigned page = 9;
  SLRectF box{};
  EXPECT_EQ(selection->GetDestination(&page, &box), 0);
  EXPECT_EQ(page, 0u);
  EXPECT_NEAR(SL::RectF(box).Right(), 400, 1e-3);
  BLPropertiesContext* properties = reinterpret_cast<BLPropertiesContext*>(&page);
  EXPECT_EQ(selection->GetProperties(&properties), 0);
  EXPECT_EQ(properties, nullptr);
  Ptr<ImageCropSelection> fresh;
  fresh = ImageCropSelection::CreateInstance();
  EXPECT_EQ(fresh->Init(viewed->document.get(), nullptr), SOResult::kInvalidArgument);
  EXPECT_EQ(fresh->GetProperties(&properties), SOResult::kFailed);
}

}  // namespace
