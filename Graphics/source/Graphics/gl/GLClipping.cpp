/*
 * Holds a list of clip shapes, each with its matrix, and turns their intersection into a bound, a
 * geometry or an alpha mask texture. GetMaskSource combines the shapes, rasterises the result into
 * a texture just larger than its bound and caches it. Changing the list drops that cached mask.
 */
#include <Graphics/GLClipping.h>
#include <Graphics/GLColorSource.h>
#include <Graphics/GLDevice.h>
#include <Graphics/GLPipeline.h>
#include <Graphics/GLRasterizationSink.h>
#include <Graphics/GLRenderTexture.h>
#include <Graphics/GLVertexBuffer.h>

#include <algorithm>

namespace Graphics {

namespace {

// Clip outlines are flattened as closely as the scan converter flattens
// fills, so that this back end clips curves where the software one does.
constexpr float kCombineTolerance = 0.1f;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr float kHalfHeight = 0.5f;

// Boxes that only touch the target's edge don't overlap it, and a NaN fails the comparisons and
// gives false.
bool Overlaps(const Rect<float>& b, float w, float h) {
    return b.Width() > 0 && b.Height() > 0 && b.left < w && b.top < h && 0 < b.right && 0 < b.bottom;
}

}  // namespace

// Matrices must match exactly. The pointer test spares the deeper comparison for a shared geometry
// and makes two null geometries equal.
bool GLClipping::ClipGeometry::operator==(const ClipGeometry& other) const {
    if (!(matrix.m11 == other.matrix.m11 && matrix.m12 == other.matrix.m12 && matrix.m21 == other.matrix.m21 &&
          matrix.m22 == other.matrix.m22 && matrix.dx == other.matrix.dx && matrix.dy == other.matrix.dy))
        return false;
    if (geometry == other.geometry)
        return true;
    return geometry && other.geometry && geometry->IsEqual(other.geometry);
}

void GLClipping::AddGeometry(const Matrix& matrix, const std::shared_ptr<Geometry>& geometry) {
    geometries.push_back(ClipGeometry{matrix, geometry});
    // The size alone can't reveal a changed list, so without this GetMaskSource would return the
    // old mask.
    cachedMask.reset();
}

void GLClipping::Clear() {
    geometries.clear();
    cachedMask.reset();
}

// The order counts: the same shapes added in another order compare as different.
bool GLClipping::IsEqual(const std::shared_ptr<GLClipping>& other) const {
    if (!other)
        return false;
    if (other.get() == this)
        return true;
    return geometries == other->geometries;
}

std::shared_ptr<GLClipping> GLClipping::Clone() const {
    auto copy = std::make_shared<GLClipping>(device);
    copy->geometries = geometries;
    copy->cachedSize = cachedSize;
    // The mask is shared, not redrawn. A later AddGeometry on either object drops only its own
    // pointer.
    copy->cachedMask = cachedMask;
    return copy;
}

// Null means that there is no clip at all, while an empty geometry means that everything is
// clipped away.
std::shared_ptr<Geometry> GLClipping::CreateCombinedGeometry(const Rect<float>& rect) const {
    if (geometries.empty())
        return {};
    auto g = std::make_shared<Geometry>();
    g->Rectangle(rect);
    for (const ClipGeometry& entry : geometries) {
        auto combined = std::make_shared<Geometry>();
        // A null geometry or a non-finite matrix leaves combined empty, and the intersections that
        // follow can't bring anything back.
        if (entry.geometry && IsFiniteMatrix(entry.matrix))
            g->Combine(entry.geometry, entry.matrix, CombineMode::Intersect, kCombineTolerance, combined);
        g = combined;
    }
    return g;
}

// Intersects bounding boxes only, so the result can be larger than the real clip. Boxes spanning
// 10 to 50 and 40 to 90 leave 40 to 50.
Rect<float> GLClipping::CalculateBound(const Size<int>& size) const {
    Rect<float> r(0, 0, float(size.width), float(size.height));
    for (const ClipGeometry& entry : geometries) {
        const Rect<float> b = entry.geometry ? entry.geometry->GetBound(entry.matrix) : Rect<float>();
        r = Rect<float>(std::max(r.left, b.left), std::max(r.top, b.top), std::min(r.right, b.right),
                        std::min(r.bottom, b.bottom));
        if (!(r.left < r.right) || !(r.top < r.bottom))
            return Rect<float>(0, 0, 0, 0);
    }
    return r;
}

std::shared_ptr<GLMaskSource> GLClipping::GetMaskSource(const Size<int>& size, float dpiX, float dpiY) const {
    // Only the size is compared; the dpi values matter just when a mask is built.
    if (cachedMask && cachedSize == size)
        return cachedMask;
    if (geometries.empty())
        return {};
    const float w = float(size.width), h = float(size.height);
    const std::shared_ptr<Geometry> g = CreateCombinedGeometry(Rect<float>(0, 0, w, h));
    const Rect<float> b = g->GetBound(Matrix());
    if (g->IsEmpty() || !Overlaps(b, w, h)) {
        // Everything is clipped away, which takes a transparent mask, as null would mean no clip.
        // It is cached like any other.
        auto nothing = std::make_shared<GLColorSource>();
        nothing->color = Color(0, 0, 0, 0);
        cachedMask = std::make_shared<GLMaskSource>(nothing, SoftMaskType::Alpha);
        cachedSize = size;
        return cachedMask;
    }
    const Rect<int> pixels = ComputeAxisAlignedPlacement(size, b, Matrix()).bounds;
    const int x0 = pixels.left, y0 = pixels.top;
    // The extra pixel on each side stays transparent, so the shape doesn't reach the texture's
    // border. Pixels 10 to 30 give a mask from 9 to 31, 22 wide.
    const Rect<int> maskRect(x0 - 1, y0 - 1, pixels.right + 1, pixels.bottom + 1);
    const int mw = maskRect.Width(), mh = maskRect.Height();
    auto texture = std::make_shared<GLRenderTexture>(device, Size<int>(mw, mh), PixelFormat::ARGB8, dpiX, dpiY);
    // A new texture's content is undefined in GL, and the vertices cover only the shape.
    texture->ColorFill(nullptr, Color(0, 0, 0, 0));
    auto vertices = std::make_shared<GLVertexBuffer>(device);
    RasterizeGeometry(g, Matrix(),
                      Rect<float>(float(maskRect.left), float(maskRect.top), float(maskRect.right),
                                  float(maskRect.bottom)),
                      false, std::make_shared<GLRasterizationSink>(vertices, kOpaqueWhite, kHalfHeight));
    const Matrix toMask = Matrix::Translation(float(1 - x0), float(1 - y0));
    GLPipeline pipeline(device);
    pipeline.SetColorTarget(texture);
    pipeline.SetBlendMode(BlendMode::Normal);
    pipeline.SetVertexSource(vertices);
    pipeline.SetTransform(GLThen(toMask, Matrix(2.0f / float(mw), 0, 0, 2.0f / float(mh), -1, -1)));
    pipeline.Execute();
    auto source = std::make_shared<GLColorSource>();
    source->texture = texture;
    // Same shift as for drawing, then scaled to texture coordinates: in that example pixel 20
    // becomes 11, then 0.5.
    source->transform = GLThen(toMask, Matrix::Scale(1.0f / float(mw), 1.0f / float(mh)));
    cachedMask = std::make_shared<GLMaskSource>(source, SoftMaskType::Alpha);
    cachedSize = size;
    return cachedMask;
}

}  // namespace Graphics
