#include <Graphics/Flattening.h>
#include <Graphics/Stroke.h>

#include <algorithm>
#include <cmath>

namespace Graphics {

namespace {

using P = Point<float>;

constexpr float kDegenerate = 0.001f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDashEpsilon = 1e-5f;
// A round join or cap never needs more steps than this; a width out of all
// proportion to the tolerance would otherwise ask for billions.
constexpr int kMaxRoundSteps = 1024;
// Curves are followed within this share of the tolerance, round joins and
// caps within all of it: flattened within a quarter pixel, the chords pulled
// the stroke of a small circle inwards by a good part of a thin line's width.
constexpr float kCurveShare = 0.4f;

P Add(const P& a, const P& b) { return P(a.x + b.x, a.y + b.y); }
P Sub(const P& a, const P& b) { return P(a.x - b.x, a.y - b.y); }
P Mul(const P& a, float k) { return P(a.x * k, a.y * k); }
float Length(const P& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
bool Same(const P& a, const P& b) { return a.x == b.x && a.y == b.y; }

// Truncation toward zero without undefined behaviour for NaN or huge values.
int StepCount(double v) {
    if (!(v >= 0.0))
        return 0;
    if (v >= kMaxRoundSteps)
        return kMaxRoundSteps;
    return static_cast<int>(v);
}

}  // namespace

// -------------------------------------------------------------------- Pen

Pen::Pen(float tol, float w, LineCap::Enum c, LineJoin::Enum j, float limit, std::shared_ptr<GeometrySink> sink)
    : tolerance(tol), width(w), cap(c), join(j), miterLimit(limit), halfWidth(w * 0.5f), m_sink(std::move(sink)) {}

void Pen::SetDegenerateDirection(const P& d) {
    const float len = Length(d);
    if (len > 0.0f && std::isfinite(len))
        m_degenerateDirection = Mul(d, 1.0f / len);
}

void Pen::BeginFigure(const P& p) {
    start = current = p;
    sideA.reset();
    sideB.reset();
}

void Pen::LineTo(const P& p) {
    if (Same(p, current))
        return;
    AdvanceTo(p, true);
}

void Pen::CurveTo(const P& c1, const P& c2, const P& p) {
    BezierFlattener f(tolerance * kCurveShare);
    f.SetPoints(current, c1, c2, p);
    // The curve's first piece joins the segment before it like any corner;
    // its later pieces follow each other smoothly.
    bool joinNext = true;
    P q;
    while (f.NextPoint(&q))
        if (AdvanceTo(q, joinNext))
            joinNext = false;
    AdvanceTo(p, joinNext);
}

P Pen::GetOffsetVector(const P& a, const P& b) const {
    const P d = Sub(b, a);
    return Mul(P(-d.y, d.x), halfWidth / Length(d));
}

bool Pen::AdvanceTo(const P& p, bool doJoin) {
    if (std::fabs(current.x - p.x) <= kDegenerate && std::fabs(current.y - p.y) <= kDegenerate)
        return false;
    const P o = GetOffsetVector(current, p);
    const P a0 = Add(current, o), b0 = Sub(current, o), a1 = Add(p, o), b1 = Sub(p, o);
    if (!sideA) {
        sideA = std::make_shared<Figure>();
        sideB = std::make_shared<Figure>();
        sideA->StartAt(a0);
        sideB->StartAt(b0);
        firstSegmentEnd = p;
    } else {
        if (doJoin)
            Join(previous, current, p);
        AddPivot(previous, current, p);
        sideA->LineTo(a0);
        sideB->LineTo(b0);
    }
    sideA->LineTo(a1);
    sideB->LineTo(b1);
    previous = current;
    current = p;
    return true;
}

void Pen::Join(const P& a, const P& b, const P& c) {
    DoJoin(join, c, b, a, *sideA);
    DoJoin(join, a, b, c, *sideB);
    // A path that turns straight back has no outer side, but a round join
    // still rounds its end: half a disc beyond the corner, on side A.
    const P u = Sub(b, a), w = Sub(c, b);
    if (join == LineJoin::Round && u.x * w.y - u.y * w.x == 0.0f && u.x * w.x + u.y * w.y < 0.0f)
        DoRoundJoin(c, b, a, *sideA);
}

void Pen::AddPivot(const P& a, const P& b, const P& c) {
    // The inner side of a corner runs through the corner itself. The outline
    // then decomposes into one loop per segment and one per join, all of one
    // orientation, so its NonZero fill is exactly their union, even where a
    // segment is shorter than the stroke is wide (offset lines that merely
    // cross leave holes there).
    const P u = Sub(b, a), w = Sub(c, b);
    const float turn = u.x * w.y - u.y * w.x;
    const bool reversal = turn == 0.0f && u.x * w.x + u.y * w.y < 0.0f;
    if (turn > 0.0f || reversal)
        sideA->LineTo(b);
    if (turn < 0.0f || reversal)
        sideB->LineTo(b);
}

void Pen::DoJoin(LineJoin::Enum j, const P& a, const P& b, const P& c, Figure& figure) {
    if (!((c.x - b.x) * (b.y - a.y) - (c.y - b.y) * (b.x - a.x) < 0.0f))
        return;
    if (j == LineJoin::Round)
        DoRoundJoin(a, b, c, figure);
    else if (j == LineJoin::Miter)
        DoMiterJoin(a, b, c, figure);
}

void Pen::DoMiterJoin(const P& a, const P& b, const P& c, Figure& figure) {
    const P u = Sub(b, a), w = Sub(c, b);
    const float cross = u.x * w.y - u.y * w.x;
    if (cross == 0.0f)
        return;
    const P nu = Mul(P(u.y, -u.x), halfWidth / Length(u));
    const P nw = Mul(P(w.y, -w.x), halfWidth / Length(w));
    const float t = ((nw.x - nu.x) * w.y - w.x * (nw.y - nu.y)) / cross + 1.0f;
    const P m = Add(Add(a, nu), Mul(u, t));
    // A ratio equal to the limit bevels; the margin keeps rounding from
    // turning equality into a miter.
    if (Length(Sub(m, b)) / halfWidth < miterLimit * (1.0f - 1e-5f))
        figure.LineTo(m);
}

double Pen::RoundStepLimit() const {
    const double delta = std::acos(double(halfWidth) / (double(tolerance) * 0.125 + double(halfWidth)));
    return delta * 4.0;
}

void Pen::DoRoundJoin(const P& a, const P& b, const P& c, Figure& figure) {
    float a1 = std::atan2(a.x - b.x, b.y - a.y);
    float a2 = std::atan2(b.x - c.x, c.y - b.y);
    if (a2 < a1)
        a2 += kTwoPi;
    const float sweep = a2 - a1;
    const int n = StepCount(sweep / static_cast<float>(RoundStepLimit()));
    if (n < 1)
        return;
    std::vector<P> arc;
    arc.reserve(size_t(n) + 1);
    arc.emplace_back(b.x + halfWidth * std::cos(a1), b.y + halfWidth * std::sin(a1));
    for (int i = 0; i < n; ++i) {
        a1 += sweep / static_cast<float>(n);
        arc.emplace_back(b.x + halfWidth * std::cos(a1), b.y + halfWidth * std::sin(a1));
    }
    // The arc is swept in one direction for both sides; on the side that
    // walks the corner backwards it must be added from its far end, or its
    // loop turns against the outline's and cancels any other part of the
    // stroke that crosses the join.
    P last;
    figure.GetLastPoint(&last);
    const bool backwards = Length(Sub(arc.back(), last)) < Length(Sub(arc.front(), last));
    if (backwards)
        std::reverse(arc.begin(), arc.end());
    for (const P& q : arc)
        figure.LineTo(q);
}

void Pen::DoCap(LineCap::Enum c, const P& a, const P& b, bool atStart, Figure& figure) {
    if (c == LineCap::Round)
        DoRoundCap(a, b, atStart, figure);
    else if (c == LineCap::Square)
        DoSquareCap(a, b, atStart, figure);
}

namespace {

void Emit(Figure& figure, bool atStart, const P& p) {
    if (atStart)
        figure.LineToReverse(p);
    else
        figure.LineTo(p);
}

}  // namespace

void Pen::DoSquareCap(const P& a, const P& b, bool atStart, Figure& figure) {
    const float k = halfWidth / Length(Sub(b, a));
    const P o = Mul(P(a.y - b.y, b.x - a.x), k);
    const P e = Mul(Sub(b, a), k);
    Emit(figure, atStart, Add(Sub(b, o), e));
    Emit(figure, atStart, Add(Add(b, o), e));
}

void Pen::DoRoundCap(const P& a, const P& b, bool atStart, Figure& figure) {
    const float k = halfWidth / Length(Sub(b, a));
    const P o = Mul(P(a.y - b.y, b.x - a.x), k);
    int n = StepCount(kPi / static_cast<float>(RoundStepLimit()));
    if (n < 2)
        n = 2;
    Emit(figure, atStart, Sub(b, o));
    double theta = std::atan2(-o.y, -o.x);
    for (int i = 0; i < n; ++i) {
        theta += kPi / n;
        Emit(figure, atStart,
             P(static_cast<float>(b.x + halfWidth * std::cos(theta)),
               static_cast<float>(b.y + halfWidth * std::sin(theta))));
    }
}

void Pen::FinishOpen() {
    DoCap(cap, firstSegmentEnd, start, true, *sideA);
    DoCap(cap, previous, current, false, *sideB);
    sideA->JoinFigureReverse(sideB);
    sideB.reset();
    sideA->Close();
    sideA->SendToSink(m_sink);
    sideA.reset();
}

void Pen::EndFigure() {
    if (!sideA)
        ProcessDegenerateSegment();
    else
        FinishOpen();
    m_degenerateDirection = P(0.0f, 1.0f);
}

void Pen::EndFigureClose() {
    if (!sideA) {
        ProcessDegenerateSegment();
        m_degenerateDirection = P(0.0f, 1.0f);
        return;
    }
    LineTo(start);
    Join(previous, current, firstSegmentEnd);
    AddPivot(previous, current, firstSegmentEnd);
    sideA->Close();
    sideB->Close();
    sideA->SendToSink(m_sink);
    auto inner = std::make_shared<Figure>();
    inner->JoinFigureReverse(sideB);
    inner->Close();
    inner->SendToSink(m_sink);
    sideA.reset();
    sideB.reset();
    m_degenerateDirection = P(0.0f, 1.0f);
}

void Pen::ProcessDegenerateSegment() {
    const P d = m_degenerateDirection;
    if (cap == LineCap::Round) {
        sideA = std::make_shared<Figure>();
        sideB = std::make_shared<Figure>();
        sideA->StartAt(current);
        sideB->StartAt(current);
        firstSegmentEnd = Add(start, d);
        previous = Sub(current, d);
        FinishOpen();
    } else if (cap == LineCap::Square) {
        // A dot made square: width by width around the point, along d.
        const P e = Mul(d, halfWidth), o = Mul(P(-d.y, d.x), halfWidth);
        Figure f;
        f.StartAt(Sub(Sub(current, e), o));
        f.LineTo(Sub(Add(current, e), o));
        f.LineTo(Add(Add(current, e), o));
        f.LineTo(Add(Sub(current, e), o));
        f.Close();
        f.SendToSink(m_sink);
    }
}

// ----------------------------------------------------------------- Dasher

Dasher::Sequence::Sequence(const std::vector<float>& l, float dashOffset) : lengths(l) {
    float sum = 0.0f;
    for (float v : lengths) {
        if (!(v >= 0.0f) || !std::isfinite(v))
            GRAPHICS_THROW("Sequence", "Pattern has a negative or invalid length");
        sum += v;
    }
    if (lengths.empty() || sum == 0.0f)
        GRAPHICS_THROW("Sequence", "Pattern has zero length");
    if (!std::isfinite(sum + sum))
        GRAPHICS_THROW("Sequence", "Pattern has a negative or invalid length");
    position = std::isfinite(dashOffset) ? dashOffset : 0.0f;
    period = sum + sum;
    UpdateInternal();
}

void Dasher::Sequence::UpdateInternal() {
    if (position >= period) {
        position = static_cast<float>(std::fmod(double(position), double(period)));
    } else if (position < 0.0f) {
        float u = -position;
        if (u > period)
            u = static_cast<float>(std::fmod(double(u), double(period)));
        position = period - u;
    }
    auto next = [this] {
        element = element + 1 < lengths.size() ? element + 1 : 0;
        off = !off;
    };
    while (position - kDashEpsilon >= lengths[element]) {
        position -= lengths[element];
        next();
    }
    if (lengths[element] == 0.0f && !zeroVisited) {
        zeroVisited = true;
        return;
    }
    if (position + kDashEpsilon > lengths[element]) {
        position -= lengths[element];
        next();
        zeroVisited = false;
    }
}

Dasher::Dasher(float tol, const std::vector<float>& lengths, float dashOffset, std::shared_ptr<GeometrySink> sink)
    : tolerance(tol),
      sequence(lengths, dashOffset),
      initial(sequence),
      m_sink(std::move(sink)),
      m_pen(dynamic_cast<Pen*>(m_sink.get())) {
    // Dashes far below the flattening tolerance cannot be drawn as dashes;
    // cutting them would only take very long.
    if (sequence.period * 0.5f < tolerance * 1e-3f)
        GRAPHICS_THROW("Dasher", "Pattern is finer than the tolerance");
}

void Dasher::BeginFigure(const P& p) {
    // PDF restarts the pattern with each subpath.
    sequence = initial;
    previousOff = sequence.off;
    if (!previousOff)
        m_sink->BeginFigure(p);
    start = current = p;
}

void Dasher::EndFigure() {
    if (!previousOff)
        m_sink->EndFigure();
}

void Dasher::EndFigureClose() {
    AdvanceTo(start);
    EndFigure();
}

void Dasher::CurveTo(const P& c1, const P& c2, const P& p) {
    BezierFlattener f(tolerance * kCurveShare);
    f.SetPoints(current, c1, c2, p);
    P q;
    while (f.NextPoint(&q))
        AdvanceTo(q);
    AdvanceTo(p);
}

void Dasher::EmitPiece(const P& to) {
    const bool off = sequence.off;
    if (off && !previousOff) {
        if (m_pen)
            m_pen->SetDegenerateDirection(Sub(to, current));
        m_sink->EndFigure();
    } else if (!off && previousOff) {
        m_sink->BeginFigure(current);
        m_sink->LineTo(to);
    } else if (!off) {
        m_sink->LineTo(to);
    }
    if (m_pen && !off)
        m_pen->SetDegenerateDirection(Sub(to, current));
    previousOff = off;
}

void Dasher::DoDashAndIncrement(const P& p, float length) {
    EmitPiece(p);
    current = p;
    sequence.Increment(length);
}

void Dasher::AdvanceTo(const P& p) {
    if (Same(p, current))
        return;
    float len = Length(Sub(p, current));
    float remaining = sequence.CurrentLength() - sequence.position;
    while (len > remaining) {
        if (++m_pieces > maxPieces) {
            // Past the guard the rest of the path is drawn as one solid dash.
            if (previousOff)
                m_sink->BeginFigure(current);
            m_sink->LineTo(p);
            previousOff = false;
            current = p;
            return;
        }
        const P q = Add(current, Mul(Sub(p, current), remaining / len));
        DoDashAndIncrement(q, remaining);
        len = Length(Sub(p, current));
        remaining = sequence.CurrentLength() - sequence.position;
    }
    DoDashAndIncrement(p, len);
}

// ---------------------------------------------------------------- Widener

Widener::Widener(float tolerance, float width, const StrokeParameters& parameters, std::shared_ptr<GeometrySink> sink) {
    auto pen = std::make_shared<Pen>(tolerance, width, parameters.lineCap, parameters.lineJoin, parameters.miterLimit,
                                     std::move(sink));
    head = pen;
    if (!parameters.dashes.empty()) {
        try {
            head = std::make_shared<Dasher>(tolerance, parameters.dashes, parameters.dashOffset, pen);
        } catch (const Exception&) {
            // An unusable pattern strokes solid.
        }
    }
}

}  // namespace Graphics
