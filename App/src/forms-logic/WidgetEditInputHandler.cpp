#include "WidgetEditInputHandler.h"

#include <algorithm>
#include <cmath>

#include "bl/AnnotEditService.h"
#include "bl/ArrowKeys.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/TransformerPainter.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"
#include "support-proxy/typed-settings/Options.h"

ORLO_AUTOREG_INPUT_HANDLER(WidgetEditInputHandler, "WidgetEdit");

namespace {

using forms::HandleType;
using forms::TransformType;

constexpr const char kSourceFile[] = __FILE__;

constexpr BLPermReqObj kPermissionAnnots = 4;
constexpr BLPermReqOp kPermissionDelete = 2;
constexpr BLPermReqOp kPermissionModify = 5;
constexpr BLPermReqOp kPermissionCopy = 6;

constexpr int32_t kCursorArrow = 0;
constexpr int32_t kCursorMove = 7;
constexpr int32_t kCursorResize = 9;
constexpr int32_t kCursorCommandOffset = 8;
constexpr float kMiddleHandleZones = 3.0f;
// A widget under one unit wide or high cannot be resized.
constexpr float kMinResizable = 1.0f;
constexpr unsigned kContextMenuOperations = 31;
constexpr int32_t kQuarterTurn = 90;
constexpr int32_t kQuarterTurns = 4;

// Direction of each handle's resize cursor, by page rotation / 90.
constexpr int32_t kDirections[kQuarterTurns][9] = {
    {0, 7, 1, 3, 5, 0, 2, 4, 6},
    {0, 5, 7, 1, 3, 6, 0, 2, 4},
    {0, 3, 5, 7, 1, 4, 6, 0, 2},
    {0, 1, 3, 5, 7, 2, 4, 6, 0},
};

uint32_t AtomOf(const char* name) {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(name, &atom);
  return atom;
}

struct Atoms {
  uint32_t edit = AtomOf("Edit");
  uint32_t widget = AtomOf("Widget");
  uint32_t signature = AtomOf("Signature");
  uint32_t sig = AtomOf("Sig");
  uint32_t copy = AtomOf("Copy");
  uint32_t cut = AtomOf("Cut");
  uint32_t remove = AtomOf("Delete");
};

const Atoms& A() {
  static const Atoms atoms;
  return atoms;
}
// Interned when the module loads.
[[maybe_unused]] const Atoms& kLoaded = A();

float Distance(const SL::PointF& a, const SL::PointF& b) { return std::hypot(a.x - b.x, a.y - b.y); }

SL::PointF Half(const SL::PointF& p, const SL::PointF& q) {
  return SL::PointF(p.x + (q.x - p.x) * 0.5f, p.y + (q.y - p.y) * 0.5f);
}

}  // namespace

int32_t WidgetEditInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view) return SOResult::kInvalidArgument;
  view_ = view;
  if (!data) return SOResult::kInvalidArgument;
  object_ = *static_cast<const forms::WidgetEditObjectPtr*>(data);
  return object_ ? SOResult::kOk : SOResult::kFailed;
}

int32_t WidgetEditInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = A().edit;
  return SOResult::kOk;
}

int32_t WidgetEditInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t WidgetEditInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  if (!view_ || !object_) {
    *handled = false;
    return SOResult::kOk;
  }
  // Held for the call: a deletion makes the view let go of the tool.
  const forms::Ptr<BLInputHandler> self(this);
  *handled = ProcessEvent(*event);
  return SOResult::kOk;
}

bool WidgetEditInputHandler::ProcessEvent(const BLInputEvent& event) {
  const SL::PointF at(static_cast<float>(event.x), static_cast<float>(event.y));
  const bool command = (event.flags & kBLInputFlagCommand) != 0;
  TransformContext context;
  switch (event.type) {
    case kBLInputCommand:
      return OnCommand(event.button);
    case kBLInputButtonDown:
      if (event.button == kBLInputRightButton) return HitTest(at, &context);
      if (event.button == kBLInputLeftButton) return OnLButtonDown(at);
      return false;
    case kBLInputButtonUp:
      if (event.button == kBLInputRightButton) return OnRButtonUp(at);
      if (event.button == kBLInputLeftButton) return OnLButtonUp(at, command);
      return false;
    case kBLInputPointerMove:
      return OnMouseMove(at, command);
    case kBLInputDoubleClick:
      return true;
    case kBLInputKeyDown: {
      float dx, dy;
      if (!BL::ArrowKeyOffset(event.button, &dx, &dy)) return false;
      MoveByKeyboard(dx, dy);
      return true;
    }
    case kBLInputKeyUp:
      return event.button == BL::kKeyForwardDelete && OnCommand(A().remove);
    default:
      return false;
  }
}

