#pragma once

#include <Graphics/Geometry.h>

#include <cstdint>
#include <memory>

namespace Graphics {

// Adaptive forward differencing of one cubic. The third difference of a
// cubic is constant, so two consecutive second differences carry the whole
// curve.
class GRAPHICS_API BezierFlattener {
public:
    explicit BezierFlattener(float tolerance);

    void SetPoints(const Point<float>& p0, const Point<float>& p1, const Point<float>& p2, const Point<float>& p3);
    // The next interior point; false when only the end point remains, which
    // the caller emits itself.
    bool NextPoint(Point<float>* out);

    void Step();
    void HalveTheStep();
    bool TryDoubleTheStep();

    float tolerance;
    uint32_t count = 0;
    float step = 1.0f;
    Point<float> secondDiff;
    Point<float> nextSecondDiff;
    Point<float> firstDiff;
    Point<float> current;
};

// Any downstream sink, curves turned into lines.
class GRAPHICS_API Flattener : public GeometrySink {
public:
    Flattener(float tolerance, std::shared_ptr<GeometrySink> sink);

    void SetFillRule(FillRule::Enum rule) override { m_sink->SetFillRule(rule); }
    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override { m_sink->EndFigure(); }
    void EndFigureClose() override { m_sink->EndFigureClose(); }
    void LineTo(const Point<float>& p) override;
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;

private:
    float m_tolerance;
    Point<float> m_current;
    std::shared_ptr<GeometrySink> m_sink;
};

// Crossing count of a ray from the point; open figures count as closed.
class GRAPHICS_API HitTestProxy : public GeometrySink {
public:
    explicit HitTestProxy(const Point<float>& p) : point(p) {}

    void SetFillRule(FillRule::Enum rule) override { fillRule = rule; }
    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override { EndFigureClose(); }
    void EndFigureClose() override;
    void LineTo(const Point<float>& p) override { AcceptPoint(p); }
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;
    void AcceptPoint(const Point<float>& p);
    bool GetResult() const;

    Point<float> point;
    FillRule::Enum fillRule = FillRule::NonZero;
    Point<float> start;
    Point<float> current;
    int32_t crossings = 0;

private:
    void TestEdge(const Point<float>& a, const Point<float>& b);
};

// Maps every point through a matrix.
class GRAPHICS_API Transformer : public GeometrySink {
public:
    Transformer(const Matrix& m, std::shared_ptr<GeometrySink> sink) : matrix(m), sink(std::move(sink)) {}

    void SetFillRule(FillRule::Enum rule) override { sink->SetFillRule(rule); }
    void BeginFigure(const Point<float>& p) override { sink->BeginFigure(Map(p)); }
    void EndFigure() override { sink->EndFigure(); }
    void EndFigureClose() override { sink->EndFigureClose(); }
    void LineTo(const Point<float>& p) override { sink->LineTo(Map(p)); }
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override {
        sink->CurveTo(Map(c1), Map(c2), Map(p));
    }

    Matrix matrix;
    std::shared_ptr<GeometrySink> sink;

private:
    // Matrix::TransformPoint's arithmetic where the compiler can inline it:
    // the library exports that member, and every point of a glyph's outline
    // passes here.
    Point<float> Map(const Point<float>& p) const {
        return Point<float>(matrix.m11 * p.x + matrix.m21 * p.y + matrix.dx,
                            matrix.m12 * p.x + matrix.m22 * p.y + matrix.dy);
    }
};

struct StripOrientation {
    enum Enum : int32_t {
        Horizontal = 0,  // the limits apply to x
        Vertical = 1,    // the limits apply to y
    };
};

// Clips filled figures to a band of x or y values. Outside parts become runs
// along the border, so the filled area inside the band is unchanged and
// every figure leaves closed.
class GRAPHICS_API StripClipper : public GeometrySink {
public:
    StripClipper(StripOrientation::Enum orientation, float min, float max, float tolerance,
                 std::shared_ptr<GeometrySink> sink);

    void SetFillRule(FillRule::Enum rule) override { m_sink->SetFillRule(rule); }
    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override;
    void EndFigureClose() override { EndFigure(); }
    void LineTo(const Point<float>& p) override;
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;

    int GetPointRegion(const Point<float>& p) const;
    Point<float> GetIntersection(const Point<float>& p1, const Point<float>& p2, int region) const;
    void DoPoint(const Point<float>& q);
    void AcceptPoint(const Point<float>& p);

private:
    float m_tolerance;
    StripOrientation::Enum m_orientation;
    float m_min;
    float m_max;
    std::shared_ptr<GeometrySink> m_sink;
    bool m_begun = false;
    Point<float> m_start;
    Point<float> m_last;
    int m_lastRegion = 1;
};

}  // namespace Graphics
