// Annotation editing on a real document view: the edit object, the
// "AnnotEdit" selection drawn on bitmap targets, the tool fed input events,
// the annotation edit service with its clipboard envelope, and the edit
// tool's paste. Files are saved and read back with qpdf and pikepdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "AnnotClipboardData.h"
#include "AnnotEditInputHandler.h"
#include "AnnotEditObject.h"
#include "AnnotEditSelection.h"
#include "AnnotEditService.h"
#include "CanvasSupport.h"
#include "CompositeEditObject.h"
#include "EditInputHandler.h"
#include "IdleTool.h"
#include "UniqueTempFile.h"
#include "MultiSelectTransformer.h"
#include "SnapInfo.h"
#include "TestSupport.h"
#include "ZUVI/Page.h"
#include "bl/AnnotCommands.h"
#include "bl/AnnotEditService.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "bl/detail/EditCoreService.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "main-queue/MainQueue.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_event.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"

namespace {

using ect::CodeOf;
using mlt::Ptr;
using review::AnnotEditObject;
using review::AnnotEditObjectPtr;

// Passed as the flags word of an input event. In the gesture cases below it switches off snapping
// for a move of the body and keeps the proportions in a corner resize, so drags that must land on
// exact numbers carry it.
constexpr uint32_t kCommand = kBLInputFlagCommand;
constexpr uint32_t kKeyDelete = 117;
constexpr uint32_t kKeyLeft = 123;
constexpr uint32_t kKeyRight = 124;
constexpr uint32_t kFrame = 0xFF9B4AD9u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// At this zoom 0.75 × 96 / 72 = 1, so pixel offsets in the tests equal page units, and an arrow
// press of 10 px moves an annotation by 10 units. Changing it changes nearly every expected
// rectangle below.
constexpr float kUnitZoom = 0.75f;
// Together with the pause below this limits a wait for page content to 250 × 20 ms, about five
// seconds of sleeping. The loops stop as soon as the page is loaded, so a fast machine doesn't pay
// for the limit.
constexpr int kLoadPolls = 250;
constexpr int kPollMs = 20;
constexpr int kSlowPageStrokes = 20000;
constexpr int kManyPresses = 10000;
constexpr const char kTextFormat[] = "public.utf8-plain-text";

// A pixel of the frame colour; hairlines come out a little lighter.
bool IsFrame(uint32_t pixel) { return ect::Tinted(pixel, kFrame); }

// Full green over white, at least half covered: green stays full, red and
// blue fall alike.
bool IsSnapLine(uint32_t pixel) {
  // For example 0xFF80FF80 passes: green is 0xFF, red and blue are both 0x80. White fails because
  // its red is above 0xC0, and a grey fails on green or on red. The difference is taken larger
  // minus smaller because the channels are unsigned and would wrap below zero.
  constexpr uint32_t kFull = 0xF0, kHalf = 0xC0, kSpread = 8;
  const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return g >= kFull && r <= kHalf && b <= kHalf && (r > b ? r - b : b - r) <= kSpread;
}

// Runs the main queue until a pass finds nothing due, so work queued by other queued work is done
// as well. Tests call it after a step whose effect reaches the view through the queue, such as a
// zoom or the first paint.
void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

// Page 0 (612 × 792): a 100 × 50 square, a note, a 30 × 10 square, a
// circle and a check-box widget. Page 1, turned 90°: one square.
std::string AnnotsPdf() {
  // Entries are numbered from 1 in list order, so the pages are objects 4 and 5 and the
  // annotations 6 to 10; inserting an entry shifts the later references. Page 0 lists four
  // annotations, which is the count the tests expect before a paste or a delete. A file rectangle
  // [100 500 200 550] is read back as (100, 550, 200, 500): left, top, right, bottom.
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Title (Edit) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R 8 0 R 9 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Annots [10 0 R] >>",
      "<< /Type /Annot /Subtype /Square /NM (S) /Rect [100 500 200 550] /C [1 0 0] /BS << /W 2 >> /CA 0.5 >>",
      "<< /Type /Annot /Subtype /Text /NM (N) /Rect [300 500 320 520] /Contents (note) >>",
      "<< /Type /Annot /Subtype /Square /NM (small) /Rect [100 300 130 310] >>",
      "<< /Type /Annot /Subtype /Circle /NM (C) /Rect [400 100 450 150] /C [0 0 1] >>",
      "<< /Type /Annot /Subtype /Square /NM (R) /Rect [100 100 200 150] >>",
  });
}

// Page objects as the clipboard holds them: one page with three filled
// squares and two lines of text far apart. The page's elements are the
// squares and the lines' text; its text blocks are the two lines.
constexpr std::size_t kPastedElements = 5;
// Three squares and the text of two lines make the five elements above. The selection test needs
// this number apart, because its factory makes no edit object for a text element.
constexpr std::size_t kPastedSquares = 3;
constexpr int kPastedBlocks = 2;
std::vector<std::string> PageObjectsPdf() {
  // The two lines stand at heights 150 and 250 on the page, far enough apart to be counted as two
  // text blocks and not as one paragraph.
  const std::string content =
      "0 0 1 rg 10 10 30 30 re f 50 10 30 30 re f 90 10 30 30 re f "
      "BT /F1 12 Tf 10 150 Td (First) Tj ET BT /F1 12 Tf 10 250 Td (Second) Tj ET";
  // The stream's length is taken from the content string, so the drawing operators can be changed
  // without counting bytes. The references again follow list order: page 4, content 5, font 6.
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Title (Objects) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R "
      "/Resources << /Font << /F1 6 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
}

using AnnotW = BL::AnnotWrapper;

using orlo_test::IdleToolFactory;

bool RegisterIdleTool() {
  // The function-local static registers the factory once for the whole process, however many
  // fixtures are set up. Later calls return the first outcome, also when that was a failure or the
  // input service was not there.
  static const bool registered = [] {
    auto inputs = SP::GetServiceAs<BLInputService>("BLInputService");
    auto factory = IdleToolFactory::CreateInstance();
    return inputs &&
           inputs->RegisterInputHandlerFactory(mlt::Atom("Hand"), static_cast<BLInputHandlerFactory*>(factory.get())) ==
               SOResult::kOk;
  }();
  return registered;
}

// Asks the document for the page afresh at each call. Helpers below use it for a single query and
// let the wrapper go at the end of the expression, so no page is held across an undo or a reload.
ZUVI::Page PageOf(const Ptr<BLDocument>& document, unsigned index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

int Count(const Ptr<BLDocument>& document, unsigned page) {
  // Starts at -1 so that a call that writes nothing can't be taken for an empty page. With -1 the
  // loop in Named doesn't run and the annotation counts as not found.
  int32_t n = -1;
  ZUVI_DOC(PDPageGetNumAnnots)(PageOf(document, page).get(), &n);
  return n;
}

// Gives the first annotation of the page with this /NM, or an empty wrapper that tests as false.
// Deletion tests rely on the empty one. It looks the annotation up anew, so after a reload or an
// undo a test sees the document's present state.
AnnotW Named(const Ptr<BLDocument>& document, unsigned page, const std::wstring& name) {
  for (int i = 0; i < Count(document, page); ++i) {
    _PDAnnotRec* raw = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(PageOf(document, page).get(), i, &raw);
    AnnotW annot(raw, true);
    wchar_t buffer[64] = {};
    uint32_t length = 0;
    // The buffer has 64 zeroed characters and the call is given room for 63, so the last one stays
    // zero and the comparison with a C string ends inside the buffer.
    if (ZUVI_DOC(PDAnnotGetName)(annot.get(), buffer, 63, &length) == PDResultOK && name == buffer) return annot;
  }
  return AnnotW();
}

SL::RectF RectOf(const AnnotW& annot) {
  SLRectF r{0, 0, 0, 0};
  // The rectangle is zeroed first, so a call that writes nothing gives (0, 0, 0, 0), which is none
  // of the rectangles expected in this file. Results are in page units with the top edge in y1.
  ZUVI_DOC(PDAnnotGetRect)(annot.get(), &r);
  return SL::RectF(r);
}

// Lists the names directly in the temporary folder, without going into subfolders. The error-code
// forms don't throw: a folder that can't be read gives an empty set, and an error on the way ends
// the listing.
std::set<std::string> TempFiles() {
  std::set<std::string> names;
  const boost::filesystem::path folder(conv::WideToPath(KnownFoldersProxy::TempFolder()).string());
  boost::system::error_code error;
  for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.insert(it->path().filename().string());
  return names;
}

// The clipboard type under which the service puts the annotation envelope. Tests use it both to
// read what a copy wrote and to plant envelopes of their own.
uint32_t FormatAtom() { return mlt::Atom("EditCoreAnnotData"); }

// A real document view over the annotations file (or a file given), shown
// at a chosen zoom.
class AnnotEdit : public ::testing::Test {
 protected:
  // The services are checked before anything uses them, and the "Hand" tool is registered before
  // the first view is created. The list of temporary files is taken last, after the load, so
  // whatever opening the document leaves there is not held against the test.
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
    path = mlt::WriteFile("annot-edit.pdf", AnnotsPdf());
    ASSERT_TRUE(RegisterIdleTool());
    service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
    ASSERT_TRUE(service);
    Load(path);
    tempBefore = TempFiles();
  }
  void TearDown() override {
    // The order matters. The subscriptions go first because their handler writes to this fixture;
    // then the selection and the view are let go, and the queue is emptied so that late work can
    // finish. After that the temporary folder must look as it did when the test began.
    subs = SOEvent::Subscriptions();
    if (view) view->ResetSelection();
    view.reset();
    Pump();
    EXPECT_EQ(TempFiles(), tempBefore) << "a file stayed in the temporary folder";
  }

 public:
  // The gestures of the table tests reach these.
  void Load(const std::string& file, SLSizeI size = {900, 900}) {
    // The old view is released before the document is replaced, so no view is left over a document
    // that has gone. The tool and the edit object of an earlier Select stay in their fields until
    // the next Select, so a test that loads again must select again before it sends events.
    if (view) view->ResetSelection();
    view.reset();
    document = mlt::Open(file);
    ASSERT_TRUE(document);
    auto views = SP::GetServiceAs<BLViewService>("BLViewService");
    ASSERT_TRUE(views);
    BLDocumentView* raw = nullptr;
    views->CreateDocumentView(nullptr, document.get(), &raw);
    // Attach takes over the reference that the call handed out through the raw pointer. The same
    // pair of lines, a raw out-pointer and then Attach, is used for handlers, selections and
    // bitmaps throughout.
    view = Ptr<BLDocumentView>::Attach(raw);
    ASSERT_TRUE(view);
    view->InitialUpdate(&size);
    Pump();
    // One view pixel per page unit: 100 % shows 96 pixels per 72 units.
    Zoom(kUnitZoom);
    // Counts requests for the permissions dialog instead of showing one. Subscriptions add up over
    // several loads within a test and are dropped together in TearDown.
    subs += view->SubscribeEvent_OnShowPermissionsDialog([this](BLPermReqObj, BLPermReqOp) { ++dialogs; });
  }
  void Zoom(float factor) {
    view->ZoomTo(kBLZoomCustom, factor, nullptr);
    Pump();
    // The zoom is read back because the pixel arithmetic of the tests holds only if the view took
    // the factor exactly and didn't fit it to a step or a limit.
    float now = 0;
    view->GetZoom(&now);
    ASSERT_FLOAT_EQ(now, factor);
  }
  // Selects the annotation through the service, as the edit tool does, and
  // gives the tool and the edit object the view got.
  void Select(const AnnotW& annot, unsigned page = 0) {
    // The false asks for a real selection. With true the service is asked for a highlight, which
    // leaves the selection alone and gives no handler, as a later test shows.
    BLInputHandler* raw = nullptr;
    ASSERT_EQ(service->Select(view.get(), page, annot.get(), false, &raw), SOResult::kOk);
    tool = Ptr<BLInputHandler>::Attach(raw);
    ASSERT_TRUE(tool);
    object = SelectedObject();
    ASSERT_TRUE(object);
  }
  // Gives null when nothing is selected, when the selection is of another type or when it has no
  // data. The type has to be checked before the cast: the data is an untyped pointer, and only for
  // "AnnotEdit" does it point to an AnnotEditObjectPtr.
  AnnotEditObjectPtr SelectedObject() {
    BLSelection* raw = nullptr;
    view->GetSelection(&raw);
    const auto selection = Ptr<BLSelection>::Attach(raw);
    if (!selection) return nullptr;
    unsigned type = 0;
    selection->GetType(&type);
    if (type != mlt::Atom("AnnotEdit")) return nullptr;
    void* data = nullptr;
    selection->GetSelectionData(&data);
    return data ? *static_cast<AnnotEditObjectPtr*>(data) : nullptr;
  }
  // Hands the event straight to the tool got from Select, past the view's own handler stack. The
  // result is whether the tool handled it; false means it is left to the tools beneath.
  // Coordinates are view pixels.
  bool Send(uint32_t type, uint32_t word, SLPointI at, uint32_t flags = 0) {
    const BLInputEvent event{type, word, at.x, at.y, flags};
    bool handled = false;
    EXPECT_EQ(tool->HandleEvent(&event, &handled), SOResult::kOk);
    return handled;
  }
  bool Press(SLPointI at, uint32_t flags = 0) { return Send(kBLInputButtonDown, kBLInputLeftButton, at, flags); }
  bool Move(SLPointI at, uint32_t flags = 0) { return Send(kBLInputPointerMove, 0, at, flags); }
  bool Release(SLPointI at, uint32_t flags = 0) { return Send(kBLInputButtonUp, kBLInputLeftButton, at, flags); }
  // The caller chooses key down or key up because the tool treats them differently: arrows act on
  // the key down, forward delete on the key up.
  bool Key(uint32_t type, uint32_t code) { return Send(type, code, SLPointI{0, 0}); }
  bool Command(const char* name) { return Send(kBLInputCommand, mlt::Atom(name), SLPointI{0, 0}); }
  // Sends a press, a move to the halfway point, a move to the end and a release, so the tool sees
  // more than one move before it commits. If the press isn't handled, the assertion leaves Drag
  // before any move is sent.
  void Drag(SLPointI from, SLPointI to, uint32_t flags = 0) {
    ASSERT_TRUE(Press(from, flags));
    Move(SLPointI{(from.x + to.x) / 2, (from.y + to.y) / 2}, flags);
    Move(to, flags);
    Release(to, flags);
  }
  bool Finished() {
    bool finished = false;
    tool->IsFinished(&finished);
    return finished;
  }
  // Maps a page point to a whole view pixel. Page y grows upwards and view y downwards, so a
  // positive dy in Offset lowers the annotation on the page.
  SLPointI Device(float x, float y, unsigned page = 0) {
    const SLPointF p{x, y};
    SLPointI out{0, 0};
    view->MapPointToDevice(page, &p, &out);
    return out;
  }
  SLPointI Offset(SLPointI p, int dx, int dy) { return SLPointI{p.x + dx, p.y + dy}; }
  // Gives the number of undo steps the document holds; it undoes nothing. Tests compare it before
  // and after a gesture, and call document->Undo() to take a step back.
  unsigned Undo() { return ect::UndoDepth(document); }
  // Saves a copy, checks it with qpdf and gives pikepdf's /Rect list of
  // page 0.
  std::string SavedRects(const std::string& tag) {
    // The tag becomes part of the file name, and one test reads its file again under that name, so
    // the two must agree. The page's annotations are listed as saved, independent of the library
    // that wrote them.
    const std::string out = mlt::WorkFolder() + "/annot-edit-" + tag + ".pdf";
    // This string must stay alive until Save returns, because the parameter record holds a bare
    // pointer to its characters.
    const std::wstring wide = conv::details::utf2w_conv(out).str();
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                     nullptr};
    EXPECT_EQ(mlt::Code([&] { document->Save(&params); }), 0) << tag;
    std::string text;
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", out}, &text), 0) << tag << ": " << text;
    text.clear();
    // Prints one line for each annotation: its name or "-", its subtype and its rectangle in file
    // order, for example "S /Square 100 500 200 550". A page without /Annots prints nothing.
    EXPECT_EQ(mlt::RunTool({"/usr/bin/python3", "-c",
                            "import pikepdf,sys\n"
                            "pdf=pikepdf.open(sys.argv[1])\n"
                            "p=pdf.pages[0]\n"
                            "for a in p.get('/Annots',[]):\n"
                            "  print(str(a.get('/NM','-')), str(a.Subtype), ' '.join('%g'%float(v) for v in a.Rect))\n",
                            out},
                           &text),
              0)
        << text;
    return text;
  }

  std::string path;
  // Fields are destroyed in reverse order, so the edit object, the tool and the view go before the
  // document they work on. Keep the document declared ahead of them.
  Ptr<BLDocument> document;
  Ptr<BLDocumentView> view;
  Ptr<BLAnnotEditService> service;
  Ptr<BLInputHandler> tool;
  AnnotEditObjectPtr object;
  SOEvent::Subscriptions subs;
  int dialogs = 0;
  std::set<std::string> tempBefore;
};

