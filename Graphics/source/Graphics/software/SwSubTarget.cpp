#include <Graphics/SwBitmapColorSource.h>
#include <Graphics/SwGlyphCache.h>
#include <Graphics/SwPipeLine.h>
#include <Graphics/SwSubTarget.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Graphics {

namespace {

bool IsFiniteRect(const Rect<float>& r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Pixels around a composited layer's pixels with shape that are composited
// all the same.
constexpr int kSamplingMargin = 1;
// Bytes of a row of shape looked at in one go.
constexpr int kWordBytes = static_cast<int>(sizeof(uint64_t));
constexpr unsigned kFullShape = 255;

Rect<float> ClippedTo(const Rect<float>& b, float w, float h) {
    if (b.right > 0 && b.bottom > 0 && b.left < w && b.top < h)
        return Rect<float>(std::max(b.left, 0.0f), std::max(b.top, 0.0f), std::min(b.right, w), std::min(b.bottom, h));
    return Rect<float>();
}

}  // namespace

// ---------------------------------------------------------------- State

SwSubTarget::State::State(const Size<int>& size, float dpiX, float dpiY)
    : clipping(std::make_shared<SwClipping>(size, dpiX, dpiY)) {}

SwSubTarget::State::State(const State& other)
    : transform(other.transform),
      blendMode(other.blendMode),
      interpolationMode(other.interpolationMode),
      strokeAdjustment(other.strokeAdjustment),
      glyphGrid(other.glyphGrid),
      shapeMask(other.shapeMask),
      opacityMask(other.opacityMask),
      clipping(std::make_shared<SwClipping>(*other.clipping)) {}

// ---------------------------------------------------------- SwSubTarget

SwSubTarget::SwSubTarget(const Rect<int>& rect, const LayerParameters& parameters, const Matrix& matrix, float dpiX,
                         float dpiY)
    : dpiX(dpiX),
      dpiY(dpiY),
      layerBounds(parameters.bounds),
      originX(rect.left),
      originY(rect.top),
      isolated(parameters.isolated),
      knockout(parameters.knockout) {
    const Size<int> size(rect.right - rect.left, rect.bottom - rect.top);
    // A NaN or infinite placement has no pixels: the layer is not painted.
    if (IsFiniteMatrix(matrix) && IsFiniteRect(parameters.bounds) && size.width > 0 && size.height > 0) {
        const AxisAlignedPlacement placement = ComputeAxisAlignedPlacement(size, parameters.bounds, matrix);
        targetRect = placement.bounds;
        axisAligned = placement.transform;
    } else {
        axisAligned = matrix;
    }
    needPaint = targetRect.Width() != 0 && targetRect.Height() != 0;
    states.push_back(std::make_unique<State>(GetTargetSize(), dpiX, dpiY));
}

SwSubTarget::~SwSubTarget() = default;

SwSubTarget* SwSubTarget::Innermost() {
    SwSubTarget* s = this;
    while (s->child)
        s = s->child.get();
    return s;
}

const SwSubTarget* SwSubTarget::Innermost() const {
    const SwSubTarget* s = this;
    while (s->child)
        s = s->child.get();
    return s;
}

Size<int> SwSubTarget::GetTargetSize() const { return Size<int>(targetRect.Width(), targetRect.Height()); }

void SwSubTarget::PushState() {
    if (child)
        return child->PushState();
    states.push_back(std::make_unique<State>(CurrentState()));
}

void SwSubTarget::PopState() {
    if (child)
        return child->PopState();
    // The first state stays: the stack is never empty.
    if (states.size() > 1)
        states.pop_back();
}

BlendMode::Enum SwSubTarget::GetBlendMode() const { return child ? child->GetBlendMode() : CurrentState().blendMode; }

void SwSubTarget::SetBlendMode(BlendMode::Enum mode) {
    if (child)
        return child->SetBlendMode(mode);
    CurrentState().blendMode = mode;
}

InterpolationMode::Enum SwSubTarget::GetInterpolationMode() const {
    return child ? child->GetInterpolationMode() : CurrentState().interpolationMode;
}

void SwSubTarget::SetInterpolationMode(InterpolationMode::Enum mode) {
    if (child)
        return child->SetInterpolationMode(mode);
    CurrentState().interpolationMode = mode;
}

bool SwSubTarget::GetStrokeAdjustment() const {
    return child ? child->GetStrokeAdjustment() : CurrentState().strokeAdjustment;
}

void SwSubTarget::SetStrokeAdjustment(bool adjust) {
    if (child)
        return child->SetStrokeAdjustment(adjust);
    CurrentState().strokeAdjustment = adjust;
}

bool SwSubTarget::GetGlyphGrid() const { return child ? child->GetGlyphGrid() : CurrentState().glyphGrid; }

void SwSubTarget::SetGlyphGrid(bool glyphs) {
    if (child)
        return child->SetGlyphGrid(glyphs);
    CurrentState().glyphGrid = glyphs;
}

Matrix SwSubTarget::DeviceMatrix() const {
    const Matrix offset = Matrix::Translation(static_cast<float>(originX + targetRect.left),
                                              static_cast<float>(originY + targetRect.top));
    return axisAligned.IsIdentity() ? offset : axisAligned.Then(offset);
}

Matrix SwSubTarget::GetTransform() const {
    const SwSubTarget* i = Innermost();
    return i->CurrentState().transform.Then(i->DeviceMatrix());
}

void SwSubTarget::SetTransform(const Matrix& m) {
    SwSubTarget* i = Innermost();
    const Matrix inverse = InverseMatrix(i->DeviceMatrix());
    // A layer opened under a transform that collapses the plane has no
    // inverse: its state keeps the transform it had.
    if (!IsFiniteMatrix(inverse))
        return;
    i->CurrentState().transform = m.Then(inverse);
}

void SwSubTarget::SetDeviceOrigin(const Point<int>& origin) {
    device = origin;
    for (const std::unique_ptr<State>& state : states)
        state->clipping->SetOrigin(origin);
}

Rect<float> SwSubTarget::ToPixels(const Rect<float>& r) const {
    if (device.x == 0 && device.y == 0)
        return r;
    const float x = static_cast<float>(device.x), y = static_cast<float>(device.y);
    return Rect<float>(r.left - x, r.top - y, r.right - x, r.bottom - y);
}

std::shared_ptr<SwColorSource> SwSubTarget::SourceFor(const std::shared_ptr<Brush>& brush,
                                                      const Rect<float>& bounds) const {
    if (device.x == 0 && device.y == 0) {
        const Matrix toTarget = Matrix::Translation(static_cast<float>(originX + targetRect.left),
                                                    static_cast<float>(originY + targetRect.top));
        return SwColorSource::CreateFromBrush(brush, bounds, toTarget);
    }
    // The source is made in device space, as for the whole picture, and read
    // a whole number of pixels away: no corner goes into its float matrices.
    const float x = static_cast<float>(device.x), y = static_cast<float>(device.y);
    const Rect<float> shifted(bounds.left + x, bounds.top + y, bounds.right + x, bounds.bottom + y);
    std::shared_ptr<SwColorSource> source = SwColorSource::CreateFromBrush(brush, shifted, Matrix());
    if (brush->GetType() == Brush::SolidBrushType)
        return source;
    return std::make_shared<SwShiftedColorSource>(std::move(source), device);
}

Matrix SwSubTarget::PixelTransform() const {
    const Matrix m = InnerTransform();
    if (device.x == 0 && device.y == 0)
        return m;
    return m.Then(Matrix::Translation(-static_cast<float>(device.x), -static_cast<float>(device.y)));
}

Matrix SwSubTarget::InnerTransform() const {
    const Matrix& st = CurrentState().transform;
    return axisAligned.IsIdentity() ? st : st.Then(axisAligned);
}

void SwSubTarget::PreEvent() {
    SwSubTarget* i = Innermost();
    if (!i->needPaint)
        return;
    const std::shared_ptr<SwClipping>& c = i->CurrentState().clipping;
    if (i->lastClip && c && i->lastClip->IsEqual(c))
        return;  // keeps the mask lastClip may already have built
    i->lastClip = c;
}

void SwSubTarget::EndLayer() {
    if (child && child->child)
        return child->EndLayer();
    if (!needPaint || !child || !child->needPaint) {
        child.reset();
        return;
    }
    const std::shared_ptr<SwSubTarget> layer = child;
    // A pixel the group gave no shape composites to nothing, whatever its
    // colour: a group that drew nothing is dropped, and the others are
    // composited over the rectangle of their pixels with shape alone, a
    // pixel more on each side in case the sampling lands on a neighbour.
    const Rect<int> shaped = layer->ShapedArea();
    if (shaped.right <= shaped.left || shaped.bottom <= shaped.top) {
        child.reset();
        return;
    }
    const std::shared_ptr<SwClipping>& c = CurrentState().clipping;
    if (!(lastClip && c && lastClip->IsEqual(c)))
        lastClip = c;

    const Matrix m = InnerTransform();
    const Matrix p = PixelTransform();
    const Matrix t = Matrix::Translation(p.dx - layer->axisAligned.dx, p.dy - layer->axisAligned.dy);
    auto geometry = std::make_shared<Geometry>();
    geometry->Rectangle(layer->layerBounds);
    auto colourSource = std::make_shared<SwBitmapColorSource>(layer->GetResult(shaped), t, layer->GetOpacity());
    auto shapeSource = std::make_shared<SwBitmapColorSource>(layer->GetShape(), t, 1.0f);
    layerShapeMask = std::make_shared<SwSoftMask>(SwSoftMask{shapeSource, SoftMaskType::Alpha});
    const Rect<int>& at = layer->targetRect;
    compositeArea = Rect<int>(at.left + shaped.left - kSamplingMargin, at.top + shaped.top - kSamplingMargin,
                              at.left + shaped.right + kSamplingMargin, at.top + shaped.bottom + kSamplingMargin);
    const bool saved = CurrentState().strokeAdjustment;
    CurrentState().strokeAdjustment = false;
    try {
        InnerFillGeometry(geometry, colourSource, m);
    } catch (...) {
        CurrentState().strokeAdjustment = saved;
        layerShapeMask.reset();
        compositeArea.reset();
        child.reset();
        throw;
    }
    CurrentState().strokeAdjustment = saved;
    layerShapeMask.reset();
    compositeArea.reset();
    child.reset();
}

void SwSubTarget::Clear(const Color& color) {
    if (child)
        return child->Clear(color);
    if (!needPaint || !colour)
        return;
    // A clear to transparent waits for the rows that are drawn into: the
    // others go onto the paper without ever being written twice.
    if (color.ToARGB() == 0)
        colour->ClearToTransparent();
    else
        colour->ColorFill(nullptr, color);
}

void SwSubTarget::SetMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type, bool opacity) {
    std::shared_ptr<SwSoftMask> mask;
    // A null brush removes the state's mask.
    if (brush) {
        const Size<int> size = GetTargetSize();
        const Rect<float> bounds(0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height));
        mask = std::make_shared<SwSoftMask>(SwSoftMask{SourceFor(brush, bounds), type});
    }
    (opacity ? CurrentState().opacityMask : CurrentState().shapeMask) = std::move(mask);
}

