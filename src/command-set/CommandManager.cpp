// The command managers and the process-wide store of command classes, with
// the library's exports.
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "notice-hub/NotificationCenter.h"
#include "pk/ClassRegistry.h"
#include "pk/View.h"
#include "pk/Window.h"
#include "support-proxy/atom_of.h"
#include "ui/CommandManagerMac.h"

#define COMMAND_SET_EXPORT extern "C" __attribute__((visibility("default")))

namespace UI {

namespace {

// The built-in classes, in the order their rows are applied; each is made
// by the module that defines it.
struct BuiltIn {
  // Has to match the name the class is registered under in pk::ClassRegistry; the atom is derived
  // from it as well.
  const char* name;
  CommandManagerIdType type;
};
constexpr BuiltIn kBuiltIns[] = {
    // Opening, saving and closing documents.
    {"CommandOpenDocument", kWindowCommandManager},
    {"CommandChooseFileToOpen", kGlobalCommandManager},
    {"CommandAppOpenDocumentByPath", kGlobalCommandManager},
    {"CommandAppOpenDocumentByPathIsRecentTrue", kGlobalCommandManager},
    {"CommandIsFileOpened", kGlobalCommandManager},
    {"CommandOpenDocumentFromiCloud", kGlobalCommandManager},
    {"CommandSaveDocument", kWindowCommandManager},
    {"CommandSaveAsDocument", kWindowCommandManager},
    {"CommandSaveDocumentSheet", kWindowCommandManager},
    {"CommandSaveReducedSize", kWindowCommandManager},
    {"CommandPrepareAndTryToCloseDocument", kWindowCommandManager},
    {"CommandTryToCloseDocument", kWindowCommandManager},
    {"CommandCloseDocument", kWindowCommandManager},
    {"CommandCloseWindow", kGlobalCommandManager},
    // The view commands.
    {"CommandSetActualSizePageView", kWindowCommandManager},
    {"CommandSetFitPageView", kWindowCommandManager},
    {"CommandSetFitWidthPageView", kWindowCommandManager},
    {"CommandSetNonePageView", kWindowCommandManager},
    {"CommandSetContinuousDocumentView", kWindowCommandManager},
    {"CommandSetFacingContinuousDocumentView", kWindowCommandManager},
    {"CommandSetFacingDocumentView", kWindowCommandManager},
    {"CommandSetFullScreenDocumentView", kWindowCommandManager},
    {"CommandSetSingleDocumentView", kWindowCommandManager},
    {"CommandRotateViewLeft", kWindowCommandManager},
    {"CommandRotateViewRight", kWindowCommandManager},
    {"CommandShowHideRuler", kWindowCommandManager},
    {"CommandShowHideAttachmentsSeparatePanel", kWindowCommandManager},
    {"CommandShowHideCommentsListPanel", kWindowCommandManager},
    // The window, toolbar, preferences and main-menu commands.
    {"CommandShowHideToolbar", kWindowCommandManager},
    {"CommandCustomizeToolbar", kWindowCommandManager},
    {"CommandPerformZoomMainWindow", kWindowCommandManager},
    {"CommandPerformMiniaturizeMainWindow", kWindowCommandManager},
    {"CommandShowPreferencesWindow", kGlobalCommandManager},
    {"CommandSetEnabledMainMenu", kGlobalCommandManager},
    {"CommandGetActiveMainWindowController", kGlobalCommandManager},
    {"CommandZoomInDocument", kWindowCommandManager},
    {"CommandZoomOutDocument", kWindowCommandManager},
    {"CommandDocumentZoomed", kWindowCommandManager},
    {"CommandRangeZoomDocument", kWindowCommandManager},
    {"CommandGoToPage", kWindowCommandManager},
    {"CommandNextPage", kWindowCommandManager},
    {"CommandPreviousPage", kWindowCommandManager},
    {"CommandSetEditObjects", kWindowCommandManager},
    {"CommandAddNoteAnnot", kWindowCommandManager},
    {"CommandAddPencilAnnot", kWindowCommandManager},
    {"CommandAddStampAnnot", kWindowCommandManager},
    {"CommandAddLinkAnnot", kWindowCommandManager},
    {"CommandSignDocument", kWindowCommandManager},
    {"CommandAddShapeSquare", kWindowCommandManager},
    {"CommandAddShapeCircle", kWindowCommandManager},
    {"CommandAddShapeIsoscelesTriangle", kWindowCommandManager},
    {"CommandAddShapeBlockArrow", kWindowCommandManager},
    {"CommandAddShapeBrace", kWindowCommandManager},
    {"CommandAddShapeMultiply", kWindowCommandManager},
    {"CommandAddShapeExplosion", kWindowCommandManager},
    {"CommandAddShapeStar", kWindowCommandManager},
    {"CommandAddShapeLine", kWindowCommandManager},
    {"CommandAddShapeArrow", kWindowCommandManager},
    {"CommandAddShapeDoubleArrow", kWindowCommandManager},
    {"CommandAddFormFieldTextField", kWindowCommandManager},
    {"CommandAddFormFieldCheckBox", kWindowCommandManager},
    {"CommandAddFormFieldRadioButton", kWindowCommandManager},
    {"CommandAddFormFieldComboBox", kWindowCommandManager},
    {"CommandAddFormFieldListBox", kWindowCommandManager},
    {"CommandAddFormFieldPushButton", kWindowCommandManager},
    {"CommandAddFormFieldPrintButton", kWindowCommandManager},
    {"CommandAddFormFieldEmailButton", kWindowCommandManager},
    {"CommandAddFormFieldSubmitButton", kWindowCommandManager},
    {"CommandAddText", kWindowCommandManager},
    {"CommandBoldText", kWindowCommandManager},
    {"CommandItalicText", kWindowCommandManager},
    {"CommandBiggerText", kWindowCommandManager},
    {"CommandSmallerText", kWindowCommandManager},
    {"CommandShowPagesSheet", kWindowCommandManager},
    // The application's own commands, the message boxes and the comic-book
    // import.
    {"CommandDisplayAboutBox", kGlobalCommandManager},
    {"CommandDisplayUserGuide", kGlobalCommandManager},
    {"CommandFeedback", kGlobalCommandManager},
    {"CommandSupport", kGlobalCommandManager},
    {"CommandCheckInternetConection", kGlobalCommandManager},
    {"CommandShowMessageBox", kGlobalCommandManager},
    {"CommandShowCustomMessageBoxWindow", kGlobalCommandManager},
    {"CommandShowCustomMessageBoxYesNoWindow", kGlobalCommandManager},
    {"CommandShowCustomMessageBoxWithTextField", kGlobalCommandManager},
    {"CommandAllowOrloAsDefaultToOpen", kGlobalCommandManager},
    {"CommandResetPopUps", kWindowCommandManager},
    {"CommandCreatePDFFromComicBookFile", kGlobalCommandManager},
    // The tools' command events.
    {"CommandBlInputCopy", kWindowCommandManager},
    {"CommandBlInputCut", kWindowCommandManager},
    {"CommandBlInputPaste", kWindowCommandManager},
    {"CommandUndo", kWindowCommandManager},
    {"CommandRedo", kWindowCommandManager},
    // The page-object menus.
    {"CommandBlInputDelete", kWindowCommandManager},
    {"CommandBringObjectToFront", kWindowCommandManager},
    {"CommandSendObjectToBack", kWindowCommandManager},
    // The image and clipping-path menus.
    {"CommandToggleImageCropMode", kWindowCommandManager},
    {"CommandToggleClipEditMode", kWindowCommandManager},
    {"CommandDeleteClippingPath", kWindowCommandManager},
    // The annotation commands.
    {"CommandGetAnnotIndex", kWindowCommandManager},
    {"CommandGetAnnotByIndex", kWindowCommandManager},
    {"CommandAnnotationInsert", kWindowCommandManager},
    {"CommandDeleteAnnot", kWindowCommandManager},
    {"CommandNavigateToAnnotation", kWindowCommandManager},
    {"CommandAddReplyStickerNote", kWindowCommandManager},
    {"CommandDeleteFocusAnnot", kWindowCommandManager},
    {"CommandAddReplyStickerNote2FocusAnnot", kWindowCommandManager},
    {"CommandReleaseOpenLock", kWindowCommandManager},
};

using SL::AtomOf;

// Made on first use and filled then; a use after its destruction at exit
// is a logic error.
class CommandClassStore {
 public:
  static CommandClassStore& Instance() {
    // Tested before the static below is touched; dead_ is a plain bool with no destructor, so it
    // can still be read after the store has gone.
    if (dead_) throw std::logic_error("Dead Reference Detected");
    static CommandClassStore store;
    return store;
  }
  ~CommandClassStore() { dead_ = true; }

