/*
 * Presents a page-object transformer to the viewer as a selection: it answers hit tests and
 * bounds, fills the property panel, and paints the frame, handles and clip area. Init has to come
 * first, as it takes a share of the transformer and fetches the render service; until then bounds
 * and properties answer kFailed and drawing does nothing. Geometry is asked of the transformer on
 * each call, so a running drag shows without being copied here. Properties hold their own share of
 * the transformer and are given its Changed signal. Most calls report errors as codes, but
 * building the properties throws.
 */
#include "transformer_selection.h"

#include <cmath>

#include "tool_math.h"
#include "bl/AutoReg.h"
#include "bl/BLProperties.h"
#include "bl/TransformerPainter.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderTarget.h"
#include "pdview/PageRenderService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using insert::Ptr;
using namespace insert::tool;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kPropContext[] = L"PD Prop";
// Opaque white, the fill of the handles; their outline uses the frame colour from the settings.
constexpr unsigned kMarkerColour = 0xFFFFFFFFu;
constexpr float kOldFrameDash = 10.0f;
// What the tool takes from the Edit menu: Copy and Cut.
constexpr unsigned kTransformOperations = 1 | 4;
// A frame side this many scale-zone radii long on screen gets a middle handle.
constexpr float kMiddleHandleRadii = 3.0f;
// How closely the clip paths are flattened when they are intersected.
constexpr float kClipTolerance = 0.75f;
// What PDEXObjectGetType answers for a form, and the kind taken when it
// answers nothing.
constexpr int32_t kFormXObject = 0;
// Must differ from both the form and the image kind, so that an unanswered question ends as
// "Unknown".
constexpr int32_t kUnknownXObject = 3;

const uint32_t kTransformAtom = insert::AtomOf(BL::kTransformType);
const uint32_t kPropertiesAtom = insert::AtomOf("BLPropertiesContext");

std::wstring PropText(const wchar_t* english) { return localization::Translate(kPropContext, english); }

// Function and line come from the caller, so the exception points at the failed check and not at
// this helper. Being noreturn, it lets callers use a pointer right after their null check.
[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* function, uint32_t line) {
  throw ServiceObjectException(code, message, function, kSourceFile, line);
}

// Each getter holds a share of the transformer: it lives as long as any
// property made from it.
const BL::Transformer& Held(const BL::TransformerPtr& transformer, const char* function) {
  // The function name is the getter's, but the line is this one, so the name is what tells the
  // getters apart.
  if (!transformer) Fail(SOResult::kFailed, L"Not initialized", function, __LINE__);
  return *transformer;
}
// These getters read values that follow a running drag, so the panel shows the proposed matrix
// before it is committed.
float _PropGetPosX(const BL::TransformerPtr& t) { return Held(t, "_PropGetPosX").GetPosition_PropertyTest().x; }
float _PropGetPosY(const BL::TransformerPtr& t) { return Held(t, "_PropGetPosY").GetPosition_PropertyTest().y; }
float _PropGetRotation(const BL::TransformerPtr& t) { return Held(t, "_PropGetRotation").GetRotation_PropertyTest(); }
// Width and height are the matrix's scales. For an image, whose user space is the unit square,
// they equal its size: {200, 0, 0, 100, 50, 200} gives 200 and 100.
float _PropGetWidth(const BL::TransformerPtr& t) { return Held(t, "_PropGetWidth").GetScaling_PropertyTest().x; }
float _PropGetHeight(const BL::TransformerPtr& t) { return Held(t, "_PropGetHeight").GetScaling_PropertyTest().y; }
// The value is in radians and is committed at once as an undo step of its own.
void _PropSetRotation(const BL::TransformerPtr& t, float value) {
  if (!t) Fail(SOResult::kFailed, L"Not initialized", "_PropSetRotation", __LINE__);
  t->SetRotation(value);
}