void SwSubTarget::SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    if (child)
        return child->SetOpacityMask(brush, type);
    SetMask(brush, type, true);
}

void SwSubTarget::SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) {
    if (child)
        return child->SetShapeMask(brush, type);
    SetMask(brush, type, false);
}

void SwSubTarget::ClipGeometry(const std::shared_ptr<Geometry>& geometry) {
    if (child)
        return child->ClipGeometry(geometry);
    if (needPaint)
        CurrentState().clipping->AddGeometry(geometry, InnerTransform());
}

void SwSubTarget::FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) {
    if (child)
        return child->FillGeometry(geometry, brush);
    if (!needPaint || !geometry || !brush || geometry->IsEmpty())
        return;
    const Matrix m = InnerTransform();
    const Rect<float> b = ToPixels(geometry->GetBound(m));
    const float W = static_cast<float>(targetRect.Width()), H = static_cast<float>(targetRect.Height());
    // Also false for NaN bounds.
    if (!(b.left < W && b.top < H && b.right > 0 && b.bottom > 0))
        return;
    // Rules, boxes and table lines of one opaque or translucent colour go
    // straight into the target where the pipeline would composite them in
    // place: the same pixels without a pipeline, its operations and its
    // colour source made for every fill.
    uint32_t pixel = 0;
    Rect<int> clip;
    if (brush->GetType() == Brush::SolidBrushType && PlainSolidFill(*brush, pixel, clip)) {
        NotePainted(b);
        const State& state = CurrentState();
        SwPipeLine::FillSolidGeometry(geometry, m, state.strokeAdjustment,
                                      state.glyphGrid ? kGlyphGridShift : kStandardGridShift, colour, clip, pixel,
                                      device);
        return;
    }
    const Rect<float> bounds(std::max(b.left, 0.0f), std::max(b.top, 0.0f), std::min(b.right, W),
                             std::min(b.bottom, H));
    InnerFillGeometry(geometry, SourceFor(brush, bounds), m);
}

