// pk-demo events: a window whose view prints every event it gets, a
// tracking area with a pointing-hand rectangle, and a device-pixel checker
// that shows whether drawing stays crisp at the screen's scale.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pk/Graphics.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

namespace {

constexpr int kFailed = 1;
constexpr int kCheckerCells = 16;

class EventsView : public pk::test::RecordingView {
 public:
  using RecordingView::RecordingView;
  void Record(const char* name, const pk::Event& e) {
    RecordingView::Record(name, e);
    std::printf("%s  flags 0x%llx  delta (%.2f, %.2f)\n", lines.back().c_str(),
                static_cast<unsigned long long>(e.modifierFlags), e.deltaX, e.deltaY);
    std::fflush(stdout);
  }
  void MouseDown(const pk::Event& e) override { Record("mouseDown", e); }
  void MouseUp(const pk::Event& e) override { Record("mouseUp", e); }
  void MouseDragged(const pk::Event& e) override { Record("mouseDragged", e); }
  void MouseEntered(const pk::Event& e) override { Record("mouseEntered", e); }
  void MouseExited(const pk::Event& e) override { Record("mouseExited", e); }
  void MouseMoved(const pk::Event& e) override { Record("mouseMoved", e); }
  void RightMouseDown(const pk::Event& e) override { Record("rightMouseDown", e); }
  void OtherMouseDown(const pk::Event& e) override { Record("otherMouseDown", e); }
  void ScrollWheel(const pk::Event& e) override { Record("scrollWheel", e); }
  void KeyDown(const pk::Event& e) override { Record("keyDown", e); }
  void KeyUp(const pk::Event& e) override { Record("keyUp", e); }
  void ResetCursorRects() override { AddCursorRect(kHot, pk::CursorKind::PointingHand); }
  void DrawRect(const pk::Rect&) override {
    pk::GraphicsContext* c = pk::GraphicsContext::Current();
    c->SetFillColor(pk::Color::FromARGB(0xFF8C929Bu));
    c->FillRect(kHot);
    // One device pixel per cell, whatever the scale.
    const double s = c->BackingScale();
    c->SaveGraphicsState();
    c->TranslateBy(220, 20);
    c->ScaleBy(1 / s, 1 / s);
    c->SetFillColor(pk::Color::Black());
    for (int y = 0; y < kCheckerCells; ++y)
      for (int x = 0; x < kCheckerCells; ++x)
        if ((x + y) % 2 == 0) c->FillRect({{double(x), double(y)}, {1, 1}});
    c->RestoreGraphicsState();
  }
  static constexpr pk::Rect kHot{{20, 20}, {120, 80}};
};

}  // namespace

int EventsDemo(const char* snapshot) {
  if (snapshot) pk::test::UseOffscreenPlatform();
  pk::Application::Shared();
  auto window = pk::Window::Create({{200, 200}, {320, 200}});
  window->SetTitle("pk-demo events");
  auto view = ui::Ref<EventsView>::Adopt(new EventsView({{0, 0}, {320, 200}}));
  window->SetContentView(view.get());
  auto area = ui::Ref<pk::TrackingArea>::Adopt(new pk::TrackingArea(
      EventsView::kHot, pk::kTrackingMouseEnteredAndExited | pk::kTrackingMouseMoved | pk::kTrackingActiveAlways,
      view.get()));
  view->AddTrackingArea(area.get());
  window->MakeKeyAndOrderFront();
  window->MakeFirstResponder(view.get());
  std::printf("backing scale %.1f\n", window->BackingScaleFactor());
  if (snapshot) {
    // Without a desktop: a short scripted session, then the window's pixels.
    pk::test::MouseMove(window.get(), {10, 10});
    pk::test::MouseMove(window.get(), {50, 50});
    pk::test::Click(window.get(), {50, 50});
    pk::test::Wheel(window.get(), {50, 50}, 0, -120);
    pk::test::PressKey(window.get(), "us", 38);
    pk::test::MouseMove(window.get(), {300, 190});
    pk::test::RunUntilIdle();
    if (!window->GrabToPNG(snapshot)) {
      std::fprintf(stderr, "pk-demo: cannot write %s\n", snapshot);
      return kFailed;
    }
    std::printf("wrote %s\n", snapshot);
    window->Close();
    return 0;
  }
  pk::RunLoop::Main().Run(pk::kDefaultMode);
  return 0;
}
