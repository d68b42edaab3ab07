#pragma once

#include <Graphics/Geometry.h>
#include <Graphics/Types.h>

#include <memory>
#include <vector>

namespace Graphics {

class GLDevice;
struct GLMaskSource;

// A clip kept as geometries with the matrices that map them into the
// target's pixels; turned into a mask texture only when a clipped batch is
// drawn, and cached per target size.
class GLClipping {
public:
    struct ClipGeometry {
        Matrix matrix;
        std::shared_ptr<Geometry> geometry;
        bool operator==(const ClipGeometry& other) const;
    };

    explicit GLClipping(std::shared_ptr<GLDevice> device) : device(std::move(device)) {}

    void AddGeometry(const Matrix& matrix, const std::shared_ptr<Geometry>& geometry);
    void Clear();
    bool IsEqual(const std::shared_ptr<GLClipping>& other) const;
    std::shared_ptr<GLClipping> Clone() const;
    std::shared_ptr<Geometry> CreateCombinedGeometry(const Rect<float>& rect) const;
    Rect<float> CalculateBound(const Size<int>& size) const;
    // Empty when nothing is clipped.
    std::shared_ptr<GLMaskSource> GetMaskSource(const Size<int>& size, float dpiX, float dpiY) const;

    const std::vector<ClipGeometry>& GetGeometries() const { return geometries; }

private:
    std::shared_ptr<GLDevice> device;
    std::vector<ClipGeometry> geometries;
    mutable Size<int> cachedSize;
    mutable std::shared_ptr<GLMaskSource> cachedMask;
};

}  // namespace Graphics
