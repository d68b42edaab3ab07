#include <Graphics/SwCompositeOps.h>

#include <cstring>
#include <emmintrin.h>

namespace Graphics {

void SwOperation::Blend(const OperationContext& context, const uint32_t* backdrop, const uint32_t* source,
                        uint32_t* out) {
    // x * 255 / a, rounded. The cheaper (x * 256) / (a + 1) never gives
    // 255 below alpha 255: a translucent white would blend as 254, which
    // the non-separable modes carry up to nine units off near white.
    auto unpremultiply = [](uint32_t w, uint8_t* bytes) {
        const uint32_t a = w >> 24;
        for (int i = 0; i < 3; ++i) {
            const uint32_t x = (w >> (8 * i)) & 0xFFu;
            const uint32_t v = a == 0 ? 0 : (x * 255 + a / 2) / a;
            bytes[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
        bytes[3] = static_cast<uint8_t>(a);
    };
    uint8_t s[4], b[4];
    unpremultiply(*source, s);
    unpremultiply(*backdrop, b);
    uint8_t result[4];
    std::memcpy(result, out, 4);
    context.blendFunc(b, s, result);
    std::memcpy(out, result, 4);
}

// ---- straight into a bitmap ----

void SwBasicCompositeNormalOp::Compose(OperationContext& context, int i) {
    const uint32_t s = context.shapeBuffer[i];
    if (s == 0)
        return;
    uint32_t c = context.colorBuffer[i];
    if (AlphaOf(c) == 0)
        return;
    if (s < 255)
        c = Mul(c, s + 1);
    uint32_t& t = context.colorPixels[i];
    t = AlphaOf(t) == 0 ? c : Mul(t, 255 - AlphaOf(c)) + c;
}

namespace {

constexpr int kFour = 4;
// Four shapes of 255, and the mask bits of the four alpha bytes of four
// pixels.
constexpr uint32_t kWholeFour = 0xFFFFFFFFu;
constexpr int kAlphaBytes = 0x8888;
constexpr uint8_t kWholeShape = 255;

// Compose of four pixels at once, to the bit: the colour scaled by s + 1
// and the target by 255 less the scaled alpha, channel by channel as Mul
// does, the two added as whole words (so that a channel of a colour that
// is not premultiplied carries into the next one as it does there), and
// the target left alone where the shape or the colour's alpha is 0.
inline void ComposeFour(const uint8_t* shapes, const uint32_t* colours, uint32_t* targets) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i k255 = _mm_set1_epi16(255);
    uint32_t four;
    std::memcpy(&four, shapes, sizeof four);
    const __m128i s16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
    const __m128i noShape = _mm_cmpeq_epi32(_mm_unpacklo_epi16(s16, zero), zero);
    // s + 1 in the four 16-bit lanes of each pixel's channels.
    const __m128i k16 = _mm_add_epi16(s16, one);
    const __m128i k32 = _mm_unpacklo_epi16(k16, k16);
    const __m128i kLo = _mm_unpacklo_epi32(k32, k32), kHi = _mm_unpackhi_epi32(k32, k32);

    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(targets));
    const __m128i cLo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), kLo), 8);
    const __m128i cHi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), kHi), 8);
    const __m128i scaled = _mm_packus_epi16(cLo, cHi);

    // 255 - alpha of the scaled colour, spread over its pixel's lanes.
    const __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(cLo, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(cHi, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i tLo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), _mm_sub_epi16(k255, aLo)), 8);
    const __m128i tHi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), _mm_sub_epi16(k255, aHi)), 8);
    const __m128i over = _mm_add_epi32(_mm_packus_epi16(tLo, tHi), scaled);

    const __m128i emptyTarget = _mm_cmpeq_epi32(_mm_srli_epi32(t, 24), zero);
    const __m128i composed = _mm_or_si128(_mm_and_si128(emptyTarget, scaled), _mm_andnot_si128(emptyTarget, over));
    const __m128i keep = _mm_or_si128(noShape, _mm_cmpeq_epi32(_mm_srli_epi32(c, 24), zero));
    const __m128i result = _mm_or_si128(_mm_and_si128(keep, t), _mm_andnot_si128(keep, composed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(targets), result);
}

}  // namespace

void SwBasicCompositeNormalOp::operator()(OperationContext& context) {
    if (!context.colorPixels)
        return;
    const int n = context.params->x1 - context.params->x0;
    int i = 0;
    for (; i + kFour <= n; i += kFour) {
        uint32_t four;
        std::memcpy(&four, context.shapeBuffer + i, sizeof four);
        if (four == 0)
            continue;
        if (four == kWholeFour) {
            // Opaque colour under full shape replaces the target: the target
            // is kept by 255 - 255 = 0.
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(context.colorBuffer + i));
            if ((_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi32(-1))) & kAlphaBytes) == kAlphaBytes) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(context.colorPixels + i), c);
                continue;
            }
        }
        ComposeFour(context.shapeBuffer + i, context.colorBuffer + i, context.colorPixels + i);
    }
    for (; i < n; ++i)
        Compose(context, i);
}

