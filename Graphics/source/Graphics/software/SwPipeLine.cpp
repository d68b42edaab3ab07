#include <Graphics/Runtime.h>
#include <Graphics/SwClipping.h>
#include <Graphics/SwCompositeOps.h>
#include <Graphics/SwPipeLine.h>

#include <algorithm>
#include <climits>
#include <array>
#include <cstring>
#include <typeinfo>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORLO_SOLID_AVX2 1
#endif

namespace Graphics {

SwOperation::~SwOperation() = default;

namespace {
void CompositeSolidRuns(const LockedData& lock, int y, const CoverageBuffer& coverage, const Rect<int>& clip,
                        uint32_t pixel);
void CompositeSolidRun(uint32_t* out, int n, uint32_t pixel, uint8_t shape);
}  // namespace

// ---- the small operations ----

void SwTargetColorOp::operator()(OperationContext& context) {
    context.colorPixels = GetArgbValue(context.colorLock, context.params->x0, context.params->y);
}

SwTargetShapeOp::SwTargetShapeOp(std::shared_ptr<BitmapBase> t)
    : SwOperation(OperationStage::Prepare), target(std::move(t)), locked(target->Lock(nullptr, LockMode::Write)) {}

SwTargetShapeOp::~SwTargetShapeOp() { target->Unlock(); }

void SwTargetShapeOp::operator()(OperationContext& context) {
    context.shapePixels = GetValue(locked, 1, context.params->x0, context.params->y);
}

SwTargetAlphaOp::SwTargetAlphaOp(std::shared_ptr<BitmapBase> t)
    : SwOperation(OperationStage::Prepare), target(std::move(t)), locked(target->Lock(nullptr, LockMode::Write)) {}

SwTargetAlphaOp::~SwTargetAlphaOp() { target->Unlock(); }

void SwTargetAlphaOp::operator()(OperationContext& context) {
    context.alphaPixels = GetValue(locked, 1, context.params->x0, context.params->y);
}

void SwSourceShapeOp::operator()(OperationContext& context) {
    const Params& p = *context.params;
    std::memset(context.shapeBuffer, p.coverage, static_cast<size_t>(p.x1 - p.x0));
}

void SwSourceColorOp::operator()(OperationContext& context) {
    const Params& p = *context.params;
    source->FillSpan(p.x0, p.x1, p.y, reinterpret_cast<uint8_t*>(context.colorBuffer));
}

SwGetBackdropColorOp::SwGetBackdropColorOp(std::shared_ptr<BitmapBase> b)
    : SwOperation(OperationStage::Backdrop), backdrop(std::move(b)), locked(backdrop->Lock(nullptr, LockMode::Read)) {}

SwGetBackdropColorOp::~SwGetBackdropColorOp() { backdrop->Unlock(); }

void SwGetBackdropColorOp::operator()(OperationContext& context) {
    context.backdropPixels = GetArgbValue(locked, context.params->x0, context.params->y);
}

void ShapeFilleOp::operator()(OperationContext& context) {
    const Params& p = *context.params;
    if (context.shapePixels)
        std::memset(context.shapePixels, p.coverage, static_cast<size_t>(p.x1 - p.x0));
}

// ---- SwPipeLine ----

namespace {

// Row buffers of pipelines gone, kept by their thread for the next ones: a
// pipeline is made for every fill, and a page makes thousands.
constexpr size_t kSpareRowBuffers = 8;
struct SpareRows {
    std::vector<std::vector<uint8_t>> shapes;
    std::vector<std::vector<uint32_t>> colours;
};
thread_local SpareRows t_spareRows;

template <class T>
std::vector<T> TakeRow(std::vector<std::vector<T>>& spare) {
    std::vector<T> row;
    if (!spare.empty()) {
        row.swap(spare.back());
        spare.pop_back();
    }
    return row;
}

template <class T>
void GiveRow(std::vector<std::vector<T>>& spare, std::vector<T>& row) {
    if (spare.size() < kSpareRowBuffers && row.capacity() > 0)
        spare.push_back(std::move(row));
}

}  // namespace

SwPipeLine::SwPipeLine(std::shared_ptr<Geometry> g, const Rect<int>& rect) : geometry(std::move(g)) {
    const int width = std::max(0, rect.right - rect.left);
    const int height = std::max(0, rect.bottom - rect.top);
    rowWidth = static_cast<size_t>(width);
    shapeBuffer = TakeRow(t_spareRows.shapes);
    colorBuffer = TakeRow(t_spareRows.colours);
    context.blendFunc = SwBlend::GetBlendFunc(BlendMode::Normal);
    clipRect = Rect<int>(0, 0, width, height);
}

SwPipeLine::~SwPipeLine() {
    // Operations unlock their bitmaps; do it before the bitmaps go.
    operations.clear();
    GiveRow(t_spareRows.shapes, shapeBuffer);
    GiveRow(t_spareRows.colours, colorBuffer);
}

void SwPipeLine::SetBlendMode(BlendMode::Enum mode) {
    blendMode = mode;
    plain = Plain::Unknown;
    context.blendFunc = SwBlend::GetBlendFunc(mode);
}

void SwPipeLine::AddOperation(std::shared_ptr<SwOperation> operation) {
    operations.insert(std::move(operation));
    running.clear();
    plain = Plain::Unknown;
}

void SwPipeLine::NarrowTo(const BitmapBase& bitmap) {
    const Size<int> size = bitmap.GetSize();
    clipRect.right = std::max(clipRect.left, std::min(clipRect.right, size.width));
    clipRect.bottom = std::max(clipRect.top, std::min(clipRect.bottom, size.height));
}

void SwPipeLine::SetColorTarget(const std::shared_ptr<BitmapBase>& target) {
    if (!target)
        return;
    colorTarget = target;
    NarrowTo(*target);
    AddOperation(std::make_shared<SwTargetColorOp>(target));
}

void SwPipeLine::SetShapeTarget(const std::shared_ptr<BitmapBase>& target) {
    if (!target)
        return;
    shapeTarget = target;
    NarrowTo(*target);
    AddOperation(std::make_shared<SwTargetShapeOp>(target));
}

void SwPipeLine::SetAlphaTarget(const std::shared_ptr<BitmapBase>& target) {
    if (!target)
        return;
    alphaTarget = target;
    NarrowTo(*target);
    AddOperation(std::make_shared<SwTargetAlphaOp>(target));
}

void SwPipeLine::SetBackdropColor(const std::shared_ptr<BitmapBase>& b) {
    if (!b)
        return;
    backdrop = b;
    NarrowTo(*b);
    AddOperation(std::make_shared<SwGetBackdropColorOp>(b));
}

void SwPipeLine::SetColorSource(const std::shared_ptr<SwColorSource>& source) {
    if (source)
        AddOperation(std::make_shared<SwSourceColorOp>(source));
}

void SwPipeLine::SetSoftMaskShape(const std::shared_ptr<SwSoftMask>& mask) {
    if (mask)
        AddOperation(std::make_shared<SwSoftShapeMaskOp>(mask));
}

void SwPipeLine::SetSoftMaskOpacity(const std::shared_ptr<SwSoftMask>& mask) {
    if (mask)
        AddOperation(std::make_shared<SwSoftOpacityMaskOp>(mask));
}

void SwPipeLine::SetClipping(const std::shared_ptr<SwClipping>& clipping) {
    if (!clipping)
        return;
    NarrowClip(clipping->GetBound());
    if (auto mask = clipping->GetMaskSource())
        AddOperation(std::make_shared<SwSoftShapeMaskOp>(mask));
}

void SwPipeLine::NarrowClip(const Rect<int>& r) {
    if (r.left < clipRect.right && r.top < clipRect.bottom && r.right > clipRect.left && r.bottom > clipRect.top)
        clipRect = Rect<int>(std::max(r.left, clipRect.left), std::max(r.top, clipRect.top),
                             std::min(r.right, clipRect.right), std::min(r.bottom, clipRect.bottom));
    else
        clipRect = Rect<int>();
}

void SwPipeLine::AddShapeFiller() { AddOperation(std::make_shared<ShapeFilleOp>()); }

void SwPipeLine::SetBasicComposite() {
    AddOperation(std::make_shared<SwSourceShapeOp>());
    if (blendMode != BlendMode::Normal)
        AddOperation(std::make_shared<SwBasicCompositeOp>());
    else
        AddOperation(std::make_shared<SwBasicCompositeNormalOp>());
}

void SwPipeLine::SetLayerComposite(bool knockout, bool isolated) {
    AddOperation(std::make_shared<SwSourceShapeOp>());
    if (blendMode != BlendMode::Normal)
        AddOperation(std::make_shared<SwLayerCompositeOp>(knockout, isolated));
    else
        AddOperation(std::make_shared<SwLayerCompositeNormalOp>(knockout, isolated));
}

std::vector<std::shared_ptr<SwOperation>> SwPipeLine::GetOperations() const {
    return std::vector<std::shared_ptr<SwOperation>>(operations.begin(), operations.end());
}

void SwPipeLine::Execute() {
    if (!geometry)
        return;
    [[maybe_unused]] FpuState guard;
    const Rect<float> clip(static_cast<float>(clipRect.left), static_cast<float>(clipRect.top),
                           static_cast<float>(clipRect.right), static_cast<float>(clipRect.bottom));
    RasterizeGeometryAt(geometry, transform, clip, adjustRectangles, shared_from_this(), gridShift, origin);
}

void SwPipeLine::PrepareColorRows(int top, int bottom) {
    if (colorTarget)
        colorTarget->PrepareRows(top, bottom);
}

// Every caller has named the rows it composites into to PrepareColorRows.
void SwPipeLine::LockColorTarget() {
    if (colorTarget)
        context.colorLock = colorTarget->LockPrepared(LockMode::ReadWrite);
}

void SwPipeLine::UnlockColorTarget() {
    if (colorTarget)
        colorTarget->Unlock();
}

void SwPipeLine::ClearRows() {
    shapeBuffer.assign(rowWidth, 0);
    colorBuffer.assign(rowWidth, 0);
    context.shapeBuffer = shapeBuffer.data();
    context.colorBuffer = colorBuffer.data();
    rowsCleared = true;
}

void SwPipeLine::RunOperations(const Params& params) {
    if (!rowsCleared)
        ClearRows();
    if (running.size() != operations.size()) {
        running.clear();
        for (const auto& operation : operations)
            running.push_back(operation.get());
    }
    context.params = &params;
    for (SwOperation* operation : running)
        (*operation)(context);
}

void SwPipeLine::AddCoverage(int y, const std::shared_ptr<CoverageBuffer>& coverage) {
    if (y < clipRect.top || y >= clipRect.bottom || !coverage)
        return;
    PrepareColorRows(y, y + 1);
    uint32_t pixel = 0;
    if (PlainSolidPixel(pixel)) {
        if (AlphaOf(pixel) == 0)
            return;
        LockColorTarget();
        CompositeSolidRuns(context.colorLock, y, *coverage, clipRect, pixel);
        UnlockColorTarget();
        return;
    }
    coverage->ForEachRun(clipRect.left, clipRect.right, [&](int x0, int x1, int32_t c) {
        Params params;
        params.y = y;
        params.x0 = x0;
        params.x1 = x1;
        params.coverage = static_cast<uint8_t>(4 * c - 1);
        LockColorTarget();
        try {
            RunOperations(params);
        } catch (...) {
            UnlockColorTarget();
            throw;
        }
        UnlockColorTarget();
    });
}

void SwPipeLine::AddRectangle(int left, int top, int right, int bottom) {
    if (clipRect.top >= bottom || clipRect.bottom <= top || clipRect.left >= right || clipRect.right <= left)
        return;
    Params params;
    params.x0 = std::max(left, clipRect.left);
    params.x1 = std::min(right, clipRect.right);
    params.coverage = 255;
    const int y1 = std::min(bottom, clipRect.bottom);
    PrepareColorRows(std::max(top, clipRect.top), y1);
    uint32_t pixel = 0;
    if (PlainSolidPixel(pixel)) {
        if (AlphaOf(pixel) == 0)
            return;
        LockColorTarget();
        for (int y = std::max(top, clipRect.top); y < y1; ++y)
            CompositeSolidRun(SwOperation::GetArgbValue(context.colorLock, params.x0, y), params.x1 - params.x0,
                              pixel, params.coverage);
        UnlockColorTarget();
        return;
    }
    LockColorTarget();
    try {
        for (int y = std::max(top, clipRect.top); y < y1; ++y) {
            params.y = y;
            RunOperations(params);
        }
    } catch (...) {
        UnlockColorTarget();
        throw;
    }
    UnlockColorTarget();
}

void SwPipeLine::FillSpan(const Params& span) {
    // Kept inside the clip rectangle: the buffers and targets end there.
    if (span.y < clipRect.top || span.y >= clipRect.bottom)
        return;
    Params params = span;
    params.x0 = std::max(span.x0, clipRect.left);
    params.x1 = std::min(span.x1, clipRect.right);
    if (params.x1 <= params.x0)
        return;
    PrepareColorRows(params.y, params.y + 1);
    LockColorTarget();
    try {
        RunOperations(params);
    } catch (...) {
        UnlockColorTarget();
        throw;
    }
    UnlockColorTarget();
}

void SwPipeLine::FillSpans(const Params* spans, size_t count) {
    for (size_t i = 0; i < count; ++i)
        PrepareColorRows(spans[i].y, spans[i].y + 1);
    LockColorTarget();
    try {
        for (size_t i = 0; i < count; ++i) {
            const Params& span = spans[i];
            if (span.y < clipRect.top || span.y >= clipRect.bottom)
                continue;
            Params params = span;
            params.x0 = std::max(span.x0, clipRect.left);
            params.x1 = std::min(span.x1, clipRect.right);
            if (params.x1 > params.x0)
                RunOperations(params);
        }
    } catch (...) {
        UnlockColorTarget();
        throw;
    }
    UnlockColorTarget();
}

namespace {

// Coverage in 64ths of a pixel.
constexpr int kFullCoverage = 64;

}  // namespace

bool SwPipeLine::IsPlainSolidFill(uint32_t& pixel) const {
    if (!colorTarget || shapeTarget || alphaTarget || backdrop || blendMode != BlendMode::Normal ||
        operations.size() != 4)
        return false;
    bool target = false, shape = false, composite = false;
    const SwSolidColorSource* solid = nullptr;
    for (const auto& operation : operations) {
        const SwOperation& op = *operation;
        if (typeid(op) == typeid(SwTargetColorOp))
            target = true;
        else if (typeid(op) == typeid(SwSourceShapeOp))
            shape = true;
        else if (typeid(op) == typeid(SwBasicCompositeNormalOp))
            composite = true;
        else if (typeid(op) == typeid(SwSourceColorOp))
            solid = dynamic_cast<const SwSolidColorSource*>(static_cast<const SwSourceColorOp&>(op).source.get());
        else
            return false;
    }
    if (!target || !shape || !composite || !solid)
        return false;
    pixel = solid->GetPixel();
    return true;
}

bool SwPipeLine::PlainSolidPixel(uint32_t& pixel) {
    if (plain == Plain::Unknown)
        plain = IsPlainSolidFill(plainPixel) ? Plain::Yes : Plain::No;
    pixel = plainPixel;
    return plain == Plain::Yes;
}

namespace {

// What SwSourceShapeOp, a solid SwSourceColorOp and SwBasicCompositeNormalOp
// do to a span of one shape value, the source's scaling done once for the
// span instead of once a pixel.
void CompositeSolidRun(uint32_t* out, int n, uint32_t pixel, uint8_t shape) {
    if (shape == 0 || AlphaOf(pixel) == 0)
        return;
    const uint32_t c = shape < 255 ? Mul(pixel, uint32_t(shape) + 1) : pixel;
    const uint32_t keep = 255 - AlphaOf(c);
    // Opaque: every pixel becomes the colour, whatever it was (rules, boxes).
    if (keep == 0) {
        std::fill_n(out, n, c);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t t = out[i];
        out[i] = AlphaOf(t) == 0 ? c : Mul(t, keep) + c;
    }
}

// The runs of one row of coverage inside the clip, as AddCoverage hands
// them to the operations.
void CompositeSolidRuns(const LockedData& lock, int y, const CoverageBuffer& coverage, const Rect<int>& clip,
                        uint32_t pixel) {
    coverage.ForEachRun(clip.left, clip.right, [&](int x0, int x1, int32_t c) {
        CompositeSolidRun(SwOperation::GetArgbValue(lock, x0, y), x1 - x0, pixel, static_cast<uint8_t>(4 * c - 1));
    });
}

constexpr int kSkipBytes = static_cast<int>(sizeof(uint64_t));
// How far ahead the target's rows are fetched, and how far into each.
constexpr int kPrefetchRows = 16;
constexpr ptrdiff_t kPrefetchBytes = 64;

#if defined(ORLO_SOLID_AVX2)
// Two pixels a lane, a channel in each 16-bit lane: the scaled colour into
// *scaled, the answer the target's kept part.
__attribute__((target("avx2"))) inline __m256i CompositeLanes(__m256i colour16, __m256i c, __m256i target,
                                                            __m256i alphaLanes, __m256i* scaled) {
    const __m256i s = _mm256_srli_epi16(_mm256_mullo_epi16(colour16, c), 6);
    const __m256i kept = _mm256_sub_epi16(_mm256_set1_epi16(255), _mm256_shuffle_epi8(s, alphaLanes));
    *scaled = s;
    return _mm256_srli_epi16(_mm256_mullo_epi16(target, kept), 8);
}

// Eight pixels of coverage `c8` (one byte each) over the target's words `t`,
// composited with the integer steps of the loop below, in 16-bit lanes
// instead of looked up in the tables: the scaled colour's channels are
// (x * c) >> 6, which is Mul by 4c; the kept share is 255 less its alpha; the
// target's channels become (x * kept) >> 8 and the scaled colour is added to
// the packed word, carries and all. A transparent target takes the scaled
// colour, an uncovered pixel stays.
__attribute__((target("avx2"))) inline __m256i CompositeEightOver(__m256i t, int64_t c8, __m256i colour16) {
    const __m256i zero = _mm256_setzero_si256();
    // Each pixel's coverage in its four 16-bit lanes, in the order the
    // target's bytes unpack in: pixels 0, 1 | 4, 5 and 2, 3 | 6, 7.
    const __m256i coverage = _mm256_set1_epi64x(c8);
    constexpr char z = static_cast<char>(0x80);
    const __m256i firstPairs = _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z,  //
                                                4, z, 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5, z);
    const __m256i secondPairs = _mm256_setr_epi8(2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z,  //
                                                 6, z, 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7, z);
    // The alpha lane of each pixel into its four lanes.
    const __m256i alphaLanes = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                                6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    // Text lands mostly on pixels nothing was drawn on yet: over a
    // transparent target the answer is the scaled colour alone (zero where
    // the coverage is).
    if (_mm256_testz_si256(t, t)) {
        const __m256i s0 =
            _mm256_srli_epi16(_mm256_mullo_epi16(colour16, _mm256_shuffle_epi8(coverage, firstPairs)), 6);
        const __m256i s1 =
            _mm256_srli_epi16(_mm256_mullo_epi16(colour16, _mm256_shuffle_epi8(coverage, secondPairs)), 6);
        return _mm256_packus_epi16(s0, s1);
    }
    __m256i s0, s1;
    const __m256i k0 = CompositeLanes(colour16, _mm256_shuffle_epi8(coverage, firstPairs),
                                      _mm256_unpacklo_epi8(t, zero), alphaLanes, &s0);
    const __m256i k1 = CompositeLanes(colour16, _mm256_shuffle_epi8(coverage, secondPairs),
                                      _mm256_unpackhi_epi8(t, zero), alphaLanes, &s1);
    const __m256i scaled = _mm256_packus_epi16(s0, s1);
    __m256i result = _mm256_add_epi32(_mm256_packus_epi16(k0, k1), scaled);
    // A target without alpha has nothing left above its colour's 24 bits.
    constexpr int kAlphaShift = 24;
    result = _mm256_blendv_epi8(result, scaled, _mm256_cmpeq_epi32(_mm256_srli_epi32(t, kAlphaShift), zero));
    const __m256i c32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(c8));
    return _mm256_blendv_epi8(result, t, _mm256_cmpeq_epi32(c32, zero));
}

