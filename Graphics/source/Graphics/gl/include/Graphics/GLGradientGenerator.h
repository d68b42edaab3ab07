#pragma once

#include <Graphics/Gradient.h>
#include <Graphics/Types.h>

#include <memory>

namespace Graphics {

class GLDevice;
class GLTexture;

// The texture a gradient fill samples, and where its texels lie in the
// sub-target's pixels.
class GLGradientGenerator {
public:
    explicit GLGradientGenerator(std::shared_ptr<GLDevice> device) : device(std::move(device)) {}

    // toPixels maps gradient space to the sub-target's pixels; bounds is
    // the area drawn, in those pixels.
    void Set(const std::shared_ptr<Gradient>& gradient, const Matrix& toPixels, const Rect<float>& bounds);
    const std::shared_ptr<GLTexture>& GetTexture() const { return texture; }
    Matrix GetTransform() const { return transform; }

private:
    void SetLinear(const std::shared_ptr<LinearGradientBase>& gradient, const Matrix& toPixels);
    void SetRadial(const std::shared_ptr<RadialGradient>& gradient, const Matrix& toPixels, const Rect<float>& bounds);
    void SetTriMesh(const std::shared_ptr<Gradient>& gradient, const Matrix& toPixels, const Rect<float>& bounds);

    std::shared_ptr<GLDevice> device;
    std::shared_ptr<GLTexture> texture;
    Matrix transform;
};

}  // namespace Graphics
