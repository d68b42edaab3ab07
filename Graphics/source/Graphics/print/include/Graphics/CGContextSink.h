#pragma once

#include <Graphics/Geometry.h>
#include <Graphics/VectorContext.h>

namespace Graphics {

// Sends a geometry into a vector context as its current path. Every
// figure is closed.
class GRAPHICS_API CGContextSink : public GeometrySink {
public:
    explicit CGContextSink(VectorContext* context) : context(context) {}
    ~CGContextSink() override;

    void SetFillRule(FillRule::Enum rule) override { fillRule = rule; }
    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override;
    void EndFigureClose() override;
    void LineTo(const Point<float>& p) override;
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;

    FillRule::Enum GetFillRule() const { return fillRule; }

private:
    VectorContext* context;  // not owned
    FillRule::Enum fillRule = FillRule::NonZero;
};

}  // namespace Graphics
