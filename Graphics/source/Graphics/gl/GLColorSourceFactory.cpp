/*
 * Turns a brush into a colour source: a premultiplied colour, and for bitmaps and gradients a
 * texture with the transform that leads to its 0..1 coordinates. Create checks its pointers and
 * hands over to Build, which picks the path by brush type. A bitmap comes from the device's cache,
 * or from the software fallback when it is too large, and a gradient is rendered by
 * GLGradientGenerator. A brush that cannot be painted gives an empty pointer, so callers must test
 * the result.
 */
#include <Graphics/GLBitmapCache.h>
#include <Graphics/GLColorSource.h>
#include <Graphics/GLDevice.h>
#include <Graphics/GLGradientGenerator.h>
#include <Graphics/GLSoftwareFallback.h>
#include <Graphics/GLTexture.h>
#include <Graphics/GLVidMemTexture.h>
#include <Graphics/Gradient.h>
#include <Graphics/PatternBrush.h>
#include <Graphics/SwTypes.h>

#include <cmath>

namespace Graphics {

// Applies a first and b second, with points as row vectors. Translation(-10, 0) followed by
// Scale(0.5, 0.5) takes x = 30 to 10; the other order would give 5.
Matrix GLThen(const Matrix& a, const Matrix& b) {
    return Matrix(a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22, a.m21 * b.m11 + a.m22 * b.m21,
                  a.m21 * b.m12 + a.m22 * b.m22, a.dx * b.m11 + a.dy * b.m21 + b.dx, a.dx * b.m12 + a.dy * b.m22 + b.dy);
}

// Colour is left out of the comparison, and textures compare by pointer, so equal pixels in two
// texture objects do not match.
bool GLColorSource::SamplesLike(const GLColorSource& other) const {
    return transform == other.transform && texture == other.texture && extendModeX == other.extendModeX &&
           extendModeY == other.extendModeY && interpolationMode == other.interpolationMode;
}

GLMaskSource::GLMaskSource(std::shared_ptr<GLTexture> texture, SoftMaskType::Enum type)
    : colorSource(std::make_shared<GLColorSource>()), type(type) {
    colorSource->texture = std::move(texture);
}

namespace {

// Brush opacity as a factor: NaN and values outside 0..1 would give colours
// that are not premultiplied.
float ClampedOpacity(float opacity) {
    // Written as a negated test so that NaN, which fails every comparison, ends up as 0.
    if (!(opacity > 0.0f))
        return 0.0f;
    return opacity < 1.0f ? opacity : 1.0f;
}

// A singular or non-finite matrix places nothing.
bool Invertible(const Matrix& m, Matrix* inverse) {
    if (!IsFiniteMatrix(m))
        return false;
    const Matrix inv = InverseMatrix(m);
    // A finite matrix can still have an inverse that overflows, hence the second test. The output
    // is written on success alone.
    if (!IsFiniteMatrix(inv))
        return false;
    *inverse = inv;
    return true;
}

// Both sides must be above zero, so callers run UsableTexture first. In a 256 by 128 texture,
// texel (64, 64) becomes (0.25, 0.5).
Matrix TexelsToUnit(const Size<int>& size) {
    return Matrix::Scale(1.0f / float(size.width), 1.0f / float(size.height));
}

[[noreturn]] void PatternNotImplemented() { GRAPHICS_THROW("CreatePatternColorSource", "Not implemented"); }

bool UsableTexture(const std::shared_ptr<GLTexture>& texture) {
    if (!texture)
        return false;
    const Size<int> size = texture->GetSize();
    return size.width > 0 && size.height > 0;
}

std::shared_ptr<GLColorSource> Build(const std::shared_ptr<GLDevice>& device, const Matrix& toTarget,
                                     const Rect<float>& bounds, const std::shared_ptr<Brush>& brush) {
    auto source = std::make_shared<GLColorSource>();
    const float op = ClampedOpacity(brush->GetOpacity());
    switch (brush->GetType()) {
    case Brush::SolidBrushType: {
        const Color& c = static_cast<const SolidBrush&>(*brush).GetColor();
        // Straight (1, 0.5, 0, 0.5) at opacity 0.5 becomes (0.25, 0.125, 0, 0.25). The texture
        // stays unset.
        source->color = Color(c.r * c.a * op, c.g * c.a * op, c.b * c.a * op, c.a * op);
        return source;
    }
    case Brush::BitmapBrushType: {
        const auto& bitmapBrush = static_cast<const BitmapBrush&>(*brush);
        const std::shared_ptr<BitmapSource> bitmap = bitmapBrush.GetBitmap();
        if (!bitmap)
            return {};
        const Size<int> size = bitmap->GetSize();
        const Size<int> max = device->GetMaxTextureSize();
        if (size.width > max.width || size.height > max.height) {
            // The fallback receives the brush itself and fills a texture for the bounds, so the
            // transform just moves the bounds' corner to texel 0 and scales to 0..1, without the
            // brush transform.
            source->texture = GLSoftwareFallback::FillTextureForColorSource(device, bounds, brush);
            if (!UsableTexture(source->texture))
                return {};
            source->transform =
                GLThen(GLThen(toTarget, Matrix::Translation(-bounds.left, -bounds.top)),
                       TexelsToUnit(source->texture->GetSize()));
            return source;
        }
        Matrix toBitmap;
        if (!Invertible(brush->GetTransform(), &toBitmap))
            return {};
        source->texture = device->GetBitmapCache()->GetTexture(bitmap, !bitmap->IsOffscreenPainting());
        if (!UsableTexture(source->texture))
            return {};
        // The same factor in the four channels fades a premultiplied texel and keeps it
        // premultiplied.
        source->color = Color(op, op, op, op);
        source->transform = GLThen(GLThen(toTarget, toBitmap), TexelsToUnit(source->texture->GetSize()));
        source->extendModeX = bitmapBrush.GetExtendModeX();
        source->extendModeY = bitmapBrush.GetExtendModeY();
        source->interpolationMode = bitmapBrush.GetInterpolationMode();
        return source;
    }
    case Brush::PatternBrushType:
        PatternNotImplemented();
    case Brush::GradientBrushType: {
        const std::shared_ptr<Gradient>& gradient = static_cast<const GradientBrush&>(*brush).GetGradient();
        Matrix fromTarget;
        if (!gradient || !IsFiniteMatrix(brush->GetTransform()) || !Invertible(toTarget, &fromTarget))
            return {};
        // The inverse is not needed here; the call rejects a brush transform that would flatten
        // the gradient.
        Matrix unused;
        if (!Invertible(brush->GetTransform(), &unused))
            return {};
        source->color = Color(op, op, op, op);
        GLGradientGenerator generator(device);
        // The gradient goes through the brush transform and then back through toTarget's inverse,
        // because the finished source's transform starts from points to which toTarget has not
        // been applied.
        generator.Set(gradient, GLThen(brush->GetTransform(), fromTarget), bounds);
        source->texture = generator.GetTexture();
        if (!UsableTexture(source->texture))
            return {};
        Matrix toTexels;
        // The generator's transform leads from texels to pixels, while sampling needs the way
        // back.
        if (!Invertible(generator.GetTransform(), &toTexels))
            return {};
        source->transform = GLThen(toTexels, TexelsToUnit(source->texture->GetSize()));
        return source;
    }
    default:
        return {};
    }
}

}  // namespace

std::shared_ptr<GLColorSource> GLColorSourceFactory::Create(const std::shared_ptr<GLDevice>& device,
                                                            const Matrix& toTarget, const Rect<float>& bounds,
                                                            const std::shared_ptr<Brush>& brush) {
    if (!device || !brush)
        return {};
    // An Exception raised while building gives the same empty result as a brush that places
    // nothing.
    try {
        return Build(device, toTarget, bounds, brush);
    } catch (const Exception&) {
        return {};
    }
}

}  // namespace Graphics
