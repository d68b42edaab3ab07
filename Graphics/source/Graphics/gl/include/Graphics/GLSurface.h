#pragma once

#include <Graphics/GLResource.h>
#include <Graphics/PixelFormat.h>
#include <Graphics/Types.h>

#include <memory>

namespace Graphics {

class GLRenderTexture;

// What the OpenGL render target paints into: a render texture per paint,
// shown somewhere at the end.
class GLSurface : public GLResource {
public:
    explicit GLSurface(std::shared_ptr<GLDevice> device) : GLResource(std::move(device)) {}
    ~GLSurface() override;

    virtual PixelFormat::Enum GetPixelFormat() const = 0;
    virtual Size<int> GetSize() const = 0;
    virtual float GetDpiX() const = 0;
    virtual float GetDpiY() const = 0;
    virtual std::shared_ptr<GLRenderTexture> BeginPaint() = 0;
    // True when the texture reached its destination.
    virtual bool EndPaint() = 0;
    virtual void Present() = 0;
};

}  // namespace Graphics
