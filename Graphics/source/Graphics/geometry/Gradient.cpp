#include <Graphics/Gradient.h>
#include <Graphics/PatternBrush.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Graphics {

namespace {

// Each channel x becomes (x * k) >> 8, k from 1 to 256.
uint32_t ScaleWord(uint32_t c, uint32_t k) {
    if (k == 256)
        return c;
    const uint32_t rb = (((c & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((c >> 8) & 0x00FF00FFu) * k) & 0xFF00FF00u;
    return rb | ag;
}

bool Finite(const Point<float>& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// ---- Stops ----

void GradientStopCollection::InsertStop(const GradientStop& stop) {
    // A NaN position has no place on the ramp (and would break its order).
    if (std::isnan(stop.position))
        return;
    auto at = std::upper_bound(m_stops.begin(), m_stops.end(), stop.position,
                               [](float p, const GradientStop& s) { return p < s.position; });
    m_stops.insert(at, stop);
}

void GradientStopCollection::InsertStops(const GradientStop* stops, unsigned long count) {
    if (!stops)
        return;
    for (unsigned long i = 0; i < count; ++i)
        InsertStop(stops[i]);
}

namespace {

// Stops a hint is moved one by one before the search falls back to halving:
// neighbouring pixels mostly stay between the same stops or pass one.
constexpr size_t kHintSteps = 4;

// The first stop whose position is not below t (std::lower_bound's answer),
// found from hint. Positions are sorted and never NaN, so those below t are
// a prefix of the stops and the answer is the one index with every stop
// before it below t and itself not.
size_t StopAtOrAfter(const std::vector<GradientStop>& stops, float t, size_t hint) {
    const size_t n = stops.size();
    const GradientStop* s = stops.data();
    auto below = [t](const GradientStop& stop, float) { return stop.position < t; };
    size_t i = std::min(hint, n);
    if (i < n && s[i].position < t) {
        for (size_t k = 0; k < kHintSteps; ++k) {
            ++i;
            if (i == n || !(s[i].position < t))
                return i;
        }
        return size_t(std::lower_bound(s + i, s + n, t, below) - s);
    }
    if (i > 0 && !(s[i - 1].position < t)) {
        for (size_t k = 0; k < kHintSteps; ++k) {
            --i;
            if (i == 0 || s[i - 1].position < t)
                return i;
        }
        return size_t(std::lower_bound(s, s + i, t, below) - s);
    }
    return i;
}

}  // namespace

uint32_t GradientStopCollection::GetColor(float t) const {
    size_t hint = 0;
    return GetColor(t, hint);
}

uint32_t GradientStopCollection::GetColor(float t, size_t& hint) const {
    if (m_stops.empty())
        return 0;
    if (std::isnan(t))
        t = 0.0f;
    const size_t at = StopAtOrAfter(m_stops, t, hint);
    hint = at;
    if (at == m_stops.size())
        return 0;
    const GradientStop& upper = m_stops[at];
    if (upper.position == t || at == 0)
        return upper.color;
    const GradientStop& lower = m_stops[at - 1];
    // Every channel of a flat stretch comes out as it is: u + 0 * f + 0.5
    // truncates back to u.
    if (lower.color == upper.color)
        return upper.color;
    const float span = upper.position - lower.position;
    // 1 at the lower stop, 0 at the upper one; each channel rounded, so that
    // a ramp between two stops neither darkens nor drifts a level below the
    // colours its function gives.
    float f = (upper.position - t) / span;
    f = !(f > 0.0f) ? 0.0f : std::min(f, 1.0f);  // NaN from infinite positions too
#if defined(__SSE2__)
    // The four channels side by side, each through the same single
    // precision steps as below; the two packs limit to 255 as min does
    // (the values are never negative).
    const __m128i zero = _mm_setzero_si128();
    auto channels = [zero](uint32_t color) {
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(color));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
    };
    const __m128 p = channels(lower.color), u = channels(upper.color);
    const __m128 v = _mm_add_ps(_mm_add_ps(u, _mm_mul_ps(_mm_sub_ps(p, u), _mm_set1_ps(f))), _mm_set1_ps(0.5f));
    const __m128i c = _mm_cvttps_epi32(v);
    const __m128i words = _mm_packs_epi32(c, c);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float p = float((lower.color >> shift) & 0xFFu), u = float((upper.color >> shift) & 0xFFu);
        const uint32_t c = static_cast<uint32_t>(u + (p - u) * f + 0.5f);
        result |= (std::min(c, 255u) & 0xFFu) << shift;
    }
    return result;
#endif
}

// ---- Gradients and brushes ----

Gradient::~Gradient() = default;
LinearGradientBase::~LinearGradientBase() = default;
LinearGradient::~LinearGradient() = default;
RadialGradient::~RadialGradient() = default;
GradientBrush::~GradientBrush() = default;
PatternBrush::~PatternBrush() = default;

LinearGradient::LinearGradient(const Color& first, const Color& second, const Point<float>& start,
                               const Point<float>& end)
    : LinearGradientBase(start, end) {
    GetGradientStopCollection()->InsertStop(0.0f, first);
    GetGradientStopCollection()->InsertStop(1.0f, second);
}

LinearGradient::LinearGradient(const GradientStop* stops, unsigned long count, const Point<float>& start,
                               const Point<float>& end)
    : LinearGradientBase(start, end) {
    GetGradientStopCollection()->InsertStops(stops, count);
}

RadialGradient::RadialGradient(const Color& first, const Color& second, const Point<float>& centre, float radius)
    : RadialGradient(first, second, centre, 0.0f, centre, radius) {}

RadialGradient::RadialGradient(const GradientStop* stops, unsigned long count, const Point<float>& centre,
                               float radius)
    : RadialGradient(stops, count, centre, 0.0f, centre, radius) {}

RadialGradient::RadialGradient(const Color& first, const Color& second, const Point<float>& startCentre,
                               float startRadius, const Point<float>& endCentre, float endRadius)
    : LinearGradientBase(startCentre, endCentre), m_startRadius(startRadius), m_endRadius(endRadius) {
    GetGradientStopCollection()->InsertStop(0.0f, first);
    GetGradientStopCollection()->InsertStop(1.0f, second);
}

RadialGradient::RadialGradient(const GradientStop* stops, unsigned long count, const Point<float>& startCentre,
                               float startRadius, const Point<float>& endCentre, float endRadius)
    : LinearGradientBase(startCentre, endCentre), m_startRadius(startRadius), m_endRadius(endRadius) {
    GetGradientStopCollection()->InsertStops(stops, count);
}

// ---- Samplers ----

GradientSampler::GradientSampler(const std::shared_ptr<LinearGradientBase>& gradient)
    : m_stops(gradient ? gradient->GetGradientStopCollection() : std::make_shared<GradientStopCollection>()) {}

uint32_t GradientSampler::GetColor(float t) const {
    size_t hint = 0;
    return GetColor(t, hint);
}

uint32_t GradientSampler::GetColor(float t, size_t& hint) const {
    const uint32_t c = m_stops->GetColor(t, hint);
    const uint32_t a = (c >> 24) + 1;
    if (a == 256)
        return c;
    const uint32_t rb = (((c & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
    const uint32_t g = (((c & 0x0000FF00u) * a) >> 8) & 0x0000FF00u;
    return (c & 0xFF000000u) | rb | g;
}

uint32_t GradientOpacityFactor(float opacity) {
    // !(o > 0) also catches NaN.
    const float o = !(opacity > 0.0f) ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
    return (static_cast<uint32_t>(o * 255.0f) & 0xFFu) + 1;
}

RadialGradientFiller::RadialGradientFiller(const std::shared_ptr<RadialGradient>& gradient, const Matrix& toSpan,
                                           float opacity)
    : m_sampler(gradient) {
    m_factor = GradientOpacityFactor(opacity);
    if (!gradient) {
        m_transparent = true;
        return;
    }
    m_extendStart = gradient->IsExtendStart();
    m_extendEnd = gradient->IsExtendEnd();
    m_before = m_extendStart ? ScaleWord(m_sampler.GetColor(0.0f), m_factor) : 0;
    m_after = m_extendEnd ? ScaleWord(m_sampler.GetColor(1.0f), m_factor) : 0;

    const Point<float> s = gradient->GetStartPoint(), e = gradient->GetEndPoint();
    const float r0 = gradient->GetStartRadius(), r1 = gradient->GetEndRadius();
    m_dx = double(e.x) - s.x;
    m_dy = double(e.y) - s.y;
    m_r0 = r0;
    m_dr = double(r1) - r0;
    m_a = m_dx * m_dx + m_dy * m_dy - m_dr * m_dr;

    const Matrix& m = toSpan;
    const float det = m.m11 * m.m22 - m.m12 * m.m21;
    m_toGradient = Matrix(m.m22 / det, -m.m12 / det, -m.m21 / det, m.m11 / det,
                          (m.m21 * m.dy - m.m22 * m.dx) / det - s.x, (m.m12 * m.dx - m.m11 * m.dy) / det - s.y);
    const Matrix& t = m_toGradient;
    const bool finite = std::isfinite(t.m11) && std::isfinite(t.m12) && std::isfinite(t.m21) &&
                        std::isfinite(t.m22) && std::isfinite(t.dx) && std::isfinite(t.dy);
    // Coincident circles have no parameter anywhere; a singular transform
    // squeezes the gradient onto a line.
    const bool coincident = m_dx == 0 && m_dy == 0 && m_dr == 0;
    if (!finite || coincident || !Finite(s) || !Finite(e) || !std::isfinite(m_r0) || !std::isfinite(m_dr))
        m_transparent = true;
}

uint32_t RadialGradientFiller::ColorAt(double px, double py, size_t& hint) const {
    // |P - S - t·d|² = (r0 + t·dr)²: a·t² + b·t + c = 0.
    const double b = -2.0 * (px * m_dx + py * m_dy + m_r0 * m_dr);
    const double c = px * px + py * py - m_r0 * m_r0;
    double roots[2];
    int count = 0;
    if (m_a == 0.0) {
        if (b == 0.0)
            return 0;
        roots[count++] = -c / b;
    } else {
        const double d = b * b - 4.0 * m_a * c;
        if (!(d >= 0.0))
            return 0;
        const double q = std::sqrt(d);
        const double t1 = (-b + q) / (2.0 * m_a), t2 = (-b - q) / (2.0 * m_a);
        roots[count++] = std::max(t1, t2);
        roots[count++] = std::min(t1, t2);
    }
    for (int i = 0; i < count; ++i) {
        const double t = roots[i];
        if (!(m_r0 + t * m_dr >= 0.0))
            continue;
        if (t >= 0.0 && t <= 1.0)
            return ScaleWord(m_sampler.GetColor(static_cast<float>(t), hint), m_factor);
        if (t < 0.0 && m_extendStart)
            return m_before;
        if (t > 1.0 && m_extendEnd)
            return m_after;
    }
    return 0;
}

void RadialGradientFiller::FillSpan(int x0, int x1, int y, uint8_t* out) const {
    if (x1 <= x0)
        return;
    uint32_t* words = reinterpret_cast<uint32_t*>(out);
    const Matrix& t = m_toGradient;
    size_t hint = 0;
    for (int x = x0; x < x1; ++x) {
        if (m_transparent) {
            *words++ = 0;
            continue;
        }
        const double px = double(t.m11) * x + double(t.m21) * y + t.dx;
        const double py = double(t.m12) * x + double(t.m22) * y + t.dy;
        *words++ = ColorAt(px, py, hint);
    }
}

}  // namespace Graphics
