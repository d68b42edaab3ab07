// wk-panels-demo --attachments FILE.pdf | --comments FILE.pdf |
// --preferences: the window kit's attachments list in its separate panel
// beside a window over FILE, its comments list in the left side bar of a
// main window over FILE, or the preferences window, each the real class
// over the document library and its services (the localizer, the locale
// and settings services, the desktop shell), as the program has them. The user's settings and the
// chosen language are those of the program, under HOME.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "pk/Window.h"
#include "service-common/service_object.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "support-proxy/path_helper.h"
#include "ui/AttachmentsView.h"
#include "ui/CommentsListViews.h"
#include "ui/DocumentScrollView.h"
#include "ui/DocumentViewController.h"
#include "ui/MainWindowController.h"
#include "ui/ModuleKeepers.h"
#include "ui/PageRenderWindow.h"
#include "ui/PanelSeparateWindow.h"
#include "ui/PreferencesWindow.h"
#include "ui/UIInvokerObject.h"

// Qt's font database keeps fontconfig's patterns until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

constexpr const char* kProgram = "wk-panels-demo";
constexpr const char* kAttachmentsCaptionKey = "ButtonAttachmentsCaption";
constexpr const char* kCommentsListCaptionKey = "ButtonCommentsListCaption";
// Both fit side by side on a screen of 1280 points across.
constexpr pk::Rect kDocumentRect{{20, 380}, {480, 560}};
// The panel stands to the right of the document window.
constexpr double kPanelLeft = 510, kPanelBottom = 600;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

constexpr const char* kUsage =
    "usage: wk-panels-demo --attachments FILE.pdf\n"
    "       wk-panels-demo --comments FILE.pdf\n"
    "       wk-panels-demo --preferences\n"
    "       wk-panels-demo -h | --help\n"
    "Shows the attachments panel listing FILE's embedded files beside a window over FILE, the\n"
    "comments list beside FILE in a main window, or the preferences window. The program's\n"
    "settings under HOME are read and written.\n"
    "  --attachments FILE.pdf  the attachments panel over FILE\n"
    "  --comments FILE.pdf     the comments list in the main window's left side bar over FILE\n"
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
    started_ = ZUVI_DOC(PDInit)(&init) == 0;
  }
  ~Library() {
    // The interface's clean-up first: the task pools join their workers on
    // these notices, before the library stops.
    for (const char* notice : {"UIAppIsCleaningUp", "AppIsCleaningUp"}) {
      uint32_t atom = 0;
      if (SLGetAtomFromString(notice, &atom) == 0) ns::Notify(atom);
    }
    if (started_) ZUVI_TRY_DOC(PDDone);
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

// The demo's one main window: closing it ends the program.
class DemoWindows : public UI::MainWindowProtocol {
 public:
  void windowControllerWillClose(UI::MainWindowController*) override { pk::Application::Shared()->Terminate(); }
  void windowControllerDidBecomeMain(UI::MainWindowController*) override {}
};

// The list's hand-overs to the main thread go through the global invoker,
// as in the program.
class GlobalInvoker {
 public:
  GlobalInvoker() : invoker_(UI::CreateUIInvokerProtocol({})) { UI::SetGlobalInvoker(invoker_); }
  ~GlobalInvoker() {
    UI::SetGlobalInvoker(nullptr);
    if (invoker_) invoker_->Release();
  }
  GlobalInvoker(const GlobalInvoker&) = delete;
  GlobalInvoker& operator=(const GlobalInvoker&) = delete;

 private:
  UI::UIInvokerProtocol* invoker_;
};

int ShowCommentsList(const std::string& file) {
  const std::string path = std::filesystem::absolute(file).string();
  GlobalInvoker invoker;
  DemoWindows windows;
  ui::Ref<UI::MainWindowController> controller = UI::MainWindowController::initWithProtocol(&windows);
  if (!controller) {
    std::fprintf(stderr, "%s: the main window could not be made\n", kProgram);
    return kExitFailed;
  }
  controller->initialize();
  const int rc = controller->OpenDocument(path);
  UI::SideTabBar* left = controller->getLeftSideTabBar();
  auto* page = left ? dynamic_cast<UI::CommentsListView*>(left->GetSideBarForId(kCommentsListCaptionKey)) : nullptr;
  int result = 0;
  if (rc != 0) {
    std::fprintf(stderr, "%s: %s: cannot open (%d)\n", kProgram, path.c_str(), rc);
    result = kExitFailed;
  } else if (!page) {
    std::fprintf(stderr, "%s: the main window has no comments list\n", kProgram);
    result = kExitFailed;
  } else {
    // As the program's show-comments-list command does: the list's source
    // set once, the page told of the document's lock, the rows built in
    // the background, the left bar shown on the list's page.
    UI::PDFDocumentViewController* view = controller->PDFViewController();
    UI::CommentsListOutlineView* outline = page->outlineView();
    outline->setCommentsListOutlineViewDataSourceWithPdfViewController(view, page);
    page->subscribeOnDocumentLockedStateChanged(view->getDocumentWeak());
    outline->performUpdateListDataTreeInBackground();
    left->SelectSideBar(kCommentsListCaptionKey);
    UI::MainSplitView* split = controller->getMainSplitView();
    if (split && !split->isLeftBarVisible()) split->toggleSideTabBar(UI::MainSplitView::kLeft);
    controller->getMainWindow()->MakeKeyAndOrderFront();
    std::printf("%s: the comments list of %s\n", kProgram, path.c_str());
    std::fflush(stdout);
    pk::Application::Shared()->Run();
  }
  controller->deinitialize();
  return result;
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
  bool comments = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s", kUsage);
      return 0;
    }
    if ((std::strcmp(argv[i], "--attachments") == 0 || std::strcmp(argv[i], "--comments") == 0) && i + 1 < argc &&
        file.empty()) {
      comments = std::strcmp(argv[i], "--comments") == 0;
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
  if (preferences) return ShowPreferences();
  return comments ? ShowCommentsList(file) : ShowAttachments(file);
}