// ------------------------------------------------------------ edit object

TEST(AnnotEditObjectCrop, RectanglesOffTheCropBoxComeBackWithTheirSize) {
  const SL::RectF crop(0, 792, 612, 0);
  // A rectangle off the box is pushed to the nearest edge with its size kept: 100 wide at -300
  // becomes 0 to 100, and one beyond the upper right corner ends at 612 and 792. Touching an edge
  // counts as off, while half a unit of overlap is enough to leave the rectangle where it is.
  const struct {
    const char* what;
    SL::RectF in, out;
  } cases[] = {
      {"wholly left", {-300, 500, -200, 400}, {0, 500, 100, 400}},
      {"above and right", {700, 900, 800, 850}, {512, 792, 612, 742}},
      {"touching the right edge", {612, 100, 712, 50}, {512, 100, 612, 50}},
      {"overlapping by a sliver, mostly off", {-99, 500, 0.5f, 400}, {-99, 500, 0.5f, 400}},
      {"bottom given first", {-300, 400, -200, 500}, {0, 500, 100, 400}},
  };
  // A file may give the crop box from another corner: the same box.
  for (const SL::RectF& box : {crop, SL::RectF(612, 0, 0, 792)}) {
    for (const auto& c : cases) {
      // Both spellings of the crop box must give the same answer, so the function can't rely on x1
      // being the left edge or y1 the top. The comparison is exact because the results are plain
      // sums of whole numbers.
      const SL::RectF got = review::BringOntoCropBox(c.in, box);
      EXPECT_TRUE(got.x1 == c.out.x1 && got.y1 == c.out.y1 && got.x2 == c.out.x2 && got.y2 == c.out.y2)
          << c.what << " in " << box.x1 << " " << box.y1 << ": " << got.x1 << " " << got.y1 << " " << got.x2 << " "
          << got.y2;
    }
  }
}

TEST_F(AnnotEdit, EndOperationCommitsOnlyAChangeAndDeleteLeavesTheObject) {
  const AnnotW square = Named(document, 0, L"S");
  AnnotEditObject edit(document, 0, square, nullptr);
  EXPECT_EQ(edit.GetAnnotSubtype(), mlt::Atom("Square"));
  EXPECT_TRUE(edit.HitTest(SL::PointF(100, 550)));  // the corner, on the edge
  EXPECT_FALSE(edit.HitTest(SL::PointF(99.9f, 550)));
  const unsigned depth = Undo();
  // An operation runs in three steps: SetOperation opens it, SetOperationRect gives the rectangle
  // so far, and EndOperation writes it to the annotation and returns to kTransformNone. Writing
  // the rectangle it already has would add an empty undo step, so that is left out.
  edit.SetOperation(review::kTransformMove);
  edit.SetOperationRect(edit.GetRect());
  edit.EndOperation();
  EXPECT_EQ(Undo(), depth) << "a click without a drag";
  EXPECT_EQ(edit.GetOperation(), review::kTransformNone);
  edit.SetOperation(review::kTransformMove);
  // Given as y 490 to 540 and stored as 540 to 490: the object puts the top into y1 itself, so
  // callers may pass the two corners in either order.
  edit.SetOperationRect(SL::RectF(110, 490, 210, 540));  // bottom given as y1
  edit.EndOperation();
  EXPECT_EQ(Undo(), depth + 1);
  const SL::RectF moved = RectOf(square);
  EXPECT_EQ(moved, SL::RectF(110, 540, 210, 490));
  EXPECT_GE(edit.GetOperationRect().y1, edit.GetOperationRect().y2);
  // A rectangle that is no number is never written.
  const float nan = std::nanf("");
  edit.SetOperation(review::kTransformMove);
  // One coordinate that is no number is enough to drop the whole change. The annotation keeps the
  // rectangle of the last good move and the undo count doesn't grow.
  edit.SetOperationRect(SL::RectF(nan, 540, 210, 490));
  edit.EndOperation();
  EXPECT_EQ(Undo(), depth + 1);
  EXPECT_EQ(RectOf(square), SL::RectF(110, 540, 210, 490));
  // Off the page to the left: stored back on it.
  edit.SetOperation(review::kTransformMove);
  // The correction happens as the rectangle is set, not when the operation ends: 100 wide at -300
  // reads back at once as 0 to 100. What is drawn during a drag is therefore what would be stored.
  edit.SetOperationRect(SL::RectF(-300, 540, -200, 490));
  EXPECT_EQ(edit.GetOperationRect(), SL::RectF(0, 540, 100, 490));
  const int before = Count(document, 0);
  // Deletes while the move is still open. The annotation leaves the page, but the object keeps its
  // operation and rectangle, so code that still holds it can read them.
  EXPECT_EQ(edit.Delete(), SOResult::kOk);
  EXPECT_EQ(Count(document, 0), before - 1);
  EXPECT_EQ(edit.GetOperation(), review::kTransformMove);
  EXPECT_EQ(edit.GetOperationRect(), SL::RectF(0, 540, 100, 490));
  // A page that is not there raises, and no reference stays behind.
  EXPECT_THROW(AnnotEditObject(document, 7, square, nullptr), ServiceObjectException);
}

// ------------------------------------------------------------ selection

// Page space to a canvas: zoom, and for a turned page a quarter turn.
SL::Matrix PageToCanvas(float zoom, int rotation) {
  // Unturned, y is flipped about the page height: page y 550 at zoom 1 lands on row 792 - 550 =
  // 242. For the turned page x and y change places, so (100, 550) lands on column 550 and row 100.
  const float h = 792.0f;
  if (rotation == 90) return SL::Matrix(0, zoom, zoom, 0, 0, 0);
  return SL::Matrix(zoom, 0, 0, -zoom, 0, h * zoom);
}

