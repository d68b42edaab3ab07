#include <Graphics/Runtime.h>
#include <Graphics/SwBitmapCache.h>
#include <Graphics/SwBitmapSampler.h>
#include <Graphics/SwTypes.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORLO_SAMPLER_AVX2 1
#endif

namespace Graphics {

namespace {

// Coordinates are kept within +-2^30, so that i + 1 never overflows and the
// fold functions never see the most negative integer.
constexpr float kCoordinateLimit = 1073741824.0f;
constexpr int kIndexLimit = 1 << 30;
// 1.0 in the box filter's 16.16 weights.
constexpr uint32_t kWholeWeight = 65536;

struct Cell {
    int index;
    uint32_t weight;  // of index + 1, 0 to 255
};

// floor(u) as an integer, for |u| below the coordinate limit: the value
// std::floor gives, without its library call.
inline int FloorToInt(float u) {
    int t = static_cast<int>(u);
    if (static_cast<float>(t) > u)
        --t;
    return t;
}

// floor(u) and trunc((u - floor(u)) * 256); NaN gives cell 0, coordinates
// beyond the limit the limit, both with weight 0.
inline Cell Split(float u) {
    if (!(u > -kCoordinateLimit && u < kCoordinateLimit))
        return {u > 0.0f ? kIndexLimit : (u < 0.0f ? -kIndexLimit : 0), 0};
    const int whole = FloorToInt(u);
    uint32_t weight = static_cast<uint32_t>((u - static_cast<float>(whole)) * 256.0f);
    // u just below an integer can round its fraction up to 1.
    if (weight > 255)
        weight = 255;
    return {whole, weight};
}

inline int NearestIndex(float u) {
    const float v = u + 0.5f;
    if (!(v > -kCoordinateLimit && v < kCoordinateLimit))
        return v > 0.0f ? kIndexLimit : (v < 0.0f ? -kIndexLimit : 0);
    return FloorToInt(v);
}

inline uint32_t Channel(uint32_t s, uint32_t k) { return ((s * k) >> 8) & 0xFFu; }

// Clamping, the images' own mode, without the call.
inline int Fold(SwExtend::Proc f, int n, int v) {
    if (f == &SwExtend::Clamp)
        return v <= 0 ? 0 : (v < n ? v : n - 1);
    return f(n, v);
}

template <int Format>
constexpr bool kSingleChannel = Format == PixelFormat::A8 || Format == PixelFormat::L8 ||
                                Format == PixelFormat::A1 || Format == PixelFormat::L1;
template <int Format>
constexpr int kChannels = kSingleChannel<Format> ? 1 : 4;

// Work space of the span procedures, kept by each drawing thread.
struct Scratch {
    std::vector<int32_t> left, right;
    std::vector<uint32_t> weights, row0, row1, values;
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> sums, spread;
    std::vector<float> coordinates, rowCoordinates;
};

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

constexpr int kNoRow = -1;

}  // namespace

// Which span of a row a sampler's kept work is for: its first device pixel,
// its length and the row's bitmap coordinate at device x 0, which with the
// sampler's step decide every coordinate along it.
struct SwKeptSpan {
    int x0 = 0;
    int count = 0;  // 0 for none
    uint64_t rowBits = 0;

    bool SameSpan(int x, double rowX0, int n) const {
        return count == n && x0 == x && rowBits == std::bit_cast<uint64_t>(rowX0);
    }
    void SetSpan(int x, double rowX0, int n) {
        x0 = x;
        count = n;
        rowBits = std::bit_cast<uint64_t>(rowX0);
    }
};

// What an upright linear span of a sampler computes before it reads the
// target row's source rows, kept for its next spans: the cells of every
// column depend only on where the span starts and how long it is, and
// neighbouring target rows mostly interpolate between the same two source
// rows, each interpolated along the span once.
struct SwLinearSpanRows : SwKeptSpan {
    uint64_t serial = 0;  // the sampler's; 0 for none
    int lo = 0, hi = -1;  // columns read
    std::vector<int32_t> left, right;
    std::vector<uint32_t> weights;
    std::vector<uint8_t> byteWeights;  // a colour pixel's weight in each of its bytes
    int rows[2] = {kNoRow, kNoRow};
    std::vector<uint32_t> along[2];  // source row rows[i] interpolated at the columns

    void Forget() {
        count = 0;
        rows[0] = rows[1] = kNoRow;
    }
};

// Source rows filtered along a minified span: an area filter's reduced
// rows share their edge rows with their neighbours.
constexpr int kFilteredRows = 4;

// The same for an upright nearest span: its columns, and on the minifying
// path source rows filtered along it (one sum a reduced column for the
// grey and alpha formats, one pair of pairs for the others).
struct SwNearestSpanRows : SwKeptSpan {
    uint64_t serial = 0;
    int lo = 0, hi = -1;
    bool consecutive = false;  // the columns lo, lo + 1 and on
    bool worthConverting = false;
    std::vector<int32_t> columns;
    // When no reduced column of the span has more than one source column
    // between its first and last (reductions below 2), each is three taps:
    // offsets from the first source column read, and weights (0 for a tap
    // not read).
    bool threeTaps = false;
    bool tapsReady = false;
    std::vector<int32_t> tapA, tapM, tapB;
    std::vector<uint32_t> weightA, weightM, weightB;
    struct TapView {
        const int32_t *a, *m, *b;
        const uint32_t *wa, *wm, *wb;
    };
    TapView Taps() const {
        return {tapA.data(), tapM.data(), tapB.data(), weightA.data(), weightM.data(), weightB.data()};
    }
    int rows[kFilteredRows];
    std::vector<uint64_t> filtered[kFilteredRows];
    int nextRow = 0;
    // The span last read from bitmap row spanRow: a bitmap magnified
    // vertically gives it again for each device row on that bitmap row.
    int spanRow = kNoRow;
    std::vector<uint32_t> span;

