// Printing a view into a PDF file: pages, sizes, marks and ranges read back
// with pdfinfo and pdftoppm; the print panel and the page-layout panel
// through the test driver's answers; drawing on a thread of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "OrloTest.h"
#include "pk/Graphics.h"
#include "pk/PanelTestDriver.h"
#include "pk/Printing.h"
#include "pk/RunLoop.h"
#include "pk/Text.h"
#include "pk/TestDriver.h"
#include "pk/View.h"
#include "pk/Window.h"

// Qt's font database keeps fontconfig's patterns until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcups.so\n";
}

using namespace pk;

namespace {

constexpr double kSlack = 0.5;

struct TempDir {
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pk-print-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { test::RunTool({"rm", "-rf", path}); }
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

bool Exists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

struct PdfInfo {
  int pages = -1;
  double width = 0, height = 0;
  int rotate = 0;
};
// pdfinfo's page count and first page's size and rotation.
PdfInfo ReadPdfInfo(const std::string& path) {
  PdfInfo info;
  std::string out;
  if (test::RunTool({"pdfinfo", "-f", "1", "-l", "1", path}, &out) != 0) return info;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Pages:", 0) == 0) info.pages = std::stoi(line.substr(6));
    if (line.rfind("Page    1 size:", 0) == 0) std::sscanf(line.c_str(), "Page    1 size: %lf x %lf", &info.width, &info.height);
    if (line.rfind("Page    1 rot:", 0) == 0) info.rotate = std::stoi(line.substr(14));
  }
  return info;
}

// A page rendered at 72 dpi as grey levels, top row first.
struct Raster {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  int At(int x, int y) const { return x < 0 || y < 0 || x >= width || y >= height ? -1 : grey[size_t(y) * width + x]; }
};
Raster Render(const std::string& pdf, int page, const TempDir& dir) {
  Raster r;
  const std::string base = dir.File("page");
  const std::string n = std::to_string(page);
  if (test::RunTool({"pdftoppm", "-gray", "-r", "72", "-f", n, "-l", n, "-singlefile", pdf, base}) != 0) return r;
  std::ifstream in(base + ".pgm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  in.get();
  r.grey.resize(size_t(r.width) * r.height);
  in.read(reinterpret_cast<char*>(r.grey.data()), std::streamsize(r.grey.size()));
  return r;
}

constexpr int kBlackBelow = 64;
constexpr int kWhiteAbove = 192;

// Three pages of 200 × 100 points, one above the other; page n has a
// 20-point square 30 points below its rectangle's top, 50 × (n - 1) from
// the left. It records what it saw while drawing.
class ThreePageView : public View, public Printable {
 public:
  ThreePageView() : View({{0, 0}, {200, 300}}) {}
  bool KnowsPageRange(Range* r) override {
    r->location = 1;
    r->length = pages;
    return true;
  }
  Rect RectForPage(int n) override {
    rectsAsked.push_back(n);
    const int slot = (n - 1) % 3;
    return {{0, double(2 - slot) * 100}, {200, 100}};
  }
  void DrawRect(const Rect& dirty) override {
    GraphicsContext* c = GraphicsContext::Current();
    toScreen.push_back(c && c->IsDrawingToScreen());
    if (PrintOperation* op = PrintOperation::CurrentOperation()) {
      pagesSeen.push_back(op->CurrentPage());
      if (!onMainThread) onMainThread = IsMainThread() ? 1 : 0;
    }
    if (throwOnPage && PrintOperation::CurrentOperation() &&
        PrintOperation::CurrentOperation()->CurrentPage() == throwOnPage)
      throw std::runtime_error("drawing failed");
    if (waitForMain) {
      std::atomic<bool> ran{false};
      PostToMainThread([&] { ran = true; });
      while (!ran) std::this_thread::yield();
      mainJobs++;
    }
    if (!c) return;
    c->SetFillColor(Color::Black());
    const int page = int(std::floor(dirty.origin.y / 100));
    const int n = 3 - page;
    c->FillRect({{20 + double(n - 1) * 50, dirty.origin.y + 100 - 30 - 20}, {20, 20}});
  }
  uint32_t pages = 3;
  int throwOnPage = 0;
  bool waitForMain = false;
  int onMainThread = 0;
  std::atomic<int> mainJobs{0};
  std::vector<int> rectsAsked;
  std::vector<int> pagesSeen;
  std::vector<bool> toScreen;
};

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseOffscreenPlatform();
    // No printers: nothing waits on a scheduler while dialogs are made.
    setenv("CUPS_SERVER", (dir.path + "/no-cups.sock").c_str(), 1);
    if (!Exists("/usr/bin/pdfinfo") || !Exists("/usr/bin/pdftoppm")) ORLO_SKIP_OR_FAIL("poppler-utils is missing");
    view = ui::Ref<ThreePageView>::Adopt(new ThreePageView());
    info = PrintInfo::Create();
    info->SetSavePath(dir.File("out.pdf"));
  }
  void TearDown() override {
    test::ClearPanelAnswers();
    test::ClearModalAnswers();
  }
  bool Print() {
    auto op = PrintOperation::PrintOperationWithView(view.get(), info.get());
    op->SetShowsPrintPanel(false);
    const bool ok = op->RunOperation();
    error = op->Error();
    return ok;
  }
  TempDir dir;
  ui::Ref<ThreePageView> view;
  ui::Ref<PrintInfo> info;
  std::string error;
};

