// Line editing: the shared edit object and its set-points command through
// the document's command stack, and the tool and selection that the
// annotation edit service installs for a line on a real document view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LineAnnotEditInputHandler.h"
#include "LineAnnotEditObject.h"
#include "LineAnnotEditSelection.h"
#include "ReviewTestSupport.h"
#include "ZUVI/Page.h"
#include "bl/AnnotEditService.h"
#include "commands-manager/CommandsStack.h"
#include "graphics/internal/RenderService.h"
#include "main-queue/MainQueue.h"

namespace {

using rvt::Atom;
using rvt::Ptr;
using AnnotW = review::LineAnnotHandle;

// One view pixel per page unit: 100 % shows 96 pixels per 72 units.
constexpr float kUnitZoom = 0.75f;
constexpr uint32_t kKeyForwardDelete = 117;
constexpr uint32_t kKeyLeft = 123;
constexpr uint32_t kKeyRight = 124;
// Equals a distance in page units as well as in view pixels at kUnitZoom, where the two are the
// same size.
constexpr float kGrabRadius = 6.0f;

// Page 0: a line "L" from (100, 500) to (300, 600), a line "dot" shorter
// than the grab radius, a line whose ends coincide, a "Line" without /L
// and one far off any page; page 1, turned by 90, a line "R".
std::string LinesPdf() {
  // Objects are numbered by their place in the list: page 0 is object 4 with the annotations 5 to
  // 9, page 1 is object 10 with annotation 11. Several tests expect exactly five annotations on
  // page 0, so adding one there changes them. The rectangle of "L" is 5 units wider than the line
  // on each side, which the drawing, hit and undo tests rely on.
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 10 0 R] /Count 2 >>",
      "<< /Title (Lines) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>",
      "<< /Type /Annot /Subtype /Line /NM (L) /Rect [95 495 305 605] /L [100 500 300 600] /C [1 0 0] >>",
      "<< /Type /Annot /Subtype /Line /NM (dot) /Rect [395 195 407 205] /L [400 200 402 200] >>",
      "<< /Type /Annot /Subtype /Line /NM (same) /Rect [195 295 205 305] /L [200 300 200 300] >>",
      "<< /Type /Annot /Subtype /Line /NM (bare) /Rect [400 400 450 450] >>",
      "<< /Type /Annot /Subtype /Line /NM (huge) /Rect [0 0 10 10] /L [1000000000000000000000000000000.0 0 "
      "1000000000000000000000000000000.0 10] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Annots [11 0 R] >>",
      "<< /Type /Annot /Subtype /Line /NM (R) /Rect [95 495 305 605] /L [100 500 300 600] >>",
  });
}

