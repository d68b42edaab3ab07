/*
 * Scales a span's shape or colour in place by a soft mask, so several masks on one span multiply.
 * The mask's source is read in chunks of pixels, each pixel is turned into one value by the mask
 * type, and the two operators apply that value to their own buffer.
 */
#include <Graphics/SwSoftMask.h>

namespace Graphics {

SwSoftMaskOp::SwSoftMaskOp(const std::shared_ptr<SwSoftMask>& mask, OperationStage::Enum stage)
    : SwOperation(stage), source(mask->source), maskFunc(nullptr), type(mask->type) {
    switch (mask->type) {
    case SoftMaskType::Alpha:
        maskFunc = &SwSoftMaskOp::Alpha;
        break;
    case SoftMaskType::InverseAlpha:
        maskFunc = &SwSoftMaskOp::InverseAlpha;
        break;
    case SoftMaskType::Luminosity:
        maskFunc = &SwSoftMaskOp::Luminosity;
        break;
    case SoftMaskType::InverseLuminosity:
        maskFunc = &SwSoftMaskOp::InverseLuminosity;
        break;
    default:
        GRAPHICS_THROW("SwSoftMaskOp", "Unsupported soft mask type.");
    }
}

template <class Apply>
void SwSoftMaskOp::ForEachChunk(const OperationContext& context, Apply apply) const {
    alignas(16) uint32_t chunk[kChunk];
    const Params& p = *context.params;
    int x = p.x0, i = 0;
    // Strictly less, so a span of exactly two chunks loops once and leaves a full chunk to the
    // tail, which is never empty while x0 < x1. The index i counts from x0, as the buffers do.
    while (x + kChunk < p.x1) {
        source->FillSpan(x, x + kChunk, p.y, reinterpret_cast<uint8_t*>(chunk));
        apply(chunk, i, kChunk);
        x += kChunk;
        i += kChunk;
    }
    source->FillSpan(x, p.x1, p.y, reinterpret_cast<uint8_t*>(chunk));
    apply(chunk, i, p.x1 - x);
}

template <class Scale>
void SwSoftMaskOp::ForEachChunkOfType(const OperationContext& context, Scale scale) const {
    // Each lambda has its own type, so the pixel loop is compiled once per mask type and the
    // choice is made once a span.
    auto with = [&](auto value) {
        ForEachChunk(context, [&](const uint32_t* chunk, int first, int count) { scale(chunk, first, count, value); });
    };
    switch (type) {
    case SoftMaskType::InverseAlpha:
        return with([](const uint8_t* p) { return InverseAlpha(p); });
    case SoftMaskType::Luminosity:
        return with([](const uint8_t* p) { return Luminosity(p); });
    case SoftMaskType::InverseLuminosity:
        return with([](const uint8_t* p) { return InverseLuminosity(p); });
    // Alpha: the constructor has thrown for types outside the four.
    default:
        return with([](const uint8_t* p) { return Alpha(p); });
    }
}

// A factor of 256 (an opaque mask pixel) leaves the value as it is, so
// the loops need no test and are vectorised.
void SwSoftShapeMaskOp::operator()(OperationContext& context) {
    uint8_t* shape = context.shapeBuffer;
    ForEachChunkOfType(context, [shape](const uint32_t* chunk, int first, int count, auto value) {
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(chunk);
        uint8_t* out = shape + first;
        for (int j = 0; j < count; ++j) {
            // A value of 127 gives k = 128, and a shape of 200 becomes 200 * 128 >> 8 = 100; a
            // value of 0 gives 0.
            const uint32_t k = uint32_t(value(pixels + 4 * j)) + 1;
            out[j] = static_cast<uint8_t>((out[j] * k) >> 8);
        }
    });
}

void SwSoftOpacityMaskOp::operator()(OperationContext& context) {
    uint32_t* colour = context.colorBuffer;
    ForEachChunkOfType(context, [colour](const uint32_t* chunk, int first, int count, auto value) {
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(chunk);
        uint32_t* out = colour + first;
        for (int j = 0; j < count; ++j) {
            const uint32_t k = uint32_t(value(pixels + 4 * j)) + 1;
            const uint32_t w = out[j];
            // Two channels per multiplication: 255 * 256 still fits in 16 bits, so none carries
            // into its neighbour. With k = 128, 0x80402010 becomes 0x40201008.
            out[j] = ((((w & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu) | ((((w >> 8) & 0x00FF00FFu) * k) & 0xFF00FF00u);
        }
    });
}

}  // namespace Graphics
