#include <Graphics/Boolean.h>
#include <Graphics/Flattening.h>
#include <Graphics/Geometry.h>
#include <Graphics/Stroke.h>

#include "ContentDigest.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Graphics {

namespace {

// The circle constant of a quarter-arc cubic.
constexpr float kArcControl = 0.5522848f;

bool Overlap(const Rect<float>& a, const Rect<float>& b) {
    return b.right > a.left && b.bottom > a.top && a.right > b.left && a.bottom > b.top;
}

}  // namespace

GeometrySink::~GeometrySink() = default;

// ---------------------------------------------------------------- Figure

void Figure::StartAt(const Point<float>& p) {
    Reset();
    points.push_back(p);
}

void Figure::Reset() {
    segments.clear();
    points.clear();
    closed = false;
}

void Figure::LineTo(const Point<float>& p) {
    if (!points.empty() && points.back().x == p.x && points.back().y == p.y)
        return;
    segments.push_back(Segment::Line);
    points.push_back(p);
}

void Figure::CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) {
    segments.push_back(Segment::Bezier);
    points.push_back(c1);
    points.push_back(c2);
    points.push_back(p);
}

void Figure::LineToReverse(const Point<float>& p) {
    if (!points.empty() && points.front().x == p.x && points.front().y == p.y)
        return;
    segments.push_front(Segment::Line);
    points.push_front(p);
}

void Figure::CurveToReverse(const Point<float>& a, const Point<float>& b, const Point<float>& c) {
    segments.push_front(Segment::Bezier);
    points.push_front(c);
    points.push_front(b);
    points.push_front(a);
}

namespace {

// Visits the segments of a figure in order with their points.
template <typename Segments, typename Points, typename Line, typename Curve>
void Walk(const Segments& segments, const Points& points, Line line, Curve curve) {
    size_t i = 1;
    for (Figure::Segment::Enum s : segments) {
        if (s == Figure::Segment::Bezier) {
            curve(points[i], points[i + 1], points[i + 2]);
            i += 3;
        } else {
            line(points[i]);
            i += 1;
        }
    }
}

}  // namespace

void Figure::JoinFigure(const std::shared_ptr<Figure>& other) {
    if (!other || other->points.empty())
        return;
    // A figure joined to itself is walked from a copy, as it changes on the way.
    if (other.get() == this) {
        JoinFigure(std::make_shared<Figure>(*other));
        return;
    }
    if (points.empty())
        StartAt(other->points.front());
    else
        LineTo(other->points.front());
    Walk(
        other->segments, other->points, [this](const Point<float>& p) { LineTo(p); },
        [this](const Point<float>& c1, const Point<float>& c2, const Point<float>& p) { CurveTo(c1, c2, p); });
}

void Figure::JoinFigureReverse(const std::shared_ptr<Figure>& other) {
    if (!other || other->points.empty())
        return;
    if (other.get() == this) {
        JoinFigureReverse(std::make_shared<Figure>(*other));
        return;
    }
    if (points.empty())
        StartAt(other->points.front());
    else
        LineToReverse(other->points.front());
    Walk(
        other->segments, other->points, [this](const Point<float>& p) { LineToReverse(p); },
        [this](const Point<float>& c1, const Point<float>& c2, const Point<float>& p) {
            CurveToReverse(p, c2, c1);
        });
}

bool Figure::GetStartPoint(Point<float>* out) const {
    if (points.empty())
        return false;
    if (out)
        *out = points.front();
    return true;
}

bool Figure::GetLastPoint(Point<float>* out) const {
    if (points.empty())
        return false;
    if (out)
        *out = closed ? points.front() : points.back();
    return true;
}

bool Figure::IsEqual(const std::shared_ptr<Figure>& other) const { return other && View().IsEqual(other->View()); }

bool Figure::IsRectangle(const Matrix& m, Rect<float>* out) const { return View().IsRectangle(m, out); }

void Figure::SendToSink(const std::shared_ptr<GeometrySink>& sink) const {
    if (sink)
        View().SendToSink(*sink);
}

