// Stamps placed and edited: the stamp tool and the creation behind it with
// stamps of the library (in a copy of the stage that has the business
// stamps beside the program), the shared edit object and its rotate
// command through the document's command stack, and the edit tool and
// selection that the annotation edit service installs for a stamp on a real
// document view. Saved files are read back with qpdf and pikepdf.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ReviewTestSupport.h"
#include "StampAnnotEditInputHandler.h"
#include "StampAnnotEditObject.h"
#include "StampAnnotEditSelection.h"
#include "ZUVI/Page.h"
#include "bl/AnnotEditService.h"
#include "bl/AnnotService.h"
#include "commands-manager/CommandsStack.h"
#include "graphics/internal/RenderService.h"
#include "main-queue/MainQueue.h"

namespace {

namespace fs = std::filesystem;
using rvt::Atom;
using rvt::Ptr;
using AnnotW = review::StampAnnotHandle;
using FormW = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

// One view pixel per page unit: 100 % shows 96 pixels per 72 units.
constexpr float kUnitZoom = 0.75f;
constexpr uint32_t kKeyForwardDelete = 117;
constexpr uint32_t kKeyRight = 124;
constexpr uint32_t kApproved = 0;  // the first business stamp
// Set in the environment of the child process that InStageCopy starts. Finding it there is what
// stops the child from making another copy.
constexpr const char* kCopyMark = "ORLO_STAMP_EDIT_STAGE_COPY";
constexpr float kHalfPi = static_cast<float>(M_PI / 2);
constexpr float kDegree = static_cast<float>(M_PI / 180);

// The content paints 100 × 40 whatever the box is, and the box clips it. /Length is taken from the
// content string, so the drawing can be edited without counting bytes by hand.
std::string StampForm(const char* name, const char* box) {
  const std::string content = "0 0 1 rg 0 0 100 40 re f";
  return std::string("<< /Type /XObject /Subtype /Form /BBox ") + box + " /Length " + std::to_string(content.size()) +
         " >>\nstream\n" + content + "\nendstream" + (name ? "" : "");
}

// Page 0: a stamp "S" of 100 × 40 with a form of the same box, a stamp
// without appearance, a square; page 1, turned by 90, a stamp "R".
std::string StampsPdf() {
  // The references follow the order of this list, counted from 1: the first page is entry 4, stamp
  // "S" entry 5 and its form entry 6. An entry put in the middle shifts the numbers after it, and
  // the references have to follow.
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 9 0 R] /Count 2 >>",
      "<< /Title (Stamps) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 7 0 R 8 0 R] >>",
      "<< /Type /Annot /Subtype /Stamp /NM (S) /Rect [100 400 200 440] /AP << /N 6 0 R >> >>",
      StampForm("S", "[0 0 100 40]"),
      "<< /Type /Annot /Subtype /Stamp /NM (bare) /Rect [300 300 350 350] >>",
      "<< /Type /Annot /Subtype /Square /NM (sq) /Rect [400 100 450 150] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Annots [10 0 R] >>",
      "<< /Type /Annot /Subtype /Stamp /NM (R) /Rect [100 400 200 440] /AP << /N 11 0 R >> >>",
      StampForm("R", "[0 0 100 40]"),
  });
}

// Page 0: a stamp "thin" 0.001 wide and a stamp "img" whose appearance is
// an image; page 1, with a crop box without area, a stamp "E"; page 2 a
// stamp "last".
std::string OddStampsPdf() {
  // Numbered by position like the list above. The stamps "E" and "last" have the same rectangle on
  // neighbouring pages, which the page deletion test relies on.
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 8 0 R 11 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Stamp /NM (thin) /Rect [100 400 100.001 440] /AP << /N 5 0 R >> >>",
      StampForm("thin", "[0 0 0.001 40]"),
      "<< /Type /Annot /Subtype /Stamp /NM (img) /Rect [300 400 400 440] /AP << /N 7 0 R >> >>",
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Filter /ASCIIHexDecode /Length 7 >>\nstream\nFF0000>\nendstream",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [0 0 0 0] /Annots [9 0 R] >>",
      "<< /Type /Annot /Subtype /Stamp /NM (E) /Rect [100 400 200 440] /AP << /N 10 0 R >> >>",
      StampForm("E", "[0 0 100 40]"),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [12 0 R] >>",
      "<< /Type /Annot /Subtype /Stamp /NM (last) /Rect [100 400 200 440] /AP << /N 13 0 R >> >>",
      StampForm("last", "[0 0 100 40]"),
  });
}

ZUVI::Page PageOf(const Ptr<BLDocument>& document, unsigned index) {
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

// Starts at -1, so a read that fails without writing is not taken for a page with no annotations.
int Count(const Ptr<BLDocument>& document, unsigned page) {
  int32_t n = -1;
  ZUVI_DOC(PDPageGetNumAnnots)(PageOf(document, page).get(), &n);
  return n;
}

// The page's annotation named `name`, or the last Stamp when it is empty.
AnnotW Find(const Ptr<BLDocument>& document, unsigned page, const std::wstring& name) {
  // Held for the whole search, while Count opens the page again for itself on each turn of the
  // loop.
  const ZUVI::Page held = PageOf(document, page);
  AnnotW found;
  for (int i = 0; i < Count(document, page); ++i) {
    _PDAnnotRec* raw = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(held.get(), i, &raw);
    AnnotW annot(raw, true);
    // Without a name the loop runs to the end and lets later stamps replace earlier ones. That is
    // how the placing tests pick up the stamp they have just added, which has no name they could
    // know.
    if (name.empty()) {
      uint32_t subtype = SL::kNoAtom;
      ZUVI_DOC(PDAnnotGetSubtype)(annot.get(), &subtype);
      if (subtype == Atom("Stamp")) found = annot;
      continue;
    }
    wchar_t buffer[64] = {};
    uint32_t length = 0;
    // One character less than the buffer holds is offered, which leaves room for the terminating
    // zero.
    if (ZUVI_DOC(PDAnnotGetName)(annot.get(), buffer, 63, &length) == PDResultOK && std::wstring(buffer) == name)
      return annot;
  }
  // An empty handle when nothing matched. Callers either assert on it or look for annotations they
  // know to be in the file.
  return found;
}

SL::RectF RectOf(const AnnotW& annot) {
  SLRectF r{0, 0, 0, 0};
  ZUVI_DOC(PDAnnotGetRect)(annot.get(), &r);
  return SL::RectF(r);
}
// An annotation without an appearance form, such as "bare", gives the default matrix, so this
// result alone does not tell that a form exists.
SL::Matrix MatrixOf(const AnnotW& annot) {
  _PDEXObjectRec* raw = nullptr;
  ZUVI_READ(PDAnnotGetAppearance)(annot.get(), 0, 0xFFFFFFFFu, &raw);
  const FormW form(raw, true);
  SLMatrix m = SL::Matrix();
  if (form) ZUVI_READ(PDEFormXObjectGetMatrix)(form.get(), &m);
  return SL::Matrix(m);
}
bool Modified(const Ptr<BLDocument>& document, unsigned page) {
  uint8_t flag = 0;
  ZUVI_DOC(PDPageIsModified)(PageOf(document, page).get(), &flag);
  return flag != 0;
}
// Gives 0 when the document has no command stack. Tests compare the depth before and after an
// edit: one more means one undoable step, and no change means that no command was recorded.
unsigned UndoDepth(const Ptr<BLDocument>& document) {
  CommandsStack* raw = nullptr;
  document->GetCommandStack(&raw);
  const auto stack = Ptr<CommandsStack>::Attach(raw);
  unsigned undo = 0, redo = 0;
  if (stack) stack->GetStackSize(&undo, &redo);
  return undo;
}
// The zeroed buffer makes a stamp without a subject read as an empty string.
std::wstring SubjectOf(const AnnotW& annot) {
  wchar_t buffer[128] = {};
  uint32_t length = 0;
  ZUVI_DOC(PDMarkupAnnotGetSubject)(annot.get(), buffer, 127, &length);
  return buffer;
}

// A rectangle a reader can draw: numbers, with width and height.
void ExpectDrawable(const SL::RectF& r, const char* what) {
  EXPECT_TRUE(std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2)) << what;
  EXPECT_NE(r.x1, r.x2) << what;
  EXPECT_NE(r.y1, r.y2) << what;
}
// A matrix of finite numbers can still squash the stamp to a line, so it must have an inverse as
// well.
void ExpectFinite(const SL::Matrix& m, const char* what) {
  EXPECT_TRUE(std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
              std::isfinite(m.h) && std::isfinite(m.v))
      << what;
  EXPECT_TRUE(m.Invert(nullptr)) << what;
}

