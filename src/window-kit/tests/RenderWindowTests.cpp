// The render window over the real document manager and document view,
// shown in an offscreen window: opening with and without passwords,
// closing, the failures that leave the window able to open, and the
// paint's background and page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <chrono>
#include <functional>
#include <thread>

#include "WindowKitTestSupport.h"
#include "ui/PasswordSheet.h"
#include "bl/DocManagerNotifications.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "logger/Logger.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "service-common/ServiceProviderClient.h"

namespace {

using wkt::Host;

// The window's result codes as these tests expect them. An asynchronous open uses them twice:
// OpenDocumentAsync's return value tells whether the open started, and LastOpenResult later tells
// how it ended.
constexpr int kOk = 0;
// CloseDocument(true) answers with this while the document is still open; a CloseDocument(false)
// after it does the closing and answers kOk.
constexpr int kAsyncClose = 1;
// The answer to an open while a document is open or still opening, and to a close when there is
// none.
constexpr int kWrongState = 2;
constexpr int kWrongPassword = 11;
constexpr int kCancelled = 13;

// Rows lie one after another, w pixels each, so w must be the width Grab reported for the same
// pixels. There is no bounds check: callers assert w > 0 first and keep x and y inside the image.
// The index is computed as size_t, so a large image does not overflow int.
int ColourAt(const std::vector<uint32_t>& px, int w, int x, int y) { return int(wkt::Rgb(px[size_t(y) * w + x])); }

TEST(RenderWindowOpen, APlainFileOpensAndASecondOpenIsRefused) {
  Host host;
  const std::string file = wkt::kSecurityFixtures + "base.pdf";
  ASSERT_EQ(host.render->OpenDocumentSync(file), kOk);
  EXPECT_TRUE(host.render->IsDocumenOpen());
  EXPECT_EQ(host.render->GetDocumentPageCount(), 1u);
  // 0xFFFFFFFF is the id of a window without a document; the tests compare with it after each
  // failed open and after closes.
  EXPECT_NE(host.render->GetDocumentId(), 0xFFFFFFFFu);
  // The refusal must not disturb the document already open, hence the second look at
  // IsDocumenOpen.
  EXPECT_EQ(host.render->OpenDocumentSync(file), kWrongState);
  EXPECT_TRUE(host.render->IsDocumenOpen());
  EXPECT_EQ(host.render->CloseDocument(true), kAsyncClose);
  EXPECT_TRUE(host.render->IsDocumenOpen());
  EXPECT_EQ(host.render->CloseDocument(false), kOk);
  EXPECT_FALSE(host.render->IsDocumenOpen());
  EXPECT_EQ(host.render->GetDocumentId(), 0xFFFFFFFFu);
  EXPECT_EQ(host.render->CloseDocument(false), kWrongState);
  // The window opens again after a close.
  EXPECT_EQ(host.render->OpenDocumentSync(file), kOk);
}

TEST(RenderWindowOpen, FilesThatDoNotOpenLeaveTheWindowAbleToOpen) {
  Host host;
  const std::string good = wkt::kSecurityFixtures + "base.pdf";
  std::string random(4096, '\0');
  // Repeatable noise, the same bytes on every run: the cast keeps the low eight bits of the
  // shifted product. For i = 1, 2654435761 >> 13 is 324027, whose low byte is 0xBB. Byte 0 is
  // zero, so the file cannot start with a PDF header.
  for (size_t i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 13);
  // A path with no file, a folder, a file of no bytes, plain text and binary noise. One window
  // takes them all in turn, so each failure also has to leave it fit for the next.
  const std::vector<std::string> bad = {
      wkt::WorkFolder() + "/missing.pdf", wkt::WorkFolder(), wkt::WriteFile("empty.pdf", ""),
      wkt::WriteFile("text.pdf", "just some words\n"), wkt::WriteFile("random.pdf", random)};
  for (const std::string& path : bad) {
    const int result = host.render->OpenDocumentSync(path);
    EXPECT_NE(result, kOk) << path;
    EXPECT_FALSE(host.render->IsDocumenOpen()) << path;
    EXPECT_EQ(host.render->GetDocumentId(), 0xFFFFFFFFu) << path;
  }
  // A window stuck halfway through an open would answer kWrongState, which the loop above counts
  // as just another failure. This open tells the two apart.
  EXPECT_EQ(host.render->OpenDocumentSync(good), kOk);
}

// Each request is answered in turn; OK stays disabled while the field is
// empty. A file that does not open leaves the window empty and able to open.
TEST(RenderWindowPassword, AnswersToTheRequestsDecideTheOpening) {
  // One password request's answer: the text to type and the title of the button to press.
  struct Answer {
    std::u16string text;
    const char* button;
  };
  struct Case {
    const char* name;
    const char* file;
    std::vector<Answer> answers;
    // Whether an alert follows the last refused password. It is a modal of its own and needs its
    // own queued answer.
    bool wrongPasswordAlert;
    int result;
  };
  const Case cases[] = {
      {"the right password", "r3-user.pdf", {{u"user3", "OK"}}, false, kOk},
      {"right at the third request", "r6-user.pdf", {{u"wrong", "OK"}, {u"wrong again", "OK"}, {u"user6", "OK"}},
       false, kOk},
      {"cancel", "r3-user.pdf", {{u"", "Cancel"}}, false, kCancelled},
      {"three wrong answers", "r3-user.pdf", {{u"nope", "OK"}, {u"nope", "OK"}, {u"nope", "OK"}}, true,
       kWrongPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    // Starts as true so that the check below also fails when no request ever came to write it. The
    // first answer alone reports it, since the field is sure to be empty then.
    bool okEnabledEmpty = true;
    // The answers are queued before the open because OpenDocumentSync does not return until its
    // requests are answered. They are used in order, so the alert's answer has to come after the
    // passwords.
    for (size_t i = 0; i < c.answers.size(); ++i)
      wkt::AnswerPassword(c.answers[i].text, c.answers[i].button, i == 0 ? &okEnabledEmpty : nullptr);
    if (c.wrongPasswordAlert) wkt::AnswerWrongPassword();
    EXPECT_EQ(host.render->OpenDocumentSync(wkt::kSecurityFixtures + c.file), c.result);
    EXPECT_FALSE(okEnabledEmpty);
    // Nothing left over shows that the window asked as often as the case expects: three wrong
    // passwords, for example, take three requests and one alert.
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
    // An answer left by a failed case would otherwise be given to the next case's request.
    pk::test::ClearModalAnswers();
    EXPECT_EQ(host.render->IsDocumenOpen(), c.result == kOk);
    // After a success the window holds a document and would refuse the open below with
    // kWrongState.
    if (c.result == kOk) continue;
    EXPECT_EQ(host.render->GetDocumentId(), 0xFFFFFFFFu);
    EXPECT_EQ(host.render->OpenDocumentSync(wkt::kSecurityFixtures + "base.pdf"), kOk);
  }
}

// A megabyte password, typed three times, synchronously and on the task
// pool, with the logger at its most talkative: refused, and written
// nowhere.
TEST(RenderWindowPassword, AMegabytePasswordIsRefusedWithoutHarmAndNeverLogged) {
  auto logger = SP::GetServiceAs<Logger>("Logger");
  ASSERT_TRUE(logger);
  constexpr LogSeverity kEverything = 100;
  LogSeverity before = 0;
  // The logger is a shared service, so the severity found here is put back at the end for the
  // tests that follow.
  logger->GetSeverity(&before);
  logger->SetSeverity(kEverything);
  // The narrow form of the ten characters the password repeats. Any run of 19 password characters
  // holds the whole mark, so even a short piece of the password in the log is found. The loop
  // stops at 104,858 repeats, or 1,048,580 characters.
  const std::string mark = "SecretMark";
  std::u16string huge;
  while (huge.size() < (1u << 20)) huge += u"SecretMark";
  for (const bool async : {false, true}) {
    Host host;
    for (int i = 0; i < 3; ++i) wkt::AnswerPassword(huge, "OK");
    wkt::AnswerWrongPassword();
    // Capturing starts after the answers are queued and ends before the checks, so that it spans
    // the open alone and the checks' own messages are not swallowed.
    testing::internal::CaptureStderr();
    const std::string file = wkt::kSecurityFixtures + "r3-user.pdf";
    int result = async ? host.render->OpenDocumentAsync(file) : host.render->OpenDocumentSync(file);
    if (async) {
      EXPECT_EQ(result, kOk);
      // EXPECT, not ASSERT: a return from here would leave stderr captured and the logger at its
      // raised severity for later tests.
      EXPECT_TRUE(wkt::WaitForOpen(*host.render));
      // The asynchronous call has reported only that it started; from here both kinds of open are
      // judged by the same final result.
      result = host.render->LastOpenResult();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, kWrongPassword) << async;
    EXPECT_EQ(err.find(mark), std::string::npos) << async;
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << async;
    pk::test::ClearModalAnswers();
    EXPECT_EQ(host.render->OpenDocumentSync(wkt::kSecurityFixtures + "base.pdf"), kOk) << async;
  }
  logger->SetSeverity(before);
}

// The file goes while the window asks for its password, and while the task
// pool opens it: whatever the open ends with, nothing hangs and the window
// can open again.
TEST(RenderWindowBadInput, AFileRemovedWhileItOpens) {
  const std::string good = wkt::kSecurityFixtures + "base.pdf";
  {
    Host host;
    const std::string copy = wkt::WorkFolder() + "/removed-locked.pdf";
    std::filesystem::copy_file(wkt::kSecurityFixtures + "r3-user.pdf", copy,
                               std::filesystem::copy_options::overwrite_existing);
    // The callback runs once the password request is up, which places the removal after the open
    // began and before the password is known. It holds its own copy of the path.
    pk::test::AnswerModal(UI::ProductWindowTitle(), [copy](pk::Window* w) {
      std::filesystem::remove(copy);
      auto* field = dynamic_cast<pk::TextField*>(pk::test::Find(w, UI::_PasswordTextField::kIdentifier));
      if (field) {
        // CommitText is given the window and not the field, so the field must have the focus
        // before the text is sent.
        w->MakeFirstResponder(field);
        pk::test::CommitText(w, u"user3");
      }
      pk::test::PressButtonTitled(w, "OK");
    });
    // Either outcome is accepted, since what was read before the removal may suffice to open the
    // document. What must hold is that the result, IsDocumenOpen and the id agree.
    const int result = host.render->OpenDocumentSync(copy);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(host.render->IsDocumenOpen(), result == kOk);
    if (result == kOk) {
      EXPECT_EQ(host.render->CloseDocument(false), kOk);
    } else {
      EXPECT_EQ(host.render->GetDocumentId(), 0xFFFFFFFFu);
    }
    // If the open failed before it asked for a password, the queued answer is still there and has
    // to go before the next open.
    pk::test::ClearModalAnswers();
    EXPECT_EQ(host.render->OpenDocumentSync(good), kOk);
  }
  // The removal races with the task pool and may win or lose, so it is tried five times, each with
  // a window and a file name of its own.
  for (int round = 0; round < 5; ++round) {
    Host host;
    const std::string file = wkt::WriteFile("removed-" + std::to_string(round) + ".pdf",
                                            wkt::ColourPdf(200, 200, 0, 0, 1));
    ASSERT_EQ(host.render->OpenDocumentAsync(file), kOk);
    std::filesystem::remove(file);
    ASSERT_TRUE(wkt::WaitForOpen(*host.render)) << round;
    const int result = host.render->LastOpenResult();
    EXPECT_EQ(host.render->IsDocumenOpen(), result == kOk) << round;
    if (result == kOk) {
      EXPECT_EQ(host.render->CloseDocument(false), kOk) << round;
    }
    // Holds on both paths: the document was either closed just above or never opened.
    EXPECT_EQ(host.render->GetDocumentId(), 0xFFFFFFFFu) << round;
    EXPECT_EQ(host.render->OpenDocumentSync(good), kOk) << round;
  }
}

TEST(RenderWindowAsync, ADocumentThatLoadsShowsAndTheWindowRefusesOthersMeanwhile) {
  Host host;
  const std::string file = wkt::kSecurityFixtures + "base.pdf";
  ASSERT_EQ(host.render->OpenDocumentAsync(file), kOk);
  // Checked before the run loop has had a turn, so the open cannot yet have been reported as
  // finished.
  EXPECT_TRUE(host.render->IsOpening());
  // The id is already set while the document loads, so a valid id alone does not mean that
  // IsDocumenOpen is true.
  EXPECT_NE(host.render->GetDocumentId(), 0xFFFFFFFFu);
  EXPECT_EQ(host.render->OpenDocumentSync(file), kWrongState);
  EXPECT_EQ(host.render->OpenDocumentAsync(file), kWrongState);
  ASSERT_TRUE(wkt::WaitForOpen(*host.render));
  EXPECT_EQ(host.render->LastOpenResult(), kOk);
  ASSERT_TRUE(host.render->IsDocumenOpen());
  EXPECT_EQ(host.render->GetDocumentPageCount(), 1u);
  // The path is widened one char at a time, which is right for ASCII paths; a fixture folder with
  // other characters in its name would need a real conversion.
  EXPECT_EQ(host.render->GetFilePath(), L"" + std::wstring(file.begin(), file.end()));
  EXPECT_TRUE(host.Settle());
  // The same refusal as before, now because a document is open and no longer because one is
  // loading.
  EXPECT_EQ(host.render->OpenDocumentAsync(file), kWrongState);
  EXPECT_EQ(host.render->CloseDocument(false), kOk);
  EXPECT_EQ(host.render->OpenDocumentAsync(file), kOk);
  ASSERT_TRUE(wkt::WaitForOpen(*host.render));
  EXPECT_TRUE(host.render->IsDocumenOpen());
}

TEST(RenderWindowAsync, OpensThatBringNoDocumentLeaveTheWindowAbleToOpen) {
  const std::string good = wkt::kSecurityFixtures + "base.pdf";
  const std::string locked = wkt::kSecurityFixtures + "r3-user.pdf";
  struct Case {
    const char* name;
    std::string path;
    // Queues the modal answers the case needs. It is called inside the loop, just before its own
    // open, so that cases do not use each other's answers.
    std::function<void()> answers;
    int result;  // 0: any failure
  };
  const std::vector<Case> cases = {
      {"text file", wkt::WriteFile("async-text.pdf", "just some words\n"), [] {}, 0},
      {"missing", wkt::WorkFolder() + "/async-missing.pdf", [] {}, 0},
      {"cancelled", locked, [] { wkt::AnswerPassword(u"", "Cancel"); }, kCancelled},
      {"wrong three times", locked,
       [] {
         for (int i = 0; i < 3; ++i) wkt::AnswerPassword(u"nope", "OK");
         wkt::AnswerWrongPassword();
       },
       kWrongPassword},
  };
  for (const Case& c : cases) {
    Host host;
    c.answers();
    // Even a missing file gives kOk here: the call starts the open, and the failure arrives later
    // through LastOpenResult.
    ASSERT_EQ(host.render->OpenDocumentAsync(c.path), kOk) << c.name;
    ASSERT_TRUE(wkt::WaitForOpen(*host.render)) << c.name;
    if (c.result != 0) {
      EXPECT_EQ(host.render->LastOpenResult(), c.result) << c.name;
    } else {
      EXPECT_NE(host.render->LastOpenResult(), kOk) << c.name;
    }
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << c.name;
    EXPECT_FALSE(host.render->IsDocumenOpen()) << c.name;
    EXPECT_EQ(host.render->GetDocumentId(), 0xFFFFFFFFu) << c.name;
    // The next open, of either kind, goes ahead.
    ASSERT_EQ(host.render->OpenDocumentAsync(good), kOk) << c.name;
    ASSERT_TRUE(wkt::WaitForOpen(*host.render)) << c.name;
    EXPECT_TRUE(host.render->IsDocumenOpen()) << c.name;
    // The synchronous open below would be refused with kWrongState if this document were still
    // there.
    EXPECT_EQ(host.render->CloseDocument(false), kOk) << c.name;
    EXPECT_EQ(host.render->OpenDocumentSync(good), kOk) << c.name;
    pk::test::ClearModalAnswers();
  }
}

// No alert is queued: it belongs to the third wrong password, and here the second is right. Both
// answers must be used up, which shows that the window asked again after the first.
TEST(RenderWindowAsync, TheRightPasswordAtTheSecondRequestOpens) {
  Host host;
  wkt::AnswerPassword(u"wrong", "OK");
  wkt::AnswerPassword(u"user3", "OK");
  ASSERT_EQ(host.render->OpenDocumentAsync(wkt::kSecurityFixtures + "r3-user.pdf"), kOk);
  ASSERT_TRUE(wkt::WaitForOpen(*host.render));
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  EXPECT_TRUE(host.render->IsDocumenOpen());
}

TEST(RenderWindowDrawing, TheBackgroundFramesTheWhitePage) {
  Host host({600, 500});
  const std::string file = wkt::WriteFile("white.pdf", wkt::ColourPdf(200, 200, 1, 1, 1));
  ASSERT_EQ(host.render->OpenDocumentSync(file), kOk);
  // Pages are drawn after the open returns, so pixels grabbed before the window settles could lack
  // the page.
  ASSERT_TRUE(host.Settle());
  int w = 0, h = 0;
  const auto px = host.Grab(&w, &h);
  ASSERT_GT(w, 0);
  EXPECT_EQ(ColourAt(px, w, 1, 1), int(wkt::Rgb(wkt::kBackground)));
  // The right edge is the vertical bar's when the document view shows it.
  const double ratio = w / host.window->ContentRect().size.width;
  // Steps left of the scroll bar by its width in device pixels, rounded up so that a fractional
  // width never leaves the sample on the bar. With w = 600, a ratio of 1 and a bar 15 points wide,
  // this is 583.
  const int right = w - 2 - int(std::ceil(host.scroll->verticalScroller()->width() * ratio));
  EXPECT_EQ(ColourAt(px, w, right, h - 2), int(wkt::Rgb(wkt::kBackground)));
  EXPECT_EQ(ColourAt(px, w, w / 2, h / 2), 0xFFFFFF);
  // A close paints the background alone.
  ASSERT_EQ(host.render->CloseDocument(false), kOk);
  host.Settle();
  const auto after = host.Grab(&w, &h);
  EXPECT_EQ(ColourAt(after, w, w / 2, h / 2), int(wkt::Rgb(wkt::kBackground)));
}

TEST(RenderWindowLifecycle, HundredOpenCloseCyclesLeaveItUsable) {
  Host host;
  const std::string file = wkt::kSecurityFixtures + "base.pdf";
  constexpr int kCycles = 100;
  for (int i = 0; i < kCycles; ++i) {
    ASSERT_EQ(host.render->OpenDocumentSync(file), kOk) << i;
    // Lets the work queued by the open run, so that the close meets a window that has handled it.
    // A hundred rounds let anything left over by a cycle add up.
    pk::test::RunUntilIdle();
    ASSERT_EQ(host.render->CloseDocument(false), kOk) << i;
  }
  EXPECT_EQ(host.render->OpenDocumentSync(file), kOk);
}

TEST(RenderWindowLifecycle, HundredAsynchronousOpenCloseCyclesLeaveItUsable) {
  Host host;
  const std::string file = wkt::kSecurityFixtures + "base.pdf";
  constexpr int kCycles = 100;
  for (int i = 0; i < kCycles; ++i) {
    ASSERT_EQ(host.render->OpenDocumentAsync(file), kOk) << i;
    ASSERT_TRUE(wkt::WaitForOpen(*host.render)) << i;
    ASSERT_TRUE(host.render->IsDocumenOpen()) << i;
    ASSERT_EQ(host.render->CloseDocument(false), kOk) << i;
  }
  EXPECT_EQ(host.render->OpenDocumentSync(file), kOk);
}

// A render window that goes while its asynchronous open runs: the pool's
// password request finds nobody (the open is cancelled), and a document
// that comes goes back to the manager.
TEST(RenderWindowBadInput, ARenderWindowThatGoesWhileItOpens) {
  for (const char* name : {"base.pdf", "r3-user.pdf"}) {
    // A copy under its own name lets the responder below pick out this document's close by its
    // path.
    const std::string file = wkt::WorkFolder() + "/orphan-" + name;
    std::filesystem::copy_file(wkt::kSecurityFixtures + name, file, std::filesystem::copy_options::overwrite_existing);
    int closes = 0;
    uint32_t closeAtom = 0;
    SLGetAtomFromString(kDocumentCloseNotification, &closeAtom);
    // Must be in place before the open starts, or an early close would go uncounted. It counts
    // into a local by reference, and being declared after that local it is destroyed first.
    ns::DirectResponder<> closed(closeAtom, [&](SODetails::BasicServiceObjectPtr<ServiceObject> sender, void*, bool*) {
      SODetails::BasicServiceObjectPtr<BLDocManagerNotification> n;
      n = std::move(sender);
      const wchar_t* path = nullptr;
      // The sender comes as a plain service object; if it is not a document manager notification,
      // n is null and the path stays null, so it is not counted.
      if (n) n->GetDocumentPath(&path);
      if (path && conv::details::w2utf_conv(path).str() == file) ++closes;
    });
    auto render = std::make_shared<UI::PageRenderWindow>();
    ASSERT_EQ(render->OpenDocumentAsync(file), kOk) << name;
    // Drops the test's only reference while the pool may still be at work. No Host is used here,
    // as it would hold a render window of its own.
    render.reset();
    // Waits the full 50 rounds of 10 ms, at least half a second, and does not stop at the first
    // close, so that a second close of the same document would be counted too.
    constexpr int kRounds = 50;
    for (int i = 0; i < kRounds; ++i) {
      pk::test::RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The plain file loads, so its document must be given back exactly once: 0 would mean it was
    // kept, 2 that it was returned twice. The locked file yields no document, so there is nothing
    // to close.
    EXPECT_EQ(closes, std::string(name) == "base.pdf" ? 1 : 0) << name;
  }
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  Host host;
  EXPECT_EQ(host.render->OpenDocumentSync(wkt::kSecurityFixtures + "base.pdf"), kOk);
}

// The view controller, and with it the render window, goes while its
// scroll view still sits in a window that gets events, paints and resizes.
TEST(RenderWindowBadInput, EventsAfterTheViewControllerAndItsRenderWindowWent) {
  auto window = pk::Window::Create({{100, 100}, {400, 300}});
  auto controller = UI::PDFDocumentViewController::Create({{0, 0}, {400, 300}});
  controller->initialize();
  // This reference, with the window's content view, keeps the scroll view alive after the
  // controller goes.
  ui::Ref<UI::PDFDocumentScrollView> scroll(controller->getPDFDocumentView());
  window->SetContentView(scroll.get());
  window->MakeKeyAndOrderFront();
  ASSERT_EQ(controller->openDocumentSync(wkt::kSecurityFixtures + "base.pdf"), kOk);
  pk::test::RunUntilIdle();
  // A weak pointer, so that the test does not itself keep the render window alive; its expiry
  // below proves that the events that follow find no render window.
  std::weak_ptr<UI::PageRenderWindow> render = controller->RenderWindow();
  controller = nullptr;
  EXPECT_TRUE(render.expired());
  pk::test::Click(window.get(), {50, 50});
  pk::test::Wheel(window.get(), {50, 50}, 0, 120);
  pk::test::Wheel(window.get(), {50, 50}, 0, 120, pk::kCommandKeyMask);
  pk::test::PressKey(window.get(), "us", 38);
  window->SetContentSize({500, 400});
  window->Display();
  pk::test::RunUntilIdle();
  window->Close();
  pk::test::RunUntilIdle();
}

// Each close comes while the renderer's threads draw the pages the paint
// asked for; then the window still opens and shows its page.
TEST(RenderWindowLifecycle, HundredClosesWhilePagesRenderLeaveItUsable) {
  Host host({600, 500});
  const std::string file = wkt::WriteFile("cycles.pdf", wkt::ColourPdf(300, 300, 0.8, 0.4, 0.2));
  constexpr int kCycles = 100;
  constexpr float kSlowZoom = 6.0f;
  for (int i = 0; i < kCycles; ++i) {
    ASSERT_EQ(host.render->OpenDocumentSync(file), kOk) << i;
    // At zoom 6 the 300-point page is 300 * 96 / 72 * 6 = 2400 pixels a side at 96 dpi, enough
    // work to be under way when the close comes.
    host.render->SetZoom(kSlowZoom, nullptr);
    // Paints at once, which asks for the pages. The run loop gets no turn before the close, so
    // their results cannot be taken in first.
    host.window->Display();
    ASSERT_EQ(host.render->CloseDocument(false), kOk) << i;
  }
  ASSERT_EQ(host.render->OpenDocumentSync(file), kOk);
  // Back at zoom 1 the page is 400 pixels a side and fits the 600 by 500 window, so the centre
  // pixel lies on it. Its colour 0.8, 0.4, 0.2 times 255 is 204, 102, 51, or 0xCC6633.
  host.render->SetZoom(1.0f, nullptr);
  ASSERT_TRUE(host.Settle());
  int w = 0, h = 0;
  const auto px = host.Grab(&w, &h);
  ASSERT_GT(w, 0);
  EXPECT_EQ(ColourAt(px, w, w / 2, h / 2), 0xCC6633);
}

// A window asked for 20,000 points a side, made so or resized so, is cut
// to the largest the kit gives a window (the desktop's extent, at least
// 4,096 device pixels), and shows its page; its pixels are that many.
TEST(RenderWindowBadInput, AHugeWindowIsBoundedAndShowsItsPage) {
  constexpr double kHuge = 20000;
  constexpr double kPageSide = 300, kViewDpi = 96, kPointsPerInch = 72;
  const std::string file = wkt::WriteFile("huge.pdf", wkt::ColourPdf(kPageSide, kPageSide, 0.8, 0.4, 0.2));
  for (bool resized : {false, true}) {
    SCOPED_TRACE(resized ? "resized" : "made");
    // The bound has to hold on two paths: a window created too large, and one created small and
    // enlarged afterwards.
    Host host(resized ? pk::Size{600, 500} : pk::Size{kHuge, kHuge});
    if (resized) host.window->SetContentSize({kHuge, kHuge});
    // The size is in points while the bound is in device pixels, hence the product with the ratio.
    // At a ratio of 2, 4,096 pixels are 2,048 points. The tolerance of one ratio allows for
    // rounding to a whole point.
    const pk::Size largest = host.window->LargestContentSize();
    const double ratio = host.window->BackingScaleFactor();
    // The offscreen desktop is smaller than the least bound.
    EXPECT_NEAR(largest.width * ratio, pk::Window::kLeastLargestExtent, ratio);
    EXPECT_NEAR(largest.height * ratio, pk::Window::kLeastLargestExtent, ratio);
    const pk::Size shown = host.window->ContentRect().size;
    EXPECT_EQ(shown.width, largest.width);
    EXPECT_EQ(shown.height, largest.height);
    // The render window's view follows the window.
    EXPECT_LE(host.scroll->Frame().size.width, shown.width);
    ASSERT_EQ(host.render->OpenDocumentSync(file), kOk);
    host.render->SetZoom(1.0f, nullptr);
    ASSERT_TRUE(host.Settle());
    int w = 0, h = 0;
    const auto px = host.Grab(&w, &h);
    EXPECT_EQ(w, int(std::floor(shown.width * ratio)));
    EXPECT_EQ(h, int(std::floor(shown.height * ratio)));
    ASSERT_GT(w, 0);
    EXPECT_EQ(ColourAt(px, w, 1, 1), int(wkt::Rgb(wkt::kBackground)));
    // The page, 300 points at 96 dpi, is whole where it shows.
    int left = w, top = h, right = -1, bottom = -1;
    // Finds the bounding box of the page's exact colour. The box starts inside out, so if no pixel
    // matches, the width comes to -w and the checks below fail.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (ColourAt(px, w, x, y) == 0xCC6633)
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    // 300 * 96 / 72 gives 400 pixels, times the ratio: 800 at a ratio of 2. The checks allow one
    // pixel, since an edge pixel blended with the background does not match the exact colour.
    const int side = int(std::lround(kPageSide * kViewDpi / kPointsPerInch * ratio));
    EXPECT_NEAR(right - left + 1, side, 1);
    EXPECT_NEAR(bottom - top + 1, side, 1);
    EXPECT_EQ(host.render->CloseDocument(false), kOk);
  }
}

TEST(RenderWindowBadInput, AnEmptyWindowEventsAfterTheWindowAndClosesInFlight) {
  const std::string file = wkt::kSecurityFixtures + "base.pdf";
  {
    // With no area there is nothing to show, yet opening, settling and closing must all still
    // finish.
    Host host({0, 0});
    ASSERT_EQ(host.render->OpenDocumentSync(file), kOk);
    EXPECT_TRUE(host.Settle());
    EXPECT_EQ(host.render->CloseDocument(false), kOk);
  }
  {
    // A close while the pages still render, at a zoom that takes a while.
    Host host;
    ASSERT_EQ(host.render->OpenDocumentSync(file), kOk);
    host.render->SetZoom(8.0f, nullptr);
    // Gives the window its turn to paint at the new zoom and so ask for pages before the close.
    pk::test::RunUntilIdle();
    EXPECT_EQ(host.render->CloseDocument(false), kOk);
    EXPECT_TRUE(host.Settle());
  }
  {
    // Events reaching the scroll view after its render window went.
    Host host;
    ASSERT_EQ(host.render->OpenDocumentSync(file), kOk);
    // The window and its scroll view stay, so the events below reach a view whose render window is
    // gone.
    host.render.reset();
    pk::test::Click(host.window.get(), {50, 50});
    pk::test::Wheel(host.window.get(), {50, 50}, 0, 120);
    pk::test::PressKey(host.window.get(), "us", 38);
    pk::test::RunUntilIdle();
    // Gives the host a render window again, so that it is not torn down with an empty pointer.
    host.render = std::make_shared<UI::PageRenderWindow>();
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Has to come before the tests run, since they use the services and the window kit straight
  // away. InitGoogleTest goes first and takes its own flags out of argv.
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
