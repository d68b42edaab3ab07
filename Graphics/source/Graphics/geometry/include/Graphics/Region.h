#pragma once

#include <Graphics/Geometry.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Graphics {

template <typename T>
struct RectList {
    std::vector<Rect<T>, Allocator<Rect<T>>> rects;
    Rect<T> bound;
};

// Run arrays: Y0, then bands of (bottom, L R pairs..., S), then a final S.
constexpr int32_t kRunSentinel = 2147483647;

GRAPHICS_API int CreateRectRuns(const Rect<int>& r, int32_t* dst);
GRAPHICS_API const int32_t* SkipScanline(const int32_t* intervals);
GRAPHICS_API bool ComputeRunsBound(const int32_t* runs, Rect<int>* out);
GRAPHICS_API int32_t* PerformSpanOperation(const int32_t* a, const int32_t* b, int32_t* dst, int min, int max);
// The result's integers go to dst, which grows as needed.
GRAPHICS_API int PerformOperation(const int32_t* a, const int32_t* b, std::vector<int32_t>& dst,
                                  CombineMode::Enum op);

// An area of whole pixels: one rectangle, or run-encoded horizontal bands.
// Rectangles are half-open: [left, right) x [top, bottom).
class GRAPHICS_API Region {
public:
    struct RunHead {
        std::vector<int32_t, Allocator<int32_t>> runs;
    };

    Region() = default;
    explicit Region(const Rect<int>& r) : m_bound(r) {}
    explicit Region(const RectList<int>& list);
    Region(const int32_t* runs, int count);

    static Region Combine(const Region& a, const Region& b, CombineMode::Enum mode);

    const Rect<int>& GetBound() const { return m_bound; }
    bool IsRect() const { return !m_runs; }
    bool IsAreaEmpty() const;
    bool Contains(const Point<int>& p) const;
    // True when some part of other lies outside this region.
    bool Contains(const Region& other) const;
    bool HasIntersection(const Region& other) const;
    RectList<int> GetRects() const;
    void Offset(int dx, int dy);

    // The run array, or null for a plain rectangle.
    const std::shared_ptr<const RunHead>& GetRuns() const { return m_runs; }

private:
    bool IsBoundEmpty() const { return m_bound.right <= m_bound.left || m_bound.bottom <= m_bound.top; }
    std::vector<int32_t> RunsOrRect() const;

    std::shared_ptr<const RunHead> m_runs;
    Rect<int> m_bound;
};

GRAPHICS_API RectList<int> RemoveRectListIntersections(const RectList<int>& list);

}  // namespace Graphics