    SwNearestSpanRows() { Forget(); }
    void Forget() {
        count = 0;
        std::fill(std::begin(rows), std::end(rows), kNoRow);
        spanRow = kNoRow;
    }
};

namespace {

// An image and its soft mask are sampled turn about, row by row, and a
// layer may hold another pair: a few samplers keep theirs at once.
constexpr size_t kKeptSamplers = 4;

// The kept work of the sampler of this serial, forgotten when it was
// another's.
template <class Rows>
Rows& KeptFor(uint64_t serial) {
    struct Kept {
        Rows entries[kKeptSamplers];
        size_t next = 0;
    };
    // On the heap, so that this module's thread storage stays small: the
    // modules the process opens later (the GL driver among them) take
    // theirs from what is left of the static block.
    thread_local std::unique_ptr<Kept> held;
    if (!held)
        held = std::make_unique<Kept>();
    Kept& kept = *held;
    for (Rows& entry : kept.entries)
        if (entry.serial == serial)
            return entry;
    Rows& entry = kept.entries[kept.next];
    kept.next = (kept.next + 1) % kKeptSamplers;
    entry.serial = serial;
    entry.Forget();
    return entry;
}

// Serials start at 1: 0 marks an unused entry.
std::atomic<uint64_t> g_nextSamplerSerial{1};

inline uint16_t LerpByte(uint16_t p, uint16_t q, uint16_t w) {
    return uint16_t(uint16_t(p * uint16_t(257 - w)) >> 8) + uint16_t(uint16_t(q * w) >> 8);
}

template <class T>
T* Room(std::vector<T>& v, size_t n) {
    if (v.size() < n)
        v.resize(n);
    return v.data();
}

// A span of more columns than this many per pixel is read point by point
// rather than converted as a whole (wrapped or strongly reduced spans).
inline bool WorthConverting(int lo, int hi, int count) {
    return int64_t(hi) - lo < 2 * int64_t(count) + 16;
}

// Span coordinates as doubles are kept within this, so that every one of
// them converts to a float: those beyond the coordinate limit all sample
// alike.
constexpr double kSpanCoordinateBound = 2.0 * kCoordinateLimit;

// Where device pixel x of a span row lands on one bitmap axis: step * x +
// at0, each pixel's from its own x. The product of a float step and a whole
// x below 2^29 is exact in double, so a coordinate is one rounding of its
// exact value (fused or not) and then one to float: a span that starts
// anywhere in the row meets the very points the row's other spans meet.
inline float SpanCoordinate(double step, double at0, int x) {
    return static_cast<float>(std::clamp(step * double(x) + at0, -kSpanCoordinateBound, kSpanCoordinateBound));
}

// The coordinates of count span pixels from device x0 on. They run from the
// first to the last in order: when both ends are inside the bound, none is
// held to it.
void Walk(double step, double at0, int x0, int count, float* out) {
    const double first = step * double(x0) + at0, last = step * double(x0 + count - 1) + at0;
    if (!(std::fabs(first) < kSpanCoordinateBound && std::fabs(last) < kSpanCoordinateBound)) {
        for (int k = 0; k < count; ++k)
            out[k] = SpanCoordinate(step, at0, x0 + k);
        return;
    }
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<float>(step * double(x0 + k) + at0);
}

// Split and NearestIndex of many coordinates, written without branches
// (every select a mask) so that the loops are vectorised; the results are
// those of the two.
inline int32_t Outside(float v) {
    return int32_t(v > 0.0f) * kIndexLimit - int32_t(v < 0.0f) * kIndexLimit;
}

void SplitAll(const float* u, int count, int32_t* index, uint32_t* weight) {
    for (int k = 0; k < count; ++k) {
        const float v = u[k];
        const int32_t inside = -(int32_t(v > -kCoordinateLimit) & int32_t(v < kCoordinateLimit));
        const float c = std::bit_cast<float>(std::bit_cast<int32_t>(v) & inside);
        int32_t whole = static_cast<int32_t>(c);
        whole -= int32_t(static_cast<float>(whole) > c);
        const int32_t w = std::min(static_cast<int32_t>((c - static_cast<float>(whole)) * 256.0f), int32_t(255));
        index[k] = (whole & inside) | (Outside(v) & ~inside);
        weight[k] = static_cast<uint32_t>(w & inside);
    }
}

void NearestAll(const float* u, int count, int32_t* index) {
    for (int k = 0; k < count; ++k) {
        const float v = u[k] + 0.5f;
        const int32_t inside = -(int32_t(v > -kCoordinateLimit) & int32_t(v < kCoordinateLimit));
        const float c = std::bit_cast<float>(std::bit_cast<int32_t>(v) & inside);
        int32_t whole = static_cast<int32_t>(c);
        whole -= int32_t(static_cast<float>(whole) > c);
        index[k] = (whole & inside) | (Outside(v) & ~inside);
    }
}

void FoldAll(SwExtend::Proc f, int n, int32_t* v, int count) {
    if (f == &SwExtend::Clamp) {
        const int last = n - 1;
        for (int k = 0; k < count; ++k)
            v[k] = v[k] <= 0 ? 0 : (v[k] < last ? v[k] : last);
    } else {
        for (int k = 0; k < count; ++k)
            v[k] = f(n, v[k]);
    }
}

}  // namespace

// ---- SwExtend ----

SwExtend::Proc SwExtend::SelectExtendProc(ExtendMode::Enum mode) {
    switch (mode) {
    case ExtendMode::Wrap:
        return &SwExtend::Wrap;
    case ExtendMode::Mirror:
        return &SwExtend::Mirror;
    default:
        return &SwExtend::Clamp;
    }
}

int SwExtend::Clamp(int n, int v) {
    if (v <= 0)
        return 0;
    return v < n ? v : n - 1;
}

int SwExtend::Wrap(int n, int v) {
    const int r = v % n;
    return r < 0 ? r + n : r;
}

int SwExtend::Mirror(int n, int v) {
    // -1 - v rather than -v: pixel -k reflects onto k - 1, and the most
    // negative integer has a reflection too.
    const int m = v < 0 ? -1 - v : v;
    const int q = m / n;
    const int r = m % n;
    return (q & 1) == 0 ? r : n - 1 - r;
}

// ---- SwBitmapSampler ----

SwBitmapSampler::SwBitmapSampler(const std::shared_ptr<BitmapSource>& source, ExtendMode::Enum extendX,
                                 ExtendMode::Enum extendY, InterpolationMode::Enum mode, float opacity,
                                 const Matrix& matrix)
    : m_matrix(matrix), m_serial(g_nextSamplerSerial.fetch_add(1, std::memory_order_relaxed)) {
    m_opacityFactor = SwPixel::OpacityFactor(opacity);
    m_extendX = SwExtend::SelectExtendProc(extendX);
    m_extendY = SwExtend::SelectExtendProc(extendY);
    if (!source) {
        m_transparent = true;
        return;
    }
    m_bitmap = DeriveBitmapFromSource(source);
    m_palette = source->GetPalette();
    if (!m_bitmap) {
        m_transparent = true;
        return;
    }
    // The layout of the pixels read is the bitmap's own: a cached copy may
    // be in another format than its source.
    const PixelFormat::Enum format = m_bitmap->GetPixelFormat();
    SelectSampleProc(format, mode);
    if (m_palette && (format == PixelFormat::P8 || format == PixelFormat::P1)) {
        const size_t indices = size_t(1) << PixelFormat::GetBitsPerPixel(format);
        const std::vector<uint32_t>& colors = m_palette->colors;
        m_opaquePalette = colors.size() >= indices &&
                          std::all_of(colors.begin(), colors.begin() + std::ptrdiff_t(indices),
                                      [](uint32_t c) { return (c >> 24) == 0xFFu; });
    }
    m_bytesPerPixel = PixelFormat::GetBitsPerPixel(format) / 8;
    const Size<int> size = m_bitmap->GetSize();
    if (size.width <= 0 || size.height <= 0 || !IsFiniteMatrix(m_matrix)) {
        m_transparent = true;
        return;
    }
    m_locked = m_bitmap->Lock(nullptr, LockMode::Read);
    m_isLocked = true;
    if (!m_locked.data)
        m_transparent = true;
}

SwBitmapSampler::~SwBitmapSampler() {
    if (m_isLocked)
        m_bitmap->Unlock();
}

void SwBitmapSampler::SelectSampleProc(PixelFormat::Enum format, InterpolationMode::Enum mode) {
    switch (format) {
    case PixelFormat::RGB8:
        return SelectFor<PixelFormat::RGB8>(mode);
    case PixelFormat::ARGB8p:
        return SelectFor<PixelFormat::ARGB8p>(mode);
    case PixelFormat::ARGB8:
        return SelectFor<PixelFormat::ARGB8>(mode);
    case PixelFormat::XRGB8:
        return SelectFor<PixelFormat::XRGB8>(mode);
    case PixelFormat::A8:
        return SelectFor<PixelFormat::A8>(mode);
    case PixelFormat::P8:
        return SelectFor<PixelFormat::P8>(mode);
    case PixelFormat::L8:
        return SelectFor<PixelFormat::L8>(mode);
    case PixelFormat::A1:
        return SelectFor<PixelFormat::A1>(mode);
    case PixelFormat::P1:
        return SelectFor<PixelFormat::P1>(mode);
    case PixelFormat::L1:
        return SelectFor<PixelFormat::L1>(mode);
    }
    GRAPHICS_THROW("SelectSampleProc", "Not implemented");
}

template <int Format>
void SwBitmapSampler::SelectFor(InterpolationMode::Enum mode) {
    const Size<int> size = m_bitmap->GetSize();
    m_width = size.width;
    m_height = size.height;
    if (mode == InterpolationMode::HighQuality && g_RuntimeParameters.highQualityDownsampling &&
        SetUpHighQuality<Format>())
        return;
    if (mode == InterpolationMode::Linear || mode == InterpolationMode::HighQuality)
        m_span = &SwBitmapSampler::SpanLinear<Format, false>;
    else
        m_span = &SwBitmapSampler::SpanNearest<Format, false>;
}

template <int Format>
bool SwBitmapSampler::SetUpHighQuality() {
    if (m_width <= 0 || m_height <= 0 || !IsFiniteMatrix(m_matrix))
        return false;
    const float a = m_matrix.m11, b = m_matrix.m12, c = m_matrix.m21, d = m_matrix.m22;
    // Bitmap distance of one span step along the span, and across it.
    const float sx = std::sqrt(a * a + b * b);
    if (!(sx > 1.01f))
        return false;
    const float sy = std::fabs((a * d - b * c) / sx);
    if (!(sy > 1.01f))
        return false;
    const Size<int> reduced(std::max(1, static_cast<int>(float(m_width) / sx + 0.5f)),
                            std::max(1, static_cast<int>(float(m_height) / sy + 0.5f)));
    m_filter = std::make_unique<Filter>(Size<int>(m_width, m_height), reduced);
    const float kx = float(reduced.width) / float(m_width), ky = float(reduced.height) / float(m_height);
    // Source centre u lies at kx * (u + 0.5) - 0.5 on the reduced grid, whose
    // pixel centres are again at integers.
    m_matrix = Matrix(a * kx, b * ky, c * kx, d * ky, kx * (m_matrix.dx + 0.5f) - 0.5f,
                      ky * (m_matrix.dy + 0.5f) - 0.5f);
    m_width = reduced.width;
    m_height = reduced.height;
    m_highQualityBilinear = !(m_matrix.m11 == 0.0f || m_matrix.m12 == 0.0f);
    m_span = m_highQualityBilinear ? &SwBitmapSampler::SpanLinear<Format, true>
                                   : &SwBitmapSampler::SpanNearest<Format, true>;
    return true;
}

namespace {

// From this many source pixels to a reduced one, each source pixel goes
// whole into the reduced pixel its far edge falls in: pixel i takes those
// from floor(i * ratio) up to floor((i + 1) * ratio), all weighing alike. A
// fine line one source pixel wide then lands whole in one reduced pixel, as
// other renderers put it, where splitting the source pixels a reduced
// edge crosses would leave it in two pale halves. Below it the exact area
// average stays: there one of the other renderers reduces by that average
// and the other by neither rule, so that on photographs whole pixels would
// draw away from both.
constexpr double kWholeSampleRatio = 2.0;

// The reduced pixels of exact area averages.
void AreaRanges(int n, double ratio, std::vector<SwBitmapSampler::FilterRange>& ranges) {
    const float r32 = float(ratio);
    const uint32_t step = static_cast<uint32_t>(float(kWholeWeight) / r32);
    for (size_t i = 0; i < ranges.size(); ++i) {
        const float f0 = float(i) * r32, f1 = float(i + 1) * r32;
        SwBitmapSampler::FilterRange& r = ranges[i];
        r.first = static_cast<int32_t>(f0);
        r.last = static_cast<int32_t>(f1);
        r.step = step;
        r.lastWeight = (static_cast<uint32_t>((f1 - float(r.last)) * float(kWholeWeight - 1)) * step) >> 16;
    }
    ranges.back().last = n;
    ranges.back().lastWeight = 0;
}

// The reduced pixels of whole source pixels. Boundaries are counted in
// integers: where i * n / nr is whole, the product in floating point can
// fall just below it, and the source pixel there would go into the pixel
// before.
void WholeSampleRanges(int n, std::vector<SwBitmapSampler::FilterRange>& ranges) {
    const int nr = static_cast<int>(ranges.size());
    auto begin = [&](int i) {
        if (i <= 0)
            return 0;
        if (i >= nr)
            return n;
        return static_cast<int32_t>(int64_t(i) * n / nr);
    };
    for (int i = 0; i < nr; ++i) {
        SwBitmapSampler::FilterRange& r = ranges[size_t(i)];
        r.first = std::min(begin(i), n - 1);
        const int32_t count = std::max(1, begin(i + 1) - r.first);
        r.last = std::min(r.first + count, n) - 1;
        r.step = kWholeWeight / static_cast<uint32_t>(count);
        r.lastWeight = r.last > r.first ? r.step : 0;
    }
}

// One axis of the filter: n source pixels averaged into nr reduced ones.
std::vector<SwBitmapSampler::FilterRange> BuildRanges(int n, int nr, float* ratioOut) {
    const double ratio = double(n) / double(nr);
    std::vector<SwBitmapSampler::FilterRange> ranges(static_cast<size_t>(nr));
    if (ratio >= kWholeSampleRatio)
        WholeSampleRanges(n, ranges);
    else
        AreaRanges(n, ratio, ranges);
    // The first weight takes what the others leave of 1.0: truncated
    // weights would lose a unit per pass and turn white into 253.
    for (auto& r : ranges) {
        const int64_t others = int64_t(r.step) * std::max(0, r.last - r.first - 1) + r.lastWeight;
        r.firstWeight = static_cast<uint32_t>(std::max<int64_t>(0, int64_t(kWholeWeight) - others));
    }
    *ratioOut = float(ratio);
    return ranges;
}

// Per channel: sum >> 16, limited to 255.
template <int Channels>
uint32_t Narrow(const uint64_t* sum) {
    uint32_t w = 0;
    for (int ch = 0; ch < Channels; ++ch)
        w |= static_cast<uint32_t>(std::min<uint64_t>(sum[ch] >> 16, 255)) << (8 * ch);
    return w;
}

template <int Channels>
void AddWeighted(uint64_t* sum, uint32_t word, uint64_t weight) {
    for (int ch = 0; ch < Channels; ++ch)
        sum[ch] += weight * ((word >> (8 * ch)) & 0xFFu);
}

// Filter sums of colour words in two 64-bit words with a channel in each
// 32-bit half: blue and red, green and alpha. A range's weights add up to
// about 1.0 (16.16), so no half ever passes 255 << 17 and the halves never
// carry into each other; the sums are those AddWeighted makes.
struct Pairs {
    uint64_t rb = 0;
    uint64_t ag = 0;
};

inline void AddPairs(Pairs& sum, Pairs v, uint64_t weight) {
    sum.rb += v.rb * weight;
    sum.ag += v.ag * weight;
}

inline uint32_t NarrowPairs(const Pairs& sum) {
    auto channel = [](uint64_t half) { return static_cast<uint32_t>(std::min<uint64_t>((half & 0xFFFFFFFFu) >> 16, 255)); };
    return channel(sum.rb) | (channel(sum.ag) << 8) | (channel(sum.rb >> 32) << 16) | (channel(sum.ag >> 32) << 24);
}

// One reduced column of a grey or alpha row whose values (0 to 255) are
// row[x - origin]; n is the source width.
[[gnu::always_inline]] inline uint32_t ResampleSingle(const SwBitmapSampler::FilterRange& range, const uint32_t* row,
                                                      int origin, int n, int32_t step) {
    const int end = std::min(range.last, n);
    uint64_t sum = 0;
    if (range.firstWeight)
        sum += uint64_t(range.firstWeight) * row[range.first - origin];
    uint64_t middle = 0;
    for (int x = range.first + 1; x < end; ++x)
        middle += row[x - origin];
    sum += middle * uint64_t(step);
    if (range.lastWeight && range.last < n)
        sum += uint64_t(range.lastWeight) * row[range.last - origin];
    return static_cast<uint32_t>(std::min<uint64_t>(sum >> 16, 255));
}

// Both 16.16 halves of a pair sum as channels, limited to 255.
inline uint64_t Lanes(uint64_t half) {
    return std::min<uint64_t>((half & 0xFFFFFFFFu) >> 16, 255) | (std::min<uint64_t>(half >> 48, 255) << 32);
}

// One reduced column of a colour row already spread into pairs (two words
// a pixel), the result in pairs too: channels 0 to 255 in each half.
[[gnu::always_inline]] inline Pairs ResamplePairs(const SwBitmapSampler::FilterRange& range, const uint64_t* row,
                                                  int origin, int n, int32_t step) {
    const int end = std::min(range.last, n);
    Pairs sum;
    if (range.firstWeight) {
        const uint64_t* p = row + 2 * (range.first - origin);
        AddPairs(sum, Pairs{p[0], p[1]}, range.firstWeight);
    }
    if (range.first + 1 < end) {
        Pairs middle;
        for (int x = range.first + 1; x < end; ++x) {
            middle.rb += row[2 * (x - origin)];
            middle.ag += row[2 * (x - origin) + 1];
        }
        AddPairs(sum, middle, uint64_t(step));
    }
    if (range.lastWeight && range.last < n) {
        const uint64_t* p = row + 2 * (range.last - origin);
        AddPairs(sum, Pairs{p[0], p[1]}, range.lastWeight);
    }
    return {Lanes(sum.rb), Lanes(sum.ag)};
}

// The filter sums of a colour row are pairs of 32-bit lanes in 64-bit words
// (blue and red, green and alpha) whose lanes never carry into each
// other: each lane is a channel of at most 255 times weights that add up
// to less than 2^18. Where the processor has AVX2 the sums are made lane
// by lane, a whole pixel or column at once, with the same values.
#if defined(ORLO_SAMPLER_AVX2)
constexpr int kLanesPerPixel = 4;
constexpr int kFractionBits = 16;
constexpr int kChannelMax = 255;

// The three-tap sums of count reduced columns from a spread row, as the
// pairs FilteredRow makes with Lanes.
__attribute__((target("avx2"))) void ThreeTapPairsWide(const uint64_t* spread, const int32_t* a, const int32_t* m,
                                                       const int32_t* b, const uint32_t* wa, const uint32_t* wm,
                                                       const uint32_t* wb, size_t count, uint64_t* sums) {
    const __m128i limit = _mm_set1_epi32(kChannelMax);
    auto pixel = [spread](int32_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(spread + 2 * static_cast<ptrdiff_t>(at)));
    };
    auto weight = [](uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); };
    for (size_t k = 0; k < count; ++k) {
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(pixel(a[k]), weight(wa[k])),
                                                        _mm_mullo_epi32(pixel(m[k]), weight(wm[k]))),
                                          _mm_mullo_epi32(pixel(b[k]), weight(wb[k])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 2 * k), _mm_min_epu32(_mm_srli_epi32(sum, kFractionBits), limit));
    }
}