void SwSubTarget::InnerFillGeometry(const std::shared_ptr<Geometry>& geometry,
                                    const std::shared_ptr<SwColorSource>& /*source*/, const Matrix& m) {
    if (!geometry || geometry->IsEmpty())
        return;
    NotePainted(ToPixels(geometry->GetBound(m)));
}

void SwSubTarget::NotePainted(const Rect<float>& bound) {
    const Rect<float> clipped =
        ClippedTo(bound, static_cast<float>(targetRect.Width()), static_cast<float>(targetRect.Height()));
    if (paintedBounds.left == paintedBounds.right || paintedBounds.top == paintedBounds.bottom)
        paintedBounds = clipped;
    else
        paintedBounds = Rect<float>(std::min(paintedBounds.left, clipped.left), std::min(paintedBounds.top, clipped.top),
                                    std::max(paintedBounds.right, clipped.right),
                                    std::max(paintedBounds.bottom, clipped.bottom));
}

namespace {

// A glyph whose origin lies this close to the quarter-pixel grid (in
// quarters of a pixel) is drawn at the grid position.
constexpr double kPhaseTolerance = 4e-3;
// Runs whose box has more pixels than this take the outline path.
constexpr int64_t kMaxRunPixels = int64_t(4096) * 1024;
constexpr float kAxisTolerance = 1e-6f;
constexpr int kFullCoverage = 64;

// Whole pixels and the quarter phase of a device coordinate.
bool SplitPhase(float v, int64_t& whole, int32_t& phase) {
    const double q = static_cast<double>(v) * SwGlyphCache::kPhases;
    const double r = std::nearbyint(q);
    if (!(std::fabs(q - r) <= kPhaseTolerance) || !(std::fabs(r) < static_cast<double>(INT_MAX)))
        return false;
    whole = static_cast<int64_t>(std::floor(r / SwGlyphCache::kPhases));
    phase = static_cast<int32_t>(static_cast<int64_t>(r) - whole * SwGlyphCache::kPhases);
    return true;
}

// Matrix::Then and Matrix::TransformRect in the same float arithmetic, to
// the last bit, but inline: a run places and bounds every glyph it draws.
Matrix Placed(const Matrix& a, const Matrix& b) {
    return Matrix(a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22, a.m21 * b.m11 + a.m22 * b.m21,
                  a.m21 * b.m12 + a.m22 * b.m22, a.dx * b.m11 + a.dy * b.m21 + b.dx,
                  a.dx * b.m12 + a.dy * b.m22 + b.dy);
}

Rect<float> PlacedBound(const Matrix& m, const Rect<float>& r) {
    if (m.m11 == 1.0f && m.m12 == 0.0f && m.m21 == 0.0f && m.m22 == 1.0f && m.dx == 0.0f && m.dy == 0.0f)
        return r;
    auto map = [&m](float x, float y) {
        return Point<float>(m.m11 * x + m.m21 * y + m.dx, m.m12 * x + m.m22 * y + m.dy);
    };
    const Point<float> corners[4] = {map(r.left, r.top), map(r.right, r.top), map(r.right, r.bottom),
                                     map(r.left, r.bottom)};
    Rect<float> out(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (const Point<float>& c : corners) {
        out.left = std::min(out.left, c.x);
        out.top = std::min(out.top, c.y);
        out.right = std::max(out.right, c.x);
        out.bottom = std::max(out.bottom, c.y);
    }
    return out;
}

// The mask is held by the thread's front table for the run, or by the
// scratch's list of kept masks.
struct PlacedMask {
    const GlyphMask* mask;
    int64_t x, y;
};

// A glyph's inked pixels on the target, cut to the run's box.
struct Ink {
    const PlacedMask* placed;
    int64_t x0, y0, x1, y1;
};

// The thread's lists, fetched through a call: the address of a thread_local
// of a shared library is looked up anew wherever the compiler cannot keep it,
// which in a loop around calls is once a glyph.
struct RunScratch {
    std::vector<PlacedMask> placed;
    std::vector<std::shared_ptr<const GlyphMask>> kept;
    std::vector<Ink> inks;
    std::vector<SwPipeLine::CoveragePart> parts;
    // The sums of glyphs whose ink shares columns, one box after another.
    std::vector<uint8_t> sums;
    std::vector<size_t> sumAt;
    std::vector<uint8_t> run;
};

[[gnu::noinline]] RunScratch& Scratch() {
    thread_local RunScratch scratch;
    return scratch;
}

// Adds the glyph's coverage inside [x0, x1) x [y0, y1), which lies in its
// ink, into rows of `width` bytes whose first is the pixel (left, top); true
// where a sum went beyond a full pixel.
bool AddMask(const PlacedMask& p, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t* into, int64_t left,
             int64_t top, int64_t width) {
    const GlyphMask& mask = *p.mask;
    // The largest sum, kept across the bytes: a running maximum is one
    // instruction for many bytes at a time, where a flag tested byte by byte
    // was folded back out of the vector at every step.
    uint8_t most = 0;
#if defined(__SSE2__)
    // A glyph's rows are mostly shorter than a vector: the rest of a row
    // past its sixteens goes eight and then four bytes at a time, where
    // the compiler's own loop leaves it to single bytes.
    const __m128i full = _mm_set1_epi8(static_cast<char>(kFullCoverage));
    __m128i mostWide = _mm_setzero_si128();
#endif
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* from = mask.InkAt(x0 - p.x, y - p.y);
        uint8_t* to = into + (y - top) * width + (x0 - left);
        // In bytes: both sides are at most a full pixel, their sum fits.
        const int64_t count = x1 - x0;
        int64_t n = 0;
#if defined(__SSE2__)
        for (; n + 16 <= count; n += 16) {
            const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(to + n)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n)));
            mostWide = _mm_max_epu8(mostWide, sum);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), _mm_min_epu8(sum, full));
        }
        if (n + 8 <= count) {
            const __m128i sum = _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(to + n)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + n)));
            mostWide = _mm_max_epu8(mostWide, sum);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to + n), _mm_min_epu8(sum, full));
            n += 8;
        }
        if (n + 4 <= count) {
            int32_t a = 0, b = 0;
            std::memcpy(&a, to + n, sizeof a);
            std::memcpy(&b, from + n, sizeof b);
            const __m128i sum = _mm_add_epi8(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
            mostWide = _mm_max_epu8(mostWide, sum);
            const int32_t capped = _mm_cvtsi128_si32(_mm_min_epu8(sum, full));
            std::memcpy(to + n, &capped, sizeof capped);
            n += 4;
        }
#endif
        for (; n < count; ++n) {
            const uint8_t sum = static_cast<uint8_t>(to[n] + from[n]);
            most = std::max(most, sum);
            to[n] = std::min<uint8_t>(sum, kFullCoverage);
        }
    }
