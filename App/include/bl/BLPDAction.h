// PDF actions: the service that walks an action with the actions that follow
// it, and the handlers that carry out one action type each.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "service-common/so_declare.h"

struct BLDocumentView;

// Carries out one action; 0 when it was done or needs nothing done, any
// other code is a failure that ends the run of actions it stands in.
SO_INTERFACE_BEGIN(BLPDActionHandler)
SO_METHOD(0, Execute, (BLDocumentView*, _PDActionRec*))
SO_INTERFACE_END(BLPDActionHandler)

SO_CHECK_METHOD_POSITION(BLPDActionHandler, Execute, 0);
static_assert(sizeof(BLPDActionHandler) == sizeof(ServiceObject) + 1 * sizeof(void*), "one operation");

// Runs PDF actions for a document view, by the handler registered for each
// action's type (an atom). The atom 0xFFFFFFFF is never a type.
SO_INTERFACE_BEGIN(BLPDActionService)
// The last registration of a type wins; 3 for the atom 0xFFFFFFFF or no
// handler.
SO_METHOD(0, RegisterPDActionHandler, (uint32_t, BLPDActionHandler*))
// 3 for the atom 0xFFFFFFFF, 8 for a type without a handler.
SO_METHOD(1, UnregisterPDActionHandler, (uint32_t))
// Runs the action, its children and the actions after it; 3 for a null
// action. Failures inside the walk end part of it and are not reported.
SO_METHOD(2, Execute, (BLDocumentView*, _PDActionRec*))
SO_INTERFACE_END(BLPDActionService)

SO_CHECK_METHOD_POSITION(BLPDActionService, RegisterPDActionHandler, 0);
SO_CHECK_METHOD_POSITION(BLPDActionService, UnregisterPDActionHandler, 1);
SO_CHECK_METHOD_POSITION(BLPDActionService, Execute, 2);
static_assert(sizeof(BLPDActionService) == sizeof(ServiceObject) + 3 * sizeof(void*), "three operations");
