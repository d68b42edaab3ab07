// A render-service view target in print mode, made inside a printed view's
// drawing: its fill lands on the page being printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "RenderServiceTestSupport.h"
#include "ScratchFolder.h"
#include "pk/Printing.h"
#include "pk/TestDriver.h"
#include "pk/View.h"

using namespace pk;

namespace {

constexpr unsigned kBlue = 0xFF0000FFu;
constexpr int kRuntimeModePrint = 2;

// One page of 200 × 100 points; the target fills the left 50 × 100 of it.
class TargetView : public View, public Printable {
 public:
  TargetView() : View({{0, 0}, {200, 100}}) {}
  bool KnowsPageRange(Range* r) override {
    r->location = 1;
    r->length = 1;
    return true;
  }
  Rect RectForPage(int) override { return Bounds(); }
  void DrawRect(const Rect&) override {
    GRenderTarget* raw = nullptr;
    created = service->CreateNSViewRenderTarget(static_cast<GPlatformView*>(this),
                                                static_cast<GRuntimeMode>(kRuntimeModePrint), &raw);
    if (created != 0) return;
    auto t = Ptr<GRenderTarget>::Attach(raw);
    t->BeginPaint();
    const SLRectF left{0, 0, 50, 100};
    t->FillRect(&left, rs_test::SolidBrush(service, kBlue).get());
    painted = t->EndPaint();
  }
  RenderService* service = nullptr;
  int created = -1;
  int painted = -1;
};

TEST(PrintRenderService, AModeTwoTargetFillsThePage) {
  test::UseOffscreenPlatform();
  auto service = rs_test::NewService();
  const orlo_test::ScratchFolder scratch("pk-print-rs");
  const std::string dir = scratch.path().string();
  auto view = ui::Ref<TargetView>::Adopt(new TargetView());
  view->service = service.get();
  auto info = PrintInfo::Create();
  info->SetSavePath(dir + "/out.pdf");
  auto op = PrintOperation::PrintOperationWithView(view.get(), info.get());
  op->SetShowsPrintPanel(false);
  ASSERT_TRUE(op->RunOperation()) << op->Error();
  EXPECT_EQ(view->created, 0);
  EXPECT_EQ(view->painted, 0);
  // At 72 dpi: the view's page (200 × 100) is centred on the imageable area
  // (468 × 612 at 72, 90), its top left at (206, 346) from the paper's.
  ASSERT_EQ(test::RunTool({"pdftoppm", "-r", "72", "-singlefile", dir + "/out.pdf", dir + "/page"}), 0);
  std::ifstream in(dir + "/page.ppm", std::ios::binary);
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
  EXPECT_EQ(at(206 + 25, 346 + 50), 0x0000FFu);
  EXPECT_EQ(at(206 + 100, 346 + 50), 0xFFFFFFu);
  EXPECT_EQ(at(206 + 25, 346 + 105), 0xFFFFFFu);
}

}  // namespace