// sums[i] = (fresh ? 0 : sums[i]) + filtered[i] * weight over n words, lane
// by lane; answers how many words it did, the rest is left to the caller.
__attribute__((target("avx2"))) size_t AddWeightedRowWide(const uint64_t* filtered, uint64_t weight, bool fresh,
                                                          size_t n, uint64_t* sums) {
    constexpr size_t kWords = sizeof(__m256i) / sizeof(uint64_t);
    const __m256i w = _mm256_set1_epi32(static_cast<int>(weight));
    size_t i = 0;
    for (; i + kWords <= n; i += kWords) {
        const __m256i product =
            _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(filtered + i)), w);
        auto* at = reinterpret_cast<__m256i*>(sums + i);
        _mm256_storeu_si256(at, fresh ? product : _mm256_add_epi32(_mm256_loadu_si256(at), product));
    }
    return i;
}

// NarrowPairs of count columns of pair sums into words.
__attribute__((target("avx2"))) void NarrowPairsWide(const uint64_t* sums, size_t count, uint32_t* out) {
    const __m128i limit = _mm_set1_epi32(kChannelMax);
    for (size_t k = 0; k < count; ++k) {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 2 * k));
        // Blue, red, green, alpha to blue, green, red, alpha.
        const __m128i channels =
            _mm_shuffle_epi32(_mm_min_epu32(_mm_srli_epi32(lanes, kFractionBits), limit), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i words = _mm_packus_epi32(channels, channels);
        out[k] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    }
}
static_assert(kLanesPerPixel * sizeof(uint32_t) == 2 * sizeof(uint64_t));

