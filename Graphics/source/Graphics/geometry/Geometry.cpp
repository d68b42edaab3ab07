#include <Graphics/Boolean.h>
#include <Graphics/Flattening.h>
#include <Graphics/Geometry.h>
#include <Graphics/Stroke.h>

#include "ContentDigest.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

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

void Shape::ShrinkToFit() {
    m_points.shrink_to_fit();
    m_segments.shrink_to_fit();
    m_stretches.shrink_to_fit();
}

FigureView Shape::GetFigure(size_t i) const {
    const Stretch& s = m_stretches[i];
    return FigureView{{m_segments.data() + s.firstSegment, SegmentEnd(i) - s.firstSegment},
                      {m_points.data() + s.firstPoint, PointEnd(i) - s.firstPoint},
                      s.closed};
}

void Shape::SendToSink(GeometrySink& sink) const {
    sink.SetFillRule(fillRule);
    const size_t count = FigureCount();
    for (size_t i = 0; i < count; ++i)
        GetFigure(i).SendToSink(sink);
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
    for (size_t i = 0; i < count; ++i)
        if (!GetFigure(i).IsEqual(other.GetFigure(i)))
            return false;
    return true;
}

bool Shape::IsRectangle(const Matrix& m, Rect<float>* out) const {
    return FigureCount() == 1 && GetFigure(0).IsRectangle(m, out);
}

bool Shape::GetLastPoint(Point<float>* out) const {
    if (!out || m_stretches.empty())
        return false;
    // The active figure is never closed; it ends at its last point.
    const Stretch& last = m_stretches.back();
    *out = last.closed ? m_points[last.firstPoint] : m_points.back();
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
