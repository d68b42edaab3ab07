/*
 * Renders a gradient into a texture and supplies the transform from its texels to pixels. Set
 * drops the previous result and picks the method: a linear gradient becomes a single row of
 * colours along its axis, a radial one is filled in software over the bounds, and a triangle mesh
 * is drawn through the pipeline. Where nothing can be made the texture stays null, so test it
 * before using the transform, and invert that transform for sampling.
 */
#include <Graphics/GLColorSource.h>
#include <Graphics/GLDevice.h>
#include <Graphics/GLGradientGenerator.h>
#include <Graphics/GLPipeline.h>
#include <Graphics/GLRenderTexture.h>
#include <Graphics/GLVertexBuffer.h>
#include <Graphics/GLVidMemTexture.h>
#include <Graphics/SwTriMesh.h>

#include <cmath>
#include <cstring>

namespace Graphics {

namespace {

constexpr float kGradientDpi = 96.0f;
constexpr uint32_t kTransparent = 0;

// A texture over the bounds, never smaller than one texel.
Size<int> BoundsTexels(const Rect<float>& bounds) {
    const float w = std::fabs(std::trunc(bounds.right - bounds.left));
    const float h = std::fabs(std::trunc(bounds.bottom - bounds.top));
    const float limit = float(1 << 16);
    // The negated test sends NaN to 1. The cap is applied before the conversion, as a float too
    // large for int has no defined result.
    auto side = [limit](float v) { return !(v >= 1.0f) ? 1 : v > limit ? int(limit) : int(v); };
    return Size<int>(side(w), side(h));
}

// A straight 0xAARRGGBB word, premultiplied, in the vertex buffer's byte
// order (red in the low byte).
uint32_t PremultipliedABGR(uint32_t argb) {
    const uint32_t a = argb >> 24;
    auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
    const uint32_t r = scale((argb >> 16) & 0xFF), g = scale((argb >> 8) & 0xFF), b = scale(argb & 0xFF);
    return (a << 24) | (b << 16) | (g << 8) | r;
}

}  // namespace

void GLGradientGenerator::Set(const std::shared_ptr<Gradient>& gradient, const Matrix& toPixels,
                              const Rect<float>& bounds) {
    // Cleared first, so an early return below cannot leave the previous gradient's texture in
    // place.
    texture.reset();
    transform = Matrix();
    if (!gradient)
        return;
    switch (gradient->GetType()) {
    case Gradient::LinearType:
        SetLinear(std::static_pointer_cast<LinearGradientBase>(gradient), toPixels);
        break;
    case Gradient::RadialType:
        SetRadial(std::static_pointer_cast<RadialGradient>(gradient), toPixels, bounds);
        break;
    case Gradient::TriMeshType:
        SetTriMesh(gradient, toPixels, bounds);
        break;
    default:
        break;
    }
}

void GLGradientGenerator::SetLinear(const std::shared_ptr<LinearGradientBase>& gradient, const Matrix& d) {
    auto map = [&d](const Point<float>& p) {
        return Point<float>(d.m11 * p.x + d.m21 * p.y + d.dx, d.m12 * p.x + d.m22 * p.y + d.dy);
    };
    const Point<float> s = map(gradient->GetStartPoint());
    const Point<float> e = map(gradient->GetEndPoint());
    const bool extendStart = gradient->IsExtendStart();
    const bool extendEnd = gradient->IsExtendEnd();
    const float theta = float(std::atan2(double(e.y - s.y), double(e.x - s.x)));
    const float cs = float(std::cos(-double(theta)));
    const float sn = float(std::sin(-double(theta)));
    // Moves the start to the origin and turns the end onto the positive x axis. From (10, 10) to
    // (10, 40) the angle is 90 degrees and the length comes out as 30.
    const Matrix axis = GLThen(Matrix::Translation(-s.x, -s.y), Matrix(cs, sn, -sn, cs, 0, 0));
    const float length = axis.m11 * e.x + axis.m21 * e.y + axis.dx;
    if (!std::isfinite(length))
        return;
    // A side that is not extended gets one transparent texel, which clamped sampling then repeats
    // outwards.
    const int ends = (extendStart ? 0 : 1) + (extendEnd ? 0 : 1);
    const int maxWidth = device->GetMaxTextureSize().width;
    // For a length of 30 with both sides extended, the ramp has 31 texels and so does the row.
    // With neither extended, the ramp has 32 and the row 34.
    const double xEnd = double(length) + (extendStart ? 0.0 : 1.0);
    const double rampFull = std::fabs(std::trunc(xEnd)) + 1.0;
    // The minimum is taken in double, so a huge length is cut before it becomes an int.
    const int width = int(std::min(rampFull + ends, double(maxWidth)));
    const int ramp = width - ends;
    if (ramp < 1)
        return;
    // A ramp cut to the largest texture is stretched over the whole axis,
    // so the gradient keeps its length instead of stopping short.
    Matrix g = axis;
    // A full ramp of 4001 cut to 2048 scales by 2047 / 4000, which puts the axis end at 4000 on
    // the last ramp texel, 2047.
    if (double(ramp) < rampFull && rampFull > 1.0)
        g = GLThen(g, Matrix::Scale(float(double(ramp - 1) / (rampFull - 1.0)), 1.0f));
    // Makes room for the transparent texel in front of the ramp.
    if (!extendStart)
        g = GLThen(g, Matrix::Translation(1.0f, 0.0f));

    auto ramped = std::make_shared<GLVidMemTexture>(device, Size<int>(width, 1), PixelFormat::ARGB8p, kGradientDpi,
                                                    kGradientDpi, true);
    const LockedData locked = ramped->Lock(nullptr, LockMode::Write);
    if (locked.data) {
        std::vector<uint32_t> texels;
        texels.reserve(size_t(width));
        if (!extendStart)
            texels.push_back(kTransparent);
        const GradientSampler sampler(gradient);
        // The colours run from position 0 at the first texel to 1 at the last. A single texel, as
        // when start and end coincide and the start is extended, takes the middle colour, since 0
        // / 0 has no position.
        for (int i = 0; i < ramp; ++i)
            texels.push_back(ramp == 1 ? sampler.GetColor(0.5f) : sampler.GetColor(float(i) / float(ramp - 1)));
        if (!extendEnd)
            texels.push_back(kTransparent);
        std::memcpy(locked.data, texels.data(), texels.size() * sizeof(uint32_t));
    }
    ramped->Unlock();
    texture = ramped;
    // g leads from pixels to texels; the class hands out the opposite direction.
    transform = InverseMatrix(g);
}

void GLGradientGenerator::SetRadial(const std::shared_ptr<RadialGradient>& gradient, const Matrix& d,
                                    const Rect<float>& bounds) {
    const Size<int> size = BoundsTexels(bounds);
    auto disc = std::make_shared<GLVidMemTexture>(device, size, PixelFormat::ARGB8p, kGradientDpi, kGradientDpi, true);
    // Shifted so that the bounds' corner is texel (0, 0). Texels match pixels one to one, which is
    // why a translation is enough for the transform below.
    const RadialGradientFiller filler(gradient, GLThen(d, Matrix::Translation(-bounds.left, -bounds.top)), 1.0f);
    const LockedData locked = disc->Lock(nullptr, LockMode::Write);
    if (locked.data)
        for (int y = 0; y < size.height; ++y)
            filler.FillSpan(0, size.width, y, locked.data + ptrdiff_t(y) * locked.stride);
    disc->Unlock();
    texture = disc;
    transform = Matrix::Translation(bounds.left, bounds.top);
}

void GLGradientGenerator::SetTriMesh(const std::shared_ptr<Gradient>& gradient, const Matrix& d,
                                     const Rect<float>& bounds) {
    // Checked at run time, unlike the casts in Set; an object of another class leaves the texture
    // null.
    const auto mesh = std::dynamic_pointer_cast<TriMeshGradient>(gradient);
    if (!mesh)
        return;
    const Size<int> size = BoundsTexels(bounds);
    auto target = std::make_shared<GLRenderTexture>(device, size, PixelFormat::ARGB8p, kGradientDpi, kGradientDpi);
    // The mesh need not cover the whole rectangle, and what it leaves bare must be transparent.
    target->ColorFill(nullptr, Color(0, 0, 0, 0));
    auto vertices = std::make_shared<GLVertexBuffer>(device);
    for (const Vertex& v : mesh->GetVertices())
        vertices->AddVertex(v.position, PremultipliedABGR(v.color));
    GLPipeline pipeline(device);
    pipeline.SetColorTarget(target);
    // Pixels to clip space in three steps. With bounds from 100 to 300 and 200 texels, x = 150
    // becomes 50, then 0.5, then -0.5.
    Matrix m = GLThen(d, Matrix::Translation(-bounds.left, -bounds.top));
    m = GLThen(m, Matrix::Scale(2.0f / float(size.width), 2.0f / float(size.height)));
    m = GLThen(m, Matrix::Translation(-1.0f, -1.0f));
    pipeline.SetTransform(m);
    pipeline.SetVertexSource(vertices);
    pipeline.Execute();
    texture = target;
    transform = Matrix::Translation(bounds.left, bounds.top);
}

}  // namespace Graphics
