// The selection service: factories of selections by selection-type atom.
#pragma once

#include "service-common/so_declare.h"

struct BLSelection;

SO_INTERFACE_BEGIN(BLSelectionFactory)
SO_INTERFACE_END(BLSelectionFactory)

SO_INTERFACE_BEGIN(BLSelectionService)
SO_METHOD(0, RegisterSelectionFactory, (uint32_t, BLSelectionFactory*))
SO_METHOD(1, UnregisterSelectionFactory, (uint32_t))
// A new selection of the kind with one reference for the caller; a kind
// without a factory leaves the selection null and answers 0.
SO_METHOD(2, CreateSelection, (uint32_t, BLSelection**))
SO_INTERFACE_END(BLSelectionService)

SO_CHECK_METHOD_POSITION(BLSelectionService, CreateSelection, 2);
