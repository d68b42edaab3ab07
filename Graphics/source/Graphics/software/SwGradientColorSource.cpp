#include <Graphics/SwBitmapColorSource.h>
#include <Graphics/SwGradientColorSource.h>
#include <Graphics/SwTypes.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Graphics {

namespace {

// Up to here a float holds every whole pixel: a mesh's bitmap placed
// further out keeps its whole corner in the float transform.
constexpr double kLargestWholeOrigin = 1 << 24;

// A linear gradient's t is held within these before it becomes a float,
// which keeps its side of 0 and 1.
constexpr double kBeforeAll = -2.0;
constexpr double kAfterAll = 2.0;

// Gradient space to span space: the brush transform, then the inverse of
// toTarget.
Matrix GradientToSpan(const std::shared_ptr<GradientBrush>& brush, const Matrix& toTarget) {
    return brush->GetTransform().Then(InverseMatrix(toTarget));
}

bool IsSingular(const Matrix& m) { return !(m.m11 * m.m22 - m.m12 * m.m21 != 0.0f) || !IsFiniteMatrix(m); }

void FillZero(int x0, int x1, uint8_t* out) {
    if (x1 > x0)
        std::memset(out, 0, sizeof(uint32_t) * static_cast<size_t>(x1 - x0));
}

}  // namespace

std::shared_ptr<SwColorSource> SwGradientColorSource::Factory(const std::shared_ptr<GradientBrush>& brush,
                                                              const Rect<float>& bounds, const Matrix& toTarget) {
    const std::shared_ptr<Gradient>& gradient = brush->GetGradient();
    if (!gradient)
        return std::make_shared<SwSolidColorSource>(0u);
    switch (gradient->GetType()) {
    case Gradient::LinearType:
        if (std::dynamic_pointer_cast<LinearGradient>(gradient))
            return std::make_shared<SwLinearGradientColorSource>(brush, toTarget);
        break;
    case Gradient::RadialType:
        if (std::dynamic_pointer_cast<RadialGradient>(gradient))
            return std::make_shared<SwRadialGradientColorSource>(brush, toTarget);
        break;
    case Gradient::TriMeshType:
        if (std::dynamic_pointer_cast<TriMeshGradient>(gradient))
            return CreateTriMeshGradientColorSource(brush, bounds, toTarget);
        break;
    default:
        break;
    }
    GRAPHICS_THROW("Factory", "Not implemented");
}

// ---- Linear ----

SwLinearGradientColorSource::SwLinearGradientColorSource(const std::shared_ptr<GradientBrush>& brush,
                                                         const Matrix& toTarget)
    : m_brush(brush) {
    auto gradient = std::dynamic_pointer_cast<LinearGradientBase>(brush->GetGradient());
    m_sampler = std::make_shared<GradientSampler>(gradient);
    m_opacityFactor = SwPixel::OpacityFactor(brush->GetOpacity());
    if (!gradient) {
        m_degenerate = true;
        return;
    }
    if (gradient->IsExtendStart())
        m_before = SwPixel::Scale(m_sampler->GetColor(0.0f), m_opacityFactor);
    if (gradient->IsExtendEnd())
        m_after = SwPixel::Scale(m_sampler->GetColor(1.0f), m_opacityFactor);

    const Point<float> p0 = gradient->GetStartPoint(), p1 = gradient->GetEndPoint();
    if (p0 == p1) {
        m_degenerate = true;
        return;
    }
    // t is the projection onto the axis in the gradient's own space, so that
    // lines of equal t stay parallel to each other and perpendicular to the
    // axis there, also under non-uniform scaling or shear.
    const Matrix g = GradientToSpan(brush, toTarget);
    if (IsSingular(brush->GetTransform()) || IsSingular(g)) {
        m_degenerate = true;
        return;
    }
    const Matrix inv = InverseMatrix(g);
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
    const double l2 = dx * dx + dy * dy;
    const double ox = double(inv.dx) - p0.x, oy = double(inv.dy) - p0.y;
    m_projection = Matrix(static_cast<float>((inv.m11 * dx + inv.m12 * dy) / l2),
                          static_cast<float>((inv.m12 * dx - inv.m11 * dy) / l2),
                          static_cast<float>((inv.m21 * dx + inv.m22 * dy) / l2),
                          static_cast<float>((inv.m22 * dx - inv.m21 * dy) / l2),
                          static_cast<float>((ox * dx + oy * dy) / l2), static_cast<float>((oy * dx - ox * dy) / l2));
    if (!IsFiniteMatrix(m_projection)) {
        m_projection = Matrix();
        m_degenerate = true;
    }
}