// LerpByte in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i LerpWords16(__m256i p, __m256i q, __m256i w, __m256i k257) {
    constexpr int kByteBits = 8;
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(p, _mm256_sub_epi16(k257, w)), kByteBits),
                            _mm256_srli_epi16(_mm256_mullo_epi16(q, w), kByteBits));
}

// InterpolateAlong's Lerp of colour words eight pixels at a time: the two
// neighbours of each gathered from the converted row (whose first column is
// lo), each byte weighed by its pixel's weight in wb. Answers how many
// pixels it did, the rest is left to the caller.
__attribute__((target("avx2"))) int LerpAlongWide(const uint32_t* converted, int lo, const int32_t* left,
                                                  const int32_t* right, const uint8_t* wb, int count, uint32_t* out) {
    constexpr int kPixels = sizeof(__m256i) / sizeof(uint32_t);
    const __m256i origin = _mm256_set1_epi32(lo);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k257 = _mm256_set1_epi16(257);
    const int* words = reinterpret_cast<const int*>(converted);
    int k = 0;
    for (; k + kPixels <= count; k += kPixels) {
        const __m256i l = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + k)), origin);
        const __m256i r = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + k)), origin);
        const __m256i p = _mm256_i32gather_epi32(words, l, sizeof(uint32_t));
        const __m256i q = _mm256_i32gather_epi32(words, r, sizeof(uint32_t));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wb + sizeof(uint32_t) * size_t(k)));
        const __m256i low = LerpWords16(_mm256_unpacklo_epi8(p, zero), _mm256_unpacklo_epi8(q, zero),
                                        _mm256_unpacklo_epi8(w, zero), k257);
        const __m256i high = LerpWords16(_mm256_unpackhi_epi8(p, zero), _mm256_unpackhi_epi8(q, zero),
                                         _mm256_unpackhi_epi8(w, zero), k257);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_packus_epi16(low, high));
    }
    return k;
}

template <class T>
__attribute__((target("avx2"))) inline __m256i Load256(const T* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The three-tap sums of a grey or alpha row (values 0 to 255), eight reduced
// columns at a time, each min(sum >> 16, 255) as FilteredRow makes it;
// answers how many columns it did.
__attribute__((target("avx2"))) size_t ThreeTapSinglesWide(const uint32_t* row, const int32_t* a, const int32_t* m,
                                                           const int32_t* b, const uint32_t* wa, const uint32_t* wm,
                                                           const uint32_t* wb, size_t count, uint64_t* sums) {
    constexpr size_t kColumns = sizeof(__m256i) / sizeof(uint32_t);
    constexpr size_t kHalf = kColumns / 2;
    const int* values = reinterpret_cast<const int*>(row);
    const __m256i limit = _mm256_set1_epi32(kChannelMax);
    size_t k = 0;
    for (; k + kColumns <= count; k += kColumns) {
        const __m256i pa = _mm256_i32gather_epi32(values, Load256(a + k), sizeof(uint32_t));
        const __m256i pm = _mm256_i32gather_epi32(values, Load256(m + k), sizeof(uint32_t));
        const __m256i pb = _mm256_i32gather_epi32(values, Load256(b + k), sizeof(uint32_t));
        const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(pa, Load256(wa + k)),
                                                              _mm256_mullo_epi32(pm, Load256(wm + k))),
                                             _mm256_mullo_epi32(pb, Load256(wb + k)));
        const __m256i narrowed = _mm256_min_epu32(_mm256_srli_epi32(sum, kFractionBits), limit);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k), _mm256_cvtepu32_epi64(_mm256_castsi256_si128(narrowed)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k + kHalf),
                            _mm256_cvtepu32_epi64(_mm256_extracti128_si256(narrowed, 1)));
    }
    return k;
}

// InterpolateAlong of a grey or alpha row, eight pixels at a time: the two
// neighbours gathered from the converted row (first column lo), then
// (p * (256 - w) + q * w) >> 8. Answers how many pixels it did.
__attribute__((target("avx2"))) int LerpSinglesWide(const uint32_t* converted, int lo, const int32_t* left,
                                                    const int32_t* right, const uint32_t* weights, int count,
                                                    uint32_t* out) {
    constexpr int kPixels = sizeof(__m256i) / sizeof(uint32_t);
    constexpr int kByteBits = 8;
    const int* values = reinterpret_cast<const int*>(converted);
    const __m256i origin = _mm256_set1_epi32(lo);
    const __m256i k256 = _mm256_set1_epi32(256);
    int k = 0;
    for (; k + kPixels <= count; k += kPixels) {
        const __m256i p = _mm256_i32gather_epi32(values, _mm256_sub_epi32(Load256(left + k), origin), sizeof(uint32_t));
        const __m256i q = _mm256_i32gather_epi32(values, _mm256_sub_epi32(Load256(right + k), origin), sizeof(uint32_t));
        const __m256i w = Load256(weights + k);
        const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(p, _mm256_sub_epi32(k256, w)), _mm256_mullo_epi32(q, w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_srli_epi32(v, kByteBits));
    }
    return k;
}