__attribute__((target("avx2"))) inline void CompositeEight(uint32_t* at, int64_t c8, __m256i colour16) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), CompositeEightOver(t, c8, colour16));
}

// The coverage of the last n (below eight) pixels of a row in the low bytes
// of a word. `before` bytes of the coverage lie before them (the row's own,
// then the rows above): with eight or more, one load ending at the row's end
// takes them, shifted down.
inline uint64_t FewCoverage(const uint8_t* row, int n, ptrdiff_t before) {
    uint64_t few = 0;
    if (before + n >= kSkipBytes) {
        std::memcpy(&few, row + n - kSkipBytes, kSkipBytes);
        return few >> (CHAR_BIT * (kSkipBytes - n));
    }
    int k = 0;
    if (n & 4) {
        uint32_t four = 0;
        std::memcpy(&four, row, sizeof four);
        few = four;
        k = 4;
    }
    if (n & 2) {
        uint16_t two = 0;
        std::memcpy(&two, row + k, sizeof two);
        few |= uint64_t(two) << (8 * k);
        k += 2;
    }
    if (n & 1)
        few |= uint64_t(row[k]) << (8 * k);
    return few;
}

// Those pixels composited: only their target words (the lanes set in
// `lanes`) loaded and stored, so that nothing past the row is read or
// written.
__attribute__((target("avx2"))) inline void CompositeFew(uint64_t few, uint32_t* out, __m256i lanes,
                                                         __m256i colour16) {
    if (few == 0)
        return;
    int* const words = reinterpret_cast<int*>(out);
    const __m256i t = _mm256_maskload_epi32(words, lanes);
    _mm256_maskstore_epi32(words, lanes, CompositeEightOver(t, static_cast<int64_t>(few), colour16));
}

