/*
 * Gives the geometry tests two views of one shape: sinks that turn stream and rasteriser callbacks
 * into text, polygons and pixel counts, and a cairo rendering of the same stream to hold those
 * pixels against. For cairo, a geometry is replayed through CairoPath onto an A8 surface and a
 * callback then fills or strokes it, while Rasterize collects the library's own coverage in a
 * CoverageImage. Both sides end as width * height bytes without row padding. CompareWithCairo
 * walks them pixel by pixel and writes both pictures to disk when they disagree.
 */
#include "TestSupport.h"

#include <Graphics/Stroke.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace GeometryTest {

namespace {

// The words are built in a stream: GCC 12 warns falsely (-Wrestrict) about
// short string concatenations at -O2.
std::string Pt(const P& p) {
    std::ostringstream s;
    s << p.x << ',' << p.y;
    return s.str();
}

// Puts a space before each word except the first, so "R0" followed by 'M' and "0,0" becomes "R0
// M0,0".
void Word(std::string& text, char op, const std::string& rest = std::string()) {
    std::ostringstream s;
    s << text << (text.empty() ? "" : " ") << op << rest;
    text = s.str();
}

// Replays a stream into a cairo path.
class CairoPath : public Graphics::GeometrySink {
public:
    explicit CairoPath(cairo_t* cr) : m_cr(cr) {}
    void SetFillRule(Graphics::FillRule::Enum rule) override {
        cairo_set_fill_rule(m_cr, rule == Graphics::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                       : CAIRO_FILL_RULE_WINDING);
    }
    void BeginFigure(const P& p) override {
        cairo_move_to(m_cr, p.x, p.y);
        m_start = p;
        m_segments = 0;
    }
    // A figure of one point is a zero-length segment in cairo's terms.
    void EndFigure() override {
        // A bare move_to would leave cairo nothing to stroke, whereas a segment back to the same
        // point yields a dot with round caps.
        if (!m_segments)
            cairo_line_to(m_cr, m_start.x, m_start.y);
    }
    void EndFigureClose() override {
        // EndFigure goes first so that a closed one-point figure also gets its segment before the
        // path is closed.
        EndFigure();
        cairo_close_path(m_cr);
    }
    void LineTo(const P& p) override {
        cairo_line_to(m_cr, p.x, p.y);
        ++m_segments;
    }
    void CurveTo(const P& c1, const P& c2, const P& p) override {
        cairo_curve_to(m_cr, c1.x, c1.y, c2.x, c2.y, p.x, p.y);
        ++m_segments;
    }

private:
    // Borrowed: CairoRender creates and destroys the context, and the sink has to be done with it
    // by then.
    cairo_t* m_cr;
    P m_start;
    int m_segments = 0;
};

// The path is already on the context when draw is called, so the callback only sets its parameters
// and fills or strokes. The context pointer is handed through untouched and may be null for a
// callback that ignores it.
std::vector<uint8_t> CairoRender(const Graphics::Geometry& g, int width, int height,
                                 void (*draw)(cairo_t*, const void*), const void* context) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    // Curves are flattened more finely than with cairo's default of 0.1, which keeps the
    // reference's own error small.
    cairo_set_tolerance(cr, 0.05);
    g.SendToSink(std::make_shared<CairoPath>(cr));
    draw(cr, context);
    // Pending drawing has to reach the surface's memory before the pixels are read directly.
    cairo_surface_flush(surface);
    // Cairo aligns rows to 4 bytes, so a 10 pixel wide A8 row takes 12 bytes. Copying row by row
    // drops that padding.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> out(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        std::copy(data + size_t(y) * stride, data + size_t(y) * stride + width, out.begin() + size_t(y) * width);
    // The data pointer dies with the surface, so the pixels must have been copied out before this
    // point.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

// Carries the stroke settings through draw's void pointer, since a lambda that captures can't
// become a plain function pointer. The parameters are borrowed and need to live only until
// CairoRender returns.
struct StrokeContext {
    float width;
    const Graphics::StrokeParameters* parameters;
};

void WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y)
        std::copy(pixels.begin() + size_t(y) * width, pixels.begin() + size_t(y + 1) * width,
                  data + size_t(y) * stride);
    // Tells cairo that the pixels were changed behind its back, before it reads them for the PNG.
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

}  // namespace

void Recorder::SetFillRule(Graphics::FillRule::Enum rule) { Word(text, 'R', std::to_string(int(rule))); }

