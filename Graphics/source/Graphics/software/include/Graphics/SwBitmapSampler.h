#pragma once

#include <Graphics/BitmapBrush.h>
#include <Graphics/BitmapSource.h>
#include <Graphics/SwColorSource.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Graphics {

// Work the upright spans of a sampler keep for its next spans, linear and
// nearest: the cells of their columns, and source rows interpolated or
// filtered along them.
struct SwLinearSpanRows;
struct SwNearestSpanRows;

// Folds a pixel coordinate into 0 .. n - 1 (n >= 1).
struct SwExtend {
    using Proc = int (*)(int n, int v);

    static Proc SelectExtendProc(ExtendMode::Enum mode);

    static int Clamp(int n, int v);
    // Tiles: -1 is the last column.
    static int Wrap(int n, int v);
    // Reflects at both edges of every tile: -1 is column 0, -n is the last
    // column, n is the last column again.
    static int Mirror(int n, int v);
};

// Reads a bitmap through an affine matrix that maps span points to bitmap
// space, integer values at pixel centres. Integer parts are taken with floor
// so that cells left of and above the origin sample like all others. A
// pixel's point is worked out from its own device coordinates, so a span
// gets the colours the row's other spans get there wherever it starts (at a
// tile's edge as at the page's).
class SwBitmapSampler : public SwColorSource {
public:
    SwBitmapSampler(const std::shared_ptr<BitmapSource>& source, ExtendMode::Enum extendX,
                    ExtendMode::Enum extendY, InterpolationMode::Enum mode, float opacity, const Matrix& matrix);
    ~SwBitmapSampler() override;
    SwBitmapSampler(const SwBitmapSampler&) = delete;
    SwBitmapSampler& operator=(const SwBitmapSampler&) = delete;

    void FillSpan(int x0, int x1, int y, uint8_t* out) const override;

    const Matrix& GetMatrix() const { return m_matrix; }
    // True when every pixel comes out transparent: an empty or missing
    // bitmap, or a matrix with an infinite or NaN entry (a singular
    // placement inverted).
    bool IsTransparent() const { return m_transparent; }

    // Source columns (rows) averaged into one reduced column (row): first,
    // last and those between, each between weighing the step. Weights are
    // 16.16 fractions and a range's weights add up to exactly 1.0, so
    // constant images stay constant.
    struct FilterRange {
        int32_t first = 0;
        int32_t last = 0;
        uint32_t firstWeight = 0;
        uint32_t lastWeight = 0;  // 0 when column last is not touched
        uint32_t step = 65536;  // 1.0
    };

    // The box filter of a minified bitmap, one table per axis.
    struct Filter {
        Filter(const Size<int>& source, const Size<int>& reduced);

        float ratioX = 1.0f;  // source pixels per reduced pixel
        float ratioY = 1.0f;
        std::vector<FilterRange> rangesX;
        std::vector<FilterRange> rangesY;
        Size<int> source;
    };

    // Null unless high-quality minification was chosen.
    const Filter* GetFilter() const { return m_filter.get(); }
    // True when the high-quality procedure in use is the bilinear one.
    bool IsHighQualityBilinear() const { return m_filter && m_highQualityBilinear; }

private:
    // Fills x1 - x0 words (x1 > x0) of a sampler that is not transparent.
    using SpanProc = void (SwBitmapSampler::*)(int x0, int x1, int y, uint32_t* out) const;

    void SelectSampleProc(PixelFormat::Enum format, InterpolationMode::Enum mode);
    template <int Format>
    void SelectFor(InterpolationMode::Enum mode);

    const uint8_t* GetRowPointer(int y) const;
    uint32_t PaletteEntry(uint32_t index) const;
    // The value that is interpolated: a word for the colour formats, the
    // one channel (0 to 255) for the grey and alpha formats.
    template <int Format>
    uint32_t Fetch(int x, int y) const;
    // Fetch from a row known beforehand.
    template <int Format>
    uint32_t FetchFromRow(const uint8_t* row, int x) const;
    // Fetch of columns first to last of row y, into out.
    template <int Format>
    void ConvertRow(int y, int first, int last, uint32_t* out) const;
    template <int Format>
    uint32_t Finish(uint32_t value) const;
    // The reduced pixel (i, j), in the form Fetch gives.
    template <int Format>
    uint32_t Resample(int i, int j) const;
    template <int Format>
    uint32_t ResampleX(const FilterRange& range, int row) const;
    // The reduced pixels of a kept span's columns in reduced row j, each as
    // Resample gives it; every source pixel they cover is read once.
    template <int Format>
    void ResampleRow(SwNearestSpanRows& kept, int j, uint32_t* out) const;
    // Source row y summed into the kept span's reduced columns.
    template <int Format>
    const uint64_t* FilteredRow(SwNearestSpanRows& kept, int y) const;
    template <int Format, bool Reduced>
    uint32_t Value(int x, int y) const;
    template <int Format, bool Reduced>
    uint32_t NearestCore(Point<float> p) const;
    template <int Format, bool Reduced>
    uint32_t LinearCore(Point<float> p) const;
    // Spans: those that keep to one bitmap row (no shear along the span)
    // fold that row once and read it as a whole; the others sample point
    // by point.
    template <int Format, bool Reduced>
    void SpanNearest(int x0, int x1, int y, uint32_t* out) const;
    template <int Format, bool Reduced>
    void SpanLinear(int x0, int x1, int y, uint32_t* out) const;
    // An upright span of count pixels from device x0: rowX0 is its row's
    // bitmap x at device x 0, rowY its bitmap y.
    template <int Format, bool Reduced>
    void SpanNearestRow(int x0, double rowX0, float rowY, int count, uint32_t* out) const;
    template <int Format>
    void SpanLinearRow(int x0, double rowX0, float rowY, int count, uint32_t* out) const;
    // One source row interpolated at the columns of an upright linear span.
    template <int Format>
    void InterpolateAlong(const SwLinearSpanRows& kept, int y, uint32_t* out) const;
    // Takes the minifying path when it applies; false leaves the sampler
    // as it was.
    template <int Format>
    bool SetUpHighQuality();

    SpanProc m_span = nullptr;
    Matrix m_matrix;
    // Tells this sampler's kept work from that of any other, also one made
    // later at the same address.
    uint64_t m_serial = 0;
    std::shared_ptr<BitmapBase> m_bitmap;
    std::shared_ptr<Palette> m_palette;
    // Every index of the bitmap's palette format names an opaque colour:
    // such colours, and any blend of them, are their own premultiplied form.
    bool m_opaquePalette = false;
    LockedData m_locked;
    bool m_isLocked = false;
    int32_t m_bytesPerPixel = 0;
    uint32_t m_opacityFactor = 256;
    int32_t m_width = 0;
    int32_t m_height = 0;
    SwExtend::Proc m_extendX = nullptr;
    SwExtend::Proc m_extendY = nullptr;
    bool m_transparent = false;
    std::unique_ptr<Filter> m_filter;
    bool m_highQualityBilinear = false;
};

}  // namespace Graphics
