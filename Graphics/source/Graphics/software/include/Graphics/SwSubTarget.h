#pragma once

#include <Graphics/BitmapSource.h>
#include <Graphics/RenderTargetBase.h>
#include <Graphics/SwClipping.h>
#include <Graphics/SwColorSource.h>
#include <Graphics/SwSoftMask.h>

#include <memory>
#include <optional>
#include <vector>

namespace Graphics {

// The drawing target of one bitmap: a paint bracket's surface bitmap or
// one open transparency group. Open layers form a chain below the basic
// target; every call goes down the chain to the innermost one.
class SwSubTarget {
public:
    struct State {
        State(const Size<int>& size, float dpiX, float dpiY);
        State(const State& other);
        State& operator=(const State&) = delete;

        Matrix transform;
        BlendMode::Enum blendMode = BlendMode::Normal;
        InterpolationMode::Enum interpolationMode = InterpolationMode::Nearest;
        bool strokeAdjustment = true;
        // Fills scan-convert on the glyph grid (text outlines).
        bool glyphGrid = false;
        std::shared_ptr<SwSoftMask> shapeMask;
        std::shared_ptr<SwSoftMask> opacityMask;
        std::shared_ptr<SwClipping> clipping;
    };

    SwSubTarget(const Rect<int>& rect, const LayerParameters& parameters, const Matrix& matrix, float dpiX,
                float dpiY);
    virtual ~SwSubTarget();
    SwSubTarget(const SwSubTarget&) = delete;
    SwSubTarget& operator=(const SwSubTarget&) = delete;

    virtual Size<int> GetTargetSize() const;
    virtual void PushState();
    virtual void PopState();
    virtual BlendMode::Enum GetBlendMode() const;
    virtual void SetBlendMode(BlendMode::Enum mode);
    virtual InterpolationMode::Enum GetInterpolationMode() const;
    virtual void SetInterpolationMode(InterpolationMode::Enum mode);
    virtual bool GetStrokeAdjustment() const;
    virtual void SetStrokeAdjustment(bool adjust);
    virtual bool GetGlyphGrid() const;
    virtual void SetGlyphGrid(bool glyphs);
    virtual void BeginLayer(const LayerParameters& parameters) = 0;
    virtual void EndLayer();
    virtual bool InLayer() const { return child != nullptr; }
    virtual void Clear(const Color& color);
    virtual void SetOpacityMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type);
    virtual void SetShapeMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type);
    virtual void ClipGeometry(const std::shared_ptr<Geometry>& geometry);
    virtual void FillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<Brush>& brush);
    // The colour to composite, valid inside `area` (pixels of this target).
    virtual std::shared_ptr<BitmapBase> GetResult(const Rect<int>& /*area*/) { return colour; }
    // The smallest rectangle of this target's pixels outside which nothing
    // it holds changes what it is composited onto.
    virtual Rect<int> ShapedArea() const { return Rect<int>(0, 0, targetRect.Width(), targetRect.Height()); }
    virtual std::shared_ptr<BitmapBase> GetColor() const { return colour; }
    virtual std::shared_ptr<BitmapBase> GetShape() const { return nullptr; }
    virtual void InitLayer(const std::shared_ptr<BitmapBase>& parent) = 0;
    virtual void InnerFillGeometry(const std::shared_ptr<Geometry>& geometry,
                                   const std::shared_ptr<SwColorSource>& source, const Matrix& m);
    virtual float GetOpacity() const { return 1.0f; }
    // Fills the run from the process's glyph masks, spans through the same
    // pipeline as a fill. False when a glyph cannot be drawn from a mask
    // (turned or skewed, off the quarter-pixel grid, too large, cache off):
    // nothing is drawn and the caller fills the outlines.
    bool FillGlyphs(const std::vector<GlyphItem>& glyphs, const std::shared_ptr<Brush>& brush);

    Matrix GetTransform() const;
    void SetTransform(const Matrix& m);
    // The device pixel this target's first pixel stands for (see
    // RenderTargetBase::SetDeviceOrigin); set on a basic target before it
    // draws. Its transforms, clips and brushes stay in device space.
    void SetDeviceOrigin(const Point<int>& origin);
    Matrix InnerTransform() const;
    void PreEvent();
    State& CurrentState() { return *states.back(); }
    const State& CurrentState() const { return *states.back(); }

    const std::shared_ptr<SwSubTarget>& GetChild() const { return child; }
    const Rect<float>& GetShapeRect() const { return paintedBounds; }
    const Rect<float>& GetOriginalRect() const { return layerBounds; }
    bool IsNeedPaint() const { return needPaint; }
    const Rect<int>& GetRectangle() const { return targetRect; }
    const Matrix& GetAxisAlignedTransform() const { return axisAligned; }
    const std::shared_ptr<SwClipping>& GetLastClip() const { return lastClip; }
    size_t GetStateCount() const { return states.size(); }
    bool IsIsolated() const { return isolated; }
    bool IsKnockout() const { return knockout; }