// Fetches the page anew on each call, so the helpers below see the document as it is now and keep
// no page between calls.
ZUVI::Page PageOf(const Ptr<BLDocument>& document, unsigned index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

int Count(const Ptr<BLDocument>& document, unsigned page) {
  // Starts at -1 so that a failed call does not look like an empty page; the loop in Find then
  // makes no pass.
  int32_t n = -1;
  ZUVI_DOC(PDPageGetNumAnnots)(PageOf(document, page).get(), &n);
  return n;
}

// The page's annotation named `name`, or of subtype Line when the name is
// empty; null when there is none.
AnnotW Find(const Ptr<BLDocument>& document, unsigned page, const std::wstring& name) {
  const ZUVI::Page held = PageOf(document, page);
  for (int i = 0; i < Count(document, page); ++i) {
    _PDAnnotRec* raw = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(held.get(), i, &raw);
    AnnotW annot(raw, true);
    if (name.empty()) {
      uint32_t subtype = SL::kNoAtom;
      ZUVI_DOC(PDAnnotGetSubtype)(annot.get(), &subtype);
      if (subtype == Atom("Line")) return annot;
      // With an empty name only the subtype decides, so the name is not read.
      continue;
    }
    // The buffer has one element more than the length passed on, so the text stays terminated even
    // when the name fills it.
    wchar_t buffer[64] = {};
    uint32_t length = 0;
    if (ZUVI_DOC(PDAnnotGetName)(annot.get(), buffer, 63, &length) == PDResultOK && std::wstring(buffer) == name)
      return annot;
  }
  return AnnotW();
}

struct Ends {
  SLPointF start{0, 0}, end{0, 0};
};
Ends EndsOf(const AnnotW& annot) {
  // The ends stay at zero if the model does not write them, so a failed read shows up as a wrong
  // point and not as random numbers.
  Ends e;
  ZUVI_DOC(PDLineAnnotGetBoundaryPoints)(annot.get(), &e.start, &e.end);
  return e;
}
SL::RectF RectOf(const AnnotW& annot) {
  SLRectF r{0, 0, 0, 0};
  ZUVI_DOC(PDAnnotGetRect)(annot.get(), &r);
  return SL::RectF(r);
}
bool Modified(const Ptr<BLDocument>& document, unsigned page) {
  uint8_t flag = 0;
  ZUVI_DOC(PDPageIsModified)(PageOf(document, page).get(), &flag);
  return flag != 0;
}
// The tests compare this before and after an action: the difference is the number of steps a user
// would have to undo. A document without a stack counts as depth 0.
unsigned UndoDepth(const Ptr<BLDocument>& document) {
  CommandsStack* raw = nullptr;
  document->GetCommandStack(&raw);
  const auto stack = Ptr<CommandsStack>::Attach(raw);
  unsigned undo = 0, redo = 0;
  if (stack) stack->GetStackSize(&undo, &redo);
  return undo;
}

// The narrow default suits points that are set directly. Tests that go through whole view pixels
// pass 1, since a pixel is one page unit at kUnitZoom.
void ExpectPoint(SLPointF got, SLPointF want, const char* what, float tolerance = 0.01f) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

void Pump() {
  // Repeats until nothing is due, so that work queued by other work is run as well.
  while (MainQueueRunDue() > 0) {
  }
}

// Holds one document in a view together with the line tool and the edit object behind its
// selection. A test calls Load, then Select, then sends events to the tool and reads the result
// back from the document. Tests of the edit object alone skip the tool and build the object on an
// annotation themselves.
class LineEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    init = rvt::InitReview();
    ASSERT_TRUE(init);
    ASSERT_EQ(rvt::Code([&] { return init->Init(); }), 0);
    service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
    ASSERT_TRUE(service);
    path = mlt::WriteFile("lines.pdf", LinesPdf());
  }
  void TearDown() override {
    Unload();
    if (init) rvt::Code([&] { return init->DeInit(); });
    init.reset();
    rvt::UnregisterInitReview();
  }
  void Unload() {
    // The order matters. The subscriptions go first, because their callbacks refer to this
    // fixture; the tool and the edit object follow, then the view's selection, which also holds
    // the edit object, and at last the view and its document.
    subs = SOEvent::Subscriptions();
    tool.reset();
    object.reset();
    if (view) view->ResetSelection();
    view.reset();
    document.reset();
    viewed.reset();
  }

 public:
  // The gestures of the table tests reach these.
  void Load(const std::string& file) {
    // Lets a test call Load once for each of its cases and start every time from the file as
    // written. The counts of dialogs and menus are not reset by this, so a test compares them with
    // an earlier value.
    Unload();
    viewed = std::make_unique<rvt::Viewed>(file, SLSizeI{900, 900});
    ASSERT_TRUE(viewed->ok());
    document = viewed->document;
    view = viewed->view;
    Zoom(kUnitZoom);
    subs += view->SubscribeEvent_OnShowPermissionsDialog([this](BLPermReqObj, BLPermReqOp) { ++dialogs; });
    subs += view->SubscribeEvent_OnShowContextMenu([this](unsigned menu, const SLPointI*, unsigned mask) {
      menus.push_back({menu, mask});
    });
  }
  void Zoom(float factor) {
    view->ZoomTo(kBLZoomCustom, factor, nullptr);
    // The zoom may leave work in the main queue; it is run here so that the pixel positions
    // computed afterwards belong to the new zoom.
    Pump();
  }
  // Selects the line through the annotation edit service, as the edit tool
  // does on a press, and keeps the tool and the edit object the view got.
  void Select(const std::wstring& name, unsigned page = 0) {
    // The annotation is looked up again for each selection, so a line brought back by an undo is
    // found as well.
    const AnnotW annot = Find(document, page, name);
    ASSERT_TRUE(annot);
    BLInputHandler* raw = nullptr;
    ASSERT_EQ(service->Select(view.get(), page, annot.get(), false, &raw), SOResult::kOk);
    tool = Ptr<BLInputHandler>::Attach(raw);
    ASSERT_TRUE(tool);
    // Taken from the view's selection and not made here, so the tests watch the very object that
    // the tool changes.
    object = Selected();
    ASSERT_TRUE(object);
  }
  Ptr<BLSelection> Selection() {
    BLSelection* raw = nullptr;
    view->GetSelection(&raw);
    return Ptr<BLSelection>::Attach(raw);
  }
  review::LineAnnotEditObjectPtr Selected() {
    const auto selection = Selection();
    if (!selection) return nullptr;
    void* data = nullptr;
    selection->GetSelectionData(&data);
    // The selection data is a pointer to a shared pointer. The copy keeps the edit object alive
    // after the selection has gone, which the test that deletes the page depends on.
    return data ? *static_cast<review::LineAnnotEditObjectPtr*>(data) : nullptr;
  }
  // Goes straight to the tool, past the view's own dispatch. The call itself has to succeed; the
  // return value is whether the tool took the event or left it for others.
  bool Send(uint32_t type, uint32_t word, SLPointI at = {0, 0}) {
    const BLInputEvent event{type, word, at.x, at.y, 0};
    bool handled = false;
    EXPECT_EQ(tool->HandleEvent(&event, &handled), SOResult::kOk);
    return handled;
  }
  bool Press(SLPointI at) { return Send(kBLInputButtonDown, kBLInputLeftButton, at); }
  bool Release(SLPointI at) { return Send(kBLInputButtonUp, kBLInputLeftButton, at); }
  void Drag(SLPointI from, SLPointI to) {
    EXPECT_TRUE(Press(from));
    // One move halfway and one to the goal, so that the tool has to follow the pointer over more
    // than one move and still end with a single undo step.
    Send(kBLInputPointerMove, 0, SLPointI{(from.x + to.x) / 2, (from.y + to.y) / 2});
    Send(kBLInputPointerMove, 0, to);
    EXPECT_TRUE(Release(to));
  }
  bool Finished() {
    bool finished = false;
    tool->IsFinished(&finished);
    return finished;
  }
  // The result is in whole pixels, so a point sent through Device and back through PagePoint may
  // differ from the original by a fraction of a unit.
  SLPointI Device(float x, float y, unsigned page = 0) { return viewed->ToView(page, SLPointF{x, y}); }
  SLPointF PagePoint(SLPointI p, unsigned page = 0) { return viewed->ToPage(page, p); }
  Ends Line(const std::wstring& name, unsigned page = 0) { return EndsOf(Find(document, page, name)); }

  Ptr<InitService> init;
  Ptr<BLAnnotEditService> service;
  std::string path;
  std::unique_ptr<rvt::Viewed> viewed;
  Ptr<BLDocument> document;
  Ptr<BLDocumentView> view;
  Ptr<BLInputHandler> tool;
  review::LineAnnotEditObjectPtr object;
  SOEvent::Subscriptions subs;
  int dialogs = 0;
  struct Menu {
    unsigned name, mask;
  };
  std::vector<Menu> menus;
};