// Eight pixels at a time where the processor has AVX2; 32 uncovered pixels
// are passed over with one test, the last few of a row taken under a mask.
// `rows` rows of `n` pixels: coverage `stride` bytes apart, the target's
// words `outStride` bytes apart.
__attribute__((target("avx2"))) void CompositeSolidWide(const uint8_t* coverage, size_t stride, uint8_t* target,
                                                        ptrdiff_t outStride, int n, int rows, uint32_t pixel) {
    const __m256i colour16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(pixel)), _mm256_setzero_si256());
    constexpr int kBlock = 4 * kSkipBytes;
    // The target's rows were last written when the page was cleared and are
    // far from the caches by now: the rows ahead are asked for while this one
    // is composited, the first few all at once. A glyph's row spans a cache
    // line or two (its first and where it ends, or the next line); the
    // hardware streams the rest of a longer one itself.
    const ptrdiff_t last = std::min<ptrdiff_t>(ptrdiff_t(n) * 4 - 1, kPrefetchBytes);
    auto prefetch = [&](int y) {
        const char* at = reinterpret_cast<const char*>(target + y * outStride);
        __builtin_prefetch(at, 1);
        __builtin_prefetch(at + last, 1);
    };
    for (int y = 0; y < std::min(rows, kPrefetchRows); ++y)
        prefetch(y);
    // Every row is as wide: where its last few pixels start, how many they
    // are and the lanes that hold them are the same for all of them. A glyph
    // is a dozen rows of a few pixels, and these cost as much as its pixels.
    const int whole = n & ~(kSkipBytes - 1);
    const int few = n - whole;
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(few), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    for (int y = 0; y < rows; ++y) {
        if (y + kPrefetchRows < rows)
            prefetch(y + kPrefetchRows);
        const uint8_t* row = coverage + static_cast<size_t>(y) * stride;
        uint32_t* out = reinterpret_cast<uint32_t*>(target + y * outStride);
        int i = 0;
        for (; i + kBlock <= n; i += kBlock) {
            const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
            if (_mm256_testz_si256(block, block))
                continue;
            for (int k = 0; k < kBlock; k += kSkipBytes) {
                int64_t eight = 0;
                std::memcpy(&eight, row + i + k, kSkipBytes);
                if (eight != 0)
                    CompositeEight(out + i + k, eight, colour16);
            }
        }
        for (; i < whole; i += kSkipBytes) {
            int64_t eight = 0;
            std::memcpy(&eight, row + i, kSkipBytes);
            if (eight != 0)
                CompositeEight(out + i, eight, colour16);
        }
        if (few != 0)
            CompositeFew(FewCoverage(row + whole, few, static_cast<ptrdiff_t>(y) * ptrdiff_t(stride) + whole),
                         out + whole, lanes, colour16);
    }
}