// ------------------------------------------------------------ FigureView

bool FigureView::IsEqual(const FigureView& other) const {
    if (closed != other.closed || segments.size() != other.segments.size() || points.size() != other.points.size())
        return false;
    if (!std::equal(segments.begin(), segments.end(), other.segments.begin()))
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        if (!(points[i].x == other.points[i].x) || !(points[i].y == other.points[i].y))
            return false;
    return true;
}

bool FigureView::IsRectangle(const Matrix& m, Rect<float>* out) const {
    for (Figure::Segment::Enum s : segments)
        if (s != Figure::Segment::Line)
            return false;
    if (segments.size() == 4 && points.size() == 5) {
        if (!(points[4].x == points[0].x && points[4].y == points[0].y))
            return false;
    } else if (!(segments.size() == 3 && points.size() == 4)) {
        return false;
    }
    Point<float> p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = m.TransformPoint(points[i]);
    Rect<float> r;
    if (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y) {
        r = Rect<float>(std::min(p[0].x, p[2].x), std::min(p[1].y, p[3].y), std::max(p[0].x, p[2].x),
                        std::max(p[1].y, p[3].y));
    } else if (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) {
        r = Rect<float>(std::min(p[1].x, p[3].x), std::min(p[0].y, p[2].y), std::max(p[1].x, p[3].x),
                        std::max(p[0].y, p[2].y));
    } else {
        return false;
    }
    if (out)
        *out = r;
    return true;
}

void FigureView::SendToSink(GeometrySink& sink) const {
    if (points.empty())
        return;
    sink.BeginFigure(points[0]);
    Walk(
        segments, points, [&](const Point<float>& p) { sink.LineTo(p); },
        [&](const Point<float>& c1, const Point<float>& c2, const Point<float>& p) { sink.CurveTo(c1, c2, p); });
    if (closed)
        sink.EndFigureClose();
    else
        sink.EndFigure();
}

// ------------------------------------------------------- BoundCalculator

namespace {

// UpdateWithPoint where the compiler may inline it: the exported member is
// reached through the symbol table, and a glyph's outline passes every one
// of its points through here as it is built.
inline void Include(BoundCalculator& b, const Point<float>& p) {
    if (b.first) {
        b.bound = Rect<float>(p.x, p.y, p.x, p.y);
        b.first = false;
        return;
    }
    b.bound.left = std::min(b.bound.left, p.x);
    b.bound.top = std::min(b.bound.top, p.y);
    b.bound.right = std::max(b.bound.right, p.x);
    b.bound.bottom = std::max(b.bound.bottom, p.y);
}

}  // namespace

void BoundCalculator::CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) {
    Include(*this, c1);
    Include(*this, c2);
    Include(*this, p);
}

void BoundCalculator::UpdateWithPoint(const Point<float>& p) { Include(*this, p); }

// ----------------------------------------------------------------- Shape

namespace {

// A geometry's first figure reserves this much, so that most letters and
// short paths are built without the arrays growing on the way. Not more:
// glyphs stay built while the pages that use them are drawn, and a book of
// math symbols holds thousands of them of a few points each.
constexpr size_t kFirstPoints = 32;
constexpr size_t kFirstSegments = 12;
constexpr size_t kFirstFigures = 2;

}  // namespace

void Shape::BeginFigure(const Point<float>& p) {
    if (m_active)
        EndFigure();
    if (!m_packed.empty())
        Unpack();
    if (m_stretches.empty()) {
        m_points.reserve(kFirstPoints);
        m_segments.reserve(kFirstSegments);
        m_stretches.reserve(kFirstFigures);
    }
    m_stretches.push_back(
        Stretch{static_cast<uint32_t>(m_points.size()), static_cast<uint32_t>(m_segments.size()), false});
    m_points.push_back(p);
    m_active = true;
    Include(boundCalculator, p);
}

void Shape::Finish(bool close) {
    m_stretches.back().closed = close;
    m_active = false;
}

