#pragma once

#include <Graphics/Geometry.h>
#include <Graphics/Region.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace Graphics {

// Sub-pixel grids, as the log2 of the samples along each axis of a pixel.
// Fills sample 8 x 8. Glyph outlines take the glyph grid, which samples
// nothing: each pixel gets the area its outline's winding covers, as a grid
// of any fineness would come to, because at reading sizes the coarse grid
// moves a stem's edge by up to an eighth of a pixel, and even 32 sub-rows
// put a stem thinner than a pixel a thirty-second of full coverage off its
// thickness, which lightened or darkened the many horizontal strokes of
// dense text (Hangul, for one) past the peers' tolerance. Under the
// non-zero rule the area is that of the winding's magnitude up to one, under
// even-odd its distance from the nearest even count.
// Sinks get 0 to 64 per pixel on either grid.
inline constexpr int32_t kStandardGridShift = 3;
inline constexpr int32_t kGlyphGridShift = 6;

// One pixel row of coverage: an x-sorted list of breakpoints between two
// sentinels; a node's coverage holds from its x up to the next node's x.
// Coverage runs from 0 to 64 (8 x 8 samples) when handed to a sink.
class GRAPHICS_API CoverageBuffer {
public:
    struct Node {
        Node* next;
        int32_t x;
        int32_t coverage;
    };

    CoverageBuffer();
    CoverageBuffer(const CoverageBuffer&) = delete;
    CoverageBuffer& operator=(const CoverageBuffer&) = delete;

    // Empties the row; the list of the previous row is only valid until then.
    // In the header: the rasteriser calls it once a pixel row, and a glyph's
    // rows are already empty when it does.
    void Reset() {
        if (m_low <= m_high)
            ClearTouched();
        m_low = std::numeric_limits<int32_t>::max();
        m_high = std::numeric_limits<int32_t>::min();
        m_built = false;
    }
    // x0 < x1 in sub-pixel units: eighths of a pixel.
    void InsertSpan(int32_t x0, int32_t x1);
    // `count` spans as InsertSpan takes them, each x0 < x1, as pairs; least
    // and most are the smallest x0 and the largest x1 among them.
    void InsertSpans(const int32_t* spans, size_t count, int32_t least, int32_t most);

    // Direct access for a rasteriser that adds the coverage of edges itself:
    // a span [x0, x1) is what an edge at x0 gives from its x to the right
    // (its pixel the part right of x, every pixel after it whole) less what
    // one at x1 gives. Open makes room for the pixels [low, high] and counts
    // them as touched; cells and across are then indexed by pixel - origin.
    struct Access {
        int32_t* cells;
        int32_t* across;
        int32_t origin;
    };
    Access Open(int32_t low, int32_t high) {
        // In the header: every stretch of a glyph row opens the row, and the
        // cells nearly always hold the pixels already.
        if (!(low >= m_origin && int64_t(high) < int64_t(m_origin) + int64_t(m_cells.size())))
            Cover(low, high);
        m_low = std::min(m_low, low);
        m_high = std::max(m_high, high);
        m_built = false;
        return Access{m_cells.data(), m_across.data(), m_origin};
    }

    // Each pixel of [0, width) with coverage above 0 raised to that
    // coverage, at most cap: what walking GetHead's runs would write.
    void MaxInto(uint8_t* row, int32_t width, int32_t cap) const;
    // MaxInto and then Reset, in one pass over the row.
    void DrainInto(uint8_t* row, int32_t width, int32_t cap);

    // The row as runs of pixels of one coverage, in order, between a head at
    // the least and a tail at the largest x, both without coverage; made from
    // the pixels when asked for.
    const Node* GetHead() const;
    // The runs of GetHead's list that have coverage, each cut to [left,
    // right) and handed to run(x0, x1, coverage) in order, straight from the
    // pixels: a sink that composites each run as it comes needs no list.
    template <typename Run>
    void ForEachRun(int32_t left, int32_t right, Run run) const;
    // The pixels [low, high) that every run of ForEachRun lies in; false
    // for a row without any.
    bool RunBounds(int32_t& low, int32_t& high) const {
        if (m_low > m_high)
            return false;
        low = m_low;
        high = m_high + 1;
        return true;
    }

private:
    // Zeroes the cells of the pixels touched, at least one.
    void ClearTouched();
    // Makes room for the pixels [low, high] in the cells.
    void Cover(int32_t low, int32_t high);
    int32_t CellAt(int32_t pixel) const { return pixel - m_origin; }