bool WideSolid() { return ProcessorHasAvx2(); }
#else
bool WideSolid() { return false; }
#endif

// For each coverage c of 1 to 64, as SwSourceShapeOp then
// SwBasicCompositeNormalOp compute it: the shape 4c - 1, the colour scaled
// by shape + 1 below a full pixel, the target kept by 255 less the scaled
// colour's alpha.
struct SolidComposite {
    explicit SolidComposite(uint32_t colour) : pixel(colour), wide(WideSolid()) {
        // The wide steps compute what the tables hold.
        if (wide)
            return;
        for (int c = 1; c <= kFullCoverage; ++c) {
            const uint32_t shape = static_cast<uint32_t>(4 * c - 1);
            scaled[c] = shape < 255 ? Mul(pixel, shape + 1) : pixel;
            keep[c] = 255 - AlphaOf(scaled[c]);
        }
    }

    // The rows of [x0, x1) x [y0, y1) on the target, their coverage from
    // `coverage` (whose first byte is the pixel (left, top), rows `stride`
    // apart).
    void Apply(const LockedData& lock, const uint8_t* coverage, size_t stride, int left, int top, int x0, int x1,
               int y0, int y1) const {
        const int n = x1 - x0;
        const uint8_t* first = coverage + static_cast<size_t>(y0 - top) * stride + (x0 - left);
#if defined(ORLO_SOLID_AVX2)
        if (wide) {
            CompositeSolidWide(first, stride, reinterpret_cast<uint8_t*>(SwOperation::GetArgbValue(lock, x0, y0)),
                               lock.stride, n, y1 - y0, pixel);
            return;
        }
#endif
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = first + static_cast<size_t>(y - y0) * stride;
            uint32_t* out = SwOperation::GetArgbValue(lock, x0, y);
            int i = 0;
            while (i < n) {
                // A run of glyphs is mostly empty between and around its
                // letters: eight empty pixels are passed over at once.
                if (i + kSkipBytes <= n) {
                    uint64_t eight = 0;
                    std::memcpy(&eight, row + i, kSkipBytes);
                    if (eight == 0) {
                        i += kSkipBytes;
                        continue;
                    }
                }
                const uint8_t c = row[i];
                if (c != 0) {
                    const uint32_t t = out[i];
                    out[i] = AlphaOf(t) == 0 ? scaled[c] : Mul(t, keep[c]) + scaled[c];
                }
                ++i;
            }
        }
    }

    std::array<uint32_t, kFullCoverage + 1> scaled{};
    std::array<uint32_t, kFullCoverage + 1> keep{};
    uint32_t pixel;
    bool wide;
};

