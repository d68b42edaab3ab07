// The right-click menu of the editable controls: Copy, Cut and Paste.
#pragma once

#include <cstdint>

#include "service-common/service_object.h"

struct ContextMenuFactory;

namespace form_plugin {

// A new factory; the caller owns the one reference.
SODetails::BasicServiceObjectPtr<ContextMenuFactory> _CreateWidgetCtxMenuFactory();

// The atom of the pasteboard's plain-text type, the controls' clipboard
// format for plain text.
uint32_t _MakeUnicodeTextAtom4Mac();

}  // namespace form_plugin
