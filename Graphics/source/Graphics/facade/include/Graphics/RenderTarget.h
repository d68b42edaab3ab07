#pragma once

#include <Graphics/Bitmap.h>
#include <Graphics/BitmapBrush.h>
#include <Graphics/Export.h>
#include <Graphics/Font.h>
#include <Graphics/Geometry.h>
#include <Graphics/Gradient.h>
#include <Graphics/RenderTargetBase.h>
#include <Graphics/SolidBrush.h>
#include <Graphics/Stroke.h>
#include <Graphics/SwTypes.h>
#include <Graphics/Types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Graphics {

// The drawing surface users of the library hold. The back end knows only
// state, brackets, layers, masks, clear and clip/fill of a geometry; the
// shapes, strokes, pixel snapping ("stroke adjustment"), bitmaps,
// gradients, masks, inversion and text are composed here from those.
// Geometry is in user space (the current transform maps it to device
// pixels); brush transforms map straight to device pixels.
class GRAPHICS_API RenderTarget : public GraphicsBase {
public:
    // The back end must not be empty.
    explicit RenderTarget(std::shared_ptr<RenderTargetBase> backEnd);
    virtual ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    PixelFormat::Enum GetPixelFormat() const;
    Size<int> GetSize() const;
    Matrix GetTransform() const;
    void SetTransform(const Matrix& m);
    BlendMode::Enum GetBlendMode() const;
    void SetBlendMode(BlendMode::Enum mode);
    InterpolationMode::Enum GetInterpolationMode() const;
    void SetInterpolationMode(InterpolationMode::Enum mode);
    bool GetStrokeAdjustment() const;
    void SetStrokeAdjustment(bool adjust);
    void BeginPaint();
    bool EndPaint();
    void Flush();
    void PushState();
    void PopState();
    void BeginLayer(const LayerParameters& parameters);
    void EndLayer();
    void Clear(const Color& color);
    void Clear(uint32_t argb);
    void SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type);
    void SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type);
    // See RenderTargetBase::SetDeviceOrigin.
    bool SetDeviceOrigin(const Point<int>& origin);
    Point<int> GetDeviceOrigin() const;

    // Each applies its matrix first and the current transform second.
    void MultiplyTransform(const Matrix& m);
    void TranslateTransform(float tx, float ty);
    void ScaleTransform(float sx, float sy);
    void ScaleTransform(float sx, float sy, const Point<float>& centre);
    void RotateTransform(float angle);
    void RotateTransform(float angle, const Point<float>& centre);
    void ReflectXTransform();
    void ReflectYTransform();

    void FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush);
    void FillTextGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush);
    void FillGlyphs(const std::vector<GlyphItem>& glyphs, const std::shared_ptr<Brush>& brush);
    void ClipGeometry(const std::shared_ptr<Geometry>& geometry);

    void FillRectangle(const Rect<float>& rect, const std::shared_ptr<Brush>& brush);
    void FillEllipse(const Rect<float>& rect, const std::shared_ptr<Brush>& brush);
    void FillRoundRectangle(const Rect<float>& rect, float rx, float ry, const std::shared_ptr<Brush>& brush);
    void FillCircle(const Point<float>& centre, float radius, const std::shared_ptr<Brush>& brush);
    void ClipRectangle(const Rect<float>& rect);
    void ClipEllipse(const Rect<float>& rect);
    void ClipRoundRectangle(const Rect<float>& rect, float rx, float ry);

    // Width 0 is a hairline: 0.75 device pixels whatever the transform.
    void StrokeGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush, float width,
                        const StrokeParameters& parameters);
    void StrokeRectangle(const Rect<float>& rect, const std::shared_ptr<Brush>& brush, float width,
                         const StrokeParameters& parameters);
    void StrokeEllipse(const Rect<float>& rect, const std::shared_ptr<Brush>& brush, float width,
                       const StrokeParameters& parameters);
    void StrokeRoundRectangle(const Rect<float>& rect, float rx, float ry, const std::shared_ptr<Brush>& brush,
                              float width, const StrokeParameters& parameters);
    void StrokeCircle(const Point<float>& centre, float radius, const std::shared_ptr<Brush>& brush, float width,
                      const StrokeParameters& parameters);
    void StrokeLine(const Point<float>& start, const Point<float>& end, const std::shared_ptr<Brush>& brush,
                    float width, const StrokeParameters& parameters);

    // Bitmap pixel (x, y) lands where user point (x, y) lands.
    void DrawBitmap(const std::shared_ptr<BitmapSource>& bitmap, float opacity);
    // Covers the whole target (within the clip); the gradient's geometry is
    // in user space.
    void DrawGradient(const std::shared_ptr<Gradient>& gradient, float opacity);
    // Paints the brush where the mask's alpha is low, in proportion to one
    // minus that alpha.
    void FillMask(const std::shared_ptr<BitmapSource>& mask, const std::shared_ptr<Brush>& brush);
    // Difference with opaque white: twice restores opaque pixels.
    void InvertRectangle(const Rect<float>& rect);
    // The first glyph's origin is the user-space origin.
    void FillText(const std::shared_ptr<Font>& font, const std::wstring& text, const std::shared_ptr<Brush>& brush);

    // A device rectangle moved onto whole pixels: its width and height
    // rounded up, never less than one pixel either way.
    static Rect<float> AdjustRect(const Rect<float>& rect);

protected:
    const std::shared_ptr<RenderTargetBase>& GetBackEnd() const { return m_target; }

private:
    std::shared_ptr<RenderTargetBase> m_target;
};

// Draws with the software back end into a bitmap.
class GRAPHICS_API BitmapRenderTarget : public RenderTarget {
public:
    explicit BitmapRenderTarget(std::shared_ptr<Bitmap> bitmap);
    ~BitmapRenderTarget() override;

    const std::shared_ptr<Bitmap>& GetBitmap() const { return m_bitmap; }

private:
    std::shared_ptr<Bitmap> m_bitmap;
};

}  // namespace Graphics