TEST_F(Printing, ThreeLetterPagesShowEachPagesMarkWhereTheViewDrewIt) {
  ASSERT_TRUE(Print()) << error;
  const PdfInfo pdf = ReadPdfInfo(dir.File("out.pdf"));
  EXPECT_EQ(pdf.pages, 3);
  EXPECT_NEAR(pdf.width, 612, kSlack);
  EXPECT_NEAR(pdf.height, 792, kSlack);
  EXPECT_EQ(view->pagesSeen, (std::vector<int>{1, 2, 3}));
  for (const bool screen : view->toScreen) EXPECT_FALSE(screen);
  // The page's rectangle (200 × 100) is centred on the imageable area
  // (468 × 612 at 72, 90 from the top), so its top left is 206, 346: page
  // n's square spans x 226 + 50(n-1) and y 376..396.
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const Raster r = Render(dir.File("out.pdf"), n, dir);
    ASSERT_EQ(r.width, 612);
    ASSERT_EQ(r.height, 792);
    for (int m = 1; m <= 3; ++m) {
      const int at = r.At(236 + 50 * (m - 1), 386);
      if (m == n)
        EXPECT_LT(at, kBlackBelow) << m;
      else
        EXPECT_GT(at, kWhiteAbove) << m;
    }
    // Outside the page's rectangle nothing is drawn.
    EXPECT_GT(r.At(236, 371), kWhiteAbove);
    EXPECT_GT(r.At(236, 401), kWhiteAbove);
  }
}

TEST_F(Printing, PaperOrientationAndRangeShapeTheFile) {
  struct Case {
    const char* paper;
    PaperOrientation orientation;
    int first, last;
    int pages;
    double width, height;
  };
  const Case cases[] = {
      {"A4", PaperOrientation::Landscape, 1, 0, 3, 841.89, 595.28},
      {"A4", PaperOrientation::Portrait, 1, 0, 3, 595.28, 841.89},
      {"Letter", PaperOrientation::Portrait, 2, 3, 2, 612, 792},
      {"Letter", PaperOrientation::Portrait, 3, 9, 1, 612, 792},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + " " + std::to_string(c.first) + "-" + std::to_string(c.last));
    view->pagesSeen.clear();
    ASSERT_TRUE(info->SetPaperName(c.paper));
    info->SetOrientation(c.orientation);
    info->SetPageRange(c.first, c.last);
    ASSERT_TRUE(Print()) << error;
    const PdfInfo pdf = ReadPdfInfo(dir.File("out.pdf"));
    EXPECT_EQ(pdf.pages, c.pages);
    // Rotation applied: the page as it shows.
    const bool turned = pdf.rotate % 180 != 0;
    EXPECT_NEAR(turned ? pdf.height : pdf.width, c.width, kSlack);
    EXPECT_NEAR(turned ? pdf.width : pdf.height, c.height, kSlack);
    EXPECT_EQ(int(view->pagesSeen.size()), c.pages);
    if (!view->pagesSeen.empty()) {
      EXPECT_EQ(view->pagesSeen.front(), std::max(1, c.first));
    }
  }
}

