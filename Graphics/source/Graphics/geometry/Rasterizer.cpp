#include <Graphics/Flattening.h>
#include <Graphics/Rasterizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Graphics {

namespace {

// 2^24 units of 1/128 pixel: far beyond the strip clippers' ±32535 pixels,
// and small enough that every edge product fits the integer types used.
constexpr int32_t kFixedLimit = 1 << 24;
constexpr float kStripLimit = 32535.0f;
// Curves are flattened within a tenth of a pixel: the chords of a coarser
// flattening lie inside a convex curve, and a small filled circle came out a
// tenth of a pixel short of its radius all round.
constexpr float kTolerance = 0.1f;

// For b > 0 only, as every edge's divisors are: the quotient's rounding
// then follows from the remainder's sign alone, which one division gives
// with the quotient.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b, r = a % b;
    return r < 0 ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) {
    const int64_t q = a / b, r = a % b;
    return r > 0 ? q + 1 : q;
}

// The sampled path's grid: 8 x 8 samples a pixel, its sub-pixel columns and
// sub-scanlines eighths of a pixel.
constexpr int32_t kShift = kStandardGridShift;
constexpr int32_t kSubPixels = 1 << kShift;

// Fixed units (1/128 pixel) between two samples of the grid.
constexpr int32_t kFixedShift = 7;
int32_t SampleSpacing(int32_t gridShift) { return 1 << (kFixedShift - gridShift); }

// Sub-scanline k is sampled at y = d k + d / 2 (1/128 pixel, d the sample
// spacing: 16k + 8 on the 8 x 8 grid); this is the first k whose sample lies
// at or below the fixed y.
int32_t FirstSampleAtOrBelow(int32_t y, int32_t gridShift) {
    const int32_t d = SampleSpacing(gridShift);
    return (y + d / 2 - 1) >> (kFixedShift - gridShift);
}

// The first sub-pixel column of the clip's leftmost pixel and the first past
// its rightmost one (pixels the clip covers any part of), kept inside the
// fixed-point range so that the shift cannot overflow.
constexpr float kPixelLimit = float(kFixedLimit >> kFixedShift) + 1.0f;
int32_t ColumnEdge(float v, bool right) {
    float pixel = right ? std::ceil(v) : std::floor(v);
    if (!(pixel >= -kPixelLimit))
        pixel = -kPixelLimit;
    if (!(pixel <= kPixelLimit))
        pixel = kPixelLimit;
    return static_cast<int32_t>(pixel) * kSubPixels;
}

}  // namespace

RasterizationSink::~RasterizationSink() = default;

uint8_t* RasterizationSink::CoverageRow(int, int32_t&) { return nullptr; }

namespace {

// Added before the conversion, which truncates, so that within the
// rasteriser's range it truncates a positive number: the floor. A double
// holds the sum exactly but for points within 2^-28 of a fixed unit.
constexpr int64_t kFloorBias = int64_t(1) << 26;
static_assert(kFloorBias > 2 * int64_t(kFixedLimit));

// TransformToFixed where the compiler may inline it: the exported function
// is reached through the symbol table, twice for every point of a path.
// Rounded down, not toward zero: a point a whole number of pixels further
// on lands the same number of pixels further on the grid, left of 0 and
// above it as well, so that a bitmap whose corner is any whole pixel of a
// larger one (a clip mask, a band, a tile) covers its pixels as the larger
// one does. `offset` is kFloorBias plus the origin's fixed units, taken
// off with the bias in the same step.
inline int32_t ToFixed(float v, int64_t offset = kFloorBias) {
    double t = double(v) * 128.0;
    if (!(t == t))
        t = 0.0;
    // Held to the range without a branch: min and max of doubles.
    t = std::min(std::max(t, -double(kFixedLimit)), double(kFixedLimit));
    return static_cast<int32_t>(static_cast<int64_t>(t + double(kFloorBias)) - offset);
}

}  // namespace

int32_t TransformToFixed(float v) { return ToFixed(v); }

// ---------------------------------------------------------- CoverageBuffer

CoverageBuffer::CoverageBuffer() { Reset(); }

void CoverageBuffer::ClearTouched() {
    const auto from = static_cast<size_t>(CellAt(m_low));
    const auto count = static_cast<size_t>(m_high - m_low + 1);
    std::fill_n(m_cells.begin() + from, count, 0);
    std::fill_n(m_across.begin() + from, count, 0);
}

void CoverageBuffer::Cover(int32_t low, int32_t high) {
    const auto size = static_cast<int64_t>(m_cells.size());
    if (m_low > m_high) {
        // Nothing touched: the cells are all zero and may move anywhere.
        if (low >= m_origin && int64_t(high) < int64_t(m_origin) + size)
            return;
        const int64_t wanted = int64_t(high) - low + 1;
        if (wanted > size) {
            m_cells.assign(static_cast<size_t>(std::max<int64_t>(wanted, 2 * size)), 0);
            m_across.assign(m_cells.size(), 0);
        }
        m_origin = low;
        return;
    }
    const int32_t newLow = std::min(low, m_low), newHigh = std::max(high, m_high);
    if (newLow >= m_origin && int64_t(newHigh) < int64_t(m_origin) + size)
        return;
    // Grown around what is there, with room to spare on both sides.
    const int64_t span = int64_t(newHigh) - newLow + 1;
    const int64_t grown = std::max<int64_t>(2 * span, 2 * size);
    const int64_t origin =
        std::clamp<int64_t>(int64_t(newLow) - (grown - span) / 2, std::numeric_limits<int32_t>::min(),
                            int64_t(std::numeric_limits<int32_t>::max()) - grown);
    std::vector<int32_t> cells(static_cast<size_t>(grown), 0), across(static_cast<size_t>(grown), 0);
    const auto from = static_cast<size_t>(CellAt(m_low));
    const auto to = static_cast<size_t>(int64_t(m_low) - origin);
    const auto count = static_cast<size_t>(m_high - m_low + 1);
    std::copy_n(m_cells.begin() + from, count, cells.begin() + to);
    std::copy_n(m_across.begin() + from, count, across.begin() + to);
    m_cells.swap(cells);
    m_across.swap(across);
    m_origin = static_cast<int32_t>(origin);
}

void CoverageBuffer::InsertSpan(int32_t x0, int32_t x1) {
    if (!(x0 < x1))
        return;
    constexpr int32_t mask = kSubPixels - 1;
    const int32_t p0 = x0 >> kShift, p1 = x1 >> kShift;
    // Most spans of a row fall where the row's first ones did, and the first
    // where the cells already lie: an empty row's cells, all zero, need no
    // move then, as Cover would find.
    if (!(p0 >= m_origin && int64_t(p1) < int64_t(m_origin) + int64_t(m_cells.size())))
        Cover(p0, p1);
    m_low = std::min(m_low, p0);
    m_high = std::max(m_high, p1);
    m_built = false;
    const auto i0 = static_cast<size_t>(p0 - m_origin), i1 = static_cast<size_t>(p1 - m_origin);
    int32_t* cells = m_cells.data();
    if (i0 == i1) {
        cells[i0] += x1 - x0;
        return;
    }
    // The first pixel takes what of it the span covers; those between are
    // covered whole; the last takes its part.
    cells[i0] += (mask + 1) - (x0 & mask);
    if (i1 - i0 > 1) {
        m_across[i0 + 1] += mask + 1;
        m_across[i1] -= mask + 1;
    }
    cells[i1] += x1 & mask;
}

void CoverageBuffer::InsertSpans(const int32_t* spans, size_t count, int32_t least, int32_t most) {
    if (count == 0)
        return;
    const int32_t low = least >> kShift, high = most >> kShift;
    if (!(low >= m_origin && int64_t(high) < int64_t(m_origin) + int64_t(m_cells.size())))
        Cover(low, high);
    m_low = std::min(m_low, low);
    m_high = std::max(m_high, high);
    m_built = false;
    // Kept in locals: the compiler cannot tell the cells from the members.
    constexpr int32_t mask = kSubPixels - 1, whole = kSubPixels;
    const int32_t origin = m_origin;
    int32_t* cells = m_cells.data();
    int32_t* across = m_across.data();
    for (size_t k = 0; k < count; ++k) {
        const int32_t x0 = spans[2 * k], x1 = spans[2 * k + 1];
        const auto i0 = static_cast<size_t>((x0 >> kShift) - origin), i1 = static_cast<size_t>((x1 >> kShift) - origin);
        if (i0 == i1) {
            cells[i0] += x1 - x0;
            continue;
        }
        cells[i0] += whole - (x0 & mask);
        if (i1 - i0 > 1) {
            across[i0 + 1] += whole;
            across[i1] -= whole;
        }
        cells[i1] += x1 & mask;
    }
}

void CoverageBuffer::MaxInto(uint8_t* row, int32_t width, int32_t cap) const {
    int32_t across = 0;
    for (int32_t p = m_low; p <= m_high; ++p) {
        const auto i = static_cast<size_t>(CellAt(p));
        across += m_across[i];
        const int32_t coverage = m_cells[i] + across;
        if (coverage > 0 && p >= 0 && p < width) {
            const auto value = static_cast<uint8_t>(std::min(coverage, cap));
            row[p] = std::max(row[p], value);
        }
    }
}

