#pragma once

#include <Graphics/BitmapSource.h>
#include <Graphics/Geometry.h>
#include <Graphics/SwSoftMask.h>
#include <Graphics/Types.h>

#include <memory>
#include <vector>

namespace Graphics {

// The clip of one drawing state, in its sub-target's pixels: a float bound
// (all that axis-aligned rectangles add) and the other geometries, drawn on
// demand into an 8-bit coverage mask. A bound that does not fall on whole
// pixels also goes into the mask, so that rectangles clip exactly and
// anti-aliased.
class SwClipping {
public:
    struct ClipGeometry {
        Matrix matrix;
        std::shared_ptr<Geometry> geometry;
        bool operator==(const ClipGeometry& other) const;
    };

    SwClipping(const Size<int>& size, float dpiX, float dpiY);
    SwClipping(const SwClipping& other) = default;
    SwClipping& operator=(const SwClipping&) = delete;

    // The pixel of the matrices' space that is the sub-target's first.
    void SetOrigin(const Point<int>& corner) { origin = corner; }
    void AddGeometry(const std::shared_ptr<Geometry>& geometry, const Matrix& matrix);
    // The pixels a fill may touch: floor and ceiling of the bound.
    const Rect<int>& GetBound() const { return pixelBound; }
    // Empty when every pixel inside GetBound is wholly visible.
    std::shared_ptr<SwSoftMask> GetMaskSource();
    void UpdateMask();
    bool IsEqual(const std::shared_ptr<SwClipping>& other) const;

    const Rect<float>& GetBoundRect() const { return bound; }
    const std::vector<ClipGeometry>& GetGeometries() const { return geometries; }
    bool IsNeedMask() const { return needMask; }
    const std::shared_ptr<BitmapBase>& GetMask() const { return mask; }
    const Matrix& GetMaskMatrix() const { return maskMatrix; }

private:
    void IntersectBound(const Rect<float>& r);
    // A rectangle of the matrices' space in the sub-target's pixels.
    Rect<float> Shifted(const Rect<float>& r) const;
    bool BoundOnWholePixels() const;
    void PlaceBound();
    Rect<int> DrawnArea(const ClipGeometry& entry, const Rect<int>& R) const;
    std::shared_ptr<SysMemBitmap> DrawCoverage(const ClipGeometry& entry, const Rect<int>& R) const;

    Size<int> size;
    Point<int> origin;
    float dpiX, dpiY;
    std::vector<ClipGeometry> geometries;
    Rect<float> bound;
    Rect<int> pixelBound;  // GetBound's answer for `bound`
    bool needMask = false;
    std::shared_ptr<BitmapBase> mask;
    Matrix maskMatrix;
    struct Coverages;
    std::shared_ptr<Coverages> coverages;
};

}  // namespace Graphics