    // Pixels that add nothing to the cells or the steps are passed over this
    // many at a time while the coverage holds.
    static constexpr int32_t kSkipPixels = 4;
    // The first pixel from `p` on, up to `high`, that may add to the cells
    // or the steps, passing over the quiet ones kSkipPixels at a time; past
    // `high` when all of them are quiet.
    int32_t SkipQuiet(int32_t p, int32_t high) const {
        const int32_t* cells = m_cells.data();
        const int32_t* steps = m_across.data();
        while (int64_t(p) + kSkipPixels - 1 <= high) {
            const auto i = static_cast<size_t>(CellAt(p));
            uint64_t words[2 * kSkipPixels * sizeof(int32_t) / sizeof(uint64_t)];
            std::memcpy(words, cells + i, kSkipPixels * sizeof(int32_t));
            std::memcpy(words + kSkipPixels / 2, steps + i, kSkipPixels * sizeof(int32_t));
            if ((words[0] | words[1] | words[2] | words[3]) != 0)
                break;
            p += kSkipPixels;
        }
        return p;
    }

    // Per pixel from m_origin on: the coverage its spans' ends give it, and
    // the whole pixels the spans lying across it give it and every pixel
    // right of it (a span's last pixel takes them back), summed from the
    // left when the runs are made. A span costs the same however wide it is.
    std::vector<int32_t> m_cells;
    std::vector<int32_t> m_across;
    int32_t m_origin = 0;
    // The pixels touched since the last Reset, inclusive; none when low > high.
    int32_t m_low = std::numeric_limits<int32_t>::max();
    int32_t m_high = std::numeric_limits<int32_t>::min();
    mutable std::vector<Node> m_nodes;
    mutable bool m_built = false;
};

template <typename Run>
void CoverageBuffer::ForEachRun(int32_t left, int32_t right, Run run) const {
    if (m_low > m_high || left >= right)
        return;
    const int32_t* cells = m_cells.data();
    const int32_t* steps = m_across.data();
    int32_t across = 0, last = 0, start = 0;
    auto finish = [&](int32_t end) {
        const int32_t x0 = std::max(start, left), x1 = std::min(end, right);
        if (last != 0 && x0 < x1)
            run(x0, x1, last);
    };
    // Nothing at or right of `right` is handed on: the scan stops there.
    const int32_t high = int64_t(right) - 1 < int64_t(m_high) ? right - 1 : m_high;
    int32_t p = m_low;
    for (; p <= high; ++p) {
        if (last == across) {
            p = SkipQuiet(p, high);
            if (p > high)
                break;
        }
        const auto i = static_cast<size_t>(CellAt(p));
        across += steps[i];
        const int32_t coverage = cells[i] + across;
        if (coverage != last) {
            finish(p);
            start = p;
            last = coverage;
        }
    }
    // The last run goes on to the row's end, or past the cut.
    finish(high + 1);
}

class GRAPHICS_API RasterizationSink {
public:
    virtual ~RasterizationSink();
    virtual void AddCoverage(int y, const std::shared_ptr<CoverageBuffer>& coverage) = 0;
    // A sink that keeps its coverage as rows of bytes (0 to 64, from its
    // column 0) gives row y and its width here, and the area rasteriser
    // raises the row's bytes to its coverage itself, as AddCoverage with a
    // cap of 64 would, without a buffer of steps between. Null (every other
    // sink) sends the row through AddCoverage.
    virtual uint8_t* CoverageRow(int y, int32_t& width);
    // Every pixel of [left, right) x [top, bottom) fully covered.
    virtual void AddRectangle(int left, int top, int right, int bottom) = 0;
    virtual bool CanAcceptTrapezoids() const = 0;
    // The area between two straight edges over whole pixel rows; a ramp is
    // |slope| * 0.5 + 0.5 for an edge advancing slope pixels of x per row.
    virtual void AddTrapezoid(float top, float leftTop, float rightTop, float bottom, float leftBottom,
                              float rightBottom, float leftRamp, float rightRamp) = 0;
};