void Shape::EndFigure() {
    if (!m_active)
        return;
    Finish(false);
    boundCalculator.EndFigure();
}

void Shape::EndFigureClose() {
    if (!m_active)
        return;
    Finish(true);
    boundCalculator.EndFigureClose();
}

void Shape::LineTo(const Point<float>& p) {
    if (!m_active)
        return;
    // The active figure is the last stretch, so its last point is the last
    // of all; a repeat of it adds nothing.
    if (m_points.back().x == p.x && m_points.back().y == p.y)
        return;
    m_segments.push_back(Figure::Segment::Line);
    m_points.push_back(p);
    Include(boundCalculator, p);
}

void Shape::CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) {
    if (!m_active)
        return;
    m_segments.push_back(Figure::Segment::Bezier);
    m_points.push_back(c1);
    m_points.push_back(c2);
    m_points.push_back(p);
    Include(boundCalculator, c1);
    Include(boundCalculator, c2);
    Include(boundCalculator, p);
}

namespace {

constexpr float kLeastPacked = std::numeric_limits<int16_t>::min();
constexpr float kMostPacked = std::numeric_limits<int16_t>::max();
constexpr uint32_t kNegativeZero = 0x80000000u;

// A coordinate packed, with a nonzero `inexact` unless it comes back as
// itself: a whole number of 16 bits, and no negative zero (it would come
// back positive, and the content key tells the two apart). Without
// branches, so that a shape's points are packed in one vectorised pass:
// NaN and coordinates out of range are clamped, and then differ from what
// comes back.
inline int16_t PackCoordinate(float v, uint32_t& inexact) {
    const float clamped = v > kMostPacked ? kMostPacked : v >= kLeastPacked ? v : kLeastPacked;
    const auto packed = static_cast<int32_t>(clamped);
    inexact |= static_cast<uint32_t>(static_cast<float>(packed) != v) |
               static_cast<uint32_t>(std::bit_cast<uint32_t>(v) == kNegativeZero);
    return static_cast<int16_t>(packed);
}

// The points packed into `to`, two coordinates each; false unless every
// coordinate comes back as itself. Two points at a time where SSE2 is there
// (always on x86-64): a book's glyphs hold millions of points between them.
bool PackPoints(const Point<float>* from, size_t count, int16_t* to) {
    static_assert(sizeof(Point<float>) == 2 * sizeof(float), "a point is its two coordinates, unpadded");
    size_t i = 0;
    uint32_t inexact = 0;
#if defined(__SSE2__)
    const __m128 least = _mm_set1_ps(kLeastPacked), most = _mm_set1_ps(kMostPacked);
    const __m128i negativeZero = _mm_set1_epi32(static_cast<int32_t>(kNegativeZero));
    __m128i bad = _mm_setzero_si128();
    for (; i + 2 <= count; i += 2) {
        __m128 v;
        std::memcpy(&v, from + i, sizeof v);
        const __m128i whole = _mm_cvttps_epi32(v);
        // Out of range or NaN, inexact, or a negative zero.
        const __m128 outside = _mm_or_ps(_mm_cmpnge_ps(v, least), _mm_cmpnle_ps(v, most));
        const __m128 changed = _mm_cmpneq_ps(_mm_cvtepi32_ps(whole), v);
        bad = _mm_or_si128(bad, _mm_castps_si128(_mm_or_ps(outside, changed)));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_castps_si128(v), negativeZero));
        const __m128i narrow = _mm_packs_epi32(whole, whole);
        std::memcpy(to + 2 * i, &narrow, 4 * sizeof(int16_t));
    }
    inexact = static_cast<uint32_t>(_mm_movemask_epi8(bad));
#endif
    for (; i < count; ++i) {
        to[2 * i] = PackCoordinate(from[i].x, inexact);
        to[2 * i + 1] = PackCoordinate(from[i].y, inexact);
    }
    return inexact == 0;
}

