// The customisable toolbar of every main window: a platform toolbar that is
// its own delegate and answers from the registry (which identifiers are
// allowed, which make the default set, the item of an identifier), always
// in small size, without the platform's small-size and text-only choices in
// its context menu and customisation sheet. Every main window shows the
// same arrangement, autosaved in the user defaults. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pk/Toolbar.h"
#include "ui/ModuleKeepers.h"
#include "ui/UiLocale.h"

namespace UI {

class ToolbarReg;
class UiLocalizeListenerProxy;

inline constexpr const char* kToolbarMenuIdentifier = "_Orlo_PDF_Toolbar_";

class ToolbarMenu : public Toolstrip, public pk::ToolbarDelegate, public LocalizeDelegate {
 public:
  // A toolbar over the process's registry.
  static ui::Ref<ToolbarMenu> Create();
  // A toolbar over another registry (tests; not held).
  static ui::Ref<ToolbarMenu> CreateWithRegistry(ToolbarReg* registry);

  // Toolstrip
  void InitializeWithCommandManager(CommandManagerMac* manager) override;
  void Deinitialize() override;
  pk::Toolbar* PlatformToolbar() override;
  void DisabledToolbarMenuItems() override;
  pk::Rect PositionCustomizationSheet(pk::Rect proposed) override;

  void initialize() {}
  void localize() override;
  CommandManagerMac* commandManager() const { return manager_; }
  bool isWillRunCustomizationPalette() const { return paletteRunning_; }

  // pk::ToolbarDelegate
  std::vector<std::string> ToolbarAllowedItemIdentifiers(pk::Toolbar* toolbar) override;
  std::vector<std::string> ToolbarDefaultItemIdentifiers(pk::Toolbar* toolbar) override;
  std::optional<std::vector<std::string>> ToolbarSelectableItemIdentifiers(pk::Toolbar* toolbar) override;
  ui::Ref<pk::ToolbarItem> ToolbarItemForIdentifier(pk::Toolbar* toolbar, const std::string& identifier,
                                                    bool willBeInserted) override;

  // The fixed lists, before the registry filters them.
  static const std::vector<std::string>& AllowedIdentifierList();
  static const std::vector<std::string>& DefaultIdentifierList();

  // Removes the platform's small-size entry and, three places before it,
  // its text-only entry from a toolbar context menu.
  static void PruneContextMenu(pk::Menu* menu);
  // Called by the platform toolbar.
  void ToolbarViewCreated(pk::View* view);
  void RunPalette(ui::Object* sender);

 private:
  explicit ToolbarMenu(ToolbarReg* registry);
  ~ToolbarMenu() override;
  ToolbarReg* Registry() const;
  bool HasEntry(const std::string& identifier) const;
  bool IsOurs(const pk::Toolbar* toolbar) const;
  template <class F>
  void ForEachItem(F f);

  class Strip;
  ui::Ref<pk::Toolbar> strip_;
  CommandManagerMac* manager_ = nullptr;
  ToolbarReg* registry_ = nullptr;
  std::unique_ptr<UiLocalizeListenerProxy> localizeListener_;
  bool paletteRunning_ = false;
};

}  // namespace UI