void CoverageBuffer::DrainInto(uint8_t* row, int32_t width, int32_t cap) {
    if (m_low <= m_high) {
        int32_t across = 0;
        int32_t* cells = m_cells.data();
        int32_t* steps = m_across.data();
        // The pixels left of the row only carry their steps on; those right
        // of it give nothing. In between, a coverage of none or less is
        // raised to zero, which leaves the pixel as it is.
        const int32_t first = std::clamp(0, m_low, m_high + 1);
        const int32_t last = std::clamp(width, first, m_high + 1);
        for (int32_t p = m_low; p < first; ++p) {
            const auto i = static_cast<size_t>(CellAt(p));
            across += steps[i];
            cells[i] = 0;
            steps[i] = 0;
        }
        int32_t p = first;
#if defined(__SSE2__)
        // Four pixels at a time: their steps summed from the left within the
        // four and on from what came before, then brought to coverage as
        // one pixel is below. A cap beyond a byte is left to the pixel loop,
        // whose cast wraps where the saturation here would not.
        if (cap >= 0 && cap <= 255) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i caps = _mm_set1_epi16(static_cast<int16_t>(cap));
            for (; p + 4 <= last; p += 4) {
                const auto i = static_cast<size_t>(CellAt(p));
                __m128i* const cellsAt = reinterpret_cast<__m128i*>(cells + i);
                __m128i* const stepsAt = reinterpret_cast<__m128i*>(steps + i);
                __m128i sums = _mm_loadu_si128(stepsAt);
                sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 4));
                sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 8));
                sums = _mm_add_epi32(sums, _mm_set1_epi32(across));
                across = _mm_cvtsi128_si32(_mm_shuffle_epi32(sums, 0xFF));
                __m128i coverage = _mm_add_epi32(_mm_loadu_si128(cellsAt), sums);
                coverage = _mm_andnot_si128(_mm_srai_epi32(coverage, 31), coverage);
                __m128i bytes = _mm_min_epi16(_mm_packs_epi32(coverage, coverage), caps);
                bytes = _mm_packus_epi16(bytes, bytes);
                uint32_t pixels;
                std::memcpy(&pixels, row + p, sizeof(pixels));
                pixels = static_cast<uint32_t>(
                    _mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(static_cast<int32_t>(pixels)), bytes)));
                std::memcpy(row + p, &pixels, sizeof(pixels));
                _mm_storeu_si128(cellsAt, zero);
                _mm_storeu_si128(stepsAt, zero);
            }
        }
#endif
        for (; p < last; ++p) {
            const auto i = static_cast<size_t>(CellAt(p));
            across += steps[i];
            const int32_t coverage = std::max(cells[i] + across, 0);
            cells[i] = 0;
            steps[i] = 0;
            row[p] = std::max(row[p], static_cast<uint8_t>(std::min(coverage, cap)));
        }
        for (int32_t p = last; p <= m_high; ++p) {
            const auto i = static_cast<size_t>(CellAt(p));
            cells[i] = 0;
            steps[i] = 0;
        }
    }
    // Every cell touched is zero again: what Reset leaves.
    m_low = std::numeric_limits<int32_t>::max();
    m_high = std::numeric_limits<int32_t>::min();
    m_built = false;
}

const CoverageBuffer::Node* CoverageBuffer::GetHead() const {
    if (!m_built) {
        m_nodes.clear();
        m_nodes.reserve(m_low <= m_high ? static_cast<size_t>(m_high - m_low) + 4 : 2);
        m_nodes.push_back(Node{nullptr, std::numeric_limits<int32_t>::min(), 0});
        int32_t across = 0, last = 0;
        const int32_t* cells = m_cells.data();
        const int32_t* steps = m_across.data();
        for (int32_t p = m_low; p <= m_high; ++p) {
            // Inside a span and between spans most pixels add nothing to
            // the cells or the steps: while the coverage holds, such pixels
            // are passed over four at a time.
            if (last == across) {
                p = SkipQuiet(p, m_high);
                if (p > m_high)
                    break;
            }
            const auto i = static_cast<size_t>(CellAt(p));
            across += steps[i];
            const int32_t coverage = cells[i] + across;
            if (coverage != last)
                m_nodes.push_back(Node{nullptr, p, coverage});
            last = coverage;
        }
        if (last != 0)
            m_nodes.push_back(Node{nullptr, m_high + 1, 0});
        m_nodes.push_back(Node{nullptr, std::numeric_limits<int32_t>::max(), 0});
        for (size_t k = 0; k + 1 < m_nodes.size(); ++k)
            m_nodes[k].next = &m_nodes[k + 1];
        m_built = true;
    }
    return m_nodes.data();
}

// -------------------------------------------------------------- Rasterizer

namespace {

// One thread's storage between fills. Capacities above these are let go
// rather than kept, so that one huge fill does not pin its memory: they hold
// an ordinary path's (a glyph, a page's rules), and a page-wide ornament's
// or chart's thousands of edges take room of their own for their fill. Kept,
// that room stayed resident under every page after it, while taking it anew
// costs a large fill next to nothing.
constexpr size_t kKeptPoints = size_t(1) << 12;
constexpr size_t kKeptEdges = size_t(1) << 12;
struct SpareStorage {
    std::vector<Point<int32_t>> points;
    std::vector<Rasterizer::Edge> edges;
    std::vector<Rasterizer::Edge*> active;
    std::vector<Rasterizer::StretchEnd> stretchEnds;
    std::vector<uint32_t> activeLines;
    std::vector<Rasterizer::Line> lines;
    std::vector<int64_t> rowSums;
    std::vector<int32_t> rowBounds;
    std::shared_ptr<CoverageBuffer> coverage;
    // The sorts' keys and the edges' indices.
    struct Order {
        int32_t yTop;
        int32_t x;
        uint32_t index;
    };
    std::vector<Order> order;
    std::vector<uint64_t> keys;
    std::vector<uint32_t> indices;
};
thread_local SpareStorage t_spare;

// Hands a fill's storage to the thread's spare slot where it is larger than
// what the slot holds, unless it grew past the limit kept; whatever is not
// handed on is freed with the fill.
template <typename T>
void KeepAsSpare(std::vector<T>& storage, std::vector<T>& spare, size_t limit) {
    if (storage.capacity() <= limit && storage.capacity() > spare.capacity()) {
        storage.clear();
        spare.swap(storage);
    }
}

// Puts the indices of edges in the order of their edges' first
// sub-scanline, then x, then index. Most paths (a glyph, a page's rules)
// span few enough sub-scanlines and columns that first row, x and index
// pack into one word, ordered as the three are: the words sort with one
// comparison each.
void SortByStart(const std::vector<Rasterizer::Edge>& edges, std::vector<uint32_t>& indices) {
    int64_t lowY = std::numeric_limits<int64_t>::max(), highY = std::numeric_limits<int64_t>::min();
    int64_t lowX = lowY, highX = highY;
    for (const uint32_t i : indices) {
        const Rasterizer::Edge& e = edges[i];
        lowY = std::min<int64_t>(lowY, e.yTop);
        highY = std::max<int64_t>(highY, e.yTop);
        lowX = std::min<int64_t>(lowX, e.x);
        highX = std::max<int64_t>(highX, e.x);
    }
    const size_t n = indices.size();
    constexpr int kIndexBits = 17, kXBits = 24, kYBits = 64 - kIndexBits - kXBits;
    if (edges.size() <= (size_t(1) << kIndexBits) && highY - lowY < (int64_t(1) << kYBits) &&
        highX - lowX < (int64_t(1) << kXBits)) {
        std::vector<uint64_t>& keys = t_spare.keys;
        keys.resize(n);
        for (size_t k = 0; k < n; ++k) {
            const Rasterizer::Edge& e = edges[indices[k]];
            keys[k] = (uint64_t(e.yTop - lowY) << (kXBits + kIndexBits)) | (uint64_t(e.x - lowX) << kIndexBits) |
                      uint64_t(indices[k]);
        }
        std::sort(keys.begin(), keys.end());
        constexpr uint64_t kIndexMask = (uint64_t(1) << kIndexBits) - 1;
        for (size_t k = 0; k < n; ++k)
            indices[k] = static_cast<uint32_t>(keys[k] & kIndexMask);
        if (keys.capacity() > kKeptEdges)
            std::vector<uint64_t>().swap(keys);
    } else {
        std::vector<SpareStorage::Order>& order = t_spare.order;
        order.resize(n);
        for (size_t k = 0; k < n; ++k)
            order[k] = SpareStorage::Order{edges[indices[k]].yTop, edges[indices[k]].x, indices[k]};
        std::sort(order.begin(), order.end(), [](const SpareStorage::Order& a, const SpareStorage::Order& b) {
            if (a.yTop != b.yTop)
                return a.yTop < b.yTop;
            if (a.x != b.x)
                return a.x < b.x;
            return a.index < b.index;
        });
        for (size_t k = 0; k < n; ++k)
            indices[k] = order[k].index;
        if (order.capacity() > kKeptEdges)
            std::vector<SpareStorage::Order>().swap(order);
    }
}

// The edges by first sub-scanline, then x, edges alike in both in the order
// they came: the order a stable sort gives, from the thread's storage
// instead of the buffer a stable sort takes from the heap each time. The
// edges are moved into their order in place, a cycle of the order at a
// time, so that a large path's edges are not held twice.
void SortEdges(std::vector<Rasterizer::Edge>& edges) {
    auto before = [](const Rasterizer::Edge& a, const Rasterizer::Edge& b) {
        return a.yTop != b.yTop ? a.yTop < b.yTop : a.x < b.x;
    };
    const size_t n = edges.size();
    if (std::is_sorted(edges.begin(), edges.end(), before))
        return;
    if (n > std::numeric_limits<uint32_t>::max()) {
        std::stable_sort(edges.begin(), edges.end(), before);
        return;
    }
    std::vector<uint32_t>& indices = t_spare.indices;
    indices.resize(n);
    std::iota(indices.begin(), indices.end(), 0u);
    SortByStart(edges, indices);
    // indices[k] names the edge that goes to place k; a place done names
    // itself.
    for (size_t start = 0; start < n; ++start) {
        if (indices[start] == start)
            continue;
        const Rasterizer::Edge first = edges[start];
        size_t at = start;
        while (indices[at] != start) {
            const size_t from = indices[at];
            edges[at] = edges[from];
            indices[at] = static_cast<uint32_t>(at);
            at = from;
        }
        edges[at] = first;
        indices[at] = static_cast<uint32_t>(at);
    }
    if (indices.capacity() > kKeptEdges)
        std::vector<uint32_t>().swap(indices);
}

}  // namespace

