/*
 * Turns rasterized shapes into coloured vertices laid out as one continuous triangle strip.
 * Coverage rows, rectangles and trapezoids are all appended to the same vertex buffer, and
 * repeated vertices form zero-area triangles that join one shape to the next without drawing
 * between them. Partial coverage becomes a scaled colour, and soft edges become a fade to
 * transparent.
 */
#include <Graphics/GLRasterizationSink.h>
#include <Graphics/GLVertexBuffer.h>

#include <limits>

namespace Graphics {

namespace {

constexpr int32_t kFullCoverage = 64;
constexpr uint32_t kFullScale = 256;
constexpr uint32_t kCoverageToScale = 4;
constexpr uint32_t kTransparent = 0;
constexpr int32_t kEndMarker = std::numeric_limits<int32_t>::max();
// Keeps every pixel centre off the ends of a span's triangle.
constexpr float kSpanOffset = -0.33333334f;

}  // namespace

uint32_t GLRasterizationSink::ScaleColor(uint32_t c, uint32_t s) {
    // 256 stands for full scale and bypasses the arithmetic. Below it each byte is scaled
    // separately and rounded down: 0xFF at 128 becomes 127.
    if (s >= kFullScale)
        return c;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((c >> shift) & 0xFFu) * s) >> 8) << shift;
    return out;
}

void GLRasterizationSink::AddVertex(const Point<float>& p, uint32_t alpha) {
    vertices->AddVertex(p, ScaleColor(color, alpha));
}

void GLRasterizationSink::AddCoverage(int y, const std::shared_ptr<CoverageBuffer>& coverage) {
    if (!coverage)
        return;
    const float yc = float(y) + 0.5f;
    for (const CoverageBuffer::Node* node = coverage->GetHead(); node && node->x != kEndMarker; node = node->next) {
        const CoverageBuffer::Node* next = node->next;
        if (!next)
            break;
        if (node->coverage == 0)
            continue;
        // Coverage runs to 64 and the scale to 256, so coverage 32 becomes 128, about half the
        // colour.
        const uint32_t spanColor = node->coverage >= kFullCoverage
                                       ? color
                                       : ScaleColor(color, uint32_t(node->coverage) * kCoverageToScale);
        const float xs = float(node->x) + kSpanOffset;
        const float xe = float(next->x) + kSpanOffset;
        const float h = halfHeight;
        // Each span is a thin triangle with its point at xs and its upright base at xe, both
        // centred on the row's middle.
        vertices->AddVertex(Point<float>(xs, yc), spanColor);
        vertices->AddVertex(Point<float>(xs, yc), spanColor);
        vertices->AddVertex(Point<float>(xe, yc + h), spanColor);
        vertices->AddVertex(Point<float>(xe, yc - h), spanColor);
        // Repeats the last vertex when a gap or the end follows. An adjoining span needs no
        // repeat, as it starts on this base's line and the joining triangles have no area.
        if (next->x == kEndMarker || next->coverage == 0)
            vertices->AddVertex(Point<float>(xe, yc - h), spanColor);
        halfHeight = -halfHeight;
    }
}

void GLRasterizationSink::AddRectangle(int x0, int y0, int x1, int y1) {
    const float l = float(x0), t = float(y0), r = float(x1), b = float(y1);
    vertices->AddVertex(Point<float>(l, t), color);
    vertices->AddVertex(Point<float>(l, t), color);
    vertices->AddVertex(Point<float>(l, b), color);
    vertices->AddVertex(Point<float>(r, t), color);
    vertices->AddVertex(Point<float>(r, b), color);
    vertices->AddVertex(Point<float>(r, b), color);
}

void GLRasterizationSink::AddTrapezoid(float y0, float l0, float r0, float y1, float l1, float r1, float wl,
                                       float wr) {
    // The fade straddles the edge: l0 = 10 with wl = 0.5 runs from transparent at 9.5 to full
    // colour at 10.5. A zero width gives a hard edge and needs only the repeated joining vertex.
    if (wl != 0.0f) {
        vertices->AddVertex(Point<float>(l0 - wl, y0), kTransparent);
        vertices->AddVertex(Point<float>(l0 - wl, y0), kTransparent);
        vertices->AddVertex(Point<float>(l1 - wl, y1), kTransparent);
    } else {
        vertices->AddVertex(Point<float>(l0, y0), color);
    }
    vertices->AddVertex(Point<float>(l0 + wl, y0), color);
    vertices->AddVertex(Point<float>(l1 + wl, y1), color);
    vertices->AddVertex(Point<float>(r0 - wr, y0), color);
    vertices->AddVertex(Point<float>(r1 - wr, y1), color);
    if (wr != 0.0f) {
        vertices->AddVertex(Point<float>(r0 + wr, y0), kTransparent);
        vertices->AddVertex(Point<float>(r1 + wr, y1), kTransparent);
        vertices->AddVertex(Point<float>(r1 + wr, y1), kTransparent);
    } else {
        vertices->AddVertex(Point<float>(r1, y1), color);
    }
}

}  // namespace Graphics