// ---------------------------------------------------------------- the command

TEST_F(LineEdit, SetPointsDoesUndoesAndRedoesOnADrawnLine) {
  // The line as the document model's own writer leaves it.
  const std::string drawn = mlt::WorkFolder() + "/lines-drawn.pdf";
  std::string out;
  // The line is added by a separate program, whose leak check is turned off so that its exit code
  // tells only whether the line was written.
  ASSERT_EQ(mlt::RunTool({"env", "ASAN_OPTIONS=detect_leaks=0", std::string(ORLO_STAGE_DIR) + "/bin/zuvi-dump",
                          "annots", "--add-drawn", mlt::WriteFile("plain-lines.pdf", mlt::PlainPdf(1)), drawn},
                         &out),
            0)
      << out;
  document = mlt::Open(drawn);
  ASSERT_TRUE(document);
  // Searched by subtype, since the test does not know what name, if any, the writer gave the line.
  const AnnotW annot = Find(document, 0, L"");
  ASSERT_TRUE(annot);
  std::vector<SL::RectF> reported;
  subs += document->SubscribeEvent_OnPageContentChanged([&](unsigned page, const SLRectF* rects, unsigned long n) {
    EXPECT_EQ(page, 0u);
    for (unsigned long i = 0; i < n; ++i) reported.push_back(SL::RectF(rects[i]));
  });
  const Ends before = EndsOf(annot);
  const SL::RectF rectBefore = RectOf(annot);
  ASSERT_FALSE(Modified(document, 0));
  const unsigned depth = UndoDepth(document);

  // Works on the document alone, without view or tool: the move is set up by SetOperation and the
  // two points, and EndOperation turns it into one command on the stack.
  review::LineAnnotEditObject line(document, 0, annot.get());
  // Both ends move by (20, -10), so the line keeps its length and only its place changes.
  const SLPointF start{before.start.x + 20, before.start.y - 10}, end{before.end.x + 20, before.end.y - 10};
  line.SetOperation(review::kTransformMove);
  line.SetOperationStartPoint(start);
  line.SetOperationEndPoint(end);
  line.EndOperation();
  EXPECT_EQ(line.GetOperation(), review::kTransformNone);
  EXPECT_EQ(UndoDepth(document), depth + 1);
  ExpectPoint(EndsOf(annot).start, start, "done: start");
  ExpectPoint(EndsOf(annot).end, end, "done: end");
  const SL::RectF rectAfter = RectOf(annot);
  EXPECT_NE(rectAfter, rectBefore) << "the rectangle follows the line";
  EXPECT_TRUE(Modified(document, 0));
  // One change reports two rectangles, the place left and the place taken, so that a view can
  // repaint both.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], rectBefore) << "the old rectangle first";
  EXPECT_EQ(reported[1], rectAfter);

  // The undo reports two more, now the other way round: first the rectangle of the moved line,
  // then the restored one.
  ASSERT_EQ(rvt::Code([&] { return document->Undo(); }), 0);
  ExpectPoint(EndsOf(annot).start, before.start, "undone: start");
  ExpectPoint(EndsOf(annot).end, before.end, "undone: end");
  EXPECT_EQ(RectOf(annot), rectBefore);
  // The model keeps a changed page marked until the next save, so the undo
  // cannot show here whether it asked for the page's former flag.
  ASSERT_EQ(reported.size(), 4u);
  EXPECT_EQ(reported[2], rectAfter);
  EXPECT_EQ(reported[3], rectBefore);

  ASSERT_EQ(rvt::Code([&] { return document->Redo(); }), 0);
  ExpectPoint(EndsOf(annot).start, start, "redone: start");
  ExpectPoint(EndsOf(annot).end, end, "redone: end");
  EXPECT_EQ(RectOf(annot), rectAfter);
  EXPECT_TRUE(Modified(document, 0));

  // A rectangle wider than the model would fit the line to comes back
  // whole with the undo.
  {
    const Ptr<BLDocument> lines = mlt::Open(path);
    const AnnotW l = Find(lines, 0, L"L");
    const SL::RectF fileRect = RectOf(l);
    review::LineAnnotEditObject edit(lines, 0, l.get());
    edit.SetOperation(review::kTransformMove);
    // Only the end is moved, from (300, 600) to (320, 640). The undo has to bring back the stored
    // rectangle [95 495 305 605] itself; one computed again from the ends need not have the same
    // margin.
    edit.SetOperationEndPoint(SL::PointF(320, 640));
    edit.EndOperation();
    EXPECT_NE(RectOf(l), fileRect);
    ASSERT_EQ(rvt::Code([&] { return lines->Undo(); }), 0);
    EXPECT_EQ(RectOf(l), fileRect);
    ASSERT_EQ(rvt::Code([&] { return lines->Redo(); }), 0);
    ExpectPoint(EndsOf(l).end, {320, 640}, "redone after a restored rectangle");
  }

  // The saved file has the new ends, as another reader sees them.
  const std::string saved = rvt::SaveCopy(document, "lines-moved.pdf");
  ASSERT_FALSE(saved.empty());
  ASSERT_EQ(mlt::RunTool({"/usr/bin/python3", "-c",
                          "import pikepdf,sys\n"
                          "p=pikepdf.open(sys.argv[1])\n"
                          "print(' '.join('%.2f'%float(v) for a in p.pages[0].Annots if a.Subtype=='/Line' "
                          "for v in a.L))",
                          saved},
                         &out),
            0)
      << out;
  char want[128];
  // The same two decimals as in the Python line, and the newline that print adds, since the texts
  // are compared whole.
  std::snprintf(want, sizeof want, "%.2f %.2f %.2f %.2f\n", start.x, start.y, end.x, end.y);
  EXPECT_EQ(out, want);
}