TEST_F(AnnotEdit, SelectionDrawsFrameHandlesAndHighlightOnBitmaps) {
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  struct Case {
    const wchar_t* name;
    float zoom;
    int rotation;
    bool corners;
    bool topBottom;  // edge handles on the top and bottom edges
    bool leftRight;
  };
  // The square named "small" is 30 × 10 units. At zoom 1 its left and right edges are 10 px long
  // and get no handle in the middle; at zoom 2 they are 20 px and do. The flags speak of edges in
  // page space, so the turned case expects the same answers as the upright one.
  const Case cases[] = {
      {L"S", 1, 0, true, true, true},       {L"S", 2, 0, true, true, true},
      {L"S", 1, 90, true, true, true},      {L"small", 1, 0, true, true, false},
      {L"small", 2, 0, true, true, true},  {L"small", 1, 90, true, true, false},
      {L"N", 1, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(conv::details::w2utf_conv(c.name).str() + " zoom " + std::to_string(c.zoom) + " rotation " +
                 std::to_string(c.rotation));
    const AnnotW annot = Named(document, 0, c.name);
    auto edit = std::make_shared<AnnotEditObject>(document, 0, annot, nullptr);
    auto made = AnnotEditSelection::CreateInstance();
    // Detach gives up the new instance's reference and Attach takes it over under the interface
    // type, so the count stays right across the cast. The other tests make selections and handlers
    // in the same way.
    const auto selection = Ptr<BLSelection>::Attach(static_cast<BLSelection*>(made.Detach()));
    // Init takes the address of the shared pointer, not of the object; it is the same form in
    // which GetSelectionData hands it back.
    ASSERT_EQ(selection->Init(document.get(), &edit), SOResult::kOk);
    std::vector<unsigned> announced;
    SOEvent::Subscriptions s;
    s += selection->SubscribeEvent_OnAvailableOperationsChanged([&](unsigned ops) { announced.push_back(ops); });
    // Large enough for the biggest case: at zoom 2 the page is 1224 × 1584 pixels.
    ect::Canvas canvas(render, 1700, 1700);
    const SL::Matrix m = PageToCanvas(c.zoom, c.rotation);
    canvas.target->SetCTM(&m);
    ASSERT_EQ(selection->Draw(canvas.target.get(), 0), SOResult::kOk);
    // Draws a second time on purpose. The available operations are announced at the first paint,
    // and the list below must still hold one entry after the second.
    ASSERT_EQ(selection->Draw(canvas.target.get(), 0), SOResult::kOk);
    EXPECT_EQ(announced, std::vector<unsigned>{7}) << "copy, cut and paste, once";
    const SL::RectF r = RectOf(annot);
    const auto at = [&](float x, float y) {
      const SL::PointF d = m.MapPoint(SL::PointF(x, y));
      return std::pair<int, int>(int(std::trunc(d.x)), int(std::trunc(d.y)));
    };
    // The marker's middle is white; 4 px out its outline is the frame colour.
    const auto marker = [&](float x, float y) {
      // Where there is no handle the frame itself runs through the point, so the middle pixel
      // isn't white and the answer is false. One outline pixel out of the four sides is enough,
      // since rounding to whole pixels can miss the ring on some of them.
      const auto p = at(x, y);
      return ect::Near(canvas.Pixel(p.first, p.second), kWhite) &&
             (IsFrame(canvas.Pixel(p.first + 4, p.second)) ||
              IsFrame(canvas.Pixel(p.first - 4, p.second)) ||
              IsFrame(canvas.Pixel(p.first, p.second + 4)) ||
              IsFrame(canvas.Pixel(p.first, p.second - 4)));
    };
    // A frame point a third along the top edge is the frame colour.
    const auto third = at(r.x1 + (r.x2 - r.x1) / 3, r.y1);
    // A third of the way along avoids the handles. On the 100-wide square it is 33 px from the
    // corner and about 17 from the middle; on the 30-wide one at zoom 1 it is 10 and 5, still
    // outside a handle's radius of 4.
    EXPECT_TRUE(IsFrame(canvas.Pixel(third.first, third.second)))
        << std::hex << canvas.Pixel(third.first, third.second);
    EXPECT_EQ(marker(r.x1, r.y1), c.corners);
    EXPECT_EQ(marker(r.x2, r.y2), c.corners);
    EXPECT_EQ(marker((r.x1 + r.x2) / 2, r.y1), c.topBottom);
    EXPECT_EQ(marker(r.x1, (r.y1 + r.y2) / 2), c.leftRight);
    // Another page: nothing drawn.
    ect::Canvas other(render, 400, 400);
    other.target->SetCTM(&m);
    EXPECT_EQ(selection->Draw(other.target.get(), 1), SOResult::kOk);
    EXPECT_EQ(selection->DrawHighlight(other.target.get(), 1), SOResult::kOk);
    // Samples the other page's canvas at every third pixel in both directions, and also the corner
    // of the first canvas, which lies away from the annotation and must have stayed white.
    bool blank = true;
    for (int y = 0; y < 400 && blank; y += 3)
      for (int x = 0; x < 400 && blank; x += 3) blank = canvas.Pixel(0, 0) == kWhite && other.Pixel(x, y) == kWhite;
    EXPECT_TRUE(blank);
  }
}

// The same selection on a recording target: what is drawn, call by call.
// Each handle is a white disc of radius 4 device pixels with its outline; the
// frame is one solid stroke at rest; while moving, the old frame is dashed,
// the new one solid and there are no handles; another page gets nothing.
TEST_F(AnnotEdit, SelectionCallsOnARecordingTarget) {
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  constexpr float kHandleDiameter = 8.0f;
  // Eight handles are the four corners and the four edge middles; six leave out the middles of the
  // two short sides. A note keeps its frame and has no handles, since it can't be resized.
  const struct {
    const char* what;
    const wchar_t* name;
    float zoom;
    int rotation;
    bool moving;
    unsigned page;
    int handles;
    int solidFrames, dashedFrames;
  } cases[] = {
      {"square, zoom 1", L"S", 1, 0, false, 0, 8, 1, 0},
      {"square, zoom 2", L"S", 2, 0, false, 0, 8, 1, 0},
      {"square, page turned", L"S", 1, 90, false, 0, 8, 1, 0},
      {"30 × 10: no handles on the short sides", L"small", 1, 0, false, 0, 6, 1, 0},
      {"30 × 10 at zoom 2: every handle", L"small", 2, 0, false, 0, 8, 1, 0},
      {"a note: its frame alone", L"N", 1, 0, false, 0, 0, 1, 0},
      {"moving", L"S", 1, 0, true, 0, 0, 1, 1},
      {"another page", L"S", 1, 0, false, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AnnotW annot = Named(document, 0, c.name);
    auto edit = std::make_shared<AnnotEditObject>(document, 0, annot, nullptr);
    auto made = AnnotEditSelection::CreateInstance();
    const auto selection = Ptr<BLSelection>::Attach(static_cast<BLSelection*>(made.Detach()));
    ASSERT_EQ(selection->Init(document.get(), &edit), SOResult::kOk);
    if (c.moving) {
      // Opening a move and setting its rectangle is all that puts the selection into its moving
      // look. The annotation itself is still at its old place, which is why two frames are drawn.
      edit->SetOperation(review::kTransformMove);
      edit->SetOperationRect(SL::RectF(100, 400, 200, 350));
    }
    ect::Canvas canvas(render, 1700, 1700);
    std::vector<ect::Drawing> calls;
    const auto target = ect::RecordingTarget::Over(canvas.target, &calls);
    const SL::Matrix m = PageToCanvas(c.zoom, c.rotation);
    target->SetCTM(&m);
    ASSERT_EQ(selection->Draw(target.get(), c.page), SOResult::kOk);
    // Calls of other kinds are counted too and must come to zero, so the test notices anything
    // drawn beyond the frame and the handles.
    int discs = 0, rings = 0, solid = 0, dashed = 0, other = 0;
    for (const auto& call : calls) {
      switch (call.kind) {
        case ect::Drawing::kFillEllipse:
          ++discs;
          EXPECT_NEAR(call.box.x2 - call.box.x1, kHandleDiameter, 0.01f);
          EXPECT_NEAR(call.box.y2 - call.box.y1, kHandleDiameter, 0.01f);
          break;
        case ect::Drawing::kStrokeEllipse:
          ++rings;
          break;
        case ect::Drawing::kStrokeGeometry:
          ++(call.dashed ? dashed : solid);
          break;
        default:
          ++other;
      }
    }
    EXPECT_EQ(discs, c.handles);
    EXPECT_EQ(rings, c.handles);
    EXPECT_EQ(solid, c.solidFrames);
    EXPECT_EQ(dashed, c.dashedFrames);
    EXPECT_EQ(other, 0);
  }
}

TEST_F(AnnotEdit, WhileMovingTheOldFrameIsDashedTheNewSolidWithoutHandles) {
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  const AnnotW annot = Named(document, 0, L"S");
  auto edit = std::make_shared<AnnotEditObject>(document, 0, annot, nullptr);
  auto made = AnnotEditSelection::CreateInstance();
  const auto selection = Ptr<BLSelection>::Attach(static_cast<BLSelection*>(made.Detach()));
  ASSERT_EQ(selection->Init(document.get(), &edit), SOResult::kOk);
  edit->SetOperation(review::kTransformMove);
  // The new rectangle's top edge is at page y 400, which is row 792 - 400 = 392, well away from
  // the old edge on row 242.
  edit->SetOperationRect(SL::RectF(100, 400, 200, 350));
  ect::Canvas canvas(render, 700, 800);
  const SL::Matrix m = PageToCanvas(1, 0);
  canvas.target->SetCTM(&m);
  ASSERT_EQ(selection->Draw(canvas.target.get(), 0), SOResult::kOk);
  // Along the old top edge (y 792 − 550 = 242) the frame has gaps; along
  // the new one (y 392) it does not.
  int oldOn = 0, oldOff = 0, newOn = 0;
  // Columns 110 to 189 are 80 samples that keep 10 px clear of both corners. The solid edge must
  // show the frame colour on all 80, the dashed one on some and not on others.
  for (int x = 110; x < 190; ++x) {
    (IsFrame(canvas.Pixel(x, 242)) ? oldOn : oldOff)++;
    newOn += IsFrame(canvas.Pixel(x, 392)) ? 1 : 0;
  }
  EXPECT_GT(oldOn, 20);
  EXPECT_GT(oldOff, 20);
  EXPECT_EQ(newOn, 80);
  // No handle at the new top-left corner: the pixel beside it stays white.
  EXPECT_TRUE(ect::Near(canvas.Pixel(100 - 3, 392), kWhite));
  // The snap result the drag met: its guide, dashed, in the snap colour.
  const BLSnapLine guide{400, 100, 400, 700};
  // The guide is a vertical line at x 400 from y 100 to 700, away from both frames, so green on
  // that column can come from nothing else.
  edit->SetSnapInfo(CreateSnapInfo({guide}, {}, {}));
  ect::Canvas snapped(render, 700, 800);
  snapped.target->SetCTM(&m);
  ASSERT_EQ(selection->Draw(snapped.target.get(), 0), SOResult::kOk);
  int guideOn = 0, guideOff = 0;
  // Rows 102 to 681 cover the guide less 10 px at either end. Three columns are looked at because
  // a line that falls between two pixel columns is spread over them.
  for (int y = 792 - 690; y < 792 - 110; ++y) {
    bool on = false;
    for (int dx = -1; dx <= 1; ++dx) on |= IsSnapLine(snapped.Pixel(400 + dx, y));
    (on ? guideOn : guideOff)++;
  }
  EXPECT_GT(guideOn, 100) << "the guide in green";
  EXPECT_GT(guideOff, 20) << "dashed";
  // At rest the snap result is not drawn.
  edit->SetOperation(review::kTransformNone);
  ect::Canvas rest(render, 700, 800);
  rest.target->SetCTM(&m);
  ASSERT_EQ(selection->Draw(rest.target.get(), 0), SOResult::kOk);
  EXPECT_TRUE(ect::Near(rest.Pixel(400, 400), kWhite)) << std::hex << rest.Pixel(400, 400);
  // The hover highlight: the outline alone, in its own colour.
  ect::Canvas hover(render, 700, 800);
  hover.target->SetCTM(&m);
  ASSERT_EQ(selection->DrawHighlight(hover.target.get(), 0), SOResult::kOk);
  // The highlight is black at an alpha of 0x3F, 63 of 255, so over white it comes out as a grey of
  // 255 - 63 = 192, or 0xC0. Column 97 in the next check shows that no handle goes with it.
  EXPECT_TRUE(ect::Tinted(hover.Pixel(150, 242), ect::OverWhite(0x3F000000u))) << std::hex << hover.Pixel(150, 242);
  EXPECT_TRUE(ect::Near(hover.Pixel(100 - 3, 242), kWhite));
}

TEST_F(AnnotEdit, SelectionFaceAndArguments) {
  const AnnotW annot = Named(document, 0, L"S");
  auto edit = std::make_shared<AnnotEditObject>(document, 0, annot, nullptr);
  auto made = AnnotEditSelection::CreateInstance();
  const auto selection = Ptr<BLSelection>::Attach(static_cast<BLSelection*>(made.Detach()));
  // CodeOf gives the code of a raised service exception as well as a returned one, so the check
  // holds however the failure is reported. A refused Init leaves the selection usable: the next
  // one succeeds.
  EXPECT_EQ(CodeOf([&] { return selection->Init(document.get(), nullptr); }), SOResult::kInvalidArgument);
  EXPECT_EQ(selection->Init(document.get(), &edit), SOResult::kOk);
  unsigned type = 0;
  EXPECT_EQ(selection->GetType(&type), SOResult::kOk);
  EXPECT_EQ(type, mlt::Atom("AnnotEdit"));
  bool hit = false;
  const SLPointF inside{150, 520};
  EXPECT_EQ(selection->HitTest(0, &inside, &hit), SOResult::kOk);
  EXPECT_TRUE(hit);
  // The flag still holds true from the call before, so a false here shows that it was written. The
  // point is the same one; only the page differs.
  EXPECT_EQ(selection->HitTest(1, &inside, &hit), SOResult::kOk);
  EXPECT_FALSE(hit) << "another page";
  // Starts at a page number the document doesn't have, so that the 0 found afterwards must have
  // come from the call.
  unsigned page = 9;
  SLRectF rect{};
  EXPECT_EQ(selection->GetDestination(&page, &rect), SOResult::kOk);
  EXPECT_EQ(page, 0u);
  EXPECT_EQ(SL::RectF(rect), SL::RectF(100, 550, 200, 500));
  BLPropertiesContext* properties = nullptr;
  EXPECT_EQ(CodeOf([&] { return selection->GetProperties(&properties); }), SOResult::kNotPresent);
  EXPECT_EQ(CodeOf([&] { return selection->Done(); }), SOResult::kNotPresent);
  unsigned long quads = 0;
  EXPECT_EQ(CodeOf([&] { return selection->GetNumQuads(&quads); }), SOResult::kNotPresent);
}

// ------------------------------------------------------------ tool

TEST_F(AnnotEdit, ToolGestures) {
  // Each case runs on a freshly loaded file with its annotation selected. The gesture gets the
  // fixture as a parameter because the table's lambdas capture nothing. The expected rectangle is
  // left, top, right, bottom.
  struct Case {
    const char* what;
    const wchar_t* annot;
    std::function<void(AnnotEdit&)> gesture;
    SL::RectF after;  // the annotation's rectangle afterwards
    int steps;        // undo steps added
  };
  // With Command the bottom-right drag asks for 150 × 100 from 100 × 50, factors 1.5 and 2. The
  // smaller one wins, so the height becomes 75 and the bottom 550 - 75 = 475. Dragging the right
  // edge from 200 to 60, past the left edge at 100, gives 60 to 100. Dragging it onto the left
  // edge stops one unit short, at 101.
  const Case cases[] = {
      {"click without a drag", L"S",
       [](AnnotEdit& t) {
         const SLPointI in = t.Device(150, 525);
         EXPECT_TRUE(t.Press(in));
         EXPECT_TRUE(t.Release(in));
       },
       {100, 550, 200, 500}, 0},
      {"Command-drag of the body: unsnapped, no guides", L"S",
       [](AnnotEdit& t) {
         const SLPointI in = t.Device(150, 525);
         ASSERT_TRUE(t.Press(in));
         // The pointer goes 40 px right and 20 px down, so x rises from 100 to 140 and the top
         // falls from 550 to 530. The guides are checked before the release, while the move is
         // still open.
         t.Move(t.Offset(in, 40, 20), kCommand);
         EXPECT_FALSE(t.object->GetSnapInfo());
         t.Release(t.Offset(in, 40, 20), kCommand);
       },
       {140, 530, 240, 480}, 1},
      {"6 px from the top-left corner grabs the corner", L"S",
       [](AnnotEdit& t) { t.Drag(t.Offset(t.Device(100, 550), -6, 0), t.Offset(t.Device(100, 550), -26, -20)); },
       {74, 570, 200, 500}, 1},
      {"7 px from the corner inside moves the body", L"S",
       [](AnnotEdit& t) {
         // In the case above, the grabbed corner goes to the pointer itself: the drag starts 6 px
         // left of it and ends 26 px left, so the edge lands at 74, not 80. Here the press at 7 px
         // takes the body, which moves by the distance dragged, 10. The 30 × 10 case with the left
         // edge's middle follows the corner rule too, so its top drops from 310 to 305.
         t.Drag(t.Offset(t.Device(100, 550), 7, 0), t.Offset(t.Device(100, 550), 17, 0), kCommand);
       },
       {110, 550, 210, 500}, 1},
      {"bottom-right with Command keeps proportions by the smaller factor", L"S",
       [](AnnotEdit& t) { t.Drag(t.Device(200, 500), t.Device(250, 450), kCommand); },
       {100, 550, 250, 475}, 1},
      {"right edge dragged past the left edge mirrors", L"S",
       [](AnnotEdit& t) { t.Drag(t.Device(200, 525), t.Device(60, 525)); },
       {60, 550, 100, 500}, 1},
      {"a resize never goes below one unit", L"S",
       [](AnnotEdit& t) { t.Drag(t.Device(200, 525), t.Device(100, 525)); },
       {100, 550, 101, 500}, 1},
      {"30 × 10: the left edge's middle has no handle of its own and grabs the top-left corner", L"small",
       [](AnnotEdit& t) { t.Drag(t.Device(100, 305), t.Device(90, 305)); },
       {90, 305, 130, 300}, 1},
      {"30 × 10: the top edge's middle is a handle", L"small",
       [](AnnotEdit& t) { t.Drag(t.Device(115, 310), t.Device(115, 330)); },
       {100, 330, 130, 300}, 1},
      {"a note cannot be resized", L"N",
       [](AnnotEdit& t) { t.Drag(t.Device(320, 500), t.Device(360, 460)); },
       {300, 520, 320, 500}, 0},
      {"two arrow presses: two steps of 10 px", L"S",
       [](AnnotEdit& t) {
         // An arrow press is a complete operation that commits at once, so two presses give x 100,
         // 110, 120 and two undo steps.
         EXPECT_TRUE(t.Key(kBLInputKeyDown, kKeyRight));
         EXPECT_TRUE(t.Key(kBLInputKeyDown, kKeyRight));
       },
       {120, 550, 220, 500}, 2},
      {"at zoom 2 an arrow moves half as far", L"S",
       [](AnnotEdit& t) {
         // The step is 10 view pixels, not page units. With two pixels to the unit it comes to 5
         // units, so the left edge goes from 100 to 95.
         t.Zoom(2 * kUnitZoom);
         EXPECT_TRUE(t.Key(kBLInputKeyDown, kKeyLeft));
       },
       {95, 550, 195, 500}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading again gives every case the original rectangle, an unturned zoom and a new undo
    // history. Select has to follow, since it fetches the tool and the edit object of the new
    // view.
    Load(path);
    Select(Named(document, 0, c.annot));
    const unsigned depth = Undo();
    c.gesture(*this);
    EXPECT_EQ(RectOf(Named(document, 0, c.annot)), c.after)
        << RectOf(Named(document, 0, c.annot)).x1 << " " << RectOf(Named(document, 0, c.annot)).y1 << " "
        << RectOf(Named(document, 0, c.annot)).x2 << " " << RectOf(Named(document, 0, c.annot)).y2;
    EXPECT_EQ(Undo(), depth + unsigned(c.steps));
    // After a gesture the object must be at rest, also after one that changed nothing. An
    // operation left open would keep the moving look and be taken up by the next event.
    EXPECT_EQ(object->GetOperation(), review::kTransformNone);
  }
}

TEST_F(AnnotEdit, ToolCommandsPermissionsAndFace) {
  Select(Named(document, 0, L"S"));
  unsigned name = 0;
  EXPECT_EQ(tool->GetToolName(&name), SOResult::kOk);
  EXPECT_EQ(name, mlt::Atom("Edit"));
  // Delete acts on the key up, so the key down passes through unhandled. Paste is also left to the
  // tools beneath, because this tool looks after the annotation that exists, not new ones.
  EXPECT_FALSE(Key(kBLInputKeyDown, kKeyDelete)) << "a key down of forward delete";
  EXPECT_FALSE(Command("Paste"));
  EXPECT_EQ(Count(document, 0), 4);
  // A press outside: the tool is done and hands the event on.
  EXPECT_FALSE(Press(Device(500, 700)));
  EXPECT_TRUE(Finished());

  // The tool counted itself finished after the press outside, so the rest of the test needs a new
  // selection.
  Select(Named(document, 0, L"S"));
  EXPECT_TRUE(Key(kBLInputKeyUp, kKeyDelete));
  EXPECT_TRUE(Finished());
  EXPECT_EQ(Count(document, 0), 3);
  EXPECT_FALSE(Named(document, 0, L"S"));
  // Undo brings the annotation back on the page but not its selection, so the view shows no frame
  // until it is selected again.
  document->Undo();
  EXPECT_EQ(Count(document, 0), 4);
  EXPECT_FALSE(SelectedObject());
}

TEST_F(AnnotEdit, AProtectedCopyChangesNothing) {
  // A file whose permissions allow copying but not changing annotations.
  const std::string locked = mlt::WorkFolder() + "/annot-edit-locked.pdf";
  std::string out;
  // Makes a copy of the test file with 256-bit encryption and annotation changes turned off.
  // Selecting still works on it, which is what lets the test reach the gestures that must be
  // refused.
  ASSERT_EQ(mlt::RunTool({"qpdf", "--encrypt", "", "owner", "256", "--annotate=n", "--", path, locked}, &out), 0)
      << out;
  Load(locked);
  Clipboard().Clear();
  // Text put there beforehand shows whether Cut touches the clipboard. It must ask for permission
  // before it clears or writes anything, or a refused cut would lose what the user had copied.
  Clipboard().PutUnicodeText(L"kept");
  Select(Named(document, 0, L"S"));
  const unsigned depth = Undo();
  const SLPointI in = Device(150, 525);
  const int before = dialogs;
  // The press is still handled on a protected file and so are the keys and the command: the tool
  // answers for them, offers the dialog and changes nothing. It also stays active, so the
  // selection isn't lost by the refusal.
  Drag(in, Offset(in, 40, 20), kCommand);
  EXPECT_TRUE(Key(kBLInputKeyDown, kKeyRight));
  EXPECT_TRUE(Key(kBLInputKeyUp, kKeyDelete));
  EXPECT_TRUE(Command("Cut"));
  EXPECT_GT(dialogs, before) << "the view offers the permissions dialog";
  EXPECT_FALSE(Finished());
  EXPECT_EQ(Undo(), depth);
  EXPECT_EQ(RectOf(Named(document, 0, L"S")), SL::RectF(100, 550, 200, 500));
  EXPECT_EQ(Count(document, 0), 4);
  EXPECT_FALSE(Clipboard().CanPaste(FormatAtom()));
  EXPECT_EQ(Clipboard().GetUnicodeText(), L"kept");
}

// The selected annotation changed by an undo, then deleted, under the tool:
// the tool works from the rectangle the annotation has now, and once the
// annotation is gone its keys and drags change nothing and make no step.
TEST_F(AnnotEdit, AnAnnotationChangedOrDeletedUnderTheToolLeavesItSound) {
  const AnnotW square = Named(document, 0, L"S");
  Select(square);
  EXPECT_TRUE(Key(kBLInputKeyDown, kKeyRight));
  EXPECT_EQ(RectOf(square), SL::RectF(110, 550, 210, 500));
  // The undo goes to the document behind the tool's back and puts the square at 100 again. The
  // next arrow must give 110; a tool that remembered its own last rectangle would give 120.
  document->Undo();
  EXPECT_EQ(RectOf(square), SL::RectF(100, 550, 200, 500));
  EXPECT_TRUE(Key(kBLInputKeyDown, kKeyRight));
  EXPECT_EQ(RectOf(square), SL::RectF(110, 550, 210, 500)) << "moved from where the undo put it";
  // Deletes by the document's command, not through the tool, so the tool isn't told and has to
  // find out by itself that its annotation has left the page.
  AnnotCommandParams gone{document.get(), 0, square.get()};
  document->Do(mlt::Atom("Annot_Delete"), &gone, nullptr);
  ASSERT_EQ(Count(document, 0), 3);
  const unsigned depth = Undo();
  // The point lies inside the rectangle the square had last, 110 to 210, so a tool working from a
  // remembered rectangle would take the press. In the second gesture below, move and release are
  // sent only because the press before them comes back unhandled.
  const SLPointI in = Device(160, 525);
  // Each is left to the tools beneath.
  for (const auto& gesture : std::vector<std::function<bool()>>{
           [&] { return Key(kBLInputKeyDown, kKeyRight); },
           [&] { return Press(in) || Move(Offset(in, 40, 20)) || Release(Offset(in, 40, 20)); },
           [&] { return Key(kBLInputKeyUp, kKeyDelete); },
           [&] { return Command("Cut"); },
       })
    EXPECT_FALSE(gesture());
  EXPECT_EQ(Undo(), depth);
  EXPECT_EQ(Count(document, 0), 3);
  EXPECT_TRUE(Finished()) << "the tool lets the view go on without it";
  // The value is not needed here. The call is made for its checks: the file is saved and must pass
  // qpdf after the deletion.
  SavedRects("deleted-under-the-tool");
}

// Rectangles and pages a file may hold: far off, without size, on a page
// whose crop box is given top first. A selection of each draws, moves by
// keys and drags (one off the window) and saves a file qpdf accepts, with
// every rectangle a number and, where the square can be on the page, on it.
TEST_F(AnnotEdit, OddRectanglesAndCropBoxesStaySound) {
  // The first square is 1e30 units wide and high, so no shift can fit it on the page, and for it
  // only finite numbers are asked. The other two must end up meeting the page.
  const struct {
    const char* what;
    const char* rect;
    const char* crop;
    bool onPage;  // whether the square ends on the crop box
  } cases[] = {
      {"1e30 far off", "[1e30 1e30 2e30 2e30]", "", false},
      {"no size", "[100 100 100 100]", "", true},
      {"a crop box top first", "[100 500 200 550]", "/CropBox [612 792 0 0]", true},
  };
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load(mlt::WriteFile("annot-edit-odd.pdf",
                        mlt::PdfOfObjects({
                            "<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                            "<< /Title (Odd) >>",
                            std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") + c.crop +
                                " /Annots [5 0 R] >>",
                            std::string("<< /Type /Annot /Subtype /Square /NM (S) /Rect ") + c.rect + " >>",
                        })));
    const AnnotW square = Named(document, 0, L"S");
    ASSERT_TRUE(square);
    Select(square);
    ect::Canvas canvas(render, 900, 900);
    // Paints through the view and not the selection alone, so the page, the annotation and the
    // frame all meet the odd rectangle.
    EXPECT_EQ(CodeOf([&] { return view->Draw(canvas.target.get()); }), SOResult::kOk);
    Key(kBLInputKeyDown, kKeyRight);
    const SL::RectF r = RectOf(square);
    // The middle of the 100 × 50 square stays inside it after the drag of 40 by 20, as the half
    // sizes are 50 and 25, so the second press can take hold again. A square without size may not
    // be hit, which is why that press is a condition and not a demand.
    const SLPointI in = Device((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    Drag(in, Offset(in, 40, 20));
    // Off the window and far beyond it.
    if (Press(in)) {
      // A hundred thousand pixels off in both directions checks that the tool brings the rectangle
      // back to the page however far a captured pointer goes.
      Move(SLPointI{-100000, 100000});
      Release(SLPointI{-100000, 100000});
    }
    Key(kBLInputKeyDown, kKeyLeft);
    const SL::RectF after = RectOf(square);
    // Checks the four coordinates in the document first; the saved text is searched for "nan" and
    // "inf" below, which covers the way numbers are written to the file.
    for (const float v : {after.x1, after.y1, after.x2, after.y2}) EXPECT_TRUE(std::isfinite(v)) << v;
    if (c.onPage) {
      // Dragged far off, it came back: it meets the page.
      EXPECT_GT(std::max(after.x1, after.x2), 0.0f);
      // These four checks ask for an overlap with the page, not for the whole square inside it.
      // The larger and smaller values are taken first because the corners could come in either
      // order.
      EXPECT_LT(std::min(after.x1, after.x2), 612.0f);
      EXPECT_GT(std::max(after.y1, after.y2), 0.0f);
      EXPECT_LT(std::min(after.y1, after.y2), 792.0f);
    }
    // The case's position in the table, from the distance between the two addresses, gives each
    // saved file a name of its own.
    const std::string saved = SavedRects(std::string("odd-") + std::to_string(&c - cases));
    EXPECT_EQ(saved.find("nan"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("inf"), std::string::npos) << saved;
  }
}

TEST_F(AnnotEdit, TenThousandArrowPressesAreOneStepEachAndKeepTheSquareOnThePage) {
  Select(Named(document, 0, L"S"));
  const unsigned depth = Undo();
  // The left edge goes 100, 110 and so on to 610; the next step to 620 is off the page and is
  // stored as 512. From there it runs to 602, would touch the edge at 612 and comes back to 512, a
  // round of ten presses. The width must still be exactly 100 after ten thousand sums.
  for (int i = 0; i < kManyPresses; ++i) Key(kBLInputKeyDown, kKeyRight);
  // Each step that would leave the page only touching its edge comes back
  // by the square's width: it still meets the page.
  const SL::RectF r = RectOf(Named(document, 0, L"S"));
  EXPECT_LT(r.x1, 612.0f);
  EXPECT_GT(r.x2, 512.0f);
  EXPECT_EQ(r.x2 - r.x1, 100.0f);
  // The presses that bring the square back are steps like the others, so the count grows by one
  // for each press with none merged or dropped.
  EXPECT_EQ(Undo(), depth + kManyPresses);
}

// ------------------------------------------------------------ service

// A module's factory that records its calls and answers as told.
class RecordingFactory : public SOImpl::CppBLAnnotEditSelectFactoryBase<RecordingFactory> {
 public:
  int32_t Select(BLDocumentView*, unsigned, _PDAnnotRec*, bool, BLInputHandler**) {
    // Counts the call and gives the preset answer, which is kNotPresent unless a test changes it.
    // That answer means the factory declines; for a selection the service then selects nothing.
    ++selects;
    return selectResult;
  }
  int32_t CopyAnnot(BLDocumentView*, unsigned, _PDAnnotRec*, BLAnnotClipboardData** out) {
    ++copies;
    // With bytes of its own the factory hands them over and answers kOk. Without them it answers
    // kNotPresent, and the service falls back to writing the annotation's record itself.
    if (!ownBytes.empty()) {
      auto data = CreateAnnotClipboardData();
      data->Set(ownBytes.data(), ownBytes.size());
      *out = data.Detach();
      return SOResult::kOk;
    }
    return SOResult::kNotPresent;
  }
  int32_t PasteAnnot(BLDocumentView*, unsigned, BLAnnotClipboardData*, _PDAnnotRec**) {
    // The count lets a test show that the service didn't ask a factory registered for another
    // subtype.
    ++pastes;
    return SOResult::kNotPresent;
  }
  int selects = 0, copies = 0, pastes = 0;
  int32_t selectResult = SOResult::kNotPresent;
  std::string ownBytes;
};

Ptr<BLAnnotEditSelectFactory> MakeFactory() {
  return Ptr<BLAnnotEditSelectFactory>::Attach(
      static_cast<BLAnnotEditSelectFactory*>(RecordingFactory::CreateInstance().Detach()));
}
// The downcast holds only for factories that came from MakeFactory; it gives the tests the
// counters and presets behind the interface.
RecordingFactory* Of(const Ptr<BLAnnotEditSelectFactory>& f) { return static_cast<RecordingFactory*>(f.get()); }

std::string ClipboardBytes() { return Clipboard().GetData(FormatAtom()); }

TEST_F(AnnotEdit, FactoriesReplaceAndDeclineAndTheDefaultCopiesAnEnvelope) {
  const uint32_t stamp = mlt::Atom("Stamp"), square = mlt::Atom("Square");
  const auto first = MakeFactory(), second = MakeFactory();
  // The second registration for a subtype replaces the first. Unregistering the factory that was
  // replaced, or one for a subtype that has none, is answered with kOk.
  ASSERT_EQ(service->RegisterFactory(stamp, first.get()), SOResult::kOk);
  ASSERT_EQ(service->RegisterFactory(stamp, second.get()), SOResult::kOk);
  EXPECT_EQ(service->UnregisterFactory(stamp, first.get()), SOResult::kOk);
  EXPECT_EQ(service->UnregisterFactory(mlt::Atom("Caret"), first.get()), SOResult::kOk);
  EXPECT_EQ(CodeOf([&] { return service->RegisterFactory(stamp, nullptr); }), SOResult::kInvalidArgument);

  // A factory for "Square" that declines leaves the square unselected.
  const auto squares = MakeFactory();
  ASSERT_EQ(service->RegisterFactory(square, squares.get()), SOResult::kOk);
  const AnnotW annot = Named(document, 0, L"S");
  BLInputHandler* raw = nullptr;
  // Declining is no error: the service answers kOk, but gives no handler and makes no selection.
  // It doesn't fall back to the default as it does for a copy.
  EXPECT_EQ(service->Select(view.get(), 0, annot.get(), false, &raw), SOResult::kOk);
  EXPECT_FALSE(raw);
  EXPECT_EQ(Of(squares)->selects, 1);
  EXPECT_FALSE(SelectedObject());
  // Its copy leaves the record to the default: the envelope is the name
  // length 6, "Square", the record's length and the record.
  Clipboard().Clear();
  // Text placed first shows later that a copy clears the clipboard before it writes, so old text
  // can't be pasted in place of the new annotation.
  Clipboard().PutUnicodeText(L"before");
  EXPECT_EQ(service->CopyAnnot(view.get(), 0, annot.get()), SOResult::kOk);
  EXPECT_EQ(Of(squares)->copies, 1);
  std::ostringstream record(std::ios::binary);
  BL::AnnotSerializer::Write(record, document, annot);
  const std::string bytes = ClipboardBytes();
  // The 14 bytes are a 4-byte name length, the 6 letters of "Square" and a 4-byte record length.
  // The lengths have their lowest byte first, which is why the name length reads 06 00 00 00.
  ASSERT_EQ(bytes.size(), 14 + record.str().size());
  // The length 10 is given explicitly because the text holds zero bytes, at the first of which an
  // ordinary C string would end.
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x06\0\0\0Square", 10));
  uint32_t m = 0;
  std::memcpy(&m, bytes.data() + 10, 4);
  EXPECT_EQ(m, record.str().size());
  EXPECT_EQ(bytes.substr(14), record.str());
  EXPECT_FALSE(Clipboard().CanPaste(mlt::Atom(kTextFormat))) << "the text that was there is gone";
  // A factory's own bytes go in the envelope as they are.
  Of(squares)->ownBytes = std::string(100, 'q');
  EXPECT_EQ(service->CopyAnnot(view.get(), 0, annot.get()), SOResult::kOk);
  // Again 14 bytes of envelope, now around 100 bytes of the factory's own. The service passes them
  // on without reading them.
  EXPECT_EQ(ClipboardBytes().size(), 114u);
  // With the factory gone the default selects it.
  EXPECT_EQ(service->UnregisterFactory(square, squares.get()), SOResult::kOk);
  Select(annot);
  EXPECT_EQ(service->UnregisterFactory(stamp, second.get()), SOResult::kOk);

  // A second factory for a subtype takes the first one's place: only it is
  // asked, also after the first one is unregistered.
  const auto older = MakeFactory(), newer = MakeFactory();
  ASSERT_EQ(service->RegisterFactory(square, older.get()), SOResult::kOk);
  ASSERT_EQ(service->RegisterFactory(square, newer.get()), SOResult::kOk);
  const auto select = [&] {
    BLInputHandler* handler = nullptr;
    EXPECT_EQ(service->Select(view.get(), 0, annot.get(), false, &handler), SOResult::kOk);
    // The temporary takes over the handler's reference and drops it at the end of the line, so
    // nothing leaks if a handler is given.
    Ptr<BLInputHandler>::Attach(handler);
  };
  select();
  // Takes away a factory that is no longer the registered one. The service must compare the
  // pointer and not the subtype alone, or this call would remove the newer factory and the second
  // select would go to the default.
  EXPECT_EQ(service->UnregisterFactory(square, older.get()), SOResult::kOk);
  select();
  EXPECT_EQ(Of(older)->selects, 0);
  EXPECT_EQ(Of(newer)->selects, 2);
  EXPECT_EQ(service->UnregisterFactory(square, newer.get()), SOResult::kOk);
}

TEST_F(AnnotEdit, SelectChecksThePageAndAHighlightLeavesTheSelection) {
  const AnnotW square = Named(document, 0, L"S"), note = Named(document, 0, L"N");
  Select(square);
  // The document has pages 0 and 1, so 2 is the first number out of range. The old selection goes
  // before the page is checked, and a caller that gets this error is left with nothing selected.
  EXPECT_EQ(CodeOf([&] { return service->Select(view.get(), 2, note.get(), false, nullptr); }),
            SOResult::kIndexOutOfRange);
  EXPECT_FALSE(SelectedObject()) << "the selection was reset before the check";
  Select(square);
  const auto selected = object;
  unsigned activeBefore = 0, activeAfter = 0;
  view->GetActiveTool(&activeBefore);
  BLInputHandler* raw = nullptr;
  // With the highlight flag set, the service outlines the note and changes nothing else: no
  // handler, the same edit object selected and the same active tool.
  EXPECT_EQ(service->Select(view.get(), 0, note.get(), true, &raw), SOResult::kOk);
  EXPECT_FALSE(raw);
  EXPECT_EQ(SelectedObject(), selected);
  view->GetActiveTool(&activeAfter);
  EXPECT_EQ(activeAfter, activeBefore);
  EXPECT_EQ(CodeOf([&] { return service->Select(nullptr, 0, note.get(), false, nullptr); }),
            SOResult::kInvalidArgument);
}

TEST_F(AnnotEdit, PasteMakesANewAnnotationOnNoPageOrNothing) {
  // The pointer starts at a value that is no address of an annotation, so the null found
  // afterwards shows that the service wrote it. The value is never followed.
  _PDAnnotRec* made = reinterpret_cast<_PDAnnotRec*>(1);
  Clipboard().Clear();
  EXPECT_EQ(service->PasteAnnot(view.get(), 0, &made), SOResult::kOk);
  EXPECT_FALSE(made) << "an empty clipboard";
  Clipboard().PutUnicodeText(L"only text");
  made = reinterpret_cast<_PDAnnotRec*>(1);
  EXPECT_EQ(service->PasteAnnot(view.get(), 0, &made), SOResult::kOk);
  EXPECT_FALSE(made) << "only text";

  // A factory for another subtype does not take a square's paste.
  const auto stamps = MakeFactory();
  ASSERT_EQ(service->RegisterFactory(mlt::Atom("Stamp"), stamps.get()), SOResult::kOk);
  const AnnotW square = Named(document, 0, L"S");
  ASSERT_EQ(service->CopyAnnot(view.get(), 0, square.get()), SOResult::kOk);
  const int before = Count(document, 0);
  // The factory is looked up by the subtype named in the envelope, here "Square", so the one for
  // "Stamp" isn't asked. The new annotation is handed back without being put on the page; adding
  // it is the caller's part, which the edit tool does further down.
  EXPECT_EQ(service->PasteAnnot(view.get(), 0, &made), SOResult::kOk);
  const AnnotW pasted(made, true);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(Of(stamps)->pastes, 0);
  EXPECT_EQ(Count(document, 0), before) << "on no page yet";
  EXPECT_EQ(RectOf(pasted), RectOf(square));
  EXPECT_EQ(service->UnregisterFactory(mlt::Atom("Stamp"), stamps.get()), SOResult::kOk);
}

TEST_F(AnnotEdit, BadEnvelopesCreateNothing) {
  const AnnotW square = Named(document, 0, L"S");
  ASSERT_EQ(service->CopyAnnot(view.get(), 0, square.get()), SOResult::kOk);
  const std::string good = ClipboardBytes();
  // Takes the four bytes as they lie in memory, which on a little-endian machine is the order the
  // envelope uses.
  const auto le = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  // The cut envelopes end at each boundary in turn: 8 bytes hold the length and 4 of 6 letters, 12
  // hold half of the second length. For the name length of 0xFFFFFFFF, adding 4 in 32 bits would
  // wrap to 3 and pass a careless size check; the 1 GiB length has to be compared with what is
  // left before any memory is taken.
  const struct {
    const char* what;
    std::string envelope;
  } cases[] = {
      {"three bytes", std::string("\x06\0\0", 3)},
      {"name cut off", good.substr(0, 8)},
      {"no data length", good.substr(0, 12)},
      {"data cut off", good.substr(0, good.size() - 1)},
      {"a name length of 4 GiB", le(0xFFFFFFFFu) + "Square"},
      {"a data length of 1 GiB", le(6) + "Square" + le(1u << 30) + good.substr(14)},
      {"a name longer than any subtype", le(9000) + std::string(9000, 'S') + le(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Clipboard().Clear(), 0);
    ASSERT_EQ(Clipboard().PutData(FormatAtom(), c.envelope), 0);
    _PDAnnotRec* made = reinterpret_cast<_PDAnnotRec*>(1);
    // A damaged envelope raises and leaves the out-value as it was, unlike an empty clipboard,
    // which is a success that writes null.
    const mlt::Failure failure = mlt::FailureOf([&] { service->PasteAnnot(view.get(), 0, &made); });
    EXPECT_EQ(failure.code, SOResult::kInvalidArgument);
    EXPECT_EQ(failure.message, L"The data read from clipboard is invalid");
    EXPECT_EQ(made, reinterpret_cast<_PDAnnotRec*>(1)) << "the out-value stays unwritten";
  }
  std::string name, data;
  // ReadEnvelope reports failure by raising. If it returned, the lambda would give kOk and the
  // comparison would fail.
  EXPECT_EQ(CodeOf([&] {
              review::ReadEnvelope("", &name, &data);
              return SOResult::kOk;
            }),
            SOResult::kInvalidArgument)
      << "empty";
  // An 8 KiB name that is no subtype: the default reader refuses the record.
  ASSERT_EQ(Clipboard().PutData(FormatAtom(), le(8192) + std::string(8192, 'x') + le(0)), 0);
  _PDAnnotRec* made = nullptr;
  EXPECT_NE(CodeOf([&] { return service->PasteAnnot(view.get(), 0, &made); }), SOResult::kOk);
  EXPECT_FALSE(made);
  EXPECT_EQ(Count(document, 0), 4);
  // Neither the failed pastes nor the copy at the start changed the document, so its history is
  // still empty.
  EXPECT_EQ(Undo(), 0u);
}

// ------------------------------------------------------------ edit tool paste

TEST_F(AnnotEdit, TheEditToolPastesAnAnnotationAsOneStepAndSelectsIt) {
  auto made = EditInputHandler::CreateInstance();
  const auto edit = Ptr<BLInputHandler>::Attach(static_cast<BLInputHandler*>(made.Detach()));
  // The edit tool is set up by hand and given events directly, without being on the view's stack.
  // Initialize is matched by Terminate at the end of the test.
  ASSERT_EQ(edit->Initialize(view.get(), nullptr), SOResult::kOk);
  const auto paste = [&] {
    const BLInputEvent event{kBLInputCommand, mlt::Atom("Paste"), 0, 0, 0};
    bool handled = false;
    EXPECT_EQ(edit->HandleEvent(&event, &handled), SOResult::kOk);
    return handled;
  };
  Clipboard().Clear();
  EXPECT_FALSE(paste()) << "nothing on the clipboard";
  // The page with the focus is the one a paste goes to, so it is set before the first paste that
  // has something to insert.
  view->SetFocusPage(0);
  // Page objects that do not open as a document: handled, nothing made,
  // no file left behind.
  {
    // The inner block closes this opening of the clipboard before the next line opens it again.
    // The format has to be registered before data can be put under it.
    Clipboard clipboard;
    edit::RegisterFormat(clipboard, mlt::Atom(edit::kPDFDataFormat));
  }
  ASSERT_EQ(Clipboard().PutData(mlt::Atom(edit::kPDFDataFormat), "%PDF-1.4 not really"), 0);
  // The tool claims the command although nothing could be opened, so it isn't passed on to another
  // tool. The temporary file made for the attempt must be gone by the time the call returns.
  EXPECT_TRUE(paste());
  EXPECT_EQ(Undo(), 0u);
  EXPECT_EQ(TempFiles(), tempBefore);
  const AnnotW square = Named(document, 0, L"S");
  ASSERT_EQ(service->CopyAnnot(view.get(), 0, square.get()), SOResult::kOk);
  const unsigned depth = Undo();
  EXPECT_TRUE(paste());
  EXPECT_EQ(Count(document, 0), 5);
  // Adding the annotation to the page is the one step; making it from the clipboard and selecting
  // it add none.
  EXPECT_EQ(Undo(), depth + 1);
  const auto selected = SelectedObject();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->GetRect(), RectOf(square));
  // The rectangles are equal, so this comparison is what shows that the selection holds the new
  // annotation and not the original.
  EXPECT_FALSE(ZUVI_DOC(PDAnnotEqual)(selected->GetAnnot().get(), square.get()));
  const std::string saved = SavedRects("pasted");
  // The copy sits where the original is, and keeps its markup's pop-up.
  EXPECT_NE(saved.find("S /Square 100 500 200 550"), std::string::npos) << saved;
  // The pasted square has no /NM and is listed under "-", which tells it from the original, listed
  // as "S" at the same place.
  EXPECT_NE(saved.find("- /Square 100 500 200 550"), std::string::npos) << saved;
  document->Undo();
  EXPECT_EQ(Count(document, 0), 4);
  edit->Terminate();
}

// Page objects from another program that hold no page: handled, nothing
// made, no step, no file left behind.
TEST_F(AnnotEdit, PageObjectsWithoutAPageMakeNothing) {
  auto made = EditInputHandler::CreateInstance();
  const auto edit = Ptr<BLInputHandler>::Attach(static_cast<BLInputHandler*>(made.Detach()));
  ASSERT_EQ(edit->Initialize(view.get(), nullptr), SOResult::kOk);
  const auto paste = [&] {
    const BLInputEvent event{kBLInputCommand, mlt::Atom("Paste"), 0, 0, 0};
    bool handled = false;
    EXPECT_EQ(CodeOf([&] { return edit->HandleEvent(&event, &handled); }), SOResult::kOk);
    return handled;
  };
  view->SetFocusPage(0);
  {
    Clipboard clipboard;
    clipboard.Clear();
    edit::RegisterFormat(clipboard, mlt::Atom(edit::kPDFDataFormat));
    // A sound document with an empty /Kids list. It opens, unlike the broken bytes of the test
    // before, so it gets as far as the search for a first page.
    ASSERT_EQ(clipboard.PutData(mlt::Atom(edit::kPDFDataFormat),
                                mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                                   "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Title (None) >>"})),
              0);
  }
  EXPECT_TRUE(paste());
  EXPECT_TRUE(ect::ElementsOf(document, 0).empty());
  EXPECT_EQ(Undo(), 0u);
  EXPECT_EQ(TempFiles(), tempBefore);

  edit->Terminate();
}

// The whole way through the view's handler stack, as the window sends it:
// the edit tool active, a click selects the square, the first paint
// announces copy, cut and paste, then Copy, an arrow key and Delete.
TEST_F(AnnotEdit, ThroughTheViewsStackCopyMoveAndDelete) {
  ASSERT_EQ(view->SetActiveTool(mlt::Atom("Edit"), nullptr), SOResult::kOk);
  // The tool finds annotations of a page whose content is loaded.
  uint8_t loaded = 0;
  // Asks for the load in each round and takes the page afresh, until the content is there or the
  // polls run out.
  for (int i = 0; i < kLoadPolls && !loaded; ++i) {
    const ZUVI::Page page = PageOf(document, 0);
    ZUVI_READ(PDPageLoadContentAsync)(page.get());
    ZUVI_READ(PDPageIsContentLoaded)(page.get(), &loaded);
    if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  ASSERT_TRUE(loaded);
  // Sends the event through the view, which offers it to the handlers on its stack. Unlike Send,
  // this also lets the view change tools when a click makes a selection.
  const auto dispatch = [&](uint32_t type, uint32_t word, SLPointI at) {
    const BLInputEvent event{type, word, at.x, at.y, 0};
    EXPECT_EQ(view->DispatchEvent(&event), SOResult::kOk);
  };
  const SLPointI square = Device(150, 525);
  // The pointer first moves onto the square, as it would in a window, before the button goes down.
  dispatch(kBLInputPointerMove, 0, square);
  dispatch(kBLInputButtonDown, kBLInputLeftButton, square);
  dispatch(kBLInputButtonUp, kBLInputLeftButton, square);
  ASSERT_TRUE(SelectedObject());
  unsigned operations = 0;
  view->GetAvailableOperations(&operations);
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ect::Canvas canvas(render, 900, 900);
  // Painting is what makes the selection announce its operations, and the queue must run before
  // the view reports them. Without the paint and Pump the check below would come too early.
  view->Draw(canvas.target.get());
  Pump();
  view->GetAvailableOperations(&operations);
  EXPECT_EQ(operations, kAnnotEditOperations) << "announced on the first paint";
  Clipboard().Clear();
  dispatch(kBLInputCommand, mlt::Atom("Copy"), SLPointI{0, 0});
  EXPECT_TRUE(Clipboard().CanPaste(FormatAtom()));
  const unsigned depth = Undo();
  dispatch(kBLInputKeyDown, kKeyRight, SLPointI{0, 0});
  EXPECT_EQ(RectOf(Named(document, 0, L"S")), SL::RectF(110, 550, 210, 500));
  dispatch(kBLInputKeyDown, kKeyDelete, SLPointI{0, 0});
  dispatch(kBLInputKeyUp, kKeyDelete, SLPointI{0, 0});
  EXPECT_FALSE(Named(document, 0, L"S"));
  // The arrow is one step and the deletion another. The key down of delete adds none, since the
  // tool acts on the key up.
  EXPECT_EQ(Undo(), depth + 2);
  EXPECT_FALSE(SelectedObject());
}

// The inserted-objects module's stand-in for the pasted page objects: each
// element but text becomes a test object (text is edited by its blocks, and
// no module makes objects of text elements), and selecting one makes it the
// view's multiple selection, to which the edit tool adds the others.
class PastedObjectFactory : public SOImpl::CppEditCoreObjectFactoryBase<PastedObjectFactory> {
 public:
  explicit PastedObjectFactory(Ptr<BLDocument> document) : document_(std::move(document)) {}
  int32_t CreateEditObject(BLDocument*, unsigned page, _PDEElementRec* element, EditCoreObject** out) {
    // Success with the out-value left alone says that there is no object for this element. An
    // error code here would say that something went wrong.
    if (ect::TypeOf(element) == PDEElementText) return SOResult::kOk;
    *out = ect::TestObject::Make(document_, page, ect::ElementRef(element, false), mlt::Atom("PastedTestType"))
               .Detach();
    return SOResult::kOk;
  }
  int32_t CreateEditObjectByPagePoint(BLDocument*, unsigned, _PDEElementRec*, const SLPointF*, EditCoreObject**) {
    return SOResult::kOk;
  }

 private:
  Ptr<BLDocument> document_;
};

class PastedObjectSelect : public SOImpl::CppBLSelectEditObjectServiceBase<PastedObjectSelect> {
 public:
  explicit PastedObjectSelect(Ptr<BLDocument> document) : document_(std::move(document)) {}
  int32_t SelectObject(BLDocumentView* view, EditCoreObject* object, bool, BLInputHandler** handler, bool* selected) {
    // Wraps the object in a list of one and makes a transformer of it, for page 0, the page these
    // tests paste to. The constructor of Ptr is used and not Attach, because the caller keeps its
    // own reference to the object.
    auto list = boost::make_shared<edit::EditObjects>(edit::EditObjects{Ptr<EditCoreObject>(object)});
    edit::MultiSelectTransformerPtr transformer =
        boost::make_shared<edit::MultiSelectTransformer>(document_, 0, list, Ptr<BLSnapData>());
    // The selection data for "MultiSelect" is the address of the shared pointer to the
    // transformer, the same convention as for "AnnotEdit". The edit tool later finds this
    // transformer and adds the other pasted objects to it.
    view->SetSelectionAndTool(mlt::Atom("MultiSelect"), &transformer, handler);
    *selected = true;
    return SOResult::kOk;
  }
  int32_t ExtractSelectedCompositeEditObjects(BLDocumentView*, EditCoreObject*, BLCompositeEditObject**) {
    return SOResult::kNotPresent;
  }
  int32_t RemoveObjectFromSelection(BLDocumentView*, EditCoreObject*) { return SOResult::kNotPresent; }

 private:
  Ptr<BLDocument> document_;
};

TEST_F(AnnotEdit, PastedPageObjectsGoInAsOneStepWithTheElementsSelected) {
  const auto pickers = SP::GetServiceAs<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  const auto edits = SP::GetServiceAs<EditCoreService>("EditCoreService");
  ASSERT_TRUE(pickers && edits);
  const uint32_t type = mlt::Atom("PastedTestType");
  const auto factory = Ptr<EditCoreObjectFactory>::Attach(
      static_cast<EditCoreObjectFactory*>(PastedObjectFactory::CreateInstance(document).Detach()));
  const auto select = Ptr<BLSelectEditObjectService>::Attach(
      static_cast<BLSelectEditObjectService*>(PastedObjectSelect::CreateInstance(document).Detach()));
  ASSERT_EQ(pickers->RegisterFactory(type, factory.get()), SOResult::kOk);
  ASSERT_EQ(edits->RegisterSelectEditObjectService(type, select.get()), SOResult::kOk);
  auto made = EditInputHandler::CreateInstance();
  const auto edit = Ptr<BLInputHandler>::Attach(static_cast<BLInputHandler*>(made.Detach()));
  ASSERT_EQ(edit->Initialize(view.get(), nullptr), SOResult::kOk);
  view->SetFocusPage(0);
  {
    Clipboard clipboard;
    clipboard.Clear();
    edit::RegisterFormat(clipboard, mlt::Atom(edit::kPDFDataFormat));
    ASSERT_EQ(clipboard.PutData(mlt::Atom(edit::kPDFDataFormat), mlt::PdfOfObjects(PageObjectsPdf())), 0);
  }
  // Held for the whole test because the text blocks are counted on it before the paste, after it
  // and after the undo.
  const ZUVI::Page page = PageOf(document, 0);
  const auto blocks = [&] {
    int32_t n = -1;
    ZUVI_READ(PDPageGetNumTextBlocks)(page.get(), &n);
    return n;
  };
  const int blocksBefore = blocks();
  const unsigned depth = Undo();
  const BLInputEvent paste{kBLInputCommand, mlt::Atom("Paste"), 0, 0, 0};
  bool handled = false;
  EXPECT_EQ(edit->HandleEvent(&paste, &handled), SOResult::kOk);
  EXPECT_TRUE(handled);
  EXPECT_EQ(Undo(), depth + 1) << "the insertions of the elements and the blocks are one step";
  const auto elements = ect::ElementsOf(document, 0);
  // Five elements, the three squares and the text of two lines. The text blocks are counted apart
  // because they go in by an insertion of their own.
  EXPECT_EQ(elements.size(), kPastedElements);
  EXPECT_EQ(blocks(), blocksBefore + kPastedBlocks);
  EXPECT_EQ(Count(document, 0), 4) << "no annotation went in";
  // The squares are the view's selection, in their order; the text, which
  // no module makes objects of, is pasted all the same and left out of it,
  // as are the text blocks.
  BLSelection* raw = nullptr;
  view->GetSelection(&raw);
  const auto selection = Ptr<BLSelection>::Attach(raw);
  ASSERT_TRUE(selection);
  unsigned selected = 0;
  selection->GetType(&selected);
  EXPECT_EQ(selected, mlt::Atom("MultiSelect"));
  const edit::MultiSelectTransformerPtr transformer = edit::TransformerOf(selection.get());
  ASSERT_TRUE(transformer);
  const auto held = transformer->GetObjects();
  ASSERT_EQ(held->size(), kPastedSquares);
  // Pairs the selection with the page elements by position. This works because the squares are
  // drawn before the text, so they are the first three elements of the page.
  for (std::size_t i = 0; i < held->size() && i < elements.size(); ++i)
    EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ect::TestObject::Of((*held)[i])->element(), elements[i].get())) << i;
  SavedRects("pasted-objects");
  // Saved, each pasted line of text is there once.
  std::string text;
  // Reads the text from the saved file because a line inserted both as an element and as a block
  // could look right in memory and still be there twice on the page.
  ASSERT_EQ(mlt::RunTool({"pdftotext", mlt::WorkFolder() + "/annot-edit-pasted-objects.pdf", "-"}, &text), 0) << text;
  for (const std::string word : {"First", "Second"}) {
    const auto first = text.find(word);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(word, first + 1), std::string::npos) << word << " twice: " << text;
  }
  // The selection is dropped before the undo, since it holds objects over the very elements that
  // the undo takes off the page.
  view->ResetSelection();
  document->Undo();
  EXPECT_TRUE(ect::ElementsOf(document, 0).empty());
  EXPECT_EQ(blocks(), blocksBefore);
  edit->Terminate();
  edits->UnregisterSelectEditObjectService(type);
  pickers->UnregisterFactory(type);
}

// Copy puts one type; another program may offer several at once. The
// annotation goes in before page objects, and page objects before a picture:
// one of them, never two.
TEST_F(AnnotEdit, AnnotationDataWinsOverPageObjectsAndPageObjectsOverAPicture) {
  const AnnotW square = Named(document, 0, L"S");
  ASSERT_EQ(service->CopyAnnot(view.get(), 0, square.get()), SOResult::kOk);
  // The envelope is kept in a string because the clipboard is cleared for each case below and the
  // envelope has to be put back beside the other types.
  const std::string envelope = ClipboardBytes();
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  const GBitmapAttrs attrs{40, 20, GPixelFormat_ARGB8p, 72, 72};
  GBitmap* rawBitmap = nullptr;
  render->CreateBitmap(&attrs, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  ASSERT_TRUE(bitmap);
  const uint32_t pdfFormat = mlt::Atom(edit::kPDFDataFormat);
  const uint32_t bitmapFormat = mlt::Atom("Bitmap");
  auto made = EditInputHandler::CreateInstance();
  const auto edit = Ptr<BLInputHandler>::Attach(static_cast<BLInputHandler*>(made.Detach()));
  ASSERT_EQ(edit->Initialize(view.get(), nullptr), SOResult::kOk);
  view->SetFocusPage(0);
  const struct {
    const char* what;
    bool annot;
    int annots;          // annotations on the page after the paste
    std::size_t elements;  // page elements after the paste
  } cases[] = {
      {"annotation, page objects and a picture", true, 5, 0},
      {"page objects and a picture", false, 4, kPastedElements},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // One opening of the clipboard: every put after the clear adds a type.
      Clipboard clipboard;
      ASSERT_EQ(clipboard.Clear(), 0);
      edit::RegisterFormat(clipboard, pdfFormat);
      if (c.annot) {
        ASSERT_EQ(clipboard.PutData(FormatAtom(), envelope), 0);
      }
      ASSERT_EQ(clipboard.PutData(pdfFormat, mlt::PdfOfObjects(PageObjectsPdf())), 0);
      clipboard.PutBitmap(bitmap);
    }
    {
      // Makes sure that the clipboard really offers the types side by side. Otherwise a put that
      // replaced the one before would let the order of preference pass unseen.
      Clipboard clipboard;
      ASSERT_EQ(clipboard.CanPaste(FormatAtom()), c.annot);
      ASSERT_TRUE(clipboard.CanPaste(pdfFormat));
      ASSERT_TRUE(clipboard.CanPaste(bitmapFormat));
    }
    const unsigned depth = Undo();
    const BLInputEvent paste{kBLInputCommand, mlt::Atom("Paste"), 0, 0, 0};
    bool handled = false;
    EXPECT_EQ(CodeOf([&] { return edit->HandleEvent(&paste, &handled); }), SOResult::kOk);
    EXPECT_TRUE(handled);
    // One step alone wouldn't tell which kind went in, so the next two checks count both: five
    // annotations with no elements, or four annotations with five elements.
    EXPECT_EQ(Undo(), depth + 1) << "one kind pasted, as one step";
    EXPECT_EQ(Count(document, 0), c.annots);
    EXPECT_EQ(ect::ElementsOf(document, 0).size(), c.elements);
    // Clears the selection and takes the paste back, so the next case starts from an unchanged
    // page.
    view->ResetSelection();
    document->Undo();
    EXPECT_EQ(Count(document, 0), 4);
    EXPECT_TRUE(ect::ElementsOf(document, 0).empty());
  }
  edit->Terminate();
}

// A page of a few thousand strokes, whose content the loader takes a while
// to read, under a square.
std::string SlowPageAnnotsPdf() {
  std::string content;
  // Each stroke is 18 characters, so the 20000 of them make 360,000 bytes of content. That is
  // meant to be enough for the page to be still unloaded when the first press comes.
  for (int i = 0; i < kSlowPageStrokes; ++i) content += "10 10 m 20 20 l S ";
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Title (Slow) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Annots [5 0 R] >>",
      "<< /Type /Annot /Subtype /Square /NM (S) /Rect [100 500 200 550] /C [1 0 0] >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  });
}

// The edit tool never waits for the page loader: a press on an annotation of
// a page whose content is not loaded finds nothing and asks for the load;
// the same press once the page is loaded selects it.
TEST_F(AnnotEdit, APressOnAPageNotYetLoadedAsksForItAndTheNextFindsTheAnnotation) {
  Load(mlt::WriteFile("annot-edit-slow.pdf", SlowPageAnnotsPdf()));
  const ZUVI::Page page = PageOf(document, 0);
  // Starts at 1, so a query that writes nothing can't pass for a page that isn't loaded.
  uint8_t loaded = 1;
  ZUVI_READ(PDPageIsContentLoaded)(page.get(), &loaded);
  ASSERT_FALSE(loaded) << "a view that was never drawn has not loaded its page";
  auto made = EditInputHandler::CreateInstance();
  const auto edit = Ptr<BLInputHandler>::Attach(static_cast<BLInputHandler*>(made.Detach()));
  ASSERT_EQ(edit->Initialize(view.get(), nullptr), SOResult::kOk);
  const SLPointI onSquare = Device(150, 525);
  // A press and a release at the same point, given straight to the edit tool. The second click
  // repeats the first exactly; the loaded page is the only difference.
  const auto click = [&] {
    for (const uint32_t type : {kBLInputButtonDown, kBLInputButtonUp}) {
      const BLInputEvent event{type, kBLInputLeftButton, onSquare.x, onSquare.y, 0};
      bool handled = false;
      EXPECT_EQ(edit->HandleEvent(&event, &handled), SOResult::kOk);
    }
  };
  click();
  EXPECT_FALSE(SelectedObject()) << "found before the page was loaded";
  // The press asked for the page: it loads without another request.
  for (int i = 0; i < kLoadPolls && !loaded; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    ZUVI_READ(PDPageIsContentLoaded)(page.get(), &loaded);
  }
  ASSERT_TRUE(loaded) << "the press did not ask for the page";
  click();
  const auto selected = SelectedObject();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->GetAnnotSubtype(), mlt::Atom("Square"));
  // Two clicks and a selection change nothing in the document, so there is nothing to undo.
  EXPECT_EQ(Undo(), 0u);
  edit->Terminate();
}

