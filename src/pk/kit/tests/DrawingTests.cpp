#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "pk/Controls.h"
#include "pk/Graphics.h"
#include "pk/View.h"

using namespace pk;
using kit_test::WindowFixture;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;

template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

struct Grab {
  explicit Grab(Window* w) { pixels = w->GrabPixels(&width, &height); }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
};

// Fills a rectangle of its bounds in red, and notes what the context said.
struct FillView : View {
  FillView(Rect frame, Rect fill, bool flipped) : View(frame), fill(fill) { SetFlipped(flipped); }
  void DrawRect(const Rect&) override {
    GraphicsContext* c = GraphicsContext::Current();
    toScreen = c && c->IsDrawingToScreen();
    if (!c) return;
    c->GetTransform(transform);
    c->CGSetFillColor(1, 0, 0, 1);
    c->CGFillRect(fill);
  }
  Rect fill;
  bool toScreen = false;
  double transform[6] = {};
};

TEST_F(WindowFixture, FillsLandOnTheExpectedPixelsInFlippedAndUnflippedViews) {
  // The window's content is 200 × 150; grabs run from the top left.
  auto up = Make<FillView>(Rect{{10, 20}, {30, 40}}, Rect{{0, 0}, {10, 10}}, false);
  auto down = Make<FillView>(Rect{{100, 20}, {30, 40}}, Rect{{0, 0}, {10, 10}}, true);
  view->AddSubview(up.get());
  view->AddSubview(down.get());
  const Grab g(window.get());
  ASSERT_EQ(g.width, 200);
  ASSERT_EQ(g.height, 150);
  // Not flipped: the fill sits at the view's bottom, window rows 120..129.
  EXPECT_EQ(g.At(15, 125), kRed);
  EXPECT_EQ(g.At(15, 119), kWhite);
  EXPECT_EQ(g.At(15, 130), kWhite);
  EXPECT_EQ(g.At(9, 125), kWhite);
  // Flipped: at the view's top, rows 90..99.
  EXPECT_EQ(g.At(105, 95), kRed);
  EXPECT_EQ(g.At(105, 89), kWhite);
  EXPECT_EQ(g.At(105, 125), kWhite);
  EXPECT_TRUE(up->toScreen);
  // Drawing starts at the device scale (1 here), y running up.
  EXPECT_EQ(up->transform[0], 1);
  EXPECT_EQ(up->transform[3], -1);
  EXPECT_EQ(down->transform[3], 1);
}

// A hidden view is not drawn, so a redraw it asked for before it was hidden
// stays asked for; the window must not go on redrawing for it.
TEST_F(WindowFixture, AHiddenViewWaitingToBeDrawnLeavesTheWindowIdle) {
  struct CountingView : View {
    using View::View;
    void DrawRect(const Rect&) override { ++draws; }
    int draws = 0;
  };
  auto shown = Make<CountingView>(Rect{{0, 0}, {50, 50}});
  auto hidden = Make<CountingView>(Rect{{60, 0}, {50, 50}});
  view->AddSubview(shown.get());
  view->AddSubview(hidden.get());
  hidden->SetHidden(true);
  hidden->SetNeedsDisplay(true);
  pk::test::RunUntilIdle();
  const int settled = shown->draws;
  constexpr int kRounds = 40;
  pk::test::ProcessUntil([] { return false; }, kRounds);
  EXPECT_EQ(shown->draws, settled) << "the window kept redrawing";
  EXPECT_EQ(hidden->draws, 0);
  // Shown again, it is drawn.
  hidden->SetHidden(false);
  pk::test::ProcessUntil([&] { return hidden->draws > 0; }, kRounds);
  EXPECT_GT(hidden->draws, 0);
}

TEST_F(WindowFixture, LayerBackgroundAndMaskingToBounds) {
  auto v = Make<FillView>(Rect{{50, 50}, {20, 20}}, Rect{{-10, -10}, {60, 60}}, false);
  v->SetWantsLayer(true);
  v->SetLayerMasksToBounds(true);
  view->AddSubview(v.get());
  view->SetLayerBackgroundColor(0xFF0000FFu);
  const Grab g(window.get());
  EXPECT_EQ(g.At(60, 90), kRed);          // inside the view
  EXPECT_EQ(g.At(45, 90), 0xFF0000FFu);   // the fill stays in the bounds
  EXPECT_EQ(g.At(5, 5), 0xFF0000FFu);
}

