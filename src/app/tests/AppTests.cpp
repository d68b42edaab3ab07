// The application's document entry and its store of main windows in-process
// on the offscreen platform: files that open get windows, each file that does
// not gets one box naming it and the reason (the same on standard error), a
// cancelled password none, and the exit status says whether every file
// opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "AppDelegate.h"
#include "CommandLine.h"
#include "UserSettingsFile.h"
#include "WindowKitTestSupport.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "support-proxy/conv.h"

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

// The delegate with its store and first window, as launch leaves them; each
// file arrives as the desktop's open-file request.
class Opened {
 public:
  Opened() {
    delegate.SetLastWindowClosed([this] { ++lastClosed; });
    delegate.OpenWindowStore();
  }
  int Open(const std::vector<std::string>& files) {
    for (const std::string& file : files) delegate.ApplicationOpenFile(nullptr, file);
    return delegate.ExitStatus();
  }
  std::vector<UI::MainWindowController*> Windows() const {
    std::vector<UI::MainWindowController*> out;
    for (uint32_t id : delegate.Store()->WindowIds()) out.push_back(delegate.Store()->WindowControllerById(id));
    return out;
  }
  static std::string Path(UI::MainWindowController* c) {
    return conv::details::w2utf_conv(c->getPDFDocumentViewController()->GetFilePath()).str();
  }
  AppDelegate delegate;
  int lastClosed = 0;
};

struct Case {
  std::string path;
  std::string reason;
};

// A named pipe nothing writes to: opening it for reading in the usual way
// waits for ever.
std::string FifoPath() {
  const std::string path = wkt::WorkFolder() + "/pipe.pdf";
  ::unlink(path.c_str());
  return ::mkfifo(path.c_str(), S_IRUSR | S_IWUSR) == 0 ? path : std::string("mkfifo failed");
}

// What the user types at the password prompts; never written anywhere.
constexpr char16_t kTypedPassword[] = u"typed-secret-4711";