// The element type was read when the property was made, but the kind of an XObject is asked again
// on each read. Inline images and image XObjects both read "Image".
std::wstring _PropGetPageElemType(const insert::ElementRef& element, int32_t type) {
  switch (type) {
    case PDEElementPath:
      return PropText(L"Path");
    case PDEElementText:
      return PropText(L"Text");
    case PDEElementInlineImage:
      return PropText(L"Image");
    case PDEElementShading:
      return PropText(L"Shading");
    case PDEElementXObject: {
      _PDEXObjectRec* raw = nullptr;
      int32_t kind = kUnknownXObject;
      if (ZUVI_READ(PDEXObjectElementGetXObject)(element.get(), &raw) == 0 && raw) {
        const insert::XObjectRef xobject(raw, true);
        // Set back on failure, because the call may have written to kind before it failed.
        if (ZUVI_READ(PDEXObjectGetType)(xobject.get(), &kind) != 0) kind = kUnknownXObject;
      }
      if (kind == kFormXObject) return PropText(L"Container");
      if (kind == insert::kImageXObject) return PropText(L"Image");
      return PropText(L"Unknown");
    }
    default:
      return PropText(L"Unknown");
  }
}

// The result code of CreateGroup is not looked at; a missing group is what signals failure, and it
// throws instead of returning an empty pointer for callers to check.
Ptr<BLPropertiesGroup> NewGroup(const Ptr<BLPropertiesContext>& context, const wchar_t* english,
                                const char* function) {
  BLPropertiesGroup* raw = nullptr;
  context->CreateGroup(PropText(english).c_str(), &raw);
  auto group = Ptr<BLPropertiesGroup>::Attach(raw);
  if (!group) Fail(SOResult::kFailed, L"Not initialized", function, __LINE__);
  return group;
}

}  // namespace

int32_t TransformerSelection::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = kTransformAtom;
  return SOResult::kOk;
}

// Expects data to point at a BL::TransformerPtr and copies it, so the caller's own pointer may go
// away afterwards.
int32_t TransformerSelection::Init(BLDocument*, void* data) {
  if (!data) return SOResult::kInvalidArgument;
  auto transformer = *static_cast<const BL::TransformerPtr*>(data);
  if (!transformer) return SOResult::kInvalidArgument;
  // Stored before the render service is looked up. If that is missing, Init answers kFailed, yet
  // hit tests and bounds work while both drawing calls do nothing.
  transformer_ = std::move(transformer);
  render_ = SP::GetServiceAs<RenderService>("RenderService");
  return render_ ? SOResult::kOk : SOResult::kFailed;
}

// Hands out the address of the member, in the form Init takes, and adds no share. It is valid only
// while this selection lives, and before Init it points at an empty pointer.
int32_t TransformerSelection::GetSelectionData(void** out) {
  if (!out) return SOResult::kFailed;
  *out = &transformer_;
  return SOResult::kOk;
}

// Another page or a missing transformer is a miss, not an error. The test order matters: the
// pointer is checked before it is used.
int32_t TransformerSelection::HitTest(unsigned page, const SLPointF* point, bool* hit) {
  if (!point || !hit) return SOResult::kInvalidArgument;
  *hit = transformer_ && page == transformer_->GetPageIndex() && transformer_->HitTest(SL::PointF(*point));
  return SOResult::kOk;
}

int32_t TransformerSelection::GetDestination(unsigned* page, SLRectF* rect) {
  if (!page || !rect) return SOResult::kInvalidArgument;
  if (!transformer_) return SOResult::kFailed;
  *page = transformer_->GetPageIndex();
  *rect = transformer_->GetBBox();
  return SOResult::kOk;
}

// Must agree with GetQuadPoints, which writes exactly one quad into the caller's array.
int32_t TransformerSelection::GetNumQuads(unsigned long* count) {
  if (!count) return SOResult::kInvalidArgument;
  *count = 1;
  return SOResult::kOk;
}

int32_t TransformerSelection::GetQuadPoints(SLQuad* quads) {
  if (!quads) return SOResult::kInvalidArgument;
  if (!transformer_) return SOResult::kFailed;
  *quads = transformer_->GetBounds();
  return SOResult::kOk;
}

