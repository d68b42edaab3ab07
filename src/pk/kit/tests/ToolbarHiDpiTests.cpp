// A toolbar at twice the pixels per point: an item's @2x image is drawn
// with its own pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScratchFolder.h"
#include "pk/Graphics.h"
#include "pk/TestDriver.h"
#include "pk/Toolbar.h"
#include "pk/Window.h"

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

// Before the application starts.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();

constexpr int kDevicePixels = 2 * int(pk::kToolbarRegularIconSide);
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct OneItem : pk::ToolbarDelegate {
  ui::Ref<pk::Image> image;
  std::vector<std::string> ToolbarAllowedItemIdentifiers(pk::Toolbar*) override { return {"Checker"}; }
  std::vector<std::string> ToolbarDefaultItemIdentifiers(pk::Toolbar*) override { return {"Checker"}; }
  ui::Ref<pk::ToolbarItem> ToolbarItemForIdentifier(pk::Toolbar*, const std::string& id, bool) override {
    ui::Ref<pk::ToolbarItem> item = pk::ToolbarItem::Create(id);
    item->SetImage(image.get());
    return item;
  }
};

TEST(ToolbarHiDpi, TheDoubleDensityImageShowsItsOwnPixels) {
  ASSERT_TRUE(kScaled);
  pk::test::UseOffscreenPlatform();
  const orlo_test::ScratchFolder scratch("pk-toolbar-hidpi");
  const std::string dir = scratch.path().string();
  // Only the @2x file is shipped: a checker of single device pixels.
  QImage checker(kDevicePixels, kDevicePixels, QImage::Format_ARGB32);
  for (int y = 0; y < kDevicePixels; ++y)
    for (int x = 0; x < kDevicePixels; ++x) checker.setPixel(x, y, (x + y) % 2 ? kWhite : kBlack);
  ASSERT_TRUE(checker.save(QString::fromStdString(dir + "/checker@2x.png"), "PNG"));
  OneItem delegate;
  delegate.image = pk::Image::Named(dir, "checker");
  ASSERT_TRUE(delegate.image);
  EXPECT_EQ(delegate.image->GetSize().width, pk::kToolbarRegularIconSide);

  ui::Ref<pk::Toolbar> toolbar = pk::Toolbar::Create("HiDpiToolbar");
  toolbar->SetDelegate(&delegate);
  toolbar->SetDisplayMode(pk::ToolbarDisplayMode::IconOnly);
  ui::Ref<pk::Window> w = pk::Window::Create({{100, 100}, {200, 120}});
  w->SetToolbar(toolbar.get());
  w->MakeKeyAndOrderFront();
  pk::test::RunUntilIdle();
  ASSERT_EQ(w->BackingScaleFactor(), 2);
  int width = 0, height = 0;
  const std::vector<uint32_t> px = w->GrabPixels(&width, &height);
  ASSERT_FALSE(px.empty());
  // Runs of alternating device pixels only exist where the image's own
  // pixels were drawn one to one (a 1x image would give 2x2 blocks).
  int alternating = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x + 2 < width; ++x) {
      const uint32_t a = px[size_t(y) * size_t(width) + size_t(x)];
      const uint32_t b = px[size_t(y) * size_t(width) + size_t(x) + 1];
      const uint32_t c = px[size_t(y) * size_t(width) + size_t(x) + 2];
      if ((a == kBlack && b == kWhite && c == kBlack) || (a == kWhite && b == kBlack && c == kWhite)) ++alternating;
    }
  const int wanted = kDevicePixels * (kDevicePixels - 2);
  EXPECT_GE(alternating, wanted * 9 / 10);
  w->Close();
  pk::test::RunUntilIdle();
}

}  // namespace