// The default tolerance suits edits made with exact page coordinates. Tests that use the pointer
// pass 0.6, because pointer positions are whole pixels and one pixel is one page unit at the zoom
// used here.
void ExpectRect(const SL::RectF& got, const SL::RectF& want, const char* what, float tolerance = 0.01f) {
  EXPECT_NEAR(got.Left(), want.Left(), tolerance) << what;
  EXPECT_NEAR(got.Right(), want.Right(), tolerance) << what;
  EXPECT_NEAR(got.Top(), want.Top(), tolerance) << what;
  EXPECT_NEAR(got.Bottom(), want.Bottom(), tolerance) << what;
}

// Repeats until a pass runs nothing, so work queued by other queued work is done too before a test
// goes on.
void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

// The tool ends its output with a newline, which has to go before the name can be compared with a
// stamp's author.
std::string Login() {
  std::string out;
  mlt::RunTool({"id", "-un"}, &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Error output is merged in and the exit status is dropped, so a caller judges the run by its
// text. If the command cannot be started the text is empty.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// A test first calls Load, which fills document and view, and then Select, which fills tool and
// object. Send, Drag and Finished use the tool without checking it, so they need a Select that
// succeeded.
class StampEdit : public ::testing::Test {
 protected:
  // The review library is initialised before the edit service is looked up. A failed ASSERT here
  // skips the test body, but TearDown still runs with whatever was set so far.
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    init = rvt::InitReview();
    ASSERT_TRUE(init);
    ASSERT_EQ(rvt::Code([&] { return init->Init(); }), 0);
    service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
    ASSERT_TRUE(service);
    path = mlt::WriteFile("stamps.pdf", StampsPdf());
  }
  void TearDown() override {
    // The document, view and tool are let go while the library is still initialised. DeInit comes
    // after them.
    Unload();
    // init is still empty if SetUp stopped early.
    if (init) rvt::Code([&] { return init->DeInit(); });
    init.reset();
    rvt::UnregisterInitReview();
  }
  // Goes from the users to what they use: the tool and edit object first, then the view's
  // selection, the view and the document, and at last viewed, which supplied both. Load calls it
  // too, so a test may load several files in turn.
  void Unload() {
    tool.reset();
    object.reset();
    if (view) view->ResetSelection();
    view.reset();
    document.reset();
    viewed.reset();
  }

  // In the stage copy this runs the test; in the stage it runs the copy,
  // which has the business stamps beside the program, and checks it.
  bool InStageCopy() {
    // The child process ends up here and goes on to run the real test body.
    if (std::getenv(kCopyMark)) return true;
    const std::string stage = ORLO_STAGE_DIR;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = std::string(info->test_suite_name()) + "." + info->name();
    // The process id in the folder name keeps runs that happen at the same time apart.
    const fs::path root = fs::temp_directory_path() / ("orlo-stamp-edit-stage-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "tests" / "resources");
    // Copies the running test program itself. It has to be a real copy, not a link, for the new
    // folder to count as the place where the program lies.
    fs::copy_file("/proc/self/exe", root / "tests" / "review-stamp-tests");
    // These folders are only read, so links are enough, and one that the stage does not have is
    // left out.
    for (const char* shared : {"Frameworks", "Resources", "PlugIns"})
      if (fs::exists(fs::path(stage) / shared)) fs::create_directory_symlink(fs::path(stage) / shared, root / shared);
    fs::create_directory_symlink(fs::path(stage) / "bin" / "resources" / "BusinessStamp",
                                 root / "tests" / "resources" / "BusinessStamp");
    // The filter names just the current test, so the child does not run the rest of the suite.
    const std::string out = Shell("env " + std::string(kCopyMark) + "=1 " +
                                  (root / "tests" / "review-stamp-tests").string() + " --gtest_filter=" + test);
    // The summary must count one test. A child that crashed, failed or matched no test prints
    // something else, and its whole output then becomes the failure message.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    fs::remove_all(root);
    // Tells the caller to return at once, since its body has already run in the child.
    return false;
  }

  void Load(const std::string& file) {
    Unload();
    // The window is 900 × 900 pixels, so at unit zoom a page of 612 × 792 fits into it whole.
    viewed = std::make_unique<rvt::Viewed>(file, SLSizeI{900, 900});
    ASSERT_TRUE(viewed->ok());
    document = viewed->document;
    view = viewed->view;
    view->ZoomTo(kBLZoomCustom, kUnitZoom, nullptr);
    // Work queued by opening and zooming is run before a test asks where a page point lies in the
    // view.
    Pump();
  }
  // ASSERT leaves only this helper, so after a failure the test goes on with whatever tool and
  // object it had before.
  void Select(const std::wstring& name, unsigned page = 0) {
    const AnnotW annot = Find(document, page, name);
    ASSERT_TRUE(annot);
    BLInputHandler* raw = nullptr;
    ASSERT_EQ(service->Select(view.get(), page, annot.get(), false, &raw), SOResult::kOk);
    tool = Ptr<BLInputHandler>::Attach(raw);
    ASSERT_TRUE(tool);
    BLSelection* rawSelection = nullptr;
    view->GetSelection(&rawSelection);
    const auto selection = Ptr<BLSelection>::Attach(rawSelection);
    ASSERT_TRUE(selection);
    void* data = nullptr;
    selection->GetSelectionData(&data);
    ASSERT_TRUE(data);
    // The selection's data is a pointer to its shared edit object, and the copy made here shares
    // that object. A test can therefore watch an operation while the tool drives it, or set one up
    // and have the selection draw it.
    object = *static_cast<review::StampAnnotEditObjectPtr*>(data);
  }
  // The result code is checked here and the consumed flag returned, because an event that is not
  // consumed is still a success. Keys and commands have no place and use the default point.
  bool Send(uint32_t type, uint32_t word, SLPointI at = {0, 0}, uint32_t flags = 0) {
    const BLInputEvent event{type, word, at.x, at.y, flags};
    bool handled = false;
    EXPECT_EQ(tool->HandleEvent(&event, &handled), SOResult::kOk);
    return handled;
  }
  // Moves through the midpoint, so the tool sees a drag under way before it reaches its end. The
  // press and release must be consumed, whereas the moves may go either way.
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
  // Goes from page units, where y grows upwards, to view pixels, where y grows downwards.
  SLPointI Device(float x, float y, unsigned page = 0) { return viewed->ToView(page, SLPointF{x, y}); }

  Ptr<InitService> init;
  Ptr<BLAnnotEditService> service;
  std::string path;
  std::unique_ptr<rvt::Viewed> viewed;
  Ptr<BLDocument> document;
  Ptr<BLDocumentView> view;
  Ptr<BLInputHandler> tool;
  review::StampAnnotEditObjectPtr object;
};

// ---------------------------------------------------------------- the edit object

TEST_F(StampEdit, AnOperationRectangleOffThePageComesBackToTheCropBox) {
  Load(path);
  review::StampAnnotEditObject stamp(document, 0, Find(document, 0, L"S"), nullptr);
  struct Case {
    const char* what;
    SL::RectF given, stored;
  };
  // A rectangle wholly outside, or merely touching the edge from outside, is shifted back by the
  // shortest way and keeps its size. For example 700 to 800 moves by -188 to 512 to 612, and 900
  // to 800 moves by -108 to 792 to 692. One that overlaps the page is stored as given, even with
  // its bottom above its top.
  const Case cases[] = {
      {"wholly left", {-300, 500, -100, 400}, {0, 500, 200, 400}},
      {"touching the left edge from outside", {-200, 500, 0, 400}, {0, 500, 200, 400}},
      {"wholly above", {100, 900, 300, 800}, {100, 792, 300, 692}},
      {"wholly right", {700, 500, 800, 400}, {512, 500, 612, 400}},
      {"wholly below", {100, -50, 200, -100}, {100, 50, 200, 0}},
      {"partly on the page", {-50, 500, 150, 400}, {-50, 500, 150, 400}},
      {"bottom above top, overlapping", {100, 400, 200, 500}, {100, 400, 200, 500}},
  };
  for (const Case& c : cases) {
    stamp.SetOperationRect(c.given);
    const SL::RectF got = stamp.GetOperationRect();
    EXPECT_EQ(got.x1, c.stored.x1) << c.what;
    EXPECT_EQ(got.y1, c.stored.y1) << c.what;
    EXPECT_EQ(got.x2, c.stored.x2) << c.what;
    EXPECT_EQ(got.y2, c.stored.y2) << c.what;
  }
  // The unordered rectangle goes to the document ordered.
  const unsigned depth = UndoDepth(document);
  stamp.SetOperation(review::kTransformMove);
  stamp.SetOperationRect(SL::RectF(110, 400, 210, 440));
  stamp.EndOperation();
  EXPECT_EQ(UndoDepth(document), depth + 1);
  ExpectRect(RectOf(Find(document, 0, L"S")), SL::RectF(110, 440, 210, 400), "moved");
  // After the operation the rectangle is ordered, with y1 on top, although it was given the other
  // way round.
  EXPECT_GE(stamp.GetOperationRect().y1, stamp.GetOperationRect().y2);
  const SL::RectF r = stamp.GetRect();
  // The corners themselves belong to the stamp, and half a unit beyond the right edge no longer
  // does.
  EXPECT_TRUE(stamp.HitTest(SL::PointF(r.x1, r.y1)) && stamp.HitTest(SL::PointF(r.x2, r.y2)));
  EXPECT_FALSE(stamp.HitTest(SL::PointF(r.Right() + 0.5f, r.Top())));
}

TEST_F(StampEdit, EndingAnOperationThatChangesNothingRunsNoCommand) {
  Load(path);
  const AnnotW s = Find(document, 0, L"S");
  review::StampAnnotEditObject stamp(document, 0, s, nullptr);
  const unsigned depth = UndoDepth(document);
  stamp.SetOperation(review::kTransformMove);
  // The operation is started and ended with the rectangle the stamp already has, as happens after
  // a press and release without a move.
  stamp.SetOperationRect(stamp.GetRect());
  stamp.EndOperation();
  EXPECT_EQ(stamp.GetOperation(), review::kTransformNone);
  stamp.SetOperation(review::kTransformRotate);
  stamp.SetOperationRotate(0.0f);
  stamp.EndOperation();
  EXPECT_EQ(UndoDepth(document), depth);
  // A zero-width rectangle is not written.
  stamp.SetOperation(review::kTransformScale);
  // x1 and x2 are both 150. Written to the file, this rectangle would leave a stamp that cannot be
  // drawn, so the operation is dropped without a command.
  stamp.SetOperationRect(SL::RectF(150, 440, 150, 400));
  stamp.EndOperation();
  EXPECT_EQ(UndoDepth(document), depth);
  EXPECT_FALSE(Modified(document, 0));
  // A non-zero angle runs the command and reads the new rectangle back.
  stamp.SetOperation(review::kTransformRotate);
  stamp.SetOperationRotate(kHalfPi);
  stamp.EndOperation();
  EXPECT_EQ(UndoDepth(document), depth + 1);
  // The angle goes back to 0 and the rectangle is read from the document again, so the next
  // operation starts from what was really written. An angle left standing would be applied twice.
  EXPECT_EQ(stamp.GetOperationRotate(), 0.0f);
  EXPECT_EQ(stamp.GetOperationRect(), RectOf(s));

  // The lambda would return 0 by itself, so the failure code can only come from the constructor
  // throwing.
  EXPECT_EQ(rvt::Code([&] { review::StampAnnotEditObject(document, 0, Find(document, 0, L"sq"), nullptr); return 0; }),
            SOResult::kFailed)
      << "a square is no stamp";
}

// ---------------------------------------------------------------- the rotate command

TEST_F(StampEdit, RotatingAQuarterTurnsTheBoxAboutItsCentreAndUndoRestoresItExactly) {
  Load(path);
  const AnnotW s = Find(document, 0, L"S");
  std::vector<SL::RectF> reported;
  // Declared after the list it fills, so it is destroyed first and the callback cannot reach a
  // list that is gone.
  SOEvent::Subscriptions subs;
  subs += document->SubscribeEvent_OnPageContentChanged([&](unsigned, const SLRectF* rects, unsigned long n) {
    for (unsigned long i = 0; i < n; ++i) reported.push_back(SL::RectF(rects[i]));
  });
  const SL::RectF before = RectOf(s);
  const SL::Matrix matrixBefore = MatrixOf(s);
  ASSERT_FALSE(Modified(document, 0));
  StampAnnotRotateParams params{document.get(), 0, s.get(), kHalfPi};
  ASSERT_EQ(rvt::Code([&] { return document->Do(Atom("StampAnnot_Rotate"), &params, nullptr); }), 0);
  const SL::RectF turned = RectOf(s);
  ExpectRect(turned, SL::RectF(130, 470, 170, 370), "40 × 100 about (150, 420)");
  const SL::Matrix m = MatrixOf(s);
  // A quarter turn about the form box's centre (50, 20).
  EXPECT_NEAR(m.a, 0, 1e-5);
  EXPECT_NEAR(m.b, 1, 1e-5);
  EXPECT_NEAR(m.c, -1, 1e-5);
  EXPECT_NEAR(m.d, 0, 1e-5);
  // Turning the form a quarter sends (x, y) to (h - y, v + x). The centre (50, 20) has to stay in
  // place: h - 20 = 50 gives 70, and v + 50 = 20 gives -30.
  EXPECT_NEAR(m.h, 70, 1e-4);
  EXPECT_NEAR(m.v, -30, 1e-4);
  EXPECT_TRUE(Modified(document, 0));
  // Both the old and the new box are reported, because the view has to repaint the place the stamp
  // has left as well as the one it now covers.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], before);
  EXPECT_EQ(reported[1], turned);

  ASSERT_EQ(rvt::Code([&] { return document->Undo(); }), 0);
  const SL::RectF undone = RectOf(s);
  const SL::Matrix matrixUndone = MatrixOf(s);
  // Comparing bytes shows that undo puts the stored values back. Turning by the opposite angle
  // would leave small rounding errors.
  EXPECT_EQ(std::memcmp(&undone, &before, sizeof undone), 0) << "bit for bit";
  EXPECT_EQ(std::memcmp(&matrixUndone, &matrixBefore, sizeof matrixUndone), 0);
  // The list is not cleared between steps, so the two boxes of the undo are entries 2 and 3, again
  // with the abandoned one first.
  ASSERT_EQ(reported.size(), 4u);
  EXPECT_EQ(reported[2], turned);
  EXPECT_EQ(reported[3], before);
  ASSERT_EQ(rvt::Code([&] { return document->Redo(); }), 0);
  EXPECT_EQ(RectOf(s), turned);

  // A second quarter turn starts from the first: half a turn in all.
  ASSERT_EQ(rvt::Code([&] { return document->Do(Atom("StampAnnot_Rotate"), &params, nullptr); }), 0);
  // The outer box looks the same after half a turn as after none, so the matrix is checked as
  // well: its first entry must have become -1.
  ExpectRect(RectOf(s), before, "half a turn covers the old box", 1e-3f);
  EXPECT_NEAR(MatrixOf(s).a, -1, 1e-5);

  const std::string saved = rvt::SaveCopy(document, "stamps-turned.pdf");
  ASSERT_FALSE(saved.empty());
  std::string out;
  // Reads the matrix with another library, so the result does not depend on the code that wrote
  // it. Half a turn about (50, 20) sends (x, y) to (100 - x, 40 - y), hence the last two numbers.
  // Adding 0.0 turns a negative zero into a plain one, which would print differently.
  ASSERT_EQ(mlt::RunTool({"/usr/bin/python3", "-c",
                          "import pikepdf,sys\n"
                          "p=pikepdf.open(sys.argv[1])\n"
                          "a=[a for a in p.pages[0].Annots if a.get('/NM')=='S'][0]\n"
                          "print(' '.join('%.1f'%(float(v)+0.0) for v in a.AP.N.Matrix))",
                          saved},
                         &out),
            0)
      << out;
  EXPECT_EQ(out, "-1.0 0.0 0.0 -1.0 100.0 40.0\n");
}

// A stamp turned a quarter and then dragged wholly off the page comes back
// onto the crop box at its turned size, still turned, in one step.
TEST_F(StampEdit, ATurnedStampDraggedOffThePageComesBackTurned) {
  Load(path);
  const AnnotW s = Find(document, 0, L"S");
  // The turn runs before the edit object is made, so the object starts from the turned box of 40 ×
  // 100.
  StampAnnotRotateParams params{document.get(), 0, s.get(), kHalfPi};
  ASSERT_EQ(rvt::Code([&] { return document->Do(Atom("StampAnnot_Rotate"), &params, nullptr); }), 0);
  const SL::RectF turned = RectOf(s);
  const SL::Matrix matrix = MatrixOf(s);
  review::StampAnnotEditObject stamp(document, 0, s, nullptr);
  const unsigned depth = UndoDepth(document);
  stamp.SetOperation(review::kTransformMove);
  // Its turned box, 40 wide and 100 high, moved 1,000 units left of the page.
  stamp.SetOperationRect(SL::RectF(turned.x1 - 1000, turned.y1, turned.x2 - 1000, turned.y2));
  stamp.EndOperation();
  EXPECT_EQ(UndoDepth(document), depth + 1);
  // The box was sent to -870 to -830 and comes back as 0 to 40, with its height on the page
  // unchanged. The return is part of the same move, so one undo takes it all back.
  ExpectRect(RectOf(s), SL::RectF(0, turned.y1, turned.x2 - turned.x1, turned.y2), "on the page's left edge");
  const SL::Matrix moved = MatrixOf(s);
  EXPECT_TRUE(std::isfinite(moved.a) && std::isfinite(moved.b) && std::isfinite(moved.c) && std::isfinite(moved.d) &&
              std::isfinite(moved.h) && std::isfinite(moved.v));
  // Moving must leave the turn in the matrix alone.
  EXPECT_NEAR(moved.a, matrix.a, 1e-5);
  EXPECT_NEAR(moved.b, matrix.b, 1e-5);
  ASSERT_EQ(rvt::Code([&] { return document->Undo(); }), 0);
  EXPECT_EQ(RectOf(s), turned);
}

TEST_F(StampEdit, AStampThatCannotTurnIsRefusedAndAThousandTurnsStayFinite) {
  Load(path);
  const AnnotW bare = Find(document, 0, L"bare");
  const SL::RectF bareRect = RectOf(bare);
  const unsigned depth = UndoDepth(document);
  StampAnnotRotateParams refused{document.get(), 0, bare.get(), kHalfPi};
  // "bare" has no appearance form whose matrix could be turned. The command refuses it with an
  // error code, pushes nothing on the undo stack and leaves the rectangle as it was.
  EXPECT_EQ(rvt::Code([&] { return document->Do(Atom("StampAnnot_Rotate"), &refused, nullptr); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(UndoDepth(document), depth);
  EXPECT_EQ(RectOf(bare), bareRect);

  const AnnotW s = Find(document, 0, L"S");
  review::StampAnnotEditObject stamp(document, 0, s, nullptr);
  for (int i = 0; i < 1000; ++i) {
    stamp.SetOperation(review::kTransformRotate);
    // A thousand steps of 7 degrees make 7,000 degrees, which is 19 full turns and 160 degrees.
    // Each step builds on the result of the one before, so an error that grew with every turn
    // would show as a box that collapses or a matrix that is no longer finite.
    stamp.SetOperationRotate(7 * kDegree);
    stamp.EndOperation();
  }
  const SL::Matrix m = MatrixOf(s);
  EXPECT_TRUE(std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
              std::isfinite(m.h) && std::isfinite(m.v));
  EXPECT_TRUE(m.Invert(nullptr));
  const SL::RectF r = RectOf(s);
  EXPECT_GT(r.Right() - r.Left(), 1.0f);
  EXPECT_GT(r.Top() - r.Bottom(), 1.0f);
}

// ---------------------------------------------------------------- the edit tool

TEST_F(StampEdit, TheTransformerHitTestByRadiusAndOrder) {
  Load(path);
  Select(L"S");
  const SLPointI tl = Device(100, 440);
  struct Case {
    const char* what;
    SLPointI at;
    review::TransformType type;
  };
  // Distances count in view pixels from the top-left corner. Up to 6 the handle takes the press,
  // before the move area does. Beyond that the inside moves, and a ring outside rotates up to and
  // including 20. At 21 nothing is hit.
  const Case cases[] = {
      {"6 pixels from the corner scales", {tl.x - 6, tl.y}, review::kTransformScale},
      {"7 pixels inside moves", {tl.x + 7, tl.y + 7}, review::kTransformMove},
      {"7 pixels outside rotates", {tl.x - 7, tl.y}, review::kTransformRotate},
      {"20 pixels outside rotates", {tl.x - 20, tl.y}, review::kTransformRotate},
      {"21 pixels outside misses", {tl.x - 21, tl.y}, review::kTransformNone},
  };
  auto* edit = static_cast<StampAnnotEditInputHandler*>(tool.get());
  for (const Case& c : cases) {
    // A new context for each case, so a miss cannot show the type left behind by an earlier hit.
    StampAnnotEditInputHandler::TransformContext context;
    const bool hit = edit->_TransformerHitTest(c.at, &context);
    EXPECT_EQ(hit, c.type != review::kTransformNone) << c.what;
    EXPECT_EQ(context.type, c.type) << c.what;
    if (c.type == review::kTransformScale) {
      EXPECT_EQ(context.handle, review::kHandleTopLeft) << c.what;
    }
  }
  // A press that misses finishes the tool unconsumed; a double click is
  // swallowed; type 5 is not.
  EXPECT_TRUE(Send(kBLInputDoubleClick, kBLInputLeftButton, tl));
  EXPECT_FALSE(Send(kBLInputWheel, 0, tl));
  EXPECT_FALSE(Send(kBLInputButtonUp, kBLInputLeftButton, tl)) << "a release with nothing under way";
  unsigned name = 0;
  tool->GetToolName(&name);
  EXPECT_EQ(name, Atom("Edit"));
  // A press 60 pixels away on both axes is left to others, which lets the same click choose
  // something else while this tool ends.
  EXPECT_FALSE(Send(kBLInputButtonDown, kBLInputLeftButton, {tl.x - 60, tl.y - 60}));
  EXPECT_TRUE(Finished());
}

// A resize cursor has to point along the edge as it appears on the screen, so the page's rotation
// shifts the choice. Moving and rotating have one cursor each, whatever the handle, rotation or
// Command key.
TEST(StampCursor, KindsFollowTheHandleThePageRotationAndCommand) {
  struct Case {
    review::TransformType type;
    review::HandleType handle;
    PDRotate rotation;
    bool command;
    int32_t kind;
  };
  // The resize kinds begin at 9 and count the handles clockwise in eighths from the top: top 0,
  // right 2, bottom right 3, top left 7. An eighth is taken off for each 45 degrees of rotation,
  // modulo 8, and Command adds 8. Right at 270 with Command gives 2 - 6 = -4, so 4, and 9 + 4 + 8
  // = 21.
  const Case cases[] = {
      {review::kTransformMove, review::kHandleNone, 0, false, 7},
      {review::kTransformRotate, review::kHandleTopLeft, 90, true, 8},
      {review::kTransformNone, review::kHandleNone, 0, false, 0},
      {review::kTransformScale, review::kHandleTopLeft, 0, false, 9 + 7},
      {review::kTransformScale, review::kHandleTop, 0, false, 9 + 0},
      {review::kTransformScale, review::kHandleTop, 90, true, 9 + 6 + 8},
      {review::kTransformScale, review::kHandleBottomRight, 180, false, 9 + 7},
      {review::kTransformScale, review::kHandleRight, 270, true, 9 + 4 + 8},
      // Outside 0 to 270: by the place in the turn.
      {review::kTransformScale, review::kHandleTop, 450, false, 9 + 6},
      {review::kTransformScale, review::kHandleTop, -90, false, 9 + 2},
      {review::kTransformScale, review::kHandleNone, 90, false, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StampAnnotEditInputHandler::CursorKind(c.type, c.handle, c.rotation, c.command), c.kind)
        << c.type << " " << c.handle << " " << c.rotation << " " << c.command;
}

TEST_F(StampEdit, RotationSnapsToEighthTurnsWithCommand) {
  Load(path);
  struct Case {
    float degrees;
    float want;  // degrees; 0 runs no command
  };
  // The angle goes to the nearest multiple of 45, with the halfway point at 22.5. So 30 becomes
  // 45, 20 falls back to 0, and -70 is nearer to -90 than to -45.
  const Case cases[] = {{30, 45}, {20, 0}, {-70, -90}};
  for (const Case& c : cases) {
    // Loads the file anew for each case, so the stamp is unturned and the centre (150, 420) used
    // below holds.
    Load(path);
    Select(L"S");
    const unsigned depth = UndoDepth(document);
    // From the rotate zone beside the top-right corner, on a circle about
    // the stamp's centre (150, 420).
    const float r0 = std::hypot(50.0f, 20.0f), a0 = std::atan2(20.0f, 50.0f);
    const SLPointI trCorner = Device(200, 440);
    // Ten pixels beside the corner is past the handle's 6 and within the rotate ring's 20, which
    // the hit test below confirms before the drag relies on it.
    const SLPointI from{trCorner.x + 10, trCorner.y};
    auto* edit = static_cast<StampAnnotEditInputHandler*>(tool.get());
    StampAnnotEditInputHandler::TransformContext context;
    ASSERT_TRUE(edit->_TransformerHitTest(from, &context));
    ASSERT_EQ(context.type, review::kTransformRotate);
    // The expected angles count from the corner's own direction, about 21.8 degrees as seen from
    // the centre. The press itself lies at about 18.4 degrees. Counted from there, the 20 degree
    // case would come to 23.4 and snap to 45 instead of 0.
    const float a1 = a0 + c.degrees * kDegree;
    const SLPointI to = Device(150 + r0 * std::cos(a1), 420 + r0 * std::sin(a1));
    EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputLeftButton, from, kBLInputFlagCommand));
    Send(kBLInputPointerMove, 0, to, kBLInputFlagCommand);
    // Read before the release, because ending the operation sets the angle back to 0.
    EXPECT_NEAR(object->GetOperationRotate(), c.want * kDegree, 1e-5) << c.degrees;
    EXPECT_TRUE(Send(kBLInputButtonUp, kBLInputLeftButton, to, kBLInputFlagCommand));
    EXPECT_EQ(UndoDepth(document), depth + (c.want != 0 ? 1u : 0u)) << c.degrees;
  }
}

TEST_F(StampEdit, ScalingFollowsTheHandleFlipsAndKeepsTheAspectWithCommand) {
  struct Case {
    const char* what;
    SL::PointF handle, to;
    uint32_t flags;
    SL::RectF want;
  };
  // The side or corner opposite the handle stays put. With x = 100 fixed, the right middle dragged
  // to 60 gives a box from 60 to 100. With Command both sides grow by 1.2, so 100 × 40 becomes 120
  // × 48 and the top lands on 448, while (200, 400) keeps its place.
  const Case cases[] = {
      {"the right middle past the left edge flips", {200, 420}, {60, 420}, 0, {60, 440, 100, 400}},
      {"the top-left corner free", {100, 440}, {80, 460}, 0, {80, 460, 200, 400}},
      // u = -0.2 → 1 − u = 1.2, v = 1.5: the smaller factor wins.
      {"the top-left corner with Command", {100, 440}, {80, 460}, kBLInputFlagCommand, {80, 448, 200, 400}},
  };
  for (const Case& c : cases) {
    Load(path);
    Select(L"S");
    // Each case drags a freshly loaded stamp, so the results do not build on one another.
    Drag(Device(c.handle.x, c.handle.y), Device(c.to.x, c.to.y), c.flags);
    ExpectRect(RectOf(Find(document, 0, L"S")), c.want, c.what, 0.6f);
  }
}

TEST_F(StampEdit, ArrowsDeleteAndCutThroughTheTool) {
  Load(path);
  Select(L"S");
  const unsigned depth = UndoDepth(document);
  const SL::RectF before = RectOf(Find(document, 0, L"S"));
  // One press moves the stamp 10 view pixels, which is 10 page units at this zoom, so two presses
  // make the 20 checked below.
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyRight));
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyRight));
  EXPECT_EQ(UndoDepth(document), depth + 2) << "each press its own step";
  ExpectRect(RectOf(Find(document, 0, L"S")), SL::RectF(before.x1 + 20, before.y1, before.x2 + 20, before.y2),
             "20 pixels right");
  // A Command drag moves without snapping: exactly the pointer's way.
  const SLPointI at = Device(150, 420);
  // The pointer goes 33 right and 17 down. The 33 adds to the 20 of the arrow keys to make 53, and
  // down on the screen lowers y on the page by 17.
  Drag(at, {at.x + 33, at.y + 17}, kBLInputFlagCommand);
  ExpectRect(RectOf(Find(document, 0, L"S")), SL::RectF(before.x1 + 53, before.y1 - 17, before.x2 + 53, before.y2 - 17),
             "dragged", 0.6f);
  // Forward delete acts on its release, not its press.
  const int annots = Count(document, 0);
  // The press is reported as not consumed and the stamp stays. A handler that deleted on both
  // press and release would act twice for one stroke.
  EXPECT_FALSE(Send(kBLInputKeyDown, kKeyForwardDelete));
  EXPECT_EQ(Count(document, 0), annots);
  EXPECT_TRUE(Send(kBLInputKeyUp, kKeyForwardDelete));
  EXPECT_EQ(Count(document, 0), annots - 1);
  EXPECT_TRUE(Finished());
  // Deleting through the key is an ordinary command, so one undo brings the stamp back.
  ASSERT_EQ(rvt::Code([&] { return document->Undo(); }), 0);
  EXPECT_EQ(Count(document, 0), annots);
}

