// What the render-service tests share: a home folder of their own, a service
// made by this program's own copy of the module's code, raw slot calls and
// the calling thread's last error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../Internal.h"
#include "graphics/internal/RenderService.h"
#include "service-common/module_entry.h"
#include "service-common/service_object.h"
#include <Graphics/PixelFormat.h>
#include "support-proxy/atoms.h"

namespace rs_test {

// The options are read from the settings below HOME: a folder of the tests'.
void UseOwnHome();

// A new RenderService from this program's factory list: each holds a start.
Ptr<RenderService> NewService();
Ptr<GBitmapCache> NewCache();

// The thread's last error as the object's module stored it.
struct LastError {
  int32_t code = 0;
  std::wstring message;
  std::string function;
};
LastError LastErrorOf(ServiceObject* object);

// The code of a slot, without the client proxy's throw.
template <class I, class Slot, class... A>
int32_t Raw(I* object, const Slot& slot, A... args) {
  return slot.slot(object, args...);
}

Ptr<GBitmap> NewBitmap(RenderService* service, int width, int height, GPixelFormat format = GPixelFormat_ARGB8p);
Ptr<GBrush> SolidBrush(RenderService* service, unsigned int argb);
Ptr<GRenderTarget> BitmapTarget(RenderService* service, GBitmap* bitmap);

// Every byte of a bitmap's rows, padding left out.
std::vector<uint8_t> PixelBytes(GBitmap* bitmap);
// One 32-bit pixel of a 32-bit bitmap.
uint32_t Pixel32(GBitmap* bitmap, int x, int y);

}  // namespace rs_test