int32_t TransformerSelection::GetProperties(BLPropertiesContext** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!transformer_) return SOResult::kFailed;
  // Dropped before the rebuild, so if CreateProperties throws, no context from an earlier call
  // stays behind.
  properties_.reset();
  // Built anew on each call. The caller receives a reference of its own through a detached copy,
  // while the member keeps another.
  properties_ = CreateProperties(transformer_->GetElement());
  *out = Ptr<BLPropertiesContext>(properties_).Detach();
  return SOResult::kOk;
}

// Throws rather than returning an empty context. A failed type query passes its own code on, with
// a translated message.
Ptr<BLPropertiesContext> TransformerSelection::CreateProperties(const insert::ElementRef& element) {
  if (!element) Fail(SOResult::kInvalidArgument, L"Bad param", "CreateProperties", __LINE__);
  const auto context = Ptr<BLPropertiesContext>(static_cast<BLPropertiesContext*>(SP::GetService(kPropertiesAtom).get()));
  if (!context) Fail(SOResult::kFailed, L"Not initialized", "CreateProperties", __LINE__);
  int32_t type = PDEElementOther;
  if (const int32_t code = ZUVI_READ(PDEElementGetType)(element.get(), &type))
    Fail(code, PropText(L"Fail to get PD element type selected by transformer.").c_str(), "CreateProperties",
         __LINE__);
  // The groups are added in this order: the type first, then the measurements.
  CreatePageElemTypeGroup(context, element, type);
  CreateInformationGroup(element, context);
  return context;
}

void TransformerSelection::CreatePageElemTypeGroup(const Ptr<BLPropertiesContext>& context,
                                                   const insert::ElementRef& element, int32_t type) {
  const auto group = NewGroup(context, L"Type", "CreatePageElemTypeGroup");
  group->AddProperty(CreatePageElemTypeProp(element, type).get());
  context->AddGroup(group.get());
}

// The element is not used: these values come from the transformer, which also knows the state of a
// running drag.
void TransformerSelection::CreateInformationGroup(const insert::ElementRef&, const Ptr<BLPropertiesContext>& context) {
  const auto group = NewGroup(context, L"Information", "CreateInformationGroup");
  group->AddProperty(CreatePosXProp().get());
  group->AddProperty(CreatePosYProp().get());
  group->AddProperty(CreateRotationProp().get());
  group->AddProperty(CreateWidthProp().get());
  group->AddProperty(CreateHeightProp().get());
  context->AddGroup(group.get());
}

// No change signal is passed, as the type stays fixed for the property's life. The lambda holds
// the element, so the name can still be read after this selection is gone.
Ptr<BLProperty> TransformerSelection::CreatePageElemTypeProp(const insert::ElementRef& element, int32_t type) {
  return BLPropertyImpl<std::wstring>::CreateReadonly(PropText(L"PDF Page Element"), nullptr,
                                                      [element, type] { return _PropGetPageElemType(element, type); });
}

// The lambda captures a share of the transformer, not this, so the property may outlive the
// selection. That share also keeps alive the signal whose address is passed. The properties below
// follow the same pattern.
Ptr<BLProperty> TransformerSelection::CreatePosXProp() {
  const BL::TransformerPtr t = transformer_;
  return BLPropertyImpl<float>::CreateReadonly(PropText(L"X Position"), &transformer_->Changed(),
                                               [t] { return _PropGetPosX(t); });
}

Ptr<BLProperty> TransformerSelection::CreatePosYProp() {
  const BL::TransformerPtr t = transformer_;
  return BLPropertyImpl<float>::CreateReadonly(PropText(L"Y Position"), &transformer_->Changed(),
                                               [t] { return _PropGetPosY(t); });
}

// The only property here with a setter. Setting it fires Changed, the signal the other
// measurements were given too.
Ptr<BLProperty> TransformerSelection::CreateRotationProp() {
  const BL::TransformerPtr t = transformer_;
  return BLPropertyImpl<float>::CreateReadWrite(
      PropText(L"Rotation"), &transformer_->Changed(), [t] { return _PropGetRotation(t); },
      [t](float value) { _PropSetRotation(t, value); });
}

Ptr<BLProperty> TransformerSelection::CreateWidthProp() {
  const BL::TransformerPtr t = transformer_;
  return BLPropertyImpl<float>::CreateReadonly(PropText(L"Width"), &transformer_->Changed(),
                                               [t] { return _PropGetWidth(t); });
}

