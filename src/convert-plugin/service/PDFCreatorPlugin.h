// The conversion plug-in's object and its user-interface registration: the
// six command classes for the global command manager, the File menu's
// "Create PDF" submenu after the recent-files item and the toolbar's
// drop-down group before the registry's last entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin-host/FeatureShell.h"
#include "ui/UiBridge.h"

namespace ui {
class Class;
}  // namespace ui

namespace converter {

// The registration's answers besides 0.
inline constexpr int32_t kRegistered = 0;
inline constexpr int32_t kNoBridge = 2;
inline constexpr int32_t kNoRecentItem = 8;
// InitPlugin's answer when the progress manager could not be made.
inline constexpr int32_t kNoProgressManager = 1;

// The classes of the online conversion commands (made once, registered by
// name in pk's class registry).
const ui::Class* CommandConvertFromAnyFileToPDFOnlineClass();
const ui::Class* CommandConvertFromWordToPDFOnlineClass();
const ui::Class* CommandConvertFromExcelToPDFOnlineClass();
const ui::Class* CommandConvertFromPowerPointToPDFOnlineClass();
const ui::Class* CommandConvertFileToPDFOnlineClass();

// The atoms the six classes are registered under, in registration order.
const std::vector<uint32_t>& CommandSetAtoms();

// The conversions and type fetches running on the global queue run code of
// this module: before it goes they are cancelled and waited for, the main
// queue drained meanwhile (the tasks wait on it). No new one starts after,
// no save panel or consent box shows and no converted file opens.
// Main thread only.
void CancelConversionsAndWait();
// How many are running (tests).
size_t RunningConversionJobs();
// Undoes CancelConversionsAndWait's stop (tests that go on after it).
void AllowConversionJobs();

class RegisterCommandSetImpl {
 public:
  // The bridge is looked up by InitRegisterCommandSet when none is given.
  explicit RegisterCommandSetImpl(IUiBridge* bridge = nullptr) : m_Bridge(bridge) {}
  // 2 without a bridge; otherwise the first failing step's answer, or 0.
  int32_t InitRegisterCommandSet();
  int32_t _RegCommands();
  int32_t _Reg2Menu();
  int32_t _Reg2Toolbar();
  // Whether _RegCommands entered the classes.
  bool CommandsRegistered() const { return m_CommandsRegistered; }

 private:
  IUiBridge* m_Bridge;
  bool m_CommandsRegistered = false;
};

class PDFCreatorPlugin : public PluginEntry::FeatureShell {
 public:
  using UnregisterCommandClassProc = void (*)(unsigned int atom);

  // The bridge is the application's when none is given; the classes are
  // withdrawn through `unregisterCommandClass` (the command set's own
  // export when none is given).
  PDFCreatorPlugin(const PluginApi::CppPluginDescription& description, std::vector<PluginEntry::ShellModule> modules,
                   IUiBridge* bridge = nullptr, UnregisterCommandClassProc unregisterCommandClass = nullptr);

  int32_t Init() override { return InitPlugin(); }
  int32_t DeInit() override { return DeInitPlugin(); }
  // 0; 2 when creator-logic cannot be brought up or a needed part of the
  // bridge is missing; 8 when the File menu has no recent-files item; 1
  // when the progress manager cannot be made.
  int32_t InitPlugin();
  // Always 0.
  int32_t DeInitPlugin();

 private:
  void WithdrawCommands();

  IUiBridge* m_Bridge;
  UnregisterCommandClassProc m_UnregisterCommandClass;
  bool m_CommandsRegistered = false;
};

}  // namespace converter