TEST_F(StampEdit, CutAsksToCopyFirstAndAProtectedCopyChangesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> restrictions;
    std::vector<BLPermReqOp> refused;  // what the permissions dialog was offered for, in order
  };
  // In the first case the refused copy ends the cut before deleting is considered, so there is a
  // single question although both rights are missing. In the second the copy goes through, and the
  // refusal comes from the delete step.
  const Case cases[] = {
      {"copying refused: no second question", {"--extract=n", "--annotate=n"}, {6}},
      {"copying granted, deleting refused", {"--annotate=n"}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string locked = mlt::WorkFolder() + "/stamps-locked.pdf";
    // The user password is empty, so the file opens without asking but with the restricted rights.
    // An owner password on its own would not be needed to view it.
    std::vector<std::string> argv = {"qpdf", "--encrypt", "", "owner", "256"};
    argv.insert(argv.end(), c.restrictions.begin(), c.restrictions.end());
    argv.insert(argv.end(), {"--", path, locked});
    std::string out;
    ASSERT_EQ(mlt::RunTool(argv, &out), 0) << out;
    Load(locked);
    std::vector<BLPermReqOp> asked;
    SOEvent::Subscriptions subs;
    // Records what the dialog would have been shown for and grants nothing, so each refused step
    // stays refused.
    subs += view->SubscribeEvent_OnShowPermissionsDialog([&](BLPermReqObj, BLPermReqOp op) { asked.push_back(op); });
    Select(L"S");
    const int annots = Count(document, 0);
    EXPECT_TRUE(Send(kBLInputCommand, Atom("Cut")));
    EXPECT_EQ(asked, c.refused);
    EXPECT_EQ(Count(document, 0), annots);
    // A refused cut leaves the tool at work with its stamp still selected.
    EXPECT_FALSE(Finished());
    subs = SOEvent::Subscriptions();
  }
}