TEST_F(WindowFixture, ADifferenceLineDrawnTwiceThroughLockFocusRestoresThePixels) {
  auto v = Make<FillView>(Rect{{0, 0}, {200, 150}}, Rect{{20, 20}, {50, 50}}, false);
  view->AddSubview(v.get());
  const Grab before(window.get());
  const auto drawLine = [&] {
    ASSERT_TRUE(v->LockFocus());
    GraphicsContext* c = GraphicsContext::Current();
    ASSERT_NE(c, nullptr);
    c->SetCompositingOperation(CompositingOperation::Difference);
    c->SetStrokeColor(Color::White());
    c->SetLineWidth(3);
    c->StrokeLine({0, 45}, {200, 45});
    v->UnlockFocus();
  };
  drawLine();
  const Grab once(window.get());
  EXPECT_NE(once.pixels, before.pixels);
  EXPECT_EQ(once.At(40, 150 - 45), 0xFF00FFFFu);  // red turned cyan
  drawLine();
  const Grab twice(window.get());
  EXPECT_EQ(twice.pixels, before.pixels);
  EXPECT_EQ(GraphicsContext::Current(), nullptr);
}

// An opaque window draws straight into the desktop's backing store and keeps
// no surface of its own; a LockFocus drawing is kept in one until the window
// displays again.
TEST_F(WindowFixture, TheBackingStoreHoldsWhatTheWindowDrewAndALockFocusDrawingUntilTheNextDisplay) {
  constexpr uint32_t kBlue = 0xFF0000FFu;
  auto v = Make<FillView>(Rect{{0, 0}, {200, 150}}, Rect{{20, 20}, {50, 50}}, false);
  view->AddSubview(v.get());
  const auto held = [&] {
    int w = 0, h = 0;
    return test::GrabBackingStorePixels(window.get(), &w, &h);
  };
  window->Display();
  const Grab drawn(window.get());
  EXPECT_EQ(drawn.At(40, 150 - 40), kRed);
  EXPECT_EQ(held(), drawn.pixels);
  EXPECT_EQ(test::SurfaceBytes(window.get()), 0u);

  ASSERT_TRUE(v->LockFocus());
  GraphicsContext::Current()->SetFillColor(Color::FromARGB(kBlue));
  GraphicsContext::Current()->FillRect({{100, 100}, {10, 10}});
  v->UnlockFocus();
  EXPECT_GT(test::SurfaceBytes(window.get()), 0u);
  const Grab locked(window.get());
  EXPECT_EQ(locked.At(105, 150 - 105), kBlue);
  EXPECT_EQ(held(), locked.pixels);

  window->Display();
  EXPECT_EQ(test::SurfaceBytes(window.get()), 0u);
  EXPECT_EQ(held(), drawn.pixels);
}

