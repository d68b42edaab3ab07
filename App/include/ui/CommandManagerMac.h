// A main window's command manager and its commands, as command-set.so makes
// them and the window kit reaches them (through UI::CreateCommandManager).
// Commands are known by the atom of their class name.
#pragma once

#include <cstdint>

#include "notice-hub/ObjectModel.h"
#include "ui/WindowKitApi.h"

namespace pk {
class View;
class Window;
}  // namespace pk

namespace UI {

class IDocumentController;

// What a window's commands work on. Nothing here is held.
struct CommandManagerContext {
  IDocumentController* documentViewController = nullptr;
  pk::Window* window = nullptr;
  pk::View* mainSplitView = nullptr;
  ui::Object* toolbar = nullptr;
  ui::Object* propertyInspector = nullptr;
  ui::Object* panelsManager = nullptr;
  unsigned flag = 0;
};

class WINDOW_KIT_API CommandMac : public ui::Object {
 public:
  using ui::Object::Object;
  virtual uint32_t ClassAtom() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetIsEnabled(bool enabled) = 0;
  // The command's answer (a number for the yes/no commands); null for none.
  virtual ui::Ref<ui::Object> Execute(ui::Object* param) = 0;
  // The view-state mode the window's document view gives the command (1:
  // its items may enable it).
  int32_t GetViewStateMode() const { return viewStateMode_; }
  void SetViewStateMode(int32_t mode) { viewStateMode_ = mode; }

 private:
  int32_t viewStateMode_ = 1;
};

class WINDOW_KIT_API CommandManagerMac : public ui::Object {
 public:
  using ui::Object::Object;
  virtual void InitializeWithContext(const CommandManagerContext& context) = 0;
  // The command's result object; null for a class the manager lacks or a
  // disabled command.
  virtual ui::Ref<ui::Object> ExecuteCommandByClassName(uint32_t classAtom, ui::Object* param) = 0;
  // Not held by the caller; null for a class the manager lacks.
  virtual CommandMac* CommandByClassName(uint32_t classAtom) = 0;
};

}  // namespace UI

// command-set.so's exports, as the window kit resolves them.
extern "C" {
using CreateCommandManagerProc = UI::CommandManagerMac* (*)();
using ReleaseCommandManagerProc = void (*)(UI::CommandManagerMac** manager);
using IsCommandClassRegistredProc = bool (*)(unsigned int atom);
}
