// The render service's bitmap, as every module sees it: pixels in memory in
// one of ten formats, lockable, copyable and savable.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

// The rendering library's pixel formats, one to one.
enum GPixelFormat : int32_t {
  GPixelFormat_RGB8 = 1,    // 24 bits: blue, green, red
  GPixelFormat_ARGB8p = 2,  // 32 bits, premultiplied
  GPixelFormat_ARGB8 = 3,   // 32 bits, straight colour
  GPixelFormat_XRGB8 = 4,   // 32 bits, no alpha
  GPixelFormat_A8 = 5,
  GPixelFormat_P8 = 6,
  GPixelFormat_L8 = 7,
  GPixelFormat_A1 = 8,
  GPixelFormat_P1 = 9,
  GPixelFormat_L1 = 10,
};

enum GLockMode : int32_t {
  GLockMode_Read = 1,
  GLockMode_Write = 2,
};

struct GBitmapAttrs {
  int32_t width;
  int32_t height;
  GPixelFormat format;
  float dpiX;
  float dpiY;
};

// Filled by Lock and handed back as it is to CopyToMemory or CopyFromMemory.
struct GLockedData {
  uint8_t* bits;
  int32_t rowBytes;  // from the rectangle's left edge to the bitmap's right edge
  int32_t stride;    // start of one row to the start of the next
};

// Declared with the render service's palette; bitmaps pass it by pointer.
struct GPalette;

SO_INTERFACE_BEGIN(GBitmap)
  SO_METHOD(0, GetPixelFormat, (GPixelFormat * format))
  SO_METHOD(1, GetSize, (SLSizeI * size))
  SO_METHOD(2, GetDpiX, (float* dpi))
  SO_METHOD(3, GetDpiY, (float* dpi))
  SO_METHOD(4, SetPalette, (GPalette * palette))
  SO_METHOD(5, GetPalette, (GPalette * *palette))
  SO_METHOD(6, Lock, (const SLRectI* rect, GLockMode mode, GLockedData* data))
  SO_METHOD(7, Unlock, ())
  SO_METHOD(8, CopyFromBitmap, (const SLPointI* at, GBitmap* source, const SLRectI* sourceRect))
  SO_METHOD(9, CopyFromMemory, (const SLRectI* rect, const GLockedData* data))
  SO_METHOD(10, CopyToMemory, (const SLRectI* rect, const GLockedData* data))
  SO_METHOD(11, ColorFill, (const SLRectI* rect, unsigned int argb))
  SO_METHOD(12, SaveToFile, (const wchar_t* path))
  SO_METHOD(13, NotifyChanged, ())
  SO_METHOD(14, SetOffscreenPainting, (bool offscreen))
SO_INTERFACE_END(GBitmap)