void SwLinearGradientColorSource::FillSpan(int x0, int x1, int y, uint8_t* out) const {
    if (m_degenerate)
        return FillZero(x0, x1, out);
    if (x1 <= x0)
        return;
    uint32_t* words = reinterpret_cast<uint32_t*>(out);
    // Each pixel's t from its own device x: the product of the float step
    // and a whole x below 2^29 is exact in double, so t is one rounding of
    // its exact value (fused or not) and then one to float, and a span that
    // starts anywhere in the row (at a tile's edge) gets the row's colours.
    // The row's own term is the float sum it always was: a gradient across
    // the rows keeps the very t it had.
    const double a = m_projection.m11;
    const double atRowStart = m_projection.m21 * static_cast<float>(y) + m_projection.dx;
    auto at = [&](int x) { return static_cast<float>(std::clamp(a * double(x) + atRowStart, kBeforeAll, kAfterAll)); };
    // t runs from the span's first pixel to its last in order: a span
    // wholly before or after the axis takes one colour, and one whose ends
    // are inside the bound needs no holding to it.
    const float first = at(x0), last = at(x1 - 1);
    const size_t count = static_cast<size_t>(x1 - x0);
    if ((first < 0.0f && last < 0.0f) || (first > 1.0f && last > 1.0f)) {
        std::fill_n(words, count, first < 0.0f ? m_before : m_after);
        return;
    }
    const bool inside = first > kBeforeAll && first < kAfterAll && last > kBeforeAll && last < kAfterAll;
    size_t hint = 0;
    double x = x0;
    for (size_t k = 0; k < count; ++k, x += 1.0) {
        const float t = inside ? static_cast<float>(a * x + atRowStart) : at(x0 + int(k));
        if (t < 0.0f)
            words[k] = m_before;
        else if (t > 1.0f)
            words[k] = m_after;
        else
            words[k] = SwPixel::Scale(m_sampler->GetColor(t, hint), m_opacityFactor);
    }
}

// ---- Radial ----

SwRadialGradientColorSource::SwRadialGradientColorSource(const std::shared_ptr<GradientBrush>& brush,
                                                         const Matrix& toTarget) {
    Matrix g = brush->GetTransform();
    if (!toTarget.IsIdentity())
        g = GradientToSpan(brush, toTarget);
    m_filler = std::make_shared<RadialGradientFiller>(std::dynamic_pointer_cast<RadialGradient>(brush->GetGradient()),
                                                      g, brush->GetOpacity());
}

void SwRadialGradientColorSource::FillSpan(int x0, int x1, int y, uint8_t* out) const {
    m_filler->FillSpan(x0, x1, y, out);
}

// ---- Tri-mesh ----

void SwTriMeshGradientGenerator::Set(const std::shared_ptr<TriMeshGradient>& mesh, const Matrix& meshToSpan,
                                     const Rect<float>& bounds) {
    m_bitmap.reset();
    m_transform = Matrix();
    const float fw = std::fabs(bounds.right - bounds.left) + 0.5f;
    const float fh = std::fabs(bounds.bottom - bounds.top) + 0.5f;
    if (!std::isfinite(bounds.left) || !std::isfinite(bounds.top) || !(fw < 1073741824.0f && fh < 1073741824.0f))
        return;
    const int w = static_cast<int>(fw), h = static_cast<int>(fh);
    if (w <= 0 || h <= 0)
        return;
    auto bitmap = std::make_shared<SysMemBitmap>(Size<int>(w, h), PixelFormat::ARGB8p, 96.0f, 96.0f);
    // A new bitmap's memory is not cleared.
    const LockedData locked = bitmap->Lock(nullptr, LockMode::Write);
    for (int j = 0; j < h; ++j)
        std::memset(locked.data + static_cast<ptrdiff_t>(j) * locked.stride, 0, static_cast<size_t>(w) * 4);
    bitmap->Unlock();
    // The whole pixels of the bounds' corner are taken off on the filler's
    // grid, its fraction here (as before, where the corner is under a pixel).
    const double left = std::floor(double(bounds.left)), top = std::floor(double(bounds.top));
    const bool whole = std::fabs(left) < kLargestWholeOrigin && std::fabs(top) < kLargestWholeOrigin;
    const Point<int> origin = whole ? Point<int>(int(left), int(top)) : Point<int>(0, 0);
    const Matrix fraction =
        Matrix::Translation(-(bounds.left - float(origin.x)), -(bounds.top - float(origin.y)));
    TriMeshFiller::Fill(mesh, meshToSpan.Then(fraction), bitmap, origin);
    m_bitmap = bitmap;
    m_transform = Matrix::Translation(bounds.left, bounds.top);
}

std::shared_ptr<SwColorSource> CreateTriMeshGradientColorSource(const std::shared_ptr<GradientBrush>& brush,
                                                                const Rect<float>& bounds, const Matrix& toTarget) {
    const Matrix g = GradientToSpan(brush, toTarget);
    SwTriMeshGradientGenerator generator;
    if (!IsSingular(brush->GetTransform()) && IsFiniteMatrix(g))
        generator.Set(std::dynamic_pointer_cast<TriMeshGradient>(brush->GetGradient()), g, bounds);
    if (!generator.GetBitmap())
        return std::make_shared<SwSolidColorSource>(0u);
    return std::make_shared<SwBitmapColorSource>(generator.GetBitmap(), generator.GetTransform(),
                                                 brush->GetOpacity());
}

}  // namespace Graphics