// The packed coordinates of `count` points, unpacked into `to`.
void UnpackPoints(const int16_t* from, size_t count, Point<float>* to) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2) {
        int64_t four;
        std::memcpy(&four, from + 2 * i, sizeof four);
        const __m128i narrow = _mm_cvtsi64_si128(four);
        // Sign-extended: each 16-bit value into the top of a 32-bit lane, shifted down.
        const __m128i whole = _mm_srai_epi32(_mm_unpacklo_epi16(narrow, narrow), 16);
        const __m128 v = _mm_cvtepi32_ps(whole);
        std::memcpy(static_cast<void*>(to + i), &v, sizeof v);
    }
#endif
    for (; i < count; ++i)
        to[i] = Point<float>(static_cast<float>(from[2 * i]), static_cast<float>(from[2 * i + 1]));
}

// The room GetFigure unpacks a packed shape's points into, and SendToSink
// takes while it sends (a sink may send another shape meanwhile).
thread_local std::vector<Point<float>> t_unpacked;

}  // namespace

void Shape::ShrinkToFit() {
    if (!m_active && m_packed.empty() && !m_points.empty()) {
        std::vector<int16_t> packed(2 * m_points.size());
        if (PackPoints(m_points.data(), m_points.size(), packed.data())) {
            m_packed = std::move(packed);
            std::vector<Point<float>>().swap(m_points);
        }
    }
    m_points.shrink_to_fit();
    m_segments.shrink_to_fit();
    m_stretches.shrink_to_fit();
}

void Shape::Unpack() {
    std::vector<Point<float>> points(m_packed.size() / 2);
    UnpackPoints(m_packed.data(), points.size(), points.data());
    m_points = std::move(points);
    std::vector<int16_t>().swap(m_packed);
}

FigureView Shape::GetFigure(size_t i, std::vector<Point<float>>& room) const {
    const Stretch& s = m_stretches[i];
    const std::span<const SegmentKind::Enum> segments{m_segments.data() + s.firstSegment,
                                                      SegmentEnd(i) - s.firstSegment};
    const size_t first = s.firstPoint, count = PointEnd(i) - s.firstPoint;
    if (m_packed.empty())
        return FigureView{segments, {m_points.data() + first, count}, s.closed};
    // Never shrunk: a room that held a larger figure is not cleared again.
    if (room.size() < count)
        room.resize(count);
    UnpackPoints(m_packed.data() + 2 * first, count, room.data());
    return FigureView{segments, {room.data(), count}, s.closed};
}

FigureView Shape::GetFigure(size_t i) const { return GetFigure(i, t_unpacked); }

void Shape::SendToSink(GeometrySink& sink) const {
    sink.SetFillRule(fillRule);
    const size_t count = FigureCount();
    std::vector<Point<float>> room;
    if (!m_packed.empty())
        room = std::move(t_unpacked);
    for (size_t i = 0; i < count; ++i)
        GetFigure(i, room).SendToSink(sink);
    if (!m_packed.empty() && room.capacity() > t_unpacked.capacity())
        t_unpacked = std::move(room);
}

bool Shape::IsEqual(const Shape& other) const {
    const size_t count = FigureCount();
    if (count == 0 || other.FigureCount() == 0)
        return count == 0 && other.FigureCount() == 0;
    if (fillRule != other.fillRule)
        return false;
    const Rect<float> a = GetBound(), b = other.GetBound();
    if (!(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom))
        return false;
    if (count != other.FigureCount())
        return false;
    std::vector<Point<float>> mine, others;
    for (size_t i = 0; i < count; ++i)
        if (!GetFigure(i, mine).IsEqual(other.GetFigure(i, others)))
            return false;
    return true;
}

bool Shape::IsRectangle(const Matrix& m, Rect<float>* out) const {
    std::vector<Point<float>> room;
    return FigureCount() == 1 && GetFigure(0, room).IsRectangle(m, out);
}

