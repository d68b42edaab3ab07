#pragma once

#include <Graphics/BitmapBrush.h>
#include <Graphics/BlendMode.h>
#include <Graphics/Geometry.h>
#include <Graphics/PixelFormat.h>
#include <Graphics/SolidBrush.h>
#include <Graphics/Types.h>

#include <memory>
#include <vector>

namespace Graphics {

struct LayerParameters {
    Rect<float> bounds;  // in the user space current at BeginLayer
    float opacity = 1.0f;
    bool isolated = false;
    bool knockout = false;
};

// One glyph of a run of text: its outline in glyph space and the matrix from
// glyph space to user space; the character it stands for (0 for none) and
// the step to the next glyph in glyph space, for back ends that write text.
struct GlyphItem {
    std::shared_ptr<Geometry> outline;
    Matrix matrix;
    uint32_t unicode = 0;
    Point<float> advance{};
};

// The glyphs' outlines mapped into user space, as one non-zero geometry.
GRAPHICS_API std::shared_ptr<Geometry> GlyphRunOutline(const std::vector<GlyphItem>& glyphs);

// The drawing back end behind a render target. Every richer drawing call
// reaches it as a fill or clip of a geometry with a brush.
class GRAPHICS_API RenderTargetBase {
public:
    virtual ~RenderTargetBase();
    virtual PixelFormat::Enum GetPixelFormat() const = 0;
    virtual Size<int> GetSize() const = 0;
    virtual float GetDpiX() const = 0;
    virtual float GetDpiY() const = 0;
    virtual Matrix GetTransform() const = 0;
    virtual void SetTransform(const Matrix& m) = 0;
    virtual BlendMode::Enum GetBlendMode() const = 0;
    virtual void SetBlendMode(BlendMode::Enum mode) = 0;
    virtual InterpolationMode::Enum GetInterpolationMode() const = 0;
    virtual void SetInterpolationMode(InterpolationMode::Enum mode) = 0;
    virtual bool GetStrokeAdjustment() const = 0;
    virtual void SetStrokeAdjustment(bool adjust) = 0;
    virtual void BeginPaint() = 0;
    virtual bool EndPaint() = 0;
    virtual void Flush() = 0;
    virtual void PushState() = 0;
    virtual void PopState() = 0;
    virtual void BeginLayer(const LayerParameters& parameters) = 0;
    virtual void EndLayer() = 0;
    virtual void Clear(const Color& color) = 0;
    virtual void SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) = 0;
    virtual void SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type) = 0;
    virtual void ClipGeometry(const std::shared_ptr<Geometry>& geometry) = 0;
    virtual void FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) = 0;
    virtual void FillTextGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush) = 0;
    // A run of glyphs filled as one text geometry; a back end may draw them
    // from masks it keeps, with the same pixels.
    virtual void FillGlyphs(const std::vector<GlyphItem>& glyphs, const std::shared_ptr<Brush>& brush);
    // The device pixel the target's first pixel stands for, from the next
    // BeginPaint on: transforms, clips and brushes stay in device space, so
    // that a part of a picture drawn into its own bitmap at any whole pixel
    // gets the very pixels of the whole. False (nothing changed) for a back
    // end that cannot; the caller then folds the corner into the transform.
    virtual bool SetDeviceOrigin(const Point<int>& origin);
    virtual Point<int> GetDeviceOrigin() const { return Point<int>(0, 0); }

    // Each acts in user space, before the current transform; the identity
    // forms return without reading or writing the transform.
    void MultiplyTransform(const Matrix& m);
    void ScaleTransform(float sx, float sy);
    void TranslateTransform(float tx, float ty);
    void RotateTransform(float angle);
};

}  // namespace Graphics