// figures and closed grow together here and nowhere else, so closed[i] belongs to figures[i].
void Recorder::BeginFigure(const P& p) {
    Word(text, 'M', Pt(p));
    figures.push_back({p});
    closed.push_back(false);
}

void Recorder::EndFigure() { Word(text, 'E'); }

void Recorder::EndFigureClose() {
    Word(text, 'Z');
    // A call ahead of the first BeginFigure is still recorded in text, but there is no figure to
    // mark, and back() on an empty vector is undefined.
    if (!closed.empty())
        closed.back() = true;
}

void Recorder::LineTo(const P& p) {
    Word(text, 'L', Pt(p));
    if (!figures.empty())
        figures.back().push_back(p);
}

// Only the end point joins the polygon, so PolygonArea of a curved figure measures its chords, not
// the curve.
void Recorder::CurveTo(const P& c1, const P& c2, const P& p) {
    Word(text, 'C', Pt(c1) + ' ' + Pt(c2) + ' ' + Pt(p));
    if (!figures.empty())
        figures.back().push_back(p);
}

// Shoelace formula, with the modulo joining the last point to the first. The square 0,0 10,0 10,10
// 0,10 sums 0 + 100 + 100 + 0 and gives 100. An empty polygon gives 0.
double PolygonArea(const std::vector<P>& polygon) {
    double a = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const P& p = polygon[i];
        const P& q = polygon[(i + 1) % polygon.size()];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return a * 0.5;
}

CoverageImage::CoverageImage(int w, int h, bool trapezoids)
    : width(w), height(h), coverage(size_t(w) * h, 0), m_trapezoids(trapezoids) {}

// Each node's coverage holds from its x up to the next node's x, so the last node only ends a span
// and its own coverage isn't read. Nodes (2, 64) and (5, 0) add 64 to pixels 2, 3 and 4. The
// buffer needs at least one node.
void CoverageImage::AddCoverage(int y, const std::shared_ptr<Graphics::CoverageBuffer>& buffer) {
    rowsSeen.push_back(y);
    // Pushed even for rows outside the image, which keeps rowSpans[i] in step with rowsSeen[i].
    rowSpans.emplace_back();
    for (const auto* n = buffer->GetHead(); n->next; n = n->next) {
        // The extremes are taken before clipping, so spans outside the image count too. As both
        // start at 0, minCoverage moves only for a negative coverage.
        maxCoverage = std::max(maxCoverage, n->coverage);
        minCoverage = std::min(minCoverage, n->coverage);
        if (y < 0 || y >= height || n->coverage == 0)
            continue;
        const int x0 = std::max(n->x, 0), x1 = std::min(n->next->x, width);
        for (int x = x0; x < x1; ++x) {
            // Coverage is added, not set: overlapping spans show up in At as more than 64.
            coverage[size_t(y) * width + x] += n->coverage;
            rowSpans.back().push_back(x);
            rowSpans.back().push_back(n->coverage);
        }
    }
}

// Right and bottom are exclusive, and 64 stands for a fully covered pixel. The list keeps the
// rectangle unclipped; only the pixels are limited to the image.
void CoverageImage::AddRectangle(int left, int top, int right, int bottom) {
    rectangles.emplace_back(left, top, right, bottom);
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, width); ++x)
            coverage[size_t(y) * width + x] += 64;
}

// Trapezoids never reach the pixel array, so they are missing from At and ToBytes and count only
// in Area. The area is height times mean width: height 4 with widths 2 and 6 gives 16. The ramps
// are recorded but don't enter into it.
void CoverageImage::AddTrapezoid(float top, float leftTop, float rightTop, float bottom, float leftBottom,
                                 float rightBottom, float leftRamp, float rightRamp) {
    trapezoids.push_back({top, leftTop, rightTop, bottom, leftBottom, rightBottom, leftRamp, rightRamp});
    trapezoidArea += double(bottom - top) * ((rightTop - leftTop) + (rightBottom - leftBottom)) * 0.5;
}

std::vector<uint8_t> CoverageImage::ToBytes() const {
    std::vector<uint8_t> out(coverage.size());
    for (size_t i = 0; i < coverage.size(); ++i)
        out[i] = static_cast<uint8_t>((std::clamp(coverage[i], 0, 64) * 255 + 32) / 64);
    return out;
}