  // Guards both maps, which are changed together: an atom is in both or in neither.
  std::mutex mutex;
  std::map<uint32_t, const ui::Class*> classes;
  std::map<uint32_t, CommandManagerIdType> managerTypes;

 private:
  CommandClassStore() {
    std::lock_guard lock(mutex);
    for (const BuiltIn& row : kBuiltIns) {
      // Looked up once, when the store is first used. A row whose class is not in the registry by
      // then is skipped, and the class can enter later only through RegisterCommandClass.
      const ui::Class* cls = pk::ClassRegistry::Shared().Lookup(row.name);
      const uint32_t atom = AtomOf(row.name);
      if (!cls || atom == kNoCommandAtom) continue;
      classes[atom] = cls;
      managerTypes[atom] = row.type;
    }
  }
  static inline bool dead_ = false;
};

// The two maps answer opposite questions: which command stands under an atom, and whether a
// command belongs to this manager. With A and then B added under atom 7, commandsByName gives B
// for 7, replaced holds A, and namesByCommand maps both to 7.
struct CommandsStoreImpl {
  std::map<uint32_t, ui::Ref<CommandMac>> commandsByName;
  // The keys are plain pointers and hold no reference; commandsByName and replaced keep the
  // objects alive, so the three are cleared together.
  std::map<const CommandMac*, uint32_t> namesByCommand;
  // Commands replaced under their atom: still this manager's, given up with
  // the others.
  std::vector<ui::Ref<CommandMac>> replaced;
};

// Holds commands made from the store's classes of its own type and runs them by atom or by
// pointer. Unlike the class store, a manager has no lock, so calls to one manager must not overlap
// between threads.
class CommandManager final : public CommandManagerMac {
 public:
  explicit CommandManager(CommandManagerIdType type) { _initWithCommandManagerIdType(type); }