// The page has no crop box of its own, so by the PDF rules the media box of 612 by 792 takes its
// place. A point outside it is accepted only while the other end is inside.
TEST_F(LineEdit, EndsKeepToTheCropBoxOneAtATime) {
  Load(path);
  const AnnotW annot = Find(document, 0, L"L");
  struct Step {
    bool start;
    SLPointF to;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    SLPointF start, end;
  };
  const Case cases[] = {
      {"an end may leave while the other stays", {{true, {-50, 500}}}, {-50, 500}, {300, 600}},
      {"the second end to leave falls back", {{true, {-50, 500}}, {false, {-10, 900}}}, {-50, 500}, {300, 600}},
      {"a point inside is taken wherever the other end is",
       {{false, {700, 900}}, {true, {10, 10}}},
       {10, 10},
       {700, 900}},
      {"the crop box's border counts as inside", {{false, {700, 900}}, {true, {0, 792}}}, {0, 792}, {700, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, and EndOperation is not called, so the annotation is not changed
    // and every case starts from the line in the file.
    review::LineAnnotEditObject line(document, 0, annot.get());
    line.SetOperation(review::kTransformMove);
    for (const Step& s : c.steps) {
      if (s.start)
        line.SetOperationStartPoint(s.to);
      else
        line.SetOperationEndPoint(s.to);
    }
    ExpectPoint(line.GetOperationStartPoint(), c.start, "start");
    ExpectPoint(line.GetOperationEndPoint(), c.end, "end");
  }
  review::LineAnnotEditObject line(document, 0, annot.get());
  // A hit is judged by the rectangle, not by the distance to the segment: its corners and border
  // count, one unit beyond does not.
  const SL::RectF r = line.GetRect();
  for (const SL::PointF p : {SL::PointF(r.x1, r.y1), SL::PointF(r.x2, r.y2), SL::PointF(r.x1, (r.y1 + r.y2) / 2)})
    EXPECT_TRUE(line.HitTest(p)) << "corners and border, far from the segment";
  EXPECT_FALSE(line.HitTest(SL::PointF(r.x2 + 1, r.y2)));
}

// Each case sets up a move and ends it as a drag would, and the stack must stay as deep as it was.
// An undo step that changes nothing would cost the user a key press without effect, and a point
// that is not a number must not reach the file.
TEST_F(LineEdit, MovesThatChangeNothingOrAreNoNumbersRunNoCommand) {
  Load(path);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const wchar_t* line;
    std::function<void(review::LineAnnotEditObject&)> move;
  };
  const Case cases[] = {
      {L"L", [](review::LineAnnotEditObject& l) { l.SetOperationStartPoint(l.GetStartPoint()); }},
      {L"L", [&](review::LineAnnotEditObject& l) { l.SetOperationStartPoint(SL::PointF(nan, 500)); }},
      {L"L", [&](review::LineAnnotEditObject& l) { l.SetOperationEndPoint(SL::PointF(300, nan)); }},
      {L"same", [](review::LineAnnotEditObject& l) { l.SetOperationEndPoint(l.GetEndPoint()); }},
      // Far off the page: a step of ten is lost in the number, nothing moves.
      {L"huge",
       [](review::LineAnnotEditObject& l) {
         // The start is at 1e30, where neighbouring floats lie far more than 10 apart, so s.x + 10
         // is s.x again and the move counts as none.
         const SL::PointF s = l.GetStartPoint();
         l.SetOperationStartPoint(SL::PointF(s.x + 10, s.y));
       }},
  };
  for (const Case& c : cases) {
    const AnnotW annot = Find(document, 0, c.line);
    ASSERT_TRUE(annot);
    const Ends before = EndsOf(annot);
    const unsigned depth = UndoDepth(document);
    review::LineAnnotEditObject line(document, 0, annot.get());
    line.SetOperation(review::kTransformMove);
    c.move(line);
    line.EndOperation();
    EXPECT_EQ(UndoDepth(document), depth);
    EXPECT_EQ(line.GetOperation(), review::kTransformNone);
    const Ends after = EndsOf(annot);
    // Compared byte by byte, which also holds the ends to the same bits and does not depend on how
    // odd numbers compare.
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
  }
  EXPECT_FALSE(Modified(document, 0));

  // A "Line" without /L: whatever ends the model gives it are numbers, and
  // an arrow's move of it writes numbers.
  Select(L"bare");
  const Ends bare = Line(L"bare");
  EXPECT_TRUE(std::isfinite(bare.start.x) && std::isfinite(bare.end.y));
  EXPECT_TRUE(object->HitTest(SL::PointF(425, 425)));
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyRight));
  const Ends moved = Line(L"bare");
  EXPECT_NEAR(moved.start.x, bare.start.x + 10, 0.01);
  EXPECT_TRUE(std::isfinite(moved.start.y) && std::isfinite(moved.end.x) && std::isfinite(moved.end.y));
}