#if defined(__SSE2__)
    // Any byte past a full pixel, compared unsigned: two full pixels sum to
    // 128, negative as a signed byte.
    constexpr int kAllBytes = 0xFFFF;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(mostWide, full), mostWide)) != kAllBytes)
        return true;
#endif
    return most > kFullCoverage;
}

// The run's coverage as rectangles that share no pixel: a glyph whose ink
// shares no column with another's stands as its own mask, and glyphs that
// do are summed into a box of theirs. False where glyphs overlap (a sum
// beyond a full pixel), where only the outlines' union is right.
bool CollectParts(RunScratch& s, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    s.inks.clear();
    for (const PlacedMask& p : s.placed) {
        const GlyphMask& mask = *p.mask;
        const int64_t x0 = std::max<int64_t>(p.x + mask.inkLeft, left);
        const int64_t x1 = std::min<int64_t>(p.x + mask.inkRight, right);
        const int64_t y0 = std::max<int64_t>(p.y + mask.inkTop, top);
        const int64_t y1 = std::min<int64_t>(p.y + mask.inkBottom, bottom);
        if (x0 < x1 && y0 < y1)
            s.inks.push_back(Ink{&p, x0, y0, x1, y1});
    }
    // Left to right, as a line of text mostly is already.
    if (!std::is_sorted(s.inks.begin(), s.inks.end(), [](const Ink& a, const Ink& b) { return a.x0 < b.x0; }))
        std::stable_sort(s.inks.begin(), s.inks.end(), [](const Ink& a, const Ink& b) { return a.x0 < b.x0; });
    s.parts.clear();
    s.sums.clear();
    s.sumAt.clear();
    for (size_t i = 0; i < s.inks.size();) {
        // The glyphs whose columns chain into one another from this one.
        int64_t x0 = s.inks[i].x0, x1 = s.inks[i].x1, y0 = s.inks[i].y0, y1 = s.inks[i].y1;
        size_t j = i + 1;
        for (; j < s.inks.size() && s.inks[j].x0 < x1; ++j) {
            x1 = std::max(x1, s.inks[j].x1);
            y0 = std::min(y0, s.inks[j].y0);
            y1 = std::max(y1, s.inks[j].y1);
        }
        if (j == i + 1) {
            const PlacedMask& p = *s.inks[i].placed;
            const GlyphMask& mask = *p.mask;
            s.parts.push_back(SwPipeLine::CoveragePart{
                mask.InkAt(x0 - p.x, y0 - p.y), static_cast<size_t>(mask.InkWidth()),
                static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)});
            s.sumAt.push_back(SIZE_MAX);
        } else {
            const size_t at = s.sums.size();
            const int64_t width = x1 - x0;
            s.sums.resize(at + static_cast<size_t>(width * (y1 - y0)), 0);
            for (size_t k = i; k < j; ++k) {
                const Ink& ink = s.inks[k];
                if (AddMask(*ink.placed, ink.x0, ink.y0, ink.x1, ink.y1, s.sums.data() + at, x0, y0, width))
                    return false;
            }
            s.parts.push_back(SwPipeLine::CoveragePart{nullptr, static_cast<size_t>(width), static_cast<int>(x0),
                                                       static_cast<int>(y0), static_cast<int>(x1),
                                                       static_cast<int>(y1)});
            s.sumAt.push_back(at);
        }
        i = j;
    }
    // The sums' storage has stopped moving.
    for (size_t k = 0; k < s.parts.size(); ++k)
        if (s.sumAt[k] != SIZE_MAX)
            s.parts[k].coverage = s.sums.data() + s.sumAt[k];
    return true;
}

}  // namespace

