// What the menu tests share: a localizer with an English and a German
// table, window and global managers of recording commands.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "CommandTestSupport.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"

namespace mbt {

// Texts "en:<key>" or "de:<key>" for every key but those listed as
// missing; installed while it lives.
class TestLocalizer : public UI::UiLocalizer {
 public:
  TestLocalizer() { UI::SetUiLocalizer(this); }
  ~TestLocalizer() override { UI::SetUiLocalizer(nullptr); }
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    if (key.empty() || key.starts_with("Missing")) return std::nullopt;
    std::string text = language + ":" + key;
    return std::u16string(text.begin(), text.end());
  }
  std::string language = "en";
};

inline std::u16string Text(const std::string& language, const std::string& key) {
  std::string text = language + ":" + key;
  return std::u16string(text.begin(), text.end());
}

// A window manager initialised without a window.
struct Manager {
  Manager() : manager(UI::CreateCommandManager()) { manager->InitializeWithContext(nullptr); }
  ~Manager() { UI::ReleaseCommandManager(&manager); }
  UI::CommandManagerMac* operator->() const { return manager; }
  UI::CommandManagerMac* manager;
};

inline void Register(const std::string& name, UI::CommandManagerIdType type) {
  UI::RegisterCommandClass(cst::RecorderClass(name), cst::Atom(name), type);
}

// Enables (or disables) a command and tells its observers.
inline void SetEnabled(UI::CommandMac* command, bool enabled) {
  command->SetIsEnabled(enabled);
  command->NotifySubscribersOnStateChange(nullptr);
}

}  // namespace mbt
