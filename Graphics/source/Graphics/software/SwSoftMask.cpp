#include <Graphics/SwSoftMask.h>

namespace Graphics {

SwSoftMaskOp::SwSoftMaskOp(const std::shared_ptr<SwSoftMask>& mask, OperationStage::Enum stage)
    : SwOperation(stage), source(mask->source), maskFunc(nullptr) {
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
    while (x + kChunk < p.x1) {
        source->FillSpan(x, x + kChunk, p.y, reinterpret_cast<uint8_t*>(chunk));
        apply(chunk, i, kChunk);
        x += kChunk;
        i += kChunk;
    }
    source->FillSpan(x, p.x1, p.y, reinterpret_cast<uint8_t*>(chunk));
    apply(chunk, i, p.x1 - x);
}

void SwSoftShapeMaskOp::operator()(OperationContext& context) {
    uint8_t* shape = context.shapeBuffer;
    const MaskFunc f = maskFunc;
    ForEachChunk(context, [shape, f](const uint32_t* chunk, int first, int count) {
        for (int j = 0; j < count; ++j) {
            const uint32_t k = uint32_t(f(reinterpret_cast<const uint8_t*>(chunk + j))) + 1;
            if (k != 256)
                shape[first + j] = static_cast<uint8_t>((shape[first + j] * k) >> 8);
        }
    });
}

void SwSoftOpacityMaskOp::operator()(OperationContext& context) {
    uint32_t* colour = context.colorBuffer;
    const MaskFunc f = maskFunc;
    ForEachChunk(context, [colour, f](const uint32_t* chunk, int first, int count) {
        for (int j = 0; j < count; ++j) {
            const uint32_t k = uint32_t(f(reinterpret_cast<const uint8_t*>(chunk + j))) + 1;
            if (k != 256)
                colour[first + j] = Mul(colour[first + j], k);
        }
    });
}

}  // namespace Graphics
