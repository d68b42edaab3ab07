#include "AppWindows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "CommandLine.h"
#include "pk/Alert.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "ui/BLUIGateway.h"
#include "ui/WindowKitSupport.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr int kOpenCancelled = 13;
constexpr int kOpened = 0;
constexpr double kCascade = 24;
constexpr const wchar_t* kProductNameWide = L"Orlo PDF";

constexpr int kWrongPassword = 11;

std::string Reason(int code, const std::wstring& message) {
  if (code == kWrongPassword) return "the password is not correct";
  if (!message.empty()) return conv::details::w2utf_conv(message).str();
  return "the document could not be read (error " + std::to_string(code) + ")";
}

// What the file system says about a path that cannot be a document; empty
// when it can be read as a file. The open does not wait: a named pipe with
// no writer would hold the program before its first window, and a device
// such as /dev/zero would be read without end.
std::string FileSystemReason(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  const int error = errno;
  ::close(fd);
  if (!known) return std::strerror(error);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  return {};
}

void ShowFailure(const std::string& path, const std::string& reason) {
  const std::string text = "The file \"" + path + "\" could not be opened: " + reason;
  std::fprintf(stderr, "OrloPDF: %s\n", text.c_str());
  auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
  if (!gateway) return;
  const std::wstring wide = conv::details::utf2w_conv(text).str();
  UIChoice choice = kUIChoiceNone;
  try {
    gateway->ShowMessageBox(wide.c_str(), kProductNameWide, kUIAlertCritical, kUIButtonsOK, &choice);
  } catch (const ServiceObjectException&) {
  }
}

// The frame of the index-th window: down and to the right of the visible
// area's top left corner by that many steps, back at the corner before a
// step would leave the area, and made to fit a small screen.
pk::Rect CascadedFrame(pk::Window* window, int index) {
  const pk::Rect area = window->VisibleFrame();
  pk::Rect f = window->ConstrainFrameRect({area.origin, window->Frame().size});
  const pk::Rect fitted = window->ConstrainFrameRect({{-1e9, 1e9}, f.size});
  const double top = fitted.origin.y + fitted.size.height;
  const double room = std::min(area.origin.x + area.size.width - f.size.width - fitted.origin.x,
                               top - f.size.height - area.origin.y);
  const int steps = 1 + std::max(0, int(room / kCascade));
  const int step = index % steps;
  f.origin = {fitted.origin.x + kCascade * step, top - f.size.height - kCascade * step};
  return window->ConstrainFrameRect(f);
}

}  // namespace

DocumentWindow::DocumentWindow(Application* app, int index)
    : controller_(UI::MainWindowController::initWithProtocol(app)) {
  // Placed before the controller brings the window up: a window the
  // settings show full screen enters it from its place.
  if (pk::Window* window = controller_->getMainWindow()) window->SetFrame(CascadedFrame(window, index), false);
  controller_->initialize();
}

DocumentWindow::~DocumentWindow() {
  if (controller_) controller_->deinitialize();
}

int DocumentWindow::Open(const std::string& path) {
  const int result = controller_->OpenDocument(path);
  if (result == kOpened) {
    path_ = path;
    ScrollView()->AttachScrollEvents();
  }
  return result;
}

void DocumentWindow::Show() {
  pk::Window* window = GetWindow();
  if (!window || window->IsClosed()) return;
  window->MakeKeyAndOrderFront();
  window->MakeFirstResponder(nullptr);
  ScrollView()->SetNeedsDisplay(true);
}

void Application::windowControllerWillClose(UI::MainWindowController* controller) {
  for (auto& w : windows_) {
    if (w->Controller() != controller) continue;
    Closed(w.get());
    return;
  }
}

int Application::NextIndex() { return placed_++; }

DocumentWindow* Application::Find(const std::string& path) {
  for (auto& w : windows_)
    if (!w->Path().empty() && w->Path() == path) return w.get();
  return nullptr;
}

void Application::Closed(DocumentWindow* w) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->get() != w) continue;
    // Destroyed after the window's close has run through.
    closing_.push_back(std::move(*it));
    windows_.erase(it);
    break;
  }
  if (windows_.empty() && lastClosed_) lastClosed_();
}

int Application::Launch(const std::vector<std::string>& files) {
  bool failed = false;
  for (const std::string& file : files) {
    std::string local;
    std::string addressReason;
    if (!LocalPathOf(file, &local, &addressReason)) {
      ShowFailure(file, addressReason);
      failed = true;
      continue;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(local, ec);
    const std::string path = ec ? local : absolute.lexically_normal().string();
    if (DocumentWindow* open = Find(path)) {
      open->Show();
      continue;
    }
    const std::string fileReason = FileSystemReason(path);
    if (!fileReason.empty()) {
      ShowFailure(local, fileReason);
      failed = true;
      continue;
    }
    auto window = std::make_unique<DocumentWindow>(this, NextIndex());
    const int result = window->Open(path);
    if (result != kOpened) {
      failed = true;
      const std::wstring message = window->RenderWindow()->LastOpenMessage();
      window.reset();
      // A cancelled password is the user's choice: nothing more is said.
      if (result != kOpenCancelled) ShowFailure(local, Reason(result, message));
      continue;
    }
    window->Show();
    windows_.push_back(std::move(window));
  }
  if (windows_.empty()) {
    auto empty = std::make_unique<DocumentWindow>(this, NextIndex());
    empty->Show();
    windows_.push_back(std::move(empty));
  }
  return failed ? kExitFailed : kExitOk;
}

Application::Application(std::function<void()> lastClosed) : lastClosed_(std::move(lastClosed)) {}

Application::~Application() {
  windows_.clear();
  closing_.clear();
}

}  // namespace app
