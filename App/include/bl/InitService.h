// A module's initialisation service: connects what the module offers to the
// logic layer's services, and disconnects it again.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(InitService)
SO_METHOD(0, Init, ())
SO_METHOD(1, DeInit, ())
SO_INTERFACE_END(InitService)

SO_CHECK_METHOD_POSITION(InitService, Init, 0);
SO_CHECK_METHOD_POSITION(InitService, DeInit, 1);