// Fixed point of 1/128 pixel, rounded down. NaN gives 0 and values beyond
// the rasteriser's range saturate.
GRAPHICS_API int32_t TransformToFixed(float v);

class GRAPHICS_API Rasterizer : public TessellationSink {
public:
    struct Edge {
        int32_t yTop;     // first sub-scanline where the edge is active
        int32_t yBottom;  // first sub-scanline where it no longer is
        int32_t x;        // sub-pixel units at the current sub-scanline
        int32_t xStep;
        int32_t error;
        int32_t errorStep;
        int32_t errorModulus;
        int32_t direction;
        // The edge as a line in pixels, for trapezoids.
        float px;  // x at pixel y = py
        float py;
        float slope;  // pixels of x per pixel of y
        // What the edge adds at each sub-scanline while the active list
        // keeps its order: +1 where a span begins, -1 where one ends, 0 for
        // neither.
        int32_t sign = 0;
    };

    // A straight piece of a figure on the glyph grid, in fixed point
    // (1/128 pixel), from its first point to its second.
    struct Line {
        int32_t x0;
        int32_t y0;
        int32_t x1;
        int32_t y1;
    };

    // An edge's x and error term at its last sub-scanline in a stretch.
    struct StretchEnd {
        int32_t x;
        int32_t error;
    };

    // The edge, point and coverage storage comes from the constructing
    // thread's spare set and goes back to the destroying thread's, so that a
    // page of many small fills allocates it once, not once per fill.
    Rasterizer(const Rect<float>& clip, float tolerance, bool adjustRectangles, std::shared_ptr<RasterizationSink> sink,
               int32_t gridShift = kStandardGridShift);
    ~Rasterizer() override;
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    void SetFillRule(FillRule::Enum rule) override { fillRule = rule; }
    void BeginFigure(const Point<float>& p) override;
    void EndFigure() override { EndFigureClose(); }
    void EndFigureClose() override;
    void LineTo(const Point<float>& p) override;
    void CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) override;
    void BeginGeometry() override;
    void EndGeometry() override { Rasterize(); }
    void AcceptPoint(const Point<float>& p);
    // The pixel of the points' space that is the sink's (0, 0), taken off
    // each point on the fixed-point grid, exactly; the clip is the sink's.
    void SetOrigin(const Point<int>& origin);
    // The rectilinear path without anti-aliasing: the geometry's vertical
    // edges become whole-pixel rectangles, collected in a region and sent as
    // AddRectangle calls. Used in place of EndGeometry, on the standard
    // grid; sloped edges are taken at their first position.
    void RasterizeAliased();

    float tolerance;
    bool adjustRectangles;
    FillRule::Enum fillRule = FillRule::NonZero;