bool Shape::GetLastPoint(Point<float>* out) const {
    if (!out || m_stretches.empty())
        return false;
    // The active figure is never closed; it ends at its last point.
    const Stretch& last = m_stretches.back();
    const size_t at = last.closed ? last.firstPoint : PointCount() - 1;
    *out = m_packed.empty() ? m_points[at]
                            : Point<float>(static_cast<float>(m_packed[2 * at]), static_cast<float>(m_packed[2 * at + 1]));
    return true;
}

// ----------------------------------------------------- free functions

float PixelOffset(float v) {
    // Beyond 2^23 every float is whole; the test also keeps NaN and the
    // infinities away from the integer conversion.
    if (!std::isfinite(v))
        return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(v) >= 8388608.0f)
        return 0.0f;
    const float f = v - static_cast<float>(static_cast<int>(v));
    if (f >= 0.5f)
        return f - 1.0f;
    if (f <= -0.5f)
        return f + 1.0f;
    return f;
}

namespace {

// Float to int without undefined behaviour: NaN gives 0, the rest saturates.
int ClampToInt(double v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

}  // namespace

AxisAlignedPlacement ComputeAxisAlignedPlacement(const Size<int>& target, const Rect<float>& rect, const Matrix& m) {
    // The identity hands a rectangle back as it came; one given bottom-up
    // (a page box put straight onto pixels) must still cover its pixels.
    const Rect<float> t = m.TransformRect(rect);
    const int l = ClampToInt(std::floor(std::min(t.left, t.right)));
    const int tp = ClampToInt(std::floor(std::min(t.top, t.bottom)));
    const int r = ClampToInt(std::ceil(std::max(t.left, t.right)));
    const int b = ClampToInt(std::ceil(std::max(t.top, t.bottom)));
    AxisAlignedPlacement out;
    if (l < target.width && tp < target.height && r > 0 && b > 0)
        out.bounds = Rect<int>(std::max(l, 0), std::max(tp, 0), std::min(r, target.width), std::min(b, target.height));
    out.transform = m;
    out.transform.dx -= static_cast<float>(out.bounds.left);
    out.transform.dy -= static_cast<float>(out.bounds.top);
    return out;
}

// -------------------------------------------------------------- Geometry

Geometry::Geometry() = default;
Geometry::Geometry(const Geometry& other) : GraphicsBase(other), GeometrySink(other) { other.m_shape.SendToSink(m_shape); }
Geometry::~Geometry() = default;

void Geometry::SetFillRule(FillRule::Enum rule) {
    Changed();
    m_shape.SetFillRule(rule);
}
FillRule::Enum Geometry::GetFillRule() const { return m_shape.fillRule; }
bool Geometry::IsEmpty() const { return !m_shape.HasFigures(); }

void Geometry::BeginFigure(const Point<float>& p) {
    Changed();
    m_shape.BeginFigure(p);
}
void Geometry::EndFigure() {
    Changed();
    m_shape.EndFigure();
}
void Geometry::EndFigureClose() {
    Changed();
    m_shape.EndFigureClose();
}

void Geometry::BeginImplicitFigure() {
    if (m_shape.HasActiveFigure())
        return;
    Point<float> p;
    if (!GetLastPoint(&p))
        p = Point<float>(0.0f, 0.0f);
    m_shape.BeginFigure(p);
}

void Geometry::LineTo(const Point<float>& p) {
    Changed();
    BeginImplicitFigure();
    m_shape.LineTo(p);
}

void Geometry::CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) {
    Changed();
    BeginImplicitFigure();
    m_shape.CurveTo(c1, c2, p);
}

void Geometry::CurveTo(const Point<float>& c, const Point<float>& p) {
    Point<float> q;
    if (!GetLastPoint(&q))
        q = c;
    CurveTo(q, c, p);
}

void Geometry::Rectangle(const Rect<float>& r) {
    BeginFigure(Point<float>(r.left, r.top));
    LineTo(Point<float>(r.right, r.top));
    LineTo(Point<float>(r.right, r.bottom));
    LineTo(Point<float>(r.left, r.bottom));
    EndFigureClose();
}

