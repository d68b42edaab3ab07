// The content traversal: which elements are drawn, the target state around
// each, forms with their matrices, boxes and transparency groups.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Calls.h"
#include "Nesting.h"
#include "pdview/PageRender.h"

namespace pdview {

namespace {

SL::Matrix TargetCTM(const Ptr<GRenderTarget>& target) {
  SLMatrix ctm = SL::Matrix();
  if (target->GetCTM(&ctm) != PDResultOK) return SL::Matrix();
  return ctm;
}

SL::RectF BoundsAsFloats(const SLRectI& r) {
  return SL::RectF(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                   static_cast<float>(r.bottom));
}

bool HasArea(const SL::RectF& r) { return r.Right() - r.Left() > 0 && r.Top() - r.Bottom() > 0; }

// The paint operation is a set of bits: any with the stroke bit strokes.
bool PaintOpStrokes(uint8_t op) { return (op & kPaintStroke) != 0; }

// A path's box holds half its own width at most: not a miter, a square
// cap's corner, a width a form inherits from its Do, nor a hairline's pixel.
// A part of the page only that ink reaches would skip the path. The reach
// is half the width in the path's own space, out to the miter limit for
// miter joins and to the corner of a square cap; through the path's matrix
// and the target's, a circle of that radius spans sqrt(a^2 + c^2) across and
// sqrt(b^2 + d^2) up. Any stroke, a hairline too, reaches a device pixel.
SL::RectF WithStrokeReach(const SL::RectF& device, const LineState& line, const SL::Matrix& toDevice) {
  constexpr float kHairlinePixels = 1.0f;
  constexpr int32_t kMiterJoin = 0;
  constexpr int32_t kSquareCap = 2;
  float k = 1.0f;
  if (line.params.lineJoin == kMiterJoin) k = std::max(k, line.params.miterLimit);
  if (line.params.lineCap == kSquareCap) k = std::max(k, std::sqrt(2.0f));
  const float reach = std::fabs(line.width) / 2 * k;
  float dx = reach * std::hypot(toDevice.a, toDevice.c);
  float dy = reach * std::hypot(toDevice.b, toDevice.d);
  if (!std::isfinite(dx) || !std::isfinite(dy)) return device;
  dx = std::max(dx, kHairlinePixels);
  dy = std::max(dy, kHairlinePixels);
  SL::RectF grown = device;
  grown.Inflate(dx, dy);
  return grown;
}

// Whole pixels around a device rectangle; NaN and huge values are kept
// inside what a 32-bit rectangle holds.
int32_t ToPixel(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -1.0e9, 1.0e9));
}

SLRectI PixelArea(const SL::RectF& r) {
  return SLRectI{ToPixel(std::floor(r.Left())), ToPixel(std::floor(r.Bottom())), ToPixel(std::ceil(r.Right())),
                 ToPixel(std::ceil(r.Top()))};
}

// A form's box on a transform that keeps the axes covers every pixel it
// reaches into, whole: other renderers clip to the box's edges rounded out
// to the pixel grid, where an anti-aliased edge, or one snapped to the
// box's own width, would leave a pale or a missing row along a thin form or
// group. Edges within this much of a pixel's border count as on it, so that
// float error in the transform adds no row. Inside a soft mask the same
// renderers leave out most of a pixel the box reaches only part-way into
// (the soft edges of drop shadows end there): the box is kept as it is.
constexpr double kPixelEdgeSlack = 1.0 / 512;

bool KeepsAxes(const SL::Matrix& m) { return (m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0); }