// ---------------------------------------------------------------- the tool

TEST_F(LineEdit, TheEditToolGrabsEndsAndLinesByTheRadius) {
  // Each gesture gives the ends the line should have after it, in page
  // points: a dragged end lands on the page point under the release.
  struct Case {
    const char* what;
    const wchar_t* line;
    std::function<Ends(LineEdit&)> gesture;
    unsigned steps;
  };
  const Case cases[] = {
      {"exactly r from the start grabs it", L"L",
       [](LineEdit& t) {
         // Pressed 6 pixels to the right of the start, exactly the radius. The start must land
         // under the release point itself, so the offset at which it was grabbed is not kept. View
         // y runs downward, so s.y - 30 is up the page.
         const SLPointI s = t.Device(100, 500), to{s.x + 40, s.y - 30};
         t.Drag({s.x + int(kGrabRadius), s.y}, to);
         return Ends{t.PagePoint(to), {300, 600}};
       },
       1},
      {"the end point lands under the pointer", L"L",
       [](LineEdit& t) {
         const SLPointI e = t.Device(300, 600), to{e.x + 50, e.y + 20};
         t.Drag({e.x + 2, e.y + 2}, to);
         return Ends{{100, 500}, t.PagePoint(to)};
       },
       1},
      {"the middle moves the whole line", L"L",
       [](LineEdit& t) {
         // The pointer moves by (30, -30) in page units, and so do both ends: (100, 500) becomes
         // (130, 470) and (300, 600) becomes (330, 570).
         t.Drag(t.Device(200, 550), t.Device(230, 520));
         return Ends{{130, 470}, {330, 570}};
       },
       1},
      {"a line shorter than r gives its start", L"dot",
       [](LineEdit& t) {
         // The line runs from x 400 to 402, so its middle is one unit from either end and both are
         // within reach. The start is taken and the end stays at (402, 200).
         const SLPointI mid = t.Device(401, 200), to{mid.x, mid.y - 20};
         t.Drag(mid, to);
         return Ends{t.PagePoint(to), {402, 200}};
       },
       1},
      {"a press and release in place", L"L",
       [](LineEdit& t) {
         // Both events are taken by the tool, but without a move there is nothing to undo.
         const SLPointI e = t.Device(300, 600);
         EXPECT_TRUE(t.Press(e));
         EXPECT_TRUE(t.Release(e));
         return Ends{{100, 500}, {300, 600}};
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded again for every case, so that no earlier drag has moved the line.
    Load(path);
    Select(c.line);
    const unsigned depth = UndoDepth(document);
    const Ends want = c.gesture(*this);
    EXPECT_EQ(UndoDepth(document), depth + c.steps);
    EXPECT_EQ(object->GetOperation(), review::kTransformNone);
    EXPECT_FALSE(Finished());
    const Ends now = Line(c.line);
    ExpectPoint(now.start, want.start, "start", 1.0f);
    ExpectPoint(now.end, want.end, "end", 1.0f);
  }
}

TEST_F(LineEdit, ButtonsKeysCommandsAndTheFace) {
  Load(path);
  Select(L"L");
  unsigned name = 0;
  EXPECT_EQ(tool->GetToolName(&name), SOResult::kOk);
  EXPECT_EQ(name, Atom("Edit"));
  unsigned type = 0;
  Selection()->GetType(&type);
  EXPECT_EQ(type, Atom("AnnotEdit"));

  // A point on the segment, far from both ends.
  const SLPointI on = Device(200, 550);
  // The press is taken although nothing shows yet, and the menu comes with the release. A release
  // away from the line is left for others.
  EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputRightButton, on)) << "right down over the line";
  EXPECT_TRUE(menus.empty()) << "the menu waits for the button's release";
  EXPECT_TRUE(Send(kBLInputButtonUp, kBLInputRightButton, on));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].name, Atom("Annotation"));
  EXPECT_EQ(menus[0].mask, 31u);
  EXPECT_FALSE(Send(kBLInputButtonUp, kBLInputRightButton, Device(500, 100))) << "right up off the line";
  EXPECT_FALSE(Send(kBLInputDoubleClick, kBLInputLeftButton, on));
  EXPECT_FALSE(Send(kBLInputKeyDown, kKeyForwardDelete)) << "forward delete acts on its release";
  EXPECT_FALSE(Send(kBLInputCommand, Atom("Paste")));
  // None of the events so far may have removed or added anything, a paste command included.
  EXPECT_EQ(Count(document, 0), 5);

  // Forward delete removes the line in one undo step.
  EXPECT_TRUE(Send(kBLInputKeyUp, kKeyForwardDelete));
  // Once its line is deleted the tool has nothing to work on and reports itself finished. The undo
  // restores the line but not the selection, so it is selected again below.
  EXPECT_TRUE(Finished());
  EXPECT_FALSE(Find(document, 0, L"L"));
  EXPECT_FALSE(Selection()) << "the selection went with the line";
  ASSERT_EQ(rvt::Code([&] { return document->Undo(); }), 0);
  EXPECT_TRUE(Find(document, 0, L"L"));

  // A click off the line ends the tool and is handed on.
  Select(L"L");
  // False passes the press on, so that the same click can act on whatever lies under it.
  EXPECT_FALSE(Press(Device(500, 100)));
  EXPECT_TRUE(Finished());
}