// Without pages of its own a view is cut into pages of the imageable size
// (Letter less the margins: 468 × 612), rows from the top.
TEST_F(Printing, AViewWithoutPagesIsCutByThePaper) {
  class Tall : public View {
   public:
    Tall() : View({{0, 0}, {468, 3 * 612}}) {}
    void DrawRect(const Rect& dirty) override {
      dirties.push_back(dirty);
      GraphicsContext::Current()->SetFillColor(Color::Black());
      // A square 10 points below the top of every 612-point band.
      for (int band = 0; band < 3; ++band) GraphicsContext::Current()->FillRect({{0, 612.0 * (band + 1) - 30}, {20, 20}});
    }
    std::vector<Rect> dirties;
  };
  auto tall = ui::Ref<Tall>::Adopt(new Tall());
  auto op = PrintOperation::PrintOperationWithView(tall.get(), info.get());
  op->SetShowsPrintPanel(false);
  ASSERT_TRUE(op->RunOperation()) << op->Error();
  EXPECT_EQ(ReadPdfInfo(dir.File("out.pdf")).pages, 3);
  ASSERT_EQ(tall->dirties.size(), 3u);
  EXPECT_DOUBLE_EQ(tall->dirties[0].origin.y, 2 * 612);
  EXPECT_DOUBLE_EQ(tall->dirties[2].origin.y, 0);
  const Raster r = Render(dir.File("out.pdf"), 1, dir);
  EXPECT_LT(r.At(82, 110), kBlackBelow);
  EXPECT_GT(r.At(82, 140), kWhiteAbove);
}

