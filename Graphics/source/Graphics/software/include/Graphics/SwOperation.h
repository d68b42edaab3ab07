#pragma once

#include <Graphics/BitmapSource.h>
#include <Graphics/SwBlend.h>

#include <cstdint>

namespace Graphics {

// One span of one coverage value, in the pipeline's pixel grid.
struct Params {
    int32_t y = 0;
    int32_t x0 = 0;
    int32_t x1 = 0;  // exclusive
    uint8_t coverage = 0;
};

// The working record the operations of one pipeline share, span by span.
// The buffers are indexed from the span's first pixel.
struct OperationContext {
    LockedData colorLock;
    uint32_t* colorPixels = nullptr;
    uint8_t* shapePixels = nullptr;
    uint8_t* alphaPixels = nullptr;
    const uint32_t* backdropPixels = nullptr;
    uint8_t* shapeBuffer = nullptr;
    uint32_t* colorBuffer = nullptr;
    SwBlend::Func blendFunc = &SwBlend::Normal;
    const Params* params = nullptr;
};

// Operations run in stage order, and in insertion order within a stage.
struct OperationStage {
    enum Enum : int32_t {
        Prepare = 1,
        ShapeMask = 2,
        SourceColor = 3,
        Backdrop = 4,
        OpacityMask = 5,
        Composite = 6,
    };
};

class SwOperation {
public:
    explicit SwOperation(OperationStage::Enum s) : stage(s) {}
    virtual ~SwOperation();
    virtual void operator()(OperationContext& context) = 0;

    static uint8_t* GetValue(uint8_t* p, int size, int i) { return p + static_cast<ptrdiff_t>(size) * i; }
    static uint32_t* GetArgbValue(uint32_t* p, int i) { return p + i; }
    static uint8_t* GetValue(const LockedData& d, int size, int x, int y) {
        return d.data + static_cast<ptrdiff_t>(y) * d.stride + static_cast<ptrdiff_t>(x) * size;
    }
    static uint32_t* GetArgbValue(const LockedData& d, int x, int y) {
        return reinterpret_cast<uint32_t*>(GetValue(d, 4, x, y));
    }
    // Un-premultiplies both words (source first) and writes the blend
    // function's colour into *out; the alpha byte of *out is left alone.
    static void Blend(const OperationContext& context, const uint32_t* backdrop, const uint32_t* source,
                      uint32_t* out);

    const int32_t stage;
};

// Each channel x of w becomes (x * k) >> 8, k from 0 to 256.
inline uint32_t Mul(uint32_t w, uint32_t k) {
    if (k == 256)
        return w;
    return ((((w & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu) | ((((w >> 8) & 0x00FF00FFu) * k) & 0xFF00FF00u);
}

inline uint32_t AlphaOf(uint32_t w) { return w >> 24; }
inline uint32_t WithAlpha(uint32_t w, uint32_t a) { return (w & 0x00FFFFFFu) | (a << 24); }

}  // namespace Graphics
