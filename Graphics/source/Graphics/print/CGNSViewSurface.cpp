/*
 * Gives a view's frame to the renderer as a surface with whole-number bounds and passes drawing
 * modes on to the vector context current on this thread. The constructor reads the frame once, so
 * a later change of the view does not reach the bounds. The context is taken at construction or,
 * if there was none, by GetContext. The mode methods use only the context already held and do not
 * look one up.
 */
#include <Graphics/CGNSViewSurface.h>

#include <cmath>

namespace Graphics {

namespace {

// The limit keeps the cast within the range of int. Fractions are cut towards zero: 10.9 gives 10
// and -10.9 gives -10.
int TruncatedCoordinate(float v) {
    // A frame from outside may hold anything; what is not a number or is
    // out of range counts as 0.
    if (!std::isfinite(v) || std::fabs(v) > 1e9f)
        return 0;
    return static_cast<int>(std::trunc(v));
}

}  // namespace

CGNSViewSurface::CGNSViewSurface(SwView* view) : view(view), context(GetCurrentVectorContext()) {
    if (view) {
        float x = 0, y = 0, width = 0, height = 0;
        // Each edge is truncated after the sum, not the extent by itself: x 0.6 with width 10.6
        // gives edges 0 and 11.
        view->GetFrame(&x, &y, &width, &height);
        bounds = Rect<int>(TruncatedCoordinate(x), TruncatedCoordinate(y), TruncatedCoordinate(x + width),
                           TruncatedCoordinate(y + height));
        // A negative extent is an empty page.
        if (bounds.right < bounds.left)
            bounds.right = bounds.left;
        if (bounds.bottom < bounds.top)
            bounds.bottom = bounds.top;
    }
}

// Once found, a context is kept, even if another becomes current on the thread later.
VectorContext* CGNSViewSurface::GetContext() {
    if (!context)
        context = GetCurrentVectorContext();
    return context;
}

// On false, *out is left unwritten, so callers must test the result before using it.
bool CGNSViewSurface::ToVectorBlendMode(BlendMode::Enum mode, VectorBlendMode::Enum* out) {
    switch (mode) {
    case BlendMode::Normal: *out = VectorBlendMode::Normal; return true;
    case BlendMode::Multiply: *out = VectorBlendMode::Multiply; return true;
    case BlendMode::Screen: *out = VectorBlendMode::Screen; return true;
    case BlendMode::Overlay: *out = VectorBlendMode::Overlay; return true;
    case BlendMode::Darken: *out = VectorBlendMode::Darken; return true;
    case BlendMode::Lighten: *out = VectorBlendMode::Lighten; return true;
    case BlendMode::ColorBurn: *out = VectorBlendMode::ColorBurn; return true;
    case BlendMode::ColorDodge: *out = VectorBlendMode::ColorDodge; return true;
    case BlendMode::HardLight: *out = VectorBlendMode::HardLight; return true;
    case BlendMode::SoftLight: *out = VectorBlendMode::SoftLight; return true;
    case BlendMode::Difference: *out = VectorBlendMode::Difference; return true;
    case BlendMode::Exclusion: *out = VectorBlendMode::Exclusion; return true;
    case BlendMode::Hue: *out = VectorBlendMode::Hue; return true;
    case BlendMode::Saturation: *out = VectorBlendMode::Saturation; return true;
    case BlendMode::Color: *out = VectorBlendMode::Color; return true;
    case BlendMode::Luminosity: *out = VectorBlendMode::Luminosity; return true;
    }
    return false;
}

// The mode is remembered even when there is no context or no platform counterpart; in those cases
// the context keeps its former mode.
void CGNSViewSurface::SetBlendMode(BlendMode::Enum mode) {
    blendMode = mode;
    VectorBlendMode::Enum platform;
    if (context && ToVectorBlendMode(mode, &platform))
        context->SetBlendMode(platform);
}

void CGNSViewSurface::SetInterpolationMode(InterpolationMode::Enum mode) {
    if (!context)
        return;
    switch (mode) {
    case InterpolationMode::Nearest: context->SetInterpolationQuality(VectorInterpolation::Default); break;
    case InterpolationMode::Linear: context->SetInterpolationQuality(VectorInterpolation::Medium); break;
    case InterpolationMode::HighQuality: context->SetInterpolationQuality(VectorInterpolation::High); break;
    }
}

// Inverse of the mapping in SetInterpolationMode; a quality that mapping does not produce reads as
// Nearest.
InterpolationMode::Enum CGNSViewSurface::GetInterpolationMode() const {
    if (!context)
        return InterpolationMode::Nearest;
    switch (context->GetInterpolationQuality()) {
    case VectorInterpolation::High: return InterpolationMode::HighQuality;
    case VectorInterpolation::Medium: return InterpolationMode::Linear;
    default: return InterpolationMode::Nearest;
    }
}

}  // namespace Graphics
