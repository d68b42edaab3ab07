#include <Graphics/SwTriMesh.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Graphics {

TriMeshGradient::TriMeshGradient(const Vertex* vertices, unsigned long count) {
    if (!vertices || count == 0)
        return;
    if (count > m_vertices.max_size())
        throw std::length_error("TriMeshGradient: too many vertices");
    m_vertices.assign(vertices, vertices + count);
}

TriMeshGradient::~TriMeshGradient() = default;

namespace {

// Fixed point with 4 fractional bits about pixel centres: pixel (i, j) has
// its centre at (16i, 16j). Products of two coordinates and a difference
// need more than 64 bits for vertices far outside the bitmap.
using Wide = __int128;

// Beyond this a vertex is not a drawing but a damaged file; its triangles
// are left out (NaN included).
constexpr double kFixedLimit = 1125899906842624.0;  // 2^50

struct FixedVertex {
    int64_t x;
    int64_t y;
    float c[4];  // red, green, blue, alpha, 0 to 1
};

bool ToFixed(const Point<float>& p, uint32_t argb, FixedVertex* out) {
    const double fx = static_cast<double>((p.x - 0.5f) * 16.0f);
    const double fy = static_cast<double>((p.y - 0.5f) * 16.0f);
    if (!(std::fabs(fx) < kFixedLimit && std::fabs(fy) < kFixedLimit))
        return false;
    out->x = static_cast<int64_t>(fx);
    out->y = static_cast<int64_t>(fy);
    out->c[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out->c[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out->c[2] = float(argb & 0xFF) / 255.0f;
    out->c[3] = float(argb >> 24) / 255.0f;
    return true;
}

Wide CeilDiv(Wide n, Wide d) {  // d > 0
    const Wide q = n / d;
    return (n % d > 0) ? q + 1 : q;
}

// The first pixel column at or right of the edge p0 -> p1 (p1.y > p0.y) on
// the fixed-point row y.
Wide EdgeColumn(const FixedVertex& p0, const FixedVertex& p1, int64_t y) {
    const Wide dy = Wide(p1.y) - p0.y;
    return CeilDiv(Wide(p0.x) * dy + (Wide(p1.x) - p0.x) * (Wide(y) - p0.y), 16 * dy);
}

int ClampColumn(Wide v, int w) { return v < 0 ? 0 : (v > w ? w : static_cast<int>(v)); }

uint32_t ToByte(double c) {
    if (!(c > 0.0))
        return 0;
    return c >= 1.0 ? 255u : static_cast<uint32_t>(c * 255.0);
}

uint32_t PackPremultiplied(const double c[4]) {
    const uint32_t r = ToByte(c[0]), g = ToByte(c[1]), b = ToByte(c[2]), a = ToByte(c[3]);
    const uint32_t f = a + 1;
    if (f == 256)
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    return (a << 24) | (((r * f) >> 8) << 16) | (((g * f) >> 8) << 8) | ((b * f) >> 8);
}

void FillTriangle(FixedVertex v[3], int width, int height, const LockedData& locked) {
    std::sort(v, v + 3, [](const FixedVertex& p, const FixedVertex& q) { return p.y < q.y; });
    const FixedVertex &t = v[0], &m = v[1], &b = v[2];
    if (b.y == t.y)
        return;
    const Wide cross = (Wide(m.x) - t.x) * (Wide(b.y) - t.y) - (Wide(m.y) - t.y) * (Wide(b.x) - t.x);
    // Collinear vertices cover no pixel centre.
    if (cross == 0)
        return;
    const bool middleLeft = cross < 0;

    // Colour gradients per pixel, in doubles so that large triangles keep
    // their colours.
    const double ea = double(m.x - t.x) / 16, eb = double(m.y - t.y) / 16;
    const double ec = double(b.x - t.x) / 16, ee = double(b.y - t.y) / 16;
    const double k = -1.0 / (ea * ee - eb * ec);
    double ddx[4], ddy[4];
    for (int ch = 0; ch < 4; ++ch) {
        const double dm = double(m.c[ch]) - t.c[ch], db = double(b.c[ch]) - t.c[ch];
        ddx[ch] = (eb * db - ee * dm) * k;
        ddy[ch] = (ec * dm - ea * db) * k;
    }

    // Rows whose centre lies in [t.y, b.y); (y + 15) >> 4 is ceil(y / 16).
    const int64_t firstRow = std::max<int64_t>((t.y + 15) >> 4, 0);
    const int64_t endRow = std::min<int64_t>((b.y + 15) >> 4, height);
    for (int64_t j = firstRow; j < endRow; ++j) {
        const int64_t y = 16 * j;
        const Wide longEdge = EdgeColumn(t, b, y);
        const Wide shortEdge = y < m.y ? EdgeColumn(t, m, y) : EdgeColumn(m, b, y);
        const int xl = ClampColumn(middleLeft ? shortEdge : longEdge, width);
        const int xr = ClampColumn(middleLeft ? longEdge : shortEdge, width);
        if (xl >= xr)
            continue;
        double c[4];
        for (int ch = 0; ch < 4; ++ch)
            c[ch] = t.c[ch] + ddx[ch] * (double(16 * int64_t(xl)) - double(t.x)) / 16 +
                    ddy[ch] * (double(y) - double(t.y)) / 16;
        uint8_t* row = locked.data + static_cast<ptrdiff_t>(j) * locked.stride;
        for (int i = xl; i < xr; ++i) {
            const uint32_t word = PackPremultiplied(c);
            std::memcpy(row + static_cast<ptrdiff_t>(i) * 4, &word, sizeof word);
            for (int ch = 0; ch < 4; ++ch)
                c[ch] += ddx[ch];
        }
    }
}

}  // namespace

void TriMeshFiller::Fill(const std::shared_ptr<TriMeshGradient>& mesh, const Matrix& matrix,
                         const std::shared_ptr<BitmapBase>& bitmap, const Point<int>& origin) {
    if (!mesh || !bitmap)
        return;
    // Words of 32 bits are written: any other layout would be overrun.
    if (PixelFormat::GetBitsPerPixel(bitmap->GetPixelFormat()) != 32)
        return;
    const Size<int> size = bitmap->GetSize();
    const std::vector<Vertex>& vertices = mesh->GetVertices();
    std::vector<Vertex> mapped(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Point<float>& p = vertices[i].position;
        mapped[i].position = Point<float>(matrix.m11 * p.x + matrix.m21 * p.y + matrix.dx,
                                          matrix.m12 * p.x + matrix.m22 * p.y + matrix.dy);
        mapped[i].color = vertices[i].color;
    }
    const LockedData locked = bitmap->Lock(nullptr, LockMode::Write);
    if (locked.data && size.width > 0 && size.height > 0) {
        const float x0 = float(origin.x), y0 = float(origin.y);
        const float w = x0 + float(size.width), h = y0 + float(size.height);
        for (size_t k = 2; k < mapped.size(); ++k) {
            const Vertex* tri[3] = {&mapped[k - 2], &mapped[k - 1], &mapped[k]};
            auto all = [&](auto pred) { return pred(*tri[0]) && pred(*tri[1]) && pred(*tri[2]); };
            if (all([&](const Vertex& v) { return v.position.x < x0; }) ||
                all([&](const Vertex& v) { return v.position.x >= w; }) ||
                all([&](const Vertex& v) { return v.position.y < y0; }) ||
                all([&](const Vertex& v) { return v.position.y >= h; }))
                continue;
            FixedVertex fixed[3];
            bool ok = true;
            for (int i = 0; i < 3; ++i) {
                ok = ok && ToFixed(tri[i]->position, tri[i]->color, &fixed[i]);
                // The bitmap's whole-pixel origin comes off on the grid,
                // exactly: a part drawn at any origin fills the pixels the
                // whole drawing does, with the same colours.
                fixed[i].x -= 16 * int64_t(origin.x);
                fixed[i].y -= 16 * int64_t(origin.y);
            }
            if (ok)
                FillTriangle(fixed, size.width, size.height, locked);
        }
    }
    bitmap->Unlock();
}

}  // namespace Graphics
