#pragma once

#include <Graphics/SwColorSource.h>
#include <Graphics/SwOperation.h>
#include <Graphics/SwTypes.h>

#include <memory>

namespace Graphics {

struct SwSoftMask {
    std::shared_ptr<SwColorSource> source;
    SoftMaskType::Enum type = SoftMaskType::Alpha;
};

// Scales the span by a value taken from the mask's colour source, asked
// for 1024 pixels at a time.
class SwSoftMaskOp : public SwOperation {
public:
    using MaskFunc = uint8_t (*)(const uint8_t* pixel);
    static constexpr int kChunk = 1024;

    SwSoftMaskOp(const std::shared_ptr<SwSoftMask>& mask, OperationStage::Enum stage);

    // Premultiplied bytes blue, green, red, alpha; nothing is divided.
    static uint8_t Alpha(const uint8_t* p) { return p[3]; }
    static uint8_t InverseAlpha(const uint8_t* p) { return static_cast<uint8_t>(255 - p[3]); }
    static uint8_t Luminosity(const uint8_t* p) { return static_cast<uint8_t>((77u * p[2] + 151u * p[1] + 28u * p[0]) >> 8); }
    static uint8_t InverseLuminosity(const uint8_t* p) { return static_cast<uint8_t>(255 - Luminosity(p)); }

protected:
    // Calls apply(chunk, first buffer index, count) for each chunk of the span.
    template <class Apply>
    void ForEachChunk(const OperationContext& context, Apply apply) const;

    // Calls scale(chunk, first buffer index, count, value) for each chunk,
    // value the mask function of the type as an inlined callable, so that
    // the per-pixel loops are compiled once per type.
    template <class Scale>
    void ForEachChunkOfType(const OperationContext& context, Scale scale) const;

    std::shared_ptr<SwColorSource> source;
    MaskFunc maskFunc;
    SoftMaskType::Enum type;
};

// Scales coverage, before any colour is fetched.
class SwSoftShapeMaskOp : public SwSoftMaskOp {
public:
    explicit SwSoftShapeMaskOp(const std::shared_ptr<SwSoftMask>& mask)
        : SwSoftMaskOp(mask, OperationStage::ShapeMask) {}
    void operator()(OperationContext& context) override;
};

// Scales the fetched premultiplied source colour.
class SwSoftOpacityMaskOp : public SwSoftMaskOp {
public:
    explicit SwSoftOpacityMaskOp(const std::shared_ptr<SwSoftMask>& mask)
        : SwSoftMaskOp(mask, OperationStage::OpacityMask) {}
    void operator()(OperationContext& context) override;
};

}  // namespace Graphics