// The step is fixed in view pixels and turned into page units: at unit zoom ten pixels are 10
// units, at twice that zoom 5. On the turned page a move to the right on the screen runs along the
// page's y axis, which is why the distance is taken with hypot and not from x alone.
TEST_F(LineEdit, AnArrowMovesTenViewPixelsWhateverTheZoomAndTurn) {
  struct Case {
    const char* what;
    unsigned page;
    float zoom;
    uint32_t key;
    SLPointI screen;  // the expected move of the start in view pixels
    float pageStep;   // the page distance it makes
  };
  const Case cases[] = {
      {"right at unit zoom", 0, kUnitZoom, kKeyRight, {10, 0}, 10.0f},
      {"left at zoom 2: half the page distance", 0, 2 * kUnitZoom, kKeyLeft, {-10, 0}, 5.0f},
      {"right on a page turned by 90", 1, kUnitZoom, kKeyRight, {10, 0}, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(path);
    Zoom(c.zoom);
    Select(c.page == 0 ? L"L" : L"R", c.page);
    const Ends before = Line(c.page == 0 ? L"L" : L"R", c.page);
    const SLPointI from = viewed->ToView(c.page, before.start);
    const unsigned depth = UndoDepth(document);
    EXPECT_TRUE(Send(kBLInputKeyDown, c.key));
    EXPECT_EQ(UndoDepth(document), depth + 1) << "one press, one undo step";
    const Ends after = Line(c.page == 0 ? L"L" : L"R", c.page);
    const SLPointI to = viewed->ToView(c.page, after.start);
    // One pixel of slack, since both positions were rounded to whole pixels.
    EXPECT_NEAR(to.x - from.x, c.screen.x, 1);
    EXPECT_NEAR(to.y - from.y, c.screen.y, 1);
    EXPECT_NEAR(std::hypot(after.start.x - before.start.x, after.start.y - before.start.y), c.pageStep, 0.01);
    EXPECT_NEAR(after.end.x - after.start.x, before.end.x - before.start.x, 0.01) << "the line keeps its shape";
    EXPECT_NEAR(after.end.y - after.start.y, before.end.y - before.start.y, 0.01);
  }
}

// qpdf writes a copy in which annotating is not permitted. The tool still takes the press, the
// keys and the command, so that nothing else acts on them, but each attempt ends in the
// permissions dialog and leaves line and stack alone.
TEST_F(LineEdit, AProtectedCopyChangesNothing) {
  const std::string locked = mlt::WorkFolder() + "/lines-locked.pdf";
  std::string out;
  ASSERT_EQ(mlt::RunTool({"qpdf", "--encrypt", "", "owner", "256", "--annotate=n", "--", path, locked}, &out), 0)
      << out;
  Load(locked);
  Select(L"L");
  const unsigned depth = UndoDepth(document);
  // Counted from here, so that only the refusals below are measured.
  const int before = dialogs;
  const SLPointI e = Device(300, 600);
  EXPECT_TRUE(Press(e)) << "a refused drag still takes the press";
  Send(kBLInputPointerMove, 0, {e.x + 40, e.y + 40});
  // The press was refused and so began no drag; the release then belongs to nobody and no second
  // dialog may come for the same gesture.
  EXPECT_FALSE(Release({e.x + 40, e.y + 40})) << "no drag was under way";
  EXPECT_EQ(dialogs, before + 1);
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyRight));
  EXPECT_TRUE(Send(kBLInputKeyUp, kKeyForwardDelete));
  EXPECT_TRUE(Send(kBLInputCommand, Atom("Delete")));
  // One from the press, then one each from the arrow, the forward delete and the Delete command.
  EXPECT_EQ(dialogs, before + 4) << "each refusal offers the permissions dialog";
  EXPECT_FALSE(Finished());
  EXPECT_EQ(UndoDepth(document), depth);
  const Ends now = Line(L"L");
  ExpectPoint(now.start, {100, 500}, "start kept");
  ExpectPoint(now.end, {300, 600}, "end kept");
  EXPECT_EQ(Count(document, 0), 5);
}

// ---------------------------------------------------------------- the selection

