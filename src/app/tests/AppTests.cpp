// The application's windows in-process on the offscreen platform: files
// that open get windows, each file that does not gets one box naming it and
// the reason (the same on standard error), a cancelled password none, and
// the exit status says whether every file opened.
#include <gtest/gtest.h>

#include <functional>

#include "AppWindows.h"
#include "WindowKitTestSupport.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"

namespace {

// The texts an alert window shows.
void CollectTexts(pk::View* v, std::string* out) {
  if (auto* field = dynamic_cast<pk::TextField*>(v)) *out += pk::UTF8(field->StringValue()) + "\n";
  for (const auto& sub : v->Subviews()) CollectTexts(sub.get(), out);
}

// Answers the next box captioned "Orlo PDF" with OK, keeping its texts.
void AnswerFailureBox(std::vector<std::string>* texts) {
  pk::test::AnswerModal("Orlo PDF", [texts](pk::Window* w) {
    std::string t;
    if (w->ContentView()) CollectTexts(w->ContentView(), &t);
    texts->push_back(t);
    pk::test::PressButtonTitled(w, "OK");
  });
}

struct Case {
  std::string path;
  std::string reason;
};

TEST(Application, EachFailureGetsOneBoxAndTheStatusIsOne) {
  std::string random(2048, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = char((i * 40503u) >> 5);
  const std::vector<Case> failures = {
      {wkt::WorkFolder() + "/missing.pdf", "No such file or directory"},
      {wkt::WorkFolder(), "Is a directory"},
      {wkt::WriteFile("words.pdf", "not a PDF at all\n"), ""},
      {wkt::WriteFile("noise.pdf", random), ""},
      {wkt::kSecurityFixtures + "r3-user.pdf", "password"},
  };
  std::vector<std::string> texts;
  for (size_t i = 0; i < failures.size(); ++i) {
    if (i + 1 == failures.size()) {
      for (int k = 0; k < 3; ++k) wkt::AnswerPassword(u"wrong", "OK");
      pk::test::AnswerAlert("Wrong password", "OK");
    }
    AnswerFailureBox(&texts);
  }
  // The cancelled password shows nothing more.
  wkt::AnswerPassword(u"", "Cancel");
  // A spare answer that no box must take.
  std::vector<std::string> spare;
  AnswerFailureBox(&spare);

  std::vector<std::string> files;
  for (const Case& c : failures) files.push_back(c.path);
  files.push_back(wkt::kSecurityFixtures + "r4aes-user.pdf");
  files.push_back(wkt::kSecurityFixtures + "base.pdf");
  int lastClosed = 0;
  testing::internal::CaptureStderr();
  int status = -1;
  {
    app::Application app([&lastClosed] { ++lastClosed; });
    status = app.Launch(files);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(app.Windows().size(), 1u);
    EXPECT_EQ(app.Windows()[0]->Path(), wkt::kSecurityFixtures + "base.pdf");
    ASSERT_EQ(texts.size(), failures.size());
    for (size_t i = 0; i < failures.size(); ++i) {
      EXPECT_NE(texts[i].find(failures[i].path), std::string::npos) << texts[i];
      EXPECT_NE(err.find(failures[i].path), std::string::npos) << failures[i].path;
      if (!failures[i].reason.empty()) {
        EXPECT_NE(texts[i].find(failures[i].reason), std::string::npos) << texts[i];
        EXPECT_NE(err.find(failures[i].reason), std::string::npos) << err;
      }
    }
    EXPECT_EQ(err.find("r4aes-user.pdf"), std::string::npos) << "a cancel says nothing";
    EXPECT_EQ(pk::test::PendingModalAnswers(), 1);
    pk::test::ClearModalAnswers();
    // Closing the last window ends the program.
    app.Windows()[0]->GetWindow()->PerformClose();
    pk::test::RunUntilIdle();
    EXPECT_EQ(lastClosed, 1);
  }
  EXPECT_EQ(status, app::Application::kExitFailed);
}

TEST(Application, FilesThatAllOpenGiveZeroAndAFileGivenTwiceIsRaised) {
  const std::string a = wkt::kSecurityFixtures + "base.pdf";
  const std::string b = wkt::WriteFile("green.pdf", wkt::ColourPdf(300, 200, 0, 1, 0));
  app::Application app(nullptr);
  EXPECT_EQ(app.Launch({a, b, a}), app::Application::kExitOk);
  ASSERT_EQ(app.Windows().size(), 2u);
  EXPECT_EQ(app.Windows()[0]->GetWindow()->Title(), "Orlo PDF : base");
  EXPECT_TRUE(app.Windows()[0]->GetWindow()->IsKeyWindow());
}

TEST(Application, NoFilesOpensOneEmptyWindow) {
  app::Application app(nullptr);
  EXPECT_EQ(app.Launch({}), app::Application::kExitOk);
  ASSERT_EQ(app.Windows().size(), 1u);
  EXPECT_FALSE(app.Windows()[0]->RenderWindow()->IsDocumenOpen());
  EXPECT_EQ(app.Windows()[0]->GetWindow()->Title(), "Orlo PDF");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
