#pragma once

// The drawing context a printed page is painted on: vector drawing calls
// in the manner of the desktop's print contexts. User space is y-up with
// its origin at the page's bottom-left corner, in points; an image's first
// row lies at the top of the rectangle it is drawn into; an image mask
// paints where its decoded sample is 0.

#include <Graphics/Export.h>
#include <Graphics/Geometry.h>
#include <Graphics/Types.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Graphics {

// The context's own blend-mode numbers (they differ from BlendMode's from
// ColorDodge on).
struct VectorBlendMode {
    enum Enum : int32_t {
        Normal = 0,
        Multiply = 1,
        Screen = 2,
        Overlay = 3,
        Darken = 4,
        Lighten = 5,
        ColorDodge = 6,
        ColorBurn = 7,
        SoftLight = 8,
        HardLight = 9,
        Difference = 10,
        Exclusion = 11,
        Hue = 12,
        Saturation = 13,
        Color = 14,
        Luminosity = 15,
    };
};

struct VectorInterpolation {
    enum Enum : int32_t {
        Default = 0,
        None = 1,
        Low = 2,
        High = 3,
        Medium = 4,
    };
};

struct VectorRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// A sampled image. Rows are bytesPerRow apart, the first row at the top.
struct GRAPHICS_API VectorImage {
    enum ColorSpace : int32_t { Gray = 0, RGB = 1, Indexed = 2 };
    // How a pixel of 32 bits holds alpha; the bytes of a pixel are in
    // big-endian order (alpha first for the alpha kinds).
    enum Alpha : int32_t { AlphaNone = 0, AlphaPremultipliedFirst = 1, AlphaFirst = 2, AlphaNoneSkipFirst = 3 };

    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerComponent = 8;
    int32_t bitsPerPixel = 8;
    int32_t bytesPerRow = 0;
    ColorSpace colorSpace = Gray;
    Alpha alpha = AlphaNone;
    // Indexed: red, green, blue of each entry.
    std::vector<uint8_t> palette;
    // A mask has one component whose decoded value says where not to paint.
    bool isMask = false;
    float decode[2] = {0, 1};
    std::vector<uint8_t> data;

    // The sample of a one-component image at (x, y), 0 to 1 after the
    // decode array; 1 for a position outside.
    float DecodedSample(int32_t x, int32_t y) const;
};

struct VectorGradientStop {
    float location = 0;
    float r = 0, g = 0, b = 0, a = 0;  // straight colour
};

struct VectorGradientOptions {
    enum Enum : uint32_t { None = 0, DrawsBeforeStart = 1, DrawsAfterEnd = 2 };
};

// One corner of a mesh patch; colours straight.
struct VectorMeshVertex {
    float x = 0, y = 0;
    float r = 0, g = 0, b = 0, a = 0;
};

// One glyph of a run of text: its outline in glyph space, the matrix from
// glyph space to user space, the character it stands for (0 for none) and
// the step to the next glyph's origin in glyph space.
struct VectorGlyph {
    std::shared_ptr<const Geometry> outline;
    Matrix matrix;
    uint32_t unicode = 0;
    Point<float> advance{};
};

class GRAPHICS_API VectorContext {
public:
    virtual ~VectorContext();

    virtual void SaveGState() = 0;
    virtual void RestoreGState() = 0;
    virtual Matrix GetCTM() const = 0;
    // The new transform is first m, then the current one.
    virtual void ConcatCTM(const Matrix& m) = 0;
    // Replaces the transform: the only way back from a singular one.
    virtual void SetCTM(const Matrix& m) = 0;
    virtual void SetBlendMode(VectorBlendMode::Enum mode) = 0;
    virtual void SetInterpolationQuality(VectorInterpolation::Enum quality) = 0;
    virtual VectorInterpolation::Enum GetInterpolationQuality() const = 0;
    // The constant alpha of everything drawn later, a layer as a whole.
    virtual void SetAlpha(float alpha) = 0;
    // Until the matching end, drawing goes into a layer that starts
    // transparent, with alpha 1 and Normal blending; the layer then is
    // composited with the alpha, blend mode and clip current at its start.
    virtual void BeginTransparencyLayer(const VectorRect& rect) = 0;
    virtual void EndTransparencyLayer() = 0;
    virtual void SetRGBFillColor(float r, float g, float b, float a) = 0;

    virtual void BeginPath() = 0;
    virtual void MoveToPoint(float x, float y) = 0;
    virtual void AddLineToPoint(float x, float y) = 0;
    virtual void AddCurveToPoint(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
    virtual void ClosePath() = 0;
    virtual bool IsPathEmpty() const = 0;
    // Fills and clips consume the path.
    virtual void FillPath() = 0;
    virtual void EOFillPath() = 0;
    virtual void Clip() = 0;
    virtual void EOClip() = 0;
    virtual void FillRect(const VectorRect& rect) = 0;
    // Fills the glyphs (non-zero) with the fill colour, as text where the
    // context can write text, so that a reader of the page finds the
    // characters; otherwise as their outlines. Consumes the path.
    virtual void ShowGlyphs(const std::vector<VectorGlyph>& glyphs);

    virtual void ClipToMask(const VectorRect& rect, const std::shared_ptr<const VectorImage>& mask) = 0;
    virtual void DrawImage(const VectorRect& rect, const std::shared_ptr<const VectorImage>& image) = 0;
    virtual void DrawLinearGradient(const std::vector<VectorGradientStop>& stops, const Point<float>& start,
                                    const Point<float>& end, uint32_t options) = 0;
    virtual void DrawRadialGradient(const std::vector<VectorGradientStop>& stops, const Point<float>& startCentre,
                                    float startRadius, const Point<float>& endCentre, float endRadius,
                                    uint32_t options) = 0;
    // Three corners per patch.
    virtual void DrawTriangleMesh(const std::vector<VectorMeshVertex>& corners) = 0;
    virtual void Flush() = 0;
};

// The calling thread's current context: the page being printed, set by the
// print operation for each page (null between pages).
GRAPHICS_API VectorContext* GetCurrentVectorContext();
GRAPHICS_API void SetCurrentVectorContext(VectorContext* context);

// Sets the calling thread's current context for the life of the object.
class GRAPHICS_API CurrentVectorContextScope {
public:
    explicit CurrentVectorContextScope(VectorContext* context);
    ~CurrentVectorContextScope();
    CurrentVectorContextScope(const CurrentVectorContextScope&) = delete;
    CurrentVectorContextScope& operator=(const CurrentVectorContextScope&) = delete;

private:
    VectorContext* previous;
};

// The inverse of a finite invertible matrix; false for any other.
GRAPHICS_API bool InvertVectorMatrix(const Matrix& m, Matrix* out);

}  // namespace Graphics
