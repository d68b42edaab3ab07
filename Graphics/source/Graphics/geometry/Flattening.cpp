/*
 * Turns cubic curves into runs of short lines and processes figures point by point: passed on to a
 * sink, clipped to a strip, or counted as crossings beside a test point. SetPoints prepares a
 * curve, then NextPoint is called until it returns false. It yields inner points only, so each
 * caller adds the exact end point itself, free of accumulated rounding. The classes that take
 * figures carry the last point from call to call, so BeginFigure has to come first.
 */
#include <Graphics/Flattening.h>

#include <cmath>

namespace Graphics {

namespace {

// This is 2 to the power -23, the floor for both tolerance and step, so halving from 1 ends after
// at most 23 rounds.
constexpr float kFloatEpsilon = 1.1920929e-7f;

using P = Point<float>;

P Add(const P& a, const P& b) { return P(a.x + b.x, a.y + b.y); }
P Sub(const P& a, const P& b) { return P(a.x - b.x, a.y - b.y); }
P Mul(const P& a, float k) { return P(a.x * k, a.y * k); }

bool Above(const P& v, float limit) { return std::fabs(v.x) > limit || std::fabs(v.y) > limit; }

bool Finite(const P& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// ------------------------------------------------------- BezierFlattener

BezierFlattener::BezierFlattener(float t) : tolerance(t > kFloatEpsilon ? t : kFloatEpsilon) {}

// The second differences are the curve's second derivative at the two ends of the coming step,
// times the step squared; step * count is the parameter range left. With points (0,0), (0,4),
// (4,4), (4,0) and tolerance 1 they start as (24,-24) and (-24,-24), above the limit of 6. One
// halving gives a first difference of (2,3) and a count of 2, so NextPoint yields (2,3) once.
void BezierFlattener::SetPoints(const P& p0, const P& p1, const P& p2, const P& p3) {
    current = p0;
    firstDiff = Sub(p3, p0);
    secondDiff = Mul(Add(p2, Sub(Sub(p0, p1), p1)), 6.0f);
    nextSecondDiff = Mul(Add(p3, Sub(Sub(p1, p2), p2)), 6.0f);
    step = 1.0f;
    count = 1;
    // A curve through a non-finite point has no shape to follow: it becomes
    // a straight step to its end instead of 2^23 meaningless points.
    if (!Finite(p0) || !Finite(p1) || !Finite(p2) || !Finite(p3))
        return;
    const float limit = 6.0f * tolerance;
    while ((Above(secondDiff, limit) || Above(nextSecondDiff, limit)) && step > kFloatEpsilon)
        HalveTheStep();
}

void BezierFlattener::HalveTheStep() {
    // The second derivative of a cubic is linear, so its middle value is the mean of both ends; a
    // quarter for the halved step makes 1/8. The next line needs this new value.
    nextSecondDiff = Mul(Add(secondDiff, nextSecondDiff), 0.125f);
    firstDiff = Mul(Sub(firstDiff, nextSecondDiff), 0.5f);
    secondDiff = Mul(secondDiff, 0.25f);
    step *= 0.5f;
    count *= 2;
}

void BezierFlattener::Step() {
    current = Add(current, firstDiff);
    const P oldNext = nextSecondDiff;
    nextSecondDiff = Add(Sub(nextSecondDiff, secondDiff), nextSecondDiff);
    firstDiff = Add(firstDiff, oldNext);
    secondDiff = oldNext;
    count -= 1;
}

bool BezierFlattener::TryDoubleTheStep() {
    if (count & 1u)
        return false;
    // Doubling the step makes second differences four times larger, so a quarter of the usual 6 *
    // tolerance is the limit here.
    const float limit = 1.5f * tolerance;
    const P doubled = Sub(Add(nextSecondDiff, nextSecondDiff), secondDiff);
    if (Above(secondDiff, limit) || Above(doubled, limit))
        return false;
    firstDiff = Add(Add(nextSecondDiff, firstDiff), firstDiff);
    const P oldSecond = secondDiff;
    secondDiff = Mul(secondDiff, 4.0f);
    nextSecondDiff = Mul(Sub(Add(nextSecondDiff, nextSecondDiff), oldSecond), 4.0f);
    step += step;
    count /= 2;
    return true;
}

bool BezierFlattener::NextPoint(P* out) {
    if (count < 2)
        return false;
    const bool wasOdd = (count & 1u) != 0;
    Step();
    if (out)
        *out = current;
    // Only the far end is new, as the near one passed this test before. One halving is enough:
    // extrapolation gives at most 18 * tolerance, and (6 + 18) / 8 is 3.
    if (step > kFloatEpsilon && Above(nextSecondDiff, 6.0f * tolerance)) {
        HalveTheStep();
        return true;
    }
    if (wasOdd) {
        while (!(count & 1u) && TryDoubleTheStep()) {
        }
    }
    return true;
}

// -------------------------------------------------------------- Flattener

Flattener::Flattener(float tolerance, std::shared_ptr<GeometrySink> sink)
    : m_tolerance(tolerance), m_sink(std::move(sink)) {}

void Flattener::BeginFigure(const P& p) {
    m_current = p;
    m_sink->BeginFigure(p);
}

void Flattener::LineTo(const P& p) {
    m_current = p;
    m_sink->LineTo(p);
}

void Flattener::CurveTo(const P& c1, const P& c2, const P& p) {
    BezierFlattener f(m_tolerance);
    f.SetPoints(m_current, c1, c2, p);
    P q;
    while (f.NextPoint(&q))
        m_sink->LineTo(q);
    m_sink->LineTo(p);
    m_current = p;
}

// ----------------------------------------------------------- HitTestProxy

void HitTestProxy::BeginFigure(const P& p) {
    start = current = p;
}

void HitTestProxy::EndFigureClose() {
    TestEdge(current, start);
    current = start;
}

void HitTestProxy::AcceptPoint(const P& p) {
    TestEdge(current, p);
    current = p;
}

void HitTestProxy::CurveTo(const P& c1, const P& c2, const P& p) {
    TestEdge(current, c1);
    TestEdge(c1, c2);
    TestEdge(c2, p);
    current = p;
}

// The half-open ranges count a vertex level with the point once when the outline passes through
// it, and skip horizontal edges, so the division below never meets zero. Only crossings left of
// the point count, +1 for growing y and -1 for falling.
void HitTestProxy::TestEdge(const P& a, const P& b) {
    const bool up = a.y >= point.y && point.y > b.y;
    const bool down = a.y < point.y && point.y <= b.y;
    if (!up && !down)
        return;
    const float xi = (point.y - b.y) * (a.x - b.x) / (a.y - b.y) + b.x;
    if (point.x > xi)
        crossings += up ? -1 : 1;
}

bool HitTestProxy::GetResult() const {
    switch (fillRule) {
        case FillRule::EvenOdd:
            // Each crossing changes the sum by one either way, so its parity is that of the number
            // of crossings.
            return (crossings & 1) != 0;
        case FillRule::NonZero:
            return crossings != 0;
        default:
            return false;
    }
}

// ----------------------------------------------------------- StripClipper

StripClipper::StripClipper(StripOrientation::Enum orientation, float min, float max, float tolerance,
                           std::shared_ptr<GeometrySink> sink)
    : m_tolerance(tolerance), m_orientation(orientation), m_min(min), m_max(max), m_sink(std::move(sink)) {
    if (m_min > m_max)
        std::swap(m_min, m_max);
}

int StripClipper::GetPointRegion(const P& p) const {
    const float c = m_orientation == StripOrientation::Horizontal ? p.x : p.y;
    if (c > m_max)
        return 2;
    if (c < m_min)
        return 0;
    return 1;
}

// The points must lie on different sides of the chosen bound, or the divisor may be zero. For a
// horizontal strip with maximum 10, (0,0) to (20,10) gives y = (0 - 100) / -20 = 5, so (10,5).
P StripClipper::GetIntersection(const P& p1, const P& p2, int region) const {
    const float b = region == 2 ? m_max : m_min;
    if (m_orientation == StripOrientation::Vertical)
        return P(((b - p2.y) * p1.x - (b - p1.y) * p2.x) / (p1.y - p2.y), b);
    return P(b, ((b - p2.x) * p1.y - (b - p1.x) * p2.y) / (p1.x - p2.x));
}

void StripClipper::DoPoint(const P& q) {
    if (!m_begun) {
        m_sink->BeginFigure(q);
        m_begun = true;
    } else {
        m_sink->LineTo(q);
    }
}

void StripClipper::BeginFigure(const P& p) {
    m_begun = false;
    m_start = m_last = p;
    m_lastRegion = GetPointRegion(p);
}

void StripClipper::LineTo(const P& p) {
    if (p.x == m_last.x && p.y == m_last.y)
        return;
    AcceptPoint(p);
    m_last = p;
}

void StripClipper::CurveTo(const P& c1, const P& c2, const P& p) {
    BezierFlattener f(m_tolerance);
    f.SetPoints(m_last, c1, c2, p);
    P q;
    while (f.NextPoint(&q))
        LineTo(q);
    LineTo(p);
}

void StripClipper::EndFigure() {
    // The closing edge is clipped like the others, so the outline also gets its crossings.
    LineTo(m_start);
    m_sink->EndFigureClose();
}

void StripClipper::AcceptPoint(const P& p) {
    // The start point goes out with the first segment, so that a figure
    // wholly inside reaches the sink as it came.
    if (!m_begun && m_lastRegion == 1)
        DoPoint(m_last);
    const int r = GetPointRegion(p);
    if (r == 1) {
        if (m_lastRegion != 1)
            DoPoint(GetIntersection(m_last, p, m_lastRegion));
        DoPoint(p);
    } else if (m_lastRegion == 1) {
        DoPoint(GetIntersection(m_last, p, r));
    } else if (m_lastRegion != r) {
        // The segment jumps across the whole strip: the bound on the side it came from is met
        // first, so it goes out first.
        DoPoint(GetIntersection(m_last, p, m_lastRegion));
        DoPoint(GetIntersection(m_last, p, r));
    }
    m_lastRegion = r;
}

}  // namespace Graphics