Rasterizer::Rasterizer(const Rect<float>& clip, float tol, bool adjust, std::shared_ptr<RasterizationSink> sink,
                       int32_t gridShift)
    : tolerance(tol),
      adjustRectangles(adjust),
      m_clip(TransformToFixed(clip.left), TransformToFixed(clip.top), TransformToFixed(clip.right),
             TransformToFixed(clip.bottom)),
      m_sink(std::move(sink)),
      m_area(gridShift > kStandardGridShift) {
    m_offset = Point<int64_t>(kFloorBias, kFloorBias);
    m_spanLeft = ColumnEdge(clip.left, false);
    m_spanRight = std::max(m_spanLeft, ColumnEdge(clip.right, true));
    m_figurePoints.swap(t_spare.points);
    m_edges.swap(t_spare.edges);
    m_active.swap(t_spare.active);
    m_stretchEnds.swap(t_spare.stretchEnds);
    m_activeLines.swap(t_spare.activeLines);
    m_lines.swap(t_spare.lines);
    m_rowSums.swap(t_spare.rowSums);
    m_rowBounds.swap(t_spare.rowBounds);
    m_figurePoints.clear();
    m_edges.clear();
    m_active.clear();
    m_lines.clear();
}

Rasterizer::~Rasterizer() {
    KeepAsSpare(m_figurePoints, t_spare.points, kKeptPoints);
    KeepAsSpare(m_edges, t_spare.edges, kKeptEdges);
    KeepAsSpare(m_active, t_spare.active, kKeptEdges);
    KeepAsSpare(m_stretchEnds, t_spare.stretchEnds, kKeptEdges);
    KeepAsSpare(m_activeLines, t_spare.activeLines, kKeptEdges);
    KeepAsSpare(m_lines, t_spare.lines, kKeptEdges);
    KeepAsSpare(m_rowSums, t_spare.rowSums, kKeptEdges);
    KeepAsSpare(m_rowBounds, t_spare.rowBounds, kKeptEdges);
}

void Rasterizer::BeginGeometry() {
    m_trapezoidFields = m_sink && m_sink->CanAcceptTrapezoids();
    m_minY = std::numeric_limits<int32_t>::max();
    m_maxY = std::numeric_limits<int32_t>::min();
    m_figurePoints.clear();
    m_figurePoints.reserve(256);
    m_lines.clear();
    m_linesRightOfClip = false;
    m_cutByClip = false;
}

void Rasterizer::BeginFigure(const Point<float>& p) {
    m_start = m_current = p;
    m_figurePoints.clear();
    m_figurePoints.emplace_back(ToFixed(p.x, m_offset.x), ToFixed(p.y, m_offset.y));
}

namespace {

// LineTo where the compiler may inline it: the flattening of glyph curves
// ends every piece with one.
inline void AddLinePoint(std::vector<Point<int32_t>>& points, Point<float>& current, const Point<float>& p,
                         const Point<int64_t>& offset) {
    if (p.x == current.x && p.y == current.y)
        return;
    points.emplace_back(ToFixed(p.x, offset.x), ToFixed(p.y, offset.y));
    current = p;
}

}  // namespace

void Rasterizer::LineTo(const Point<float>& p) { AddLinePoint(m_figurePoints, m_current, p, m_offset); }

void Rasterizer::AcceptPoint(const Point<float>& p) {
    m_figurePoints.emplace_back(ToFixed(p.x, m_offset.x), ToFixed(p.y, m_offset.y));
}

void Rasterizer::SetOrigin(const Point<int>& origin) {
    // Beyond the fixed range's own bound (2^17 pixels) a corner can only
    // come from a bitmap no pixel of which is drawn: it is held there.
    auto offset = [](int pixels) {
        return kFloorBias + std::clamp<int64_t>(int64_t(pixels) * 128, -kFixedLimit, kFixedLimit);
    };
    m_offset = Point<int64_t>(offset(origin.x), offset(origin.y));
}