// The tables of the colour this thread filled last: runs of text come one
// after another in one colour, and the tables cost more than a small glyph.
[[gnu::noinline]] const SolidComposite& CompositeFor(uint32_t pixel) {
    thread_local uint32_t last = 0;
    thread_local SolidComposite composite(last);
    if (pixel != last) {
        composite = SolidComposite(pixel);
        last = pixel;
    }
    return composite;
}

}  // namespace

void SwPipeLine::FillCoverage(const uint8_t* coverage, int width, int height, int left, int top) {
    uint32_t pixel = 0;
    if (!IsPlainSolidFill(pixel)) {
        thread_local std::vector<Params> spans;
        spans.clear();
        Params span;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = coverage + static_cast<size_t>(y) * static_cast<size_t>(width);
            span.y = top + y;
            for (int x = 0; x < width;) {
                const uint8_t c = row[x];
                int end = x + 1;
                while (end < width && row[end] == c)
                    ++end;
                if (c != 0) {
                    span.x0 = left + x;
                    span.x1 = left + end;
                    span.coverage = static_cast<uint8_t>(4 * c - 1);
                    spans.push_back(span);
                }
                x = end;
            }
        }
        FillSpans(spans.data(), spans.size());
        return;
    }
    const CoveragePart whole{coverage, static_cast<size_t>(width), left, top, left + width, top + height};
    FillSolidCoverage(&whole, 1);
}

