// The application's windows in-process on the offscreen platform: files
// that open get windows, each file that does not gets one box naming it and
// the reason (the same on standard error), a cancelled password none, and
// the exit status says whether every file opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

// Runs the staged program with the environment given (and the sanitizers'
// options of this one); its exit status, its standard error in *err.
int RunProgram(const std::vector<std::string>& env, const std::vector<std::string>& args, std::string* err) {
  const std::string program = std::string(ORLO_STAGE_DIR) + "/bin/OrloPDF";
  std::vector<std::string> environment = env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "HOME", "PATH", "TMPDIR"})
    if (const char* v = std::getenv(name)) environment.push_back(std::string(name) + "=" + v);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) err->append(buffer, size_t(n));
  close(pipeFds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Without a display the program says so in a line and ends with 1: no
// display named at all, and one that nothing serves (the windowing
// library would end the program without a word it can catch).
TEST(Program, WithoutAReachableDisplayALineOnStandardErrorAndStatusOne) {
  const std::string file = wkt::kSecurityFixtures + "base.pdf";
  const std::vector<std::vector<std::string>> environments = {
      {}, {"DISPLAY="}, {"DISPLAY=:4711"}, {"DISPLAY=localhost:4711"}, {"DISPLAY=nonsense"}};
  for (const auto& env : environments) {
    std::string err;
    const std::string name = env.empty() ? "nothing" : env[0];
    EXPECT_EQ(RunProgram(env, {file}, &err), app::Application::kExitFailed) << name;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << name << ": " << err;
    EXPECT_EQ(err.rfind("OrloPDF: ", 0), 0u) << name << ": " << err;
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
