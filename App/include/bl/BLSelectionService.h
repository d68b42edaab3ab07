// The selection service: factories of selections by selection-type atom.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(BLSelectionFactory)
SO_INTERFACE_END(BLSelectionFactory)

SO_INTERFACE_BEGIN(BLSelectionService)
SO_METHOD(0, RegisterSelectionFactory, (uint32_t, BLSelectionFactory*))
SO_METHOD(1, UnregisterSelectionFactory, (uint32_t))
SO_INTERFACE_END(BLSelectionService)