  void InitializeWithContext(const CommandInitializeContext* context) override {
    CommandClassStore& store = CommandClassStore::Instance();
    // Held through the commands' initialisation: it must not register or
    // look up classes.
    std::lock_guard lock(store.mutex);
    // The map runs in ascending atom order, not in the order of the table, so a command must not
    // count on another being made before it.
    for (const auto& [atom, cls] : store.classes) {
      auto type = store.managerTypes.find(atom);
      if (type == store.managerTypes.end() || type->second != commandManagerId_) continue;
      ui::Ref<ui::Object> made = pk::ClassRegistry::Shared().Create(cls->Name());
      auto* command = dynamic_cast<CommandMac*>(made.get());
      if (!command) continue;
      // Initialised before it is added, so a lookup of its atom during this call does not find it
      // yet. On a second InitializeWithContext the new commands push the earlier ones into
      // replaced.
      command->InitializeWithContext(context, this);
      AddCommand(command, atom);
    }
  }

  ui::Ref<ui::Object> ExecuteCommandByClassName(uint32_t classAtom, void* param) override {
    if (classAtom == kNoCommandAtom) return {};
    return _executeCommand(CommandByClassName(classAtom), param);
  }

  ui::Ref<ui::Object> ExecuteCommand(CommandMac* command, void* param) override {
    // The pointer is only compared as an address until it is known to be this manager's. A
    // replaced command still passes, because its namesByCommand entry remains.
    if (!command || !commands_->namesByCommand.count(command)) return {};
    return _executeCommand(command, param);
  }

