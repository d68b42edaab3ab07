#include <Graphics/SwBitmapColorSource.h>
#include <Graphics/SwClipping.h>
#include <Graphics/SwPipeLine.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

namespace Graphics {

namespace {

bool SameMatrix(const Matrix& a, const Matrix& b) {
    // Float comparison on purpose: a NaN entry is never equal.
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.dx == b.dx && a.dy == b.dy;
}

// The part of pixel [p, p + 1) that lies within [lo, hi).
float Overlap(int p, float lo, float hi) {
    const float a = std::max(static_cast<float>(p), lo);
    const float b = std::min(static_cast<float>(p + 1), hi);
    return b > a ? std::min(b - a, 1.0f) : 0.0f;
}

// At most this many bytes of coverage are kept for the clips of one
// sub-target: enough for a figure clipped by a score of nested paths.
constexpr size_t kKeptCoverageBytes = size_t(4) << 20;
// How much larger than asked a geometry's coverage may be drawn.
constexpr size_t kDrawnAreaGrowth = 2;

}  // namespace

// The coverage each clip geometry was drawn with, shared by the clips of one
// sub-target (copies of one another). Content that clips each element anew
// by the same paths, nested, would otherwise draw every path again for
// every element; a pixel's coverage does not depend on the area it was
// drawn for, so any area holding the asked one will do.
struct SwClipping::Coverages {
    struct Kept {
        Matrix matrix;
        std::shared_ptr<Geometry> geometry;
        // The geometry's content key when drawn, copied: the geometry may
        // change (and make a new key, perhaps at the old one's address)
        // while its coverage is kept.
        Geometry::ContentKey key;
        Rect<int> area;
        // The matrices' pixel the area's corner is counted from.
        Point<int> origin;
        std::shared_ptr<SysMemBitmap> coverage;
    };
    std::mutex lock;
    std::list<Kept> kept;  // the last used first
    size_t bytes = 0;

    static size_t Bytes(const Rect<int>& area) { return size_t(area.Width()) * size_t(area.Height()); }

    // The same geometry unchanged, or another of the same content.
    static bool Drew(const Kept& k, const ClipGeometry& entry, const Point<int>& origin,
                     const Geometry::ContentKey& asked) {
        if (k.origin.x != origin.x || k.origin.y != origin.y || !SameMatrix(k.matrix, entry.matrix))
            return false;
        if (!k.key.SameContent(asked))
            return false;
        if (k.geometry == entry.geometry)
            return true;
        return k.geometry->ContentKeyOf().SameContent(k.key) && k.geometry->IsEqual(entry.geometry);
    }

    // A copy: another clip of the sub-target may let it go meanwhile.
    bool Find(const ClipGeometry& entry, const Rect<int>& area, const Point<int>& origin, Kept& found) {
        const Geometry::ContentKey& asked = entry.geometry->ContentKeyOf();
        std::lock_guard<std::mutex> hold(lock);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->area.left <= area.left && it->area.top <= area.top && it->area.right >= area.right &&
                it->area.bottom >= area.bottom && Drew(*it, entry, origin, asked)) {
                kept.splice(kept.begin(), kept, it);
                found = *it;
                return true;
            }
        return false;
    }

    void Keep(const Kept& made) {
        const size_t size = Bytes(made.area);
        if (size > kKeptCoverageBytes)
            return;
        std::lock_guard<std::mutex> hold(lock);
        while (!kept.empty() && bytes + size > kKeptCoverageBytes) {
            bytes -= Bytes(kept.back().area);
            kept.pop_back();
        }
        kept.push_front(made);
        bytes += size;
    }
};

bool SwClipping::ClipGeometry::operator==(const ClipGeometry& other) const {
    if (!SameMatrix(matrix, other.matrix))
        return false;
    if (geometry == other.geometry)
        return true;
    return geometry && other.geometry && geometry->IsEqual(other.geometry);
}

SwClipping::SwClipping(const Size<int>& size, float dpiX, float dpiY)
    : size(size),
      dpiX(dpiX),
      dpiY(dpiY),
      bound(0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height)),
      coverages(std::make_shared<Coverages>()) {
    PlaceBound();
}

void SwClipping::IntersectBound(const Rect<float>& r) {
    if (r.right > bound.left && r.bottom > bound.top && bound.right > r.left && bound.bottom > r.top)
        bound = Rect<float>(std::max(bound.left, r.left), std::max(bound.top, r.top), std::min(bound.right, r.right),
                            std::min(bound.bottom, r.bottom));
    else
        bound = Rect<float>();
}

bool SwClipping::BoundOnWholePixels() const {
    return std::floor(bound.left) == bound.left && std::floor(bound.top) == bound.top &&
           std::floor(bound.right) == bound.right && std::floor(bound.bottom) == bound.bottom;
}

Rect<float> SwClipping::Shifted(const Rect<float>& r) const {
    if (origin.x == 0 && origin.y == 0)
        return r;
    const float x = static_cast<float>(origin.x), y = static_cast<float>(origin.y);
    return Rect<float>(r.left - x, r.top - y, r.right - x, r.bottom - y);
}

void SwClipping::AddGeometry(const std::shared_ptr<Geometry>& geometry, const Matrix& matrix) {
    if (!geometry)
        return;
    const Rect<float> before = bound;
    Rect<float> r;
    if (geometry->IsEmpty()) {
        // Nothing is inside an empty path.
        bound = Rect<float>();
    } else if (geometry->IsRectangle(matrix, &r)) {
        IntersectBound(Shifted(r));
    } else {
        geometries.push_back({matrix, geometry});
        mask.reset();
        IntersectBound(Shifted(geometry->GetBound(matrix)));
    }
    if (!(bound == before)) {
        mask.reset();
        PlaceBound();
    }
    needMask = !geometries.empty() || !BoundOnWholePixels();
}

