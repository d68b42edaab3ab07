// A colour table of an indexed bitmap: 32-bit 0xAARRGGBB colours, fixed once made.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(GPalette)
  SO_METHOD(0, GetNumColors, (unsigned long* count))
  SO_METHOD(1, GetColor, (unsigned long index, unsigned int* argb))
  SO_METHOD(2, GetColors, (const unsigned int** colors))
SO_INTERFACE_END(GPalette)