Ptr<BLProperty> TransformerSelection::CreateHeightProp() {
  const BL::TransformerPtr t = transformer_;
  return BLPropertyImpl<float>::CreateReadonly(PropText(L"Height"), &transformer_->Changed(),
                                               [t] { return _PropGetHeight(t); });
}

// Fills the area where the clip's path and text members overlap. Any failure on the way only
// leaves out a member or the whole fill, so the frame and handles are still drawn.
void TransformerSelection::DrawClip(const Ptr<GRenderTarget>& target) {
  const auto service = SP::GetServiceAs<PageRenderService>("PageRenderService");
  if (!service) return;
  _PDEClipRec* rawClip = nullptr;
  if (ZUVI_READ(PDEElementGetClip)(transformer_->GetElement().get(), &rawClip) != 0 || !rawClip) return;
  const insert::ClipRef clip(rawClip, true);
  int32_t count = 0;
  // If this call fails, count stays 0, the loop is skipped and nothing is filled.
  ZUVI_READ(PDEClipGetNumElements)(clip.get(), &count);
  Ptr<GGeometry> region;
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* rawMember = nullptr;
    if (ZUVI_READ(PDEClipGetElement)(clip.get(), i, &rawMember) != 0 || !rawMember) continue;
    const insert::ElementRef member(rawMember, true);
    int32_t type = PDEElementOther;
    if (ZUVI_READ(PDEElementGetType)(member.get(), &type) != 0) continue;
    GGeometry* rawGeometry = nullptr;
    if (type == PDEElementPath)
      service->ConvertPathToGeometry(member.get(), &rawGeometry);
    else if (type == PDEElementText)
      service->ConvertTextToGeometry(member.get(), &rawGeometry);
    else
      continue;
    const auto geometry = Ptr<GGeometry>::Attach(rawGeometry);
    if (!geometry) continue;
    // Each member's outline is in its own space, so its matrix goes along in both branches below.
    // The first usable member becomes the region and later ones cut it down: path A, an image,
    // then path B gives A, skips the image, and ends as A ∩ B.
    const SLMatrix m = insert::MatrixOf(member.get());
    GGeometry* rawNext = nullptr;
    if (!region)
      geometry->Transform(&m, &rawNext);
    else
      region->Combine(geometry.get(), &m, GCombineMode_Intersect, kClipTolerance, &rawNext);
    region = Ptr<GGeometry>::Attach(rawNext);
  }
  // Reached with no region when the clip holds no usable path or text, for instance only images.
  if (!region) return;
  const auto fill = Brush(*render_, __TypeSettingOptions::Instance()->LookAndFeel.ImageTransformerClippingColor.Value());
  target->FillGeometry(region.get(), fill.get());
}

