// The gateway's message boxes as the kit's alerts, and the box of a
// document view's user notification.
#include <gtest/gtest.h>

#include <thread>

#include "WindowKitTestSupport.h"
#include "pk/Alert.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"
#include "ui/BLUIGateway.h"
#include "ui/UiLocale.h"

namespace {

// A test here first queues a scripted answer under a window title, then makes the call that opens
// the box. The order matters because ShowMessageBox holds its caller until the box ends and only
// then writes the UIChoice through its out pointer. A count of zero from PendingModalAnswers
// afterwards shows that the box appeared and used the answer. Where a worker thread asks, the main
// thread goes on processing events until the answer is used, then joins.
constexpr int kBadParam = 3;

SODetails::BasicServiceObjectPtr<BLUIGateway> Gateway() { return SP::GetServiceAs<BLUIGateway>("BLUIGateway"); }

// Turns a service exception into its code so that refusals can be compared as numbers. A call that
// throws nothing gives 0; an exception of another type passes through to the test framework.
int Code(const std::function<void()>& f) {
  try {
    f();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
  return 0;
}

TEST(MessageBox, EachButtonAnswersItsChoice) {
  auto gateway = Gateway();
  ASSERT_TRUE(gateway);
  struct Case {
    UIAlertButtons buttons;
    const char* press;
    UIChoice expected;
  };
  // Covers each button of the four sets: one for OK, two each for OKCancel and YesNo, three for
  // YesNoCancel, eight rows together.
  const Case cases[] = {
      {kUIButtonsOK, "OK", kUIChoiceOK},           {kUIButtonsOKCancel, "OK", kUIChoiceOK},
      {kUIButtonsOKCancel, "Cancel", kUIChoiceCancel}, {kUIButtonsYesNo, "Yes", kUIChoiceYes},
      {kUIButtonsYesNo, "No", kUIChoiceNo},         {kUIButtonsYesNoCancel, "Yes", kUIChoiceYes},
      {kUIButtonsYesNoCancel, "No", kUIChoiceNo},   {kUIButtonsYesNoCancel, "Cancel", kUIChoiceCancel},
  };
  for (const Case& c : cases) {
    pk::test::AnswerAlert("A caption", c.press);
    // No row expects kUIChoiceNone, so a call that left the variable alone would fail the
    // comparison.
    UIChoice choice = kUIChoiceNone;
    gateway->ShowMessageBox(L"Some text", L"A caption", kUIAlertWarning, c.buttons, &choice);
    EXPECT_EQ(choice, c.expected) << c.buttons << " " << c.press;
    // The rows share one caption, so an answer left over here could be taken by the next row's
    // box.
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
  }
}

TEST(MessageBox, ABoxEndedOtherwiseAnswersNone) {
  auto gateway = Gateway();
  // Ends the modal session without pressing a button, so there is no choice to report.
  pk::test::AnswerModal("Asked", [](pk::Window*) { pk::Application::Shared()->AbortModal(); });
  // Starts at Yes, a real choice of this box, to prove that the call overwrites it with None.
  UIChoice choice = kUIChoiceYes;
  gateway->ShowMessageBox(L"Sure?", L"Asked", kUIAlertCritical, kUIButtonsYesNo, &choice);
  EXPECT_EQ(choice, kUIChoiceNone);
}

TEST(MessageBox, LengthsAndNullsAreChecked) {
  auto gateway = Gateway();
  UIChoice choice = kUIChoiceNone;
  // The lengths sit on both sides of the limits: 10239 characters of text pass and 10240 are
  // refused, as 255 pass and 256 are refused for the caption.
  const std::wstring longest(10239, L'a'), tooLong(10240, L'a');
  const std::wstring caption(255, L'c'), captionTooLong(256, L'c');
  // One answer is enough, since of the calls below only the first opens a box; the refused ones
  // throw instead.
  pk::test::AnswerAlert(std::string(255, 'c'), "OK");
  EXPECT_EQ(Code([&] { gateway->ShowMessageBox(longest.c_str(), caption.c_str(), kUIAlertWarning, kUIButtonsOK, &choice); }),
            0);
  EXPECT_EQ(choice, kUIChoiceOK);
  EXPECT_EQ(Code([&] { gateway->ShowMessageBox(tooLong.c_str(), L"c", kUIAlertWarning, kUIButtonsOK, &choice); }),
            kBadParam);
  EXPECT_EQ(Code([&] {
              gateway->ShowMessageBox(L"t", captionTooLong.c_str(), kUIAlertWarning, kUIButtonsOK, &choice);
            }),
            kBadParam);
  EXPECT_EQ(Code([&] { gateway->ShowMessageBox(nullptr, L"c", kUIAlertWarning, kUIButtonsOK, &choice); }), kBadParam);
  EXPECT_EQ(Code([&] { gateway->ShowMessageBox(L"t", nullptr, kUIAlertWarning, kUIButtonsOK, &choice); }), kBadParam);
  EXPECT_EQ(Code([&] { gateway->ShowMessageBox(L"t", L"c", kUIAlertWarning, kUIButtonsOK, nullptr); }), kBadParam);
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
}

TEST(MessageBox, ACallerOnAnotherThreadWaitsForTheAnswer) {
  auto gateway = Gateway();
  pk::test::AnswerAlert("From a worker", "No");
  UIChoice choice = kUIChoiceNone;
  bool done = false;
  // The worker writes to this function's locals by reference, so it must be joined before they go
  // out of scope.
  std::thread worker([&] {
    gateway->ShowMessageBox(L"Asked elsewhere", L"From a worker", kUIAlertWarning, kUIButtonsYesNo, &choice);
    done = true;
  });
  // Joining comes after this loop, not before it: the main thread has to keep processing while the
  // worker waits. The join also orders the worker's plain writes before the reads below.
  pk::test::ProcessUntil([&] { return pk::test::PendingModalAnswers() == 0; });
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(choice, kUIChoiceNo);
}

// Gives null when the service is not found; the caller asserts on that before using the pointer.
UI::LocalizationProtocol* Localizer() {
  auto service = SP::GetServiceAs<UiLocalizer>("UiLocalizer");
  UI::LocalizationProtocol* l = nullptr;
  if (service) service->GetObjectiveCObjectHandle(&l);
  return l;
}

TEST(MessageBox, ButtonsAreTitledInTheInterfaceLanguageAndEscapeFindsItsCancel) {
  auto gateway = Gateway();
  UI::LocalizationProtocol* l = Localizer();
  ASSERT_NE(l, nullptr);
  // Puts the language back however the test ends, so that later tests in this process find English
  // titles again.
  struct English {
    UI::LocalizationProtocol* l;
    ~English() { l->setCurrentLocalization("English"); }
  } english{l};
  l->setCurrentLocalization("Deutsch");
  EXPECT_EQ(pk::Alert::CancelButtonTitle(), u"Abbrechen");
  struct Case {
    UIAlertButtons buttons;
    const char* press;
    UIChoice expected;
  };
  // The titles to press are the German ones, while the expected choices stay the same constants as
  // in English.
  const Case cases[] = {
      {kUIButtonsOKCancel, "OK", kUIChoiceOK},      {kUIButtonsOKCancel, "Abbrechen", kUIChoiceCancel},
      {kUIButtonsYesNo, "Ja", kUIChoiceYes},        {kUIButtonsYesNoCancel, "Nein", kUIChoiceNo},
      {kUIButtonsYesNoCancel, "Abbrechen", kUIChoiceCancel},
  };
  for (const Case& c : cases) {
    pk::test::AnswerAlert("Frage", c.press);
    UIChoice choice = kUIChoiceNone;
    gateway->ShowMessageBox(L"Sicher?", L"Frage", kUIAlertWarning, c.buttons, &choice);
    EXPECT_EQ(choice, c.expected) << c.press;
    EXPECT_EQ(pk::test::PendingModalAnswers(), 0) << "no button titled " << c.press;
  }
  // Escape picks the button bearing the German word for Cancel, also when
  // the box was asked for on another thread.
  constexpr uint32_t kXkbEscape = 9;
  // Just the two sets with a Cancel button, as Escape has to find one by its title.
  for (UIAlertButtons buttons : {kUIButtonsOKCancel, kUIButtonsYesNoCancel}) {
    pk::test::AnswerModal("Frage", [](pk::Window* w) { pk::test::PressKey(w, "us", kXkbEscape); });
    UIChoice choice = kUIChoiceNone;
    std::thread worker(
        [&] { gateway->ShowMessageBox(L"Sicher?", L"Frage", kUIAlertWarning, buttons, &choice); });
    pk::test::ProcessUntil([&] { return pk::test::PendingModalAnswers() == 0; });
    worker.join();
    EXPECT_EQ(choice, kUIChoiceCancel) << buttons;
  }
  // The guard runs only at the end of the scope, too late for the check that follows, so the
  // language is switched here as well.
  l->setCurrentLocalization("English");
  EXPECT_EQ(pk::Alert::CancelButtonTitle(), u"Cancel");
}

TEST(MessageBox, MailIsNotOfferedAndWindowCommandsNeedAWindow) {
  auto gateway = Gateway();
  // Mail is declined by a return value of 1, without an exception, while the two window commands
  // below throw code 2.
  EXPECT_EQ(gateway->ShowMailDialog(L"a", L"b", L"c", L"d", L"e"), 1);
  // This program's application delegate keeps no store of main windows.
  EXPECT_EQ(Code([&] { gateway->ShowPrintDialog(); }), 2);
  EXPECT_EQ(Code([&] { gateway->ShowSaveAsDialog(); }), 2);
}

TEST(UserNotification, ShowsOneWarningCaptionedWithTheProductName) {
  wkt::Host host;
  ASSERT_EQ(host.render->OpenDocumentSync(wkt::kSecurityFixtures + "base.pdf"), 0);
  std::string message;
  pk::test::AnswerModal("Orlo PDF", [&message](pk::Window* w) {
    // This records the window's title, not the notification's text, so the later check is about
    // the caption.
    message = w->Title();
    pk::test::PressButtonTitled(w, "OK");
  });
  host.render->GetDocumentViewWeak()->ShowUserNotification(L"Something to know", 17);
  // Lets work still queued on the loop finish, so the box has been shown and answered before the
  // checks.
  pk::test::RunUntilIdle();
  EXPECT_EQ(message, "Orlo PDF");
  EXPECT_EQ(pk::test::PendingModalAnswers(), 0);
}

}  // namespace