namespace {

// Glyph curves are split in halves until each piece is flat enough and then
// drawn as its chord, as the glyph rasterisers of other PDF renderers draw
// them: small text then gets the coverage they give it, where a flattening
// by tolerance alone leaves the bowls of letters a little flatter or
// rounder than theirs. A cubic piece is flat enough when, on each axis, both
// inner control points lie within 1/6 pixel of the chord's trisection
// points (three times that distance within half a pixel). A quadratic
// raised to a cubic, as TrueType outlines arrive, is held to half that:
// its control point's second difference within 1/4 pixel.
constexpr float kCubicFlatness = 0.5f;
constexpr float kQuadraticFlatness = 0.25f;
// Each halving quarters a piece's deviation: 16 bring any curve of the
// rasteriser's range within a pixel's fraction.
constexpr int kMaxHalvings = 16;

bool FinitePoint(const Point<float>& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A point of the halving stack: without a Point's zeroing members, so
// that the stack, deeper than most curves go, is left unset until written.
struct StackPoint {
    float x;
    float y;
};

StackPoint Midpoint(const StackPoint& a, const StackPoint& b) {
    return StackPoint{0.5f * (a.x + b.x), 0.5f * (a.y + b.y)};
}

// Three times the stray of the control points a and b of the piece
// from (start) to (end) from the chord's trisection points, on one axis.
float StrayNearStart(float start, float a, float end) { return 2.0f * start - 3.0f * a + end; }
float StrayNearEnd(float start, float b, float end) { return start - 3.0f * b + 2.0f * end; }

}  // namespace

void Rasterizer::FlattenGlyphCurve(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) {
    const Point<float> p0 = m_current;
    // Most pieces of a glyph at reading sizes are flat enough as they come,
    // whichever limit holds them: their chord is all there is to draw. A
    // point that is not finite fails the test and takes the path below.
    if (std::fabs(StrayNearStart(p0.x, c1.x, p.x)) <= kQuadraticFlatness &&
        std::fabs(StrayNearStart(p0.y, c1.y, p.y)) <= kQuadraticFlatness &&
        std::fabs(StrayNearEnd(p0.x, c2.x, p.x)) <= kQuadraticFlatness &&
        std::fabs(StrayNearEnd(p0.y, c2.y, p.y)) <= kQuadraticFlatness) {
        static_assert(kQuadraticFlatness <= kCubicFlatness);
        AddLinePoint(m_figurePoints, m_current, p, m_offset);
        return;
    }
    if (!FinitePoint(p0) || !FinitePoint(c1) || !FinitePoint(c2) || !FinitePoint(p)) {
        LineTo(p);
        return;
    }
    // Raised from a quadratic: both control points stray alike (up to the
    // rounding of the points' magnitude).
    const float ux = StrayNearStart(p0.x, c1.x, p.x), vx = StrayNearEnd(p0.x, c2.x, p.x);
    const float uy = StrayNearStart(p0.y, c1.y, p.y), vy = StrayNearEnd(p0.y, c2.y, p.y);
    const float size = std::max({std::fabs(p0.x), std::fabs(p0.y), std::fabs(c1.x), std::fabs(c1.y),
                                 std::fabs(c2.x), std::fabs(c2.y), std::fabs(p.x), std::fabs(p.y)});
    const float slack = 1e-5f * size + 1e-4f;
    const bool quadratic = std::fabs(ux - vx) <= slack && std::fabs(uy - vy) <= slack;
    const float limit = quadratic ? kQuadraticFlatness : kCubicFlatness;
    // Pieces still to draw, the next one on top: a piece is four points
    // from its end to its start, and a piece's start is the end of the one
    // above it, so that pieces share their ends.
    StackPoint points[3 * kMaxHalvings + 4];
    int halvings[kMaxHalvings + 1];
    points[0] = StackPoint{p.x, p.y};
    points[1] = StackPoint{c2.x, c2.y};
    points[2] = StackPoint{c1.x, c1.y};
    points[3] = StackPoint{p0.x, p0.y};
    halvings[0] = 0;
    int top = 0;
    while (top >= 0) {
        StackPoint* piece = points + 3 * top;
        const StackPoint &end = piece[0], &b = piece[1], &a = piece[2], &start = piece[3];
        const bool flat = std::fabs(StrayNearStart(start.x, a.x, end.x)) <= limit &&
                          std::fabs(StrayNearStart(start.y, a.y, end.y)) <= limit &&
                          std::fabs(StrayNearEnd(start.x, b.x, end.x)) <= limit &&
                          std::fabs(StrayNearEnd(start.y, b.y, end.y)) <= limit;
        if (flat || halvings[top] >= kMaxHalvings) {
            AddLinePoint(m_figurePoints, m_current, Point<float>(end.x, end.y), m_offset);
            --top;
            continue;
        }
        // De Casteljau at the middle: the second half stays where the
        // piece was, the first goes on top of it.
        const StackPoint ab = Midpoint(start, a), bc = Midpoint(a, b), cd = Midpoint(b, end);
        const StackPoint abc = Midpoint(ab, bc), bcd = Midpoint(bc, cd), middle = Midpoint(abc, bcd);
        piece[6] = start;
        piece[5] = ab;
        piece[4] = abc;
        piece[3] = middle;
        piece[2] = bcd;
        piece[1] = cd;
        const int level = halvings[top] + 1;
        halvings[top] = level;
        halvings[top + 1] = level;
        ++top;
    }
}

void Rasterizer::CurveTo(const Point<float>& c1, const Point<float>& c2, const Point<float>& p) {
    if (m_area) {
        FlattenGlyphCurve(c1, c2, p);
        return;
    }
    BezierFlattener f(tolerance);
    f.SetPoints(m_current, c1, c2, p);
    Point<float> q;
    while (f.NextPoint(&q))
        LineTo(q);
    LineTo(p);
}

void Rasterizer::EndFigureClose() {
    if (m_figurePoints.empty())
        return;
    m_figurePoints.push_back(m_figurePoints.front());
    if (m_area)
        AddLines();
    else
        InitializeEdges();
    m_figurePoints.clear();
}

void Rasterizer::InitializeEdges() {
    const int32_t clipTop = FirstSampleAtOrBelow(m_clip.top, kShift);
    const int32_t limitBottom = FirstSampleAtOrBelow(m_clip.bottom, kShift);
    const int64_t d = SampleSpacing(kShift);
    // Runs of points wholly left (or right) of the clip collapse into one
    // edge: they still count for winding, and the shortcut changes none.
    auto beside = [this](const Point<int32_t>& a, const Point<int32_t>& b, const Point<int32_t>& c) {
        return (a.x <= m_clip.left && b.x <= m_clip.left && c.x <= m_clip.left) ||
               (a.x >= m_clip.right && b.x >= m_clip.right && c.x >= m_clip.right);
    };
    std::vector<Point<int32_t>>& pts = m_figurePoints;
    // Nothing collapses before the first point at or beyond the clip's
    // sides, and in a figure well inside the clip, as a glyph's is in its
    // mask, there is none: the points up to it stay as they are.
    size_t kept = 0;
    while (kept < pts.size() && pts[kept].x > m_clip.left && pts[kept].x < m_clip.right)
        ++kept;
    for (size_t i = kept; i < pts.size(); ++i) {
        if (kept >= 2 && beside(pts[kept - 2], pts[kept - 1], pts[i]))
            pts[kept - 1] = pts[i];
        else
            pts[kept++] = pts[i];
    }
    if (kept < pts.size())
        m_cutByClip = true;
    pts.resize(kept);
    // Room for the figure's edges with the vector's own growth: reserving
    // just enough for each figure would copy all edges so far once a figure.
    if (m_edges.capacity() - m_edges.size() < pts.size())
        m_edges.reserve(std::max(m_edges.size() + pts.size(), 2 * m_edges.capacity()));
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        Point<int32_t> a = pts[i], b = pts[i + 1];
        int32_t direction = 1;
        if (b.y < a.y) {
            std::swap(a, b);
            direction = -1;
        }
        const int32_t kt = FirstSampleAtOrBelow(a.y, kShift), kb = FirstSampleAtOrBelow(b.y, kShift);
        if (kt == kb)
            continue;
        if (kt >= limitBottom || kb <= clipTop) {
            m_cutByClip = true;
            continue;
        }
        const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
        const int64_t modulus = d * dy;
        const int64_t q = FloorDiv(dx, dy);
        const int64_t r = d * (dx - q * dy);
        const int32_t k0 = std::max(kt, clipTop);
        // Sub-pixel units at the sample: ceil((x - d / 2) / d), kept as an
        // integer and an error term so that stepping stays exact.
        const int64_t n = (int64_t(a.x) - d / 2) * dy + (d * int64_t(k0) + d / 2 - a.y) * dx;
        const int64_t x = CeilDiv(n, modulus);
        Edge e;
        e.yTop = k0;
        e.yBottom = kb;
        e.x = static_cast<int32_t>(x);
        e.xStep = static_cast<int32_t>(q);
        e.error = static_cast<int32_t>(n - x * modulus - 1);
        e.errorStep = static_cast<int32_t>(r);
        e.errorModulus = static_cast<int32_t>(modulus);
        e.direction = direction;
        if (m_trapezoidFields) {
            e.py = static_cast<float>(a.y / 128.0);
            e.px = static_cast<float>(a.x / 128.0);
            e.slope = static_cast<float>(double(dx) / double(dy));
        } else {
            e.py = e.px = e.slope = 0.0f;
        }
        m_minY = std::min(m_minY, e.yTop);
        m_maxY = std::max(m_maxY, kb);
        if (dx != 0)
            m_hasSlopedEdges = true;
        m_edges.push_back(e);
    }
    m_maxY = std::min(m_maxY, limitBottom);
}