SL::PointF WidgetEditInputHandler::ToPage(const SL::PointF& device) const {
  const SLPointI at{SL::Math::Trunc(device.x), SL::Math::Trunc(device.y)};
  SLPointF p{0.0f, 0.0f};
  view_->MapPointToPage(object_->GetPageIndex(), &at, &p);
  return SL::PointF(p);
}

bool WidgetEditInputHandler::HitTest(const SL::PointF& p, TransformContext* context) {
  const float r = __TypeSettingOptions::Instance()->LookAndFeel.TransformerScaleZoneRadius.Value();
  const SL::RectF rect = object_->GetRect();
  const auto device = [&](float x, float y) {
    const SLPointF page{x, y};
    SLPointI d{0, 0};
    view_->MapPointToDevice(object_->GetPageIndex(), &page, &d);
    return SL::PointF(static_cast<float>(d.x), static_cast<float>(d.y));
  };
  const SL::PointF c1 = device(rect.x1, rect.y1), c2 = device(rect.x2, rect.y1);
  const SL::PointF c3 = device(rect.x2, rect.y2), c4 = device(rect.x1, rect.y2);
  struct Spot {
    SL::PointF at;
    HandleType handle;
  };
  const auto first = [&](std::initializer_list<Spot> spots) {
    for (const Spot& s : spots) {
      if (Distance(p, s.at) <= r) {
        *context = {forms::kTransformResize, s.handle, s.at};
        return true;
      }
    }
    return false;
  };
  if (first({{c1, forms::kHandleTopLeft},
             {c2, forms::kHandleTopRight},
             {c4, forms::kHandleBottomLeft},
             {c3, forms::kHandleBottomRight}}))
    return true;
  const SL::PointF m5 = Half(c1, c2), m7 = Half(c4, c3), m8 = Half(c1, c4), m6 = Half(c2, c3);
  const float zone = kMiddleHandleZones * r;
  if (Distance(m8, m6) >= zone && first({{m5, forms::kHandleTop}, {m7, forms::kHandleBottom}})) return true;
  if (Distance(m5, m7) >= zone && first({{m8, forms::kHandleLeft}, {m6, forms::kHandleRight}})) return true;
  if (object_->HitTest(ToPage(p))) {
    *context = {forms::kTransformMove, forms::kHandleNone, p};
    return true;
  }
  return false;
}

bool WidgetEditInputHandler::Permitted(BLPermReqOp operation) {
  bool granted = false;
  view_->RequestPermissions(kPermissionAnnots, operation, true, &granted);
  return granted;
}

bool WidgetEditInputHandler::OnCommand(uint32_t atom) {
  if (atom == A().copy) {
    if (Permitted(kPermissionCopy)) CopyToClipboard();
    return true;
  }
  if (atom == A().cut) {
    // Both permissions come first: a refused removal copies nothing.
    if (!Permitted(kPermissionCopy) || !Permitted(kPermissionDelete)) return true;
    view_->SetSelection(static_cast<BLSelection*>(nullptr));
    CopyToClipboard();
    object_->Delete();
    finished_ = true;
    return true;
  }
  if (atom == A().remove) {
    if (!Permitted(kPermissionDelete)) return true;
    view_->SetSelection(static_cast<BLSelection*>(nullptr));
    object_->Delete();
    finished_ = true;
    return true;
  }
  return false;
}

void WidgetEditInputHandler::CopyToClipboard() {
  const auto service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
  if (!service) return;
  const forms::AnnotHolder annot = object_->GetAnnot();
  service->CopyAnnot(view_, object_->GetPageIndex(), annot.get());
}

bool WidgetEditInputHandler::OnLButtonDown(const SL::PointF& at) {
  TransformContext context;
  if (!HitTest(at, &context)) {
    finished_ = true;
    return false;
  }
  if (!Permitted(kPermissionModify)) return true;
  object_->SetOperation(context.type);
  handle_ = context.handle;
  anchor_ = ToPage(SL::PointF(std::trunc(context.point.x), std::trunc(context.point.y)));
  view_->Invalidate();
  return true;
}

