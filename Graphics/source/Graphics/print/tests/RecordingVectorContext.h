// A vector context that records every call, for tests. It keeps the state
// a caller reads back: the transform, the interpolation quality and whether
// the path is empty.
#pragma once

#include <Graphics/VectorContext.h>

#include <string>
#include <vector>

namespace PrintTest {

// One recorded call. Arguments stand in parameter order, with enum values and option bits
// converted to float; what a call does not carry stays null or empty.
struct Call {
    std::string name;
    std::vector<float> args;
    // Shared with the caller, so the image can still be inspected after the target has let go of
    // it.
    std::shared_ptr<const Graphics::VectorImage> image;
    std::vector<Graphics::VectorGradientStop> stops;
    std::vector<Graphics::VectorMeshVertex> corners;
};

// ShowGlyphs is not overridden, so a run of glyphs goes through the base class and leaves no entry
// under that name.
class RecordingVectorContext : public Graphics::VectorContext {
public:
    void SaveGState() override;
    void RestoreGState() override;
    // The whole transform, including a flip that the render target hides from its own callers.
    Graphics::Matrix GetCTM() const override { return states.back().ctm; }
    void ConcatCTM(const Graphics::Matrix& m) override;
    void SetCTM(const Graphics::Matrix& m) override;
    void SetBlendMode(Graphics::VectorBlendMode::Enum mode) override;
    void SetInterpolationQuality(Graphics::VectorInterpolation::Enum quality) override;
    Graphics::VectorInterpolation::Enum GetInterpolationQuality() const override { return states.back().quality; }
    void SetAlpha(float alpha) override;
    void BeginTransparencyLayer(const Graphics::VectorRect& rect) override;
    void EndTransparencyLayer() override;
    void SetRGBFillColor(float r, float g, float b, float a) override;
    void BeginPath() override;
    void MoveToPoint(float x, float y) override;
    void AddLineToPoint(float x, float y) override;
    void AddCurveToPoint(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void ClosePath() override;
    bool IsPathEmpty() const override { return pathEmpty; }
    void FillPath() override;
    void EOFillPath() override;
    void Clip() override;
    void EOClip() override;
    void FillRect(const Graphics::VectorRect& rect) override;
    void ClipToMask(const Graphics::VectorRect& rect, const std::shared_ptr<const Graphics::VectorImage>& mask) override;
    void DrawImage(const Graphics::VectorRect& rect, const std::shared_ptr<const Graphics::VectorImage>& image) override;
    void DrawLinearGradient(const std::vector<Graphics::VectorGradientStop>& stops, const Graphics::Point<float>& start,
                            const Graphics::Point<float>& end, uint32_t options) override;
    void DrawRadialGradient(const std::vector<Graphics::VectorGradientStop>& stops,
                            const Graphics::Point<float>& startCentre, float startRadius,
                            const Graphics::Point<float>& endCentre, float endRadius, uint32_t options) override;
    void DrawTriangleMesh(const std::vector<Graphics::VectorMeshVertex>& corners) override;
    void Flush() override;

    // The names of the calls in order, one line each.
    std::string Names() const;
    // The calls of that name.
    std::vector<Call> Of(const std::string& name) const;
    // 1 when saves and layers have been balanced by their ends.
    size_t Depth() const { return states.size(); }

    // Public so that a test can clear it between steps; clearing leaves the state stack and the
    // path flag as they are.
    std::vector<Call> calls;

private:
    void Record(const std::string& name, std::vector<float> args = {});

    struct State {
        Graphics::Matrix ctm;
        Graphics::VectorInterpolation::Enum quality = Graphics::VectorInterpolation::Default;
    };
    // Starts with one default state and never becomes empty, since both places that pop check for
    // more than one. The reads of back() depend on that.
    std::vector<State> states{State{}};
    // Kept outside State, so saving and restoring do not bring back an earlier path.
    bool pathEmpty = true;
};

}  // namespace PrintTest