// The box's pixels in device space, or false where the transform turns the
// box off the axes or the box reaches no whole pixel.
bool BoxPixels(const SL::Matrix& ctm, const SL::RectF& box, SLRectF* pixels) {
  if (!KeepsAxes(ctm)) return false;
  double xs[2], ys[2];
  const float corners[2][2] = {{box.Left(), box.Bottom()}, {box.Right(), box.Top()}};
  for (int k = 0; k < 2; ++k) {
    const double x = corners[k][0], y = corners[k][1];
    xs[k] = double(ctm.a) * x + double(ctm.c) * y + double(ctm.h);
    ys[k] = double(ctm.b) * x + double(ctm.d) * y + double(ctm.v);
  }
  const double left = std::floor(std::min(xs[0], xs[1]) + kPixelEdgeSlack);
  const double right = std::ceil(std::max(xs[0], xs[1]) - kPixelEdgeSlack);
  const double top = std::floor(std::min(ys[0], ys[1]) + kPixelEdgeSlack);
  const double bottom = std::ceil(std::max(ys[0], ys[1]) - kPixelEdgeSlack);
  // Beyond this a float holds no fraction of a pixel: the box stays as it is.
  constexpr double kLargestSnapped = 1 << 23;
  const bool usable = right > left && bottom > top && std::fabs(left) < kLargestSnapped &&
                      std::fabs(right) < kLargestSnapped && std::fabs(top) < kLargestSnapped &&
                      std::fabs(bottom) < kLargestSnapped;
  if (!usable) return false;
  *pixels = SLRectF{float(left), float(top), float(right), float(bottom)};
  return true;
}

// Clips to the form's box, on whole pixels where it lies on the grid and
// `onPixels` allows it.
void ClipToBox(const Ptr<GRenderTarget>& target, const SL::RectF& box, bool onPixels) {
  const SLMatrix ctm = TargetCTM(target);
  SLRectF pixels;
  if (!onPixels || !BoxPixels(ctm, box, &pixels)) {
    const SLRectF user = box;
    target->ClipRect(&user);
    return;
  }
  const SLMatrix device = SL::Matrix();
  target->SetCTM(&device);
  target->ClipRect(&pixels);
  target->SetCTM(&ctm);
}

// A layer bounded by the form's box, on whole pixels like the clip; the
// transform in force is the same inside it.
class BoxLayer {
 public:
  BoxLayer(const Ptr<GRenderTarget>& target, const SL::RectF& box, bool onPixels, float opacity, bool isolated,
           bool knockout)
      : target_(target) {
    const SLMatrix ctm = TargetCTM(target);
    GLayerParams params{box, opacity, isolated, knockout};
    onPixels = onPixels && BoxPixels(ctm, box, &params.bounds);
    if (onPixels) {
      const SLMatrix device = SL::Matrix();
      target_->SetCTM(&device);
    }
    layer_.emplace(target_, params);
    if (onPixels) target_->SetCTM(&ctm);
  }

 private:
  Ptr<GRenderTarget> target_;
  std::optional<LayerScope> layer_;
};

bool OptionalContentVisible(const DrawContext& context, const ElementW& element) {
  if (!context.OCConfig()) return true;
  uint8_t visible = 1;
  if (ZUVI_TRY_READ(PDOCConfigIsElementVisible, context.OCConfig().get(), element.get(), &visible) != PDResultOK)
    return true;
  return visible != 0;
}

}  // namespace

NestingScope::NestingScope(NestingState& state) : state_(state) { ++state_.depth; }
NestingScope::~NestingScope() { --state_.depth; }
bool NestingScope::TooDeep() const { return state_.depth > kMaxContentNesting; }

namespace ContentView {
void Draw(DrawContext& context, const ContentW& content, ImagesCache* cache, const RenderMonitor* monitor) {
  _DrawContent(context, content, cache, monitor);
}
}  // namespace ContentView

void _DrawContent(DrawContext& context, const ContentW& content, ImagesCache* cache, const RenderMonitor* monitor) {
  const NestingScope nesting(context.Nesting());
  if (nesting.TooDeep()) return;
  int32_t count = 0;
  if (ZUVI_TRY_READ(PDEContentGetNumElements, content.get(), &count) != PDResultOK) count = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (IsCancelled(monitor)) return;
    _PDEElementRec* raw = nullptr;
    if (ZUVI_TRY_READ(PDEContentGetElement, content.get(), k, &raw) != PDResultOK || !raw) continue;
    const ElementW element(raw, true);
    _DrawElement(context, element, cache, monitor);
  }
}

