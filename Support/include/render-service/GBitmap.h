// The render service's bitmap, as the modules that only pass bitmaps around see it.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(GBitmap)
SO_INTERFACE_END(GBitmap)