bool SwPipeLine::FillSolidCoverage(const CoveragePart* parts, size_t count) {
    uint32_t pixel = 0;
    if (!IsPlainSolidFill(pixel))
        return false;
    CompositeSolid(*colorTarget, clipRect, pixel, parts, count);
    return true;
}

namespace {

// The rectangle of a coverage part inside the clip; empty when they do not meet.
Rect<int> ClippedPart(const SwPipeLine::CoveragePart& part, const Rect<int>& clip) {
    return Rect<int>(std::max(part.left, clip.left), std::max(part.top, clip.top), std::min(part.right, clip.right),
                     std::min(part.bottom, clip.bottom));
}

// FillSolidGeometry's sink: the rows AddCoverage and AddRectangle would
// hand the operations, composited into the target locked for the fill.
class SolidSink final : public RasterizationSink {
public:
    void AddCoverage(int y, const std::shared_ptr<CoverageBuffer>& coverage) override {
        if (y < clip.top || y >= clip.bottom || !coverage)
            return;
        int32_t low = 0, high = 0;
        if (!coverage->RunBounds(low, high))
            return;
        target->PrepareSpan(y, y + 1, std::max(low, clip.left), std::min(high, clip.right));
        CompositeSolidRuns(lock, y, *coverage, clip, pixel);
    }
    void AddRectangle(int left, int top, int right, int bottom) override {
        if (clip.top >= bottom || clip.bottom <= top || clip.left >= right || clip.right <= left)
            return;
        const int x0 = std::max(left, clip.left), x1 = std::min(right, clip.right);
        const int y1 = std::min(bottom, clip.bottom);
        target->PrepareSpan(std::max(top, clip.top), y1, x0, x1);
        for (int y = std::max(top, clip.top); y < y1; ++y)
            CompositeSolidRun(SwOperation::GetArgbValue(lock, x0, y), x1 - x0, pixel, kFullShape);
    }
    bool CanAcceptTrapezoids() const override { return false; }
    void AddTrapezoid(float, float, float, float, float, float, float, float) override {}