void _DrawElement(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor) {
  int32_t type = kElementOther;
  if (ZUVI_TRY_READ(PDEElementGetType, element.get(), &type) != PDResultOK) return;
  switch (type) {
    case kElementContainer: {
      if (!OptionalContentVisible(context, element)) return;
      _PDEContentRec* raw = nullptr;
      if (ZUVI_TRY_READ(PDEContainerGetContent, element.get(), &raw) != PDResultOK || !raw) return;
      const ContentW content(raw, true);
      _DrawContent(context, content, cache, monitor);
      return;
    }
    case kElementPath:
    case kElementInlineImage:
    case kElementShading:
      _DrawGraphic(context, element, cache, monitor);
      return;
    case kElementText:
      TextView::Draw(context, element, cache, monitor);
      return;
    case kElementXObject:
      if (OptionalContentVisible(context, element)) _DrawGraphic(context, element, cache, monitor);
      return;
    default:
      return;
  }
}

void _DrawGraphic(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor) {
  SL::RectF visible = BoundsAsFloats(context.Bounds());
  const SL::Matrix ctm = TargetCTM(context.Target());
  _PDEClipRec* rawClip = nullptr;
  if (ZUVI_TRY_READ(PDEElementGetClip, element.get(), &rawClip) != PDResultOK) rawClip = nullptr;
  const ClipW clip(rawClip, true);
  if (clip) visible = SL::RectF::Intersect(visible, DrawUtils::ClipDeviceBound(clip, ctm));
  SL::RectF device = ctm.MapRect(DrawUtils::GetElementBound(element));
  int32_t type = kElementOther;
  ZUVI_TRY_READ(PDEElementGetType, element.get(), &type);
  _PDEGStateRec* rawState = nullptr;
  if (ZUVI_TRY_READ(PDEElementGetGState, element.get(), &rawState) != PDResultOK) rawState = nullptr;
  const GStateW gstate(rawState, true);
  SLMatrix matrix = SL::Matrix();
  if (ZUVI_TRY_READ(PDEElementGetMatrix, element.get(), &matrix) != PDResultOK) matrix = SL::Matrix();
  if (type == kElementPath) {
    uint8_t op = 0;
    if (ZUVI_TRY_READ(PDEPathGetPaintOp, element.get(), &op) != PDResultOK) op = 0;
    if (PaintOpStrokes(op)) device = WithStrokeReach(device, context.ResolveLine(gstate), SL::Matrix(matrix) * ctm);
  }
  const bool deviceHasArea = HasArea(device);
  if (deviceHasArea && !device.HasIntersection(visible)) return;
  if (IsCancelled(monitor)) return;

  AutoTargetState state(context.Target());
  const SL::RectF area = deviceHasArea ? SL::RectF::Intersect(visible, device) : visible;
  DrawContext child(context);
  child.SetBounds(PixelArea(area));
  child.SetClip(clip);
  child.SetGState(gstate);
  child.Target()->ConcatCTM(&matrix);
  if (IsCancelled(monitor)) return;

  switch (type) {
    case kElementPath: PathView::Draw(child, element, cache, monitor); break;
    case kElementInlineImage: InlineImageView::Draw(child, element, cache, monitor); break;
    case kElementXObject: XObjectView::Draw(child, element, cache, monitor); break;
    case kElementShading: ShadingView::Draw(child, element, cache, monitor); break;
    default: break;
  }
  NotifyUpdated(monitor);
}

