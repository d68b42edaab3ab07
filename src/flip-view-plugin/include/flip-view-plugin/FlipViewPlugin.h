// The page-flip plug-in: at start-up it enters the page-flip layout in the
// view service, the command that switches a window to it, an item for the
// command at the end of the View menu's document-view submenu and a button
// after the toolbar's facing-continuous button.
#pragma once

#include <cstdint>

#include "plugin-host/PluginEntry.h"
#include "ui/UiBridge.h"

namespace pk {
class Menu;
class MenuItem;
}  // namespace pk

namespace ui {
class Class;
}  // namespace ui

namespace UI {

// InitPlugin's answers besides 0 and a service's exception code.
inline constexpr int32_t kFlipRegistered = 0;
inline constexpr int32_t kFlipNoBridge = 2;
inline constexpr int32_t kFlipNoFacingContinuousButton = 8;

// The class of the page-flip command (made once, registered by name).
const ui::Class* CommandSet3DFlipperDocumentViewClass();

}  // namespace UI

class UI3DViewLayoutPlugin : public PluginEntry::DescribedPlugin {
 public:
  static constexpr uint32_t kPluginType = 5;
  using UnregisterCommandClassProc = void (*)(unsigned int atom);

  // Without a bridge every registration step answers 2. The command class
  // is withdrawn through `unregisterCommandClass` (the command set's own
  // export when none is given).
  UI3DViewLayoutPlugin(const PluginApi::CppPluginDescription& description, IUiBridge* bridge,
                       UnregisterCommandClassProc unregisterCommandClass = nullptr);
  ~UI3DViewLayoutPlugin() override;

  // The handshake's own step: the application's bridge, 2 without one.
  int32_t Startup() override;
  int32_t Init() override { return InitPlugin(); }
  int32_t DeInit() override { return DeInitPlugin(); }

  int32_t InitPlugin();
  int32_t DeInitPlugin();
  int32_t _Reg2Menu();
  int32_t _Reg2Toolbar();

  IUiBridge* Bridge() const { return m_Bridge; }

 private:
  // What a failing InitPlugin entered before the failing step, last first.
  void Withdraw();

  IUiBridge* m_Bridge;
  UnregisterCommandClassProc m_UnregisterCommandClass;
  bool m_CommandRegistered = false;
  // The item _Reg2Menu appended and the submenu that holds it.
  pk::Menu* m_Submenu = nullptr;
  pk::MenuItem* m_Item = nullptr;
};