// ---------------------------------------------------------------- the selection

// A grey bitmap with a software target whose transform is the view's for
// page 0 at unit zoom, so page points land on the pixels the view shows.
struct Canvas {
  // Large enough for a whole page of 612 × 792, so the page points used below stay inside the
  // bitmap. At does not check its range.
  static constexpr int kSize = 800;
  static constexpr uint32_t kGrey = 0xFF808080u;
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
    // Flips the vertical axis, as page y grows upwards and bitmap rows grow downwards: page y 792
    // becomes row 0 and y 400 row 392.
    const SLMatrix pageToDevice{1, 0, 0, -1, 0, 792};
    target->SetCTM(&pageToDevice);
  }
  uint32_t At(float pageX, float pageY) {
    uint32_t p = 0;
    GLockedData data{reinterpret_cast<uint8_t*>(&p), 4, 4};
    // Must match the transform above. The page point (100, 444) is read from column 100, row 348,
    // with fractions cut off.
    const int x = int(pageX), y = int(792 - pageY);
    const SLRectI one{x, y, x + 1, y + 1};
    bitmap->CopyToMemory(&one, &data);
    return p;
  }
  // How many pixels of the column x from y0 to y1 (page units) pass `test`.
  template <class Test>
  int Column(float x, int y0, int y1, Test test) {
    int n = 0;
    // Both ends count, so 405 to 415 covers 11 pixels and a solid line there must give exactly 11.
    for (int y = y0; y <= y1; ++y) n += test(At(x, float(y))) ? 1 : 0;
    return n;
  }
  // Declared before the target, so the target that draws into the bitmap is destroyed first.
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;
};