// LerpByte of n bytes of two rows by one weight, 32 at a time; answers how
// many bytes it did.
__attribute__((target("avx2"))) int LerpRowsWide(const uint8_t* p0, const uint8_t* p1, uint16_t weight, int n,
                                                 uint8_t* out) {
    constexpr int kBytes = sizeof(__m256i);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k257 = _mm256_set1_epi16(257);
    const __m256i w = _mm256_set1_epi16(static_cast<short>(weight));
    int i = 0;
    for (; i + kBytes <= n; i += kBytes) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i));
        const __m256i low = LerpWords16(_mm256_unpacklo_epi8(p, zero), _mm256_unpacklo_epi8(q, zero), w, k257);
        const __m256i high = LerpWords16(_mm256_unpackhi_epi8(p, zero), _mm256_unpackhi_epi8(q, zero), w, k257);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    return i;
}
#endif

}  // namespace

SwBitmapSampler::Filter::Filter(const Size<int>& src, const Size<int>& reduced) : source(src) {
    rangesX = BuildRanges(src.width, reduced.width, &ratioX);
    rangesY = BuildRanges(src.height, reduced.height, &ratioY);
}

// Values are words with four 8-bit channels; the grey and alpha formats use
// only the lowest, so one procedure serves every format.
template <int Format>
uint32_t SwBitmapSampler::ResampleX(const FilterRange& range, int row) const {
    const int n = m_filter->source.width;
    uint64_t sum[4] = {0, 0, 0, 0};
    if (range.firstWeight)
        AddWeighted<kChannels<Format>>(sum, Fetch<Format>(range.first, row), range.firstWeight);
    // The middle pixels are summed first and multiplied by the step once.
    uint64_t middle[4] = {0, 0, 0, 0};
    for (int x = range.first + 1; x < range.last && x < n; ++x)
        AddWeighted<kChannels<Format>>(middle, Fetch<Format>(x, row), 1);
    for (int ch = 0; ch < 4; ++ch)
        sum[ch] += middle[ch] * uint64_t(range.step);
    if (range.lastWeight && range.last < n)
        AddWeighted<kChannels<Format>>(sum, Fetch<Format>(range.last, row), range.lastWeight);
    return Narrow<kChannels<Format>>(sum);
}

template <int Format>
uint32_t SwBitmapSampler::Resample(int i, int j) const {
    const FilterRange& rx = m_filter->rangesX[size_t(i)];
    const FilterRange& ry = m_filter->rangesY[size_t(j)];
    const int n = m_filter->source.height;
    uint64_t sum[4] = {0, 0, 0, 0};
    if (ry.firstWeight)
        AddWeighted<kChannels<Format>>(sum, ResampleX<Format>(rx, ry.first), ry.firstWeight);
    uint64_t middle[4] = {0, 0, 0, 0};
    for (int y = ry.first + 1; y < ry.last && y < n; ++y)
        AddWeighted<kChannels<Format>>(middle, ResampleX<Format>(rx, y), 1);
    for (int ch = 0; ch < 4; ++ch)
        sum[ch] += middle[ch] * uint64_t(ry.step);
    if (ry.lastWeight && ry.last < n)
        AddWeighted<kChannels<Format>>(sum, ResampleX<Format>(rx, ry.last), ry.lastWeight);
    return Narrow<kChannels<Format>>(sum);
}

// Source row y summed into the reduced columns lo to hi of the kept span,
// each weighed by the columns' ranges, unless it is kept already.
template <int Format>
const uint64_t* SwBitmapSampler::FilteredRow(SwNearestSpanRows& kept, int y) const {
    for (int i = 0; i < kFilteredRows; ++i)
        if (kept.rows[i] == y)
            return kept.filtered[i].data();
    constexpr int channels = kChannels<Format>;
    constexpr size_t stride = channels == 1 ? 1 : 2;
    const Filter& f = *m_filter;
    const int width = f.source.width;
    const int first = kept.lo, last = kept.hi;
    const size_t count = size_t(last - first + 1);
    const int slot = kept.nextRow;
    kept.nextRow = (slot + 1) % kFilteredRows;
    kept.rows[slot] = y;
    uint64_t* sums = Room(kept.filtered[slot], stride * count);
    Scratch& scratch = ThreadScratch();
    const int c0 = f.rangesX[size_t(first)].first;
    const int c1 = std::min(f.rangesX[size_t(last)].last, width - 1);
    const FilterRange* ranges = f.rangesX.data() + first;
    if (kept.threeTaps && !kept.tapsReady) {
        // The three taps of each column, for the sums ResampleSingle and
        // ResamplePairs make without their tests: a weight of 0 adds 0.
        int32_t* a = Room(kept.tapA, count);
        int32_t* m = Room(kept.tapM, count);
        int32_t* b = Room(kept.tapB, count);
        uint32_t* wa = Room(kept.weightA, count);
        uint32_t* wm = Room(kept.weightM, count);
        uint32_t* wb = Room(kept.weightB, count);
        for (size_t k = 0; k < count; ++k) {
            const FilterRange& r = ranges[k];
            const bool hasMiddle = r.first + 1 < std::min(r.last, width);
            const bool hasLast = r.lastWeight && r.last < width;
            a[k] = r.first - c0;
            m[k] = hasMiddle ? a[k] + 1 : a[k];
            b[k] = hasLast ? r.last - c0 : a[k];
            wa[k] = r.firstWeight;
            wm[k] = hasMiddle ? r.step : 0;
            wb[k] = hasLast ? r.lastWeight : 0;
        }
        kept.tapsReady = true;
    }
    if constexpr (channels == 1) {
        uint32_t* row = Room(scratch.row0, size_t(c1 - c0 + 1));
        ConvertRow<Format>(y, c0, c1, row);
        if (kept.threeTaps) {
            const auto [a, m, b, wa, wm, wb] = kept.Taps();
            size_t k = 0;
#if defined(ORLO_SAMPLER_AVX2)
            if (ProcessorHasAvx2())
                k = ThreeTapSinglesWide(row, a, m, b, wa, wm, wb, count, sums);
#endif
            for (; k < count; ++k) {
                const uint64_t sum = uint64_t(wa[k]) * row[a[k]] + uint64_t(wm[k]) * row[m[k]] +
                                     uint64_t(wb[k]) * row[b[k]];
                sums[k] = std::min<uint64_t>(sum >> 16, 255);
            }
            return sums;
        }
        for (size_t k = 0; k < count; ++k)
            sums[k] = ResampleSingle(ranges[k], row, c0, width, ranges[k].step);
        return sums;
    } else {
        // Colour rows are spread into pairs once, each pixel as often as the
        // ranges read it.
        uint64_t* spread = Room(scratch.spread, 2 * size_t(c1 - c0 + 1));
        if constexpr (Format == PixelFormat::RGB8) {
            // Spread straight from the bytes: blue and red, green and an
            // opaque alpha, as the words ConvertRow makes would spread.
            const uint8_t* p = GetRowPointer(y) + static_cast<ptrdiff_t>(c0) * 3;
            for (int i = 0; i <= c1 - c0; ++i, p += 3) {
                spread[2 * i] = uint64_t(p[0]) | (uint64_t(p[2]) << 32);
                spread[2 * i + 1] = uint64_t(p[1]) | (uint64_t(0xFFu) << 32);
            }
        } else {
            uint32_t* row = Room(scratch.row0, size_t(c1 - c0 + 1));
            ConvertRow<Format>(y, c0, c1, row);
            for (int i = 0; i <= c1 - c0; ++i) {
                const uint32_t w = row[i];
                spread[2 * i] = uint64_t(w & 0xFFu) | (uint64_t((w >> 16) & 0xFFu) << 32);
                spread[2 * i + 1] = uint64_t((w >> 8) & 0xFFu) | (uint64_t(w >> 24) << 32);
            }
        }
        if (kept.threeTaps) {
            const auto [a, m, b, wa, wm, wb] = kept.Taps();
#if defined(ORLO_SAMPLER_AVX2)
            if (ProcessorHasAvx2()) {
                ThreeTapPairsWide(spread, a, m, b, wa, wm, wb, count, sums);
                return sums;
            }
#endif
            for (size_t k = 0; k < count; ++k) {
                const uint64_t* p = spread + 2 * a[k];
                const uint64_t* o = spread + 2 * m[k];
                const uint64_t* q = spread + 2 * b[k];
                sums[2 * k] = Lanes(p[0] * wa[k] + o[0] * wm[k] + q[0] * wb[k]);
                sums[2 * k + 1] = Lanes(p[1] * wa[k] + o[1] * wm[k] + q[1] * wb[k]);
            }
            return sums;
        }
        for (size_t k = 0; k < count; ++k) {
            const Pairs v = ResamplePairs(ranges[k], spread, c0, width, ranges[k].step);
            sums[2 * k] = v.rb;
            sums[2 * k + 1] = v.ag;
        }
        return sums;
    }
}

