// Bitmaps and palettes of the render service.
#pragma once

#include "graphics/internal/Palette.h"
#include "render-service/GBitmap.h"