void Geometry::Ellipse(const Rect<float>& r) {
    if (r.left == r.right || r.top == r.bottom)
        return;
    const float rx = (r.right - r.left) * 0.5f, ry = (r.bottom - r.top) * 0.5f;
    const float cx = r.left + rx, cy = r.top + ry;
    const float kx = rx * kArcControl, ky = ry * kArcControl;
    using P = Point<float>;
    BeginFigure(P(cx, cy + ry));
    CurveTo(P(cx - kx, cy + ry), P(cx - rx, cy + ky), P(cx - rx, cy));
    CurveTo(P(cx - rx, cy - ky), P(cx - kx, cy - ry), P(cx, cy - ry));
    CurveTo(P(cx + kx, cy - ry), P(cx + rx, cy - ky), P(cx + rx, cy));
    CurveTo(P(cx + rx, cy + ky), P(cx + kx, cy + ry), P(cx, cy + ry));
    EndFigureClose();
}

void Geometry::RoundRectangle(const Rect<float>& r, float rx, float ry) {
    if (r.left == r.right || r.top == r.bottom)
        return;
    const float a = std::min((r.right - r.left) * 0.5f, rx), b = std::min((r.bottom - r.top) * 0.5f, ry);
    const float ka = a * kArcControl, kb = b * kArcControl;
    using P = Point<float>;
    BeginFigure(P(r.right - a, r.top));
    CurveTo(P(r.right - a + ka, r.top), P(r.right, r.top + b - kb), P(r.right, r.top + b));
    LineTo(P(r.right, r.bottom - b));
    CurveTo(P(r.right, r.bottom - b + kb), P(r.right - a + ka, r.bottom), P(r.right - a, r.bottom));
    LineTo(P(r.left + a, r.bottom));
    CurveTo(P(r.left + a - ka, r.bottom), P(r.left, r.bottom - b + kb), P(r.left, r.bottom - b));
    LineTo(P(r.left, r.top + b));
    CurveTo(P(r.left, r.top + b - kb), P(r.left + a - ka, r.top), P(r.left + a, r.top));
    LineTo(P(r.right - a, r.top));
    EndFigureClose();
}

bool Geometry::GetLastPoint(Point<float>* out) const { return m_shape.GetLastPoint(out); }

namespace {

uint32_t FloatBits(float v) { return std::bit_cast<uint32_t>(v); }

// The digest's key, drawn once per process.
const ContentDigest::Key& TheDigestKey() {
    static const ContentDigest::Key key = ContentDigest::RandomKey();
    return key;
}

}  // namespace

