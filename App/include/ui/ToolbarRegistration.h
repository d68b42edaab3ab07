// The description by which any module adds an item to the toolbar
// registry of the toolstrip module. The registry copies the records field
// by field, the strings included (a plug-in's strings go with the plug-in
// when it is unloaded); the parameter is kept as given.
#pragma once

#include <cstdint>

namespace ui {
class Object;
}  // namespace ui

namespace UI {

class CommandManagerMac;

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

// What a registration item answers (the exports' objects cast to it). The
// entries a registry or an entry holds are its own: it keeps a reference
// of its own to what is inserted, so the creator releases its one after
// inserting, whether the insertion took place or not.
class __attribute__((visibility("default"))) ToolbarRegItemProtocol {
 public:
  virtual ~ToolbarRegItemProtocol() = default;
  virtual ToolbarItemTypes getType() const = 0;
  // The stored description; an entry without one answers a shared one
  // whose fields are all zero.
  virtual const ToolbarItemCreateCtx* getContext() const = 0;
  // A new toolbar item (pk::ToolbarItem) or menu item (pk::MenuItem) of
  // the entry's type, whose one reference passes to the caller; null for a
  // type that builds nothing.
  virtual ui::Object* createItem(CommandManagerMac* manager) const = 0;
  virtual unsigned long subItemCount() const = 0;
  // Null without sub-entries; std::out_of_range for an index past them.
  virtual ToolbarRegItemProtocol* getSubItemByIndex(unsigned long index) const = 0;
  // Before the entry at that position; at the count it appends, past it
  // nothing happens.
  virtual void insertSubItem(ToolbarRegItemProtocol* item, unsigned long position) = 0;
  virtual void pushBackSubItem(ToolbarRegItemProtocol* item) = 0;
};

class __attribute__((visibility("default"))) ToolbarRegProtocol {
 public:
  virtual ~ToolbarRegProtocol() = default;
  virtual unsigned long itemCount() const = 0;
  // std::out_of_range for an index past the entries.
  virtual ToolbarRegItemProtocol* getItemByIndex(unsigned long index) const = 0;
  virtual void insertItem(ToolbarRegItemProtocol* item, unsigned long position) = 0;
};

using GetToolbarRegistrationProtocolProc = ui::Object* (*)();
using CreateToolbarRegistrationItemProtocolProc = ui::Object* (*)(ToolbarItemTypes, const ToolbarItemCreateCtx*);
using CreateToolbarRegistrationItemProtocolWithProc = ui::Object* (*)(ToolbarItemTypes,
                                                                      const ToolbarItemCreateExtendedCtx*);

}  // namespace UI
