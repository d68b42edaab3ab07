// A spinner's frames on the run loop's virtual clock.
#include <gtest/gtest.h>

#include "pk/Controls.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

using namespace pk;

namespace {

// Steps a spinning progress indicator through virtual time and checks its frame number and the
// pixels it draws. Time passes only as RunTo runs the loop, so the frame changes can be checked to
// the nanosecond without real waiting.
constexpr TimePoint kNsPerMs = 1000000;

// One pass of the loop may return before the limit, for instance after a timer fires, so passes
// repeat until the clock reaches it.
void RunTo(TimePoint t) {
  while (Now() < t) RunLoop::Main().RunMode(kDefaultMode, t);
}

TEST(Spinner, DrawsAnotherFrameAsTheClockMovesAndStopsWithItsAnimation) {
  test::UseOffscreenPlatform();
  RunLoop::Main().UseVirtualClock(1000 * kNsPerMs);
  auto window = Window::Create({{100, 100}, {64, 64}});
  auto content = ui::Ref<View>::Adopt(new View({{0, 0}, {64, 64}}));
  window->SetContentView(content.get());
  auto spinner = ui::Ref<ProgressIndicator>::Adopt(new ProgressIndicator({{16, 16}, {32, 32}}));
  spinner->SetStyle(ProgressIndicatorStyle::Spinning);
  content->AddSubview(spinner.get());
  window->OrderFront();
  int w = 0, h = 0;
  const auto first = window->GrabPixels(&w, &h);
  spinner->StartAnimation();
  EXPECT_TRUE(spinner->IsAnimating());
  // The frame's length in nanoseconds plus 1, so that cutting off the fraction cannot make it too
  // short. Running for frame − 2 therefore stops just before the change, and 2 more goes just past
  // it.
  const TimePoint frame = TimePoint(kSpinnerFrameSeconds * 1e9) + 1;
  RunTo(Now() + frame - 2);
  EXPECT_EQ(spinner->AnimationFrame(), 0);  // not before its time
  RunTo(Now() + 2);
  EXPECT_EQ(spinner->AnimationFrame(), 1);
  const auto second = window->GrabPixels(&w, &h);
  EXPECT_NE(first, second);
  RunTo(Now() + frame);
  EXPECT_NE(window->GrabPixels(&w, &h), second);
  spinner->StopAnimation();
  const int stopped = spinner->AnimationFrame();
  // Ten frames' worth of time would show a timer that was still running.
  RunTo(Now() + 10 * frame);
  EXPECT_EQ(spinner->AnimationFrame(), stopped);
  // A spinner that hides when stopped draws nothing.
  spinner->SetDisplayedWhenStopped(false);
  content->SetNeedsDisplay(true);
  const auto hidden = window->GrabPixels(&w, &h);
  spinner->SetDisplayedWhenStopped(true);
  EXPECT_NE(hidden, window->GrabPixels(&w, &h));
  window->Close();
}

}  // namespace