bool WidgetEditInputHandler::OnMouseMove(const SL::PointF& at, bool command) {
  switch (object_->GetOperation()) {
    case forms::kTransformResize:
      ResizeStep(ToPage(at), command);
      return true;
    case forms::kTransformMove:
      MoveStep(ToPage(at), !command);
      BL::SetCursor(static_cast<BLCursorType>(kCursorMove));
      return true;
    default: {
      TransformContext context;
      if (!HitTest(at, &context)) return false;
      view_->SetHighlight(static_cast<BLSelection*>(nullptr));
      AdjustCursor(context.type, context.handle, command);
      return true;
    }
  }
}

bool WidgetEditInputHandler::OnLButtonUp(const SL::PointF& at, bool command) {
  if (object_->GetOperation() == forms::kTransformNone) return false;
  object_->EndOperation();
  TransformContext context;
  if (HitTest(at, &context)) AdjustCursor(context.type, context.handle, command);
  view_->Invalidate();
  return true;
}

bool WidgetEditInputHandler::OnRButtonUp(const SL::PointF& at) {
  TransformContext context;
  if (!HitTest(at, &context)) return false;
  const SLPointI point{SL::Math::Trunc(at.x), SL::Math::Trunc(at.y)};
  view_->ShowContextMenu(IsSignature() ? A().signature : A().widget, &point, kContextMenuOperations);
  return true;
}

bool WidgetEditInputHandler::IsSignature() const {
  const forms::AnnotHolder annot = object_->GetAnnot();
  if (!annot.get())
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "IsSignature", kSourceFile, __LINE__);
  _AFPDFieldRec* raw = nullptr;
  if (ZUVI_FORMS(PDWidgetAnnotGetParent)(annot.get(), &raw) != PDResultOK || !raw) return false;
  const forms::FieldHolder field(raw, true);
  uint32_t type = SL::kNoAtom;
  if (ZUVI_FORMS(AFPDFieldGetType)(field.get(), &type) != PDResultOK) return false;
  return type == A().sig;
}

// One press is one committed move, so one undo step; its page distance
// follows the view's zoom and rotation.
void WidgetEditInputHandler::MoveByKeyboard(float dx, float dy) {
  if (!Permitted(kPermissionModify)) return;
  object_->SetOperation(forms::kTransformMove);
  handle_ = forms::kHandleNone;
  anchor_ = ToPage(SL::PointF(0.0f, 0.0f));
  view_->Invalidate();
  MoveStep(ToPage(SL::PointF(dx, dy)), false);
  object_->EndOperation();
}

void WidgetEditInputHandler::MoveStep(const SL::PointF& q, bool snap) {
  const SL::RectF r0 = object_->GetRect();
  if (q == anchor_) return;
  object_->SetSnapInfo(nullptr);
  const auto shifted = [&](const SL::PointF& to) {
    const float dx = to.x - anchor_.x, dy = to.y - anchor_.y;
    return SL::RectF(r0.x1 + dx, r0.y1 + dy, r0.x2 + dx, r0.y2 + dy);
  };
  object_->SetOperationRect(shifted(q));
  const auto data = object_->GetSnapData();
  if (snap && data) {
    float zoom = 1.0f;
    if (view_->GetZoom(&zoom) != SOResult::kOk || !(zoom > 0.0f)) zoom = 1.0f;
    bool grid = false;
    view_->IsGridEnabled(&grid);
    const BLSnapParams params{zoom, grid};
    const SLRectF moving = object_->GetOperationRect();
    SLPointF snapped = q;
    BLSnapInfo* rawInfo = nullptr;
    data->SnapMove(&moving, &q, &params, &snapped, &rawInfo);
    object_->SetSnapInfo(forms::Ptr<BLSnapInfo>::Attach(rawInfo));
    if (snapped.x != q.x || snapped.y != q.y) object_->SetOperationRect(shifted(SL::PointF(snapped)));
  }
  view_->Invalidate();
}