// Compares the three lower bytes and ignores the top one, the alpha. A difference of up to 3 per
// channel is let through as rounding.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
  return true;
}

// Purple (the frame colour) over the grey: red and blue up, green down.
bool Purple(uint32_t p) { return int(p & 0xFF) - int((p >> 8) & 0xFF) > 0x30; }
// Green (the snap lines' colour) over the grey.
bool Green(uint32_t p) { return int((p >> 8) & 0xFF) - int(p & 0xFF) > 0x30; }

TEST_F(StampEdit, TheSelectionDrawsTheFrameHandlesAndOperations) {
  const auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  Load(path);
  Select(L"S");
  BLSelection* rawSelection = nullptr;
  view->GetSelection(&rawSelection);
  const auto selection = Ptr<BLSelection>::Attach(rawSelection);
  ASSERT_TRUE(selection);
  std::vector<unsigned> announced;
  SOEvent::Subscriptions subs;
  // Subscribed before the first drawing, so an announcement made while drawing is caught.
  subs += selection->SubscribeEvent_OnAvailableOperationsChanged([&](unsigned ops) { announced.push_back(ops); });
  // The stamp is [100 400 200 440].
  const SL::PointF handles[] = {{100, 440}, {200, 440}, {100, 400}, {200, 400},
                                {150, 440}, {200, 420}, {150, 400}, {100, 420}};
  {
    Canvas idle(render);
    EXPECT_EQ(selection->Draw(idle.target.get(), 0), SOResult::kOk);
    // Column 100 is the frame's left edge. The handles at y 400 and 420 reach 4 pixels up and
    // down, so 405 to 415 lies between them and shows the frame alone.
    EXPECT_EQ(idle.Column(100, 405, 415, Purple), 11) << "a solid frame";
    for (const SL::PointF& h : handles) EXPECT_TRUE(Near(idle.At(h.x, h.y), 0xFFFFFFFFu)) << h.x << " " << h.y;
    EXPECT_TRUE(Purple(idle.At(100, 444))) << "outlined at radius 4: " << std::hex << idle.At(100, 444);
    EXPECT_TRUE(Near(idle.At(100, 447), Canvas::kGrey)) << "nothing beyond";
    EXPECT_TRUE(Near(idle.At(150, 420), Canvas::kGrey)) << "the stamp itself is the page's to draw";
    EXPECT_EQ(announced, std::vector<unsigned>{7u}) << "Copy, Paste and Cut reach the tool, told once";
  }
  {
    // The operation is set on the shared object directly, and the selection draws from that same
    // object, so no pointer events are needed.
    object->SetOperation(review::kTransformMove);
    object->SetOperationRect(SL::RectF(300, 600, 400, 560));
    Canvas moving(render);
    EXPECT_EQ(selection->Draw(moving.target.get(), 0), SOResult::kOk);
    const int old = moving.Column(100, 401, 439, Purple);
    // The range 401 to 439 holds 39 pixels. A solid line would fill nearly all of them and no line
    // none, so a count between the two limits stands for dashes.
    EXPECT_GT(old, 5) << "the old frame dashed";
    EXPECT_LT(old, 35);
    EXPECT_EQ(moving.Column(300, 565, 595, Purple), 31) << "the new frame solid";
    EXPECT_FALSE(Near(moving.At(100, 420), 0xFFFFFFFFu)) << "no handles while busy";
    EXPECT_EQ(moving.Column(150, 0, 791, Green), 0) << "no snap lines without a snap";
  }
  {
    object->SetOperation(review::kTransformRotate);
    // The block before left the rectangle at its moved place. Without this line the turn would be
    // drawn there and not about (150, 420).
    object->SetOperationRect(object->GetRect());
    object->SetOperationRotate(kHalfPi);
    Canvas turning(render);
    EXPECT_EQ(selection->Draw(turning.target.get(), 0), SOResult::kOk);
    // The turned corners land within a hair of whole units: the edge may
    // fall on either neighbouring pixel column.
    int edge = 0;
    // The turned box runs from 370 to 470 on x = 130. The rows 375 to 465 keep clear of its
    // corners and make 91 pixels.
    for (int y = 375; y <= 465; ++y)
      edge += Purple(turning.At(129, float(y))) || Purple(turning.At(130, float(y))) ? 1 : 0;
    EXPECT_EQ(edge, 91) << "the turned frame, 40 × 100 about the centre";
    EXPECT_EQ(turning.Column(125, 445, 465, Purple), 0) << "and nowhere beside it";
    EXPECT_LT(turning.Column(100, 401, 439, Purple), 35) << "the old one dashed";
  }
  {
    // A move next to the square [400 100 450 150] snaps to its left edge.
    object->SetOperation(review::kTransformMove);
    const auto snap = object->GetSnapData();
    ASSERT_TRUE(snap);
    // The stamp's left edge at 402 is 2 units from the square's edge at 400. The offset is the way
    // from the stamp's own corner (100, 440) to (402, 300), that is 302 and -140.
    const SLRectF moving{402, 300, 502, 260};
    const SLPointF offset{302, -140};
    const BLSnapParams params{1.0f, false};
    SLPointF snapped = offset;
    BLSnapInfo* rawInfo = nullptr;
    snap->SnapMove(&moving, &offset, &params, &snapped, &rawInfo);
    const auto info = Ptr<BLSnapInfo>::Attach(rawInfo);
    ASSERT_TRUE(info);
    // The guides are drawn from this information, so it has to be on the object before Draw. The
    // rectangle set next is the snapped one, starting at 400.
    object->SetSnapInfo(info);
    object->SetOperationRect(SL::RectF(400, 300, 500, 260));
    Canvas snapping(render);
    EXPECT_EQ(selection->Draw(snapping.target.get(), 0), SOResult::kOk);
    int green = 0;
    // Scans the whole page width and asks for some green pixel, so the test does not depend on
    // where exactly the guides run.
    for (int x = 0; x < 612; x += 1) green += snapping.Column(float(x), 150, 260, Green);
    EXPECT_GT(green, 0) << "the snap guides in green";
    // Ends the operation, so that the drawing for the other page below starts from an idle object.
    object->SetOperation(review::kTransformNone);
  }
  {
    Canvas other(render);
    // The stamp is on page 0, so drawing for page 1 succeeds but leaves the canvas empty.
    EXPECT_EQ(selection->Draw(other.target.get(), 1), SOResult::kOk);
    EXPECT_EQ(other.Column(100, 400, 440, Purple), 0) << "nothing on another page";
  }
  EXPECT_EQ(rvt::Code([&] { return selection->Draw(nullptr, 0); }), SOResult::kInvalidArgument);
  unsigned type = 0;
  selection->GetType(&type);
  EXPECT_EQ(type, Atom("AnnotEdit"));
  BLInputHandler* none = nullptr;
  EXPECT_EQ(rvt::Code([&] { return service->Select(view.get(), 0, nullptr, false, &none); }),
            SOResult::kInvalidArgument);
}