protected:
    SwSubTarget* Innermost();
    const SwSubTarget* Innermost() const;
    // First axisAligned, then the translation by the bitmap's device offset.
    Matrix DeviceMatrix() const;
    void SetMask(const std::shared_ptr<Brush>& brush, SoftMaskType::Enum type, bool opacity);
    // The pipeline set-up shared by both kinds, up to the composite.
    // The pipeline of one fill up to its composite, ready to run.
    virtual std::shared_ptr<class SwPipeLine> PrepareFill(const std::shared_ptr<Geometry>& geometry,
                                                          const std::shared_ptr<SwColorSource>& source,
                                                          const Matrix& m) = 0;
    void NotePainted(const Rect<float>& bound);
    // A device-space rectangle in this target's pixels.
    Rect<float> ToPixels(const Rect<float>& r) const;
    // The colour source of a brush for spans of this target; `bounds` in
    // its pixels.
    std::shared_ptr<SwColorSource> SourceFor(const std::shared_ptr<Brush>& brush, const Rect<float>& bounds) const;
    // The transform into this target's pixels, the device origin folded in:
    // for what is placed relative to them (layers).
    Matrix PixelTransform() const;
    // For a fill of `brush` that PrepareFill would make a plain normal
    // composite of one solid colour into the colour bitmap (no mask, no
    // blend, no layer bitmaps): that colour, premultiplied, and the pixels
    // the fill may touch. False for any other fill.
    virtual bool PlainSolidFill(const Brush& brush, uint32_t& pixel, Rect<int>& clip);
    std::shared_ptr<class SwPipeLine> MakePipeLine(const std::shared_ptr<Geometry>& geometry,
                                                   const std::shared_ptr<SwColorSource>& source, const Matrix& m);

    std::shared_ptr<SwSubTarget> child;
    std::shared_ptr<SwSoftMask> layerShapeMask;
    // While a layer is composited: the pixels its fill is kept to.
    std::optional<Rect<int>> compositeArea;
    std::shared_ptr<BitmapBase> colour;
    float dpiX, dpiY;
    Rect<float> paintedBounds;
    Rect<float> layerBounds;
    int originX = 0, originY = 0;
    // Only a basic target's is other than (0, 0).
    Point<int> device;
    bool isolated = false, knockout = false;
    bool needPaint = false;
    std::vector<std::unique_ptr<State>> states;
    Rect<int> targetRect;
    Matrix axisAligned;
    std::shared_ptr<SwClipping> lastClip;
};

class SwBasicSubTarget : public SwSubTarget {
public:
    using SwSubTarget::SwSubTarget;
    void BeginLayer(const LayerParameters& parameters) override;
    void InitLayer(const std::shared_ptr<BitmapBase>& parent) override;
    void InnerFillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<SwColorSource>& source,
                           const Matrix& m) override;
    std::shared_ptr<SwPipeLine> PrepareFill(const std::shared_ptr<Geometry>& geometry,
                                            const std::shared_ptr<SwColorSource>& source, const Matrix& m) override;
    bool PlainSolidFill(const Brush& brush, uint32_t& pixel, Rect<int>& clip) override;
};

// One open transparency group: colour, initial backdrop, shape and alpha
// bitmaps of the layer's size.
class SwLayerSubTarget : public SwSubTarget {
public:
    SwLayerSubTarget(const Rect<int>& rect, const LayerParameters& parameters, const Matrix& matrix, float dpiX,
                     float dpiY);
    void BeginLayer(const LayerParameters& parameters) override;
    void Clear(const Color& color) override;
    std::shared_ptr<BitmapBase> GetResult(const Rect<int>& area) override;
    // The pixels with shape: any other leaves the backdrop as it was.
    Rect<int> ShapedArea() const override;
    std::shared_ptr<BitmapBase> GetShape() const override { return shape; }
    void InitLayer(const std::shared_ptr<BitmapBase>& parent) override;
    void InnerFillGeometry(const std::shared_ptr<Geometry>& geometry, const std::shared_ptr<SwColorSource>& source,
                           const Matrix& m) override;
    std::shared_ptr<SwPipeLine> PrepareFill(const std::shared_ptr<Geometry>& geometry,
                                            const std::shared_ptr<SwColorSource>& source, const Matrix& m) override;
    float GetOpacity() const override { return opacity; }

    Rect<int> ComputeRect(const Size<int>& size) const;
    const std::shared_ptr<BitmapBase>& GetBackdrop() const { return backdrop; }
    const std::shared_ptr<BitmapBase>& GetAlpha() const { return alpha; }

private:
    float opacity;
    std::shared_ptr<BitmapBase> backdrop;
    std::shared_ptr<BitmapBase> alpha;
    std::shared_ptr<BitmapBase> shape;
};

}  // namespace Graphics
