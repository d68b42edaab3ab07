#pragma once

#include <Graphics/Export.h>
#include <Graphics/Runtime.h>
#include <Graphics/Types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Graphics {

struct FillRule {
    enum Enum : int32_t {
        NonZero = 0,
        EvenOdd = 1,
    };
};

// Shared by geometry and region combination.
struct CombineMode {
    enum Enum : int32_t {
        Intersect = 0,   // inside both
        Union = 1,       // inside either
        Difference = 2,  // inside exactly one (symmetric difference)
        Exclude = 3,     // inside the first and not the second
        Complement = 4,  // inside the second and not the first
    };
};

// Every path travels as a stream of these calls: SetFillRule once, then
// figures of BeginFigure, LineTo/CurveTo and one EndFigure or EndFigureClose.
class GRAPHICS_API GeometrySink {
public:
    virtual ~GeometrySink();
    virtual void SetFillRule(FillRule::Enum rule) = 0;
    virtual void BeginFigure(const Point<float>& p) = 0;
    virtual void EndFigure() = 0;
    virtual void EndFigureClose() = 0;
    virtual void LineTo(const Point<float>& p) = 0;
    virtual void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) = 0;
};

// Receives one or more geometry streams, each bracketed, and does its work
// when the last one ends.
class GRAPHICS_API TessellationSink : public GeometrySink {
public:
    virtual void BeginGeometry() = 0;
    virtual void EndGeometry() = 0;
};

// One figure built in place. Both sequences grow at either end because the
// pen prepends when it assembles the far side of a stroke.
class GRAPHICS_API Figure {
public:
    struct Segment {
        enum Enum : int32_t {
            Line = 0,
            Bezier = 1,
        };
    };

    Figure() = default;

    void StartAt(const Point<float>& p);
    void Reset();
    void Close() { closed = true; }
    void LineTo(const Point<float>& p);
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p);
    void LineToReverse(const Point<float>& p);
    void CurveToReverse(const Point<float>& a, const Point<float>& b, const Point<float>& c);
    void JoinFigure(const std::shared_ptr<Figure>& other);
    void JoinFigureReverse(const std::shared_ptr<Figure>& other);
    bool GetStartPoint(Point<float>* out) const;
    bool GetLastPoint(Point<float>* out) const;
    bool IsEqual(const std::shared_ptr<Figure>& other) const;
    bool IsRectangle(const Matrix& m, Rect<float>* out) const;
    void SendToSink(const std::shared_ptr<GeometrySink>& sink) const;
    bool IsEmpty() const { return points.empty(); }

    std::deque<Segment::Enum> segments;
    std::deque<Point<float>> points;
    bool closed = false;
};

// The bound of every point seen, control points included.
class GRAPHICS_API BoundCalculator : public GeometrySink {
public:
    void SetFillRule(FillRule::Enum) override {}
    void BeginFigure(const Point<float>& p) override { UpdateWithPoint(p); }
    void EndFigure() override {}
    void EndFigureClose() override {}
    void LineTo(const Point<float>& p) override { UpdateWithPoint(p); }
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;
    void UpdateWithPoint(const Point<float>& p);

    bool first = true;
    Rect<float> bound;
};

// The figure store behind a geometry.
class GRAPHICS_API Shape : public GeometrySink {
public:
    Shape();

    void SetFillRule(FillRule::Enum rule) override { fillRule = rule; }
    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override;
    void EndFigureClose() override;
    void LineTo(const Point<float>& p) override;
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;

    void SendToSink(const std::shared_ptr<GeometrySink>& sink) const;
    Rect<float> GetBound() const { return boundCalculator->bound; }
    bool IsEqual(const Shape& other) const;
    bool IsRectangle(const Matrix& m, Rect<float>* out) const;
    bool HasActiveFigure() const { return activeFigure != nullptr; }
    bool GetLastPoint(Point<float>* out) const;

    FillRule::Enum fillRule = FillRule::NonZero;
    std::shared_ptr<Figure> activeFigure;
    std::vector<std::shared_ptr<Figure>> figures;
    std::shared_ptr<BoundCalculator> boundCalculator;
};

// Caps and joins carry PDF's numbers.
struct LineCap {
    enum Enum : int32_t {
        Flat = 0,
        Round = 1,
        Square = 2,
    };
};

struct LineJoin {
    enum Enum : int32_t {
        Miter = 0,
        Round = 1,
        Bevel = 2,
    };
};

