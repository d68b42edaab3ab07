// Commands and their managers, as command-set.so makes them and every
// user-interface module reaches them. A command is one instance of a class
// registered under the atom of its class name; each manager (the global one,
// or one per main window) makes one instance of every class of its kind, runs
// commands by class-name atom and, after a dominating command ran, lets all
// its commands re-evaluate themselves. Observers (menu and toolbar items)
// follow a command through its notification centre. Main thread only.
#pragma once

#include <cstdint>

#include "notice-hub/ObjectModel.h"
#include "ui/WindowKitApi.h"

namespace pk {
class View;
}  // namespace pk

namespace ui {
class NotificationCenter;
}  // namespace ui

namespace UI {

class CommandManagerMac;
class MainSplitView;
class PDFDocumentViewController;

// Which manager owns a class's instances.
enum CommandManagerIdType : int32_t {
  kGlobalCommandManager = 0,
  kWindowCommandManager = 1,
};

// The atom that names no command: lookups and updates given it do nothing.
inline constexpr uint32_t kNoCommandAtom = 0xFFFFFFFFu;

// What a main window hands its manager; nothing here is held by the record.
struct CommandInitializeContext {
  PDFDocumentViewController* pdfViewController = nullptr;
  MainSplitView* mainSplitView = nullptr;
  ui::Object* toolbar = nullptr;
  ui::Object* propertyInspectorFormController = nullptr;
  ui::Object* panelsManager = nullptr;
  bool reserved = false;
};

// The observer messages of CommandBaseMacDelegate: the state message is
// required, the view-state one optional. Each takes one object argument
// (ui::Object*, null allowed).
inline constexpr const char* kOnCommandStateChanged = "onCommandStateChangedEventHandler:";
inline constexpr const char* kOnViewStateCommandStateChanged = "onViewStateCommandStateChangedEventHandler:";
// A command's class answers this message when it lets go of its bindings.
inline constexpr const char* kCommandDeinitialize = "deinitialize";

// The observers' protocol, shared by every module.
WINDOW_KIT_API const ui::Protocol* CommandBaseMacDelegateProtocol();

// A command. Parameters are untyped: each command class says what it takes.
// Results are an object (a number for yes/no answers, a string for a path)
// or null.
class WINDOW_KIT_API CommandMac : public ui::Object {
 public:
  using ui::Object::Object;
  // Called once, by the manager, right after the command was made.
  virtual void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) = 0;
  virtual void Initialize() = 0;
  virtual void Deinitialize() = 0;
  virtual ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) = 0;
  // A dominating command of the same manager finished.
  virtual void OnCommandExecutingFinished(CommandMac* finished) = 0;
  // Tells the observers; null asks them to read the command's state again.
  virtual void NotifySubscribersOnStateChange(ui::Object* value) = 0;
  virtual void NotifySubscribersOnViewStateChange(ui::Object* value) = 0;
  virtual bool IsOnOff() const = 0;
  virtual CommandManagerMac* GetParentCommandManager() const = 0;
  virtual ui::NotificationCenter* GetNotificationCenter() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetIsEnabled(bool enabled) = 0;
  virtual bool IsDominating() const = 0;
  virtual void SetIsDominating(bool dominating) = 0;
  // 1 is the normal mode, in which items may enable the command.
  virtual int32_t GetViewStateMode() const = 0;
  virtual void SetViewStateMode(int32_t mode) = 0;
  // A new, unbound command of the same class with the same flags.
  virtual ui::Ref<CommandMac> Copy() const = 0;
};

// Toggle commands: the menu's check mark, the toolbar's pressed state.
class WINDOW_KIT_API CommandOnOffMac {
 public:
  virtual ~CommandOnOffMac();
  virtual bool IsOnState() const = 0;
  virtual void SetIsOnState(bool on) = 0;
};

// The page-layout commands: the atom of the layout each selects.
class WINDOW_KIT_API CommandSetDocumentViewMac {
 public:
  virtual ~CommandSetDocumentViewMac();
  virtual uint32_t _id() const = 0;
};

// The command that reports the zoom: whether the view fits the page or its
// width.
class WINDOW_KIT_API CommandDocumentZoomedMac {
 public:
  virtual ~CommandDocumentZoomedMac();
  virtual bool FitPage() const = 0;
  virtual bool FitWidth() const = 0;
};

class WINDOW_KIT_API CommandManagerMac : public ui::Object {
 public:
  using ui::Object::Object;
  // Makes one command of every registered class of this manager's kind, in
  // ascending atom order; a null context for the global manager.
  virtual void InitializeWithContext(const CommandInitializeContext* context) = 0;
  // Null for the invalid atom or a class this manager lacks.
  virtual ui::Ref<ui::Object> ExecuteCommandByClassName(uint32_t classAtom, void* param) = 0;
  // Null, and nothing runs, for a command of another manager.
  virtual ui::Ref<ui::Object> ExecuteCommand(CommandMac* command, void* param) = 0;
  virtual void NotifyCommandsOnFinishExecuting(CommandMac* finished) = 0;
  virtual void ReinitializeAllCommands() = 0;
  virtual void ReleaseAllCommands() = 0;
  // Not held for the caller; null for a class the manager lacks.
  virtual CommandMac* CommandByClassName(uint32_t classAtom) = 0;
  virtual void AddCommand(CommandMac* command, uint32_t classAtom) = 0;
  // False when the manager has no command of that class.
  virtual bool AddObserver(ui::Object* observer, uint32_t classAtom) = 0;
  virtual bool RemoveObserver(ui::Object* observer, uint32_t classAtom) = 0;
};

// What a main window's controller answers: its own manager.
class WINDOW_KIT_API MainWindowControllerProtocol {
 public:
  virtual ~MainWindowControllerProtocol();
  virtual CommandManagerMac* getCommandManager() const = 0;
  // Whether the window shows a document (its own layout then stands).
  virtual bool isDocumentLoaded() const { return false; }
  // The window's document view controller; null when it has none.
  virtual PDFDocumentViewController* PDFViewController() const { return nullptr; }
};

}  // namespace UI

// command-set.so's exports, as the window kit resolves them.
extern "C" {
using CreateCommandManagerProc = UI::CommandManagerMac* (*)();
using ReleaseCommandManagerProc = void (*)(UI::CommandManagerMac** manager);
using RegisterCommandClassProc = void (*)(const ui::Class* cls, unsigned int atom, UI::CommandManagerIdType type);
using UnregisterCommandClassProc = void (*)(unsigned int atom);
using IsCommandClassRegistredProc = bool (*)(unsigned int atom);
using GetGlobalCommandManagerProc = UI::CommandManagerMac* (*)();
using GetCommandManagerForViewProc = UI::CommandManagerMac* (*)(pk::View* view);
}
