/*
 * Draws the selected group on its page and answers queries about its type, place and properties,
 * all from the MultiSelectTransformer whose pointer Init receives. The selection keeps no geometry
 * of its own: an operation running on that transformer shows up in the next Draw through its
 * operation bounds. Without a transformer Draw paints nothing and HitTest reports no hit, while
 * GetDestination and GetProperties fail.
 */
#include "MultiSelectSelection.h"

#include <memory>
#include <string>

#include "CompositeEditObject.h"
#include "bl/AutoReg.h"
#include "bl/BLProperties.h"
#include "bl/TransformerPainter.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/bl_property.h"
#include "service-common/so_result.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/typed-settings/Options.h"

ORLO_AUTOREG_SELECTION(MultiSelectSelection, "MultiSelect");

namespace {

using edit::Ptr;

constexpr unsigned kWhite = 0xFFFFFFFFu;
constexpr float kDashLength = 10.0f;
constexpr const wchar_t kPropertyContext[] = L"PD Prop";

Ptr<GBrush> Brush(const Ptr<RenderService>& service, unsigned argb) {
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(argb, &raw);
  // Attach takes over the reference that the create call handed out, without adding another.
  return Ptr<GBrush>::Attach(raw);
}

SL::Quad QuadOf(const Ptr<EditCoreObject>& object) {
  // Zeroed first, so that a GetBounds call that writes nothing gives an empty quad and not random
  // values.
  SLQuad q{};
  object->GetBounds(&q);
  return SL::Quad(q);
}

SL::PointF Half(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

std::wstring Translated(const wchar_t* id) { return localization::Translate(kPropertyContext, id); }

}  // namespace

int32_t MultiSelectSelection::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = edit::MultiSelectAtom();
  return SOResult::kOk;
}

// The document is not used. The data is the address of a transformer pointer, the same form that
// MultiSelectInputHandler::Initialize takes.
int32_t MultiSelectSelection::Init(BLDocument*, void* data) {
  if (!data) return SOResult::kInvalidArgument;
  transformer_ = *static_cast<const edit::MultiSelectTransformerPtr*>(data);
  render_ = SP::GetServiceAs<RenderService>("RenderService");
  return render_ ? SOResult::kOk : SOResult::kFailed;
}

// Hands out the address of the member itself, so it is valid only while this selection lives.
int32_t MultiSelectSelection::GetSelectionData(void** out) {
  if (!out) return SOResult::kFailed;
  *out = &transformer_;
  return SOResult::kOk;
}

int32_t MultiSelectSelection::HitTest(unsigned page, const SLPointF* point, bool* out) {
  if (!point || !out) return SOResult::kInvalidArgument;
  *out = transformer_ && page == transformer_->GetPageIndex() && transformer_->HitTest(SL::PointF(*point));
  return SOResult::kOk;
}

int32_t MultiSelectSelection::Draw(GRenderTarget* rawTarget, unsigned page) {
  // A paint of another page is no error; there is just nothing to draw there.
  if (!rawTarget || !transformer_ || !render_ || page != transformer_->GetPageIndex()) return SOResult::kOk;
  // The Edit menu learns from this what the group can do; the first paint is
  // the first moment the view listens.
  if (!announced_) {
    // Set before the event fires, so that a paint set off by a listener does not announce the
    // operations again.
    announced_ = true;
    SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, kMultiSelectOperations);
  }
  const Ptr<GRenderTarget> target(rawTarget);
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const auto frame = Brush(render_, look.MultiTransformerFrameColor.Value());
  const auto snap = Brush(render_, look.SnapLinesColor.Value());
  const auto white = Brush(render_, kWhite);
  const auto objectFill = Brush(render_, look.MultiTransformerObjectColor.Value());
  const bool operating = transformer_->IsPerformingOperation();
  SL::Quad group = transformer_->GetBounds();
  if (operating) {
    GDashPattern dash{};
    dash.phase = 0.0f;
    dash.lengths[0] = kDashLength;
    dash.count = 1;
    // The dashed frame marks where the group stood before the operation. From here on group holds
    // the operation bounds, so the solid frame and the centre below follow the drag.
    BL::TransformerPainter::DrawFrame(render_, target, group, nullptr, frame, &dash);
    group = transformer_->GetOperationBounds();
    if (const auto info = transformer_->GetSnapInfo()) BL::TransformerPainter::DrawSnapInfo(render_, target, info, snap);
  }
  const edit::EditObjects objects(*transformer_->GetObjects());
  for (const auto& object : objects)
    BL::TransformerPainter::DrawFrame(render_, target, QuadOf(object), objectFill, frame, nullptr);
  BL::TransformerPainter::DrawFrame(render_, target, group, nullptr, frame, nullptr);
  // The middle of the two diagonals' midpoints, which is the average of the four corners.
  const SL::PointF centre = Half(Half(group.p1, group.p4), Half(group.p2, group.p3));
  const float anchorRadius = look.TransformerAnchorRadius.Value();
  const float originRadius = look.TransformerOriginRadius.Value();
  if (operating) {
    const BL::TransformType type = transformer_->GetOperationType();
    // The centre is shown only while scaling or rotating and the corner markers only while idle; a
    // move shows neither.
    if (type == BL::kTransformScale || type == BL::kTransformRotate)
      BL::TransformerPainter::DrawOrigin(target, white, frame, centre, anchorRadius, originRadius);
  } else {
    for (const SL::PointF& corner : {group.p1, group.p2, group.p4, group.p3})
      BL::TransformerPainter::DrawMarker(target, white, frame, corner, anchorRadius);
  }
  return SOResult::kOk;
}