  void NotifyCommandsOnFinishExecuting(CommandMac* finished) override {
    // Only a dominating command ends in a notice; the cloud commands answer false to IsDominating,
    // so their runs tell nobody. The finished command is itself among those told, while replaced
    // ones are not.
    if (!finished || !finished->IsDominating()) return;
    // A command may release the manager's commands while it is told.
    for (const ui::Ref<CommandMac>& command : Snapshot()) command->OnCommandExecutingFinished(finished);
  }

  void ReinitializeAllCommands() override {
    for (const ui::Ref<CommandMac>& command : Snapshot()) command->Initialize();
  }

  void ReleaseAllCommands() override {
    // The references are copied to a local list before the maps are emptied, so the commands stay
    // alive through their Deinitialize, while a lookup made from there finds none of them.
    // Replaced commands come after the current ones.
    std::vector<ui::Ref<CommandMac>> all = Snapshot();
    for (auto& command : commands_->replaced) all.push_back(command);
    commands_->commandsByName.clear();
    commands_->namesByCommand.clear();
    commands_->replaced.clear();
    for (const ui::Ref<CommandMac>& command : all)
      if (command->RespondsToSelector(ui::Selector(kCommandDeinitialize))) command->Deinitialize();
  }

  CommandMac* CommandByClassName(uint32_t classAtom) override {
    auto it = commands_->commandsByName.find(classAtom);
    return it == commands_->commandsByName.end() ? nullptr : it->second.get();
  }

  void AddCommand(CommandMac* command, uint32_t classAtom) override {
    if (!command) return;
    // Creates an empty slot for a new atom. Adding the same command again under its atom changes
    // nothing; under a second atom it stands in both slots, with namesByCommand keeping the later
    // atom.
    ui::Ref<CommandMac>& slot = commands_->commandsByName[classAtom];
    if (slot && slot.get() != command) commands_->replaced.push_back(slot);
    slot = ui::Ref<CommandMac>(command);
    commands_->namesByCommand[command] = classAtom;
  }

  bool AddObserver(ui::Object* observer, uint32_t classAtom) override {
    CommandMac* command = CommandByClassName(classAtom);
    if (!command || !command->GetNotificationCenter()) return false;
    // The observer joins the command object found now, not the atom: a command that later replaces
    // it does not take the observer over.
    command->GetNotificationCenter()->AddObserver(observer);
    return true;
  }

  bool RemoveObserver(ui::Object* observer, uint32_t classAtom) override {
    CommandMac* command = CommandByClassName(classAtom);
    if (!command || !command->GetNotificationCenter()) return false;
    command->GetNotificationCenter()->RemoveObserver(observer);
    return true;
  }

 private:
  // Private, so a manager ends through Release. It does not deinitialise the commands;
  // ReleaseAllCommands has to be called first.
  ~CommandManager() override = default;

  void _initWithCommandManagerIdType(CommandManagerIdType type) {
    commandManagerId_ = type;
    commands_ = std::make_unique<CommandsStoreImpl>();
  }

  // An exception of the command reaches the caller; no finish notice then.
  ui::Ref<ui::Object> _executeCommand(CommandMac* command, void* param) {
    if (!command) return {};
    // Both live through the run, even when it closes their window.
    const ui::Ref<CommandManagerMac> self(this);
    const ui::Ref<CommandMac> hold(command);
    // The command may release all of this manager's commands during its run; the reference above
    // keeps it valid for the notice that follows.
    ui::Ref<ui::Object> result = command->ExecuteCommandWithParam(param);
    NotifyCommandsOnFinishExecuting(command);
    return result;
  }