bool SwSubTarget::FillGlyphs(const std::vector<GlyphItem>& glyphs, const std::shared_ptr<Brush>& brush) {
    if (child)
        return child->FillGlyphs(glyphs, brush);
    if (!needPaint || !brush)
        return true;
    SwGlyphCache& cache = SwGlyphCache::Instance();
    if (!cache.Enabled())
        return false;
    const Matrix m = InnerTransform();
    RunScratch& scratch = Scratch();
    std::vector<PlacedMask>& placed = scratch.placed;
    placed.clear();
    // Masks the thread's front table holds are placed without a count of
    // their own, two locked instructions a glyph: the table keeps them, and
    // those it lets go of, until the run is drawn.
    const SwGlyphCache::HeldRun held;
    struct LetGo {
        std::vector<std::shared_ptr<const GlyphMask>>& kept;
        ~LetGo() { kept.clear(); }
    } letGo{scratch.kept};
    Rect<float> bound;
    bool haveBound = false;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const GlyphItem& glyph : glyphs) {
        if (!glyph.outline)
            continue;
        const Geometry::ContentKey& content = glyph.outline->ContentKeyOf();
        if (content.empty)
            continue;
        const Matrix d = Placed(glyph.matrix, m);
        const float scale = std::fabs(d.m11) + std::fabs(d.m22);
        if (!(std::fabs(d.m12) <= kAxisTolerance * scale && std::fabs(d.m21) <= kAxisTolerance * scale))
            return false;
        int64_t wholeX = 0, wholeY = 0;
        int32_t phaseX = 0, phaseY = 0;
        if (!SplitPhase(d.dx, wholeX, phaseX) || !SplitPhase(d.dy, wholeY, phaseY))
            return false;
        const float quarter = 1.0f / static_cast<float>(SwGlyphCache::kPhases);
        const Matrix local(d.m11, d.m12, d.m21, d.m22, static_cast<float>(phaseX) * quarter,
                           static_cast<float>(phaseY) * quarter);
        std::shared_ptr<const GlyphMask> keep;
        const GlyphMask* mask = cache.GetHeld(*glyph.outline, local, keep);
        if (!mask)
            return false;
        if (keep)
            scratch.kept.push_back(std::move(keep));
        const int64_t x = wholeX + mask->left, y = wholeY + mask->top;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + mask->width);
        bottom = std::max(bottom, y + mask->height);
        const Rect<float> b = PlacedBound(d, content.bound);
        bound = haveBound ? Rect<float>(std::min(bound.left, b.left), std::min(bound.top, b.top),
                                        std::max(bound.right, b.right), std::max(bound.bottom, b.bottom))
                          : b;
        haveBound = true;
        placed.push_back(PlacedMask{mask, x, y});
    }
    if (placed.empty())
        return true;
    // Placed in device pixels, then moved onto this target's by whole pixels
    // after the loop: the whole page's runs pay nothing for it.
    if (device.x != 0 || device.y != 0) {
        for (PlacedMask& p : placed) {
            p.x -= device.x;
            p.y -= device.y;
        }
        left -= device.x;
        right -= device.x;
        top -= device.y;
        bottom -= device.y;
        bound = ToPixels(bound);
    }
    const float W = static_cast<float>(targetRect.Width()), H = static_cast<float>(targetRect.Height());
    if (!(bound.left < W && bound.top < H && bound.right > 0 && bound.bottom > 0))
        return true;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, targetRect.Width());
    bottom = std::min<int64_t>(bottom, targetRect.Height());
    if (right <= left || bottom <= top)
        return true;
    if ((right - left) * (bottom - top) > kMaxRunPixels)
        return false;
    // The glyphs' coverage summed: glyphs that share a pixel without sharing
    // samples give what one geometry of both would. A sum beyond a full
    // pixel means glyphs overlap there, where only the outlines' union is
    // right: such runs take the outline path.
    if (!CollectParts(scratch, left, top, right, bottom))
        return false;
    // The fill of nearly every line of text, composited in place without a
    // pipeline: the pixels and the arithmetic are the pipeline's.
    uint32_t pixel = 0;
    Rect<int> clip;
    if (PlainSolidFill(*brush, pixel, clip)) {
        NotePainted(bound);
        SwPipeLine::CompositeSolid(*colour, clip, pixel, scratch.parts.data(), scratch.parts.size());
        return true;
    }
    const Rect<float> clipped(std::max(bound.left, 0.0f), std::max(bound.top, 0.0f), std::min(bound.right, W),
                              std::min(bound.bottom, H));
    const std::shared_ptr<SwColorSource> source = SourceFor(brush, clipped);
    NotePainted(bound);
    const std::shared_ptr<SwPipeLine> pipe = PrepareFill(nullptr, source, m);
    if (pipe->FillSolidCoverage(scratch.parts.data(), scratch.parts.size()))
        return true;
    // Any other paint takes the run's whole box as one coverage, its spans
    // as they always were.
    const int width = static_cast<int>(right - left), height = static_cast<int>(bottom - top);
    std::vector<uint8_t>& run = scratch.run;
    run.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Outside its ink a mask adds nothing.
    for (const PlacedMask& p : placed) {
        const GlyphMask& mask = *p.mask;
        const int64_t x0 = std::max<int64_t>(p.x + mask.inkLeft, left);
        const int64_t x1 = std::min<int64_t>(p.x + mask.inkRight, right);
        const int64_t y0 = std::max<int64_t>(p.y + mask.inkTop, top);
        const int64_t y1 = std::min<int64_t>(p.y + mask.inkBottom, bottom);
        if (x0 < x1 && y0 < y1)
            AddMask(p, x0, y0, x1, y1, run.data(), left, top, width);
    }
    pipe->FillCoverage(run.data(), width, height, static_cast<int>(left), static_cast<int>(top));
    return true;
}