namespace {

// The x and error term of an edge n sub-scanlines further down, the edge
// left where it is.
inline void StateAfter(int32_t xStep, int32_t errorStep, int32_t modulus, int64_t n, int32_t& x, int32_t& error) {
    int64_t nx = int64_t(x) + int64_t(xStep) * n;
    int64_t err = int64_t(errorStep) * n + error;
    if (err >= 0) {
        const int64_t k = err / modulus + 1;
        nx += k;
        err -= k * modulus;
    }
    x = static_cast<int32_t>(nx);
    error = static_cast<int32_t>(err);
}

inline void StateAfter(const Rasterizer::Edge& e, int64_t n, int32_t& x, int32_t& error) {
    x = e.x;
    error = e.error;
    StateAfter(e.xStep, e.errorStep, e.errorModulus, n, x, error);
}

// An edge n sub-scanlines further down. Kept out of the class, whose
// members the library exports: a call between them goes through the
// symbol table and is never inlined, and this runs for every edge of
// every pixel row.
inline void StepDown(Rasterizer::Edge& e, int64_t n) {
    if (n == 1) {
        e.x += e.xStep;
        e.error += e.errorStep;
        if (e.error >= 0) {
            e.x += 1;
            e.error -= e.errorModulus;
        }
        return;
    }
    StateAfter(e, n, e.x, e.error);
}

// The sum over k in [0, n) of floor((a k + b) / m), for m > 0 and a, b >= 0,
// in steps like those of Euclid's algorithm: with a and b below m, the sum
// counts the lattice points under a line, which counted the other way round
// is the same kind of sum with m and a exchanged and fewer terms. The terms
// run out after a few steps, however large n is.
inline uint64_t FloorSum(uint64_t n, uint64_t m, uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    for (;;) {
        if (a >= m) {
            sum += n * (n - 1) / 2 * (a / m);
            a %= m;
        }
        if (b >= m) {
            sum += n * (b / m);
            b %= m;
        }
        const uint64_t top = a * n + b;
        if (top < m)
            return sum;
        n = top / m;
        b = top % m;
        std::swap(m, a);
    }
}

// The sum of an edge's x over its next n sub-scanlines (this one first), the
// edge left where it is: what stepping it down n times and adding up its x
// would give. Its x k sub-scanlines on is x + k xStep plus the carries of
// its error term, floor((k errorStep + error + modulus) / modulus), the
// error lying in [-modulus, -1] and errorStep in [0, modulus).
inline int64_t SumOfX(int32_t x, int32_t error, int32_t xStep, int32_t errorStep, int32_t modulus, int64_t n) {
    const int64_t carries = static_cast<int64_t>(
        FloorSum(uint64_t(n), uint64_t(modulus), uint64_t(errorStep), uint64_t(error + modulus)));
    return n * x + int64_t(xStep) * (n * (n - 1) / 2) + carries;
}

// The sum of x over the next n sub-scanlines, stepped one by one, x and
// the error term left after them.
inline int64_t SumOfXStepped(int32_t xStep, int32_t errorStep, int32_t modulus, int32_t n, int32_t& x,
                             int32_t& error) {
    int64_t sum = 0;
    for (int32_t k = 0; k < n; ++k) {
        sum += x;
        x += xStep;
        error += errorStep;
        if (error >= 0) {
            x += 1;
            error -= modulus;
        }
    }
    return sum;
}

inline int64_t SumOfX(const Rasterizer::Edge& e, int64_t n) {
    return SumOfX(e.x, e.error, e.xStep, e.errorStep, e.errorModulus, n);
}

// Crossings from which a piece within one column is summed in closed form
// rather than one by one: below it, the steps of the sum cost more than
// the walk they spare.
constexpr int32_t kSummedCrossings = 16;

// What one piece of an edge gives the cells over its next `count`
// sub-scanlines, the last of them at endX: at each, the crossing's pixel
// the part of it right of x and every pixel after it a whole pixel, times
// the sign. The edge is left where it is.
inline void AccumulatePiece(const Rasterizer::Edge& e, int32_t sign, int32_t count, int32_t endX,
                            const CoverageBuffer::Access& a) {
    if (sign == 0)
        return;
    constexpr int32_t mask = kSubPixels - 1, whole = kSubPixels;
    int32_t x = e.x;
    if (e.xStep == 0 && e.errorStep == 0) {
        // Vertical: the same crossing at every sub-scanline.
        const auto i = static_cast<size_t>((x >> kShift) - a.origin);
        a.cells[i] += sign * count * (whole - (x & mask));
        a.across[i + 1] += sign * count * whole;
        return;
    }
    int32_t column = x >> kShift;
    int32_t error = e.error;
    const int32_t xStep = e.xStep, errorStep = e.errorStep, modulus = e.errorModulus;
    if (column == (endX >> kShift)) {
        // The whole piece in one column, as most are: the column's cell
        // gets (whole pixel right of it) * the crossings less the sum of
        // their x, each pixel after it a whole pixel each. A long piece's
        // sum in closed form, a short one's crossing by crossing.
        const auto i = static_cast<size_t>(column - a.origin);
        const int64_t xs = count >= kSummedCrossings ? SumOfX(e, count)
                                                     : SumOfXStepped(xStep, errorStep, modulus, count, x, error);
        const int64_t covered = int64_t(count) * whole * (column + 1) - xs;
        a.cells[i] += sign * static_cast<int32_t>(covered);
        a.across[i + 1] += sign * count * whole;
        return;
    }
    // Across columns, one column at a time. The edge's x k sub-scanlines on
    // is x + floor((k advance + error + modulus) / modulus) in units of
    // 1/modulus of a sample, advance being xStep modulus + errorStep, so the
    // crossings left in a column follow from where x leaves it by one
    // division instead of a test at every crossing.
    const int64_t m = modulus;
    const int64_t advance = int64_t(xStep) * m + errorStep;
    for (int32_t k = 0; k < count;) {
        int64_t inColumn;
        if (advance > 0) {
            // Leaves rightward: the first k with x at or past the next column.
            const int64_t past = int64_t(column + 1) << kShift;
            inColumn = ((past - x) * m - (int64_t(error) + m) + advance - 1) / advance;
        } else {
            // Leaves leftward: the first k with x before the column.
            const int64_t before = int64_t(column) << kShift;
            inColumn = (int64_t(error) + m + (x - before) * m) / -advance + 1;
        }
        // At least one: x lies in its column, so the rightward count's
        // numerator is above zero and the leftward one's at least zero.
        const int32_t crossings = static_cast<int32_t>(std::min<int64_t>(inColumn, count - k));
        int64_t sum = 0;
        if (crossings >= kSummedCrossings) {
            sum = SumOfX(x, error, xStep, errorStep, modulus, crossings);
            StateAfter(xStep, errorStep, modulus, crossings, x, error);
        } else {
            sum = SumOfXStepped(xStep, errorStep, modulus, crossings, x, error);
        }
        const auto i = static_cast<size_t>(column - a.origin);
        a.cells[i] += sign * static_cast<int32_t>(int64_t(crossings) * whole * (column + 1) - sum);
        a.across[i + 1] += sign * crossings * whole;
        k += crossings;
        column = x >> kShift;
    }
}

}  // namespace

namespace {

// The active list in order of x, edges of one x in the order they had,
// by exchanges of neighbours; whether any moved. Out of the class, so that
// the scan inlines it: it runs after every stretch of every row.
inline bool SortByX(std::vector<Rasterizer::Edge*>& active) {
    bool moved = false;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = 1; i < active.size(); ++i)
            if (active[i]->x < active[i - 1]->x) {
                std::swap(active[i], active[i - 1]);
                swapped = true;
                moved = true;
            }
    }
    return moved;
}

}  // namespace

void Rasterizer::TakeCoverage() {
    // The thread's spare buffer unless a sink still holds it.
    if (t_spare.coverage && t_spare.coverage.use_count() == 1) {
        m_coverage = std::move(t_spare.coverage);
        m_coverage->Reset();
    } else {
        m_coverage = std::make_shared<CoverageBuffer>();
    }
}

void Rasterizer::Rasterize() {
    if (m_area) {
        if (!m_lines.empty() && !(adjustRectangles && !m_cutByClip && SnapLoneRectangle()))
            RasterizeArea();
        m_lines.clear();
        m_linesRightOfClip = false;
        m_cutByClip = false;
        return;
    }
    const bool cut = std::exchange(m_cutByClip, false);
    if (m_edges.empty())
        return;
    if (adjustRectangles && !cut && !m_hasSlopedEdges && m_edges.size() == 2 && m_edges[0].yTop == m_edges[1].yTop &&
        m_edges[0].yBottom == m_edges[1].yBottom) {
        int32_t xl = std::min(m_edges[0].x, m_edges[1].x), xr = std::max(m_edges[0].x, m_edges[1].x);
        const int32_t one = kSubPixels;
        if (xr - xl < one)
            xr = xl + one;
        const int32_t yt = m_edges[0].yTop;
        int32_t yb = m_edges[0].yBottom;
        if (yb - yt < one)
            yb = yt + one;
        m_sink->AddRectangle(xl >> kShift, yt >> kShift, xr >> kShift, yb >> kShift);
    } else {
        SortEdges(m_edges);
        m_active.clear();
        TakeCoverage();
        RasterizeEdges(m_minY, m_maxY);
        t_spare.coverage = std::move(m_coverage);
    }
    m_edges.clear();
    m_hasSlopedEdges = false;
}

// The spans of the active list under the fill rule, as the pair of edges
// that opens and closes each.
template <typename Interval>
void Rasterizer::ForEachInterval(Interval interval) const {
    const size_t n = m_active.size();
    if (fillRule == FillRule::EvenOdd) {
        for (size_t i = 0; i + 1 < n; i += 2)
            interval(*m_active[i], *m_active[i + 1]);
        return;
    }
    size_t i = 0;
    while (i < n) {
        int32_t winding = m_active[i]->direction;
        size_t j = i + 1;
        while (j < n && (winding += m_active[j]->direction) != 0)
            ++j;
        if (j >= n)
            break;
        interval(*m_active[i], *m_active[j]);
        i = j + 1;
    }
}

// The spans ForEachInterval finds, as signs on their edges. They depend on
// the order of the active list only, not on where its edges are: while the
// order holds, so do the signs.
void Rasterizer::AssignSigns() {
    for (Edge* e : m_active)
        e->sign = 0;
    ForEachInterval([](Edge& opens, Edge& closes) {
        opens.sign = 1;
        closes.sign = -1;
    });
}

// The sub-scanlines [y, yEnd) of one pixel row, during which no edge starts
// or ends, edge by edge instead of scanline by scanline: each edge's
// crossings go straight into the cells, with no spans in between. Only
// where that gives what the scanlines would: no two edges change places and
// every edge stays within the clip's columns (so that no span is cut). An
// edge's x moves one way only, so both hold if they hold at its first and
// last sub-scanline in the stretch. Edges may stop inside the stretch at
// `ending` (yEnd for none), where what goes on from there keeps its spans:
// the edges that stop form blocks of neighbours in the list that wind as
// much one way as the other (an even number of them, by the even-odd rule),
// so that every other edge opens or closes what it did; an edge that stops
// keeps its place up to there. False, with nothing done, where any of this
// fails.
bool Rasterizer::AccumulateStretch(int32_t y, int32_t yEnd, int32_t ending) {
    const size_t n = m_active.size();
    if (n == 0)
        return true;
    const int32_t left = m_spanLeft, right = m_spanRight;
    int32_t previous = std::numeric_limits<int32_t>::min();
    int32_t low = std::numeric_limits<int32_t>::max(), high = std::numeric_limits<int32_t>::min();
    // The block of edges that stop, as the list has it so far, and the
    // winding of the whole list.
    int32_t blockEdges = 0, blockWinding = 0, winding = 0;
    const bool evenOdd = fillRule == FillRule::EvenOdd;
    auto blockKeepsSpans = [&] { return evenOdd ? (blockEdges & 1) == 0 : blockWinding == 0; };
    m_stretchEnds.clear();
    for (size_t j = 0; j < n; ++j) {
        const Edge* e = m_active[j];
        const int32_t pieceEnd = std::min(e->yBottom, yEnd);
        int32_t endX = e->x, endError = e->error;
        if (e->xStep != 0 || e->errorStep != 0)
            StateAfter(*e, int64_t(pieceEnd) - y - 1, endX, endError);
        const int32_t lo = std::min(e->x, endX), hi = std::max(e->x, endX);
        m_stretchEnds.push_back(StretchEnd{endX, endError});
        // An edge goes on to its bottom, which lies at or past yEnd unless
        // it stops at `ending`.
        const bool stops = pieceEnd != yEnd;
        if (stops && pieceEnd != ending)
            return false;
        if (lo < previous || lo < left || hi > right)
            return false;
        winding += e->direction;
        if (stops) {
            ++blockEdges;
            blockWinding += e->direction;
        } else if (blockEdges != 0) {
            if (!blockKeepsSpans())
                return false;
            blockEdges = blockWinding = 0;
        }
        previous = hi;
        low = std::min(low, lo);
        high = std::max(high, hi);
    }
    if (ending < yEnd && (!blockKeepsSpans() || (!evenOdd && winding != 0)))
        return false;
    if (!m_signsValid) {
        AssignSigns();
        m_signsValid = true;
    }
    // One pixel past the rightmost crossing: its edge's whole pixels begin there.
    const CoverageBuffer::Access a = m_coverage->Open(low >> kShift, (high >> kShift) + 1);
    const StretchEnd* ends = m_stretchEnds.data();
    for (size_t j = 0; j < n; ++j, ++ends) {
        Edge* e = m_active[j];
        const int32_t endX = ends->x, endError = ends->error;
        AccumulatePiece(*e, e->sign, std::min(e->yBottom, yEnd) - y, endX, a);
        if (e->xStep != 0 || e->errorStep != 0) {
            // One sub-scanline on from the edge's last in the stretch.
            int32_t x = endX + e->xStep, error = endError + e->errorStep;
            if (error >= 0) {
                x += 1;
                error -= e->errorModulus;
            }
            e->x = x;
            e->error = error;
        }
    }
    return true;
}

