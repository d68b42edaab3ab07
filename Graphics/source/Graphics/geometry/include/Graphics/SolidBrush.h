/*
 * Holds the paint state shared by brushes, a transform and an opacity, and a single-colour brush
 * on top of it; code holding a Brush reference can ask GetType which concrete kind it has.
 */
#pragma once

#include <Graphics/PixelFormat.h>
#include <Graphics/Runtime.h>
#include <Graphics/Types.h>

#include <cstdint>

namespace Graphics {

// Base of the brushes: a brush-to-surface transform and an opacity.
class GRAPHICS_API Brush : public GraphicsBase {
public:
    enum Type : int32_t {
        SolidBrushType = 0,
        BitmapBrushType = 1,
        PatternBrushType = 2,
        GradientBrushType = 3,
    };

    virtual ~Brush();
    virtual int32_t GetType() const = 0;

    const Matrix& GetTransform() const { return m_transform; }
    void SetTransform(const Matrix& m) { m_transform = m; }
    float GetOpacity() const { return m_opacity; }
    // Stored as given, without clamping to a range.
    void SetOpacity(float opacity) { m_opacity = opacity; }

private:
    Matrix m_transform;
    float m_opacity = 1.0f;
};

class GRAPHICS_API SolidBrush : public Brush {
public:
    explicit SolidBrush(uint32_t argb);
    explicit SolidBrush(const Color& color);
    ~SolidBrush() override;

    int32_t GetType() const override { return SolidBrushType; }
    void SetColor(uint32_t argb);
    void SetColor(const Color& color) { m_color = color; }
    // The reference points into the brush, so a later SetColor shows through it and it must not
    // outlive the brush.
    const Color& GetColor() const { return m_color; }

private:
    Color m_color;
};

}  // namespace Graphics
