// What the toolbar tests share: recording commands under the class names
// the built-in entries name (plain, on/off, and the zoom reporter), a
// window manager of them, a localizer and the user defaults of a folder of
// their own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "pk/UserDefaults.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"

namespace tst {

// A recording command that also keeps the parameters it ran with (as
// text: every parameter the tests give is a C string) and answers on/off.
class Command : public cst::Recorder, public UI::CommandOnOffMac, public UI::CommandDocumentZoomedMac {
 public:
  using cst::Recorder::Recorder;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;
  bool IsOnOff() const override { return onOff; }
  bool IsOnState() const override { return on; }
  void SetIsOnState(bool value) override { on = value; }
  bool FitPage() const override { return fitPage; }
  bool FitWidth() const override { return fitWidth; }
  // Sets the enabled flag and tells the observers, with value.
  void Tell(bool enabled, ui::Object* value = nullptr);

  std::vector<std::string> params;
  bool onOff = false;
  bool on = false;
  bool fitPage = false;
  bool fitWidth = false;
};

// Registers a Command class under each name (window manager) once.
void RegisterCommands(const std::vector<std::string>& names);
// Every command class name the built-in entries use.
const std::vector<std::string>& BuiltInCommandNames();

// Texts "en:<key>" for every key except those starting "Missing" and the
// zoom presets (which, as in the real table, have none).
class Localizer : public UI::UiLocalizer {
 public:
  Localizer() { UI::SetUiLocalizer(this); }
  ~Localizer() override { UI::SetUiLocalizer(nullptr); }
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override;
};
std::u16string Text(const std::string& key);

struct Manager {
  Manager() : manager(UI::CreateCommandManager()) { manager->InitializeWithContext(nullptr); }
  ~Manager() {
    if (manager) UI::ReleaseCommandManager(&manager);
  }
  Command* Get(const std::string& name) const;
  UI::CommandManagerMac* operator->() const { return manager; }
  UI::CommandManagerMac* manager;
};

// User defaults in a temporary folder, used by every toolbar while alive.
struct Defaults {
  Defaults();
  ~Defaults();
  std::filesystem::path dir;
  std::unique_ptr<pk::UserDefaults> defaults;
};

}  // namespace tst
