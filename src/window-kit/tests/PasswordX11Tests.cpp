// OrloPDF with a file that qpdf protected, as a user meets it on an Xvfb
// with openbox that the test starts: the question, titled with the product
// name, takes no Return before a key is typed; a wrong password is asked
// for again; the right one shows the page. Appending to the open file then
// shows nothing; moving it away brings the removed-file sheet.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "UserSettingsFile.h"
#include "WindowKitTestSupport.h"
#include "pk/TestDriver.h"

extern char** environ;

namespace {

using pk::test::RunTool;

constexpr auto kPoll = std::chrono::milliseconds(300);
constexpr int kMostPolls = 100;
// What a quiet second or three must not bring.
constexpr int kQuietPolls = 10;
// The page's colour, well away from the window's background.
constexpr double kRed = 0.8, kGreen = 0.3, kBlue = 0.1;
constexpr uint32_t kPageColour = 0xCC4D1A;
constexpr int kColourTolerance = 3;

std::string Stage(const std::string& rel) { return std::string(ORLO_STAGE_DIR) + "/" + rel; }

// The program on the test's display, killed when the test ends.
class Running {
 public:
  explicit Running(const std::string& file) {
    std::string program = Stage("bin/OrloPDF"), arg = file;
    char* argv[] = {program.data(), arg.data(), nullptr};
    setenv("HOME", wkt::WorkFolder().c_str(), 1);
    orlo_test::WriteUserSettings(wkt::WorkFolder());
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const std::string temp = wkt::WorkFolder() + "/tmp";
    std::filesystem::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~Running() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The first shown window whose name matches, waiting for it; "" when none
// came.
std::string Find(const std::string& name, bool wait = true) {
  std::string out;
  if (wait)
    RunTool({"timeout", pk::test::kWindowSearchSeconds, "xdotool", "search", "--sync", "--onlyvisible", "--name", name},
            &out);
  else
    RunTool({"xdotool", "search", "--onlyvisible", "--name", name}, &out);
  return out.substr(0, out.find('\n'));
}

// The password question: the shown window of the product's name that is
// attached to another (the empty main window it asks for has that name too),
// waiting for it; "" when none came.
std::string FindQuestion(bool wait = true) {
  for (int i = 0; i < (wait ? kMostPolls : 1); ++i) {
    if (i > 0) std::this_thread::sleep_for(kPoll);
    std::string ids;
    RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Orlo PDF$"}, &ids);
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
      std::string transient;
      RunTool({"xprop", "-id", id, "WM_TRANSIENT_FOR"}, &transient);
      if (transient.find("window id") != std::string::npos) return id;
    }
  }
  return "";
}

// The names of the shown windows, for a failure's message.
std::string ShownNames() {
  std::string ids, names;
  RunTool({"xdotool", "search", "--onlyvisible", "--name", "."}, &ids);
  size_t at = 0;
  while (at < ids.size()) {
    const size_t end = ids.find('\n', at);
    const std::string id = ids.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::string name;
    if (!id.empty()) RunTool({"xdotool", "getwindowname", id}, &name);
    names += "[" + name.substr(0, name.find('\n')) + "] ";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return names;
}

bool Activate(const std::string& id) {
  for (int i = 0; i < kMostPolls && pk::test::IsViewable(id); ++i) {
    RunTool({"timeout", pk::test::kSyncSeconds, "xdotool", "windowactivate", "--sync", id});
    std::string active;
    RunTool({"xdotool", "getactivewindow"}, &active);
    if (active.substr(0, active.find('\n')) == id) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kColourTolerance) return false;
  return true;
}

// Whether an xwd grab of the window shows the page's colour somewhere.
bool ShowsThePage(const std::string& id) {
  const std::string xwd = wkt::WorkFolder() + "/grab.xwd", ppm = wkt::WorkFolder() + "/grab.ppm";
  if (RunTool({"xwd", "-id", id, "-silent", "-out", xwd}) != 0) return false;
  if (RunTool({"convert", xwd, ppm}) != 0) return false;
  wkt::PpmImage image;
  if (!wkt::ReadPpm(ppm, &image)) return false;
  for (int y = 0; y < image.height; y += 2)
    for (int x = 0; x < image.width; x += 2)
      if (Near(image.At(x, y), kPageColour)) return true;
  return false;
}

class PasswordOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // scripts/install-deps installs Xvfb, openbox, xdotool and qpdf: none
    // of them missing is a skip.
    ASSERT_TRUE(server_.Start()) << server_.Error();
    ASSERT_EQ(RunTool({"setxkbmap", "-display", server_.Display(), "us"}), 0);
  }
  pk::test::XServer server_;
};

TEST_F(PasswordOnX11, TheQuestionAsksAgainAfterAWrongPasswordAndTheRightOneShowsThePage) {
  const std::string plain = wkt::WriteFile("plain.pdf", wkt::ColourPdf(300, 200, kRed, kGreen, kBlue));
  const std::string locked = wkt::WorkFolder() + "/locked.pdf";
  std::filesystem::remove(locked);
  ASSERT_EQ(RunTool({"qpdf", "--encrypt", "u", "o", "256", "--", plain, locked}), 0);
  std::string check;
  RunTool({"qpdf", "--show-encryption", "--password=u", locked}, &check);
  ASSERT_NE(check.find("R = 6"), std::string::npos) << check;

  Running app(locked);
  ASSERT_TRUE(app.Started());
  const std::string question = FindQuestion();
  ASSERT_FALSE(question.empty()) << ShownNames();
  ASSERT_TRUE(Activate(question));
  // OK is off while the field is empty: Return leaves the question up.
  RunTool({"xdotool", "key", "Return"});
  for (int i = 0; i < kQuietPolls; ++i) std::this_thread::sleep_for(kPoll);
  EXPECT_TRUE(pk::test::IsViewable(question));

  // A wrong password: the question comes back.
  RunTool({"xdotool", "type", "--delay", "50", "wrong"});
  RunTool({"xdotool", "key", "Return"});
  std::string again;
  for (int i = 0; i < kMostPolls && again.empty(); ++i) {
    std::this_thread::sleep_for(kPoll);
    if (!pk::test::IsViewable(question) || i > kQuietPolls) again = FindQuestion(false);
  }
  ASSERT_FALSE(again.empty()) << ShownNames();
  EXPECT_TRUE(Find("^Orlo PDF : locked", false).empty());
  ASSERT_TRUE(Activate(again));
  RunTool({"xdotool", "type", "--delay", "50", "u"});
  RunTool({"xdotool", "key", "Return"});

  const std::string window = Find("^Orlo PDF : locked");
  ASSERT_FALSE(window.empty()) << ShownNames();
  bool shown = false;
  for (int i = 0; i < kMostPolls && !shown; ++i) {
    std::this_thread::sleep_for(kPoll);
    shown = ShowsThePage(window);
  }
  EXPECT_TRUE(shown);

  // A write to the open file by another program says nothing.
  {
    std::ofstream out(locked, std::ios::app | std::ios::binary);
    out << "\n% appended by another program\n";
  }
  for (int i = 0; i < kQuietPolls; ++i) std::this_thread::sleep_for(kPoll);
  EXPECT_TRUE(FindQuestion(false).empty());

  // Moved away: the sheet that says the file is gone.
  ASSERT_EQ(RunTool({"mv", locked, locked + ".moved"}), 0);
  EXPECT_FALSE(FindQuestion().empty());
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