int32_t MultiSelectSelection::GetDestination(unsigned* page, SLRectF* rect) {
  if (!page || !rect) return SOResult::kInvalidArgument;
  if (!transformer_) return SOResult::kFailed;
  const SL::Quad q = transformer_->GetBounds();
  // All four corners go in because the group may be rotated; the result is the upright box around
  // them.
  const SLPointF corners[] = {q.p1, q.p2, q.p3, q.p4};
  *page = transformer_->GetPageIndex();
  *rect = SL::RectF(corners, 4);
  return SOResult::kOk;
}

int32_t MultiSelectSelection::GetProperties(BLPropertiesContext** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!transformer_) return SOResult::kFailed;
  const auto context = SP::GetServiceAs<BLPropertiesContext>("BLPropertiesContext");
  if (!context) return SOResult::kFailed;
  BLPropertiesGroup* rawGroup = nullptr;
  context->CreateGroup(Translated(L"Information").c_str(), &rawGroup);
  const auto group = Ptr<BLPropertiesGroup>::Attach(rawGroup);
  if (!group) return SOResult::kFailed;
  // The getters outlive the selection in the context's holder: they reach
  // the transformer only while the selection is alive.
  const SODetails::ServiceObjectWeakReference self(static_cast<ServiceObject*>(this));
  BLPropertyChangeSignal* signal = &transformer_->ChangeSignal();
  using Read = float (*)(const edit::MultiSelectTransformer&);
  // The readers capture nothing and so convert to plain function pointers; a getter stores just
  // that pointer and the weak reference.
  const auto add = [&](const wchar_t* name, Read read) {
    auto getter = [self, read]() -> float {
      // The lock holds the selection until the getter returns, so the transformer cannot go away
      // during the read. A selection that is gone reads as 0.
      const auto alive = self.Lock();
      if (!alive) return 0.0f;
      const auto& transformer = static_cast<MultiSelectSelection*>(static_cast<BLSelection*>(alive.get()))->transformer_;
      return transformer ? read(*transformer) : 0.0f;
    };
    group->AddProperty(BLPropertyImpl<float>::CreateReadonly(Translated(name), signal, getter).get());
  };
  add(L"X Position", [](const edit::MultiSelectTransformer& t) { return t.GetPosition_PropertyTest().x; });
  add(L"Y Position", [](const edit::MultiSelectTransformer& t) { return t.GetPosition_PropertyTest().y; });
  add(L"Rotation", [](const edit::MultiSelectTransformer& t) { return t.GetRotation_PropertyTest(); });
  add(L"Width", [](const edit::MultiSelectTransformer& t) { return t.GetScaling_PropertyTest().x; });
  add(L"Height", [](const edit::MultiSelectTransformer& t) { return t.GetScaling_PropertyTest().y; });
  context->AddGroup(group.get());
  *out = Ptr<BLPropertiesContext>(context).Detach();
  return SOResult::kOk;
}