// Uses the raw sums, so pixels covered twice count twice. Pixel coverage stops at the image's
// edge, while trapezoids count in full.
double CoverageImage::Area() const {
    double sum = 0.0;
    for (int c : coverage)
        sum += c;
    return sum / 64.0 + trapezoidArea;
}

std::shared_ptr<CoverageImage> Rasterize(const std::shared_ptr<Graphics::Geometry>& g, int width, int height,
                                         bool adjustRectangles, const Graphics::Matrix& m) {
    auto image = std::make_shared<CoverageImage>(width, height);
    Graphics::RasterizeGeometry(g, m, Graphics::Rect<float>(0, 0, float(width), float(height)), adjustRectangles,
                                image);
    return image;
}

std::vector<uint8_t> CairoFill(const Graphics::Geometry& g, int width, int height) {
    return CairoRender(
        g, width, height, [](cairo_t* cr, const void*) { cairo_fill(cr); }, nullptr);
}

std::vector<uint8_t> CairoStroke(const Graphics::Geometry& g, int width, int height, float lineWidth,
                                 const Graphics::StrokeParameters& parameters) {
    const StrokeContext context{lineWidth, &parameters};
    return CairoRender(
        g, width, height,
        [](cairo_t* cr, const void* c) {
            const auto& sc = *static_cast<const StrokeContext*>(c);
            const auto& sp = *sc.parameters;
            cairo_set_line_width(cr, sc.width);
            // Any cap other than round or square is drawn as butt, and below any join other than
            // round or miter as bevel.
            cairo_set_line_cap(cr, sp.lineCap == Graphics::LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                   : sp.lineCap == Graphics::LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                             : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, sp.lineJoin == Graphics::LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                    : sp.lineJoin == Graphics::LineJoin::Miter ? CAIRO_LINE_JOIN_MITER
                                                                               : CAIRO_LINE_JOIN_BEVEL);
            cairo_set_miter_limit(cr, sp.miterLimit);
            // Cairo takes dashes as doubles. An empty list passes a count of 0, which turns
            // dashing off.
            std::vector<double> dashes(sp.dashes.begin(), sp.dashes.end());
            cairo_set_dash(cr, dashes.data(), int(dashes.size()), sp.dashOffset);
            cairo_stroke(cr);
        },
        &context);
}

std::shared_ptr<Graphics::Geometry> Outline(const Graphics::Geometry& g, float width,
                                            const Graphics::StrokeParameters& parameters, float tolerance) {
    auto outline = std::make_shared<Graphics::Geometry>();
    g.Widen(width, parameters, tolerance, outline);
    return outline;
}

Comparison CompareWithCairo(const std::string& name, const std::vector<uint8_t>& ours,
                            const std::vector<uint8_t>& cairo, int width, int height, int edgeTolerance) {
    Comparison result;
    int interiorBad = 0, edgeBad = 0, worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t c = cairo[size_t(y) * width + x];
            bool uniform = c == 0 || c == 255;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1 && uniform; ++dx) {
                    // Clamping repeats the border pixels, so a corner pixel is judged by the four
                    // pixels that exist around it.
                    const int nx = std::clamp(x + dx, 0, width - 1), ny = std::clamp(y + dy, 0, height - 1);
                    uniform = cairo[size_t(ny) * width + nx] == c;
                }
            const int diff = std::abs(int(ours[size_t(y) * width + x]) - int(c));
            // In flat areas a difference of 1 already counts as bad; near edges only one above
            // edgeTolerance does.
            if (uniform && diff != 0)
                ++interiorBad;
            else if (!uniform && diff > edgeTolerance)
                ++edgeBad;
            // Tracks edge pixels alone, including those within tolerance, so an interior mismatch
            // doesn't show in this number.
            if (!uniform)
                worst = std::max(worst, diff);
        }
    if (interiorBad || edgeBad) {
        result.ok = false;
        const std::filesystem::path dir = std::filesystem::path(ORLO_STAGE_DIR) / "test-output" / "geometry";
        std::filesystem::create_directories(dir);
        const std::string ourPath = (dir / (name + "-ours.png")).string();
        const std::string cairoPath = (dir / (name + "-cairo.png")).string();
        WritePng(ourPath, ours, width, height);
        WritePng(cairoPath, cairo, width, height);
        result.message = name + ": " + std::to_string(interiorBad) + " interior and " + std::to_string(edgeBad) +
                         " edge pixels differ (worst edge difference " + std::to_string(worst) + "); see " +
                         ourPath + " and " + cairoPath;
    }
    return result;
}

}  // namespace GeometryTest