struct StrokeParameters {
    LineJoin::Enum lineJoin = LineJoin::Miter;
    LineCap::Enum lineCap = LineCap::Flat;
    float miterLimit = 10.0f;
    std::vector<float> dashes;  // empty: a solid line
    float dashOffset = 0.0f;
};

struct AxisAlignedPlacement {
    Rect<int> bounds;
    Matrix transform;
};

// Signed distance of v from the nearest whole pixel, in [-0.5, 0.5].
GRAPHICS_API float PixelOffset(float v);

GRAPHICS_API AxisAlignedPlacement ComputeAxisAlignedPlacement(const Size<int>& target, const Rect<float>& rect,
                                                              const Matrix& m);

class GRAPHICS_API Geometry : public GraphicsBase, public GeometrySink {
public:
    Geometry();
    // A copy has figures of its own, so that a change to either leaves the
    // other, and the content key kept for it, as it was.
    Geometry(const Geometry& other);
    Geometry& operator=(const Geometry&) = delete;
    ~Geometry() override;

    void SetFillRule(FillRule::Enum rule) override;
    FillRule::Enum GetFillRule() const;
    bool IsEmpty() const;

    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override;
    void EndFigureClose() override;
    void LineTo(const Point<float>& p) override;
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;
    // Quadratic-style form: first control point at the current point.
    virtual void CurveTo(const Point<float>& c, const Point<float>& p);

    void Rectangle(const Rect<float>& r);
    void Ellipse(const Rect<float>& r);
    void RoundRectangle(const Rect<float>& r, float rx, float ry);

    bool GetLastPoint(Point<float>* out) const;
    Rect<float> GetBound(const Matrix& m) const;
    bool IsRectangle(const Matrix& m, Rect<float>* out) const;
    bool IsEqual(const std::shared_ptr<Geometry>& other) const;

    void SendToSink(const std::shared_ptr<GeometrySink>& sink) const;
    void Transform(const Matrix& m, const std::shared_ptr<GeometrySink>& sink) const;
    void Widen(float width, const StrokeParameters& parameters, float tolerance,
               const std::shared_ptr<GeometrySink>& sink) const;
    // Where the bounds overlap the Boolean combiner writes the result's
    // polygons, curves flattened within the tolerance.
    void Combine(const std::shared_ptr<Geometry>& other, const Matrix& otherTransform, CombineMode::Enum mode,
                 float tolerance, const std::shared_ptr<GeometrySink>& sink) const;
    bool HitTest(const Point<float>& p) const;

    const Shape& GetShape() const { return *m_shape; }

    // The figures as words (the fill rule, then per figure its closing, its
    // segment kinds and its points) and their hash: equal words, equal
    // geometry. Worked out once and kept until the geometry changes, so that
    // a glyph outline drawn many times is walked once. Holders that outlive
    // the geometry share the key (GetContentKey); a caller looking it up
    // while it holds the geometry takes ContentKeyOf, a plain load once the
    // key is made. A key stays at its address while anyone shares it, so a
    // holder knows the geometry it came from again by the key's address.
    // The key also carries what a glyph drawn again asks of its geometry
    // (whether it has figures, their bound), so that such a glyph reads the
    // key and nothing else.
    struct ContentKey : std::enable_shared_from_this<ContentKey> {
        uint64_t hash = 0;
        std::vector<uint32_t> words;
        bool empty = true;   // IsEmpty()
        Rect<float> bound;   // GetBound(m) is m.TransformRect(bound)
    };
    std::shared_ptr<const ContentKey> GetContentKey() const { return ContentKeyOf().shared_from_this(); }
    // Valid until the geometry changes or goes.
    const ContentKey& ContentKeyOf() const {
        if (const ContentKey* kept = m_key.load(std::memory_order_acquire))
            return *kept;
        return MakeContentKey();
    }

private:
    void BeginImplicitFigure();
    // Called for every segment added: a geometry being built has no key to drop.
    void Changed() {
        if (m_key.load(std::memory_order_relaxed) != nullptr)
            DropContentKey();
    }
    const ContentKey& MakeContentKey() const;
    void DropContentKey();

    std::shared_ptr<Shape> m_shape;
    // m_key is m_keyOwner's key once published; both change only with the
    // geometry, which no one draws while it changes.
    mutable std::atomic<const ContentKey*> m_key{nullptr};
    mutable std::shared_ptr<const ContentKey> m_keyOwner;
};

}  // namespace Graphics