// ---------------------------------------------------------------- odd stamps

TEST_F(StampEdit, AThinStampScaledByACornerAndAnImageAppearanceStayDrawable) {
  const std::string odd = mlt::WriteFile("odd-stamps.pdf", OddStampsPdf());
  // Without Command the box grows from 0.001 to about 30 wide, a factor of some 30,000. With
  // Command the height's factor of 70 / 40 = 1.75 is the smaller and wins, which leaves a width of
  // about 0.00175. Both results must still have an area and a usable matrix.
  for (const uint32_t flags : {0u, static_cast<uint32_t>(kBLInputFlagCommand)}) {
    SCOPED_TRACE(flags);
    Load(odd);
    Select(L"thin");
    Drag(Device(100, 440), Device(70, 470), flags);
    const AnnotW thin = Find(document, 0, L"thin");
    ExpectDrawable(RectOf(thin), "the thin stamp after its corner was dragged");
    ExpectFinite(MatrixOf(thin), "the thin stamp's matrix");
  }

  Load(odd);
  Select(L"img");
  const AnnotW img = Find(document, 0, L"img");
  const SL::RectF before = RectOf(img);
  const unsigned depth = UndoDepth(document);
  // From the rotate zone beside the top-right corner a quarter round: the
  // turn is refused, nothing is pushed.
  const SLPointI corner = Device(400, 440);
  // Seen from the centre (350, 420) the pointer ends at (-20, 60), close to a quarter turn from
  // the corner. The appearance is an image and not a form, so it has no form matrix to turn.
  Drag({corner.x + 10, corner.y}, Device(350 - 20, 420 + 60));
  EXPECT_EQ(RectOf(img), before);
  EXPECT_EQ(UndoDepth(document), depth);
  // It still moves, and a corner still scales it.
  Select(L"img");
  Drag(Device(350, 420), Device(370, 420), kBLInputFlagCommand);
  ExpectRect(RectOf(img), SL::RectF(before.x1 + 20, before.y1, before.x2 + 20, before.y2), "moved", 0.6f);
  Select(L"img");
  // The move before put the right edge on 420, so this presses on the bottom-right corner and
  // pulls it a further 20 out and 10 down.
  Drag(Device(420, 400), Device(440, 390));
  ExpectDrawable(RectOf(img), "the image stamp scaled");
  // The move alone accounts for 20, so anything beyond it comes from the scaling.
  EXPECT_GT(RectOf(img).Right(), before.Right() + 20);

  const std::string saved = rvt::SaveCopy(document, "odd-stamps-edited.pdf");
  ASSERT_FALSE(saved.empty());
  std::string out;
  // qpdf ends with 0 only when it finds neither errors nor warnings, so the edited file must also
  // be well formed.
  EXPECT_EQ(mlt::RunTool({"qpdf", "--check", saved}, &out), 0) << out;
}

