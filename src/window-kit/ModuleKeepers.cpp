/*
 * Forwards calls from the program to panels, toolbars and the command manager that live in
 * separate shared libraries, opened on first use. A public function looks up the keeper for its
 * library, asks it for an export by name, casts the result to a function type and calls it. The
 * keepers sit in one process-wide table, so a library is loaded once and its found exports are
 * remembered. When the library or the export is missing, the function returns null or false, or
 * does nothing. The search folder has to be set before the first call that needs a library.
 */
#include "ui/ModuleKeepers.h"

#include <map>
#include <memory>

#include "support-proxy/atoms.h"
#include "support-proxy/dll_module.h"

namespace UI {

ReviewPanel::~ReviewPanel() = default;

namespace {

// A function-local static is built on first use, so the folder can be set or read from another
// file's static initialiser without depending on initialisation order.
std::string& KeeperFolder() {
  static std::string folder;
  return folder;
}

// One loaded module and its resolved exports. Kept for the whole process:
// closing a module at exit while its objects may still be referenced is
// not worth the handle.
class ModuleKeeper {
 public:
  explicit ModuleKeeper(std::string file) : file_(std::move(file)) {}

  // Loads the library on the first request and tries again on later requests while loading fails,
  // so a library that turns up late is still picked up. A found address can be cached for good
  // because the module is not unloaded.
  void* Resolve(const char* name) {
    if (!module_.IsLoaded() && !Load()) return nullptr;
    auto it = procs_.find(name);
    if (it != procs_.end()) return it->second;
    void* proc = module_.GetProc(name);
    // A missing export is looked for again next time.
    if (proc) procs_.emplace(name, proc);
    return proc;
  }

  // The cast checks nothing: F must match the export's real signature and calling convention, or
  // the call is undefined behaviour. A null from Resolve stays null, which is what callers test
  // before calling.
  template <class F>
  F As(const char* name) {
    return reinterpret_cast<F>(Resolve(name));
  }

 private:
  bool Load() {
    // The folder is read at each load attempt, so a change affects libraries not loaded yet and
    // leaves loaded ones alone.
    const std::string& folder = KeeperFolder();
    // With the folder "/opt/kit", "side-tabs.so" is tried as "/opt/kit/side-tabs.so" and then by
    // its bare name, which leaves the search to the system loader. An empty folder skips the first
    // try, since it would give "/side-tabs.so" at the root of the file system.
    if (!folder.empty() && module_.Load(folder + "/" + file_, DllModuleDetail::kLoadLocal)) return true;
    return module_.Load(file_, DllModuleDetail::kLoadLocal);
  }

