// How a module puts one of its commands into the toolbar through the
// application's bridge record: the entry's description, and the made entry
// put into the registry or into a group, which keeps a reference of its own.
#pragma once

#include <cstdint>

#include "notice-hub/ObjectModel.h"
#include "ui/ToolbarRegistration.h"
#include "ui/UiBridge.h"

namespace UI {

// Shown enabled; the command gets no parameter.
inline ToolbarItemCreateCtx CommandToolbarContext(uint32_t commandClassName, const char* identifier,
                                                  const char* titleKey, const char* tooltipKey,
                                                  const char* imageName) {
  ToolbarItemCreateCtx context;
  context.commandClassName = commandClassName;
  context.identifier = identifier;
  context.localizedTitleKey = titleKey;
  context.localizedTooltipKey = tooltipKey;
  context.imageName = imageName;
  context.parameter = nullptr;
  context.flag = true;
  return context;
}

namespace toolbar_items_detail {

template <class Insert>
bool MakeAndInsert(const IUiBridge& bridge, ToolbarItemTypes type, const ToolbarItemCreateCtx& context,
                   Insert insert) {
  if (!bridge.createToolbarRegistrationItemProtocol) return false;
  ui::Object* made = bridge.createToolbarRegistrationItemProtocol(type, &context);
  auto* item = dynamic_cast<ToolbarRegItemProtocol*>(made);
  if (item) insert(item);
  // Inserted or not, the maker's reference is ours to give back.
  if (made) made->Release();
  return item != nullptr;
}

}  // namespace toolbar_items_detail

// False when the bridge has no maker or made no toolbar entry; nothing is
// inserted then.
inline bool InsertToolbarItem(const IUiBridge& bridge, ToolbarRegProtocol& registry, ToolbarItemTypes type,
                              const ToolbarItemCreateCtx& context, unsigned long position) {
  return toolbar_items_detail::MakeAndInsert(
      bridge, type, context, [&](ToolbarRegItemProtocol* item) { registry.insertItem(item, position); });
}

inline bool InsertToolbarSubItem(const IUiBridge& bridge, ToolbarRegItemProtocol& group, ToolbarItemTypes type,
                                 const ToolbarItemCreateCtx& context, unsigned long position) {
  return toolbar_items_detail::MakeAndInsert(
      bridge, type, context, [&](ToolbarRegItemProtocol* item) { group.insertSubItem(item, position); });
}

}  // namespace UI
