#include "WidgetEditSelection.h"

#include <cmath>
#include <string>

#include "WidgetClipboard.h"
#include "bl/AnnotEditService.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "bl/detail/EditCoreService.h"
#include "service-common/ServiceProviderClient.h"

ORLO_AUTOREG_SELECTION(WidgetEditSelection, "WidgetEdit");

namespace {

using forms::Ptr;

constexpr unsigned kWhite = 0xFFFFFFFFu;
constexpr float kDashLength = 10.0f;
// Middle handles need this many scale-zone radii between opposite sides.
constexpr float kMiddleHandleZones = 3.0f;
constexpr unsigned kNoPage = 0xFFFFFFFFu;

const uint32_t kWidgetEditAtom = [] {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("WidgetEdit", &atom);
  return atom;
}();

SL::PointF Half(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

float Distance(const SL::PointF& a, const SL::PointF& b) { return std::hypot(a.x - b.x, a.y - b.y); }

Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

_PDDocRec* ModelOf(const Ptr<BLDocument>& document) {
  _PDDocRec* model = nullptr;
  document->GetPDDoc(&model);
  return model;
}

}  // namespace

int32_t WidgetEditSelection::Draw(GRenderTarget* rawTarget, unsigned page) {
  if (!rawTarget) return SOResult::kInvalidArgument;
  if (!object_ || !render_ || page != object_->GetPageIndex()) return SOResult::kOk;
  // The Edit menu learns from this that Copy, Cut and Paste reach the tool;
  // the first paint is the first moment the view listens.
  if (!announced_) {
    announced_ = true;
    SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, kWidgetEditOperations);
  }
  const Ptr<GRenderTarget> target(rawTarget);
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const auto frame = BL::SolidBrush(render_, look.AnnotTransformerFrameColor.Value());
  const auto snap = BL::SolidBrush(render_, look.SnapLinesColor.Value());
  const auto white = BL::SolidBrush(render_, kWhite);
  const bool operating = object_->GetOperation() != forms::kTransformNone;
  SL::RectF working = object_->GetRect();
  if (operating) {
    GDashPattern dash{};
    dash.phase = 0.0f;
    dash.lengths[0] = kDashLength;
    dash.count = 1;
    BL::TransformerPainter::DrawFrame(render_, target, BL::QuadOfRect(working), nullptr, frame, &dash);
    working = object_->GetOperationRect();
    if (const auto info = object_->GetSnapInfo()) BL::TransformerPainter::DrawSnapInfo(render_, target, info, snap);
  }
  const SL::Quad quad = BL::QuadOfRect(working);
  BL::TransformerPainter::DrawFrame(render_, target, quad, nullptr, frame, nullptr);
  if (operating) return SOResult::kOk;

  const float radius = look.TransformerAnchorRadius.Value();
  for (const SL::PointF& corner : {quad.p1, quad.p2, quad.p4, quad.p3})
    BL::TransformerPainter::DrawMarker(target, white, frame, corner, radius);
  SLMatrix ctm{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  target->GetCTM(&ctm);
  const SL::Quad device = SL::Matrix(ctm).MapQuad(quad);
  const float zone = kMiddleHandleZones * look.TransformerScaleZoneRadius.Value();
  if (Distance(Half(device.p1, device.p3), Half(device.p2, device.p4)) >= zone) {
    BL::TransformerPainter::DrawMarker(target, white, frame, Half(quad.p1, quad.p2), radius);
    BL::TransformerPainter::DrawMarker(target, white, frame, Half(quad.p3, quad.p4), radius);
  }
  if (Distance(Half(device.p1, device.p2), Half(device.p3, device.p4)) >= zone) {
    BL::TransformerPainter::DrawMarker(target, white, frame, Half(quad.p2, quad.p4), radius);
    BL::TransformerPainter::DrawMarker(target, white, frame, Half(quad.p1, quad.p3), radius);
  }
  return SOResult::kOk;
}

int32_t WidgetEditSelectFactory::Select(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight,
                                        BLInputHandler** tool) {
  if (!view || !annot || page == kNoPage) return SOResult::kInvalidArgument;
  auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  // Without the edit service the widget is still selected; it then snaps
  // to nothing.
  Ptr<BLSnapData> snap;
  if (const auto hub = SP::GetServiceAs<BLService>("BLService")) {
    EditCoreService* rawEdit = nullptr;
    hub->GetEditService(&rawEdit);
    if (const auto edit = Ptr<EditCoreService>::Attach(rawEdit)) {
      BLSnapData* rawSnap = nullptr;
      edit->CollectAnnotSnapData(view, page, annot, &rawSnap);
      snap = Ptr<BLSnapData>::Attach(rawSnap);
    }
  }
  // The selection and the tool each copy this pointer during the call.
  auto object = std::make_shared<forms::WidgetEditObject>(std::move(document), page, forms::AnnotHolder(annot, false),
                                                          std::move(snap));
  if (highlight)
    view->SetHighlightNamed(kWidgetEditAtom, &object);
  else
    view->SetSelectionAndTool(kWidgetEditAtom, &object, tool);
  return SOResult::kOk;
}

int32_t WidgetEditSelectFactory::CopyAnnot(BLDocumentView* view, unsigned page, _PDAnnotRec* annot,
                                           BLAnnotClipboardData** out) {
  if (!view || !annot || !out || page == kNoPage) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  std::string bytes;
  if (!forms::WidgetClipboard::Copy(ModelOf(document), forms::AnnotHolder(annot, false), &bytes))
    return kWidgetNotCopied;
  const auto service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
  BLAnnotClipboardData* raw = nullptr;
  if (service) service->CreateAnnotClipboardData(&raw);
  auto data = Ptr<BLAnnotClipboardData>::Attach(raw);
  if (!data) return SOResult::kFailed;
  data->Set(bytes.data(), bytes.size());
  *out = data.Detach();
  return SOResult::kOk;
}

int32_t WidgetEditSelectFactory::PasteAnnot(BLDocumentView* view, unsigned page, BLAnnotClipboardData* data,
                                            _PDAnnotRec** out) {
  if (!view || !data || !out || page == kNoPage) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  unsigned long size = 0;
  data->Get(nullptr, 0, &size);
  std::string bytes(size, '\0');
  if (size) data->Get(bytes.data(), size, &size);
  bytes.resize(std::min<size_t>(size, bytes.size()));
  forms::AnnotHolder made = forms::WidgetClipboard::Paste(ModelOf(document), bytes);
  *out = made.get() ? ZUVI_DOC(PDAnnotAcquire)(made.get()) : nullptr;
  return SOResult::kOk;
}

SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> CreateWidgetEditSelectFactory() {
  auto made = WidgetEditSelectFactory::CreateInstance();
  return SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory>::Attach(
      static_cast<BLAnnotEditSelectFactory*>(made.Detach()));
}
