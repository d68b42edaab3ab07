// pk-demo events: a window whose view prints every event it gets, a
// tracking area with a pointing-hand rectangle, and two device-pixel
// checkers that show whether drawing stays crisp at the screen's scale: one
// drawn by the kit, one painted by the render service into a view target.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProviderClient.h"

#include "pk/Graphics.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

namespace {

constexpr int kFailed = 1;
constexpr int kCheckerCells = 16;
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
// The render service's checker, in the window's points.
constexpr pk::Rect kServiceChecker{{250, 20}, {16, 16}};

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// Paints a checker of device pixels into the view through the render
// service's view target; false (with the reason printed) when the service
// is not there or refuses.
bool PaintServiceChecker(pk::View* view) {
  try {
    auto render = SP::GetServiceAs<RenderService>("RenderService");
    if (!render) {
      std::printf("render service: not available\n");
      return false;
    }
    GRenderTarget* raw = nullptr;
    if (render->CreateNSViewRenderTarget(static_cast<GPlatformView*>(view), GRuntimeMode_Software, &raw) != 0 || !raw) {
      std::printf("render service: no view target\n");
      return false;
    }
    auto target = Ptr<GRenderTarget>::Attach(raw);
    GBrush* rawBrush = nullptr;
    render->CreateSolidBrushARGB(kBlack, &rawBrush);
    auto black = Ptr<GBrush>::Attach(rawBrush);
    SLSizeI size{};
    target->GetSize(&size);
    target->BeginPaint();
    target->Clear(kWhite);
    // The transformation starts at the backing scale: undone, one unit is
    // one device pixel.
    SLMatrix m{};
    target->GetCTM(&m);
    if (m.a > 0 && m.d > 0) target->ScaleCTM(1 / m.a, 1 / m.d);
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        if ((x + y) % 2 == 0) {
          const SLRectF cell{float(x), float(y), float(x + 1), float(y + 1)};
          target->FillRect(&cell, black.get());
        }
    target->EndPaint();
    std::printf("render service: painted %d x %d device pixels\n", size.width, size.height);
    return true;
  } catch (const std::exception& e) {
    std::printf("render service: %s\n", e.what());
  } catch (...) {
    std::printf("render service: failed\n");
  }
  return false;
}

// Whether every device pixel of the checker's rectangle in the window's
// grab is pure black or pure white, alternating.
bool CheckerIsCrisp(pk::Window* w, pk::Rect r) {
  int width = 0, height = 0;
  const auto px = w->GrabPixels(&width, &height);
  const double s = w->BackingScaleFactor();
  const int left = int(r.origin.x * s), top = int((w->ContentRect().size.height - r.origin.y - r.size.height) * s);
  const int cols = int(r.size.width * s), rows = int(r.size.height * s);
  if (left < 0 || top < 0 || left + cols > width || top + rows > height || cols == 0) return false;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const uint32_t p = px[size_t(top + y) * size_t(width) + size_t(left + x)];
      const uint32_t first = px[size_t(top) * size_t(width) + size_t(left)];
      const uint32_t other = first == kBlack ? kWhite : kBlack;
      if (p != ((x + y) % 2 == 0 ? first : other)) return false;
    }
  return true;
}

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
  auto serviceChecker = ui::Ref<pk::View>::Adopt(new pk::View(kServiceChecker));
  view->AddSubview(serviceChecker.get());
  window->MakeKeyAndOrderFront();
  window->MakeFirstResponder(view.get());
  std::printf("backing scale %.1f\n", window->BackingScaleFactor());
  const bool painted = PaintServiceChecker(serviceChecker.get());
  if (snapshot) {
    // Without a desktop: a short scripted session, then the window's pixels.
    pk::test::MouseMove(window.get(), {10, 10});
    pk::test::MouseMove(window.get(), {50, 50});
    pk::test::Click(window.get(), {50, 50});
    pk::test::Wheel(window.get(), {50, 50}, 0, -120);
    pk::test::PressKey(window.get(), "us", 38);
    pk::test::MouseMove(window.get(), {300, 190});
    pk::test::RunUntilIdle();
    std::printf("kit checker crisp: %s\n",
                CheckerIsCrisp(window.get(), {{220, 20}, {kCheckerCells / window->BackingScaleFactor(),
                                                          kCheckerCells / window->BackingScaleFactor()}})
                    ? "yes"
                    : "no");
    if (painted)
      std::printf("render service checker crisp: %s\n", CheckerIsCrisp(window.get(), kServiceChecker) ? "yes" : "no");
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
