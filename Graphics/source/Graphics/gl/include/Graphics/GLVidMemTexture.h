/*
 * Makes GLTexture creatable as a texture filled from the CPU side, with its own overrides for
 * locking, filling and copying.
 */
#pragma once

#include <Graphics/GLTexture.h>

namespace Graphics {

// Bitmap uploads and software-drawn pictures; the flag has no effect.
class GLVidMemTexture : public GLTexture {
public:
    GLVidMemTexture(std::shared_ptr<GLDevice> device, const Size<int>& size, PixelFormat::Enum format, float dpiX,
                    float dpiY, bool flag);
    ~GLVidMemTexture() override;

    // Can be const because the staging state lives in mutable members of GLTexture, so pixels can
    // be read through a const texture.
    LockedData Lock(const Rect<int>* rect, LockMode::Enum mode) const override;
    void Unlock() const override;
    void ColorFill(const Rect<int>* rect, const Color& color) override;
    void CopyFromTexture(const Point<int>* point, const std::shared_ptr<GLTexture>& source,
                         const Rect<int>* sourceRect) override;
};

}  // namespace Graphics