std::shared_ptr<SwPipeLine> SwSubTarget::MakePipeLine(const std::shared_ptr<Geometry>& geometry,
                                                      const std::shared_ptr<SwColorSource>& /*source*/,
                                                      const Matrix& m) {
    auto pipe = std::make_shared<SwPipeLine>(geometry, targetRect);
    pipe->SetTransform2D(m);
    pipe->SetOrigin(device);
    pipe->SetBlendMode(CurrentState().blendMode);
    pipe->SetAdjustRectangles(CurrentState().strokeAdjustment);
    pipe->SetGridShift(CurrentState().glyphGrid ? kGlyphGridShift : kStandardGridShift);
    pipe->SetColorTarget(colour);
    return pipe;
}

bool SwSubTarget::PlainSolidFill(const Brush&, uint32_t&, Rect<int>&) { return false; }

// ----------------------------------------------------- SwBasicSubTarget

// The conditions under which the pipeline PrepareFill makes answers
// FillSolidCoverage, and the clip rectangle it would hold.
bool SwBasicSubTarget::PlainSolidFill(const Brush& brush, uint32_t& pixel, Rect<int>& clip) {
    const State& state = CurrentState();
    if (!colour || state.blendMode != BlendMode::Normal || state.shapeMask || state.opacityMask || layerShapeMask ||
        brush.GetType() != Brush::SolidBrushType)
        return false;
    // Its type says it is one: a cast checked again cost a run more than
    // the rest of this test.
    const auto& solid = static_cast<const SolidBrush&>(brush);
    if (lastClip && lastClip->GetMaskSource())
        return false;
    const Size<int> size = colour->GetSize();
    clip = Rect<int>(0, 0, std::max(0, targetRect.right - targetRect.left),
                     std::max(0, targetRect.bottom - targetRect.top));
    clip.right = std::max(clip.left, std::min(clip.right, size.width));
    clip.bottom = std::max(clip.top, std::min(clip.bottom, size.height));
    if (lastClip) {
        const Rect<int> b = lastClip->GetBound();
        if (b.left < clip.right && b.top < clip.bottom && b.right > clip.left && b.bottom > clip.top)
            clip = Rect<int>(std::max(b.left, clip.left), std::max(b.top, clip.top), std::min(b.right, clip.right),
                             std::min(b.bottom, clip.bottom));
        else
            clip = Rect<int>();
    }
    pixel = SwSolidColorSource::PixelOf(solid);
    return true;
}

void SwBasicSubTarget::BeginLayer(const LayerParameters& parameters) {
    if (child)
        return child->BeginLayer(parameters);
    // A layer places itself on this target's pixels, which stand for the
    // device pixels from the device origin on.
    const Rect<int> rect(device.x + targetRect.left, device.y + targetRect.top, device.x + targetRect.right,
                         device.y + targetRect.bottom);
    auto layer = std::make_shared<SwLayerSubTarget>(rect, parameters, PixelTransform(), dpiX, dpiY);
    layer->InitLayer(needPaint ? colour : nullptr);
    child = std::move(layer);
}

void SwBasicSubTarget::InitLayer(const std::shared_ptr<BitmapBase>& parent) { colour = parent; }

void SwBasicSubTarget::InnerFillGeometry(const std::shared_ptr<Geometry>& geometry,
                                         const std::shared_ptr<SwColorSource>& source, const Matrix& m) {
    if (!geometry || geometry->IsEmpty())
        return;
    SwSubTarget::InnerFillGeometry(geometry, source, m);
    PrepareFill(geometry, source, m)->Execute();
}

