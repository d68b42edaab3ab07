// Opening documents: the Open item, the open panel, opening a path (also as
// a recent document) and whether a path is open. The commands open nothing
// themselves: the application delegate's open does, in the window that
// shows the file or a new one. Comic-book archives chosen in the panel go to
// the comic-book import, cloud documents to the cloud open command.
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OpenFormats.h"
#include "pk/Panels.h"
#include "pk/Responder.h"
#include "pk/Foundation.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"
#include "ui/AppDocuments.h"
#include "ui/ModuleKeepers.h"
#include "ui/iCloudHelper.h"

namespace UI {

namespace {

using SL::AtomOf;

// Made once, when the library loads.
const uint32_t kAppOpenDocumentByPath = AtomOf("CommandAppOpenDocumentByPath");
// This atom and the next are used to reach commands through the global manager, so this code needs
// no link to the classes that carry them out.
const uint32_t kCreatePDFFromComicBookFile = AtomOf("CommandCreatePDFFromComicBookFile");
const uint32_t kOpenDocumentFromiCloud = AtomOf("CommandOpenDocumentFromiCloud");
[[maybe_unused]] const uint32_t kAppOpenDocumentByPathIsRecentTrue = AtomOf("CommandAppOpenDocumentByPathIsRecentTrue");

// The last kit before the one whose open panels are recorded.
constexpr double kLastKitWithoutPanelRegistry = 1138;

bool getUserPreferenceUsediCloud() { return iCloudHelper::getUserPreferenceUsediCloud(); }
bool isiCloudPath(const std::string& path) { return iCloudDataHandler::sharediCloudDataHandlerInstance()->isiCloudPath(path); }

// Null when the application has no delegate or its delegate does not implement AppDocumentsOwner;
// the callers test for that before opening or asking anything.
AppDocumentsOwner* Documents() { return dynamic_cast<AppDocumentsOwner*>(pk::Application::Shared()->Delegate()); }

// Gives an empty reference when there is no global manager, which a caller cannot tell from a
// command that returned nothing.
ui::Ref<ui::Object> _executeGlobalCommandByClassName(uint32_t atom, void* param) {
  CommandManagerMac* global = GetGlobalCommandManager();
  return global ? global->ExecuteCommandByClassName(atom, param) : ui::Ref<ui::Object>();
}

// The cast is unchecked: whoever runs a path command must pass the address of a std::string, or
// null. CommandChooseFileToOpen differs, as it reads its param as a ui::Object.
const std::string* PathParam(void* param) { return static_cast<const std::string*>(param); }

class CommandOpenDocument : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  void Initialize() override {
    CommandBaseRespondToController::Initialize();
    filePath_.clear();
  }
  bool IsEnabled() const override { return true; }
  // Passes param on untouched, null included, so it must already be what the by-path command
  // expects.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    return _executeGlobalCommandByClassName(kAppOpenDocumentByPath, param);
  }
  void documentStateIsChanged(bool enabled) { SetIsEnabled(enabled); }

 private:
  std::string filePath_;
};

class CommandAppOpenDocumentByPath : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    AppDocumentsOwner* documents = Documents();
    // Hands over the pointer itself, so a null path reaches the delegate's open. The
    // recent-document command below dereferences its path and has to refuse null first.
    return documents ? ui::Ref<ui::Object>(documents->openDocumentByPath(PathParam(param))) : ui::Ref<ui::Object>();
  }
};

class CommandAppOpenDocumentByPathIsRecentTrue : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    AppDocumentsOwner* documents = Documents();
    const std::string* path = PathParam(param);
    if (!documents || !path) return {};
    return ui::Ref<ui::Object>(documents->openDocumentByPath(*path, true));
  }
};

