#pragma once

#include <Graphics/BitmapSource.h>
#include <Graphics/GLResource.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace Graphics {

// A bitmap that lives in a GL texture: drawn into and sampled by the
// pipeline, and reachable by the generic bitmap operations through Lock and
// Unlock, which move the pixels through a pixel buffer object. Texel row y
// is bitmap row y (rows counted down from the top).
//
// The staging buffer holds the BGRA bytes of the library's 32-bit pixels
// (4 bytes a pixel); A8 and L8 textures are staged one byte a pixel and
// sent as GL_ALPHA and GL_LUMINANCE, the rows a bitmap copy delivers.
class GLTexture : public BitmapBase, public GLResource {
public:
    ~GLTexture() override;

    std::shared_ptr<Palette> GetPalette() const override { return {}; }
    // GL textures have no palette: always fails with "Not applicable".
    void SetPalette(std::shared_ptr<Palette> palette) override;

    virtual void CopyFromTexture(const Point<int>* point, const std::shared_ptr<GLTexture>& source,
                                 const Rect<int>* sourceRect) = 0;

    bool IsResourceValid() const override { return texture != 0; }
    uint32_t GetGLTexture() const { return texture; }

    // Bytes a pixel of the staging buffer for a format.
    static int32_t StagingBytesPerPixel(PixelFormat::Enum format);

protected:
    GLTexture(std::shared_ptr<GLDevice> device, const Size<int>& size, PixelFormat::Enum format, float dpiX,
              float dpiY);

    // The transfers the concrete kinds share. A rectangle is clipped to the
    // texture's storage; an empty one (reversed, outside, or a texture
    // without storage) locks nothing and hands out no pointer.
    LockedData LockStaging(const Rect<int>* rect, LockMode::Enum mode) const;
    void UnlockStaging() const;
    void FillThroughDevice(const Rect<int>* rect, const Color& color);
    void CopyThroughDevice(const Point<int>* point, const std::shared_ptr<GLTexture>& source,
                           const Rect<int>* sourceRect);

    uint32_t texture = 0;

private:
    mutable uint32_t stagingBuffer = 0;
    mutable int32_t hasRect = 0;
    mutable Rect<int> lockedRect;
    mutable LockMode::Enum lockMode = LockMode::None;
    mutable bool mapped = false;
    mutable int32_t lockDepth = 0;
    mutable std::recursive_mutex lock;
};

}  // namespace Graphics