// Images, strokes and text go through the kit's drawing onto the page the
// right way up: an image red above blue, a stroked frame, a word.
TEST_F(Printing, ImagesStrokesAndTextLandUpright) {
  class Drawn : public View {
   public:
    Drawn() : View({{0, 0}, {200, 100}}) {
      image = Image::WithSize({10, 10});
      image->LockFocus();
      GraphicsContext::Current()->SetFillColor({1, 0, 0, 1});
      GraphicsContext::Current()->FillRect({{0, 5}, {10, 5}});
      GraphicsContext::Current()->SetFillColor({0, 0, 1, 1});
      GraphicsContext::Current()->FillRect({{0, 0}, {10, 5}});
      image->UnlockFocus();
    }
    void DrawRect(const Rect&) override {
      GraphicsContext* c = GraphicsContext::Current();
      c->DrawImage(image.get(), {{0, 0}, {40, 40}}, {}, CompositingOperation::SourceOver, 1);
      c->SetStrokeColor(Color::Black());
      c->SetLineWidth(4);
      c->StrokeRect({{100, 20}, {60, 60}});
      TextAttributes a;
      ui::Ref<Font> font = Font::BoldSystemFont(30);
      a.font = font.get();
      DrawText(u"HH", a, {{0, 50}, {90, 45}});
    }
    ui::Ref<Image> image;
  };
  auto drawn = ui::Ref<Drawn>::Adopt(new Drawn());
  auto op = PrintOperation::PrintOperationWithView(drawn.get(), info.get());
  op->SetShowsPrintPanel(false);
  ASSERT_TRUE(op->RunOperation()) << op->Error();
  std::string out;
  ASSERT_EQ(test::RunTool({"pdftoppm", "-r", "72", "-singlefile", dir.File("out.pdf"), dir.File("colour")}), 0);
  std::ifstream in(dir.File("colour.ppm"), std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  std::vector<unsigned char> rgb(size_t(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  ASSERT_EQ(w, 612);
  const auto at = [&](int x, int y) {
    const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
  };
  // The view's top left is at (72, 90); the image fills 72..112 × 150..190.
  EXPECT_EQ(at(92, 160), 0xFF0000u);
  EXPECT_EQ(at(92, 180), 0x0000FFu);
  // The frame's left edge at x 172 (100 into the view), from y 110 to 170.
  EXPECT_EQ(at(172, 140), 0x000000u);
  EXPECT_EQ(at(190, 140), 0xFFFFFFu);
  // The word's glyphs are dark somewhere in the top left of the view
  // (72..162 × 95..140), and nothing is drawn above the view.
  int dark = 0;
  for (int y = 95; y < 140; ++y)
    for (int x = 72; x < 162; ++x) dark += at(x, y) == 0x000000u;
  EXPECT_GT(dark, 50);
  for (int x = 72; x < 272; ++x) EXPECT_EQ(at(x, 85), 0xFFFFFFu) << x;
}

TEST_F(Printing, DrawingIsForTheScreenOnlyInAWindow) {
  auto window = Window::Create({{100, 100}, {200, 300}});
  window->SetContentView(view.get());
  window->Display();
  ASSERT_FALSE(view->toScreen.empty());
  EXPECT_TRUE(view->toScreen.back());
  view->toScreen.clear();
  ASSERT_TRUE(Print()) << error;
  ASSERT_FALSE(view->toScreen.empty());
  for (const bool screen : view->toScreen) EXPECT_FALSE(screen);
  window->Close();
}

TEST_F(Printing, FailuresLeaveNoFile) {
  // A view that throws while drawing its second page.
  view->throwOnPage = 2;
  EXPECT_FALSE(Print());
  EXPECT_NE(error.find("failed"), std::string::npos) << error;
  EXPECT_FALSE(Exists(dir.File("out.pdf")));
  // No pages at all.
  view->throwOnPage = 0;
  view->pages = 0;
  EXPECT_FALSE(Print());
  EXPECT_FALSE(Exists(dir.File("out.pdf")));
  // A folder that is not there.
  view->pages = 3;
  info->SetSavePath(dir.File("missing/out.pdf"));
  EXPECT_FALSE(Print());
  // Nothing but the (empty) folder of the test is left.
  std::string listing;
  test::RunTool({"ls", "-A", dir.path}, &listing);
  EXPECT_EQ(listing, "");
}

TEST_F(Printing, AMillionPagesArePrintedOnlyInTheirRange) {
  view->pages = 1000000;
  info->SetPageRange(2, 3);
  ASSERT_TRUE(Print()) << error;
  EXPECT_EQ(ReadPdfInfo(dir.File("out.pdf")).pages, 2);
  EXPECT_EQ(view->rectsAsked, (std::vector<int>{2, 3}));
}

TEST(PrintInfoValues, CopiesAreIndependentAndBadValuesAreRefused) {
  auto a = PrintInfo::Create();
  ASSERT_TRUE(a->SetPaperName("A4"));
  a->SetCopies(4);
  auto b = a->Copy();
  ASSERT_TRUE(b->SetLeftMargin(0));
  b->SetCopies(1);
  EXPECT_EQ(a->LeftMargin(), 72);
  EXPECT_EQ(a->Copies(), 4);
  EXPECT_EQ(b->PaperName(), "A4");
  for (const Size bad : {Size{0, 792}, Size{612, -1}, Size{NAN, 792}, Size{612, INFINITY}}) {
    EXPECT_FALSE(a->SetPaperSize(bad));
    EXPECT_NEAR(a->PaperSize().width, 595.28, kSlack);
  }
  EXPECT_FALSE(a->SetScalingFactor(0));
  EXPECT_FALSE(a->SetTopMargin(NAN));
  // A size given across is landscape; a known size takes its name.
  ASSERT_TRUE(a->SetPaperSize({792, 612}));
  EXPECT_EQ(a->Orientation(), PaperOrientation::Landscape);
  EXPECT_EQ(a->PaperName(), "Letter");
  ASSERT_TRUE(a->SetPaperSize({300, 400}));
  EXPECT_EQ(a->PaperName(), "");
  // The shared info is one object until replaced.
  EXPECT_EQ(PrintInfo::SharedPrintInfo(), PrintInfo::SharedPrintInfo());
}

TEST_F(Printing, ThePanelsChoicesPrintAndItsCancelPrintsNothing) {
  test::AnswerPrintPanel([&](PrintPanel* panel) {
    EXPECT_TRUE(panel->IsVisible());
    panel->Choices()->SetPaperName("A4");
    panel->Choices()->SetOrientation(PaperOrientation::Landscape);
    panel->Choices()->SetPageRange(2, 3);
    panel->Ok();
  });
  auto op = PrintOperation::PrintOperationWithView(view.get(), info.get());
  op->GetPrintPanel()->SetOptions(0x2003F);
  ASSERT_TRUE(op->RunOperation()) << op->Error();
  const PdfInfo pdf = ReadPdfInfo(dir.File("out.pdf"));
  EXPECT_EQ(pdf.pages, 2);
  EXPECT_NEAR(pdf.width, 841.89, kSlack);
  EXPECT_EQ(info->PaperName(), "A4");
  unlink(dir.File("out.pdf").c_str());

  test::AnswerPrintPanel([](PrintPanel* panel) { panel->Cancel(); });
  auto again = PrintOperation::PrintOperationWithView(view.get(), info.get());
  EXPECT_FALSE(again->RunOperation());
  EXPECT_FALSE(Exists(dir.File("out.pdf")));
  EXPECT_EQ(test::PendingPanelAnswers(), 0);
}

TEST_F(Printing, ThePageLayoutPanelSetsTheSharedPaper) {
  auto shared = PrintInfo::Create();
  PrintInfo::SetSharedPrintInfo(shared.get());
  int shown = 0;
  test::AnswerPrintPanel([&](PrintPanel* panel) {
    ++shown;
    panel->Choices()->SetPaperName("A5");
    panel->Choices()->SetOrientation(PaperOrientation::Landscape);
    panel->Choices()->SetCopies(7);
    panel->Ok();
  });
  auto layout = PageLayout::Create();
  EXPECT_EQ(layout->RunModalWithPrintInfo(), kPrintPanelOK);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(PrintInfo::SharedPrintInfo()->PaperName(), "A5");
  EXPECT_EQ(PrintInfo::SharedPrintInfo()->Orientation(), PaperOrientation::Landscape);
  // Only paper and orientation are the page layout's.
  EXPECT_EQ(PrintInfo::SharedPrintInfo()->Copies(), 1);
  PrintInfo::SetSharedPrintInfo(nullptr);
}

// Pages drawn on a thread of their own while the main loop runs: a page
// that waits for a job of the main queue still prints, and the callback
// comes once, on the main thread.
TEST_F(Printing, ASeparateThreadDrawsWhileTheMainLoopRuns) {
  auto window = Window::Create({{100, 100}, {300, 200}});
  window->MakeKeyAndOrderFront();
  view->waitForMain = true;
  auto op = PrintOperation::PrintOperationWithView(view.get(), info.get());
  op->SetShowsPrintPanel(false);
  op->SetCanSpawnSeparateThread(true);
  int calls = 0;
  bool ok = false, onMain = false;
  op->RunOperationModalForWindow(window.get(), [&](PrintOperation* which, bool success) {
    EXPECT_EQ(which, op.get());
    ++calls;
    ok = success;
    onMain = IsMainThread();
  });
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(test::ProcessUntil([&] { return calls > 0; }, 20000));
  test::RunUntilIdle();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ok) << op->Error();
  EXPECT_TRUE(onMain);
  EXPECT_EQ(view->mainJobs, 3);
  EXPECT_EQ(view->onMainThread, 0);
  EXPECT_EQ(ReadPdfInfo(dir.File("out.pdf")).pages, 3);
  op->CleanUpOperation();
  window->Close();
}

// The panel on a window, then the job on the main thread: cancelled, the
// callback says so; answered, it prints.
TEST_F(Printing, ThePanelOnAWindowCallsBackOnceWithTheJobsResult) {
  auto window = Window::Create({{100, 100}, {300, 200}});
  window->MakeKeyAndOrderFront();
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    test::AnswerPrintPanel([cancel](PrintPanel* panel) {
      if (cancel)
        panel->Cancel();
      else
        panel->Ok();
    });
    auto op = PrintOperation::PrintOperationWithView(view.get(), info.get());
    int calls = 0;
    bool ok = !cancel;
    op->RunOperationModalForWindow(window.get(), [&](PrintOperation*, bool success) {
      ++calls;
      ok = success;
    });
    ASSERT_TRUE(test::ProcessUntil([&] { return calls > 0; }, 20000));
    test::RunUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ok, !cancel) << op->Error();
    EXPECT_EQ(Exists(dir.File("out.pdf")), !cancel);
  }
  window->Close();
}

