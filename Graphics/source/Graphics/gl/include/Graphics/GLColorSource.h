#pragma once

#include <Graphics/BitmapBrush.h>
#include <Graphics/BlendMode.h>
#include <Graphics/SolidBrush.h>
#include <Graphics/Types.h>

#include <memory>

namespace Graphics {

class GLDevice;
class GLTexture;

// First a, then b: the matrix that applies a to a point and b to the result.
Matrix GLThen(const Matrix& a, const Matrix& b);

// What a fragment's colour is multiplied by: a constant premultiplied
// colour and, optionally, a texture sampled at transform(p) for a point p
// of the sub-target's pixels. Not changed once built.
struct GLColorSource {
    Color color = Color(1, 1, 1, 1);
    Matrix transform;
    std::shared_ptr<GLTexture> texture;
    ExtendMode::Enum extendModeX = ExtendMode::Clamp;
    ExtendMode::Enum extendModeY = ExtendMode::Clamp;
    InterpolationMode::Enum interpolationMode = InterpolationMode::Nearest;

    // Whether fills of the two may share a batch: the colour travels in
    // the vertices, so only the sampling is compared.
    bool SamplesLike(const GLColorSource& other) const;
};

// A colour source read as a soft mask of the given kind.
struct GLMaskSource {
    GLMaskSource(std::shared_ptr<GLColorSource> source, SoftMaskType::Enum type)
        : colorSource(std::move(source)), type(type) {}
    // Opaque white sampled clamped and nearest through the identity.
    GLMaskSource(std::shared_ptr<GLTexture> texture, SoftMaskType::Enum type);

    std::shared_ptr<GLColorSource> colorSource;
    SoftMaskType::Enum type;
};

struct GLColorSourceFactory {
    // toTarget maps the sub-target's pixels to surface space (where brush
    // transforms end); bounds is the area the drawing covers. Empty when the
    // brush gives nothing to draw: a pattern, an unknown kind, a singular
    // transform, a bitmap brush without bitmap, a texture that failed.
    static std::shared_ptr<GLColorSource> Create(const std::shared_ptr<GLDevice>& device, const Matrix& toTarget,
                                                 const Rect<float>& bounds, const std::shared_ptr<Brush>& brush);
};

}  // namespace Graphics
