/*
 * Provides a texture whose storage the device creates, and forwards locking, filling and copying
 * to the shared base code.
 */
#include <Graphics/GLDevice.h>
#include <Graphics/GLVidMemTexture.h>

namespace Graphics {

GLVidMemTexture::GLVidMemTexture(std::shared_ptr<GLDevice> device, const Size<int>& size, PixelFormat::Enum format,
                                 float dpiX, float dpiY, bool flag)
    : GLTexture(device, size, format, dpiX, dpiY) {
    // The base was given a copy of the pointer, so the parameter is still set here.
    texture = device->CreateVidMemTexture(size, format, flag);
}

GLVidMemTexture::~GLVidMemTexture() = default;

// Needs a matching Unlock even when the returned data is empty.
LockedData GLVidMemTexture::Lock(const Rect<int>* rect, LockMode::Enum mode) const { return LockStaging(rect, mode); }

void GLVidMemTexture::Unlock() const { UnlockStaging(); }

void GLVidMemTexture::ColorFill(const Rect<int>* rect, const Color& color) { FillThroughDevice(rect, color); }

void GLVidMemTexture::CopyFromTexture(const Point<int>* point, const std::shared_ptr<GLTexture>& source,
                                      const Rect<int>* sourceRect) {
    CopyThroughDevice(point, source, sourceRect);
}

}  // namespace Graphics