std::shared_ptr<SwPipeLine> SwBasicSubTarget::PrepareFill(const std::shared_ptr<Geometry>& geometry,
                                                          const std::shared_ptr<SwColorSource>& source,
                                                          const Matrix& m) {
    auto pipe = MakePipeLine(geometry, source, m);
    pipe->SetSoftMaskShape(CurrentState().shapeMask);
    pipe->SetSoftMaskOpacity(CurrentState().opacityMask);
    pipe->SetSoftMaskShape(layerShapeMask);
    pipe->SetClipping(lastClip);
    if (compositeArea)
        pipe->NarrowClip(*compositeArea);
    pipe->SetColorSource(source);
    pipe->SetBasicComposite();
    return pipe;
}

// ----------------------------------------------------- SwLayerSubTarget

SwLayerSubTarget::SwLayerSubTarget(const Rect<int>& rect, const LayerParameters& parameters, const Matrix& matrix,
                                   float dpiX, float dpiY)
    : SwSubTarget(rect, parameters, matrix, dpiX, dpiY), opacity(parameters.opacity) {
    if (!needPaint)
        return;
    const Size<int> size = GetTargetSize();
    colour = std::make_shared<SysMemBitmap>(size, PixelFormat::ARGB8p, dpiX, dpiY);
    shape = std::make_shared<SysMemBitmap>(size, PixelFormat::A8, dpiX, dpiY);
    alpha = std::make_shared<SysMemBitmap>(size, PixelFormat::A8, dpiX, dpiY);
    backdrop = std::make_shared<SysMemBitmap>(size, PixelFormat::ARGB8p, dpiX, dpiY);
}

void SwLayerSubTarget::BeginLayer(const LayerParameters& parameters) {
    if (child)
        return child->BeginLayer(parameters);
    const Rect<int> rect(originX + targetRect.left, originY + targetRect.top, originX + targetRect.right,
                         originY + targetRect.bottom);
    auto layer = std::make_shared<SwLayerSubTarget>(rect, parameters, InnerTransform(), dpiX, dpiY);
    // Inside a knockout group a layer starts from the group's backdrop.
    layer->InitLayer(knockout ? backdrop : colour);
    child = std::move(layer);
}

Rect<int> SwLayerSubTarget::ComputeRect(const Size<int>& size) const {
    if (targetRect.left < size.width && targetRect.top < size.height && targetRect.right > 0 && targetRect.bottom > 0)
        return Rect<int>(std::max(targetRect.left, 0), std::max(targetRect.top, 0),
                         std::min(targetRect.right, size.width), std::min(targetRect.bottom, size.height));
    return Rect<int>();
}

void SwLayerSubTarget::InitLayer(const std::shared_ptr<BitmapBase>& parent) {
    if (!needPaint || !parent)
        return;
    const Rect<int> r = ComputeRect(parent->GetSize());
    shape->ColorFill(nullptr, Color(0, 0, 0, 0));
    alpha->ColorFill(nullptr, Color(0, 0, 0, 0));
    if (!isolated) {
        const Point<int> at(0, 0);
        backdrop->ColorFill(nullptr, Color(0, 0, 0, 0));
        if (r.Width() > 0 && r.Height() > 0)
            backdrop->CopyFromBitmap(&at, parent, &r);
        colour->CopyFromBitmap(&at, backdrop, nullptr);
    } else {
        backdrop->ColorFill(nullptr, Color(0, 0, 0, 0));
        colour->ColorFill(nullptr, Color(0, 0, 0, 0));
    }
}

void SwLayerSubTarget::Clear(const Color& color) {
    if (child)
        return child->Clear(color);
    SwSubTarget::Clear(color);
    if (needPaint) {
        shape->ColorFill(nullptr, Color(0, 0, 0, 0));
        alpha->ColorFill(nullptr, Color(0, 0, 0, 0));
    }
}

void SwLayerSubTarget::InnerFillGeometry(const std::shared_ptr<Geometry>& geometry,
                                         const std::shared_ptr<SwColorSource>& source, const Matrix& m) {
    if (!geometry || geometry->IsEmpty())
        return;
    SwSubTarget::InnerFillGeometry(geometry, source, m);
    PrepareFill(geometry, source, m)->Execute();
}

std::shared_ptr<SwPipeLine> SwLayerSubTarget::PrepareFill(const std::shared_ptr<Geometry>& geometry,
                                                          const std::shared_ptr<SwColorSource>& source,
                                                          const Matrix& m) {
    auto pipe = MakePipeLine(geometry, source, m);
    pipe->SetShapeTarget(shape);
    pipe->SetAlphaTarget(alpha);
    pipe->SetBackdropColor(backdrop);
    pipe->SetSoftMaskShape(CurrentState().shapeMask);
    pipe->SetSoftMaskOpacity(CurrentState().opacityMask);
    pipe->SetSoftMaskShape(layerShapeMask);
    pipe->SetClipping(lastClip);
    if (compositeArea)
        pipe->NarrowClip(*compositeArea);
    pipe->SetColorSource(source);
    pipe->SetLayerComposite(knockout, isolated);
    return pipe;
}

Rect<int> SwLayerSubTarget::ShapedArea() const {
    if (!needPaint)
        return Rect<int>();
    BitmapLock s(*shape, LockMode::Read);
    const Size<int> size = shape->GetSize();
    int left = size.width, right = 0, top = size.height, bottom = 0;
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* row = s.Row(y);
        // Eight bytes at a time up to the first pixel with shape; from the
        // end down to the right edge found so far.
        int x0 = 0;
        for (uint64_t eight = 0; x0 + kWordBytes <= size.width; x0 += kWordBytes) {
            std::memcpy(&eight, row + x0, kWordBytes);
            if (eight != 0)
                break;
        }
        while (x0 < size.width && row[x0] == 0)
            ++x0;
        if (x0 == size.width)
            continue;
        int x1 = size.width;
        while (x1 > std::max(x0, right) && row[x1 - 1] == 0)
            --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (bottom == 0)
        return Rect<int>();
    return Rect<int>(left, top, right, bottom);
}

