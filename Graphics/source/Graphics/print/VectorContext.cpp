/*
 * Holds the parts shared by vector contexts: filling glyphs as outlines, reading mask samples,
 * inverting matrices and keeping a current context per thread. CurrentVectorContextScope sets the
 * current context and puts the former one back, so scopes may nest but must end in reverse order.
 */
#include <Graphics/CGContextSink.h>
#include <Graphics/VectorContext.h>

#include <cmath>

namespace Graphics {

namespace {
thread_local VectorContext* currentContext = nullptr;
}

VectorContext::~VectorContext() = default;

// Collects the outlines in one path and fills once with the non-zero rule, so overlapping glyphs
// are not painted twice. Characters and advances are not used here.
void VectorContext::ShowGlyphs(const std::vector<VectorGlyph>& glyphs) {
    BeginPath();
    auto sink = std::make_shared<CGContextSink>(this);
    for (const VectorGlyph& glyph : glyphs)
        if (glyph.outline)
            glyph.outline->Transform(glyph.matrix, sink);
    if (IsPathEmpty())
        return;
    FillPath();
}

float VectorImage::DecodedSample(int32_t x, int32_t y) const {
    // Pixels outside the image or its data read as 1, unaffected by decode.
    if (x < 0 || y < 0 || x >= width || y >= height || bitsPerPixel <= 0)
        return 1.0f;
    size_t offset = size_t(y) * size_t(bytesPerRow);
    float sample = 0;
    if (bitsPerPixel == 1) {
        size_t at = offset + size_t(x) / 8;
        if (at >= data.size())
            return 1.0f;
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of the row's second byte.
        sample = float((data[at] >> (7 - x % 8)) & 1);
    } else {
        size_t at = offset + size_t(x) * size_t(bitsPerPixel / 8);
        if (at >= data.size())
            return 1.0f;
        sample = float(data[at]) / 255.0f;
    }
    return decode[0] + sample * (decode[1] - decode[0]);
}

VectorContext* GetCurrentVectorContext() { return currentContext; }

void SetCurrentVectorContext(VectorContext* context) { currentContext = context; }

CurrentVectorContextScope::CurrentVectorContextScope(VectorContext* context) : previous(currentContext) {
    currentContext = context;
}

CurrentVectorContextScope::~CurrentVectorContextScope() { currentContext = previous; }

// On false, *out keeps its old value. Scaling by 2 with a shift of 10 inverts to 0.5 and -5.
bool InvertVectorMatrix(const Matrix& m, Matrix* out) {
    double det = double(m.m11) * m.m22 - double(m.m12) * m.m21;
    if (!std::isfinite(det) || det == 0 || !std::isfinite(m.dx) || !std::isfinite(m.dy))
        return false;
    double a = m.m22 / det, b = -m.m12 / det, c = -m.m21 / det, d = m.m11 / det;
    double e = -(m.dx * a + m.dy * c), f = -(m.dx * b + m.dy * d);
    Matrix inverse{float(a), float(b), float(c), float(d), float(e), float(f)};
    // A value finite in double can still overflow when narrowed to float, so the result is checked
    // again.
    if (!std::isfinite(inverse.m11) || !std::isfinite(inverse.m12) || !std::isfinite(inverse.m21) ||
        !std::isfinite(inverse.m22) || !std::isfinite(inverse.dx) || !std::isfinite(inverse.dy))
        return false;
    *out = inverse;
    return true;
}

}  // namespace Graphics
