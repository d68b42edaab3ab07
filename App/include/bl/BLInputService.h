// The input-handler service: factories of input handlers by tool atom.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(BLInputHandlerFactory)
SO_INTERFACE_END(BLInputHandlerFactory)

SO_INTERFACE_BEGIN(BLInputService)
SO_METHOD(0, RegisterInputHandlerFactory, (uint32_t, BLInputHandlerFactory*))
SO_METHOD(1, UnregisterInputHandlerFactory, (uint32_t))
SO_INTERFACE_END(BLInputService)