// All reduced pixels lo to hi of the kept span in reduced row j at once:
// each source row the row covers is filtered along the span once (or
// taken as kept from the reduced row before) and the rows summed in the
// order Resample takes, so that the values are Resample's.
template <int Format>
void SwBitmapSampler::ResampleRow(SwNearestSpanRows& kept, int j, uint32_t* out) const {
    constexpr int channels = kChannels<Format>;
    constexpr size_t stride = channels == 1 ? 1 : 2;
    const Filter& f = *m_filter;
    const FilterRange& ry = f.rangesY[size_t(j)];
    const int n = f.source.height;
    const size_t count = size_t(kept.hi - kept.lo + 1);
    const size_t values = stride * count;
    // Per reduced column one sum (grey, alpha) or one pair of pairs; the
    // first row added sets them. Middle rows weigh the step each: the same
    // sum as adding them first and weighing once, as all of it is exact.
    uint64_t* sums = Room(ThreadScratch().sums, values);
    bool fresh = true;
#if defined(ORLO_SAMPLER_AVX2)
    const bool wide = ProcessorHasAvx2();
#endif
    auto addRow = [&](int y, uint64_t weight) {
        const uint64_t* filtered = FilteredRow<Format>(kept, y);
        size_t i = 0;
#if defined(ORLO_SAMPLER_AVX2)
        if (wide)
            i = AddWeightedRowWide(filtered, weight, fresh, values, sums);
#endif
        if (fresh) {
            for (; i < values; ++i)
                sums[i] = filtered[i] * weight;
        } else {
            for (; i < values; ++i)
                sums[i] += filtered[i] * weight;
        }
        fresh = false;
    };
    if (ry.firstWeight)
        addRow(ry.first, ry.firstWeight);
    for (int y = ry.first + 1; y < ry.last && y < n; ++y)
        addRow(y, uint64_t(ry.step));
    if (ry.lastWeight && ry.last < n)
        addRow(ry.last, ry.lastWeight);
    if (fresh)
        std::fill(sums, sums + values, uint64_t(0));
#if defined(ORLO_SAMPLER_AVX2)
    if constexpr (channels != 1) {
        if (wide) {
            NarrowPairsWide(sums, count, out);
            return;
        }
    }
#endif
    for (size_t k = 0; k < count; ++k) {
        if constexpr (channels == 1)
            out[k] = static_cast<uint32_t>(std::min<uint64_t>(sums[k] >> 16, 255));
        else
            out[k] = NarrowPairs(Pairs{sums[2 * k], sums[2 * k + 1]});
    }
}

template <int Format, bool Reduced>
uint32_t SwBitmapSampler::Value(int x, int y) const {
    if constexpr (Reduced)
        return Resample<Format>(x, y);
    else
        return Fetch<Format>(x, y);
}

void SwBitmapSampler::FillSpan(int x0, int x1, int y, uint8_t* out) const {
    uint32_t* words = reinterpret_cast<uint32_t*>(out);
    if (x1 <= x0)
        return;
    if (m_transparent) {
        std::memset(words, 0, sizeof(uint32_t) * static_cast<size_t>(x1 - x0));
        return;
    }
    (this->*m_span)(x0, x1, y, words);
}

namespace {

// Row y of span space on the bitmap: pixel x lands at (m11 * x + x0,
// m12 * x + y0), each coordinate worked out from x alone (SpanCoordinate).
// The row's own terms are summed as floats, as whole coordinates were: an
// upright row's bitmap y is the very value it had.
struct SpanRow {
    double x0, y0;

    SpanRow(const Matrix& m, int y)
        : x0(m.m21 * static_cast<float>(y) + m.dx), y0(m.m22 * static_cast<float>(y) + m.dy) {}
};

// The bitmap points of count pixels of a row from device x0 on, in the
// thread's scratch space.
struct SpanPoints {
    const float* u;
    const float* v;
};

SpanPoints PointsAlong(const Matrix& m, const SpanRow& row, int x0, int count) {
    Scratch& scratch = ThreadScratch();
    float* u = Room(scratch.coordinates, size_t(count));
    float* v = Room(scratch.rowCoordinates, size_t(count));
    Walk(m.m11, row.x0, x0, count, u);
    Walk(m.m12, row.y0, x0, count, v);
    return {u, v};
}

}  // namespace

template <int Format, bool Reduced>
void SwBitmapSampler::SpanNearest(int x0, int x1, int y, uint32_t* out) const {
    const int count = x1 - x0;
    const SpanRow row(m_matrix, y);
    if (m_matrix.m12 == 0.0f) {
        SpanNearestRow<Format, Reduced>(x0, row.x0, SpanCoordinate(m_matrix.m12, row.y0, x0), count, out);
        return;
    }
    const SpanPoints points = PointsAlong(m_matrix, row, x0, count);
    for (int k = 0; k < count; ++k)
        out[k] = NearestCore<Format, Reduced>(Point<float>(points.u[k], points.v[k]));
}

template <int Format, bool Reduced>
void SwBitmapSampler::SpanNearestRow(int x0, double rowX0, float rowY, int count, uint32_t* out) const {
    const int j = Fold(m_extendY, m_height, NearestIndex(rowY));
    SwNearestSpanRows& kept = KeptFor<SwNearestSpanRows>(m_serial);
    if (!kept.SameSpan(x0, rowX0, count)) {
        kept.Forget();
        kept.SetSpan(x0, rowX0, count);
        int32_t* columns = Room(kept.columns, size_t(count));
        float* u = Room(ThreadScratch().coordinates, size_t(count));
        Walk(m_matrix.m11, rowX0, x0, count, u);
        NearestAll(u, count, columns);
        FoldAll(m_extendX, m_width, columns, count);
        const auto [lo, hi] = std::minmax_element(columns, columns + count);
        kept.lo = *lo;
        kept.hi = *hi;
        bool consecutive = true;
        for (int k = 0; k < count; ++k)
            consecutive &= columns[k] == columns[0] + k;
        kept.consecutive = consecutive;
        kept.worthConverting = WorthConverting(kept.lo, kept.hi, count);
        if constexpr (Reduced) {
            bool threeTaps = true;
            const int width = m_filter->source.width;
            for (int i = kept.lo; i <= kept.hi; ++i) {
                const FilterRange& r = m_filter->rangesX[size_t(i)];
                threeTaps &= std::min(r.last, width) - r.first <= 2;
            }
            kept.threeTaps = threeTaps;
            kept.tapsReady = false;
        }
    }
    const int32_t* columns = kept.columns.data();
    if constexpr (!Reduced) {
        const uint8_t* row = GetRowPointer(j);
        if (kept.consecutive) {
            // A bitmap placed on whole pixels reads its columns one after
            // another; a colour one at full opacity the words as they are
            // converted.
            const int first = columns[0];
            constexpr bool colour = Format == PixelFormat::RGB8 || Format == PixelFormat::ARGB8p ||
                                    Format == PixelFormat::ARGB8 || Format == PixelFormat::XRGB8;
            if constexpr (colour) {
                ConvertRow<Format>(j, first, first + count - 1, out);
                if (m_opacityFactor != 256)
                    for (int k = 0; k < count; ++k)
                        out[k] = Finish<Format>(out[k]);
            } else {
                for (int k = 0; k < count; ++k)
                    out[k] = Finish<Format>(FetchFromRow<Format>(row, first + k));
            }
            return;
        }
        if (kept.spanRow == j) {
            std::memcpy(out, kept.span.data(), sizeof(uint32_t) * size_t(count));
            return;
        }
        for (int k = 0; k < count; ++k)
            out[k] = Finish<Format>(FetchFromRow<Format>(row, columns[k]));
        if (std::fabs(m_matrix.m22) < 1.0f) {
            std::memcpy(Room(kept.span, size_t(count)), out, sizeof(uint32_t) * size_t(count));
            kept.spanRow = j;
        }
    } else {
        if (!kept.worthConverting) {
            for (int k = 0; k < count; ++k)
                out[k] = Finish<Format>(Resample<Format>(columns[k], j));
            return;
        }
        const int first = kept.lo;
        uint32_t* values = Room(ThreadScratch().values, size_t(kept.hi - first + 1));
        ResampleRow<Format>(kept, j, values);
        for (int k = 0; k < count; ++k)
            out[k] = Finish<Format>(values[columns[k] - first]);
    }
}

