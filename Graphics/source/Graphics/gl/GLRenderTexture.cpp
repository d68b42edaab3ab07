/*
 * Implements a texture that can be drawn into: the constructor gets its storage from the device,
 * and locking, filling and copying are handed on to staging and device helpers.
 */
#include <Graphics/GLDevice.h>
#include <Graphics/GLRenderTexture.h>

namespace Graphics {

GLRenderTexture::GLRenderTexture(std::shared_ptr<GLDevice> device, const Size<int>& size, PixelFormat::Enum format,
                                 float dpiX, float dpiY)
    : GLTexture(device, size, format, dpiX, dpiY) {
    // The device was copied into the base, not moved, because it is still needed here.
    texture = device->CreateRenderTexture(size, format);
}

GLRenderTexture::~GLRenderTexture() = default;

LockedData GLRenderTexture::Lock(const Rect<int>* rect, LockMode::Enum mode) const { return LockStaging(rect, mode); }

void GLRenderTexture::Unlock() const { UnlockStaging(); }

void GLRenderTexture::ColorFill(const Rect<int>* rect, const Color& color) { FillThroughDevice(rect, color); }

void GLRenderTexture::CopyFromTexture(const Point<int>* point, const std::shared_ptr<GLTexture>& source,
                                      const Rect<int>* sourceRect) {
    CopyThroughDevice(point, source, sourceRect);
}

}  // namespace Graphics