// The answer stays where it is: the result points at it until the next run.
class CommandIsFileOpened : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    AppDocumentsOwner* documents = Documents();
    const std::string* path = PathParam(param);
    // A missing delegate or a null path counts as not open. The flag is rewritten on each run, so
    // no earlier answer lingers.
    _isFileOpen = documents && path && documents->isFileOpened(*path);
    // Made on the first run only. Later runs return the same object over the same flag, so a
    // result kept from an earlier run changes with the next one.
    if (!answer_) answer_ = FlagAnswer::Make(&_isFileOpen);
    return ui::Ref<ui::Object>(answer_.get());
  }

 private:
  bool _isFileOpen = false;
  ui::Ref<FlagAnswer> answer_;
};

// The open panels shown while the registry exists, by panel.
struct ShowingOpenPanels {
  // The key is the panel's address and the value a reference that keeps the panel alive, so the
  // address cannot pass to a new panel while its entry stands.
  std::map<const pk::SavePanel*, ui::Ref<pk::SavePanel>> panels;
  // Negative while no show hook is installed; otherwise the number needed to remove it.
  int hook = -1;
};
// Returns the pointer by reference so that callers can create and reset the registry through it.
// Null means that panels are not being recorded.
std::unique_ptr<ShowingOpenPanels>& Registry() {
  static std::unique_ptr<ShowingOpenPanels> registry;
  return registry;
}

// The document controller's panel has no "New Document" button to hide:
// showing it only records it.
void _updateNewDocumentButtonEnabledStateNew(pk::SavePanel* panel) {
  auto& registry = Registry();
  // A panel shown a second time is already in the map and is left alone.
  if (!registry || !panel || registry->panels.count(panel)) return;
  registry->panels[panel] = ui::Ref<pk::SavePanel>(panel);
}