TEST(Application, EachFailureGetsOneBoxAndTheStatusIsOne) {
  std::string random(2048, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = char((i * 40503u) >> 5);
  const std::vector<Case> failures = {
      {wkt::WorkFolder() + "/missing.pdf", "No such file or directory"},
      {wkt::WorkFolder(), "Is a directory"},
      {wkt::WriteFile("words.pdf", "not a PDF at all\n"), ""},
      {wkt::WriteFile("noise.pdf", random), ""},
      {FifoPath(), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"http://localhost/a.pdf", "not \"http\" addresses"},
      {wkt::kSecurityFixtures + "r3-user.pdf", "password"},
  };
  std::vector<std::string> texts;
  for (size_t i = 0; i < failures.size(); ++i) {
    if (i + 1 == failures.size()) {
      for (int k = 0; k < 3; ++k) wkt::AnswerPassword(kTypedPassword, "OK");
      wkt::AnswerWrongPassword();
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
  testing::internal::CaptureStderr();
  int status = -1;
  {
    Opened app;
    status = app.Open(files);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(app.Windows().size(), 1u);
    EXPECT_EQ(Opened::Path(app.Windows()[0]), wkt::kSecurityFixtures + "base.pdf");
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
    EXPECT_EQ(err.find("typed-secret-4711"), std::string::npos) << "a password is never written out";
    EXPECT_EQ(pk::test::PendingModalAnswers(), 1);
    pk::test::ClearModalAnswers();
    // Closing the last window ends the program.
    app.Windows()[0]->getMainWindow()->PerformClose();
    pk::test::RunUntilIdle();
    EXPECT_EQ(app.lastClosed, 1);
    EXPECT_EQ(app.delegate.Store()->WindowCount(), 0u);
  }
  EXPECT_EQ(status, AppDelegate::kExitFailed);
}

TEST(Application, FilesThatAllOpenGiveZeroAndAFileGivenTwiceIsRaised) {
  const std::string a = wkt::kSecurityFixtures + "base.pdf";
  const std::string b = wkt::WriteFile("green.pdf", wkt::ColourPdf(300, 200, 0, 1, 0));
  Opened app;
  EXPECT_EQ(app.Open({a, b, a}), AppDelegate::kExitOk);
  ASSERT_EQ(app.Windows().size(), 2u);
  EXPECT_EQ(app.Windows()[0]->getMainWindow()->Title(), "Orlo PDF : base");
  EXPECT_TRUE(app.Windows()[0]->getMainWindow()->IsKeyWindow());
  EXPECT_EQ(app.delegate.Store()->CurrentWindow(), app.Windows()[0]) << "the raised window is current";
}

// Fifty files at once: a window each, in the order given, the last current.
TEST(Application, FiftyFilesOpenInFiftyWindowsInOrder) {
  constexpr int kFiles = 50;
  const std::string pdf = wkt::ColourPdf(300, 200, 0.2, 0.4, 0.6);
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i) files.push_back(wkt::WriteFile("many-" + std::to_string(i) + ".pdf", pdf));
  Opened app;
  EXPECT_EQ(app.Open(files), AppDelegate::kExitOk);
  const std::vector<UI::MainWindowController*> windows = app.Windows();
  ASSERT_EQ(windows.size(), size_t(kFiles));
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(Opened::Path(windows[i]), files[i]) << i;
  EXPECT_EQ(app.delegate.Store()->CurrentWindow(), windows.back());
}

TEST(CommandLine, OptionsEndAtTheDoubleDashAndALoneDashIsAFile) {
  struct ParseCase {
    std::vector<std::string> args;
    app::CommandLine::Action action;
    std::vector<std::string> files;
  };
  using A = app::CommandLine::Action;
  const std::vector<ParseCase> cases = {
      {{}, A::kRun, {}},
      {{"a.pdf", "b c.pdf"}, A::kRun, {"a.pdf", "b c.pdf"}},
      {{"--", "-odd-name.pdf", "--help"}, A::kRun, {"-odd-name.pdf", "--help"}},
      {{"-"}, A::kRun, {"-"}},
      {{"a.pdf", "--help"}, A::kHelp, {}},
      {{"-h"}, A::kHelp, {}},
      {{"--version", "--bogus"}, A::kVersion, {}},
      {{"--bogus", "--help"}, A::kBadUsage, {}},
      {{"-v"}, A::kBadUsage, {}},
  };
  for (const ParseCase& c : cases) {
    const app::CommandLine line = app::ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action) << (c.args.empty() ? "(none)" : c.args[0]);
    if (c.action == A::kRun) {
      EXPECT_EQ(line.files, c.files);
    }
    EXPECT_EQ(line.error.empty(), c.action != A::kBadUsage);
  }
}

TEST(CommandLine, FileAddressesAreLocalPathsAndOtherAddressesSayWhy) {
  struct AddressCase {
    std::string argument;
    bool local;
    std::string result;  // the path, or a word of the reason
  };
  const std::vector<AddressCase> cases = {
      {"relative/x.pdf", true, "relative/x.pdf"},
      {"a:b.pdf", true, "a:b.pdf"},
      {"/abs/a%20b.pdf", true, "/abs/a%20b.pdf"},
      {"file:///tmp/a%20b.pdf", true, "/tmp/a b.pdf"},
      {"FILE://localhost/x.pdf", true, "/x.pdf"},
      {"file:///caf%C3%A9%2f.pdf", true, "/caf\xC3\xA9/.pdf"},
      {"file:///x.pdf#page=2", true, "/x.pdf"},
      {"file://elsewhere/x.pdf", false, "elsewhere"},
      {"file://", false, "no file"},
      {"file:///a%00b.pdf", false, "not well formed"},
      {"file:///a%2", false, "not well formed"},
      {"file:///a%zz", false, "not well formed"},
      {"http://localhost/a.pdf", false, "\"http\""},
      {"smb://server/share/a.pdf", false, "\"smb\""},
  };
  for (const AddressCase& c : cases) {
    std::string path, reason;
    EXPECT_EQ(app::LocalPathOf(c.argument, &path, &reason), c.local) << c.argument;
    if (c.local) {
      EXPECT_EQ(path, c.result) << c.argument;
    } else {
      EXPECT_NE(reason.find(c.result), std::string::npos) << c.argument << ": " << reason;
    }
  }
}

// Relative paths, odd names and file:// addresses open as the files they name.
TEST(Application, RelativePathsOddNamesAndFileAddressesOpen) {
  const std::string pdf = wkt::ColourPdf(300, 200, 0.1, 0.2, 0.9);
  const std::string dir = wkt::WorkFolder() + "/names";
  std::filesystem::create_directories(dir + "/sub dir");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"-odd-name.pdf", "-odd-name.pdf"},
      {"sub dir/ça va ß.pdf", "sub dir/ça va ß.pdf"},
      {"plain.pdf", "file://" + dir + "/plain.pdf"},
      {"with space.pdf", "file://" + dir + "/with%20space.pdf"},
  };
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  for (const auto& [name, argument] : files) {
    std::ofstream(dir + "/" + name, std::ios::binary) << pdf;
    const app::CommandLine line = app::ParseCommandLine({"--", argument});
    ASSERT_EQ(line.files.size(), 1u);
    Opened app;
    EXPECT_EQ(app.Open(line.files), AppDelegate::kExitOk) << argument;
    ASSERT_EQ(app.Windows().size(), 1u);
    EXPECT_EQ(Opened::Path(app.Windows()[0]), dir + "/" + name);
  }
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST(Application, NoFilesOpensOneEmptyWindow) {
  Opened app;
  EXPECT_EQ(app.Open({}), AppDelegate::kExitOk);
  ASSERT_EQ(app.Windows().size(), 1u);
  EXPECT_FALSE(app.Windows()[0]->getPDFDocumentViewController()->IsDocumenOpen());
  EXPECT_EQ(app.Windows()[0]->getMainWindow()->Title(), "Orlo PDF");
}

