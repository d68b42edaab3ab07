#pragma once

#include <Graphics/SolidBrush.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Graphics {

// A colour ramp entry: colour is a straight (not premultiplied) 0xAARRGGBB.
struct GradientStop {
    float position = 0.0f;
    uint32_t color = 0;
};

// Stops sorted by position; stops at one position keep their insertion
// order, so a ramp can jump there.
class GRAPHICS_API GradientStopCollection {
public:
    void InsertStop(const GradientStop& stop);
    void InsertStop(float position, uint32_t argb) { InsertStop(GradientStop{position, argb}); }
    void InsertStop(float position, const Color& color) { InsertStop(GradientStop{position, color.ToARGB()}); }
    void InsertStops(const GradientStop* stops, unsigned long count);

    // The straight colour at t. Past the last stop: 0. Before the first stop
    // the first stop's colour; a NaN parameter reads as 0.
    uint32_t GetColor(float t) const;
    // The same colour, the stop search starting from hint and leaving there
    // the place of t among the stops: a caller stepping t along a span keeps
    // one hint for it and mostly finds the stops where the last pixel did.
    uint32_t GetColor(float t, size_t& hint) const;

    std::vector<GradientStop> GetStopsCollection() const { return m_stops; }

private:
    std::vector<GradientStop> m_stops;
};

class GRAPHICS_API Gradient : public GraphicsBase {
public:
    enum Type : int32_t {
        LinearType = 0,
        RadialType = 1,
        TriMeshType = 2,
    };

    virtual ~Gradient();
    virtual int32_t GetType() const = 0;
};

// What linear and radial gradients share: an axis from the start point to
// the end point (the two centres of a radial gradient) and a stop ramp.
class GRAPHICS_API LinearGradientBase : public Gradient {
public:
    ~LinearGradientBase() override;

    const Point<float>& GetStartPoint() const { return m_start; }
    void SetStartPoint(const Point<float>& p) { m_start = p; }
    const Point<float>& GetEndPoint() const { return m_end; }
    void SetEndPoint(const Point<float>& p) { m_end = p; }
    bool IsExtendStart() const { return m_extendStart; }
    void SetExtendStart(bool extend) { m_extendStart = extend; }
    bool IsExtendEnd() const { return m_extendEnd; }
    void SetExtendEnd(bool extend) { m_extendEnd = extend; }
    const std::shared_ptr<GradientStopCollection>& GetGradientStopCollection() const { return m_stops; }

protected:
    LinearGradientBase(const Point<float>& start, const Point<float>& end) : m_start(start), m_end(end) {}

private:
    std::shared_ptr<GradientStopCollection> m_stops = std::make_shared<GradientStopCollection>();
    Point<float> m_start;
    Point<float> m_end;
    bool m_extendStart = false;
    bool m_extendEnd = false;
};

class GRAPHICS_API LinearGradient : public LinearGradientBase {
public:
    LinearGradient(const Color& first, const Color& second, const Point<float>& start, const Point<float>& end);
    LinearGradient(const GradientStop* stops, unsigned long count, const Point<float>& start,
                   const Point<float>& end);
    ~LinearGradient() override;

    int32_t GetType() const override { return LinearType; }
};

// Circles from (start point, start radius) to (end point, end radius).
class GRAPHICS_API RadialGradient : public LinearGradientBase {
public:
    RadialGradient(const Color& first, const Color& second, const Point<float>& centre, float radius);
    RadialGradient(const GradientStop* stops, unsigned long count, const Point<float>& centre, float radius);
    RadialGradient(const Color& first, const Color& second, const Point<float>& startCentre, float startRadius,
                   const Point<float>& endCentre, float endRadius);
    RadialGradient(const GradientStop* stops, unsigned long count, const Point<float>& startCentre,
                   float startRadius, const Point<float>& endCentre, float endRadius);
    ~RadialGradient() override;

    int32_t GetType() const override { return RadialType; }

    float GetStartRadius() const { return m_startRadius; }
    void SetStartRadius(float r) { m_startRadius = r; }
    float GetEndRadius() const { return m_endRadius; }
    void SetEndRadius(float r) { m_endRadius = r; }

private:
    float m_startRadius = 0.0f;
    float m_endRadius = 0.0f;
};

class GRAPHICS_API GradientBrush : public Brush {
public:
    explicit GradientBrush(std::shared_ptr<Gradient> gradient) : m_gradient(std::move(gradient)) {}
    ~GradientBrush() override;

    int32_t GetType() const override { return GradientBrushType; }
    const std::shared_ptr<Gradient>& GetGradient() const { return m_gradient; }
    void SetGradient(std::shared_ptr<Gradient> gradient) { m_gradient = std::move(gradient); }

private:
    std::shared_ptr<Gradient> m_gradient;
};

// Premultiplied colours of a linear or radial gradient's ramp. Shares the
// stops, so stops inserted later are seen.
class GRAPHICS_API GradientSampler {
public:
    explicit GradientSampler(const std::shared_ptr<LinearGradientBase>& gradient);

    uint32_t GetColor(float t) const;
    // GradientStopCollection::GetColor's search hint, premultiplied.
    uint32_t GetColor(float t, size_t& hint) const;

private:
    std::shared_ptr<GradientStopCollection> m_stops;
};

// (low 8 bits of trunc(opacity * 255)) + 1, from 1 to 256, the opacity
// clamped to 0..1 first (NaN as 0) so that 1.004 does not wrap to nothing.
GRAPHICS_API uint32_t GradientOpacityFactor(float opacity);

// Evaluates a two-circle gradient for the software back end, span by span.
// The parameter of a point is the largest t whose circle passes through it
// with a radius of at least 0 and that lies in 0..1 or in an extended end,
// as PDF radial shadings are painted (ISO 32000-1, 8.7.4.5.4).
class GRAPHICS_API RadialGradientFiller {
public:
    // `toSpan` maps gradient space to span pixel coordinates.
    RadialGradientFiller(const std::shared_ptr<RadialGradient>& gradient, const Matrix& toSpan, float opacity);

    // Writes x1 - x0 premultiplied words for the points (x, y), x0 <= x < x1.
    void FillSpan(int x0, int x1, int y, uint8_t* out) const;

private:
    uint32_t ColorAt(double px, double py, size_t& hint) const;

    GradientSampler m_sampler;
    // Span point to gradient space, relative to the start centre.
    Matrix m_toGradient;
    double m_dx = 0, m_dy = 0;  // end centre - start centre
    double m_r0 = 0, m_dr = 0;
    double m_a = 0;  // |d|^2 - dr^2
    bool m_extendStart = false;
    bool m_extendEnd = false;
    bool m_transparent = false;
    uint32_t m_factor = 256;
    uint32_t m_before = 0;
    uint32_t m_after = 0;
};

}  // namespace Graphics
