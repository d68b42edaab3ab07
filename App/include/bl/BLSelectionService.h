// The selection service: factories of selections by selection-type atom.
#pragma once

#include "service-common/so_declare.h"

struct BLSelection;

// Makes a new, uninitialised selection on every call; the caller owns the
// reference and initialises it.
SO_INTERFACE_BEGIN(BLSelectionFactory)
SO_METHOD(0, CreateSelection, (BLSelection**))
SO_INTERFACE_END(BLSelectionFactory)

SO_CHECK_METHOD_POSITION(BLSelectionFactory, CreateSelection, 0);

SO_INTERFACE_BEGIN(BLSelectionService)
// The first factory of a kind stays: a second one answers 1 and is not kept.
SO_METHOD(0, RegisterSelectionFactory, (uint32_t, BLSelectionFactory*))
SO_METHOD(1, UnregisterSelectionFactory, (uint32_t))
// A new selection of the kind with one reference for the caller; a kind
// without a factory leaves the selection null and answers 0.
SO_METHOD(2, CreateSelection, (uint32_t, BLSelection**))
SO_INTERFACE_END(BLSelectionService)

SO_CHECK_METHOD_POSITION(BLSelectionService, RegisterSelectionFactory, 0);
SO_CHECK_METHOD_POSITION(BLSelectionService, UnregisterSelectionFactory, 1);
SO_CHECK_METHOD_POSITION(BLSelectionService, CreateSelection, 2);