// Runs the staged program with the environment given (and the sanitizers'
// options of this one); its exit status, its standard error in *err and
// its standard output in *out (when given).
int RunProgram(const std::vector<std::string>& env, const std::vector<std::string>& args, std::string* err,
               std::string* out = nullptr, const std::string& program = std::string(ORLO_STAGE_DIR) + "/bin/OrloPDF") {
  std::vector<std::string> environment = env;
  // A home of the program's own, where the first start asks nothing.
  const std::string home = wkt::WorkFolder() + "/program-home";
  orlo_test::WriteUserSettings(home);
  environment.push_back("HOME=" + home);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH", "TMPDIR"})
    if (const char* v = std::getenv(name)) environment.push_back(std::string(name) + "=" + v);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Standard output goes to a file: read after the end, it cannot hold the
  // program on a full pipe while standard error is read.
  const std::string outFile = wkt::WorkFolder() + "/program-stdout.txt";
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
  if (out) {
    const int fd = ::open(outFile.c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) out->append(buffer, size_t(n));
    if (fd >= 0) close(fd);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The options answer without a display (none is set here), and without
// opening a window: help and version on standard output with 0, an unknown
// option one line naming it and a hint on standard error with 2.
TEST(Program, OptionsAnswerWithoutADisplay) {
  struct OptionCase {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::string usage = app::UsageText();
  const std::vector<OptionCase> cases = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, "OrloPDF 0.1\n", ""},
      {{"missing.pdf", "--version"}, 0, "OrloPDF 0.1\n", ""},
      {{"--bogus"}, app::kExitUsage, "", "OrloPDF: unrecognized option '--bogus'\nTry 'OrloPDF --help' for more information.\n"},
      {{"-x", "--help"}, app::kExitUsage, "", "OrloPDF: unrecognized option '-x'\nTry 'OrloPDF --help' for more information.\n"},
  };
  for (const OptionCase& c : cases) {
    std::string out, err;
    EXPECT_EQ(RunProgram({}, c.args, &err, &out), c.status) << c.args[0];
    EXPECT_EQ(out, c.out) << c.args[0];
    EXPECT_EQ(err, c.err) << c.args[0];
  }
  // The usage names every option the parser takes and the environment it reads.
  for (const char* word : {"--help", "-h", "--version", "--", "file://", "QT_SCALE_FACTOR", "DISPLAY", "HOME", "TMPDIR"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  // A very long unknown option is named cut, on two lines still.
  std::string err;
  EXPECT_EQ(RunProgram({}, {"--" + std::string(100000, 'x')}, &err), app::kExitUsage);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err.size();
  EXPECT_LT(err.size(), 300u);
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
    EXPECT_EQ(RunProgram(env, {file}, &err), AppDelegate::kExitFailed) << name;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << name << ": " << err;
    EXPECT_EQ(err.rfind("OrloPDF: ", 0), 0u) << name << ": " << err;
  }
}

// A stage whose Frameworks lack the main menu's module: the start ends at
// once with 1 (a program without window or menu could not be quit); the
// menu step says nothing of its own.
TEST(Program, WithoutTheMenuModuleTheStartEndsWithOne) {
  namespace fs = std::filesystem;
  const std::string stage = ORLO_STAGE_DIR;
  const std::string root = wkt::WorkFolder() + "/no-menu-stage";
  fs::remove_all(root);
  fs::create_directories(root + "/bin");
  fs::create_directories(root + "/Frameworks");
  fs::copy_file(stage + "/bin/OrloPDF", root + "/bin/OrloPDF");
  for (const auto& entry : fs::directory_iterator(stage + "/Frameworks"))
    if (entry.path().filename() != "menu-bar.so")
      fs::create_symlink(entry.path(), root + "/Frameworks/" + entry.path().filename().string());
  fs::create_directory_symlink(stage + "/Resources", root + "/Resources");
  fs::create_directory(root + "/PlugIns");
  std::string err;
  EXPECT_EQ(RunProgram({"QT_QPA_PLATFORM=offscreen"}, {}, &err, nullptr, root + "/bin/OrloPDF"),
            AppDelegate::kExitFailed)
      << err;
  EXPECT_EQ(err.find("Application initialization is failed"), std::string::npos) << err;
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