TEST_F(WindowFixture, ImagesFromFilesBytesAndDrawing) {
  auto v = Make<FillView>(Rect{{0, 0}, {200, 150}}, Rect{{0, 0}, {4, 2}}, false);
  view->AddSubview(v.get());
  const std::string dir = ::testing::TempDir() + "pk-kit-images";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(window->GrabToPNG(dir + "/grab@2x.png"));
  // Only the @2x file exists: the image is half its pixels in points.
  auto named = Image::Named(dir, "grab");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->PixelWidth(), 200);
  EXPECT_EQ(named->GetSize().width, 100);
  EXPECT_EQ(named->PixelAt(0, 149), kRed);
  EXPECT_EQ(named->PixelAt(0, 0), kWhite);

  // Missing and broken files and bytes give no image.
  EXPECT_FALSE(Image::FromFile(dir + "/missing.png"));
  {
    FILE* f = std::fopen((dir + "/broken.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("\x89PNG\r\n\x1a\n not really", f);
    std::fclose(f);
  }
  EXPECT_FALSE(Image::FromFile(dir + "/broken.png"));
  const unsigned char junk[] = {0xFF, 0xD8, 0xFF, 0x00, 0x01};
  EXPECT_FALSE(Image::FromBytes(junk, sizeof junk));
  EXPECT_FALSE(Image::FromBytes(nullptr, 10));
  EXPECT_FALSE(Image::WithSize({-1, 5}));

  // Drawn into with lock focus: not the screen, origin at the bottom left.
  auto img = Image::WithSize({10, 10});
  ASSERT_TRUE(img);
  ASSERT_TRUE(img->LockFocus());
  EXPECT_FALSE(GraphicsContext::Current()->IsDrawingToScreen());
  GraphicsContext::Current()->SetFillColor(Color::FromARGB(kRed));
  GraphicsContext::Current()->FillRect({{0, 0}, {10, 2}});
  img->UnlockFocus();
  EXPECT_EQ(img->PixelAt(5, 9), kRed);
  EXPECT_EQ(img->PixelAt(5, 0), 0u);

  // Drawn with an operation and a fraction.
  struct ImageView : View {
    using View::View;
    void DrawRect(const Rect&) override {
      GraphicsContext::Current()->DrawImage(image, {{0, 0}, {10, 10}}, {}, CompositingOperation::SourceOver, fraction);
    }
    const Image* image = nullptr;
    double fraction = 1;
  };
  auto iv = Make<ImageView>(Rect{{0, 0}, {200, 150}});
  iv->image = img.get();
  view->AddSubview(iv.get());
  const Grab g(window.get());
  EXPECT_EQ(g.At(5, 149), kRed);      // the red rows stay at the bottom
  EXPECT_EQ(g.At(5, 139), kWhite);    // over the fill view's white
  iv->fraction = 0.5;
  iv->SetNeedsDisplay(true);
  const Grab half(window.get());
  EXPECT_NE(half.At(5, 149), kRed);
  EXPECT_EQ(half.At(5, 149) >> 24, 0xFFu);
  std::filesystem::remove_all(dir);
}

TEST_F(WindowFixture, ThePlatformsStopProgressTemplateIsTintedByTheButtonDrawingIt) {
  ui::Ref<Image> stop = Image::ImageNamed(kImageNameStopProgressFreestandingTemplate);
  ASSERT_TRUE(stop) << "no staged image for " << kImageNameStopProgressFreestandingTemplate;
  EXPECT_TRUE(stop->IsTemplate());
  EXPECT_EQ(stop->GetSize(), (Size{14, 14}));
  EXPECT_EQ(Image::ImageNamed(kImageNameStopProgressFreestandingTemplate).get(), stop.get());
  // Names the kit does not draw, paths above all, give nothing.
  EXPECT_FALSE(Image::ImageNamed("NSNoSuchImageTemplate"));
  EXPECT_FALSE(Image::ImageNamed("../Credits"));
  EXPECT_FALSE(Image::ImageNamed(""));

  auto button = Make<Button>(Rect{{20, 20}, {30, 30}});
  button->SetBordered(false);
  button->SetImage(stop.get());
  button->SetImagePosition(ImagePosition::ImageOnly);
  view->AddSubview(button.get());
  // The darkest pixel of the button's rectangle (rows from the top), and
  // its middle, where the x is cut out of the disc.
  const auto darkest = [&] {
    const Grab g(window.get());
    uint32_t low = 0xFF;
    for (int y = 150 - 50; y < 150 - 20; ++y)
      for (int x = 20; x < 50; ++x) low = std::min(low, g.At(x, y) & 0xFFu);
    return low;
  };
  // Black at 0.7 over white for the enabled button, 0.3 disabled, 0.95 pressed.
  constexpr uint32_t kEnabled = 0x4D, kDisabled = 0xB3, kPressed = 0x0D, kSlack = 2;
  EXPECT_NEAR(double(darkest()), double(kEnabled), kSlack);
  EXPECT_EQ(Grab(window.get()).At(35, 150 - 35), kWhite);
  button->SetEnabled(false);
  EXPECT_NEAR(double(darkest()), double(kDisabled), kSlack);
  button->SetEnabled(true);
  button->Highlight(true);
  EXPECT_NEAR(double(darkest()), double(kPressed), kSlack);
}

TEST(KitColors, ArgbRoundTripAndNames) {
  for (const uint32_t argb : {0xFF8C929Bu, 0x00000000u, 0x80FF0000u}) EXPECT_EQ(Color::FromARGB(argb).ToARGB(), argb);
  EXPECT_EQ(Color::Named("red").ToARGB(), kRed);
  EXPECT_EQ(Color::Named("no such colour").ToARGB(), 0xFF000000u);
  const Color wild{2, -1, NAN, 1};
  EXPECT_EQ(wild.ToARGB(), 0xFFFF0000u);
}

}  // namespace