    static constexpr uint8_t kFullShape = 255;
    // Locked for the rows it names to PrepareRows.
    const BitmapBase* target = nullptr;
    LockedData lock;
    Rect<int> clip;
    uint32_t pixel = 0;
};

}  // namespace

void SwPipeLine::FillSolidGeometry(const std::shared_ptr<Geometry>& geometry, const Matrix& m, bool adjustRectangles,
                                   int32_t gridShift, const std::shared_ptr<BitmapBase>& target, const Rect<int>& clip,
                                   uint32_t pixel, const Point<int>& origin) {
    if (!geometry || !target || AlphaOf(pixel) == 0 || clip.right <= clip.left || clip.bottom <= clip.top)
        return;
    // The thread's sink, unless a fill inside this one still holds it.
    thread_local const std::shared_ptr<SolidSink> t_sink = std::make_shared<SolidSink>();
    const std::shared_ptr<SolidSink> sink = t_sink.use_count() == 1 ? t_sink : std::make_shared<SolidSink>();
    sink->clip = clip;
    sink->pixel = pixel;
    sink->target = target.get();
    const BitmapLock lock(*target, BitmapLock::Prepared{}, LockMode::ReadWrite);
    sink->lock = lock.Data();
    if (!sink->lock.data)
        return;
    [[maybe_unused]] FpuState guard;
    const Rect<float> bounds(static_cast<float>(clip.left), static_cast<float>(clip.top), static_cast<float>(clip.right),
                             static_cast<float>(clip.bottom));
    RasterizeGeometryAt(geometry, m, bounds, adjustRectangles, sink, gridShift, origin);
}

