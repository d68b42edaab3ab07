// "Edit Objects" on a real main window and its document view: the check
// mark, the edit tool it keeps on the view, the selection band that tool
// draws over empty page space, and the hand tool that comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CommandTestSupport.h"
#include "WindowKitTestSupport.h"
#include "ZUVI/Page.h"
#include "bl/BLInputService.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/MainWindowController.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr const char* kCommand = "CommandSetEditObjects";
constexpr int kCanvas = 800;
constexpr uint32_t kBandOutline = 0xFF60788Cu;  // 96, 120, 140
constexpr uint32_t kBandFill = 0xFFE7F3FBu;     // 231, 243, 251 over white
constexpr uint32_t kWhite = 0xFFFFFFFFu;

bool Near(uint32_t a, uint32_t b) {
  constexpr int kTolerance = 2;
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kTolerance) return false;
  return true;
}

// A hairline of `colour` over `under`, covering the pixel by at least a
// half, the same in every channel.
bool Covers(uint32_t pixel, uint32_t colour, uint32_t under) {
  constexpr double kMinCoverage = 0.5;
  constexpr double kSpread = 0.05;
  double low = 1.0, high = 0.0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = double((colour >> shift) & 0xFF), u = double((under >> shift) & 0xFF);
    const double coverage = (u - double((pixel >> shift) & 0xFF)) / (u - c);
    low = std::min(low, coverage);
    high = std::max(high, coverage);
  }
  return low >= kMinCoverage && high - low <= kSpread;
}

class EditObjectsCommand : public testing::Test {
 protected:
  virtual std::string File() const { return cst::PagesPdf("edit-objects.pdf", 1, 400, 500); }
  void SetUp() override {
    __TypeSettingOptions::Instance()->Layout.PageView.Value(0);
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
    controller->PDFViewController()->setPageViewType(0);
    ASSERT_EQ(controller->OpenDocument(File()), 0);
    pk::test::RunUntilIdle();
    view = controller->PDFViewController()->getDocumentViewWeak();
    ASSERT_TRUE(view);
  }
  void TearDown() override {
    view = nullptr;
    if (controller) controller->deinitialize();
  }
  UI::CommandManagerMac* Manager() const { return controller->getCommandManager(); }
  UI::CommandMac* Command() const { return Manager()->CommandByClassName(SL::AtomOf(kCommand)); }
  bool On() const { return dynamic_cast<UI::CommandOnOffMac*>(Command())->IsOnState(); }
  void Choose() {
    Manager()->ExecuteCommandByClassName(SL::AtomOf(kCommand), nullptr);
    pk::test::RunUntilIdle();
  }
  uint32_t Tool() const {
    unsigned tool = 0;
    view->GetActiveTool(&tool);
    return tool;
  }
  // The view point of a page point of page 0.
  SLPointI At(float x, float y) const {
    const SLPointF p{x, y};
    SLPointI out{0, 0};
    view->MapPointToDevice(0, &p, &out);
    return out;
  }
  void Send(uint32_t type, const SLPointI& at, uint32_t button = kBLInputLeftButton) {
    const BLInputEvent event{type, button, at.x, at.y, 0};
    view->DispatchEvent(&event);
  }
  // The view drawn on a white bitmap; the colour at a view point.
  struct Drawn {
    Ptr<GBitmap> bitmap;
    uint32_t Pixel(const SLPointI& at) const {
      uint32_t p = 0;
      GLockedData data{reinterpret_cast<uint8_t*>(&p), 4, 4};
      const SLRectI one{at.x, at.y, at.x + 1, at.y + 1};
      bitmap->CopyToMemory(&one, &data);
      return p;
    }
  };
  Drawn Draw() const {
    const auto service = SP::GetServiceAs<RenderService>("RenderService");
    const GBitmapAttrs attrs{kCanvas, kCanvas, GPixelFormat_ARGB8p, 72, 72};
    GBitmap* rawBitmap = nullptr;
    service->CreateBitmap(&attrs, &rawBitmap);
    Drawn out{Ptr<GBitmap>::Attach(rawBitmap)};
    GRenderTarget* rawTarget = nullptr;
    service->CreateBitmapRenderTarget(rawBitmap, GRuntimeMode_Software, &rawTarget);
    const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
    target->BeginPaint();
    target->Clear(kWhite);
    view->Draw(target.get());
    target->EndPaint();
    return out;
  }

  ui::Ref<UI::MainWindowController> controller;
  Ptr<BLDocumentView> view;
};