// Paints from the bottom up: clip area, frames, then handles. A page other than the transformer's
// is a normal case and answers kOk.
int32_t TransformerSelection::Draw(GRenderTarget* rawTarget, unsigned page) {
  if (!rawTarget || !transformer_ || !render_ || page != transformer_->GetPageIndex()) return SOResult::kOk;
  // The Edit menu learns from this that Copy and Cut reach the tool; the
  // first paint is the first moment the view listens.
  if (!announced_) {
    // Set before the event fires, so a listener that causes another paint doesn't make it fire
    // again.
    announced_ = true;
    SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, kTransformOperations);
  }
  const Ptr<GRenderTarget> target(rawTarget);
  using Painter = BL::TransformerPainter;
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  DrawClip(target);
  const auto frame = Brush(*render_, look.ImageTransformerFrameColor.Value());
  const auto snap = Brush(*render_, look.SnapLinesColor.Value());
  const auto white = Brush(*render_, kMarkerColour);
  const bool operating = transformer_->IsPerformingOperation();
  SL::Quad q = transformer_->GetBounds();
  // During an operation the committed place stays visible as a dashed frame, and q then switches
  // to the proposed place, which everything below draws.
  if (operating) {
    GDashPattern dash{};
    dash.phase = 0.0f;
    dash.lengths[0] = kOldFrameDash;
    dash.count = 1;
    Painter::DrawFrame(render_, target, q, nullptr, frame, &dash);
    q = transformer_->GetOperationBounds();
    // The upright box around the proposed quad, drawn in the snap colour. It differs from the quad
    // once that is turned: a square of side 100 at 45 degrees gets a box of side 141.4.
    const SL::RectF b = insert::BoundsOf(q);
    const SL::Quad box(SL::PointF(b.Left(), b.Top()), SL::PointF(b.Right(), b.Top()), SL::PointF(b.Left(), b.Bottom()),
                       SL::PointF(b.Right(), b.Bottom()));
    Painter::DrawFrame(render_, target, box, nullptr, snap, nullptr);
    if (const auto info = transformer_->GetSnapInfo()) Painter::DrawSnapInfo(render_, target, info, snap);
  }
  Painter::DrawFrame(render_, target, q, nullptr, frame, nullptr);
  const float anchor = Radius(look.TransformerAnchorRadius.Value());
  if (!operating) {
    // p3 and p4 swap places because the quad stores its corners row by row; this order walks round
    // the outline.
    for (const SL::PointF& corner : {q.p1, q.p2, q.p4, q.p3}) Painter::DrawMarker(target, white, frame, corner, anchor);
    // Starts as the identity, so if GetCTM writes nothing, the sizes below are measured in page
    // units.
    SLMatrix ctm{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->GetCTM(&ctm);
    const SL::Quad d = SL::Matrix(ctm).MapQuad(q);
    // Compared with lengths after the CTM, so handles depend on the size on screen. With a zone
    // radius of 8 the limit is 24: a frame 200 wide shown at a tenth of its size measures 20 and
    // gets no middle handles on its p1–p2 and p3–p4 sides.
    const float least = look.TransformerScaleZoneRadius.Value() * kMiddleHandleRadii;
    if (Length(Between(d.p1, d.p3), Between(d.p2, d.p4)) >= least) {
      Painter::DrawMarker(target, white, frame, Between(q.p1, q.p2), anchor);
      Painter::DrawMarker(target, white, frame, Between(q.p3, q.p4), anchor);
    }
    // The same test across the other direction, made separately, so a long, thin frame keeps
    // handles only on its long sides.
    if (Length(Between(d.p1, d.p2), Between(d.p3, d.p4)) >= least) {
      Painter::DrawMarker(target, white, frame, Between(q.p2, q.p4), anchor);
      Painter::DrawMarker(target, white, frame, Between(q.p1, q.p3), anchor);
    }
    return SOResult::kOk;
  }
  // A move has no fixed point to show, so only scaling and rotating mark an origin.
  const int32_t type = transformer_->GetOperationType();
  if (type != BL::kTransformScale && type != BL::kTransformRotate) return SOResult::kOk;
  // Averages the midpoints of both diagonals. For corners at x 50 and 250, y 200 and 300, both are
  // (150, 250).
  const SL::PointF centre = Between(Between(q.p1, q.p4), Between(q.p2, q.p3));
  Painter::DrawOrigin(target, white, frame, centre, anchor, Radius(look.TransformerOriginRadius.Value()));
  return SOResult::kOk;
}

// Draws just the committed frame in the highlight colour, without clip, handles or the operations
// event. The target's state is pushed and popped around it, so the two calls must stay paired.
int32_t TransformerSelection::DrawHighlight(GRenderTarget* rawTarget, unsigned page) {
  if (!rawTarget || !transformer_ || !render_ || page != transformer_->GetPageIndex()) return SOResult::kOk;
  const Ptr<GRenderTarget> target(rawTarget);
  const auto brush = Brush(*render_, __TypeSettingOptions::Instance()->LookAndFeel.ImageTransformerHighlightColor.Value());
  target->PushState();
  BL::TransformerPainter::DrawFrame(render_, target, transformer_->GetBounds(), nullptr, brush, nullptr);
  target->PopState();
  return SOResult::kOk;
}

// Registers the class under this name at file scope, with no call needed from the code above.
ORLO_AUTOREG_SELECTION(TransformerSelection, "Transform");