void SwBasicCompositeOp::operator()(OperationContext& context) {
    if (!context.colorPixels)
        return;
    const int n = context.params->x1 - context.params->x0;
    for (int i = 0; i < n; ++i) {
        const uint32_t s = context.shapeBuffer[i];
        uint32_t c = context.colorBuffer[i];
        if (s == 0 || AlphaOf(c) == 0)
            continue;
        if (s < 255)
            c = Mul(c, s + 1);
        uint32_t& target = context.colorPixels[i];
        const uint32_t as = AlphaOf(c), ad = AlphaOf(target);
        if (ad == 0) {
            target = c;
            continue;
        }
        uint32_t x = 0;
        Blend(context, &target, &c, &x);
        const uint32_t t = ((ad + 1) * (as + 1)) >> 8;
        const uint32_t r = Mul(c, 256 - ad) + Mul(target, 256 - as) + Mul(x, t);
        target = WithAlpha(r, (ad + as + 1 - t) & 0xFFu);
    }
}

// ---- inside a transparency group ----

namespace {

struct LayerStep {
    uint32_t as;
    uint32_t alpha;  // A'
};

// Shape and alpha of one pixel; false when the pixel is not touched.
inline bool LayerShapeAndAlpha(OperationContext& context, int i, bool knockout, LayerStep& step) {
    const uint32_t c = context.colorBuffer[i];
    const uint32_t s = context.shapeBuffer[i];
    step.as = AlphaOf(c);
    if (step.as == 0 || s == 0)
        return false;
    const uint32_t S = context.shapePixels[i];
    context.shapePixels[i] = static_cast<uint8_t>((s + S + 1 - (((S + 1) * (s + 1)) >> 8)) & 0xFFu);
    const uint32_t A = context.alphaPixels[i];
    const uint32_t A0 = knockout ? 0 : A;
    const uint32_t A1 = (A0 + step.as - (((step.as + 1) * A0) >> 8)) & 0xFFu;
    step.alpha = s < 255 ? (A * (255 - s) + A1 * (s + 1)) >> 8 : A1;
    context.alphaPixels[i] = static_cast<uint8_t>(step.alpha);
    return true;
}

inline uint32_t UnionAlpha(uint32_t ab, uint32_t a) { return (ab + a - (((ab + 1) * a) >> 8)) & 0xFFu; }

inline bool HasLayerTargets(const OperationContext& context) {
    return context.colorPixels && context.shapePixels && context.alphaPixels;
}

}  // namespace

namespace {

// Four pixels the layer composite leaves alone (no shape), or takes whole:
// under full shape an opaque colour keeps (255 - 255 = 0) of what lies
// below it, and shape and alpha both unite with 255 into 255, knockout or
// not, whatever the backdrop.
enum class LayerFour { Untouched, Opaque, Mixed };

inline LayerFour ClassifyLayerFour(const OperationContext& context, int i) {
    uint32_t shapes;
    std::memcpy(&shapes, context.shapeBuffer + i, sizeof shapes);
    if (shapes == 0)
        return LayerFour::Untouched;
    if (shapes != kWholeFour)
        return LayerFour::Mixed;
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(context.colorBuffer + i));
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi32(-1))) & kAlphaBytes) == kAlphaBytes ? LayerFour::Opaque
                                                                                                 : LayerFour::Mixed;
}

}  // namespace

void SwLayerCompositeNormalOp::operator()(OperationContext& context) {
    if (!HasLayerTargets(context))
        return;
    const int n = context.params->x1 - context.params->x0;
    auto compose = [&](int i) {
        LayerStep step;
        if (!LayerShapeAndAlpha(context, i, knockout, step))
            return;
        const uint32_t s = context.shapeBuffer[i];
        const uint32_t c = context.colorBuffer[i];
        const uint32_t b0 = context.backdropPixels ? context.backdropPixels[i] : 0;
        uint32_t& target = context.colorPixels[i];
        const uint32_t base = knockout ? b0 : target;
        uint32_t r = Mul(base, 256 - step.as) + c;
        if (s < 255)
            r = Mul(r, s + 1) + Mul(target, 256 - s);
        target = WithAlpha(r, UnionAlpha(AlphaOf(b0), step.alpha));
    };
    int i = 0;
    for (; i + kFour <= n; i += kFour) {
        switch (ClassifyLayerFour(context, i)) {
        case LayerFour::Untouched:
            break;
        case LayerFour::Opaque:
            std::memcpy(context.colorPixels + i, context.colorBuffer + i, kFour * sizeof(uint32_t));
            std::memset(context.shapePixels + i, kWholeShape, kFour);
            std::memset(context.alphaPixels + i, kWholeShape, kFour);
            break;
        case LayerFour::Mixed:
            for (int k = i; k < i + kFour; ++k)
                compose(k);
            break;
        }
    }
    for (; i < n; ++i)
        compose(i);
}

void SwLayerCompositeOp::operator()(OperationContext& context) {
    if (!HasLayerTargets(context))
        return;
    const int n = context.params->x1 - context.params->x0;
    for (int i = 0; i < n; ++i) {
        LayerStep step;
        if (!LayerShapeAndAlpha(context, i, knockout, step))
            continue;
        const uint32_t s = context.shapeBuffer[i];
        const uint32_t c = context.colorBuffer[i];
        const uint32_t b0 = context.backdropPixels ? context.backdropPixels[i] : 0;
        uint32_t& target = context.colorPixels[i];
        const uint32_t base = knockout ? b0 : target;
        const uint32_t ab = AlphaOf(base);
        uint32_t x = 0;
        Blend(context, &base, &c, &x);
        const uint32_t t = ((ab + 1) * (step.as + 1)) >> 8;
        uint32_t r = Mul(c, 256 - ab) + Mul(base, 256 - step.as) + Mul(x, t);
        if (s < 255)
            r = Mul(r, s + 1) + Mul(target, 256 - s);
        target = WithAlpha(r, UnionAlpha(AlphaOf(b0), step.alpha));
    }
}

}  // namespace Graphics