  // Copies references in atom order, so callers can call into commands while the map changes
  // beneath them. A command under two atoms appears twice.
  std::vector<ui::Ref<CommandMac>> Snapshot() const {
    std::vector<ui::Ref<CommandMac>> all;
    all.reserve(commands_->commandsByName.size());
    for (const auto& entry : commands_->commandsByName) all.push_back(entry.second);
    return all;
  }

  std::unique_ptr<CommandsStoreImpl> commands_;
  CommandManagerIdType commandManagerId_ = kWindowCommandManager;
};

// Null until the library's constructor function has run, and again after its destructor function;
// callers get the pointer without a reference.
CommandManagerMac* g_globalManager = nullptr;

}  // namespace

}  // namespace UI

using UI::CommandManagerMac;

// The caller owns the one reference and gives it back through ReleaseCommandManager. The new
// manager has no commands until InitializeWithContext or AddCommand is called.
COMMAND_SET_EXPORT CommandManagerMac* CreateCommandManager() { return new UI::CommandManager(UI::kWindowCommandManager); }

COMMAND_SET_EXPORT void ReleaseCommandManager(CommandManagerMac** manager) {
  if (!manager) return;
  // The commands are deinitialised before the reference goes, because the manager's destructor
  // does not do it. When a running command leads here, the manager itself lives on until that run
  // returns. The caller's pointer ends as null, so a second call with it does nothing.
  if (*manager) {
    (*manager)->ReleaseAllCommands();
    (*manager)->Release();
  }
  *manager = nullptr;
}

COMMAND_SET_EXPORT void RegisterCommandClass(const ui::Class* cls, unsigned int atom, UI::CommandManagerIdType type) {
  if (!cls || atom == UI::kNoCommandAtom) return;
  // The first use of the store fills in the built-in rows, so a class registered here replaces a
  // built-in under the same atom, type included. Managers already initialised keep the commands
  // they made; only a later InitializeWithContext sees the change.
  auto& store = UI::CommandClassStore::Instance();
  std::lock_guard lock(store.mutex);
  store.classes[atom] = cls;
  store.managerTypes[atom] = type;
}

// Removes the class, not the commands made from it, which stay in their managers. An atom that is
// not registered is ignored.
COMMAND_SET_EXPORT void UnregisterCommandClass(unsigned int atom) {
  auto& store = UI::CommandClassStore::Instance();
  std::lock_guard lock(store.mutex);
  store.classes.erase(atom);
  store.managerTypes.erase(atom);
}

COMMAND_SET_EXPORT bool IsCommandClassRegistred(unsigned int atom) {
  auto& store = UI::CommandClassStore::Instance();
  std::lock_guard lock(store.mutex);
  return store.classes.count(atom) != 0;
}

COMMAND_SET_EXPORT CommandManagerMac* GetGlobalCommandManager() { return UI::g_globalManager; }

// Goes from the view to its window and on to the window's next responder, which has to implement
// MainWindowControllerProtocol. A view outside a window, or in one with another responder, gives
// null.
COMMAND_SET_EXPORT CommandManagerMac* GetCommandManagerForView(pk::View* view) {
  if (!view) return nullptr;
  pk::Window* window = view->GetWindow();
  if (!window) return nullptr;
  auto* controller = dynamic_cast<UI::MainWindowControllerProtocol*>(window->NextResponder());
  return controller ? controller->getCommandManager() : nullptr;
}

// Runs when the library is loaded and makes an empty manager. The class store is not touched here,
// so it does not matter whether the classes' static registration has run yet.
extern "C" __attribute__((constructor)) void __initialize_command_set_module() {
  UI::g_globalManager = new UI::CommandManager(UI::kGlobalCommandManager);
}

extern "C" __attribute__((destructor)) void __finalize_command_set_module() {
  if (!UI::g_globalManager) return;
  // This works from the manager's own maps and leaves the class store alone, which may already be
  // destroyed at exit and would throw on use. The global pointer is cleared last, so commands can
  // still reach the manager from Deinitialize, though a lookup finds none of them there.
  UI::g_globalManager->ReleaseAllCommands();
  UI::g_globalManager->Release();
  UI::g_globalManager = nullptr;
}
