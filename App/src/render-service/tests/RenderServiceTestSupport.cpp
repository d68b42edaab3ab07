/*
 * Gives the render-service tests their surroundings and short ways to make and read objects.
 * Services and caches come from the module's factory list by name, and the first one made also
 * sets up the process's environment. The bitmap, brush and target helpers need a service made that
 * way, check the returned code and wrap the new object. The pixel readers copy a bitmap's content
 * out, so tests compare plain bytes.
 */
#include "RenderServiceTestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include <Graphics/Runtime.h>

#include "FontTestSupport.h"

namespace rs_test {

void UseOwnHome() {
  // A static initialiser runs once per process, even when threads arrive together.
  static const bool done = [] {
    FontTest::UseTestFonts();
    // The OpenGL back end is tested on the software rasteriser, as it runs
    // on a machine with a graphics processor.
    Graphics::SetGpuProbe([] { return true; });
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlo-tests-use-no-session-bus", 1);
    // The variable is passed on to child processes, so they share this folder and leave its
    // removal to the process that made it.
    if (const char* h = std::getenv("ORLO_RENDER_SERVICE_HOME")) {
      ::setenv("HOME", h, 1);
      return true;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "orlo-render-service-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    ::setenv("HOME", tmpl.c_str(), 1);
    ::setenv("ORLO_RENDER_SERVICE_HOME", tmpl.c_str(), 1);
    // A forked child inherits the exit handler; comparing process ids keeps it from deleting the
    // folder under its parent.
    static const pid_t creator = ::getpid();
    std::atexit([] {
      std::error_code ec;
      if (::getpid() == creator) std::filesystem::remove_all(std::getenv("ORLO_RENDER_SERVICE_HOME"), ec);
    });
    return true;
  }();
  (void)done;
}

namespace {
template <class I>
Ptr<I> FromList(const char* name) {
  // Must come before the object is made, as the options are read below HOME.
  UseOwnHome();
  uint32_t atom = 0xFFFFFFFFu;
  SLGetAtomFromString(name, &atom);
  ServiceObject* out = nullptr;
  EXPECT_EQ(ServiceObjectDllRegistration::CreateServiceObjectFromList(atom, &out), 0);
  return Ptr<I>::Attach(static_cast<I*>(out));
}
}  // namespace

Ptr<RenderService> NewService() { return FromList<RenderService>("RenderService"); }
Ptr<GBitmapCache> NewCache() { return FromList<GBitmapCache>("BitmapCache"); }

LastError LastErrorOf(ServiceObject* object) {
  ServiceObjectErrorInfo info{};
  LastError e;
  // A failed query gives code 0 and empty texts.
  if (object->so_GetLastErrorInfo(object, &info, nullptr) != 0) return e;
  e.code = info.code;
  e.message = info.message ? info.message : L"";
  e.function = info.function ? info.function : "";
  return e;
}

Ptr<GBitmap> NewBitmap(RenderService* service, int width, int height, GPixelFormat format) {
  const GBitmapAttrs attrs{width, height, format, 96.0f, 96.0f};
  GBitmap* bitmap = nullptr;
  EXPECT_EQ(service->CreateBitmap(&attrs, &bitmap), 0);
  return Ptr<GBitmap>::Attach(bitmap);
}

Ptr<GBrush> SolidBrush(RenderService* service, unsigned int argb) {
  GBrush* brush = nullptr;
  EXPECT_EQ(service->CreateSolidBrushARGB(argb, &brush), 0);
  return Ptr<GBrush>::Attach(brush);
}

Ptr<GRenderTarget> BitmapTarget(RenderService* service, GBitmap* bitmap) {
  GRenderTarget* target = nullptr;
  EXPECT_EQ(service->CreateBitmapRenderTarget(bitmap, GRuntimeMode_Software, &target), 0);
  return Ptr<GRenderTarget>::Attach(target);
}

std::vector<uint8_t> PixelBytes(GBitmap* bitmap) {
  SLSizeI size{};
  GPixelFormat format{};
  bitmap->GetSize(&size);
  bitmap->GetPixelFormat(&format);
  const auto bits = std::max<int64_t>(Graphics::PixelFormat::GetBitsPerPixel(static_cast<Graphics::PixelFormat::Enum>(format)), 1);
  // Rounds up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 = 2.
  const int32_t rowBytes = static_cast<int32_t>((bits * size.width + 7) / 8);
  std::vector<uint8_t> bytes(static_cast<size_t>(rowBytes) * size.height);
  const GLockedData into{bytes.data(), rowBytes, rowBytes};
  bitmap->CopyToMemory(nullptr, &into);
  return bytes;
}

uint32_t Pixel32(GBitmap* bitmap, int x, int y) {
  uint32_t value = 0;
  // Right and bottom are exclusive, so this covers one pixel.
  const SLRectI one{x, y, x + 1, y + 1};
  const GLockedData into{reinterpret_cast<uint8_t*>(&value), 4, 4};
  bitmap->CopyToMemory(&one, &into);
  return value;
}

}  // namespace rs_test