class CommandChooseFileToOpen : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }

  // The registry lives as long as the global manager's commands.
  void Initialize() override {
    CommandBaseMac::Initialize();
    createShowingOpenPanels();
  }
  void Deinitialize() override {
    releaseShowingOpenPanels();
    CommandBaseMac::Deinitialize();
  }

  static void createShowingOpenPanels() {
    auto& registry = Registry();
    // Does nothing if a registry exists. The cast drops the fraction before comparing: 1138.5
    // becomes 1138 and gets no registry, while 1139 gets one.
    if (registry || static_cast<long>(pk::kAppKitVersionNumber) <= kLastKitWithoutPanelRegistry) return;
    registry = std::make_unique<ShowingOpenPanels>();
  }
  static void releaseShowingOpenPanels() {
    auto& registry = Registry();
    // The hook's number is stored in the registry, so the hook has to be removed before the reset
    // discards it.
    if (registry && registry->hook >= 0) pk::SavePanel::RemoveShowHook(registry->hook);
    registry.reset();
  }
  // Returns a copy whose references keep the panels alive, so a caller can go through it while the
  // registry changes. Without a registry it is empty.
  static std::vector<ui::Ref<pk::SavePanel>> getShowingOpenPanels() {
    std::vector<ui::Ref<pk::SavePanel>> out;
    if (const auto& registry = Registry())
      for (const auto& [key, panel] : registry->panels) out.push_back(panel);
    return out;
  }
  // Drops the panels that are no longer visible, and with them the registry's references. The loop
  // continues from the iterator that erase returns, since the erased one is invalid.
  static void refreshShowingOpenPanels() {
    auto& registry = Registry();
    if (!registry) return;
    for (auto it = registry->panels.begin(); it != registry->panels.end();)
      it = it->second->IsVisible() ? std::next(it) : registry->panels.erase(it);
  }

  // Null: every type the document manager opens. An ExtensionList object
  // restricts the panel to its types; any other object (a path) to none.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    // Stays empty for an object that is not an ExtensionList.
    std::vector<std::string> types;
    if (param) {
      _openWithiCloudView = false;
      if (const auto* list = dynamic_cast<const ExtensionList*>(static_cast<ui::Object*>(param))) types = list->Types();
    } else {
      _openWithiCloudView = true;
      types = open_formats::AvailableExtensions(SP::GetServiceAs<BLDocManager>("DocManager").get());
    }
    // The cloud-aware panel needs both the user's preference and a null param. Its choice arrives
    // in the completion handler, which opens the files itself, so the result here is empty. The
    // modal panel below instead returns the chosen path and leaves the opening to the caller.
    if (getUserPreferenceUsediCloud() && _openWithiCloudView) {
      BeginCloudAwarePanel();
      _openWithiCloudView = false;
      return {};
    }
    auto panel = pk::OpenPanel::Create();
    panel->SetCanChooseFiles(true);
    panel->SetCanChooseDirectories(false);
    panel->SetAllowsMultipleSelection(false);
    panel->SetAllowedFileTypes(types);
    if (panel->RunModal() != pk::kFileHandlingPanelOKButton || panel->Path().empty()) {
      _openWithiCloudView = false;
      return {};
    }
    std::unique_ptr<std::string> chosen = _doOpen(panel->Path());
    // An empty result means that the caller has nothing to open, whether the panel was cancelled
    // or the file went to the comic-book import.
    return chosen ? ui::Ref<ui::Object>(PathString::Make(*chosen).get()) : ui::Ref<ui::Object>();
  }

  // Only the extension is lowered, so "CBZ" is compared as "cbz" and the entries of the type list
  // must be lower case. The cast to unsigned char is needed because tolower is undefined for
  // negative values.
  static bool _isComicBookType(const std::string& extension) {
    std::string lower;
    for (char c : extension) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const char* type : open_formats::kComicBookTypes)
      if (lower == type) return true;
    return false;
  }

 private:
  // Gives the text after the last dot of the file name, without the dot: "/a/book.cbz" gives
  // "cbz". In "/a.b/file" the last dot comes before the last slash and belongs to a folder, so the
  // result is empty.
  static std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
  }

  // Null when the file went to the comic-book import.
  static std::unique_ptr<std::string> _doOpen(const std::string& path) {
    if (_isComicBookType(ExtensionOf(path))) {
      // The param is a pointer to non-const, so the command gets a local copy, which lives until
      // the call returns.
      std::string copy = path;
      _executeGlobalCommandByClassName(kCreatePDFFromComicBookFile, &copy);
      return nullptr;
    }
    return std::make_unique<std::string>(path);
  }

  void BeginCloudAwarePanel() {
    auto& registry = Registry();
    // Installed at the first cloud-aware panel and kept for later ones; the test for a negative
    // number prevents a second hook. It has to be in place before the panel is shown, or that
    // panel would not be recorded.
    if (registry && registry->hook < 0)
      registry->hook = pk::SavePanel::AddShowHook([](pk::SavePanel* panel) { _updateNewDocumentButtonEnabledStateNew(panel); });
    pk::DocumentController::Shared().BeginOpenPanelWithCompletionHandler(
        [](int answer, const std::vector<std::string>& paths) {
          if (answer == pk::kFileHandlingPanelOKButton) {
            for (const std::string& path : paths) {
              // Tested before the extension, so a comic-book archive at a cloud path goes to the
              // cloud open command and not to the import.
              if (isiCloudPath(path)) {
                std::string copy = path;
                _executeGlobalCommandByClassName(kOpenDocumentFromiCloud, &copy);
                continue;
              }
              // A null result means that the import already has the file, so only other files are
              // opened by path.
              if (std::unique_ptr<std::string> open = _doOpen(path))
                _executeGlobalCommandByClassName(kAppOpenDocumentByPath, open.get());
            }
          }
          // Runs after a cancelled panel too, so closed panels do not stay in the registry.
          refreshShowingOpenPanels();
        });
  }

  bool _openWithiCloudView = false;
};

ORLO_COMMAND_CLASS(CommandOpenDocument, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandChooseFileToOpen, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandAppOpenDocumentByPath, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandAppOpenDocumentByPathIsRecentTrue, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandIsFileOpened, CommandBaseMac);

}  // namespace

}  // namespace UI