TEST_F(StampEdit, APageWithAnEmptyCropBoxKeepsItsStampDrawable) {
  Load(mlt::WriteFile("odd-stamps.pdf", OddStampsPdf()));
  Select(L"E", 1);
  const AnnotW stamp = Find(document, 1, L"E");
  // The crop box has no area, so there is nothing to bring the stamp back into. The checks ask for
  // a rectangle that can be drawn, not for a certain place.
  Drag(Device(150, 420, 1), Device(190, 400, 1), kBLInputFlagCommand);
  ExpectDrawable(RectOf(stamp), "moved");
  EXPECT_TRUE(Send(kBLInputKeyDown, kKeyRight));
  ExpectDrawable(RectOf(stamp), "stepped");
  review::StampAnnotEditObject edit(document, 1, stamp, nullptr);
  edit.SetOperationRect(SL::RectF(-300, 500, -100, 400));
  const SL::RectF kept = edit.GetOperationRect();
  ExpectDrawable(kept, "off the page");
  // Whatever place is chosen, the width of 200 that was given must survive. Fitting the rectangle
  // into the empty box would have made it 0.
  EXPECT_EQ(kept.Right() - kept.Left(), 200.0f);
}

// The page under the selected stamp goes: the tool's edits reach no stamp
// of the page that takes its place, and nothing breaks.
TEST_F(StampEdit, TheStampsPageDeletedWhileItIsSelectedChangesNoOtherPage) {
  Load(mlt::WriteFile("odd-stamps.pdf", OddStampsPdf()));
  Select(L"E", 1);
  const AnnotW last = Find(document, 2, L"last");
  const SL::RectF lastBefore = RectOf(last);
  // The page index counts from 0, so this deletes the middle page, where the selected stamp is.
  uint32_t gone[] = {1};
  const _PDPageRange range{gone, 1};
  ASSERT_EQ(document->DeletePages(&range, nullptr, nullptr), 0);
  // Lets the work queued by the deletion run before the old tool gets its next event.
  Pump();
  ASSERT_EQ(Count(document, 1), 1) << "the last page is page 1 now";
  // The stamp "last" now lies where "E" was, with the same page index and the same rectangle. A
  // tool that went by index and place alone would therefore hit it.
  const SLPointI at = Device(150, 420, 1);
  // Whether these events are consumed is left open. Send still requires that each returns without
  // an error, and a key step, a drag and a delete must all leave the other stamp alone.
  Send(kBLInputKeyDown, kKeyRight);
  Send(kBLInputButtonDown, kBLInputLeftButton, at);
  Send(kBLInputPointerMove, 0, {at.x + 30, at.y});
  Send(kBLInputButtonUp, kBLInputLeftButton, {at.x + 30, at.y});
  Send(kBLInputKeyUp, kKeyForwardDelete);
  Pump();
  EXPECT_EQ(Count(document, 1), 1);
  EXPECT_EQ(RectOf(Find(document, 1, L"last")), lastBefore);
  EXPECT_FALSE(rvt::SaveCopy(document, "odd-stamps-deleted.pdf").empty());
}

// ---------------------------------------------------------------- the stamp tool

