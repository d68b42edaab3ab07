#pragma once

#include <Graphics/VectorContext.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace Graphics {

// A vector context on cairo: PDF and PostScript pages of a size in points,
// or, for tests, an image of that many pixels. cairo has no clip to a
// mask, so masks are kept in the state and later drawing is painted
// through them. Under a singular or non-finite transform nothing is drawn,
// and cairo is never left in its error state by what it is asked.
class GRAPHICS_API CairoVectorContext : public VectorContext {
public:
    // Null when the surface cannot be made (an unwritable path, a size
    // that is not positive and finite).
    static std::unique_ptr<CairoVectorContext> CreatePdf(const std::string& path, double width, double height);
    static std::unique_ptr<CairoVectorContext> CreatePostScript(const std::string& path, double width,
                                                                double height);
    static std::unique_ptr<CairoVectorContext> CreateImage(int width, int height);
    ~CairoVectorContext() override;

    // Ends the page; drawing goes on on a new page of the same size.
    void ShowPage();
    // Writes out the document; false when cairo reports a failure.
    bool Finish();
    // cairo's status is an error.
    bool InErrorState() const;
    // An image context's premultiplied ARGB words, rows top-down.
    std::vector<uint32_t> ImagePixels();

    void SaveGState() override;
    void RestoreGState() override;
    Matrix GetCTM() const override { return states.back().ctm; }
    void ConcatCTM(const Matrix& m) override;
    void SetCTM(const Matrix& m) override;
    void SetBlendMode(VectorBlendMode::Enum mode) override;
    void SetInterpolationQuality(VectorInterpolation::Enum quality) override;
    VectorInterpolation::Enum GetInterpolationQuality() const override { return states.back().quality; }
    void SetAlpha(float alpha) override;
    void BeginTransparencyLayer(const VectorRect& rect) override;
    void EndTransparencyLayer() override;
    void SetRGBFillColor(float r, float g, float b, float a) override;
    void BeginPath() override;
    void MoveToPoint(float x, float y) override;
    void AddLineToPoint(float x, float y) override;
    void AddCurveToPoint(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void ClosePath() override;
    bool IsPathEmpty() const override { return path.empty(); }
    void FillPath() override;
    void EOFillPath() override;
    void Clip() override;
    void EOClip() override;
    void FillRect(const VectorRect& rect) override;
    // Glyphs become text in a font of the context's own whose glyphs are
    // the outlines given, with the characters attached: a PDF reader
    // extracts them, and the page looks as the outlines would.
    void ShowGlyphs(const std::vector<VectorGlyph>& glyphs) override;
    void ClipToMask(const VectorRect& rect, const std::shared_ptr<const VectorImage>& mask) override;
    void DrawImage(const VectorRect& rect, const std::shared_ptr<const VectorImage>& image) override;
    void DrawLinearGradient(const std::vector<VectorGradientStop>& stops, const Point<float>& start,
                            const Point<float>& end, uint32_t options) override;
    void DrawRadialGradient(const std::vector<VectorGradientStop>& stops, const Point<float>& startCentre,
                            float startRadius, const Point<float>& endCentre, float endRadius,
                            uint32_t options) override;
    void DrawTriangleMesh(const std::vector<VectorMeshVertex>& corners) override;
    void Flush() override;

private:
    // A PDF or PostScript surface of one page size; none for a size that is not finite and above 0.
    static std::unique_ptr<CairoVectorContext> FromPageSurface(cairo_surface_t* (*create)(const char*, double, double),
                                                               const std::string& path, double width, double height);
    CairoVectorContext(cairo_surface_t* surface, double width, double height);

    struct PathElement {
        enum Kind { Move, Line, Curve, Close } kind;
        double x[3], y[3];
    };
    struct State {
        Matrix ctm;
        float alpha = 1.0f;
        int op = 0;  // cairo_operator_t
        VectorInterpolation::Enum quality = VectorInterpolation::Default;
        float fill[4] = {0, 0, 0, 1};
        std::vector<std::shared_ptr<cairo_pattern_t>> masks;
        bool clippedOut = false;
    };

    // User space to cairo's device space (y down from the top).
    Matrix ToDevice() const;
    bool Drawable() const;
    void AddPoint(PathElement::Kind kind, int count, const float* xy);
    void ReplayPath();
    void FillCurrentPath(bool evenOdd);
    void ClipCurrentPath(bool evenOdd);
    // Runs the drawing (given the alpha to draw with) through the state's
    // masks, alpha and blend mode.
    template <typename Draw> void Composite(const Draw& draw);
    // Runs `show(red, green, blue, alpha)` so that its text is kept and
    // makes no marks.
    void ShowUnmarked(const std::function<void(double, double, double, double)>& show);
    // The pattern matrix for a source whose own space maps to user space
    // by `toUser`; false when that cannot be inverted.
    bool PatternMatrix(const Matrix& toUser, cairo_pattern_t* pattern) const;
    int Filter() const;
    // How far (in axis lengths) a one-sided extension has to reach.
    double ExtensionReach(const Point<float>& start, const Point<float>& end) const;

    // The outline font, made on the first glyphs; its glyph table lives as
    // long as the face, which the surface holds until it is finished.
    cairo_font_face_t* outlineFont = nullptr;
    cairo_surface_t* surface;
    cairo_t* cr;
    double width, height;
    std::vector<State> states;
    // The state depth at which each open layer began.
    std::vector<size_t> layers;
    std::vector<PathElement> path;
    bool pathInvalid = false;
};

}  // namespace Graphics