namespace {

// A group's accumulated colour made a valid premultiplied word that
// EndLayer's shape mask can scale once: colour and alpha divided by the
// pixel's shape `sh` (not 0).
inline void DivideByShape(uint8_t* p, unsigned alpha, unsigned sh) {
    // Full shape divides every value by one: (v * 255 + 127) / 255 is v.
    if (sh == kFullShape) {
        const uint8_t al = static_cast<uint8_t>(alpha);
        if (al == 0) {
            std::memset(p, 0, 4);
            return;
        }
        for (int ch = 0; ch < 3; ++ch)
            p[ch] = std::min(al, p[ch]);
        p[3] = al;
        return;
    }
    const auto divide = [sh](unsigned v) { return std::min(255u, (v * 255u + sh / 2) / sh); };
    const unsigned al = divide(alpha);
    if (al == 0) {
        std::memset(p, 0, 4);
        return;
    }
    for (int ch = 0; ch < 3; ++ch)
        p[ch] = static_cast<uint8_t>(std::min(al, divide(p[ch])));
    p[3] = static_cast<uint8_t>(al);
}

#if defined(__SSE2__)
// Four pixels of full shape at once, to the bit of the pixel loop: with
// shape 255 the division leaves every value and only limits the colour by
// the alpha, which the alpha byte set to 255 and a byte minimum against
// the alpha do at once; an alpha of 0 takes the pixel to 0 by the same
// minimum, whatever the backdrop took off. The backdrop's share comes off
// with a saturating subtraction, as p > q ? p - q : 0.
inline void ResolveFullShapeFour(const uint8_t* backdrop, const uint8_t* alpha, uint8_t* colour, bool isolated) {
    constexpr int kByteBits = 8;
    const __m128i zero = _mm_setzero_si128();
    uint32_t four;
    std::memcpy(&four, alpha, sizeof four);
    // Each pixel's alpha in its four bytes.
    const __m128i a8 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
    const __m128i a16 = _mm_unpacklo_epi16(a8, a8);
    const __m128i alphas = _mm_packus_epi16(_mm_unpacklo_epi32(a16, a16), _mm_unpackhi_epi32(a16, a16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour));
    if (!isolated) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(backdrop));
        const __m128i k256 = _mm_set1_epi16(256);
        const __m128i wLo = _mm_sub_epi16(k256, _mm_unpacklo_epi8(alphas, zero));
        const __m128i wHi = _mm_sub_epi16(k256, _mm_unpackhi_epi8(alphas, zero));
        const __m128i qLo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(k, zero), wLo), kByteBits);
        const __m128i qHi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(k, zero), wHi), kByteBits);
        c = _mm_subs_epu8(c, _mm_packus_epi16(qLo, qHi));
    }
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colour), _mm_min_epu8(_mm_or_si128(c, alphaBytes), alphas));
}

constexpr int kFour = 4;
constexpr uint32_t kFullShapeFour = 0xFFFFFFFFu;
#endif

}  // namespace

// One pass over the pixels with shape: the group's alpha into the colour
// (an isolated group's as it is, a non-isolated one's with the backdrop's
// share taken off), then the division by shape.
std::shared_ptr<BitmapBase> SwLayerSubTarget::GetResult(const Rect<int>& requested) {
    if (!needPaint)
        return colour;
    const Size<int> size = colour->GetSize();
    const Rect<int> area(std::max(requested.left, 0), std::max(requested.top, 0),
                         std::min(requested.right, size.width), std::min(requested.bottom, size.height));
    if (area.right <= area.left || area.bottom <= area.top)
        return colour;
    BitmapLock k(*backdrop, LockMode::Read);
    BitmapLock a(*alpha, LockMode::Read);
    BitmapLock s(*shape, LockMode::Read);
    BitmapLock c(*colour, LockMode::ReadWrite);
    for (int y = area.top; y < area.bottom; ++y) {
        const uint8_t* kr = k.Row(y);
        const uint8_t* ar = a.Row(y);
        const uint8_t* sr = s.Row(y);
        uint8_t* cr = c.Row(y);
        auto resolve = [&](int x) {
            const unsigned sh = sr[x];
            if (sh == 0)
                return;
            const unsigned al = ar[x];
            uint8_t* p = cr + 4 * x;
            if (al != 0) {
                if (!isolated) {
                    // The backdrop's share comes off channel by channel, so
                    // no channel borrows from its neighbour.
                    const unsigned w = 256u - al;
                    for (int ch = 0; ch < 4; ++ch) {
                        const unsigned q = (kr[4 * x + ch] * w) >> 8;
                        p[ch] = static_cast<uint8_t>(p[ch] > q ? p[ch] - q : 0);
                    }
                }
                p[3] = static_cast<uint8_t>(al);
            }
            DivideByShape(p, al, sh);
        };
        int x = area.left;
#if defined(__SSE2__)
        for (; x + kFour <= area.right; x += kFour) {
            uint32_t shapes;
            std::memcpy(&shapes, sr + x, sizeof shapes);
            if (shapes == kFullShapeFour) {
                ResolveFullShapeFour(kr + 4 * x, ar + x, cr + 4 * x, isolated);
            } else if (shapes != 0) {
                for (int i = x; i < x + kFour; ++i)
                    resolve(i);
            }
        }
#endif
        for (; x < area.right; ++x)
            resolve(x);
    }
    return colour;
}

}  // namespace Graphics