template <int Format, bool Reduced>
void SwBitmapSampler::SpanLinear(int x0, int x1, int y, uint32_t* out) const {
    const int count = x1 - x0;
    const SpanRow row(m_matrix, y);
    if constexpr (!Reduced) {
        if (m_matrix.m12 == 0.0f) {
            SpanLinearRow<Format>(x0, row.x0, SpanCoordinate(m_matrix.m12, row.y0, x0), count, out);
            return;
        }
    }
    const SpanPoints points = PointsAlong(m_matrix, row, x0, count);
    for (int k = 0; k < count; ++k)
        out[k] = LinearCore<Format, Reduced>(Point<float>(points.u[k], points.v[k]));
}

// LinearCore's arithmetic for a span on one row pair: the cells are found
// first, then each of the two rows is interpolated along the span (read
// from a converted copy when the span covers about as many columns as it
// has pixels), then the two are interpolated. Lerp never carries from one
// channel into the next (each product fits 16 bits and the two halves add
// up to at most 255), and with weight 0 it gives the first operand, as
// LinearCore, which does not read the neighbour then.
template <int Format>
void SwBitmapSampler::SpanLinearRow(int x0, double rowX0, float rowY, int count, uint32_t* out) const {
    constexpr bool single = kSingleChannel<Format>;
    const Cell cy = Split(rowY);
    const int y0 = Fold(m_extendY, m_height, cy.index);
    const int y1 = cy.weight ? Fold(m_extendY, m_height, cy.index + 1) : y0;
    SwLinearSpanRows& kept = KeptFor<SwLinearSpanRows>(m_serial);
    if (!kept.SameSpan(x0, rowX0, count)) {
        kept.SetSpan(x0, rowX0, count);
        kept.rows[0] = kept.rows[1] = kNoRow;
        int32_t* left = Room(kept.left, size_t(count));
        int32_t* right = Room(kept.right, size_t(count));
        uint32_t* weights = Room(kept.weights, size_t(count));
        float* u = Room(ThreadScratch().coordinates, size_t(count));
        Walk(m_matrix.m11, rowX0, x0, count, u);
        SplitAll(u, count, left, weights);
        // Neighbours without weight are not read: their column is the cell's.
        for (int k = 0; k < count; ++k)
            right[k] = left[k] + (weights[k] ? 1 : 0);
        FoldAll(m_extendX, m_width, left, count);
        FoldAll(m_extendX, m_width, right, count);
        int lo = m_width, hi = -1;
        for (int k = 0; k < count; ++k) {
            lo = std::min(lo, std::min(left[k], right[k]));
            hi = std::max(hi, std::max(left[k], right[k]));
        }
        kept.lo = lo;
        kept.hi = hi;
        if constexpr (!single) {
            uint8_t* wb = Room(kept.byteWeights, 4 * size_t(count));
            for (int k = 0; k < count; ++k) {
                const uint8_t w = static_cast<uint8_t>(weights[k]);
                wb[4 * k] = wb[4 * k + 1] = wb[4 * k + 2] = wb[4 * k + 3] = w;
            }
        }
    }
    // The slot of row y, interpolated along the span unless it is kept;
    // the row other stays.
    auto along = [&](int y, int other) -> const uint32_t* {
        for (int i = 0; i < 2; ++i)
            if (kept.rows[i] == y)
                return kept.along[i].data();
        const int slot = kept.rows[0] == other ? 1 : 0;
        uint32_t* values = Room(kept.along[slot], size_t(count));
        kept.rows[slot] = y;
        InterpolateAlong<Format>(kept, y, values);
        return values;
    };
    const uint32_t* top = along(y0, y1);
    if (!cy.weight) {
        if constexpr (single) {
            for (int k = 0; k < count; ++k)
                out[k] = Finish<Format>(top[k]);
        } else {
            std::memcpy(out, top, sizeof(uint32_t) * size_t(count));
        }
    } else {
        const uint32_t* bottom = along(y1, y0);
        if constexpr (single) {
            const uint32_t wy = cy.weight;
            for (int k = 0; k < count; ++k)
                out[k] = Finish<Format>(((top[k] * (256 - wy) + bottom[k] * wy) >> 8) & 0xFFu);
        } else {
            const uint8_t* p0 = reinterpret_cast<const uint8_t*>(top);
            const uint8_t* p1 = reinterpret_cast<const uint8_t*>(bottom);
            uint8_t* o = reinterpret_cast<uint8_t*>(out);
            const uint16_t wy = static_cast<uint16_t>(cy.weight);
            const int n = 4 * count;
            int i = 0;
#if defined(ORLO_SAMPLER_AVX2)
            if (ProcessorHasAvx2())
                i = LerpRowsWide(p0, p1, wy, n, o);
#endif
            for (; i < n; ++i)
                o[i] = static_cast<uint8_t>(LerpByte(p0[i], p1[i], wy));
        }
    }
    if constexpr (!single) {
        // Blends of opaque palette colours at full opacity are finished as
        // they are.
        constexpr bool palette = Format == PixelFormat::P8 || Format == PixelFormat::P1;
        if (m_opacityFactor != 256 || (palette && !m_opaquePalette))
            for (int k = 0; k < count; ++k)
                out[k] = Finish<Format>(out[k]);
    }
}