// The delegate's form: the selector gets the operation, the result and the
// context, once.
struct DidRunDelegate : ui::Object {
  static void DidRun(ui::Object* self, ui::Invocation& inv) {
    auto* d = static_cast<DidRunDelegate*>(self);
    d->op = std::any_cast<ui::Object*>(inv.GetArgument(2));
    d->ok = std::any_cast<bool>(inv.GetArgument(3));
    d->context = std::any_cast<void*>(inv.GetArgument(4));
    ++d->calls;
  }
  static const ui::Class* Cls() {
    static const ui::Class cls("PKTestPrintDelegate", ui::Object::RootClass(),
                               {{ui::Selector("printOperationDidRun:success:contextInfo:"), "v@:@B^v", &DidRun}});
    return &cls;
  }
  DidRunDelegate() : ui::Object(Cls()) {}
  ui::Object* op = nullptr;
  bool ok = false;
  void* context = nullptr;
  int calls = 0;
};

TEST_F(Printing, TheDelegateHearsOfTheRunOnce) {
  auto window = Window::Create({{100, 100}, {300, 200}});
  auto delegate = ui::Ref<DidRunDelegate>::Adopt(new DidRunDelegate());
  auto op = PrintOperation::PrintOperationWithView(view.get(), info.get());
  op->SetShowsPrintPanel(false);
  int context = 0;
  op->RunOperationModalForWindow(window.get(), delegate.get(), ui::Selector("printOperationDidRun:success:contextInfo:"),
                                 &context);
  ASSERT_TRUE(test::ProcessUntil([&] { return delegate->calls > 0; }, 20000));
  test::RunUntilIdle();
  EXPECT_EQ(delegate->calls, 1);
  EXPECT_EQ(delegate->op, op.get());
  EXPECT_TRUE(delegate->ok);
  EXPECT_EQ(delegate->context, &context);
  window->Close();
}

}  // namespace