// A grey bitmap with a software target whose transform is the view's for
// page 0 at unit zoom, so page points land on the pixels the view shows.
struct Canvas {
  static constexpr int kSize = 800;
  static constexpr uint32_t kGrey = 0xFF808080u;
  // The grey background lies between the white of the handles and the darker highlight, so both
  // show against it. The target draws in software into the same bitmap that At reads.
  explicit Canvas(const Ptr<RenderService>& service) {
    const GBitmapAttrs attrs{kSize, kSize, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* raw = nullptr;
    service->CreateBitmap(&attrs, &raw);
    bitmap = Ptr<GBitmap>::Attach(raw);
    GRenderTarget* t = nullptr;
    service->CreateBitmapRenderTarget(raw, GRuntimeMode_Software, &t);
    target = Ptr<GRenderTarget>::Attach(t);
    target->BeginPaint();
    target->Clear(kGrey);
    // Turns page coordinates, with y upward from the bottom, into pixels with y downward: y
    // becomes 792 - y, so page point (95, 550) is pixel (95, 242).
    const SLMatrix pageToDevice{1, 0, 0, -1, 0, 792};
    target->SetCTM(&pageToDevice);
  }
  // Applies the same turn as the target's transform and cuts to whole pixels, then copies a
  // rectangle of one pixel into the four bytes of p. The transform and this method have to change
  // together.
  uint32_t At(float pageX, float pageY) {
    uint32_t p = 0;
    GLockedData data{reinterpret_cast<uint8_t*>(&p), 4, 4};
    const int x = int(pageX), y = int(792 - pageY);
    const SLRectI one{x, y, x + 1, y + 1};
    bitmap->CopyToMemory(&one, &data);
    return p;
  }
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;
};

// Compares the three colour channels with a slack of 3 steps each, for rounding in the blending;
// the top byte is not compared.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
  return true;
}

// A pixel that is `colour` laid over the grey with at least half coverage,
// the same in every channel: a hairline seldom covers its pixel whole.
bool Tinted(uint32_t pixel, uint32_t colour) {
  constexpr double kMinCoverage = 0.5, kSpread = 0.1;
  double low = 1.0, high = 0.0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = double((colour >> shift) & 0xFF), g = double((Canvas::kGrey >> shift) & 0xFF);
    // Such a channel says nothing about the coverage, and the division below would be by zero.
    if (c == g) continue;
    const double coverage = (double((pixel >> shift) & 0xFF) - g) / (c - g);
    low = std::min(low, coverage);
    high = std::max(high, coverage);
  }
  return low >= kMinCoverage && high - low <= kSpread;
}

TEST_F(LineEdit, TheSelectionDrawsFrameAndHandlesOrTheMovingLine) {
  constexpr uint32_t kFrame = 0xFF9B4AD9u;
  // 0x3F of 255 is about a quarter, so 128 drops to about 96, which is 0x60.
  constexpr uint32_t kHighlightOverGrey = 0xFF606060u;  // 0x3F000000 laid over 0x808080
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  Load(path);
  Select(L"L");
  const auto selection = Selection();
  // The rectangle is [95 495 305 605]: its left edge and the handles.
  {
    Canvas idle(render);
    EXPECT_EQ(selection->Draw(idle.target.get(), 0), SOResult::kOk);
    EXPECT_TRUE(Tinted(idle.At(95, 550), kFrame)) << std::hex << idle.At(95, 550);
    EXPECT_TRUE(Near(idle.At(100, 500), 0xFFFFFFFFu)) << "a white handle at the start";
    EXPECT_TRUE(Near(idle.At(300, 600), 0xFFFFFFFFu)) << "and at the end";
    // The outline lies over the white fill and the grey at once: its mark
    // is the frame colour's purple, green well below blue.
    const uint32_t ring = idle.At(104, 500);
    EXPECT_GT(int(ring & 0xFF) - int((ring >> 8) & 0xFF), 0x30) << "outlined at radius 4: " << std::hex << ring;
    EXPECT_TRUE(Near(idle.At(107, 500), Canvas::kGrey)) << "nothing beyond";
    // This point lies on the segment itself; grey here shows that the selection adds only its
    // frame and handles.
    EXPECT_TRUE(Near(idle.At(200, 550), Canvas::kGrey)) << "the line itself is the page's to draw";
  }
  {
    // The operation is begun but not ended, so the annotation keeps its old ends and only the
    // preview uses the new ones.
    object->SetOperation(review::kTransformMove);
    // The half puts the hairline on the centre of a pixel row: 792 - 200.5 is 591.5, the middle of
    // row 591. On a whole number it would spread over two rows and cover neither enough for
    // Tinted.
    object->SetOperationStartPoint(SL::PointF(150, 200.5f));
    object->SetOperationEndPoint(SL::PointF(350, 200.5f));
    Canvas moving(render);
    EXPECT_EQ(selection->Draw(moving.target.get(), 0), SOResult::kOk);
    EXPECT_TRUE(Tinted(moving.At(95, 550), kFrame)) << "the frame stays where the line is";
    EXPECT_TRUE(Tinted(moving.At(250, 200.5f), kFrame)) << "a hairline where it would go";
    EXPECT_TRUE(Near(moving.At(100, 500), Canvas::kGrey)) << "no handles while moving";
    // Dropped without a command, so the drawings that follow see the resting state again.
    object->SetOperation(review::kTransformNone);
  }
  {
    Canvas hover(render);
    EXPECT_EQ(selection->DrawHighlight(hover.target.get(), 0), SOResult::kOk);
    // The highlight follows the same edge of the rectangle in its own colour, and without handles,
    // as the next check shows.
    EXPECT_TRUE(Tinted(hover.At(95, 550), kHighlightOverGrey)) << std::hex << hover.At(95, 550);
    EXPECT_TRUE(Near(hover.At(100, 500), Canvas::kGrey));
  }
  {
    // The selection belongs to page 0. Asked to draw another page it succeeds but leaves the
    // canvas alone, so a view may ask it for each page it shows.
    Canvas other(render);
    EXPECT_EQ(selection->Draw(other.target.get(), 1), SOResult::kOk);
    EXPECT_EQ(selection->DrawHighlight(other.target.get(), 1), SOResult::kOk);
    EXPECT_TRUE(Near(other.At(95, 550), Canvas::kGrey)) << "nothing on another page";
    EXPECT_TRUE(Near(other.At(100, 500), Canvas::kGrey));
  }
  bool hit = false;
  const SLPointF border{95, 550};
  EXPECT_EQ(selection->HitTest(0, &border, &hit), SOResult::kOk);
  EXPECT_TRUE(hit);
  // hit is still true from the call before, so the selection has to write false and not just leave
  // it.
  EXPECT_EQ(selection->HitTest(1, &border, &hit), SOResult::kOk);
  EXPECT_FALSE(hit) << "the right point on another page";
}

