/*
 * Starts the document library once for a test program, builds small PDFs in memory and drives a
 * window that shows them. The environment prepares the folders and the library before the first
 * test and takes them down after the last, all inside the one folder that WorkFolder hands out. A
 * Host ties window, controller, scroll view and render window together; tests act on it, then call
 * Settle before they look at pixels. Waiting is done by draining the run loop again and again
 * against a wall-clock limit. Password answers are set up before the step that raises the alert.
 */
#include "MinimalPdf.h"
#include "WindowKitTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ScratchFolder.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "pk/Controls.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "ui/PasswordSheet.h"

namespace fs = std::filesystem;

namespace wkt {

namespace {

constexpr auto kPause = std::chrono::milliseconds(20);
// Ten quiet rounds in a row with 20 ms pauses between them make at least 180 ms without work
// before a window counts as settled.
constexpr int kQuietRounds = 10;
constexpr auto kLongestWait = std::chrono::seconds(60);

class Environment : public testing::Environment {
 public:
  void SetUp() override {
    pk::test::UseOffscreenPlatform();
    // The path comes from the running program itself, so the resources are found whatever the
    // current directory is.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    // The tests run from stage/tests: the bundle's resources are beside it.
    const std::wstring resources = (exe.parent_path().parent_path() / "Resources" / "Core").wstring();
    const std::wstring temp = (fs::path(WorkFolder()) / "temp").wstring();
    const std::wstring user = (fs::path(WorkFolder()) / "user").wstring();
    fs::create_directories(fs::path(WorkFolder()) / "temp");
    fs::create_directories(fs::path(WorkFolder()) / "user");
    // The record holds bare pointers into the wide strings above, which therefore have to live
    // until PDInit returns.
    _PDInitParamsRec init{sizeof init, nullptr, resources.c_str(), temp.c_str(), user.c_str()};
    // The result is kept before the assertion, because gtest calls TearDown even after a failed
    // SetUp and PDDone may run only for a library that started.
    started_ = ZUVI_DOC(PDInit)(&init) == 0;
    ASSERT_TRUE(started_);
  }
  void TearDown() override {
    // The renderer's threads and the task pools stop before the library.
    // The user interface goes first: the task pool finishes its jobs and
    // joins its workers on its notice.
    for (const char* notice : {"UIAppIsCleaningUp", "AppIsCleaningUp"}) {
      uint32_t cleaningUp = 0;
      // A notice whose name yields no atom is skipped, and the shutdown goes on with the next.
      if (SLGetAtomFromString(notice, &cleaningUp) == 0) ns::Notify(cleaningUp);
    }
    if (started_) ZUVI_TRY_DOC(PDDone);
    std::error_code ec;
    // The error_code form does not throw, so a file that cannot be removed does not break the
    // teardown.
    fs::remove_all(WorkFolder(), ec);
  }

 private:
  bool started_ = false;
};

}  // namespace

// gtest takes ownership of the environment and deletes it, so the caller must not. Call this
// before RUN_ALL_TESTS.
void InstallEnvironment() { testing::AddGlobalTestEnvironment(new Environment); }

// Removed when the process ends, for the programs that start no
// environment too.
const std::string& WorkFolder() {
  // Both statics are made on the first call. The returned reference stays good until the process
  // ends, when the string goes first and the scratch folder after it.
  static const orlo_test::ScratchFolder scratch("window-kit-tests");
  static const std::string folder = scratch.path().string();
  return folder;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path = WorkFolder() + "/" + name;
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // when the path is returned. A file of the same name is overwritten.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Gives back the bytes of the PDF and not a path; WriteFile puts them on disk where a test needs a
// file.
std::string WritePdf(const std::vector<std::string>& objects) {
  const std::string out = testpdf::MinimalPdf(objects, "%PDF-1.4\n");
  return out;
}

std::string ColourPdf(double w, double h, double r, double g, double b) {
  char content[128];
  // For a red page of 200 x 100 points this gives "1.000 0.000 0.000 rg 0 0 200.00 100.00 re f".
  // The components run from 0 to 1.
  std::snprintf(content, sizeof content, "%.3f %.3f %.3f rg 0 0 %.2f %.2f re f", r, g, b, w, h);
  const std::string stream = content;
  // An object's number is its place in this list, so "4 0 R" means the fourth entry. Adding or
  // moving one means renumbering the references.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
          "] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream"};
  return WritePdf(objects);
}

std::string TwoPagePdf(double w, double h, const std::string& c1, const std::string& c2) {
  const std::string box = "[0 0 " + std::to_string(w) + " " + std::to_string(h) + "]";
  const std::string resources = "/Resources << /Font << /F1 7 0 R >> >>";
  // Objects 3 and 4 are the pages, 5 and 6 their contents, and 7 the font both share. Each /Length
  // is taken from the string itself, so any content fits.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 5 0 R " + resources + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 6 0 R " + resources + " >>",
      "<< /Length " + std::to_string(c1.size()) + " >>\nstream\n" + c1 + "\nendstream",
      "<< /Length " + std::to_string(c2.size()) + " >>\nstream\n" + c2 + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  return WritePdf(objects);
}

Host::Host(pk::Size size) {
  window = pk::Window::Create({{100, 100}, size});
  window->SetTitle("document");
  controller = UI::PDFDocumentViewController::Create({{0, 0}, size});
  controller->initialize();
  scroll = ui::Ref<UI::PDFDocumentScrollView>(controller->getPDFDocumentView());
  // The tests open through the render window, which leaves the view as
  // it is.
  scroll->SetHidden(false);
  window->SetContentView(scroll.get());
  render = controller->RenderWindow();
  window->MakeKeyAndOrderFront();
  // No view starts with the keyboard focus; a test that types has to give it to one first.
  window->MakeFirstResponder(nullptr);
  pk::test::RunUntilIdle();
}

// Takes things down from the inside out: the document closes and this reference to the render
// window goes while the controller is still initialized, then the controller, then the window. The
// last drain runs what closing has queued.
Host::~Host() {
  render->CloseDocument(false);
  render.reset();
  controller->deinitialize();
  controller = nullptr;
  window->Close();
  pk::test::RunUntilIdle();
}

bool Host::Settle() {
  const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  int quiet = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pk::test::RunUntilIdle();
    window->DisplayIfNeeded();
    // Drawing can queue new work, so the loop is drained again before the state is judged.
    pk::test::RunUntilIdle();
    if (!render->IsAnimating() && !scroll->PaintPending()) {
      if (++quiet >= kQuietRounds) return true;
    } else {
      // Only an unbroken row counts: after nine quiet rounds, one busy round means ten more are
      // needed.
      quiet = 0;
    }
    std::this_thread::sleep_for(kPause);
  }
  return false;
}

