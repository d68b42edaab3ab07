/*
 * Makes GLTexture, whose constructor is protected, creatable as a texture to draw into, with its
 * own overrides for locking, filling and copying.
 */
#pragma once

#include <Graphics/GLTexture.h>

namespace Graphics {

// Render targets, layers and masks.
class GLRenderTexture : public GLTexture {
public:
    GLRenderTexture(std::shared_ptr<GLDevice> device, const Size<int>& size, PixelFormat::Enum format, float dpiX,
                    float dpiY);
    ~GLRenderTexture() override;

    LockedData Lock(const Rect<int>* rect, LockMode::Enum mode) const override;
    // Const like Lock, because the lock bookkeeping in GLTexture is mutable.
    void Unlock() const override;
    void ColorFill(const Rect<int>* rect, const Color& color) override;
    void CopyFromTexture(const Point<int>* point, const std::shared_ptr<GLTexture>& source,
                         const Rect<int>* sourceRect) override;
};

}  // namespace Graphics