TEST_F(EditObjectsCommand, TheItemKeepsTheEditToolAndItsBand) {
  ASSERT_TRUE(Command());
  EXPECT_TRUE(Command()->IsEnabled());
  EXPECT_FALSE(On());
  const uint32_t root = Tool();
  EXPECT_EQ(root, SL::AtomOf("Root"));
  Choose();
  EXPECT_TRUE(On());
  EXPECT_EQ(Tool(), SL::AtomOf("Edit"));

  // A drag over empty page space draws the band, whose outline starts at
  // the first move after the press.
  const SLPointI press = At(150, 300), first = At(151, 299), last = At(250, 200);
  Send(kBLInputButtonDown, press);
  Send(kBLInputPointerMove, first);
  Send(kBLInputPointerMove, last);
  const SLPointI middle{(first.x + last.x) / 2, (first.y + last.y) / 2};
  {
    const auto drawn = Draw();
    EXPECT_TRUE(Near(drawn.Pixel(middle), kBandFill)) << std::hex << drawn.Pixel(middle);
    bool outlined = false;
    for (int dx = -1; dx <= 1; ++dx) outlined |= Covers(drawn.Pixel({first.x + dx, middle.y}), kBandOutline, kBandFill);
    EXPECT_TRUE(outlined) << std::hex << drawn.Pixel({first.x, middle.y});
  }
  Send(kBLInputButtonUp, last);
  EXPECT_TRUE(Near(Draw().Pixel(middle), kWhite));

  // Escape clears the selection; the tool stays, and so does the band.
  const BLInputEvent escape{kBLInputKeyDown, 53, 0, 0, 0};
  view->DispatchEvent(&escape);
  pk::test::RunUntilIdle();
  EXPECT_EQ(Tool(), SL::AtomOf("Edit"));
  // Clearing the selection drops every tool above the bottom one: the item
  // puts the edit tool back.
  view->ResetSelection();
  pk::test::RunUntilIdle();
  EXPECT_EQ(Tool(), SL::AtomOf("Edit"));
  Send(kBLInputButtonDown, press);
  Send(kBLInputPointerMove, first);
  Send(kBLInputPointerMove, last);
  EXPECT_TRUE(Near(Draw().Pixel(middle), kBandFill));
  Send(kBLInputButtonUp, last);

  // Chosen again: off, and the hand tool is back without a band.
  Choose();
  EXPECT_FALSE(On());
  EXPECT_EQ(Tool(), root);
  Send(kBLInputButtonDown, press);
  Send(kBLInputPointerMove, first);
  Send(kBLInputPointerMove, last);
  EXPECT_FALSE(Near(Draw().Pixel(middle), kBandFill));
  Send(kBLInputButtonUp, last);
  view->ResetSelection();
  pk::test::RunUntilIdle();
  EXPECT_EQ(Tool(), root);
}

// A page of 400 x 500 points with one square comment over (100, 100) to
// (200, 200).
class EditObjectsOverAComment : public EditObjectsCommand {
 protected:
  std::string File() const override {
    return wkt::WriteFile("edit-objects-comment.pdf",
                          wkt::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Annots [4 0 R] >>",
                                         "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 0 0] "
                                         "/BS << /W 2 >> /F 4 /NM (square) >>"}));
  }
  int32_t Comments() const {
    Ptr<BLDocument> document;
    BLDocument* raw = nullptr;
    view->GetDocument(&raw);
    document = Ptr<BLDocument>::Attach(raw);
    _PDPageRec* rawPage = nullptr;
    document->GetPage(0, &rawPage);
    const ZUVI::Page page(rawPage, true);
    int32_t count = 0;
    ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &count);
    return count;
  }
  void Command(const char* name) {
    const BLInputEvent event{kBLInputCommand, SL::AtomOf(name), 0, 0, 0};
    view->DispatchEvent(&event);
  }
};

TEST_F(EditObjectsOverAComment, TheEditToolStaysUnderASelectedCommentForPasteAndTheNextPress) {
  Choose();
  ASSERT_EQ(Tool(), SL::AtomOf("Edit"));
  const SLPointI square = At(150, 150);
  Send(kBLInputButtonDown, square);
  Send(kBLInputButtonUp, square);
  ASSERT_EQ(Tool(), SL::AtomOf("AnnotEdit"));
  // Copy goes to the comment's own tool, Paste past it to the edit tool.
  Command("Copy");
  Command("Paste");
  pk::test::RunUntilIdle();
  EXPECT_EQ(Comments(), 2);

  // A press beside the selected comment starts the band at once.
  Send(kBLInputButtonDown, At(150, 150));
  Send(kBLInputButtonUp, At(150, 150));
  const SLPointI press = At(250, 400), first = At(251, 399), last = At(350, 300);
  Send(kBLInputButtonDown, press);
  Send(kBLInputPointerMove, first);
  Send(kBLInputPointerMove, last);
  const SLPointI middle{(first.x + last.x) / 2, (first.y + last.y) / 2};
  EXPECT_TRUE(Near(Draw().Pixel(middle), kBandFill)) << std::hex << Draw().Pixel(middle);
  Send(kBLInputButtonUp, last);
}

TEST_F(EditObjectsCommand, ClosingTheDocumentTurnsTheItemOff) {
  Choose();
  ASSERT_TRUE(On());
  view = nullptr;
  controller->PDFViewController()->closeDocumentSync();
  pk::test::RunUntilIdle();
  EXPECT_FALSE(On());
}

// A stage without the editing modules has no edit tool: choosing the item
// leaves it off and the view's tool as it was, and the program goes on.
TEST_F(EditObjectsCommand, WithoutAnEditToolTheItemStaysOff) {
  // Run afresh, so that the edit tool goes away inside the child only.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kStayedOff = 42, kOther = 43;
  EXPECT_EXIT(
      {
        const auto inputs = SP::GetServiceAs<BLInputService>("BLInputService");
        if (!inputs) std::_Exit(kOther);
        inputs->UnregisterInputHandlerFactory(SL::AtomOf("Edit"));
        const uint32_t before = Tool();
        Choose();
        std::_Exit(!On() && Tool() == before ? kStayedOff : kOther);
      },
      testing::ExitedWithCode(kStayedOff), "");
}

}  // namespace
