#include <Graphics/Robust.h>

#include <boost/multiprecision/cpp_int.hpp>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

namespace Graphics {
namespace Robust {

namespace {

// A double with a bound on how far it may lie from the exact value of the
// expression that produced it. Every operation adds its own rounding error,
// measured exactly (two-sum, fused multiply-add), so expressions on values
// that happen to be exact stay exact and an exact zero is proven as such.
struct Filtered {
    double v = 0;
    double e = 0;
    Filtered() = default;
    Filtered(double value, double error = 0) : v(value), e(error) {}
};

constexpr double kSlack = 1.0 + 8.0 * 2.220446049250313e-16;
constexpr double kTiny = 0x1p-960;

Filtered operator+(const Filtered& a, const Filtered& b) {
    const double s = a.v + b.v;
    const double bb = s - a.v;
    const double err = (a.v - (s - bb)) + (b.v - bb);
    return Filtered(s, (a.e + b.e + std::fabs(err)) * kSlack);
}

Filtered operator-(const Filtered& a) { return Filtered(-a.v, a.e); }
Filtered operator-(const Filtered& a, const Filtered& b) { return a + (-b); }

Filtered operator*(const Filtered& a, const Filtered& b) {
    const double p = a.v * b.v;
    const double err = std::fma(a.v, b.v, -p);
    double e = (std::fabs(a.v) * b.e + std::fabs(b.v) * a.e + a.e * b.e + std::fabs(err)) * kSlack;
    // Below this the product or the bound itself may have lost bits to
    // underflow; the slack keeps the bound honest.
    if (e != 0 || std::fabs(p) < kTiny)
        e += kTiny;
    return Filtered(p, e);
}

using Exact = boost::multiprecision::number<boost::multiprecision::cpp_int_backend<>, boost::multiprecision::et_off>;

constexpr int kUnknown = 2;

int FilteredSign(const Filtered& f) {
    if (!std::isfinite(f.v) || !std::isfinite(f.e))
        return kUnknown;
    if (f.v > f.e)
        return 1;
    if (-f.v > f.e)
        return -1;
    if (f.v == 0 && f.e == 0)
        return 0;
    return kUnknown;
}

constexpr int kMaxInputs = 24;

// The sign of fn over the inputs. fn must be a homogeneous polynomial in
// the inputs (every predicate here is), so scaling all inputs by one power
// of two to integers keeps its sign.
template <class Fn>
int Sign(const double* in, int n, Fn fn) {
    std::array<Filtered, kMaxInputs> f;
    for (int i = 0; i < n; ++i)
        f[size_t(i)] = Filtered(in[i]);
    const int quick = FilteredSign(fn(f.data()));
    if (quick != kUnknown)
        return quick;

    int emin = INT_MAX;
    std::array<int64_t, kMaxInputs> mantissa{};
    std::array<int, kMaxInputs> exponent{};
    for (int i = 0; i < n; ++i) {
        if (in[i] == 0 || !std::isfinite(in[i]))
            continue;
        int e = 0;
        const double m = std::frexp(in[i], &e);
        mantissa[size_t(i)] = int64_t(std::ldexp(m, 53));
        exponent[size_t(i)] = e - 53;
        emin = std::min(emin, e - 53);
    }
    std::array<Exact, kMaxInputs> x;
    for (int i = 0; i < n; ++i) {
        if (mantissa[size_t(i)] == 0)
            continue;
        x[size_t(i)] = Exact(mantissa[size_t(i)]);
        x[size_t(i)] <<= unsigned(exponent[size_t(i)] - emin);
    }
    const Exact r = fn(x.data());
    return r.sign();
}

// Segment layout in the inputs: A0x, A0y, A1x, A1y, B0x, B0y, B1x, B1y.
template <class T>
T Denominator(const T* c) {
    return (c[2] - c[0]) * (c[5] - c[7]) - (c[3] - c[1]) * (c[4] - c[6]);
}

template <class T>
T TNumerator(const T* c) {
    return (c[5] - c[7]) * (c[4] - c[0]) - (c[4] - c[6]) * (c[5] - c[1]);
}

template <class T>
T UNumerator(const T* c) {
    return (c[5] - c[1]) * (c[2] - c[0]) - (c[3] - c[1]) * (c[4] - c[0]);
}

void PutIntersection(const Intersection& i, double* out) {
    out[0] = i.ax0;
    out[1] = i.ay0;
    out[2] = i.ax1;
    out[3] = i.ay1;
    out[4] = i.bx0;
    out[5] = i.by0;
    out[6] = i.bx1;
    out[7] = i.by1;
}

int DenominatorSign(const Intersection& i) {
    double in[8];
    PutIntersection(i, in);
    return Sign(in, 8, [](const auto* c) { return Denominator(c); });
}

// Homogeneous coordinates (X, Y, W) of a position read from the inputs at
// *k: two for a point (W = 1), eight for a crossing (W = d).
template <class T>
void Homogeneous(const T* c, bool crossing, int* k, T* X, T* Y, T* W) {
    const T* s = c + *k;
    if (!crossing) {
        *X = s[0];
        *Y = s[1];
        *W = T(1);
        *k += 2;
        return;
    }
    const T d = Denominator(s);
    const T t = TNumerator(s);
    *X = s[0] * d + t * (s[2] - s[0]);
    *Y = s[1] * d + t * (s[3] - s[1]);
    *W = d;
    *k += 8;
}

int PutPosition(const Position& p, double* out) {
    if (p.intersection) {
        PutIntersection(*p.intersection, out);
        return 8;
    }
    out[0] = p.point.x;
    out[1] = p.point.y;
    return 2;
}

}  // namespace

int ComparePoints(const Point<double>& a, const Point<double>& b) {
    if (b.y > a.y)
        return -1;
    if (a.y > b.y)
        return 1;
    if (b.x > a.x)
        return -1;
    if (a.x > b.x)
        return 1;
    return 0;
}

int CompareIntersectionAndPoint(const Intersection& i, const Point<double>& p) {
    if (i.yMin > p.y)
        return 1;
    if (p.y > i.yMax)
        return -1;
    double in[10];
    PutIntersection(i, in);
    in[8] = p.x;
    in[9] = p.y;
    // (crossing - p) * d * d along y, then along x: the sign of the
    // difference whatever the sign of d.
    const int y = Sign(in, 10, [](const auto* c) {
        const auto d = Denominator(c);
        return ((c[1] - c[9]) * d + TNumerator(c) * (c[3] - c[1])) * d;
    });
    if (y != 0)
        return y;
    return Sign(in, 10, [](const auto* c) {
        const auto d = Denominator(c);
        return ((c[0] - c[8]) * d + TNumerator(c) * (c[2] - c[0])) * d;
    });
}

int CompareIntersections(const Intersection& i, const Intersection& j) {
    if (&i == &j)
        return 0;
    if (i.yMin > j.yMax)
        return 1;
    if (j.yMin > i.yMax)
        return -1;
    double in[16];
    PutIntersection(i, in);
    PutIntersection(j, in + 8);
    // (crossing I - crossing J) * dI * dJ, times dI * dJ again for the
    // sign of the difference itself; along y, then along x.
    const int y = Sign(in, 16, [](const auto* c) {
        const auto dI = Denominator(c);
        const auto dJ = Denominator(c + 8);
        return ((c[1] - c[9]) * dI * dJ + TNumerator(c) * (c[3] - c[1]) * dJ -
                TNumerator(c + 8) * (c[11] - c[9]) * dI) *
               (dI * dJ);
    });
    if (y != 0)
        return y;
    return Sign(in, 16, [](const auto* c) {
        const auto dI = Denominator(c);
        const auto dJ = Denominator(c + 8);
        return ((c[0] - c[8]) * dI * dJ + TNumerator(c) * (c[2] - c[0]) * dJ -
                TNumerator(c + 8) * (c[10] - c[8]) * dI) *
               (dI * dJ);
    });
}

int ComparePositions(const Position& a, const Position& b) {
    if (a.intersection && b.intersection)
        return CompareIntersections(*a.intersection, *b.intersection);
    if (a.intersection)
        return CompareIntersectionAndPoint(*a.intersection, b.point);
    if (b.intersection)
        return -CompareIntersectionAndPoint(*b.intersection, a.point);
    return ComparePoints(a.point, b.point);
}

int LocatePointByLine(const LineSegment& l, const Point<double>& p) {
    const double in[6] = {l.x0, l.y0, l.x1, l.y1, p.x, p.y};
    // c1 - c2 with c1 = (L1.x - L0.x)(p.y - L0.y), c2 = (L1.y - L0.y)(p.x - L0.x).
    return -Sign(in, 6, [](const auto* c) { return (c[2] - c[0]) * (c[5] - c[1]) - (c[3] - c[1]) * (c[4] - c[0]); });
}

int LocateIntersectionByLine(const LineSegment& l, const Intersection& i) {
    // Quick answers where the crossing's own segments settle it.
    const Point<double> a0(i.ax0, i.ay0), a1(i.ax1, i.ay1), b0(i.bx0, i.by0), b1(i.bx1, i.by1);
    const int sa0 = LocatePointByLine(l, a0), sa1 = LocatePointByLine(l, a1);
    if (sa0 == sa1)
        return sa0;
    const int sb0 = LocatePointByLine(l, b0), sb1 = LocatePointByLine(l, b1);
    if (sb0 == sb1)
        return sb0;
    if (sa1 == 0)
        return sa0;
    if (sa0 == 0)
        return sa1;
    if (sb0 == 0)
        return sb1;
    if (sb1 == 0)
        return sb0;
    double in[12];
    PutIntersection(i, in);
    in[8] = l.x0;
    in[9] = l.y0;
    in[10] = l.x1;
    in[11] = l.y1;
    const int v = Sign(in, 12, [](const auto* c) {
        const auto d = Denominator(c);
        const auto t = TNumerator(c);
        return (c[10] - c[8]) * ((c[1] - c[9]) * d + t * (c[3] - c[1])) -
               (c[11] - c[9]) * ((c[0] - c[8]) * d + t * (c[2] - c[0]));
    });
    return -v * DenominatorSign(i);
}

int LocatePositionByLine(const LineSegment& l, const Position& p) {
    return p.intersection ? LocateIntersectionByLine(l, *p.intersection) : LocatePointByLine(l, p.point);
}

int OrientPositions(const Position& a, const Position& b, const Position& c) {
    if (!a.intersection && !b.intersection) {
        LineSegment l{a.point.x, a.point.y, b.point.x, b.point.y};
        return LocatePositionByLine(l, c);
    }
    double in[kMaxInputs];
    int n = PutPosition(a, in);
    n += PutPosition(b, in + n);
    n += PutPosition(c, in + n);
    const bool ia = a.intersection != nullptr, ib = b.intersection != nullptr, ic = c.intersection != nullptr;
    auto det = [ia, ib, ic](const auto* v) {
        using T = std::remove_cv_t<std::remove_reference_t<decltype(v[0])>>;
        T X1, Y1, W1, X2, Y2, W2, X3, Y3, W3;
        int k = 0;
        Homogeneous(v, ia, &k, &X1, &Y1, &W1);
        Homogeneous(v, ib, &k, &X2, &Y2, &W2);
        Homogeneous(v, ic, &k, &X3, &Y3, &W3);
        return X1 * (Y2 * W3 - Y3 * W2) - Y1 * (X2 * W3 - X3 * W2) + W1 * (X2 * Y3 - X3 * Y2);
    };
    int w = 1;
    if (a.intersection)
        w *= DenominatorSign(*a.intersection);
    if (b.intersection)
        w *= DenominatorSign(*b.intersection);
    if (c.intersection)
        w *= DenominatorSign(*c.intersection);
    return -Sign(in, n, det) * w;
}

bool Intersect(const LineSegment& a, const LineSegment& b, Intersection* out) {
    if (!out)
        return false;
    Intersection& i = *out;
    i.ax0 = a.x0;
    i.ay0 = a.y0;
    i.ax1 = a.x1;
    i.ay1 = a.y1;
    i.bx0 = b.x0;
    i.by0 = b.y0;
    i.bx1 = b.x1;
    i.by1 = b.y1;
    double in[8];
    PutIntersection(i, in);
    const double* c = in;
    i.d = Denominator(c);
    i.tNum = TNumerator(c);
    i.uNum = UNumerator(c);
    i.yMin = std::min(std::min(a.y0, a.y1), std::min(b.y0, b.y1));
    i.yMax = std::max(std::max(a.y0, a.y1), std::max(b.y0, b.y1));
    const int sd = Sign(in, 8, [](const auto* v) { return Denominator(v); });
    if (sd == 0)
        return false;
    // 0 <= t/d <= 1 and 0 <= u/d <= 1, decided exactly.
    const int st = Sign(in, 8, [](const auto* v) { return TNumerator(v); });
    const int su = Sign(in, 8, [](const auto* v) { return UNumerator(v); });
    if (st * sd < 0 || su * sd < 0)
        return false;
    const int rt = Sign(in, 8, [](const auto* v) { return Denominator(v) - TNumerator(v); });
    const int ru = Sign(in, 8, [](const auto* v) { return Denominator(v) - UNumerator(v); });
    return rt * sd >= 0 && ru * sd >= 0;
}

Point<double> IntersectionPoint(const Intersection& i) {
    const double t = i.d != 0 ? i.tNum / i.d : 0.0;
    return Point<double>(i.ax0 + t * (i.ax1 - i.ax0), i.ay0 + t * (i.ay1 - i.ay0));
}

}  // namespace Robust
}  // namespace Graphics
