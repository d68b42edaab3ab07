// The render service's view target in a pk view at twice the pixels per
// point, and the main screen as the drawing library sees it.
#include <gtest/gtest.h>

#include <Graphics/SystemPreferences.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "KitTestSupport.h"
#include "RenderServiceTestSupport.h"
#include "pk/Screen.h"
#include "pk/View.h"

using kit_test::WindowFixture;

namespace {

// Before the application starts.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();

constexpr uint32_t kFill = 0xFF8C929Bu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr double kRatio = 2;

TEST_F(WindowFixture, TheRenderServiceFillsTheViewsDevicePixels) {
  ASSERT_TRUE(kScaled);
  auto target = ui::Ref<pk::View>::Adopt(new pk::View({{40, 30}, {50, 20}}));
  view->AddSubview(target.get());
  EXPECT_EQ(target->GetBackingScale(), kRatio);
  auto service = rs_test::NewService();
  GRenderTarget* raw = nullptr;
  ASSERT_EQ(service->CreateNSViewRenderTarget(static_cast<GPlatformView*>(target.get()), GRuntimeMode_Software, &raw), 0);
  auto t = Ptr<GRenderTarget>::Attach(raw);
  SLSizeI size{};
  t->GetSize(&size);
  EXPECT_EQ(size.width, 100);
  EXPECT_EQ(size.height, 40);
  t->BeginPaint();
  SLMatrix m{};
  t->GetCTM(&m);
  EXPECT_EQ(m.a, kRatio);
  EXPECT_EQ(m.d, kRatio);
  t->Clear(kFill);
  ASSERT_EQ(t->EndPaint(), 0);
  EXPECT_EQ(target->PresentedWidth(), 100);
  EXPECT_EQ(target->PresentedHeight(), 40);
  int w = 0, h = 0;
  const auto px = window->GrabPixels(&w, &h);
  ASSERT_EQ(w, 400);
  ASSERT_EQ(h, 300);
  const auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; };
  // The view's top left is the window's (40, 150 - 50) points from the top:
  // device pixel (80, 200); it ends before (180, 240).
  EXPECT_EQ(at(80, 200), kFill);
  EXPECT_EQ(at(179, 239), kFill);
  EXPECT_EQ(at(79, 220), kWhite);
  EXPECT_EQ(at(180, 220), kWhite);
  EXPECT_EQ(at(120, 199), kWhite);
  EXPECT_EQ(at(120, 240), kWhite);
  // Clicks still arrive in points.
  pk::test::Click(window.get(), {50, 40});
  ASSERT_FALSE(view->events.empty());
  EXPECT_EQ(view->events[0].locationInWindow, (pk::Point{50, 40}));
}

TEST(KitScreen, TheMainScreenIsReportedNowAndInPoints) {
  ASSERT_TRUE(kScaled);
  pk::test::UseOffscreenPlatform();
  pk::Application::Shared();
  const QScreen* qt = QGuiApplication::primaryScreen();
  ASSERT_NE(qt, nullptr);
  // The drawing library has the screen as soon as the application runs,
  // before anyone asks for it.
  const Graphics::SystemPreferences::Display::Screen given = Graphics::SystemPreferences::Display::GetScreen();
  EXPECT_EQ(given.width, float(qt->geometry().width()));
  EXPECT_EQ(given.height, float(qt->geometry().height()));

  // The observer outlives the test: it holds its own state.
  struct Seen {
    pk::ScreenInfo info;
    int calls = 0;
  };
  auto state = std::make_shared<Seen>();
  pk::OnMainScreenChange([state](const pk::ScreenInfo& s) {
    state->info = s;
    ++state->calls;
  });
  EXPECT_EQ(state->calls, 1);
  const pk::ScreenInfo& seen = state->info;
  EXPECT_EQ(seen.backingScaleFactor, kRatio);
  EXPECT_GT(seen.width, 0);
  EXPECT_GT(seen.height, 0);
  EXPECT_GE(seen.resolutionX, pk::kMinResolution);
  EXPECT_LE(seen.resolutionX, pk::kMaxResolution);
  EXPECT_NEAR(seen.width / (seen.widthMillimetres / pk::kMillimetresPerInch), seen.resolutionX, 1e-6);
  EXPECT_EQ(given.width, float(seen.width));
  EXPECT_EQ(given.height, float(seen.height));
  EXPECT_FLOAT_EQ(given.widthMillimetres, float(seen.widthMillimetres));
  EXPECT_FLOAT_EQ(given.heightMillimetres, float(seen.heightMillimetres));
  EXPECT_FLOAT_EQ(given.resolutionX, float(seen.resolutionX));
  EXPECT_FLOAT_EQ(given.resolutionY, float(seen.resolutionY));
}

// The events demo at twice the pixels: its render-service checker is
// painted one device pixel per cell and shows so in the window's grab.
TEST(EventsDemo, TheRenderServiceCheckerStaysCrispAtTwiceThePixels) {
  ASSERT_TRUE(kScaled);
  const std::string png = testing::TempDir() + "/events-snapshot.png";
  std::filesystem::remove(png);
  const std::string demo = std::string(ORLO_STAGE_DIR) + "/bin/pk-demo";
  std::string out;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(pk::test::RunTool({demo, "events", "--snapshot", png}, &out), 0) << out;
  EXPECT_NE(out.find("backing scale 2.0"), std::string::npos) << out;
  EXPECT_NE(out.find("render service: painted 32 x 32 device pixels"), std::string::npos) << out;
  EXPECT_NE(out.find("render service checker crisp: yes"), std::string::npos) << out;
  EXPECT_NE(out.find("kit checker crisp: yes"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(png));
  // A failing run keeps the picture for a person to look at.
  if (!HasFailure()) std::filesystem::remove(png);
}

}  // namespace
