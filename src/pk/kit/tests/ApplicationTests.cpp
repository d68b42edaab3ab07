// The application's delegate calls around its run, terminate answered
// "cancel" and "now", files handed to the delegate, and alpha fades on the
// run loop's virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

using namespace pk;

namespace {

// Times here count nanoseconds: 75 * kNsPerMs is 75,000,000.
constexpr TimePoint kNsPerMs = 1000000;

// Logs the application's calls in order and answers terminate requests from a scripted list.
struct Delegate : Responder, ApplicationDelegate {
  std::vector<std::string> log;
  std::vector<TerminateReply> replies;
  void ApplicationWillFinishLaunching(Application* app) override {
    log.push_back("willFinish");
    EXPECT_FALSE(app->IsRunning());
  }
  void ApplicationDidFinishLaunching(Application*) override { log.push_back("didFinish"); }
  bool ApplicationOpenFile(Application*, const std::string& path) override {
    log.push_back("open " + path);
    return path != "/missing.pdf";
  }
  TerminateReply ApplicationShouldTerminate(Application*) override {
    log.push_back("shouldTerminate");
    // With {Cancel, Now} the first request takes Cancel and the second Now; once the list is empty
    // the answer is Now.
    const TerminateReply r = replies.empty() ? TerminateReply::Now : replies.front();
    if (!replies.empty()) replies.erase(replies.begin());
    return r;
  }
  void ApplicationWillTerminate(Application*) override { log.push_back("willTerminate"); }
};

class App : public ::testing::Test {
 protected:
  // The clock starts at 1000 ms once for the whole suite and carries on from test to test, so
  // tests measure from Now() and not from a fixed time.
  static void SetUpTestSuite() {
    test::UseOffscreenPlatform();
    RunLoop::Main().UseVirtualClock(1000 * kNsPerMs);
  }
  // Runs the loop until the virtual clock reaches the time given.
  static void RunTo(TimePoint t) {
    while (Now() < t) RunLoop::Main().RunMode(kDefaultMode, t);
  }
};

TEST_F(App, FadesReachTheirAlphaOnTheLoopsClock) {
  auto w = Window::Create({{100, 100}, {200, 100}});
  w->MakeKeyAndOrderFront();
  w->SetAlphaValue(0);
  int done = 0;
  const TimePoint start = Now();
  w->AnimateAlphaValue(1, 0.15, [&] { ++done; });
  // Halfway through the 150 ms fade. An even ramp would stand at 0.5, and the bounds of 0.3 and
  // 0.7 leave room for coarse steps.
  RunTo(start + 75 * kNsPerMs);
  EXPECT_GT(w->AlphaValue(), 0.3);
  EXPECT_LT(w->AlphaValue(), 0.7);
  EXPECT_EQ(done, 0);
  RunTo(start + 149 * kNsPerMs);
  EXPECT_LT(w->AlphaValue(), 1);
  // 17 ms past the nominal end, which allows for a last step that lands a little late.
  RunTo(start + 167 * kNsPerMs);
  EXPECT_EQ(w->AlphaValue(), 1);
  EXPECT_EQ(done, 1);

  // Fading out, then a new fade before the first ends: only the second's
  // done is called, and it wins.
  int firstDone = 0, secondDone = 0;
  const TimePoint again = Now();
  w->AnimateAlphaValue(0, 0.15, [&] { ++firstDone; });
  RunTo(again + 50 * kNsPerMs);
  // Starts at 50 ms and lasts 100, so both fades would end near 150 ms. Running on to 300 shows
  // that the first callback was dropped, not just delayed.
  w->AnimateAlphaValue(0.5, 0.1, [&] { ++secondDone; });
  RunTo(again + 300 * kNsPerMs);
  EXPECT_EQ(firstDone, 0);
  EXPECT_EQ(secondDone, 1);
  EXPECT_DOUBLE_EQ(w->AlphaValue(), 0.5);

  // Closing ends a fade; its done is never called.
  int closedDone = 0;
  w->AnimateAlphaValue(0, 0.15, [&] { ++closedDone; });
  w->Close();
  // Twice the fade's length, so a callback still pending after the close would have fired by now.
  RunTo(Now() + 300 * kNsPerMs);
  EXPECT_EQ(closedDone, 0);
}

TEST_F(App, OverlaysFadeToo) {
  auto parent = Window::Create({{100, 100}, {200, 100}});
  auto note = Window::Create({{120, 120}, {50, 50}}, kBorderlessWindowMask);
  parent->MakeKeyAndOrderFront();
  parent->AddChildWindow(note.get());
  note->SetAlphaValue(0);
  // Passes no callback, so the alpha alone shows that the fade finished.
  note->AnimateAlphaValue(1, 0.15);
  RunTo(Now() + 200 * kNsPerMs);
  EXPECT_EQ(note->AlphaValue(), 1);
  parent->Close();
}

// Last: the application terminates at its end.
TEST_F(App, TerminateAnsweredCancelKeepsRunning) {
  Delegate d;
  Application* app = Application::Shared();
  app->SetDelegate(&d);
  EXPECT_EQ(Application::BundleIdentifier(), "org.orlopdf.OrloPDF");
  EXPECT_EQ(Application::BundleName(), "OrloPDF");
  EXPECT_FALSE(Application::BundleVersion().empty());
  d.replies = {TerminateReply::Cancel, TerminateReply::Now};
  // Each flag starts at the opposite of its expected value, so the test fails if the posted work
  // never runs.
  bool stillRunning = false;
  bool firstAnswer = true;
  bool opened = false, missing = true;
  // Posted before Run, so it waits for the loop and runs after both launch calls, as the log below
  // confirms.
  PostToMainThread([&] {
    opened = app->OpenFile("/a.pdf");
    missing = app->OpenFile("/missing.pdf");
    firstAnswer = app->Terminate();
    // The second request goes in a later task, which can only run if the loop survived the
    // cancelled one.
    PostToMainThread([&] {
      stillRunning = app->IsRunning();
      app->Terminate();
    });
  });
  app->Run();
  EXPECT_FALSE(firstAnswer);
  EXPECT_TRUE(stillRunning);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(missing);
  EXPECT_TRUE(app->HasTerminated());
  EXPECT_FALSE(app->IsRunning());
  // Two requests but one willTerminate: the cancelled one stops after asking the delegate.
  EXPECT_EQ(d.log, (std::vector<std::string>{"willFinish", "didFinish", "open /a.pdf", "open /missing.pdf",
                                             "shouldTerminate", "shouldTerminate", "willTerminate"}));
  // The application is shared and outlives the delegate on this stack, so the pointer is cleared
  // before the delegate goes.
  app->SetDelegate(nullptr);
}

}  // namespace