const Geometry::ContentKey& Geometry::MakeContentKey() const {
    auto key = std::make_unique<ContentKey>();
    // The words are digested as they are walked, never stored: a glyph's
    // key is made for every new outline drawn, and a path of a million
    // segments would otherwise take a copy of itself.
    // Every figure has its start point, so none is left out. The active
    // figure's points and kinds are the last ones stored and not counted.
    const ContentDigest::Key& secret = TheDigestKey();
    ContentDigest digest(secret.k0, secret.k1);
    const size_t figures = m_shape.FigureCount();
    digest.Add(static_cast<uint32_t>(m_shape.fillRule));
    for (size_t i = 0; i < figures; ++i) {
        const FigureView figure = m_shape.GetFigure(i);
        digest.Add(figure.closed ? 1u : 0u);
        digest.Add(static_cast<uint32_t>(figure.segments.size()));
        for (const auto segment : figure.segments)
            digest.Add(static_cast<uint32_t>(segment));
        for (const auto& p : figure.points) {
            digest.Add(FloatBits(p.x));
            digest.Add(FloatBits(p.y));
        }
    }
    const ContentDigest::Result result = digest.Finish();
    key->hash = result.low;
    key->check = result.high;
    key->empty = !m_shape.HasFigures();
    if (!key->empty)
        key->bound = m_shape.GetBound();
    // Two threads drawing a new geometry at once both work the key out; the
    // first to publish it wins, and the other's goes. Published without a
    // lock: one for the process, taken for every new outline, kept all the
    // drawing threads waiting whenever its holder lost its core. A key read
    // before the winner stores its owner is kept alive by the winner's own
    // pointer, which it then moves into the owner.
    const ContentKey* expected = nullptr;
    if (!m_key.compare_exchange_strong(expected, key.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *expected;
    m_keyOwner = std::move(key);
    return *m_keyOwner;
}

void Geometry::DropContentKey() {
    m_key.store(nullptr, std::memory_order_relaxed);
    m_keyOwner.reset();
}

Rect<float> Geometry::GetBound(const Matrix& m) const {
    const Rect<float> b = !m_shape.HasFigures() ? Rect<float>() : m_shape.GetBound();
    return m.TransformRect(b);
}

bool Geometry::IsRectangle(const Matrix& m, Rect<float>* out) const { return m_shape.IsRectangle(m, out); }

bool Geometry::IsEqual(const std::shared_ptr<Geometry>& other) const { return m_shape.IsEqual(other->m_shape); }

void Geometry::SendToSink(const std::shared_ptr<GeometrySink>& sink) const {
    if (sink)
        SendToSink(*sink);
}

void Geometry::SendToSink(GeometrySink& sink) const {
    if (m_shape.HasFigures())
        m_shape.SendToSink(sink);
}

void Geometry::Transform(const Matrix& m, const std::shared_ptr<GeometrySink>& sink) const {
    if (!sink || !m_shape.HasFigures())
        return;
    if (m.IsIdentity())
        m_shape.SendToSink(sink);
    else {
        // Lives for the call only: the sink is all it holds.
        Transformer transformer(m, sink);
        m_shape.SendToSink(transformer);
    }
}

void Geometry::Widen(float width, const StrokeParameters& parameters, float tolerance,
                     const std::shared_ptr<GeometrySink>& sink) const {
    if (!sink || !m_shape.HasFigures())
        return;
    m_shape.SendToSink(std::make_shared<Widener>(tolerance, width, parameters, sink));
}

void Geometry::Combine(const std::shared_ptr<Geometry>& other, const Matrix& otherTransform, CombineMode::Enum mode,
                       float tolerance, const std::shared_ptr<GeometrySink>& sink) const {
    if (!sink)
        return;
    const bool thisEmpty = IsEmpty();
    const bool otherEmpty = !other || other->IsEmpty();
    auto sendThis = [&] { SendToSink(sink); };
    auto sendOther = [&] { other->Transform(otherTransform, sink); };
    if (otherEmpty) {
        if (mode == CombineMode::Union || mode == CombineMode::Difference || mode == CombineMode::Exclude)
            sendThis();
        return;
    }
    if (thisEmpty) {
        if (mode == CombineMode::Union || mode == CombineMode::Difference || mode == CombineMode::Complement)
            sendOther();
        return;
    }
    if (Overlap(GetBound(Matrix()), other->GetBound(otherTransform))) {
        auto combiner = std::make_shared<Boolean>(tolerance, mode, sink);
        combiner->BeginGeometry();
        SendToSink(combiner);
        combiner->EndGeometry();
        combiner->BeginGeometry();
        other->Transform(otherTransform, combiner);
        combiner->EndGeometry();
        return;
    }
    switch (mode) {
        case CombineMode::Union:
        case CombineMode::Difference:
            sendThis();
            sendOther();
            break;
        case CombineMode::Exclude:
            sendThis();
            break;
        case CombineMode::Complement:
            sendOther();
            break;
        default:
            break;
    }
}

bool Geometry::HitTest(const Point<float>& p) const {
    if (!m_shape.HasFigures())
        return false;
    const Rect<float> b = m_shape.GetBound();
    if (!(p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom))
        return false;
    auto proxy = std::make_shared<HitTestProxy>(p);
    m_shape.SendToSink(proxy);
    return proxy->GetResult();
}

}  // namespace Graphics