void Rasterizer::RasterizeEdges(int32_t yFrom, int32_t yTo) {
    const bool trapezoids = m_trapezoidFields && m_sink->CanAcceptTrapezoids();
    constexpr int32_t one = kSubPixels, rowMask = one - 1;
    size_t next = 0;
    int32_t y = yFrom, nextY = yFrom;
    // The first sub-scanline at which an active edge ends: until then the
    // active list loses none.
    int32_t nextEnd = std::numeric_limits<int32_t>::max();
    auto firstEnd = [this] {
        int32_t end = std::numeric_limits<int32_t>::max();
        for (const Edge* e : m_active)
            end = std::min(end, e->yBottom);
        return end;
    };
    while (y < yTo) {
        if (y == nextY) {
            // nextEnd is the active edges' first end: the new ones can only
            // bring it nearer.
            const size_t first = next;
            ActivateEdges(y, next, nextY, yTo);
            for (size_t k = first; k < next; ++k)
                nextEnd = std::min(nextEnd, m_edges[k].yBottom);
            m_signsValid = false;
        }
        if (trapezoids && (y & rowMask) == 0 && y + one <= nextY) {
            const int32_t yb = ComputeTrapezoidsBottom(y, nextY);
            if (yb >= y + one) {
                OutputTrapezoids(y, yb);
                std::erase_if(m_active, [yb](const Edge* e) { return e->yBottom <= yb; });
                nextEnd = firstEnd();
                m_signsValid = false;
                y = yb;
                continue;
            }
        }
        // The rest of the pixel row at once where no edge starts in it, and
        // no edge ends in it but those that end first (nextEnd), if their
        // going leaves the others' spans as they were; failing that, up to
        // where those end.
        const int32_t rowEnd = (y | rowMask) + 1;
        int32_t stretchEnd = std::min({rowEnd, nextY, yTo});
        int32_t ending = stretchEnd;
        if (nextEnd < stretchEnd) {
            ending = nextEnd;
            for (const Edge* e : m_active)
                if (e->yBottom > nextEnd)
                    stretchEnd = std::min(stretchEnd, e->yBottom);
        }
        // Where two edges come near each other somewhere in the stretch, the
        // part of it before they do may still be taken at once: halved
        // until it is, rather than left to sub-scanline steps, each of which
        // would try the rest of the row again.
        bool accumulated = false;
        while (stretchEnd - y > 1) {
            if (AccumulateStretch(y, stretchEnd, ending)) {
                accumulated = true;
                break;
            }
            if (ending < stretchEnd)
                stretchEnd = ending;
            else
                stretchEnd = ending = y + (stretchEnd - y) / 2;
        }
        if (accumulated) {
            if ((stretchEnd & rowMask) == 0) {
                m_sink->AddCoverage((stretchEnd - 1) >> kShift, m_coverage);
                m_coverage->Reset();
            }
            if (stretchEnd >= nextEnd) {
                std::erase_if(m_active, [stretchEnd](const Edge* e) { return e->yBottom <= stretchEnd; });
                nextEnd = firstEnd();
                m_signsValid = false;
            }
            if (SortByX(m_active))
                m_signsValid = false;
            y = stretchEnd;
            continue;
        }
        UpdateComplexScans();
        const int32_t y1 = y + 1;
        if ((y1 & rowMask) == 0) {
            m_sink->AddCoverage(y >> kShift, m_coverage);
            m_coverage->Reset();
        }
        // One sub-scanline down, as StepDown(e, 1).
        for (Edge* e : m_active) {
            e->x += e->xStep;
            e->error += e->errorStep;
            if (e->error >= 0) {
                e->x += 1;
                e->error -= e->errorModulus;
            }
        }
        if (y1 >= nextEnd) {
            std::erase_if(m_active, [y1](const Edge* e) { return e->yBottom <= y1; });
            nextEnd = firstEnd();
        }
        SortByX(m_active);
        m_signsValid = false;
        y = y1;
    }
    if (y & rowMask) {
        m_sink->AddCoverage(y >> kShift, m_coverage);
        m_coverage->Reset();
    }
}

void Rasterizer::ActivateEdges(int32_t y, size_t& next, int32_t& nextY, int32_t yTo) {
    const size_t size = m_edges.size();
    while (next < size && m_edges[next].yTop == y) {
        Edge* e = &m_edges[next++];
        auto at = std::lower_bound(m_active.begin(), m_active.end(), e,
                                   [](const Edge* a, const Edge* b) { return a->x < b->x; });
        m_active.insert(at, e);
    }
    nextY = next < size ? m_edges[next].yTop : yTo;
}

void Rasterizer::UpdateComplexScans() {
    // Cut to the clip's columns: a row costs what it covers of the clip,
    // not what the path spans beyond it, and each pixel inside keeps the
    // coverage it had. Handed on in batches, so that the buffer's state is
    // read once for many spans.
    constexpr size_t kBatch = 64;
    int32_t spans[2 * kBatch];
    size_t count = 0;
    const int32_t left = m_spanLeft, right = m_spanRight;
    int32_t least = std::numeric_limits<int32_t>::max(), most = std::numeric_limits<int32_t>::min();
    CoverageBuffer& coverage = *m_coverage;
    ForEachInterval([&](const Edge& opens, const Edge& closes) {
        const int32_t xs = std::max(opens.x, left);
        const int32_t xe = std::min(closes.x, right);
        if (!(xs < xe))
            return;
        spans[2 * count] = xs;
        spans[2 * count + 1] = xe;
        least = std::min(least, xs);
        most = std::max(most, xe);
        if (++count == kBatch) {
            coverage.InsertSpans(spans, count, least, most);
            count = 0;
            least = std::numeric_limits<int32_t>::max();
            most = std::numeric_limits<int32_t>::min();
        }
    });
    coverage.InsertSpans(spans, count, least, most);
}

void Rasterizer::RasterizeAliased() {
    if (!m_edges.empty()) {
        SortEdges(m_edges);
        m_active.clear();
        RasterizeEdges_NoAA(m_minY, m_maxY);
    }
    m_edges.clear();
    m_hasSlopedEdges = false;
}

void Rasterizer::RasterizeEdges_NoAA(int32_t yFrom, int32_t yTo) {
    m_aliasedRegion = Region();
    size_t next = 0;
    int32_t y = yFrom, nextY = yFrom;
    while (y < yTo) {
        if (y == nextY)
            ActivateEdges(y, next, nextY, yTo);
        int32_t end = std::min(nextY, yTo);
        for (const Edge* e : m_active)
            end = std::min(end, e->yBottom);
        if (end <= y)
            end = y + 1;
        UpdateAliasedRects(y, end);
        std::erase_if(m_active, [end](const Edge* e) { return e->yBottom <= end; });
        y = end;
    }
    OutputAliasedRects();
}

void Rasterizer::UpdateAliasedRects(int32_t yFrom, int32_t yTo) {
    constexpr int32_t rowMask = kSubPixels - 1;
    ForEachInterval([&](const Edge& opens, const Edge& closes) {
        const int32_t xs = opens.x, xe = closes.x;
        if (xs < xe)
            m_aliasedRegion = Region::Combine(
                m_aliasedRegion, Region(Rect<int>(xs >> kShift, yFrom >> kShift, (xe + rowMask) >> kShift,
                                                  (yTo + rowMask) >> kShift)),
                CombineMode::Union);
    });
}

void Rasterizer::OutputAliasedRects() {
    for (const Rect<int>& r : m_aliasedRegion.GetRects().rects)
        m_sink->AddRectangle(r.left, r.top, r.right, r.bottom);
    m_aliasedRegion = Region();
}