private:
    void Rasterize();
    // m_coverage: the thread's spare row, emptied, or a new one.
    void TakeCoverage();
    // CurveTo on the glyph grid.
    void FlattenGlyphCurve(const Point<float>& c1, const Point<float>& c2, const Point<float>& p);
    void InitializeEdges();
    void RasterizeEdges(int32_t yFrom, int32_t yTo);
    int32_t ComputeTrapezoidsBottom(int32_t y, int32_t limit) const;
    void OutputTrapezoids(int32_t y0, int32_t y1);
    void UpdateComplexScans();
    void RasterizeEdges_NoAA(int32_t yFrom, int32_t yTo);
    void UpdateAliasedRects(int32_t yFrom, int32_t yTo);
    void OutputAliasedRects();
    void ActivateEdges(int32_t y, size_t& next, int32_t& nextY, int32_t yTo);
    template <typename Interval>
    void ForEachInterval(Interval interval) const;
    void AssignSigns();
    bool AccumulateStretch(int32_t y, int32_t yEnd, int32_t ending);
    // The glyph grid's figures as lines, and their coverage by area.
    void AddLines();
    void RasterizeArea();
    // With adjustRectangles, a lone axis-aligned rectangle of lines as the
    // whole-pixel rectangle that sampling it 64 x 64 gives; false for any
    // other figure.
    bool SnapLoneRectangle();

    Point<float> m_start;
    Point<float> m_current;
    // What the fixed-point conversion takes off: its rounding bias and
    // SetOrigin's corner in fixed units.
    Point<int64_t> m_offset;
    std::vector<Point<int32_t>> m_figurePoints;
    // Sorted before the scan into the order they become active: by first
    // sub-scanline, then x.
    std::vector<Edge> m_edges;
    std::vector<Edge*> m_active;
    bool m_hasSlopedEdges = false;
    // Whether edges keep their line in pixels: only a sink that takes
    // trapezoids reads it. Set by BeginGeometry.
    bool m_trapezoidFields = true;
    Rect<int32_t> m_clip;
    // The clip's pixel columns in sub-pixel units: [m_spanLeft, m_spanRight).
    int32_t m_spanLeft = 0;
    int32_t m_spanRight = 0;
    int32_t m_minY = 2147483647;
    int32_t m_maxY = -2147483647 - 1;
    Region m_aliasedRegion;
    std::shared_ptr<CoverageBuffer> m_coverage;
    std::shared_ptr<RasterizationSink> m_sink;
    // Where each active edge ends in the stretch at hand, in order.
    std::vector<StretchEnd> m_stretchEnds;
    // Whether the active edges' signs are those of the list's order.
    bool m_signsValid = false;
    // Whether figures are covered by their exact area (the glyph grid)
    // rather than sampled: they then become m_lines, not edges.
    bool m_area = false;
    std::vector<Line> m_lines;
    // The lines that reach the band at hand, as indices into m_lines.
    std::vector<uint32_t> m_activeLines;
    // Whether lines wholly right of the clip were left out of m_lines: they
    // give nothing inside it, but the rows they close stay open to its side.
    bool m_linesRightOfClip = false;
    // Whether the clip took a line or an edge of the geometry (wholly above,
    // below or right of it, or folded beside it): what is left of a ring or
    // of several figures may look like a lone rectangle, which the whole
    // geometry is not, and snapping it would move its sides in a band that
    // the page drawn whole keeps where they are.
    bool m_cutByClip = false;
    // A band of pixel rows' sums of the lines' area, from the geometry's
    // first column: a pixel's coverage is the sum of its own and those left
    // of it.
    std::vector<int64_t> m_rowSums;
    // Each row's least and most sum touched, as pairs.
    std::vector<int32_t> m_rowBounds;
};

// Scan-converts the geometry mapped by m with its fill rule inside the clip.
// With adjustRectangles a lone axis-aligned rectangle comes out as one
// whole-pixel AddRectangle.
// gridShift picks the sample grid (kStandardGridShift or kGlyphGridShift).
GRAPHICS_API void RasterizeGeometry(const std::shared_ptr<Geometry>& geometry, const Matrix& m,
                                    const Rect<float>& clip, bool adjustRectangles,
                                    const std::shared_ptr<RasterizationSink>& sink,
                                    int32_t gridShift = kStandardGridShift);
// The same where m maps onto a space whose pixel `origin` is the sink's
// first: a bitmap placed at a whole pixel of a larger one covers its pixels
// as the larger one does, the corner never folded into the float matrix.
GRAPHICS_API void RasterizeGeometryAt(const std::shared_ptr<Geometry>& geometry, const Matrix& m,
                                      const Rect<float>& clip, bool adjustRectangles,
                                      const std::shared_ptr<RasterizationSink>& sink, int32_t gridShift,
                                      const Point<int>& origin);

}  // namespace Graphics
