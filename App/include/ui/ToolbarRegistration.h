// The description by which any module adds an item to the toolbar
// registry of the toolstrip module. The registry copies the records field
// by field and keeps the strings as given: they are expected to be
// constant strings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ui {
class Object;
}  // namespace ui

namespace UI {

enum ToolbarItemTypes : int32_t {
  MenuItem = 0,
  ImageItem = 1,
  ImageGroup = 2,
  Combobox = 3,
  Zoom = 4,
  Separator = 5,
  MenuItemShowHide = 6,
  ImageItemShowHide = 7,
  CustomButtonView = 8,
  MixedGroup = 9,
  SwitchImageGroup = 10,
  ImageItemWithCmdOnOff = 11,
};

struct ToolbarItemCreateCtx {
  // The atom of the command's class name; all bits set: no command.
  uint32_t commandClassName = 0xFFFFFFFFu;
  const char* identifier = nullptr;
  const char* localizedTitleKey = nullptr;
  const char* localizedTooltipKey = nullptr;
  const char* imageName = nullptr;
  // Handed to the command when a group's menu item runs it.
  void* parameter = nullptr;
  bool flag = false;
};

struct ToolbarItemCreateExtendedCtx : ToolbarItemCreateCtx {
  // The view controller class whose view becomes the item's view.
  const char* viewControllerClassName = nullptr;
};

// What the toolbar registry (the object GetToolbarRegistrationProtocol
// gives) answers to modules that place an item beside a registered one:
// the registered items in order, each with its type and its description.
class ToolbarRegistrationProtocol {
 public:
  virtual ~ToolbarRegistrationProtocol() = default;
  virtual std::size_t registrationItemCount() const = 0;
  virtual ToolbarItemTypes registrationItemTypeAt(std::size_t index) const = 0;
  // Null for an index not below the count.
  virtual const ToolbarItemCreateCtx* registrationItemContextAt(std::size_t index) const = 0;
  // Takes an item made by CreateToolbarRegistrationItemProtocol; an index
  // past the end appends. False when the item is not the registry's kind.
  virtual bool insertRegistrationItem(ui::Object* item, std::size_t index) = 0;
};

using GetToolbarRegistrationProtocolProc = ui::Object* (*)();
using CreateToolbarRegistrationItemProtocolProc = ui::Object* (*)(ToolbarItemTypes, const ToolbarItemCreateCtx*);
using CreateToolbarRegistrationItemProtocolWithProc = ui::Object* (*)(ToolbarItemTypes,
                                                                      const ToolbarItemCreateExtendedCtx*);

}  // namespace UI
