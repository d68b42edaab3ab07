// The file systems documents are opened from and saved to. Only the local
// file system, named "Default", exists.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(SLFileSystem)
SO_METHOD(0, GetFileSystemName, (uint32_t*))
SO_INTERFACE_END(SLFileSystem)

SO_INTERFACE_BEGIN(SLFileSystemService)
SO_METHOD(0, GetDefaultFileSystem, (SLFileSystem**))
SO_INTERFACE_END(SLFileSystemService)

// Reached by name only; no caller uses a method of them yet.
SO_INTERFACE_BEGIN(SLStreamService)
SO_INTERFACE_END(SLStreamService)

SO_INTERFACE_BEGIN(SLLocaleService)
SO_INTERFACE_END(SLLocaleService)