namespace {

// Position in sub-pixel units, with the fraction the error term carries.
double ExactX(const Rasterizer::Edge& e) { return e.x + double(e.error + 1) / e.errorModulus; }

double StepPerScan(const Rasterizer::Edge& e) { return e.xStep + double(e.errorStep) / e.errorModulus; }

// Room an edge's anti-aliasing ramp needs beside it (half a pixel of rows),
// in sub-pixel units.
double Allowance(const Rasterizer::Edge& e, int32_t one) { return 0.5 * one * std::fabs(StepPerScan(e)) + 1.0; }

}  // namespace

int32_t Rasterizer::ComputeTrapezoidsBottom(int32_t y, int32_t limit) const {
    const size_t n = m_active.size();
    if (n == 0 || (n & 1))
        return y;
    if (fillRule == FillRule::NonZero)
        for (size_t i = 0; i + 1 < n; i += 2)
            if (m_active[i]->direction == m_active[i + 1]->direction)
                return y;
    constexpr int32_t one = kSubPixels;
    int64_t bottom = limit;
    for (const Edge* e : m_active)
        bottom = std::min<int64_t>(bottom, e->yBottom);
    for (size_t i = 0; i + 1 < n; ++i) {
        const Edge& e = *m_active[i];
        const Edge& f = *m_active[i + 1];
        const double g = Allowance(e, one) + one + Allowance(f, one);
        const double gap = ExactX(f) - ExactX(e);
        if (gap < g)
            return y;
        const double closing = StepPerScan(e) - StepPerScan(f);
        if (closing > 0.0) {
            const double room = (gap - g) / closing;
            if (room < double(bottom - y))
                bottom = y + static_cast<int64_t>(room);
        }
        if (bottom < y + one)
            return y;
    }
    return static_cast<int32_t>(bottom - (bottom & (one - 1)));
}

void Rasterizer::OutputTrapezoids(int32_t y0, int32_t y1) {
    const float scale = 1.0f / float(kSubPixels);
    const float top = float(y0) * scale, bottom = float(y1) * scale;
    auto xAt = [](const Edge& e, float y) { return e.px + (y - e.py) * e.slope; };
    for (size_t i = 0; i + 1 < m_active.size(); i += 2) {
        const Edge& e = *m_active[i];
        const Edge& f = *m_active[i + 1];
        m_sink->AddTrapezoid(top, xAt(e, top), xAt(f, top), bottom, xAt(e, bottom), xAt(f, bottom),
                             std::fabs(e.slope) * 0.5f + 0.5f, std::fabs(f.slope) * 0.5f + 0.5f);
    }
    for (Edge* e : m_active)
        StepDown(*e, int64_t(y1) - y0);
}

// ------------------------------------------------ coverage by exact area

// A glyph's coverage is the area of each pixel its outline encloses: as
// fine as any sample grid could be, and for the small masks of text far
// cheaper than 64 sub-rows, since each line costs the pixels it crosses. A
// pixel row is summed as each line piece in it gives its own pixel the part
// right of the piece and every pixel right of that its whole height; the
// sums from the left are then the row's winding area.

void Rasterizer::AddLines() {
    const std::vector<Point<int32_t>>& pts = m_figurePoints;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const Point<int32_t> a = pts[i], b = pts[i + 1];
        // Flat lines enclose nothing; lines wholly above, below or right of
        // the clip give nothing inside it. Those left of it still wind.
        if (a.y == b.y)
            continue;
        if (std::max(a.y, b.y) <= m_clip.top || std::min(a.y, b.y) >= m_clip.bottom) {
            m_cutByClip = true;
            continue;
        }
        if (std::min(a.x, b.x) >= m_clip.right) {
            m_linesRightOfClip = true;
            m_cutByClip = true;
            continue;
        }
        m_lines.push_back(Line{a.x, a.y, b.x, b.y});
    }
}

bool Rasterizer::SnapLoneRectangle() {
    if (m_lines.size() != 2)
        return false;
    const Line &a = m_lines[0], &b = m_lines[1];
    const int32_t top = std::min(a.y0, a.y1), bottom = std::max(a.y0, a.y1);
    if (a.x0 != a.x1 || b.x0 != b.x1 || std::min(b.y0, b.y1) != top || std::max(b.y0, b.y1) != bottom)
        return false;
    // Where 64 x 64 samples a pixel (the glyph grid's fineness) put the
    // sides: the first sub-scanline whose sample lies at or below each end,
    // and the first sub-pixel column whose sample lies at or right of each
    // side.
    constexpr int32_t grid = kGlyphGridShift;
    const int32_t d = SampleSpacing(grid);
    const int32_t kt = FirstSampleAtOrBelow(top, grid), kb = FirstSampleAtOrBelow(bottom, grid);
    const int32_t clipTop = FirstSampleAtOrBelow(m_clip.top, grid);
    if (kt == kb || kt >= FirstSampleAtOrBelow(m_clip.bottom, grid) || kb <= clipTop)
        return true;
    auto column = [d](int32_t x) { return static_cast<int32_t>(CeilDiv(int64_t(x) - d / 2, d)); };
    int32_t xl = std::min(column(a.x0), column(b.x0)), xr = std::max(column(a.x0), column(b.x0));
    constexpr int32_t one = 1 << grid;
    if (xr - xl < one)
        xr = xl + one;
    const int32_t yt = std::max(kt, clipTop);
    int32_t yb = kb;
    if (yb - yt < one)
        yb = yt + one;
    m_sink->AddRectangle(xl >> grid, yt >> grid, xr >> grid, yb >> grid);
    return true;
}

namespace {

constexpr int32_t kRow = 1 << kFixedShift;
// A pixel wholly covered, in the units of the row's sums: a height of one
// pixel in fixed units times twice a pixel's width in them.
constexpr int64_t kFullArea = int64_t(2) * kRow * kRow;

// The a of the point at b on the line through (a0, b0) and (a1, b1), b0 <
// b1 or b1 < b0, to the nearest fixed unit: x at a row's edge, or y at a
// column's.
inline int32_t Interpolate(int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t b) {
    const int64_t db = int64_t(b1) - b0;
    const int64_t num = 2 * (int64_t(b) - b0) * (int64_t(a1) - a0);
    return a0 + static_cast<int32_t>(db > 0 ? FloorDiv(num + db, 2 * db) : FloorDiv(-num - db, -2 * db));
}

// A line piece within one pixel row, from (xa, ya) to (xb, yb) in fixed
// units from the row's first column, added to the row's sums [0, n]: each
// column the piece crosses takes its height times the part of the column
// right of it, and the next column the rest of its height; columns left of
// 0 give their height to every pixel, columns from n on give nothing but
// reach the row's last pixel. Integer sums make the coverage the same in
// whatever order the pieces come. low and high grow to the sums touched.
void AddAreaPiece(int64_t* sums, int32_t n, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t& low,
                  int32_t& high) {
    auto add = [&](int32_t c, int32_t height, int32_t twiceMiddle) {
        if (c < 0) {
            sums[0] += int64_t(height) * (2 * kRow);
            low = 0;
            high = std::max(high, 0);
        } else if (c < n) {
            const int32_t right = twiceMiddle - 2 * c * kRow;
            sums[c] += int64_t(height) * (2 * kRow - right);
            sums[c + 1] += int64_t(height) * right;
            low = std::min(low, c);
            high = std::max(high, c + 1);
        } else {
            high = n;
        }
    };
    // Walked left to right; a piece going right to left gives its heights
    // with the other sign.
    const bool rightward = xa <= xb;
    const int32_t xl = rightward ? xa : xb, xr = rightward ? xb : xa;
    const int32_t yl = rightward ? ya : yb, yr = rightward ? yb : ya;
    const int32_t sign = rightward ? 1 : -1;
    const int32_t cl = xl >> kFixedShift;
    if (xr <= (cl + 1) * kRow || xl == xr) {
        add(std::max(cl, -1), sign * (yr - yl), xl + xr);
        return;
    }
    int32_t x = xl, y = yl;
    int32_t c = cl;
    if (c < 0) {
        const int32_t to = std::min(xr, 0);
        const int32_t yTo = to == xr ? yr : Interpolate(yl, xl, yr, xr, to);
        add(-1, sign * (yTo - y), 0);
        x = to;
        y = yTo;
        c = 0;
    }
    while (x < xr) {
        if (c >= n) {
            add(n, 0, 0);
            return;
        }
        const int32_t to = std::min(xr, (c + 1) * kRow);
        const int32_t yTo = to == xr ? yr : Interpolate(yl, xl, yr, xr, to);
        add(c, sign * (yTo - y), x + to);
        x = to;
        y = yTo;
        ++c;
    }
}

// A pixel's coverage of 0..64 from its winding area under the rule.
inline int32_t AreaCoverage(int64_t area, bool evenOdd) {
    int64_t a = area < 0 ? -area : area;
    if (evenOdd) {
        a %= 2 * kFullArea;
        if (a > kFullArea)
            a = 2 * kFullArea - a;
    } else {
        a = std::min(a, kFullArea);
    }
    constexpr int64_t kPerLevel = kFullArea / 64;
    return static_cast<int32_t>((a + kPerLevel / 2) / kPerLevel);
}

// Sums a band of rows may hold at once: a glyph's mask takes one band.
constexpr size_t kBandCells = size_t(1) << 16;

int32_t LineTop(const Rasterizer::Line& l) { return std::min(l.y0, l.y1); }
int32_t LineBottom(const Rasterizer::Line& l) { return std::max(l.y0, l.y1); }

}  // namespace