// Worked out when the bound changes: every run of glyphs filled under the
// clip asks for it.
void SwClipping::PlaceBound() {
    pixelBound = bound.right > bound.left && bound.bottom > bound.top
                     ? ComputeAxisAlignedPlacement(size, bound, Matrix()).bounds
                     : Rect<int>();
}

void SwClipping::UpdateMask() {
    const Rect<int> R = GetBound();
    maskMatrix = Matrix::Translation(static_cast<float>(R.left), static_cast<float>(R.top));
    const int w = R.Width(), h = R.Height();
    if (w <= 0 || h <= 0) {
        needMask = false;
        mask.reset();
        return;
    }
    auto made = std::make_shared<SysMemBitmap>(Size<int>(w, h), PixelFormat::A8, dpiX, dpiY);
    {
        BitmapLock m(*made, LockMode::ReadWrite);
        // The bound's own coverage: pixels it covers in part keep that part.
        // The columns' shares are the same in every row, and a row the bound
        // covers whole (1 * share is the share) is the same row each time.
        std::vector<float> columns(static_cast<size_t>(w));
        std::vector<uint8_t> whole(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) {
            columns[size_t(x)] = Overlap(R.left + x, bound.left, bound.right);
            whole[size_t(x)] = static_cast<uint8_t>(std::lround(columns[size_t(x)] * 255.0f));
        }
        for (int y = 0; y < h; ++y) {
            const float cy = Overlap(R.top + y, bound.top, bound.bottom);
            uint8_t* row = m.Row(y);
            if (cy == 1.0f) {
                std::memcpy(row, whole.data(), whole.size());
                continue;
            }
            for (int x = 0; x < w; ++x) {
                const float c = cy * columns[size_t(x)];
                row[x] = static_cast<uint8_t>(std::lround(c * 255.0f));
            }
        }
        for (const ClipGeometry& entry : geometries) {
            Coverages::Kept kept;
            if (!coverages->Find(entry, R, origin, kept)) {
                const Rect<int> area = DrawnArea(entry, R);
                kept = Coverages::Kept{entry.matrix, entry.geometry, entry.geometry->ContentKeyOf(), area, origin,
                                       DrawCoverage(entry, area)};
                coverages->Keep(kept);
            }
            const int dx = R.left - kept.area.left, dy = R.top - kept.area.top;
            BitmapLock t(*kept.coverage, LockMode::Read);
            for (int y = 0; y < h; ++y) {
                uint8_t* row = m.Row(y);
                const uint8_t* cov = t.Row(y + dy) + dx;
                for (int x = 0; x < w; ++x)
                    row[x] = static_cast<uint8_t>((row[x] * (cov[x] + 1u)) >> 8);
            }
        }
    }
    // Set only once complete: a failure part-way leaves no mask behind.
    mask = std::move(made);
}

// The geometry's own pixels where they are not much more than asked for:
// the smaller bounds of clips nested inside then find its coverage.
Rect<int> SwClipping::DrawnArea(const ClipGeometry& entry, const Rect<int>& R) const {
    const Rect<int> own =
        ComputeAxisAlignedPlacement(size, Shifted(entry.geometry->GetBound(entry.matrix)), Matrix()).bounds;
    const bool holds = own.left <= R.left && own.top <= R.top && own.right >= R.right && own.bottom >= R.bottom;
    return holds && Coverages::Bytes(own) <= kDrawnAreaGrowth * Coverages::Bytes(R) ? own : R;
}

std::shared_ptr<SysMemBitmap> SwClipping::DrawCoverage(const ClipGeometry& entry, const Rect<int>& R) const {
    const int w = R.Width(), h = R.Height();
    auto coverage = std::make_shared<SysMemBitmap>(Size<int>(w, h), PixelFormat::A8, dpiX, dpiY);
    coverage->ColorFill(nullptr, Color(0, 0, 0, 0));
    auto pipe = std::make_shared<SwPipeLine>(entry.geometry, Rect<int>(0, 0, w, h));
    // The mask's corner comes off on the rasteriser's grid: a mask placed
    // from any bound (a band's, a tile's) covers each pixel as the mask of
    // the whole target does.
    pipe->SetTransform2D(entry.matrix);
    pipe->SetOrigin(Point<int>(R.left + origin.x, R.top + origin.y));
    // Rectangles here must not be snapped to whole pixels.
    pipe->SetAdjustRectangles(false);
    pipe->SetShapeTarget(coverage);
    pipe->AddShapeFiller();
    pipe->Execute();
    return coverage;
}

std::shared_ptr<SwSoftMask> SwClipping::GetMaskSource() {
    if (!needMask)
        return nullptr;
    if (!mask)
        UpdateMask();
    if (!mask)
        return nullptr;
    auto source = std::make_shared<SwBitmapColorSource>(mask, maskMatrix, 1.0f);
    return std::make_shared<SwSoftMask>(SwSoftMask{source, SoftMaskType::Alpha});
}

bool SwClipping::IsEqual(const std::shared_ptr<SwClipping>& other) const {
    if (!other)
        return false;
    if (!(bound.left == other->bound.left && bound.top == other->bound.top && bound.right == other->bound.right &&
          bound.bottom == other->bound.bottom))
        return false;
    return geometries == other->geometries;
}

}  // namespace Graphics