// Source row y at the span's columns, each value between its cell's two
// columns: a channel (0 to 255) for the grey and alpha formats, a word of
// four otherwise, all before Finish.
template <int Format>
void SwBitmapSampler::InterpolateAlong(const SwLinearSpanRows& kept, int y, uint32_t* out) const {
    const int count = kept.count, lo = kept.lo, hi = kept.hi;
    const int32_t* left = kept.left.data();
    const int32_t* right = kept.right.data();
    Scratch& scratch = ThreadScratch();
    auto interpolate = [&](auto get) {
        if constexpr (kSingleChannel<Format>) {
            const uint32_t* weights = kept.weights.data();
            for (int k = 0; k < count; ++k) {
                const uint32_t w = weights[k];
                out[k] = (get(left[k]) * (256 - w) + get(right[k]) * w) >> 8;
            }
        } else {
            // Both neighbours of every pixel side by side, then Lerp channel
            // by channel in a loop the compiler vectorises.
            uint32_t* a = Room(scratch.values, 2 * size_t(count));
            uint32_t* b = a + count;
            for (int k = 0; k < count; ++k) {
                a[k] = get(left[k]);
                b[k] = get(right[k]);
            }
            const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
            const uint8_t* q = reinterpret_cast<const uint8_t*>(b);
            const uint8_t* wb = kept.byteWeights.data();
            uint8_t* o = reinterpret_cast<uint8_t*>(out);
            const int n = 4 * count;
            for (int i = 0; i < n; ++i)
                o[i] = static_cast<uint8_t>(LerpByte(p[i], q[i], wb[i]));
        }
    };
    if (!WorthConverting(lo, hi, count)) {
        const uint8_t* row = GetRowPointer(y);
        interpolate([this, row](int x) { return FetchFromRow<Format>(row, x); });
        return;
    }
    uint32_t* converted = Room(scratch.row0, size_t(hi - lo + 1));
    ConvertRow<Format>(y, lo, hi, converted);
#if defined(ORLO_SAMPLER_AVX2)
    if constexpr (kSingleChannel<Format>) {
        if (ProcessorHasAvx2()) {
            const uint32_t* weights = kept.weights.data();
            for (int k = LerpSinglesWide(converted, lo, left, right, weights, count, out); k < count; ++k)
                out[k] = (converted[left[k] - lo] * (256 - weights[k]) + converted[right[k] - lo] * weights[k]) >> 8;
            return;
        }
    } else {
        if (ProcessorHasAvx2()) {
            const int done = LerpAlongWide(converted, lo, left, right, kept.byteWeights.data(), count, out);
            // The last few pixels as the others would be.
            const uint8_t* wb = kept.byteWeights.data() + 4 * size_t(done);
            for (int k = done; k < count; ++k, wb += 4) {
                const uint32_t p = converted[left[k] - lo], q = converted[right[k] - lo];
                uint32_t word = 0;
                for (int ch = 0; ch < 4; ++ch)
                    word |= uint32_t(LerpByte(uint16_t((p >> (8 * ch)) & 0xFFu), uint16_t((q >> (8 * ch)) & 0xFFu),
                                              wb[ch]))
                            << (8 * ch);
                out[k] = word;
            }
            return;
        }
    }
#endif
    interpolate([converted, lo](int x) { return converted[x - lo]; });
}

const uint8_t* SwBitmapSampler::GetRowPointer(int y) const {
    return m_locked.data + static_cast<ptrdiff_t>(y) * m_locked.stride;
}

// A missing palette or an index past its end reads transparent black.
uint32_t SwBitmapSampler::PaletteEntry(uint32_t index) const { return m_palette ? m_palette->GetColor(index) : 0; }

namespace {

inline uint32_t Word32(const uint8_t* row, int x) {
    uint32_t w;
    std::memcpy(&w, row + static_cast<ptrdiff_t>(x) * 4, sizeof w);
    return w;
}

// Three bytes only: the last pixel of a tight row may end the buffer.
inline uint32_t Word24(const uint8_t* row, int x) {
    const uint8_t* p = row + static_cast<ptrdiff_t>(x) * 3;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

inline uint32_t Bit(const uint8_t* row, int x) { return (row[x / 8] >> (7 - (x & 7))) & 1u; }

}  // namespace

template <int Format>
uint32_t SwBitmapSampler::FetchFromRow(const uint8_t* row, int x) const {
    if constexpr (Format == PixelFormat::ARGB8p)
        return Word32(row, x);
    else if constexpr (Format == PixelFormat::ARGB8)
        return SwPixel::Premultiply(Word32(row, x));
    else if constexpr (Format == PixelFormat::XRGB8)
        return Word32(row, x) | 0xFF000000u;
    else if constexpr (Format == PixelFormat::RGB8)
        return Word24(row, x) | 0xFF000000u;
    else if constexpr (Format == PixelFormat::P8)
        return PaletteEntry(row[x]);
    else if constexpr (Format == PixelFormat::P1)
        return PaletteEntry(Bit(row, x));
    else if constexpr (Format == PixelFormat::A8 || Format == PixelFormat::L8)
        return row[x];
    else
        return Bit(row, x) ? 255u : 0u;
}

template <int Format>
uint32_t SwBitmapSampler::Fetch(int x, int y) const {
    return FetchFromRow<Format>(GetRowPointer(y), x);
}

template <int Format>
void SwBitmapSampler::ConvertRow(int y, int first, int last, uint32_t* out) const {
    const uint8_t* row = GetRowPointer(y);
    if constexpr (Format == PixelFormat::ARGB8p) {
        std::memcpy(out, row + static_cast<ptrdiff_t>(first) * 4, sizeof(uint32_t) * size_t(last - first + 1));
    } else if constexpr (Format == PixelFormat::RGB8) {
        if (last < first)
            return;
        // A pixel's three bytes and the next one's first, read as one word:
        // all but the last pixel, after which a tight row may end the buffer.
        const uint8_t* p = row + static_cast<ptrdiff_t>(first) * 3;
        for (int x = first; x < last; ++x, p += 3) {
            uint32_t w;
            std::memcpy(&w, p, sizeof w);
            *out++ = w | 0xFF000000u;
        }
        *out = Word24(row, last) | 0xFF000000u;
    } else if constexpr (Format == PixelFormat::P8) {
        // The palette is looked up directly: one call per row, not per pixel.
        const std::vector<uint32_t>* colors = m_palette ? &m_palette->colors : nullptr;
        const size_t size = colors ? colors->size() : 0;
        for (int x = first; x <= last; ++x) {
            const uint8_t index = row[x];
            *out++ = index < size ? (*colors)[index] : 0u;
        }
    } else {
        for (int x = first; x <= last; ++x)
            *out++ = FetchFromRow<Format>(row, x);
    }
}

template <int Format>
uint32_t SwBitmapSampler::Finish(uint32_t value) const {
    const uint32_t k = m_opacityFactor;
    if constexpr (Format == PixelFormat::P8 || Format == PixelFormat::P1) {
        return SwPixel::Scale(SwPixel::Premultiply(value), k);
    } else if constexpr (Format == PixelFormat::A8 || Format == PixelFormat::A1) {
        const uint32_t s = Channel(value, k);
        return (s << 24) | (s << 16) | (s << 8) | s;
    } else if constexpr (Format == PixelFormat::L8 || Format == PixelFormat::L1) {
        const uint32_t s = Channel(value, k);
        return ((k - 1) << 24) | (s << 16) | (s << 8) | s;
    } else {
        return SwPixel::Scale(value, k);
    }
}

template <int Format, bool Reduced>
uint32_t SwBitmapSampler::NearestCore(Point<float> p) const {
    const int i = m_extendX(m_width, NearestIndex(p.x));
    const int j = m_extendY(m_height, NearestIndex(p.y));
    return Finish<Format>(Value<Format, Reduced>(i, j));
}

template <int Format, bool Reduced>
uint32_t SwBitmapSampler::LinearCore(Point<float> p) const {
    const Cell cx = Split(p.x), cy = Split(p.y);
    const int x0 = m_extendX(m_width, cx.index);
    const int y0 = m_extendY(m_height, cy.index);
    // Neighbours without weight are not read.
    const int x1 = cx.weight ? m_extendX(m_width, cx.index + 1) : x0;
    const int y1 = cy.weight ? m_extendY(m_height, cy.index + 1) : y0;
    constexpr bool single = Format == PixelFormat::A8 || Format == PixelFormat::L8 || Format == PixelFormat::A1 ||
                            Format == PixelFormat::L1;
    auto row = [&](int y) -> uint32_t {
        const uint32_t left = Value<Format, Reduced>(x0, y);
        if (!cx.weight)
            return left;
        const uint32_t right = Value<Format, Reduced>(x1, y);
        if constexpr (single)
            return (left * (256 - cx.weight) + right * cx.weight) >> 8;
        else
            return SwPixel::Lerp(left, right, cx.weight);
    };
    uint32_t value = row(y0);
    if (cy.weight) {
        const uint32_t bottom = row(y1);
        if constexpr (single)
            value = ((value * (256 - cy.weight) + bottom * cy.weight) >> 8) & 0xFFu;
        else
            value = SwPixel::Lerp(value, bottom, cy.weight);
    }
    return Finish<Format>(value);
}

}  // namespace Graphics
