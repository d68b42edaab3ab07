#pragma once

#include <Graphics/BitmapBrush.h>
#include <Graphics/Geometry.h>
#include <Graphics/SwTypes.h>
#include <Graphics/Types.h>

#include <memory>

namespace Graphics {

class GLClipping;
class GLDevice;
struct GLMaskSource;

// One sub-target's current drawing parameters, shared with the batches
// recorded under them; PushState replaces it by a clone so recorded
// batches keep their values.
struct GLState {
    explicit GLState(std::shared_ptr<GLDevice> device) : device(std::move(device)) {}

    // Same values, the same mask objects, a deep copy of the clipping.
    std::shared_ptr<GLState> Clone() const;

    // The matrix a clip geometry is added with: this state's transform
    // first, then the given one.
    Matrix ClipMatrix(const Matrix& matrix) const;
    // Adds the geometry to the clipping (made on first use) under
    // ClipMatrix(m).
    void ClipGeometry(const std::shared_ptr<Geometry>& geometry, const Matrix& m);

    std::shared_ptr<GLDevice> device;
    BlendMode::Enum blendMode = BlendMode::Normal;
    Matrix transform;
    InterpolationMode::Enum interpolationMode = InterpolationMode::Nearest;
    bool strokeAdjustment = true;
    // Fills scan-convert on the glyph grid (text outlines).
    bool glyphGrid = false;
    std::shared_ptr<GLClipping> clipping;
    std::shared_ptr<GLMaskSource> opacityMask;
    std::shared_ptr<GLMaskSource> shapeMask;
};

}  // namespace Graphics