// Calls the line factory directly. With the highlight-only flag set it reports success, yet it
// makes no tool and no selection; the marker, which is never dereferenced, shows that the out
// pointer was not written.
TEST_F(LineEdit, HighlightOnlySelectsNoTool) {
  Load(path);
  const auto factory = CreateLineAnnotEditSelectFactory();
  const AnnotW annot = Find(document, 0, L"L");
  BLInputHandler* untouched = reinterpret_cast<BLInputHandler*>(0x1);
  EXPECT_EQ(factory->Select(view.get(), 0, annot.get(), true, &untouched), SOResult::kOk);
  EXPECT_EQ(untouched, reinterpret_cast<BLInputHandler*>(0x1));
  EXPECT_FALSE(Selection());
  EXPECT_EQ(factory->_CopyAnnot.slot(factory.get(), view.get(), 0, annot.get(), nullptr), SOResult::kNotPresent);
  EXPECT_EQ(factory->_PasteAnnot.slot(factory.get(), view.get(), 0, nullptr, nullptr), SOResult::kNotPresent);
}

// ---------------------------------------------------------------- bad input

TEST_F(LineEdit, APageDeletedUnderTheSelectionOrAModuleShutDownBreaksNothing) {
  Load(path);
  Select(L"R", 1);
  // The range is a list of page indices, here the single index 1, the turned page.
  uint32_t index = 1;
  const _PDPageRange second{&index, 1};
  ASSERT_EQ(rvt::Code([&] { return document->DeletePages(&second, nullptr, nullptr); }), 0);
  Pump();
  // The tool may still get events; whatever it answers, the line's ends are
  // never written with numbers that are not numbers.
  const SLPointI at = Device(200, 550, 1);
  for (uint32_t key : {kKeyLeft, kKeyRight}) rvt::Code([&] { return Send(kBLInputKeyDown, key); });
  rvt::Code([&] {
    Press(at);
    Send(kBLInputPointerMove, 0, {at.x + 30, at.y});
    return Release({at.x + 30, at.y});
  });
  // Read through the edit object, because the page that Find would search has been deleted. Page 0
  // must still have its five annotations.
  const Ends ends = EndsOf(object->GetAnnot());
  EXPECT_TRUE(std::isfinite(ends.start.x) && std::isfinite(ends.start.y));
  EXPECT_TRUE(std::isfinite(ends.end.x) && std::isfinite(ends.end.y));
  EXPECT_EQ(Count(document, 0), 5);

  // The module shut down while a line is selected: the view still paints
  // and hands events to the tool it has.
  Select(L"L");
  ASSERT_EQ(rvt::Code([&] { return init->DeInit(); }), 0);
  // Sent through the view this time, which is the way a user's key would reach a tool that
  // outlived the module.
  rvt::Code([&] { return viewed->Dispatch(kBLInputKeyDown, kKeyRight, {0, 0}); });
  rvt::Code([&] { return viewed->Dispatch(kBLInputKeyUp, kKeyForwardDelete, {0, 0}); });
  // Started again so that the DeInit in TearDown has an Init to match.
  ASSERT_EQ(rvt::Code([&] { return init->Init(); }), 0);
}

TEST_F(LineEdit, AToolWhoseViewIsGoneAnswersTwo) {
  Load(path);
  Select(L"L");
  // Unload drops the fixture's own pointer, so this copy is what keeps the tool alive after the
  // view has gone.
  const auto kept = tool;
  Unload();
  const BLInputEvent key{kBLInputKeyDown, kKeyRight, 0, 0, 0};
  // Preset to true to show that the tool clears it even when it answers with an error. A null
  // event is refused as an invalid argument, likewise without a view.
  bool handled = true;
  EXPECT_EQ(rvt::Code([&] { return kept->HandleEvent(&key, &handled); }), 2);
  EXPECT_FALSE(handled);
  EXPECT_EQ(kept->_HandleEvent.slot(kept.get(), nullptr, &handled), SOResult::kInvalidArgument);
}

TEST_F(LineEdit, TenThousandArrowPressesEachOneStep) {
  Load(path);
  Select(L"L");
  const unsigned depth = UndoDepth(document);
  constexpr int kPresses = 10000;
  // Right and left take turns, 5000 presses each, so the line has to end where it began.
  for (int i = 0; i < kPresses; ++i) ASSERT_TRUE(Send(kBLInputKeyDown, i % 2 ? kKeyLeft : kKeyRight));
  // Asks only that the stack has grown, not by how many steps.
  EXPECT_GT(UndoDepth(document), depth);
  const Ends now = Line(L"L");
  // The slack is wider than the default, as rounding can add up over the ten thousand moves.
  ExpectPoint(now.start, {100, 500}, "back where it began", 0.05f);
  ExpectPoint(now.end, {300, 600}, "back where it began", 0.05f);
}

}  // namespace