// Free: the grabbed edges go to the pointer and the opposite ones stay.
// Uniform: both axes scale by one factor about the opposite corner, or the
// middle of the opposite edge. The extents are the exact ones, so that the
// edge a free resize keeps stands still; a pointer past the opposite edge
// mirrors the rectangle, which the bounding rectangle normalises.
SL::RectF WidgetEditInputHandler::ResizedRect(const SL::RectF& r, HandleType handle, const SL::PointF& q,
                                              bool uniform) {
  const float L = r.x1, T = r.y1, R = r.x2, B = r.y2;
  const float W = std::fabs(R - L), H = std::fabs(T - B);
  if (!(W >= kMinResizable) || !(H >= kMinResizable)) return r;
  const float dx = q.x - L, dy = q.y - B;
  const float sx = dx / W, sy = dy / H;
  float a = 1, h = 0, d = 1, v = 0;
  const auto scale = [&](float s, float hh, float vv) {
    a = d = s;
    h = hh;
    v = vv;
  };
  switch (handle) {
    case forms::kHandleTopLeft:
      if (uniform) {
        const float s = std::min(sy, 1 - sx);
        scale(s, (L + W) * (1 - s), B * (1 - s));
      } else {
        a = 1 - sx, h = sx * L + dx, d = sy, v = B * (1 - sy);
      }
      break;
    case forms::kHandleTopRight:
      if (uniform) {
        const float s = std::min(sy, sx);
        scale(s, L * (1 - s), B * (1 - s));
      } else {
        a = sx, h = L * (1 - sx), d = sy, v = B * (1 - sy);
      }
      break;
    case forms::kHandleBottomRight:
      if (uniform) {
        const float s = std::min(1 - sy, sx);
        scale(s, L * (1 - s), (B + H) * (1 - s));
      } else {
        a = sx, h = L * (1 - sx), d = 1 - sy, v = B * sy + dy;
      }
      break;
    case forms::kHandleBottomLeft:
      if (uniform) {
        const float s = std::min(1 - sy, 1 - sx);
        scale(s, (L + W) * (1 - s), (B + H) * (1 - s));
      } else {
        a = 1 - sx, h = sx * L + dx, d = 1 - sy, v = B * sy + dy;
      }
      break;
    case forms::kHandleTop:
      if (uniform)
        scale(sy, (L + W / 2) * (1 - sy), B * (1 - sy));
      else
        d = sy, v = B * (1 - sy);
      break;
    case forms::kHandleRight:
      if (uniform)
        scale(sx, L * (1 - sx), (B + H / 2) * (1 - sx));
      else
        a = sx, h = L * (1 - sx);
      break;
    case forms::kHandleBottom:
      if (uniform)
        scale(1 - sy, (L + W / 2) * sy, B * sy + dy);
      else
        d = 1 - sy, v = B * sy + dy;
      break;
    case forms::kHandleLeft:
      if (uniform)
        scale(1 - sx, L * sx + dx, (B + H / 2) * sx);
      else
        a = 1 - sx, h = L * sx + dx;
      break;
    default:
      break;
  }
  const float x1 = a * L + h, x2 = a * R + h, y1 = d * T + v, y2 = d * B + v;
  return SL::RectF(std::min(x1, x2), std::max(y1, y2), std::max(x1, x2), std::min(y1, y2));
}

void WidgetEditInputHandler::ResizeStep(const SL::PointF& q, bool uniform) {
  const SL::RectF r = object_->GetRect();
  const float W = std::fabs(r.x2 - r.x1), H = std::fabs(r.y1 - r.y2);
  if (!(W >= kMinResizable) || !(H >= kMinResizable)) return;
  object_->SetOperationRect(ResizedRect(r, handle_, q, uniform));
  view_->Invalidate();
  AdjustCursor(forms::kTransformResize, handle_, uniform);
}

int32_t WidgetEditInputHandler::CursorKind(TransformType type, HandleType handle, int32_t rotation, bool command) {
  if (type == forms::kTransformMove) return kCursorMove;
  if (type != forms::kTransformResize) return kCursorArrow;
  const int32_t row = ((rotation / kQuarterTurn) % kQuarterTurns + kQuarterTurns) % kQuarterTurns;
  const uint32_t column = handle <= forms::kHandleLeft ? static_cast<uint32_t>(handle) : 0u;
  return kCursorResize + kDirections[row][column] + (command ? kCursorCommandOffset : 0);
}

void WidgetEditInputHandler::AdjustCursor(TransformType type, HandleType handle, bool command) {
  const int32_t rotation = type == forms::kTransformResize ? object_->GetPage().GetRotate() : 0;
  BL::SetCursor(static_cast<BLCursorType>(CursorKind(type, handle, rotation, command)));
}
