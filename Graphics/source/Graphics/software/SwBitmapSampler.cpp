#include <Graphics/SwBitmapCache.h>
#include <Graphics/SwBitmapSampler.h>
#include <Graphics/SwTypes.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Graphics {

namespace {

// Coordinates are kept within +-2^30, so that i + 1 never overflows and the
// fold functions never see the most negative integer.
constexpr float kCoordinateLimit = 1073741824.0f;
constexpr int kIndexLimit = 1 << 30;

struct Cell {
    int index;
    uint32_t weight;  // of index + 1, 0 to 255
};

// floor(u) and trunc((u - floor(u)) * 256); NaN gives cell 0, coordinates
// beyond the limit the limit, both with weight 0.
Cell Split(float u) {
    if (!(u > -kCoordinateLimit && u < kCoordinateLimit))
        return {u > 0.0f ? kIndexLimit : (u < 0.0f ? -kIndexLimit : 0), 0};
    const float whole = std::floor(u);
    uint32_t weight = static_cast<uint32_t>((u - whole) * 256.0f);
    // u just below an integer can round its fraction up to 1.
    if (weight > 255)
        weight = 255;
    return {static_cast<int>(whole), weight};
}

int NearestIndex(float u) { return Split(u + 0.5f).index; }

inline uint32_t Channel(uint32_t s, uint32_t k) { return ((s * k) >> 8) & 0xFFu; }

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
    : m_matrix(matrix) {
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
        m_proc = &SwBitmapSampler::SampleLinear<Format>;
    else
        m_proc = &SwBitmapSampler::SampleNearest<Format>;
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
    m_proc = m_highQualityBilinear ? &SwBitmapSampler::SampleHighQualityL<Format>
                                   : &SwBitmapSampler::SampleHighQuality<Format>;
    return true;
}

namespace {

// One axis of the filter: n source pixels averaged into nr reduced ones.
std::vector<SwBitmapSampler::FilterRange> BuildRanges(int n, int nr, float* ratioOut, int32_t* stepOut) {
    const float ratio = float(n) / float(nr);
    const int32_t step = static_cast<int32_t>(65536.0f / ratio);
    std::vector<SwBitmapSampler::FilterRange> ranges(static_cast<size_t>(nr));
    for (int i = 0; i < nr; ++i) {
        const float f0 = float(i) * ratio, f1 = float(i + 1) * ratio;
        SwBitmapSampler::FilterRange& r = ranges[size_t(i)];
        r.first = static_cast<int32_t>(f0);
        r.last = static_cast<int32_t>(f1);
        r.lastWeight = (static_cast<uint32_t>((f1 - float(r.last)) * 65535.0f) * uint32_t(step)) >> 16;
    }
    ranges.back().last = n;
    ranges.back().lastWeight = 0;
    // The first weight takes what the others leave of 1.0: truncated
    // weights would lose a unit per pass and turn white into 253.
    for (auto& r : ranges) {
        const int64_t others = int64_t(step) * std::max(0, r.last - r.first - 1) + r.lastWeight;
        r.firstWeight = static_cast<uint32_t>(std::max<int64_t>(0, 65536 - others));
    }
    *ratioOut = ratio;
    *stepOut = step;
    return ranges;
}

// Per channel: sum >> 16, limited to 255.
uint32_t Narrow(const uint64_t sum[4]) {
    uint32_t w = 0;
    for (int ch = 0; ch < 4; ++ch)
        w |= static_cast<uint32_t>(std::min<uint64_t>(sum[ch] >> 16, 255)) << (8 * ch);
    return w;
}

void AddWeighted(uint64_t sum[4], uint32_t word, uint64_t weight) {
    for (int ch = 0; ch < 4; ++ch)
        sum[ch] += weight * ((word >> (8 * ch)) & 0xFFu);
}

}  // namespace

SwBitmapSampler::Filter::Filter(const Size<int>& src, const Size<int>& reduced) : source(src) {
    rangesX = BuildRanges(src.width, reduced.width, &ratioX, &stepX);
    rangesY = BuildRanges(src.height, reduced.height, &ratioY, &stepY);
}

// Values are words with four 8-bit channels; the grey and alpha formats use
// only the lowest, so one procedure serves every format.
template <int Format>
uint32_t SwBitmapSampler::ResampleX(const FilterRange& range, int row) const {
    const int n = m_filter->source.width;
    uint64_t sum[4] = {0, 0, 0, 0};
    if (range.firstWeight)
        AddWeighted(sum, Fetch<Format>(range.first, row), range.firstWeight);
    // The middle pixels are summed first and multiplied by the step once.
    uint64_t middle[4] = {0, 0, 0, 0};
    for (int x = range.first + 1; x < range.last && x < n; ++x)
        AddWeighted(middle, Fetch<Format>(x, row), 1);
    for (int ch = 0; ch < 4; ++ch)
        sum[ch] += middle[ch] * uint64_t(m_filter->stepX);
    if (range.lastWeight && range.last < n)
        AddWeighted(sum, Fetch<Format>(range.last, row), range.lastWeight);
    return Narrow(sum);
}

template <int Format>
uint32_t SwBitmapSampler::Resample(int i, int j) const {
    const FilterRange& rx = m_filter->rangesX[size_t(i)];
    const FilterRange& ry = m_filter->rangesY[size_t(j)];
    const int n = m_filter->source.height;
    uint64_t sum[4] = {0, 0, 0, 0};
    if (ry.firstWeight)
        AddWeighted(sum, ResampleX<Format>(rx, ry.first), ry.firstWeight);
    uint64_t middle[4] = {0, 0, 0, 0};
    for (int y = ry.first + 1; y < ry.last && y < n; ++y)
        AddWeighted(middle, ResampleX<Format>(rx, y), 1);
    for (int ch = 0; ch < 4; ++ch)
        sum[ch] += middle[ch] * uint64_t(m_filter->stepY);
    if (ry.lastWeight && ry.last < n)
        AddWeighted(sum, ResampleX<Format>(rx, ry.last), ry.lastWeight);
    return Narrow(sum);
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
    const float fx = static_cast<float>(x0), fy = static_cast<float>(y);
    Point<float> p(m_matrix.m11 * fx + m_matrix.m21 * fy + m_matrix.dx,
                   m_matrix.m12 * fx + m_matrix.m22 * fy + m_matrix.dy);
    for (int x = x0; x < x1; ++x) {
        *words++ = (this->*m_proc)(p);
        p.x += m_matrix.m11;
        p.y += m_matrix.m12;
    }
}

const uint8_t* SwBitmapSampler::GetPixelPointer(int x, int y) const {
    return m_locked.data + static_cast<ptrdiff_t>(y) * m_locked.stride + static_cast<ptrdiff_t>(x) * m_bytesPerPixel;
}

uint32_t SwBitmapSampler::GetPixel_32bpp(int x, int y) const {
    uint32_t w;
    std::memcpy(&w, GetPixelPointer(x, y), sizeof w);
    return w;
}

// Three bytes only: the last pixel of a tight row may end the buffer.
uint32_t SwBitmapSampler::GetPixel_24bpp(int x, int y) const {
    const uint8_t* p = GetPixelPointer(x, y);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

uint32_t SwBitmapSampler::GetPixel_8bpp(int x, int y) const { return *GetPixelPointer(x, y); }

uint32_t SwBitmapSampler::GetPixel_1bpp(int x, int y) const {
    const uint8_t byte = m_locked.data[static_cast<ptrdiff_t>(y) * m_locked.stride + x / 8];
    return (byte >> (7 - (x & 7))) & 1u;
}

// A missing palette or an index past its end reads transparent black.
uint32_t SwBitmapSampler::PaletteEntry(uint32_t index) const { return m_palette ? m_palette->GetColor(index) : 0; }

template <int Format>
uint32_t SwBitmapSampler::Fetch(int x, int y) const {
    if constexpr (Format == PixelFormat::ARGB8p)
        return GetPixel_32bpp(x, y);
    else if constexpr (Format == PixelFormat::ARGB8)
        return SwPixel::Premultiply(GetPixel_32bpp(x, y));
    else if constexpr (Format == PixelFormat::XRGB8)
        return GetPixel_32bpp(x, y) | 0xFF000000u;
    else if constexpr (Format == PixelFormat::RGB8)
        return GetPixel_24bpp(x, y) | 0xFF000000u;
    else if constexpr (Format == PixelFormat::P8)
        return PaletteEntry(GetPixel_8bpp(x, y));
    else if constexpr (Format == PixelFormat::P1)
        return PaletteEntry(GetPixel_1bpp(x, y));
    else if constexpr (Format == PixelFormat::A8 || Format == PixelFormat::L8)
        return GetPixel_8bpp(x, y);
    else
        return GetPixel_1bpp(x, y) ? 255u : 0u;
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

template <int Format>
uint32_t SwBitmapSampler::SampleNearest(Point<float> p) const {
    return NearestCore<Format, false>(p);
}

template <int Format>
uint32_t SwBitmapSampler::SampleLinear(Point<float> p) const {
    return LinearCore<Format, false>(p);
}

template <int Format>
uint32_t SwBitmapSampler::SampleHighQuality(Point<float> p) const {
    return NearestCore<Format, true>(p);
}

template <int Format>
uint32_t SwBitmapSampler::SampleHighQualityL(Point<float> p) const {
    return LinearCore<Format, true>(p);
}

}  // namespace Graphics