// A square with no colour and a link without a border, neither drawn: what
// the page shows around them is the tool's hover outline alone.
std::string UndrawnAnnotsPdf() {
  // The square has an empty colour and a border of width 0, the link a border of zeros. Grey
  // pixels along their edges can then only come from the hover outline.
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Title (Hover) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Square /NM (S) /Rect [100 500 200 550] /C [] /BS << /W 0 >> >>",
      "<< /Type /Annot /Subtype /Link /NM (L) /Rect [300 500 400 550] /Border [0 0 0] >>",
  });
}

// The edit tool on the view's stack over annotations: hovering one outlines
// it in the hover colour and a press selects it; while markup annotations are
// hidden the square is neither outlined nor selected, the link still is.
TEST_F(AnnotEdit, TheEditToolHoversAndSelectsAnnotationsButNotHiddenMarkup) {
  Load(mlt::WriteFile("annot-edit-hover.pdf", UndrawnAnnotsPdf()));
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  uint8_t loaded = 0;
  for (int i = 0; i < kLoadPolls && !loaded; ++i) {
    const ZUVI::Page page = PageOf(document, 0);
    ZUVI_READ(PDPageLoadContentAsync)(page.get());
    ZUVI_READ(PDPageIsContentLoaded)(page.get(), &loaded);
    if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  ASSERT_TRUE(loaded);
  const auto dispatch = [&](uint32_t type, uint32_t word, SLPointI at) {
    const BLInputEvent event{type, word, at.x, at.y, 0};
    EXPECT_EQ(view->DispatchEvent(&event), SOResult::kOk);
  };
  const SL::RectF square(100, 550, 200, 500), link(300, 550, 400, 500);
  // Whether most of the rectangle's top edge shows the hover outline.
  const auto outlined = [&](const SL::RectF& r) {
    // Paints the whole view to a new bitmap each time, so nothing of an earlier outline is left in
    // it.
    ect::Canvas canvas(render, 900, 900);
    view->Draw(canvas.target.get());
    Pump();
    const SLPointI left = Device(r.x1, r.y1), right = Device(r.x2, r.y1);
    int hits = 0;
    // Leaves out 2 px at each end and accepts the colour one row above or below, since the edge
    // may be rounded to a neighbouring row.
    for (int x = left.x + 2; x < right.x - 2; ++x) {
      bool hit = false;
      for (int dy = -1; dy <= 1; ++dy) hit |= ect::Tinted(canvas.Pixel(x, left.y + dy), ect::OverWhite(0x3F000000u));
      hits += hit ? 1 : 0;
    }
    // The edge is 100 px long, so 96 columns are looked at and more than 96 × 4 / 5 = 76 must
    // match. A few blended pixels don't fail the test, while an outline that only crosses the edge
    // doesn't pass.
    return hits > (right.x - left.x - 4) * 4 / 5;
  };
  const auto selectedSubtype = [&] {
    const auto selected = SelectedObject();
    return selected ? selected->GetAnnotSubtype() : 0u;
  };
  constexpr unsigned kMarkupHidden = 1;
  const SLPointI blank = Device(300, 300), onSquare = Device(150, 525), onLink = Device(350, 525);
  const struct {
    const char* what;
    unsigned state;
    SLPointI at;
    bool squareOutlined, linkOutlined;
    const char* selects;  // the subtype a press there selects, or none
  } cases[] = {
      {"on the square", 0, onSquare, true, false, "Square"},
      {"on the link", 0, onLink, false, true, "Link"},
      {"on nothing", 0, blank, false, false, nullptr},
      {"on the square, markup hidden", kMarkupHidden, onSquare, false, false, nullptr},
      {"on the link, markup hidden", kMarkupHidden, onLink, false, true, "Link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A press in the case before leaves a selection with a tool of its own, so both are put back
    // before the next hover.
    view->ResetSelection();
    ASSERT_EQ(view->SetActiveTool(mlt::Atom("Edit"), nullptr), SOResult::kOk);
    // The first argument gives the state bits to set and the second those to clear. For a case
    // with markup hidden that is 1 and 0, otherwise 0 and 1, so no case inherits the state of the
    // one before.
    view->SetViewState(c.state, kMarkupHidden & ~c.state);
    // Moves to an empty spot first, so the hover of the case before ends and the next move really
    // enters the annotation.
    dispatch(kBLInputPointerMove, 0, blank);
    dispatch(kBLInputPointerMove, 0, c.at);
    EXPECT_EQ(outlined(square), c.squareOutlined);
    EXPECT_EQ(outlined(link), c.linkOutlined);
    dispatch(kBLInputButtonDown, kBLInputLeftButton, c.at);
    dispatch(kBLInputButtonUp, kBLInputLeftButton, c.at);
    EXPECT_EQ(selectedSubtype(), c.selects ? mlt::Atom(c.selects) : 0u);
  }
  // Shows the markup again before the fixture is taken down.
  view->SetViewState(0, kMarkupHidden);
}

// The paste's temporary file: each one made afresh under a name of its own,
// even for the same owner, readable by the user alone, and gone with its
// owner.
TEST(PasteTempFile, EachIsNewAndTheUsersAlone) {
  boost::filesystem::path first, second;
  {
    // Two files for the same owner and with the same arguments, alive together, so the names can't
    // be told apart by the arguments; something else has to make them differ.
    const edit::UniqueTempFile a(1, true, "test"), b(1, true, "test");
    ASSERT_FALSE(a.path().empty());
    ASSERT_FALSE(b.path().empty());
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(boost::filesystem::is_regular_file(a.path()));
    EXPECT_TRUE(boost::filesystem::is_regular_file(b.path()));
    const auto mode = boost::filesystem::status(a.path()).permissions();
    // Exactly read and write for the owner, mode 0600. The comparison is with all permission bits,
    // so a right for the group or others fails it as surely as a missing one.
    EXPECT_EQ(mode & boost::filesystem::all_all, boost::filesystem::owner_read | boost::filesystem::owner_write);
    // The paths are copied out because the two objects delete their files at the end of the block,
    // and the check for that comes after it.
    first = a.path();
    second = b.path();
  }
  EXPECT_FALSE(boost::filesystem::exists(first));
  EXPECT_FALSE(boost::filesystem::exists(second));
}

// ------------------------------------------------------------ picture paste

// The picture module's stand-in: any pasted element becomes a test object.
class PictureFactory : public SOImpl::CppEditCoreObjectFactoryBase<PictureFactory> {
 public:
  explicit PictureFactory(Ptr<BLDocument> document) : document_(std::move(document)) {}
  int32_t CreateEditObject(BLDocument*, unsigned page, _PDEElementRec* element, EditCoreObject** out) {
    *out = ect::TestObject::Make(document_, page, ect::ElementRef(element, false), mlt::Atom("PictureTestType"))
               .Detach();
    return SOResult::kOk;
  }
  // Success without an object: nothing is found by a page point, as these tests don't pick
  // pictures by clicking.
  int32_t CreateEditObjectByPagePoint(BLDocument*, unsigned, _PDEElementRec*, const SLPointF*, EditCoreObject**) {
    return SOResult::kOk;
  }

 private:
  Ptr<BLDocument> document_;
};

TEST_F(AnnotEdit, PicturesArePastedUprightFittedAndCentred) {
  // Page 0 612 × 792, page 1 200 × 800, page 2 612 × 792 turned 90°.
  const std::string pictures = mlt::WriteFile("annot-edit-pictures.pdf", mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
      "<< /Title (Pictures) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 800] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>",
  }));
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  const auto pickers = SP::GetServiceAs<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  ASSERT_TRUE(render && pickers);
  // At 72 dpi a pixel is a point. 1224 × 1584 is twice the page, so both sides are halved. 300 ×
  // 100 on a page 200 wide is scaled by 200 / 300, which makes the height 66.7. On the page turned
  // by 90° the width and height change places in page space, so the picture appears upright to the
  // reader.
  const struct {
    const char* what;
    unsigned page;
    int w, h;  // pixels at 72 dpi: points
    SLSizeI viewSize;
    float boxW, boxH;
    bool centredOnPage;  // else on the page point under the view's top-left pixel
  } cases[] = {
      {"smaller than the page, upright", 0, 100, 50, {900, 900}, 100, 50, true},
      {"twice the page box: halved", 0, 1224, 1584, {900, 900}, 612, 792, true},
      {"300 × 100 on a 200 × 800 page: two thirds", 1, 300, 100, {900, 900}, 200, 200.0f / 3, false},
      {"a turned page: turned with it", 2, 300, 100, {900, 900}, 100, 300, false},
      {"the page scrolled out of view", 1, 100, 50, {300, 200}, 100, 50, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load(pictures, c.viewSize);
    // Made for each case because the factory holds the document, and Load has just replaced it.
    const auto factory = Ptr<EditCoreObjectFactory>::Attach(
        static_cast<EditCoreObjectFactory*>(PictureFactory::CreateInstance(document).Detach()));
    ASSERT_EQ(pickers->RegisterFactory(mlt::Atom("PictureTestType"), factory.get()), SOResult::kOk);
    view->SetFocusPage(c.page);
    const GBitmapAttrs attrs{c.w, c.h, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* rawBitmap = nullptr;
    render->CreateBitmap(&attrs, &rawBitmap);
    const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
    auto made = EditInputHandler::CreateInstance();
    const auto edit = Ptr<BLInputHandler>::Attach(static_cast<BLInputHandler*>(made.Detach()));
    ASSERT_EQ(edit->Initialize(view.get(), nullptr), SOResult::kOk);
    const unsigned depth = Undo();
    // Calls the tool's own method, without the clipboard, so the picture's size and resolution are
    // exactly the ones given above. The downcast holds because the handler was created as an
    // EditInputHandler a few lines earlier.
    const auto object = static_cast<EditInputHandler*>(edit.get())->PasteBitmap(bitmap);
    ASSERT_TRUE(object);
    EXPECT_EQ(Undo(), depth + 1);
    const auto elements = ect::ElementsOf(document, c.page);
    ASSERT_EQ(elements.size(), 1u);
    const SL::RectF box = ect::BoxOf(elements[0].get());
    EXPECT_NEAR(box.Right() - box.Left(), c.boxW, 0.01f);
    EXPECT_NEAR(box.Top() - box.Bottom(), c.boxH, 0.01f);
    const SL::PointF centre((box.Left() + box.Right()) / 2, (box.Bottom() + box.Top()) / 2);
    SLPointF expected{0, 0};
    if (c.centredOnPage) {
      // The whole page is in view: its middle, to the pixel.
      const SL::RectF page = PageOf(document, c.page).GetPageBox();
      expected = SLPointF{(page.Left() + page.Right()) / 2, (page.Bottom() + page.Top()) / 2};
    } else if (std::string(c.what) == "the page scrolled out of view") {
      const SLPointI corner{0, 0};
      // With the page out of view the picture is centred on the page point that the view's
      // top-left pixel maps to. The small view of 300 × 200 is what puts page 1 below the window.
      view->MapPointToPage(c.page, &corner, &expected);
    }
    if (c.centredOnPage || std::string(c.what) == "the page scrolled out of view") {
      // The centre goes through whole pixels on its way from view to page, so a difference of up
      // to one and a half units is allowed. The two cases that are neither centred nor out of view
      // are checked for size alone.
      EXPECT_NEAR(centre.x, expected.x, 1.5f);
      EXPECT_NEAR(centre.y, expected.y, 1.5f);
    }
    edit->Terminate();
    // The next case registers a new factory under the same name, so this one is taken out before
    // its document is replaced.
    pickers->UnregisterFactory(mlt::Atom("PictureTestType"));
  }
}

}  // namespace
