// The outside service "UpdaterProxy": whether an update of the application
// is available. No module of the application serves it.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(UpdaterProxy)
SO_METHOD(0, IsUpdateAvailable, (bool*))
SO_INTERFACE_END(UpdaterProxy)

SO_CHECK_METHOD_POSITION(UpdaterProxy, IsUpdateAvailable, 0);
static_assert(sizeof(UpdaterProxy) == ::SODetails::kRecordHeaderSize + 1 * ::SODetails::kSlotSize,
              "UpdaterProxy has one slot");
