#pragma once

#include <Graphics/Rasterizer.h>

#include <cstdint>
#include <memory>

namespace Graphics {

class GLVertexBuffer;

// Turns the rasteriser's coverage into one triangle strip whose vertex
// colours carry the fill colour scaled by coverage.
class GLRasterizationSink : public RasterizationSink {
public:
    // colour: premultiplied, packed by Color::ToABGR.
    GLRasterizationSink(std::shared_ptr<GLVertexBuffer> vertices, uint32_t color, float halfHeight)
        : vertices(std::move(vertices)), color(color), halfHeight(halfHeight) {}

    void AddCoverage(int y, const std::shared_ptr<CoverageBuffer>& coverage) override;
    void AddRectangle(int x0, int y0, int x1, int y1) override;
    // Coverage rows only: the trapezoids' linear ramps are an approximation
    // of edge coverage (off by up to a quarter at slanted edges), where the
    // software back end paints the rasteriser's coverage exactly.
    bool CanAcceptTrapezoids() const override { return false; }
    void AddTrapezoid(float y0, float l0, float r0, float y1, float l1, float r1, float wl, float wr) override;

    void AddVertex(const Point<float>& p, uint32_t alpha);
    // Every channel c becomes floor(c * s / 256), s from 0 to 256.
    static uint32_t ScaleColor(uint32_t color, uint32_t s);

private:
    std::shared_ptr<GLVertexBuffer> vertices;
    uint32_t color;
    float halfHeight;
};

}  // namespace Graphics
