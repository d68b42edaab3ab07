/*
 * Appends an entry to one list for each drawing or state call, so that a test can compare names,
 * order and arguments afterwards. Beside the list runs a stack of transform and interpolation
 * quality, pushed by saves and layers and popped by their ends, and one flag for an empty path.
 * Calls that carry an image, stops or corners record their numbers first and then attach the rest
 * to the entry just added. Nothing is painted, and reads such as GetCTM leave no entry.
 */
#include "RecordingVectorContext.h"

using namespace Graphics;

namespace PrintTest {

void RecordingVectorContext::Record(const std::string& name, std::vector<float> args) {
    // The image, stops and corners start empty; a caller that has one fills it in through
    // calls.back() straight after, before anything else is pushed.
    calls.push_back(Call{name, std::move(args), {}, {}, {}});
}

void RecordingVectorContext::SaveGState() {
    Record("SaveGState");
    states.push_back(states.back());
}

void RecordingVectorContext::RestoreGState() {
    Record("RestoreGState");
    // The bottom state stays even when restores outnumber saves, because states.back() is read
    // without a check. The surplus restore still shows in the calls.
    if (states.size() > 1)
        states.pop_back();
}

void RecordingVectorContext::ConcatCTM(const Matrix& m) {
    Record("ConcatCTM", {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy});
    // First m, then the old transform: under the flip y' = 500 - y, a scale by 2 takes (0, 10) to
    // (0, 20) and then to (0, 480).
    states.back().ctm = m.Then(states.back().ctm);
}

void RecordingVectorContext::SetCTM(const Matrix& m) {
    Record("SetCTM", {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy});
    states.back().ctm = m;
}

void RecordingVectorContext::SetBlendMode(VectorBlendMode::Enum mode) { Record("SetBlendMode", {float(mode)}); }

void RecordingVectorContext::SetInterpolationQuality(VectorInterpolation::Enum quality) {
    Record("SetInterpolationQuality", {float(quality)});
    states.back().quality = quality;
}

void RecordingVectorContext::SetAlpha(float alpha) { Record("SetAlpha", {alpha}); }

void RecordingVectorContext::BeginTransparencyLayer(const VectorRect& r) {
    Record("BeginTransparencyLayer", {r.x, r.y, r.width, r.height});
    // A layer shares the stack with saves, so Depth() counts both, and transforms set inside the
    // layer are gone at its end.
    states.push_back(states.back());
}

void RecordingVectorContext::EndTransparencyLayer() {
    Record("EndTransparencyLayer");
    if (states.size() > 1)
        states.pop_back();
}

void RecordingVectorContext::SetRGBFillColor(float r, float g, float b, float a) {
    Record("SetRGBFillColor", {r, g, b, a});
}

void RecordingVectorContext::BeginPath() {
    Record("BeginPath");
    pathEmpty = true;
}

void RecordingVectorContext::MoveToPoint(float x, float y) {
    Record("MoveToPoint", {x, y});
    pathEmpty = false;
}

void RecordingVectorContext::AddLineToPoint(float x, float y) { Record("AddLineToPoint", {x, y}); }

void RecordingVectorContext::AddCurveToPoint(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    Record("AddCurveToPoint", {c1x, c1y, c2x, c2y, x, y});
}

void RecordingVectorContext::ClosePath() { Record("ClosePath"); }

void RecordingVectorContext::FillPath() {
    Record("FillPath");
    // A fill consumes the path, so IsPathEmpty() must answer true until the next MoveToPoint; the
    // clips below do the same.
    pathEmpty = true;
}

void RecordingVectorContext::EOFillPath() {
    Record("EOFillPath");
    pathEmpty = true;
}

void RecordingVectorContext::Clip() {
    Record("Clip");
    pathEmpty = true;
}

void RecordingVectorContext::EOClip() {
    Record("EOClip");
    pathEmpty = true;
}

void RecordingVectorContext::FillRect(const VectorRect& r) { Record("FillRect", {r.x, r.y, r.width, r.height}); }

void RecordingVectorContext::ClipToMask(const VectorRect& r, const std::shared_ptr<const VectorImage>& mask) {
    Record("ClipToMask", {r.x, r.y, r.width, r.height});
    calls.back().image = mask;
}

void RecordingVectorContext::DrawImage(const VectorRect& r, const std::shared_ptr<const VectorImage>& image) {
    Record("DrawImage", {r.x, r.y, r.width, r.height});
    calls.back().image = image;
}

void RecordingVectorContext::DrawLinearGradient(const std::vector<VectorGradientStop>& stops,
                                                const Point<float>& start, const Point<float>& end,
                                                uint32_t options) {
    Record("DrawLinearGradient", {start.x, start.y, end.x, end.y, float(options)});
    calls.back().stops = stops;
}

void RecordingVectorContext::DrawRadialGradient(const std::vector<VectorGradientStop>& stops,
                                                const Point<float>& startCentre, float startRadius,
                                                const Point<float>& endCentre, float endRadius, uint32_t options) {
    Record("DrawRadialGradient",
           {startCentre.x, startCentre.y, startRadius, endCentre.x, endCentre.y, endRadius, float(options)});
    calls.back().stops = stops;
}

void RecordingVectorContext::DrawTriangleMesh(const std::vector<VectorMeshVertex>& corners) {
    Record("DrawTriangleMesh");
    calls.back().corners = corners;
}

void RecordingVectorContext::Flush() { Record("Flush"); }

std::string RecordingVectorContext::Names() const {
    std::string names;
    for (const Call& call : calls)
        names += call.name + "\n";
    return names;
}

std::vector<Call> RecordingVectorContext::Of(const std::string& name) const {
    std::vector<Call> found;
    for (const Call& call : calls)
        if (call.name == name)
            found.push_back(call);
    return found;
}

}  // namespace PrintTest
