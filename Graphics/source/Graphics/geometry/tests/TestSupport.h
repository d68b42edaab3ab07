#pragma once

#include <Graphics/Geometry.h>
#include <Graphics/Rasterizer.h>

#include <memory>
#include <string>
#include <vector>

namespace GeometryTest {

using Graphics::Point;
using P = Graphics::Point<float>;

// Records a sink stream, one word per call, and the figures as polygons.
class Recorder : public Graphics::GeometrySink {
public:
    void SetFillRule(Graphics::FillRule::Enum rule) override;
    void BeginFigure(const P& p) override;
    void EndFigure() override;
    void EndFigureClose() override;
    void LineTo(const P& p) override;
    void CurveTo(const P& c1, const P& c2, const P& p) override;

    std::string text;  // e.g. "R0 M0,0 L10,0 Z"
    std::vector<std::vector<P>> figures;
    std::vector<bool> closed;
};

// Signed area of one polygon (positive when clockwise with y down).
double PolygonArea(const std::vector<P>& polygon);

// Pixel coverage collected from the rasteriser, clipped to the image.
class CoverageImage : public Graphics::RasterizationSink {
public:
    CoverageImage(int width, int height, bool trapezoids = false);

    void AddCoverage(int y, const std::shared_ptr<Graphics::CoverageBuffer>& coverage) override;
    void AddRectangle(int left, int top, int right, int bottom) override;
    bool CanAcceptTrapezoids() const override { return m_trapezoids; }
    void AddTrapezoid(float top, float leftTop, float rightTop, float bottom, float leftBottom, float rightBottom,
                      float leftRamp, float rightRamp) override;

    int At(int x, int y) const { return coverage[size_t(y) * width + x]; }
    // Coverage 0-64 as 0-255.
    std::vector<uint8_t> ToBytes() const;
    double Area() const;  // in pixels

    int width, height;
    std::vector<int> coverage;
    std::vector<int> rowsSeen;        // the y of every AddCoverage call, in order
    std::vector<std::vector<int>> rowSpans;  // per call: x, coverage pairs inside the image
    std::vector<Graphics::Rect<int>> rectangles;
    struct Trapezoid {
        float top, leftTop, rightTop, bottom, leftBottom, rightBottom, leftRamp, rightRamp;
    };
    std::vector<Trapezoid> trapezoids;
    int maxCoverage = 0;
    int minCoverage = 0;
    double trapezoidArea = 0.0;

private:
    bool m_trapezoids;
};

std::shared_ptr<CoverageImage> Rasterize(const std::shared_ptr<Graphics::Geometry>& g, int width, int height,
                                         bool adjustRectangles = false,
                                         const Graphics::Matrix& m = Graphics::Matrix());

// cairo's rendering of the same stream: a fill with the geometry's rule, or
// a stroke with the given parameters.
std::vector<uint8_t> CairoFill(const Graphics::Geometry& g, int width, int height);
std::vector<uint8_t> CairoStroke(const Graphics::Geometry& g, int width, int height, float lineWidth,
                                 const Graphics::StrokeParameters& parameters);

// The outline of a stroke, as a geometry to fill.
std::shared_ptr<Graphics::Geometry> Outline(const Graphics::Geometry& g, float width,
                                            const Graphics::StrokeParameters& parameters, float tolerance = 0.1f);

struct Comparison {
    bool ok = true;
    std::string message;
};

// Pixels whose 3 x 3 neighbourhood is uniformly empty or full in cairo's
// picture must match exactly; every other pixel within edgeTolerance of 255.
// On a mismatch both pictures are written as PNG files named after `name`.
Comparison CompareWithCairo(const std::string& name, const std::vector<uint8_t>& ours,
                            const std::vector<uint8_t>& cairo, int width, int height, int edgeTolerance);

}  // namespace GeometryTest