bool WaitForOpen(UI::PageRenderWindow& render) {
  const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  while (render.IsOpening()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pk::test::RunUntilIdle();
    std::this_thread::sleep_for(kPause / 4);
  }
  // Runs what the end of the opening left on the queue. True means that the opening is over, not
  // that it succeeded.
  pk::test::RunUntilIdle();
  return true;
}

std::vector<uint32_t> Host::Grab(int* w, int* h) { return window->GrabPixels(w, h); }

void AnswerPassword(const std::u16string& text, const std::string& button, bool* okEnabledEmpty) {
  // The handler runs later, when the alert is up, so text and button are copied into it.
  // okEnabledEmpty is kept as a pointer and must outlive the alert.
  pk::test::AnswerModal(UI::ProductWindowTitle(), [text, button, okEnabledEmpty](pk::Window* w) {
    // The probe is a real press of OK before anything is typed, and the result of that press is
    // what gets stored.
    if (okEnabledEmpty) *okEnabledEmpty = pk::test::PressButtonTitled(w, "OK");
    if (!text.empty()) {
      auto* field = dynamic_cast<pk::TextField*>(pk::test::Find(w, UI::_PasswordTextField::kIdentifier));
      if (field) {
        // CommitText is given the window and not the field, so the field needs the focus first.
        // Without a field the typing is skipped, but the button is still pressed.
        w->MakeFirstResponder(field);
        pk::test::CommitText(w, text);
      }
    }
    pk::test::PressButtonTitled(w, button);
  });
}

void AnswerWrongPassword() { pk::test::AnswerAlert(UI::ProductWindowTitle(), "OK"); }

// Drops the alpha byte, so 0xFF8C929B becomes 0x8C929B and compares directly with PpmImage::At.
uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }

bool ReadPpm(const std::string& path, PpmImage* out) {
  std::ifstream in(path, std::ios::binary);
  // Gives the next header word and drops the rest of a line from a word that begins with '#'. At
  // the end of the file it gives "", which atoi turns into 0, and the size check then refuses the
  // image.
  auto word = [&in]() {
    std::string w;
    while (in >> w) {
      if (w[0] != '#') return w;
      std::string rest;
      std::getline(in, rest);
    }
    return std::string();
  };
  const std::string magic = word();
  out->width = std::atoi(word().c_str());
  out->height = std::atoi(word().c_str());
  const int maxValue = std::atoi(word().c_str());
  // Exactly one whitespace byte parts the header from the pixels. Skipping more could eat pixel
  // bytes that happen to look like blanks.
  in.get();
  if (magic != "P6" || maxValue != 255 || out->width <= 0 || out->height <= 0) return false;
  // The cast makes the product size_t from the start, so large sizes do not overflow int. An image
  // of 4 x 2 takes 24 bytes.
  out->rgb.resize(size_t(out->width) * out->height * 3);
  in.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()));
  // A file with too few pixel bytes sets the stream's fail state and gives false, though out has
  // been changed by then.
  return bool(in);
}

}  // namespace wkt
