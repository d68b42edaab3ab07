// A spinning indicator in a transparent borderless overlay laid over a main
// window, with a modal run on the overlay that keeps the user out of the
// window while a long operation (a save) finishes. Main thread only: a
// worker asks the main thread to stop it.
#pragma once

#include "notice-hub/ObjectModel.h"
#include "pk/Controls.h"
#include "pk/Geometry.h"
#include "pk/Window.h"

namespace UI {

class SpinningProgress : public ui::Object {
 public:
  // The indicator's own size, as a spinner sizes itself.
  static constexpr double kIndicatorSize = 32;

  static ui::Ref<SpinningProgress> Create();

  // Shows the overlay over window (none: a zero frame, attached to
  // nothing) with the indicator centred at point, in window coordinates,
  // and runs a modal session for the overlay until StopModal.
  void RunModalForWindow(pk::Window* window, pk::View* view, pk::Point point);
  void StopModal();
  // Centres the indicator at point of the overlay's content view and starts
  // it; the view plays no part.
  void StartAnimationOnView(pk::View* view, pk::Point point);
  void StopAnimation();

  pk::Window* Overlay() const { return window_.get(); }
  pk::ProgressIndicator* Indicator() const { return indicator_.get(); }
  // Inside RunModalForWindow.
  bool IsRunningModal() const { return running_; }

 protected:
  SpinningProgress();
  ~SpinningProgress() override;

 private:
  void Hide();
  ui::Ref<pk::ProgressIndicator> indicator_;
  ui::Ref<pk::Window> window_;
  bool running_ = false;
  bool stopBeforeRun_ = false;
};

}  // namespace UI
