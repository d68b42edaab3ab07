// The process-wide cache of rendered bitmaps ("BitmapCache"), kept under a
// memory quota; unlocked entries go least recently unlocked first.
#pragma once

#include <cstdint>

#include "render-service/GBitmap.h"
#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(GBitmapCache)
  SO_METHOD(0, SetMemoryQuota, (unsigned long bytes))
  SO_METHOD(1, GetMemoryQuota, (unsigned long* bytes))
  SO_METHOD(2, GetMemoryInUse, (unsigned long* bytes))
  SO_METHOD(3, Put_Lock, (GBitmap * bitmap, uint32_t* id))
  SO_METHOD(4, Fetch_Lock, (uint32_t id, GBitmap** bitmap))
  SO_METHOD(5, Unlock, (uint32_t id))
  SO_METHOD(6, Remove, (uint32_t id))
SO_INTERFACE_END(GBitmapCache)