  std::string file_;
  DllModule module_;
  std::map<std::string, void*> procs_;
};

// Keepers are keyed by the text of the name, not by the pointer, so equal names share one module.
// The returned reference stays valid while more keepers are added. The table and the export caches
// have no lock, so callers must not enter these functions from several threads at once.
ModuleKeeper& Keeper(const char* file) {
  // Never destroyed: a keeper used during exit still answers.
  static auto* keepers = new std::map<std::string, std::unique_ptr<ModuleKeeper>>();
  auto& slot = (*keepers)[file];
  if (!slot) slot = std::make_unique<ModuleKeeper>(file);
  return *slot;
}

// These strings serve both as file names for the loader and as keys of the keeper table.
constexpr const char* kSideTabs = "side-tabs.so";
constexpr const char* kCommentsPanel = "comments-panel.so";
constexpr const char* kToolstrip = "toolstrip.so";
constexpr const char* kPreviewPanel = "preview-panel.so";
constexpr const char* kRecentsPanel = "recents-panel.so";
constexpr const char* kFindPanel = "find-panel.so";
constexpr const char* kOutlinePanel = "outline-panel.so";
constexpr const char* kTurnPanel = "turn-panel.so";
constexpr const char* kInspectorPanel = "inspector-panel.so";
constexpr const char* kPanelHost = "panel-host.so";
constexpr const char* kCommandSet = "command-set.so";

using MakeView = pk::View* (*)();
using DropView = void (*)(pk::View*);
using CaptionId = const char* (*)();
using MakeObject = ui::Object* (*)();
using Notify = void (*)();

// Null can mean a missing library, a missing export or a maker that returned null itself; the
// caller can't tell these apart.
pk::View* CallMake(const char* file, const char* name) {
  auto f = Keeper(file).As<MakeView>(name);
  return f ? f() : nullptr;
}
// The view has to go back to the library that made it, so file must be the one given to CallMake.
void CallDrop(const char* file, const char* name, pk::View* view) {
  auto f = Keeper(file).As<DropView>(name);
  if (f) f(view);
}
// The result can be null, so it must be checked before it is used to build a string.
const char* CallCaption(const char* file, const char* name) {
  auto f = Keeper(file).As<CaptionId>(name);
  return f ? f() : nullptr;
}
ui::Object* CallObject(const char* file, const char* name) {
  auto f = Keeper(file).As<MakeObject>(name);
  return f ? f() : nullptr;
}
void CallVoid(const char* file, const char* name) {
  auto f = Keeper(file).As<Notify>(name);
  if (f) f();
}

}  // namespace

// Call this before any other function here: a library already found by its bare name is not looked
// for again in the new folder.
void SetModuleKeeperFolder(const std::string& folder) { KeeperFolder() = folder; }

// Takes a frame, which the CallMake signature has no room for, so the function type is spelled out
// here. Other functions with their own parameters do the same.
SideTabBar* CreateSideTabs(pk::Rect frame) {
  auto f = Keeper(kSideTabs).As<SideTabBar* (*)(pk::Rect)>("CreateSideTabs");
  return f ? f(frame) : nullptr;
}
void ReleaseSideTabs(SideTabBar* bar) {
  auto f = Keeper(kSideTabs).As<void (*)(SideTabBar*)>("ReleaseSideTabs");
  if (f) f(bar);
}

pk::View* CreateCommentsPanel() { return CallMake(kCommentsPanel, "CreateCommentsPanel"); }
void ReleaseCommentsPanel(pk::View* panel) { CallDrop(kCommentsPanel, "ReleaseCommentsPanel", panel); }
const char* GetCommentsPanelCaptionID() { return CallCaption(kCommentsPanel, "GetCommentsPanelCaptionID"); }
void BLInitCommentsPanelInputeHandlers() { CallVoid(kCommentsPanel, "BLInitCommentsPanelInputeHandlers"); }
void BLDoneCommentsPanelInputHandlers() { CallVoid(kCommentsPanel, "BLDoneCommentsPanelInputHandlers"); }

Toolstrip* CreateToolstrip() {
  auto f = Keeper(kToolstrip).As<Toolstrip* (*)()>("CreateToolstrip");
  return f ? f() : nullptr;
}
// Passes the address of the caller's pointer, so the library can change that pointer. If the
// export is missing, the pointer keeps its value.
void ReleaseToolstrip(Toolstrip** toolbar) {
  auto f = Keeper(kToolstrip).As<void (*)(Toolstrip**)>("ReleaseToolstrip");
  if (f) f(toolbar);
}
ui::Object* GetToolbarRegistrationProtocol() {
  return CallObject(kToolstrip, "GetToolbarRegistrationProtocol");
}
ui::Object* CreateToolbarRegistrationItemProtocol(ToolbarItemTypes type, const ToolbarItemCreateCtx* ctx) {
  auto f = Keeper(kToolstrip).As<CreateToolbarRegistrationItemProtocolProc>("CreateToolbarRegistrationItemProtocol");
  return f ? f(type, ctx) : nullptr;
}
ui::Object* CreateToolbarRegistrationItemProtocolWith(ToolbarItemTypes type, const ToolbarItemCreateExtendedCtx* ctx) {
  auto f = Keeper(kToolstrip)
               .As<CreateToolbarRegistrationItemProtocolWithProc>("CreateToolbarRegistrationItemProtocolWith");
  return f ? f(type, ctx) : nullptr;
}

DocumentPreviewController* CreateDocumentPreviewPanelController(IDocumentController* controller) {
  auto f = Keeper(kPreviewPanel)
               .As<DocumentPreviewController* (*)(IDocumentController*)>("CreateDocumentPreviewPanelController");
  return f ? f(controller) : nullptr;
}
void ReleaseDocumentPreviewPanelController(DocumentPreviewController** controller) {
  auto f = Keeper(kPreviewPanel)
               .As<void (*)(DocumentPreviewController**)>("ReleaseDocumentPreviewPanelController");
  if (f) f(controller);
}
const char* GetDocumentPreviewPanelCaptionID() {
  return CallCaption(kPreviewPanel, "GetDocumentPreviewPanelCaptionID");
}

pk::View* CreateRecentsPanel() { return CallMake(kRecentsPanel, "CreateRecentsPanel"); }
void ReleaseRecentsPanel(pk::View* panel) { CallDrop(kRecentsPanel, "ReleaseRecentsPanel", panel); }
const char* GetRecentsPanelCaptionID() { return CallCaption(kRecentsPanel, "GetRecentsPanelCaptionID"); }

pk::View* CreateFindPanel() { return CallMake(kFindPanel, "CreateFindPanel"); }
void ReleaseFindPanel(pk::View* panel) { CallDrop(kFindPanel, "ReleaseFindPanel", panel); }
const char* GetFindPanelCaptionID() { return CallCaption(kFindPanel, "GetFindPanelCaptionID"); }

pk::View* CreateOutlinePanel() { return CallMake(kOutlinePanel, "CreateOutlinePanel"); }
void ReleaseOutlinePanel(pk::View* panel) { CallDrop(kOutlinePanel, "ReleaseOutlinePanel", panel); }
const char* GetOutlinePanelCaptionID() { return CallCaption(kOutlinePanel, "GetOutlinePanelCaptionID"); }

pk::View* CreateTurnPanel() { return CallMake(kTurnPanel, "CreateTurnPanel"); }
void ReleaseTurnPanel(pk::View* panel) { CallDrop(kTurnPanel, "ReleaseTurnPanel", panel); }
const char* GetTurnPanelCaptionID() { return CallCaption(kTurnPanel, "GetTurnPanelCaptionID"); }

// Joins two libraries: the classes come from the turn panel's library and are handed to the
// command manager's through RegisterCommandClass. Calls after a completed run return at once.
void RegisterTurnPanelCommands() {
  static bool registered = false;
  if (registered) return;
  using ClassOf = const ui::Class* (*)();
  // Each pair holds the export that returns the class and the string its atom is made from. Both
  // are looked up by text, so a changed letter breaks the link.
  const std::pair<const char*, const char*> commands[] = {
      {"GetShowHideRotatePanelCommandClass", "CommandShowHideRotatePanel"},
      {"GetRotatePagesCommandClass", "CommandRotatePages"}};
  for (const auto& [proc, name] : commands) {
    auto f = Keeper(kTurnPanel).As<ClassOf>(proc);
    const ui::Class* cls = f ? f() : nullptr;
    // Leaving here keeps registered false, so a later call tries again once the class can be had.
    if (!cls) return;
    uint32_t atom = 0;
    SLGetAtomFromString(name, &atom);
    RegisterCommandClass(cls, atom, kWindowCommandManager);
  }
  registered = true;
}

ui::Object* CreateInspectorPanel(CommandManagerMac* manager) {
  auto f = Keeper(kInspectorPanel).As<ui::Object* (*)(CommandManagerMac*)>("CreateInspectorPanel");
  return f ? f(manager) : nullptr;
}
void ReleaseInspectorPanel(ui::Object* inspector) {
  auto f = Keeper(kInspectorPanel).As<void (*)(ui::Object*)>("ReleaseInspectorPanel");
  if (f) f(inspector);
}

ui::Object* CreatePanelsManager() { return CallObject(kPanelHost, "CreatedPanelsManager"); }
ui::Object* GetPanelsManager() { return CallObject(kPanelHost, "GetPanelsManager"); }
// No manager is passed in, so the library itself has to know which one is meant.
void ReleasePanelsManager() { CallVoid(kPanelHost, "ReleasePanelsManager"); }

CommandManagerMac* CreateCommandManager() {
  auto f = Keeper(kCommandSet).As<CreateCommandManagerProc>("CreateCommandManager");
  return f ? f() : nullptr;
}
void ReleaseCommandManager(CommandManagerMac** manager) {
  auto f = Keeper(kCommandSet).As<ReleaseCommandManagerProc>("ReleaseCommandManager");
  if (f) f(manager);
}
void RegisterCommandClass(const ui::Class* cls, unsigned int atom, CommandManagerIdType type) {
  auto f = Keeper(kCommandSet).As<RegisterCommandClassProc>("RegisterCommandClass");
  if (f) f(cls, atom, type);
}
// Takes the same atom that was given to RegisterCommandClass; the class pointer is not needed.
void UnregisterCommandClass(unsigned int atom) {
  auto f = Keeper(kCommandSet).As<UnregisterCommandClassProc>("UnregisterCommandClass");
  if (f) f(atom);
}
CommandManagerMac* GetCommandManagerForView(pk::View* view) {
  auto f = Keeper(kCommandSet).As<GetCommandManagerForViewProc>("GetCommandManagerForView");
  return f ? f(view) : nullptr;
}
// False is also the answer when the library or the export can't be found, so it doesn't prove that
// the class was never registered.
bool IsCommandClassRegistred(unsigned int atom) {
  auto f = Keeper(kCommandSet).As<IsCommandClassRegistredProc>("IsCommandClassRegistred");
  return f ? f(atom) : false;
}
CommandManagerMac* GetGlobalCommandManager() {
  auto f = Keeper(kCommandSet).As<GetGlobalCommandManagerProc>("GetGlobalCommandManager");
  return f ? f() : nullptr;
}

}  // namespace UI