TEST_F(StampEdit, AClickPlacesApprovedAtItsNaturalSizeTurnedWithThePage) {
  if (!InStageCopy()) return;
  const std::string file = mlt::WriteFile("two.pdf", mlt::PlainPdf(2));
  std::string out;
  const std::string turned = mlt::WorkFolder() + "/two-turned.pdf";
  // Turns the second page alone by 90 degrees, so the two passes of the loop below see an upright
  // and a turned page in one file.
  ASSERT_EQ(mlt::RunTool({"qpdf", "--rotate=+90:2", file, turned}, &out), 0) << out;
  Load(turned);
  // The natural size of the business stamp's first page.
  const Ptr<BLDocument> approved = mlt::Open(fs::path(ORLO_STAGE_DIR) / "bin" / "resources" / "BusinessStamp" /
                                             "approved.pdf");
  ASSERT_TRUE(approved);
  // Measured from the stamp file itself, so the expected size follows the artwork if that is
  // replaced.
  const SL::RectF box = PageOf(approved, 0).GetCropBox();
  const float w = box.Right() - box.Left(), h = box.Top() - box.Bottom();
  ASSERT_GT(w, 0);
  for (const unsigned page : {0u, 1u}) {
    SCOPED_TRACE(page);
    auto created = rvt::CreateTool("AddStampAnnot");
    ASSERT_TRUE(created);
    uint32_t id = kApproved;
    ASSERT_EQ(created->Initialize(view.get(), &id), 0);
    const SLPointI at = Device(200, 300, page);
    // The click falls on a whole pixel, so it is turned back into page units. The stamp is
    // compared with the point really clicked, not with (200, 300).
    const SLPointF p = viewed->ToPage(page, at);
    const int before = Count(document, page);
    auto send = [&](uint32_t type, uint32_t button) {
      const BLInputEvent e{type, button, at.x, at.y, 0};
      bool handled = false;
      created->HandleEvent(&e, &handled);
      return handled;
    };
    // Press and release at one point are a click, which gives the natural size. A drag would set
    // the rectangle instead.
    EXPECT_TRUE(send(kBLInputButtonDown, kBLInputLeftButton));
    EXPECT_TRUE(send(kBLInputKeyDown, kKeyRight)) << "keys are kept from the handlers below";
    EXPECT_TRUE(send(kBLInputButtonUp, kBLInputLeftButton));
    bool finished = false;
    created->IsFinished(&finished);
    EXPECT_TRUE(finished);
    ASSERT_EQ(Count(document, page), before + 1);
    const AnnotW stamp = Find(document, page, L"");
    const SL::RectF r = RectOf(stamp);
    if (page == 0) {
      // The click sets the lower left corner, and the stamp extends w to the right and h upwards.
      ExpectRect(r, SL::RectF(p.x, p.y + h, p.x + w, p.y), "natural size", 0.05f);
    } else {
      // On the page turned by 90 the sides swap, and the box extends h to the left and w upwards
      // in page units. As the page is shown, that is again to the right of the click and above it.
      ExpectRect(r, SL::RectF(p.x - h, p.y + w, p.x, p.y), "turned with the page", 0.05f);
    }
    EXPECT_EQ(SubjectOf(stamp), L"Approved");
    created->Terminate();
  }
  const std::string saved = rvt::SaveCopy(document, "approved.pdf");
  ASSERT_FALSE(saved.empty());
  // Prints the subject, whether the author is the login name, and the form's matrix for each
  // stamp. A form without a /Matrix counts as the identity, which is what the PDF format gives it.
  ASSERT_EQ(mlt::RunTool({"/usr/bin/python3", "-c",
                          "import pikepdf,sys\n"
                          "p=pikepdf.open(sys.argv[1])\n"
                          "for pg in p.pages:\n"
                          " for a in pg.Annots:\n"
                          "  if a.Subtype=='/Stamp': print(a.Subj, a.T==sys.argv[2], ' '.join('%.1f'%(float(v)+0.0) for v in "
                          "a.AP.N.get('/Matrix',[1,0,0,1,0,0])))",
                          saved, Login()},
                         &out),
            0)
      << out;
  // On the turned page the appearance is turned a quarter counter-clockwise.
  EXPECT_EQ(out, "Approved True 1.0 0.0 0.0 1.0 0.0 0.0\nApproved True 0.0 1.0 -1.0 0.0 0.0 0.0\n");
  // The stamp's artwork carries real text, so finding it shows that the appearance was copied into
  // the page's file.
  ASSERT_EQ(mlt::RunTool({"pdftotext", "-f", "1", "-l", "1", saved, "-"}, &out), 0);
  EXPECT_NE(out.find("APPROVED"), std::string::npos) << out;
}

TEST_F(StampEdit, ADragPlacesTheStampInTheRectangleAndBadStampsPlaceNothing) {
  if (!InStageCopy()) return;
  // A custom stamp without a Title, put into the library's folder.
  const fs::path sources = fs::path(rvt::Home()) / ".orlopdf" / "StampsStore" / "CustomStamps" / "Sources";
  fs::create_directories(sources);
  // An empty information dictionary gives the file no Title to take a subject from. Overwriting
  // allows a copy left by an earlier run.
  fs::copy_file(mlt::WriteFile("untitled.pdf", mlt::PlainPdf(1, "<< >>")), sources / "untitled.pdf",
                fs::copy_options::overwrite_existing);
  const auto store = SP::GetServiceAs<BLStampAnnotationStore>("BLStampAnnotationStore");
  ASSERT_TRUE(store);
  store->Load();
  uint32_t custom = kBLNoStampId;
  // The store may find the file only some time after Load returns, so it is asked up to 300 times
  // at 10 ms intervals, about 3 seconds. The name is given without its extension.
  for (int i = 0; i < 300 && custom == kBLNoStampId; ++i) {
    store->GetStampIdByStampFileName(L"untitled", &custom);
    if (custom == kBLNoStampId) usleep(10000);
  }
  ASSERT_NE(custom, kBLNoStampId);
  Load(mlt::WriteFile("plain.pdf", mlt::PlainPdf(1)));
  struct Case {
    const char* what;
    uint32_t id;
    SLPointF from, to;
    bool placed;
    SL::RectF want;
  };
  // A rectangle reaching over the page is cut at its edge, so 900 becomes 612, while the click
  // rule of natural size does not apply here. A drag without height gets a tiny one of 0.002, so
  // the stamp still has an area.
  const Case cases[] = {
      {"a drag", custom, {100, 100}, {300, 160}, true, {100, 160, 300, 100}},
      {"a one-pixel drag", custom, {100, 100}, {101, 100}, true, {100, 100.001f, 101, 99.999f}},
      {"a drag off the page stops at its edge", custom, {500, 100}, {900, 50}, true, {500, 100, 612, 50}},
      {"an unknown identifier", 4000, {100, 100}, {300, 160}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto created = rvt::CreateTool("AddStampAnnot");
    ASSERT_TRUE(created);
    uint32_t id = c.id;
    ASSERT_EQ(created->Initialize(view.get(), &id), 0);
    const int before = Count(document, 0);
    const auto send = [&](uint32_t type, SLPointF p) {
      const SLPointI at = Device(p.x, p.y);
      const BLInputEvent e{type, kBLInputLeftButton, at.x, at.y, 0};
      bool handled = false;
      created->HandleEvent(&e, &handled);
    };
    send(kBLInputButtonDown, c.from);
    send(kBLInputPointerMove, c.to);
    send(kBLInputButtonUp, c.to);
    bool finished = false;
    created->IsFinished(&finished);
    // The tool finishes only when a stamp was placed. After a refusal it stays active.
    EXPECT_EQ(finished, c.placed);
    ASSERT_EQ(Count(document, 0), before + (c.placed ? 1 : 0));
    if (c.placed) {
      const AnnotW stamp = Find(document, 0, L"");
      ExpectRect(RectOf(stamp), c.want, c.what, 0.6f);
      EXPECT_EQ(SubjectOf(stamp), L"") << "no Title, no subject";
    }
    created->Terminate();
  }
  // The stamp file gone, damaged or locked after the store read it:
  // nothing is placed and the tool stays.
  const std::string locked = mlt::WorkFolder() + "/locked-stamp.pdf";
  std::string out;
  // The locked copy is made now, while the source file is still whole. The steps below remove and
  // damage it.
  ASSERT_EQ(mlt::RunTool({"qpdf", "--encrypt", "user", "owner", "256", "--", sources / "untitled.pdf", locked}, &out), 0)
      << out;
  // The order matters: the file is removed, then written anew as garbage, then replaced by the
  // locked copy. The lambdas refer to the paths above, so they must run within this test.
  const std::vector<std::function<void()>> spoil = {
      [&] { fs::remove(sources / "untitled.pdf"); },
      [&] { std::ofstream(sources / "untitled.pdf", std::ios::trunc) << "%PDF-1.7\n garbage"; },
      [&] { fs::copy_file(locked, sources / "untitled.pdf", fs::copy_options::overwrite_existing); },
  };
  for (size_t i = 0; i < spoil.size(); ++i) {
    SCOPED_TRACE(i);
    spoil[i]();
    auto created = rvt::CreateTool("AddStampAnnot");
    uint32_t id = custom;
    ASSERT_EQ(created->Initialize(view.get(), &id), 0);
    const int before = Count(document, 0);
    const SLPointI at = Device(100, 100);
    // A plain click without a move. It needs the stamp's natural size and so has to open the
    // damaged file.
    for (const uint32_t type : {kBLInputButtonDown, kBLInputButtonUp}) {
      const BLInputEvent e{type, kBLInputLeftButton, at.x, at.y, 0};
      bool handled = false;
      created->HandleEvent(&e, &handled);
    }
    EXPECT_EQ(Count(document, 0), before);
    // Starts as true, so a call that writes nothing cannot pass for a tool that is still active.
    bool finished = true;
    created->IsFinished(&finished);
    EXPECT_FALSE(finished);
    created->Terminate();
  }
  // The refused placements must leave the document in a state that can still be saved.
  EXPECT_FALSE(rvt::SaveCopy(document, "dragged.pdf").empty());
}

}  // namespace
