// wk-panels-demo --attachments FILE.pdf | --preferences: the window kit's
// attachments list in its separate panel beside a window over FILE, or the
// preferences window, each the real class over the document library and
// its services (the localizer, the locale and settings services, the
// desktop shell), as the program has them. The user's settings and the
// chosen language are those of the program, under HOME.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "ZUVI/TableClient.h"
#include "pk/Window.h"
#include "service-common/service_object.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "support-proxy/path_helper.h"
#include "ui/AttachmentsView.h"
#include "ui/DocumentScrollView.h"
#include "ui/DocumentViewController.h"
#include "ui/PageRenderWindow.h"
#include "ui/PanelSeparateWindow.h"
#include "ui/PreferencesWindow.h"

// Qt's font database keeps fontconfig's patterns until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

constexpr const char* kProgram = "wk-panels-demo";
constexpr const char* kAttachmentsCaptionKey = "ButtonAttachmentsCaption";
// Both fit side by side on a screen of 1280 points across.
constexpr pk::Rect kDocumentRect{{20, 380}, {480, 560}};
// The panel stands to the right of the document window.
constexpr double kPanelLeft = 510, kPanelBottom = 600;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

constexpr const char* kUsage =
    "usage: wk-panels-demo --attachments FILE.pdf\n"
    "       wk-panels-demo --preferences\n"
    "       wk-panels-demo -h | --help\n"
    "Shows the attachments panel listing FILE's embedded files beside a window over FILE, or the\n"
    "preferences window. The program's settings under HOME are read and written.\n"
    "  --attachments FILE.pdf  the attachments panel over FILE\n"
    "  --preferences           the preferences window\n";

// The document library for the length of the program: the services the
// panels reach (localizer, settings, desktop shell) come up with it.
class Library {
 public:
  Library() {
    const std::wstring& resources = PathHelper::GetCoreResourcesDirectory();
    const std::wstring& temp = PathHelper::GetTemporaryDirectory();
    const std::wstring& user = PathHelper::GetUserDataDirectory();
    _PDInitParamsRec init{sizeof init, nullptr, resources.c_str(), temp.c_str(), user.c_str()};
    started_ = reinterpret_cast<PDInit_Proc>(g_DocmodelHFT[PDInit_Slot])(&init) == 0;
  }
  ~Library() {
    // The interface's clean-up first: the task pools join their workers on
    // these notices, before the library stops.
    for (const char* notice : {"UIAppIsCleaningUp", "AppIsCleaningUp"}) {
      uint32_t atom = 0;
      if (SLGetAtomFromString(notice, &atom) == 0) ns::Notify(atom);
    }
    if (started_) reinterpret_cast<PDDone_Proc>(g_DocmodelHFT[PDDone_Slot])();
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

int ShowAttachments(const std::string& file) {
  const std::string path = std::filesystem::absolute(file).string();
  auto window = pk::Window::Create(kDocumentRect);
  window->SetTitle(std::string(kProgram) + " : " + std::filesystem::path(file).stem().string());
  auto controller = UI::PDFDocumentViewController::Create({{0, 0}, kDocumentRect.size});
  controller->initialize();
  ui::Ref<UI::PDFDocumentScrollView> scroll(controller->getPDFDocumentView());
  scroll->SetHidden(false);
  window->SetContentView(scroll.get());
  std::shared_ptr<UI::PageRenderWindow> render = controller->RenderWindow();
  window->MakeKeyAndOrderFront();
  int rc = render->OpenDocumentSync(path);
  if (rc != 0) {
    std::fprintf(stderr, "%s: %s: cannot open (%d)\n", kProgram, path.c_str(), rc);
  } else {
    const UI::PanelRect r = UI::PanelsUIHelper::getRectAttachmentsPanel();
    ui::Ref<UI::PanelSeparateWindowBase> panel = UI::PanelSeparateWindowBase::initWithRect(
        {{kPanelLeft, kPanelBottom}, {r.width, r.height}}, kAttachmentsCaptionKey);
    panel->initialize();
    ui::Ref<pk::View> made = UI::AttachmentsView::MakeForController(controller.get(), {{0, 0}, {r.width, r.height}});
    auto* view = dynamic_cast<UI::AttachmentsView*>(made.get());
    made->SetFrame(panel->ContentView()->Frame());
    panel->ContentView()->AddSubview(made.get());
    view->updateContentFor(
        SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(controller->getDocumentWeak().get())));
    panel->MakeKeyAndOrderFront();
    panel->_setIsShown(true);
    std::printf("%s: the attachments panel lists %zu files of %s\n", kProgram, view->content().size(), path.c_str());
    std::fflush(stdout);
    pk::Application::Shared()->Run();
    // The manager's folder of extracted copies goes with the view.
    view->deinitialize();
    made->RemoveFromSuperview();
    panel->Close();
  }
  render->CloseDocument(false);
  render.reset();
  controller->deinitialize();
  window->Close();
  return rc == 0 ? 0 : kExitFailed;
}

int ShowPreferences() {
  UI::PreferencesWindowController* prefs = UI::PreferencesWindowController::sharedController();
  if (!prefs) {
    std::fprintf(stderr, "%s: the preferences window could not be made\n", kProgram);
    return kExitFailed;
  }
  prefs->showWindow(nullptr);
  pk::Application::Shared()->Run();
  UI::PreferencesWindowController::releaseSharedController();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  bool preferences = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s", kUsage);
      return 0;
    }
    if (std::strcmp(argv[i], "--attachments") == 0 && i + 1 < argc && file.empty()) {
      file = argv[++i];
    } else if (std::strcmp(argv[i], "--preferences") == 0) {
      preferences = true;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return kExitUsage;
    }
  }
  if (preferences == !file.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return kExitUsage;
  }
  pk::Application::Shared();
  Library library;
  if (!library.started()) {
    std::fprintf(stderr, "%s: the document library did not start\n", kProgram);
    return kExitFailed;
  }
  return preferences ? ShowPreferences() : ShowAttachments(file);
}