void SwPipeLine::CompositeSolid(const BitmapBase& target, const Rect<int>& clip, uint32_t pixel,
                                const CoveragePart* parts, size_t count) {
    if (AlphaOf(pixel) == 0 || count == 0)
        return;
    // Parts that share rows are prepared as one box: the parts of a line of
    // glyphs lie side by side on the same rows, and each row is looked at
    // once, not once a glyph. A part on other rows (the next line of a run
    // that goes on below) starts a box of its own, so that the rows between
    // lines stay put off.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool any = false;
    for (size_t k = 0; k < count; ++k) {
        const Rect<int> r = ClippedPart(parts[k], clip);
        const int x0 = r.left, x1 = r.right, y0 = r.top, y1 = r.bottom;
        if (x1 <= x0 || y1 <= y0)
            continue;
        if (any && (y0 >= bottom || y1 <= top)) {
            target.PrepareSpan(top, bottom, left, right);
            any = false;
        }
        left = any ? std::min(left, x0) : x0;
        right = any ? std::max(right, x1) : x1;
        top = any ? std::min(top, y0) : y0;
        bottom = any ? std::max(bottom, y1) : y1;
        any = true;
    }
    if (!any)
        return;
    target.PrepareSpan(top, bottom, left, right);
    const SolidComposite& composite = CompositeFor(pixel);
    const LockedData lock = target.LockPrepared(LockMode::ReadWrite);
    for (size_t k = 0; k < count; ++k) {
        const CoveragePart& part = parts[k];
        const Rect<int> r = ClippedPart(part, clip);
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        composite.Apply(lock, part.coverage, part.stride, part.left, part.top, r.left, r.right, r.top, r.bottom);
    }
    target.Unlock();
}

}  // namespace Graphics
