// "BitmapMaker": makes a bitmap from a picture file, for support code that
// needs bitmaps but sits below the renderer. The render service's module
// provides it; a caller reaches it by name through its provider.
#pragma once

#include "render-service/GBitmap.h"
#include "service-common/so_declare.h"

// The name a caller asks its provider for.
inline constexpr char kBitmapMakerService[] = "BitmapMaker";

SO_INTERFACE_BEGIN(BitmapMaker)
  // The file's picture as a new bitmap with one reference for the caller;
  // `*out` stays untouched when the file cannot be read.
  SO_METHOD(0, MakeBitmapFromFile, (const wchar_t* path, GBitmap** out))
SO_INTERFACE_END(BitmapMaker)
