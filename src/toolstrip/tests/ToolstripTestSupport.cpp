/*
 * Gives the toolbar tests commands that record what they were run with, plus a localizer and user
 * defaults they control. RegisterCommands must run for a name before a command manager can give
 * out a Command for it; Manager::Get then finds that object so a test can read its params or
 * change its state with Tell. Text builds the strings Localizer returns, so tests can compare
 * titles against it.
 */
#include "ToolstripTestSupport.h"

#include <stdlib.h>

#include <map>

#include "pk/ClassRegistry.h"
#include "pk/Toolbar.h"
#include "toolstrip/ToolbarItems.h"

namespace tst {

ui::Ref<ui::Object> Command::ExecuteCommandWithParam(void* param) {
  params.push_back(param ? static_cast<const char*>(param) : "<none>");
  return cst::Recorder::ExecuteCommandWithParam(param);
}

void Command::Tell(bool enabled, ui::Object* value) {
  // The flag is set first, so observers that read it during the notice see the new state.
  SetIsEnabled(enabled);
  NotifySubscribersOnStateChange(value);
}

void RegisterCommands(const std::vector<std::string>& names) {
  static auto* classes = new std::map<std::string, const ui::Class*>();
  for (const std::string& name : names) {
    // This is a reference into the map: the class made below fills the slot, and a repeated name
    // reuses it.
    const ui::Class*& cls = (*classes)[name];
    if (!cls) {
      cls = new ui::Class("Test" + name, UI::CommandBaseMac::BaseClass(), {});
      // The factory captures this copy of the pointer, as cls refers to a map slot.
      const ui::Class* made = cls;
      pk::ClassRegistry::Shared().Register(made, [made] { return ui::Ref<ui::Object>::Adopt(new Command(made)); });
    }
    UI::RegisterCommandClass(cls, cst::Atom(name), UI::kWindowCommandManager);
  }
}

const std::vector<std::string>& BuiltInCommandNames() {
  static const std::vector<std::string> names = {
      "CommandSetSingleDocumentView", "CommandSetContinuousDocumentView", "CommandSetFacingDocumentView",
      "CommandSetFacingContinuousDocumentView", "CommandSetActualSizePageView", "CommandSetFitPageView",
      "CommandSetFitWidthPageView", "CommandOpenDocument", "CommandSaveDocument", "CommandDocumentZoomed",
      "CommandRangeZoomDocument", "CommandShowHideAttachmentsSeparatePanel", "CommandSupport",
      "CommandDisplayUserGuide", "CommandFeedback", "CommandDisplayAboutBox", "CommandShowHideCommentsListPanel",
      "CommandPreviousPage", "CommandNextPage", "CommandGoToPage", "CommandShowHideRuler", "CommandZoomInDocument",
      "CommandZoomOutDocument", "CommandRotateViewLeft", "CommandRotateViewRight"};
  return names;
}

std::optional<std::u16string> Localizer::localizingNameForKey(const std::string& key) {
  // No value here lets a test reach a caller's path for untranslated keys.
  if (key.empty() || key.starts_with("Missing")) return std::nullopt;
  for (const char* preset : UI::ToolbarZoomPresets())
    if (key == preset) return std::nullopt;
  return Text(key);
}

std::u16string Text(const std::string& key) {
  const std::string text = "en:" + key;
  return std::u16string(text.begin(), text.end());
}

Command* Manager::Get(const std::string& name) const {
  // The result is null when the named command is not a Command.
  return dynamic_cast<Command*>(manager->CommandByClassName(cst::Atom(name)));
}

Defaults::Defaults() {
  std::string pattern = (std::filesystem::temp_directory_path() / "toolstrip-XXXXXX").string();
  if (mkdtemp(pattern.data())) dir = pattern;
  defaults = std::make_unique<pk::UserDefaults>(dir.string(), "defaults.json");
  pk::Toolbar::SetConfigurationDefaults(defaults.get());
}

Defaults::~Defaults() {
  // The toolbars let go of the defaults before these are destroyed, and the folder goes last; the
  // error_code form keeps remove_all from throwing out of a destructor.
  pk::Toolbar::SetConfigurationDefaults(nullptr);
  defaults.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace tst
