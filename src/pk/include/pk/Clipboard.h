// The desktop clipboard as the process's pasteboard: plain text as
// text/plain;charset=utf-8 (UTF8_STRING on X11), bitmaps ("Bitmap") as
// image/png, every other type under its own name.
#pragma once

#include "pk/Api.h"

namespace pk {

// The application installs it when it starts and removes it when it
// terminates; tests may do either themselves.
PK_API void InstallDesktopClipboard();
PK_API void RemoveDesktopClipboard();
PK_API bool DesktopClipboardInstalled();

}  // namespace pk