void Rasterizer::RasterizeArea() {
    int32_t minX = std::numeric_limits<int32_t>::max(), maxX = std::numeric_limits<int32_t>::min();
    int32_t minY = minX, maxY = maxX;
    for (const Line& l : m_lines) {
        minX = std::min({minX, l.x0, l.x1});
        maxX = std::max({maxX, l.x0, l.x1});
        minY = std::min(minY, LineTop(l));
        maxY = std::max(maxY, LineBottom(l));
    }
    const int32_t top = std::max(minY, m_clip.top), bottom = std::min(maxY, m_clip.bottom);
    // The row's columns: the clip's pixels from the lines' first on, up to
    // the pixel of their last, or to the clip's last where lines beyond it
    // were left out.
    const int32_t first = std::max(m_spanLeft >> kShift, minX >> kFixedShift);
    const int32_t end = m_linesRightOfClip ? m_spanRight >> kShift
                                           : std::min(m_spanRight >> kShift, (maxX >> kFixedShift) + 1);
    if (top >= bottom || first >= end)
        return;
    const int32_t n = end - first;
    const size_t stride = static_cast<size_t>(n) + 1;
    const int32_t rowFirst = top >> kFixedShift, rowEnd = ((bottom - 1) >> kFixedShift) + 1;
    // Rows are summed a band at a time, a glyph's mask in one: a large path
    // is taken band by band, its lines sorted so that each band reads only
    // those that reach it.
    const int32_t bandRows = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t(kBandCells / stride), 1, int64_t(rowEnd) - rowFirst));
    const bool banded = bandRows < rowEnd - rowFirst;
    if (banded)
        std::sort(m_lines.begin(), m_lines.end(),
                  [](const Line& a, const Line& b) { return LineTop(a) < LineTop(b); });
    m_rowSums.assign(stride * static_cast<size_t>(bandRows), 0);
    m_rowBounds.assign(2 * static_cast<size_t>(bandRows), 0);
    TakeCoverage();
    const bool evenOdd = fillRule == FillRule::EvenOdd;
    const int32_t originX = first * kRow;
    std::vector<uint32_t>& active = m_activeLines;
    active.clear();
    size_t next = 0;
    for (int32_t bandFirst = rowFirst; bandFirst < rowEnd; bandFirst += bandRows) {
        const int32_t bandEnd = std::min(bandFirst + bandRows, rowEnd);
        const int32_t bandTop = std::max(bandFirst << kFixedShift, top);
        const int32_t bandBottom = std::min(bandEnd << kFixedShift, bottom);
        for (int32_t r = 0; r < bandEnd - bandFirst; ++r) {
            m_rowBounds[2 * size_t(r)] = n;
            m_rowBounds[2 * size_t(r) + 1] = -1;
        }
        auto addLine = [&](const Line& l) {
            int32_t y = std::max(LineTop(l), bandTop);
            const int32_t yEnd = std::min(LineBottom(l), bandBottom);
            if (y >= yEnd)
                return;
            // x at each row's crossing from the line's own ends, so that
            // the pieces of a line meet exactly; the piece keeps the line's
            // direction.
            const bool down = l.y1 > l.y0;
            auto at = [&](int32_t yy) {
                return (yy == l.y0 ? l.x0 : yy == l.y1 ? l.x1 : Interpolate(l.x0, l.y0, l.x1, l.y1, yy)) - originX;
            };
            int32_t x = at(y);
            for (int32_t r = (y >> kFixedShift) - bandFirst; y < yEnd; ++r) {
                const int32_t yNext = std::min((y & ~(kRow - 1)) + kRow, yEnd);
                const int32_t xNext = at(yNext);
                const int32_t rowY = (bandFirst + r) << kFixedShift;
                int64_t* sums = m_rowSums.data() + stride * size_t(r);
                int32_t& low = m_rowBounds[2 * size_t(r)];
                int32_t& high = m_rowBounds[2 * size_t(r) + 1];
                if (down)
                    AddAreaPiece(sums, n, x, y - rowY, xNext, yNext - rowY, low, high);
                else
                    AddAreaPiece(sums, n, xNext, yNext - rowY, x, y - rowY, low, high);
                y = yNext;
                x = xNext;
            }
        };
        if (banded) {
            while (next < m_lines.size() && LineTop(m_lines[next]) < bandBottom)
                active.push_back(static_cast<uint32_t>(next++));
            std::erase_if(active, [&](uint32_t i) { return LineBottom(m_lines[i]) <= bandTop; });
            for (const uint32_t i : active)
                addLine(m_lines[i]);
        } else {
            for (const Line& l : m_lines)
                addLine(l);
        }
        for (int32_t r = 0; r < bandEnd - bandFirst; ++r) {
            const int32_t low = m_rowBounds[2 * size_t(r)], high = m_rowBounds[2 * size_t(r) + 1];
            if (low > high)
                continue;
            int64_t* sums = m_rowSums.data() + stride * size_t(r);
            int32_t rowWidth = 0;
            if (uint8_t* direct = m_sink->CoverageRow(bandFirst + r, rowWidth)) {
                // Columns left of the row still carry their area on; those
                // right of it give nothing. The sums are emptied as they
                // are read, each row of a glyph's mask being read once.
                const int32_t limit = static_cast<int32_t>(std::min<int64_t>(n - 1, int64_t(rowWidth) - 1 - first));
                const int32_t through = std::min(high, limit);
                int64_t area = 0;
                int32_t c = low;
                for (; c <= through && first + c < 0; ++c) {
                    area += sums[c];
                    sums[c] = 0;
                }
                for (; c <= through; ++c) {
                    area += sums[c];
                    sums[c] = 0;
                    uint8_t& pixel = direct[first + c];
                    pixel = std::max<uint8_t>(pixel, static_cast<uint8_t>(AreaCoverage(area, evenOdd)));
                }
                // A row whose lines do not close within it (the rest lie
                // right of the clip) stays covered to the clip's last
                // column: past its last sum its area no longer changes.
                if (area != 0 && high < limit) {
                    const uint8_t coverage = static_cast<uint8_t>(AreaCoverage(area, evenOdd));
                    for (c = std::max(high + 1, -first); c <= limit; ++c)
                        direct[first + c] = std::max(direct[first + c], coverage);
                }
                if (through < high)
                    std::fill(sums + std::max(through + 1, low), sums + high + 1, 0);
                continue;
            }
            // A row whose lines do not close within it (the rest lie right
            // of the clip) stays covered to the clip's last column.
            int64_t open = 0;
            for (int32_t k = low; k <= high; ++k)
                open += sums[k];
            const int32_t last = open != 0 ? n - 1 : std::min(high, n - 1);
            const CoverageBuffer::Access cells = m_coverage->Open(first + low, first + last);
            int32_t* steps = cells.across + (first + low - cells.origin);
            int64_t area = 0;
            int32_t previous = 0;
            for (int32_t c = low; c <= last; ++c) {
                area += sums[c];
                const int32_t coverage = AreaCoverage(area, evenOdd);
                steps[c - low] = coverage - previous;
                previous = coverage;
            }
            std::fill(sums + low, sums + high + 1, 0);
            m_sink->AddCoverage(bandFirst + r, m_coverage);
            m_coverage->Reset();
        }
    }
    active.clear();
    t_spare.coverage = std::move(m_coverage);
}

void RasterizeGeometry(const std::shared_ptr<Geometry>& geometry, const Matrix& m, const Rect<float>& clip,
                       bool adjustRectangles, const std::shared_ptr<RasterizationSink>& sink, int32_t gridShift) {
    RasterizeGeometryAt(geometry, m, clip, adjustRectangles, sink, gridShift, Point<int>(0, 0));
}

void RasterizeGeometryAt(const std::shared_ptr<Geometry>& geometry, const Matrix& m, const Rect<float>& clip,
                         bool adjustRectangles, const std::shared_ptr<RasterizationSink>& sink, int32_t gridShift,
                         const Point<int>& origin) {
    if (!geometry || !sink)
        return;
    // The rasterizer and the transformer live for this call only, on the
    // stack: the chain of sinks points at them without owning them.
    Rasterizer rasterizer(clip, kTolerance, adjustRectangles, sink, gridShift);
    if (origin.x != 0 || origin.y != 0)
        rasterizer.SetOrigin(origin);
    std::shared_ptr<GeometrySink> head(std::shared_ptr<void>(), &rasterizer);
    const Rect<float> b = geometry->GetBound(m);
    // Written so that a NaN bound also gets the clippers.
    if (!(b.left >= -kStripLimit && b.right < kStripLimit))
        head = std::make_shared<StripClipper>(StripOrientation::Horizontal, -kStripLimit, kStripLimit, kTolerance,
                                              head);
    if (!(b.top >= -kStripLimit && b.bottom < kStripLimit))
        head = std::make_shared<StripClipper>(StripOrientation::Vertical, -kStripLimit, kStripLimit, kTolerance, head);
    std::optional<Transformer> transformer;
    if (!m.IsIdentity()) {
        transformer.emplace(m, head);
        head = std::shared_ptr<GeometrySink>(std::shared_ptr<void>(), &*transformer);
    }
    rasterizer.BeginGeometry();
    geometry->SendToSink(*head);
    rasterizer.EndGeometry();
}

}  // namespace Graphics
