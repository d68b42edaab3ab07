#include "SpinningProgress.h"

#include <utility>

#include "pk/Responder.h"

namespace UI {

namespace {
constexpr pk::Rect kFirstRect{{0, 0}, {1, 1}};
constexpr pk::Color kClear{1, 1, 1, 0};
constexpr double kHalf = 0.5;
}  // namespace

ui::Ref<SpinningProgress> SpinningProgress::Create() { return ui::Ref<SpinningProgress>::Adopt(new SpinningProgress()); }

SpinningProgress::SpinningProgress() {
  window_ = pk::Window::Create(kFirstRect, pk::kBorderlessWindowMask);
  window_->SetOpaque(false);
  window_->SetBackgroundColor(kClear);
  window_->SetAlphaValue(1.0);
  window_->SetHasShadow(false);
  if (!window_->ContentView()) window_->SetContentView(ui::Ref<pk::View>::Adopt(new pk::View(kFirstRect)).get());
  indicator_ = ui::Ref<pk::ProgressIndicator>::Adopt(new pk::ProgressIndicator({{0, 0}, {kIndicatorSize, kIndicatorSize}}));
  indicator_->SetStyle(pk::ProgressIndicatorStyle::Spinning);
  indicator_->SetIndeterminate(true);
  indicator_->SetDisplayedWhenStopped(false);
  window_->ContentView()->AddSubview(indicator_.get());
}

SpinningProgress::~SpinningProgress() {
  if (indicator_) indicator_->StopAnimation();
  if (window_ && !window_->IsClosed()) {
    Hide();
    window_->Close();
  }
}

void SpinningProgress::StartAnimationOnView(pk::View*, pk::Point point) {
  if (!indicator_) return;
  indicator_->StopAnimation();
  const pk::Size size = indicator_->Frame().size;
  indicator_->SetFrameOrigin({point.x - size.width * kHalf, point.y - size.height * kHalf});
  indicator_->StartAnimation();
  if (window_ && window_->ContentView()) {
    window_->ContentView()->SetNeedsDisplay(true);
    window_->DisplayIfNeeded();
  }
}

void SpinningProgress::StopAnimation() {
  if (indicator_) indicator_->StopAnimation();
}

void SpinningProgress::RunModalForWindow(pk::Window* window, pk::View* view, pk::Point point) {
  if (!window_ || window_->IsClosed()) return;
  // An overlay lives inside its parent's content area: it takes that area.
  const bool usable = window && !window->IsClosed();
  window_->SetFrame(usable ? window->ContentRect() : pk::Rect{}, false);
  pk::View* parentContent = usable ? window->ContentView() : nullptr;
  if (window_->ContentView()) window_->ContentView()->SetFrame(parentContent ? parentContent->Frame() : pk::Rect{});
  StartAnimationOnView(view, point);
  if (usable) window->AddChildWindow(window_.get());
  window_->MakeKeyAndOrderFront();
  const ui::Ref<SpinningProgress> hold(this);
  // A stop that came first (the work ended before the session began) ends
  // it at once, instead of the innermost session of someone else.
  if (std::exchange(stopBeforeRun_, false)) {
    Hide();
    return;
  }
  running_ = true;
  pk::Application::Shared()->RunModalForWindow(window_.get());
  running_ = false;
}

void SpinningProgress::Hide() {
  StopAnimation();
  if (!window_) return;
  // Hidden first: an overlay taken out of its window while shown would
  // show as a desktop window of its own, which the window manager may
  // activate in place of the window the user works in.
  window_->OrderOut();
  if (pk::Window* parent = window_->ParentWindow()) parent->RemoveChildWindow(window_.get());
}

void SpinningProgress::StopModal() {
  Hide();
  if (running_)
    pk::Application::Shared()->StopModal();
  else
    stopBeforeRun_ = true;
}

}  // namespace UI