namespace XObjectView {
void Draw(DrawContext& context, const ElementW& element, ImagesCache* cache, const RenderMonitor* monitor) {
  _PDEXObjectRec* raw = nullptr;
  if (ZUVI_TRY_READ(PDEXObjectElementGetXObject, element.get(), &raw) != PDResultOK) raw = nullptr;
  const XObjectW xobject(raw, true);
  if (IsCancelled(monitor) || !xobject) return;
  _PDEGStateRec* rawState = nullptr;
  if (ZUVI_TRY_READ(PDEElementGetGState, element.get(), &rawState) != PDResultOK) rawState = nullptr;
  const GStateW gstate(rawState, true);
  int32_t type = -1;
  if (ZUVI_TRY_READ(PDEXObjectGetType, xobject.get(), &type) != PDResultOK) return;
  if (type == kXObjectForm)
    FormXObjectView::Draw(context, xobject, gstate, cache, monitor);
  else if (type == kXObjectImage)
    ImageXObjectView::Draw(context, xobject, gstate, cache, monitor);
}
}  // namespace XObjectView

namespace FormXObjectView {

namespace {
void DrawForm(DrawContext& context, const XObjectW& xobject, float opacity, const GStateW& caller,
              ImagesCache* cache, const RenderMonitor* monitor);
}

// A form placed by Do paints and strokes what its content leaves unset in
// the colours, line state and opacities in force at the Do (a form with a
// group of its own is drawn as one at the fill opacity); blend mode and
// soft mask are already on the target.
void Draw(DrawContext& context, const XObjectW& xobject, const GStateW& gstate, ImagesCache* cache,
          const RenderMonitor* monitor) {
  DrawForm(context, xobject, context.ResolveAlpha(gstate, false), gstate, cache, monitor);
}

void Draw(DrawContext& context, const XObjectW& xobject, float opacity, ImagesCache* cache,
          const RenderMonitor* monitor) {
  DrawForm(context, xobject, opacity, GStateW(), cache, monitor);
}

namespace {

void DrawForm(DrawContext& context, const XObjectW& xobject, float opacity, const GStateW& caller,
              ImagesCache* cache, const RenderMonitor* monitor) {
  if (!xobject) return;
  if (context.OCConfig()) {
    _PDOCMDRec* rawMembership = nullptr;
    if (ZUVI_TRY_READ(PDEFormXObjectGetOCMD, xobject.get(), &rawMembership) != PDResultOK) rawMembership = nullptr;
    const OCMDW membership(rawMembership, true);
    if (membership) {
      uint8_t visible = 1;
      if (ZUVI_TRY_DOC(PDOCMDIsVisible, membership.get(), context.OCConfig().get(), &visible) != PDResultOK) visible = 1;
      if (!visible) return;
    }
  }
  // A form that is already being drawn further up would draw itself again
  // without end: it is left out where it recurs.
  NestingState& nesting = context.Nesting();
  for (_PDEXObjectRec* open : nesting.forms)
    if (open == xobject.get() || ZUVI_TRY_READ(PDEXObjectCompare, open, xobject.get()) == 0) return;
  const FormScope formScope(nesting, xobject.get());

  _PDEContentRec* rawContent = nullptr;
  if (ZUVI_TRY_READ(PDEFormXObjectGetContent, xobject.get(), &rawContent) != PDResultOK) rawContent = nullptr;
  const ContentW content(rawContent, true);
  // A form with nothing in it paints no pixel, whatever its group or
  // opacity: no layer is opened for it. The appearances made for links
  // without a border are such forms, one on every link of a book.
  int32_t elements = 0;
  if (!content || ZUVI_TRY_READ(PDEContentGetNumElements, content.get(), &elements) != PDResultOK || elements <= 0)
    return;

  AutoTargetState state(context.Target());
  SLMatrix matrix = SL::Matrix();
  if (ZUVI_TRY_READ(PDEFormXObjectGetMatrix, xobject.get(), &matrix) != PDResultOK) matrix = SL::Matrix();
  context.Target()->ConcatCTM(&matrix);
  SLRectF rawBox{0, 0, 0, 0};
  if (ZUVI_TRY_READ(PDEFormXObjectGetBBox, xobject.get(), &rawBox) != PDResultOK) rawBox = SLRectF{0, 0, 0, 0};
  const SL::RectF box(rawBox);
  if (!HasArea(box)) return;
  const bool onPixels = nesting.maskDepth == 0;
  const SL::RectF device = TargetCTM(context.Target()).MapRect(box);
  const SLRectI pixels = PixelArea(device);
  const SLRectI& outer = context.Bounds();
  const SLRectI bounds{std::max(pixels.left, outer.left), std::max(pixels.top, outer.top),
                       std::min(pixels.right, outer.right), std::min(pixels.bottom, outer.bottom)};
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return;
  DrawContext inner(context.Service(), context.Target(), context.OCConfig(), &bounds);
  inner.ShareNestingWith(context);
  if (caller) {
    inner.SetInheritedPaints(context.ResolvePaint(caller, false), context.ResolvePaint(caller, true));
    inner.SetInheritedLine(context.ResolveLine(caller));
  }
  if (IsCancelled(monitor)) return;

  using GroupOut = calls::OutArg<PDEFormXObjectGetXGroup_Proc, 1>::type;
  GroupOut rawGroup = nullptr;
  if (ZUVI_TRY_READ(PDEFormXObjectGetXGroup, xobject.get(), &rawGroup) != PDResultOK) rawGroup = nullptr;
  const XGroupW group(reinterpret_cast<_PDEXGroupRec*>(rawGroup), true);
  // Forms at or below this opacity without a group of their own and without
  // a Do (annotation appearances) still draw through a layer; above it they
  // draw opaque, clipped to their box.
  constexpr float kOpaqueFormLimit = 0.92f;
  if (group) {
    uint8_t flags = 0;
    if (ZUVI_TRY_READ(PDEXGroupGetFlags, group.get(), &flags) != PDResultOK) flags = 0;
    const BoxLayer layer(context.Target(), box, onPixels, opacity, (flags & 1) != 0, (flags & 2) != 0);
    _DrawContent(inner, content, cache, monitor);
  } else if (caller) {
    // Drawn as if its content stood at the Do: each paint at its own
    // opacity or the Do's.
    inner.SetInheritedAlphas(opacity, context.ResolveAlpha(caller, true));
    inner.SetOwnNormalBlends(true);
    ClipToBox(context.Target(), box, onPixels);
    _DrawContent(inner, content, cache, monitor);
  } else if (opacity <= kOpaqueFormLimit) {
    const BoxLayer layer(context.Target(), box, onPixels, opacity, false, false);
    _DrawContent(inner, content, cache, monitor);
  } else {
    ClipToBox(context.Target(), box, onPixels);
    _DrawContent(inner, content, cache, monitor);
  }
}

}  // namespace

}  // namespace FormXObjectView

namespace PathView {
void Draw(DrawContext& context, const ElementW& element, ImagesCache*, const RenderMonitor* monitor) {
  const Ptr<GGeometry> geometry = DrawUtils::CreateGeometryFromPath(context.Service(), element);
  if (IsCancelled(monitor) || !geometry) return;
  bool empty = true;
  geometry->IsEmpty(&empty);
  if (empty) return;
  _PDEGStateRec* rawState = nullptr;
  if (ZUVI_TRY_READ(PDEElementGetGState, element.get(), &rawState) != PDResultOK) rawState = nullptr;
  const GStateW gstate(rawState, true);
  uint8_t op = 0;
  if (ZUVI_TRY_READ(PDEPathGetPaintOp, element.get(), &op) != PDResultOK) op = 0;
  switch (op) {
    case 1: context.StrokeGeometry(geometry, gstate); break;
    case 2:
    case 4: context.FillGeometry(geometry, gstate); break;
    case 3:
    case 5: context.FillAndStrokeGeometry(geometry, gstate); break;
    default: break;
  }
}
}  // namespace PathView

}  // namespace pdview
