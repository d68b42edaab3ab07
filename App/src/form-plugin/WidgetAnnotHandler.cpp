#include "WidgetAnnotHandler.h"

#include <cmath>

#include "FieldEvents.h"
#include "WidgetEvents.h"
#include "bl/Cursor.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/typed-settings/Options.h"

namespace form_plugin {

namespace {

// The permission request of form filling: the object "form field", the
// operation "fill", without asking the user.
constexpr BLPermReqObj kPermissionFormField = 5;
constexpr BLPermReqOp kPermissionFill = 11;

bool MayFill(const View& view) {
  bool granted = false;
  if (view->RequestPermissions(kPermissionFormField, kPermissionFill, false, &granted) != SOResult::kOk) return false;
  return granted;
}

Ptr<BLPDAnnotService> AnnotService() {
  const auto hub = Hub();
  if (!hub) return {};
  BLPDAnnotService* raw = nullptr;
  try {
    hub->GetPDAnnotService(&raw);
  } catch (const ServiceObjectException&) {
    return {};
  }
  return Ptr<BLPDAnnotService>::Attach(raw);
}

// A widget's own actions run through the hub's script services. Without
// them (no hub, or a hub that answers no script engine) the actions are
// left out and the event goes on as for a widget without any: the press
// still ticks the box, instead of an error escaping into the view's event
// loop. Any other failure of a script is still the caller's.
bool ScriptsAreMissing() {
  try {
    const auto hub = Hub();
    return !hub || !ScriptEngine(hub) || !ScriptLogic(hub);
  } catch (const ServiceObjectException&) {
    return true;
  }
}

template <class Run>
void UnlessScriptsAreMissing(Run&& run) {
  try {
    run();
  } catch (const ServiceObjectException& e) {
    if (e.GetCode() != kNotInitialized || !ScriptsAreMissing()) throw;
  }
}

// Calls `call` with the static handler of the widget's field kind; `none`
// when the widget has no field or a kind without a handler of its own here.
template <class R, class Call>
R Dispatch(const AnnotW& widget, R none, Call&& call) {
  const FieldW field = FieldOf(widget.get());
  if (!field) return none;
  const uint32_t type = FieldType(field.get());
  const FieldTypes& t = Types();
  if (type == t.button) return call(ButtonWidgetStaticHandler{});
  if (type == t.signature) return call(SignWidgetStaticHandler{});
  if (type == t.text) return call(TextWidgetStaticHandler{});
  if (type == t.choice) return call(ChoiceWidgetStaticHandler{});
  return none;
}

void HighlightField(const AnnotW& widget, const PageRenderParams* params) {
  const auto render = ServiceIfAny<RenderService>("RenderService");
  if (!render) return;
  SLRectF rect{0, 0, 0, 0};
  WidgetRect(widget.get(), &rect);
  GBrush* raw = nullptr;
  render->CreateSolidBrushARGB(__TypeSettingOptions::Instance()->Forms.HighlightColor.Value(), &raw);
  const auto brush = Ptr<GBrush>::Attach(raw);
  if (!brush) return;
  params->target->FillRect(&rect, brush.get());
}

// The pressed look of a push-style button without a down appearance: its
// normal appearance half a unit off.
void ShiftPressedButton(const AnnotW& widget, const PageRenderParams* params) {
  int32_t state = kStateNormal;
  if (ZUVI_DOC(PDAnnotGetState)(widget.get(), &state) != SOResult::kOk || state != kStateDown) return;
  int32_t mode = kHighlightNone;
  ZUVI_FORMS(PDWidgetAnnotGetHighlight)(widget.get(), &mode);
  if (mode != kHighlightPush && mode != kHighlightToggle) return;
  uint32_t name = SL::kNoAtom;
  ZUVI_DOC(PDAnnotGetAppearanceState)(widget.get(), &name);
  uint8_t has = 0;
  ZUVI_DOC(PDAnnotHasAppearance)(widget.get(), kStateDown, name, &has);
  if (has) return;
  constexpr float kPressedOffset = 0.5f;
  params->target->TranslateCTM(kPressedOffset, kPressedOffset);
}

// The permission gate runs inside each hook, after the shared base has set
// the displayed state and told the document.
struct WidgetAnnotHandler {
  // The displayed state drives the pressed look and the widget's actions:
  // a document model without the state functions is an error here, raised
  // before any hook runs, as with every other call of the plug-in.
  static constexpr BL::MissingStateCall kMissingStateCall = BL::MissingStateCall::kRaise;

  static bool OnHitTest(const View& view, unsigned page, const SLPointI& point, const AnnotW& widget) {
    const FieldW field = FieldOf(widget.get());
    if (!field || (FieldFlags(field.get()) & kFieldReadOnly)) return false;
    SLRectF rect{0, 0, 0, 0};
    if (!WidgetRect(widget.get(), &rect)) return false;
    SLPointF at{0, 0};
    view->MapPointToPage(page, &point, &at);
    return std::fmin(rect.x1, rect.x2) <= at.x && at.x <= std::fmax(rect.x1, rect.x2) &&
           std::fmin(rect.y1, rect.y2) <= at.y && at.y <= std::fmax(rect.y1, rect.y2);
  }
  static void OnFocus(const View& view, unsigned page, const AnnotW& widget) {
    if (!MayFill(view)) return;
    UnlessScriptsAreMissing([&] { WidgetTriggerEvents::PerformFocus(view, widget); });
    Dispatch(widget, 0, [&](auto h) { return decltype(h)::OnFocus(view, page, widget), 0; });
  }
  static void OnBlur(const View& view, unsigned page, const AnnotW& widget) {
    if (!MayFill(view)) return;
    UnlessScriptsAreMissing([&] { WidgetTriggerEvents::PerformBlur(view, widget); });
    Dispatch(widget, 0, [&](auto h) { return decltype(h)::OnBlur(view, page, widget), 0; });
  }
  static void OnMouseEnter(const View& view, unsigned page, const AnnotW& widget) {
    if (!MayFill(view)) return;
    UnlessScriptsAreMissing([&] { WidgetTriggerEvents::PerformMouseEnter(view, widget); });
    ShowTooltip(view, page, widget);
    Dispatch(widget, 0, [&](auto h) { return decltype(h)::OnMouseEnter(view, page, widget), 0; });
  }
  static void OnMouseExit(const View& view, unsigned page, const AnnotW& widget) {
    if (!MayFill(view)) return;
    UnlessScriptsAreMissing([&] { WidgetTriggerEvents::PerformMouseExit(view, widget); });
    Dispatch(widget, 0, [&](auto h) { return decltype(h)::OnMouseExit(view, page, widget), 0; });
  }
  // A refused permission takes the event, so that nothing else acts on it.
  static bool OnMouseDown(const View& view, unsigned page, const AnnotW& widget, const SLPointI& point) {
    if (!MayFill(view)) return true;
    UnlessScriptsAreMissing([&] { WidgetTriggerEvents::PerformMouseDown(view, widget); });
    return Dispatch(widget, false, [&](auto h) { return decltype(h)::OnMouseDown(view, page, widget, point); });
  }
  static bool OnMouseUp(const View& view, unsigned page, const AnnotW& widget, const SLPointI& point) {
    if (!MayFill(view)) return true;
    UnlessScriptsAreMissing([&] { WidgetTriggerEvents::PerformMouseUp(view, widget); });
    return Dispatch(widget, false, [&](auto h) { return decltype(h)::OnMouseUp(view, page, widget, point); });
  }
  static bool OnKeyDown(const View& view, unsigned page, const AnnotW& widget, uint32_t key) {
    if (!MayFill(view)) return true;
    return Dispatch(widget, false, [&](auto h) { return decltype(h)::OnKeyDown(view, page, widget, key); });
  }
  static bool OnKeyUp(const View& view, unsigned page, const AnnotW& widget, uint32_t key) {
    if (!MayFill(view)) return true;
    return Dispatch(widget, false, [&](auto h) { return decltype(h)::OnKeyUp(view, page, widget, key); });
  }

  static void OnChanged(const View& view, PDAnnotOperation operation, unsigned, const AnnotW& widget) {
    if (static_cast<int32_t>(operation) != kAnnotOperationOwnChange) return;
    const FieldW field = FieldOf(widget.get());
    if (!field) return;
    const uint32_t type = FieldType(field.get());
    if (type != Types().text && type != Types().choice) return;
    std::wstring shown = FieldValue(field.get());
    BLDocument* rawDocument = nullptr;
    view->GetDocument(&rawDocument);
    const auto document = Ptr<BLDocument>::Attach(rawDocument);
    UnlessScriptsAreMissing([&] { FieldTriggerEvents::OnFormat(document, field, shown); });
    const auto length = static_cast<uint32_t>(shown.size());
    if (type == Types().text)
      ZUVI_FORMS(PDTextWidgetAnnotSetText)(widget.get(), shown.c_str(), length);
    else
      ZUVI_FORMS(PDChoiceWidgetAnnotSetText)(widget.get(), shown.c_str(), length);
  }

  static void OnDraw(const AnnotW& widget, const PageRenderParams* params, float scale, PDRotate rotation,
                     unsigned char flags) {
    // The widget's appearance is drawn by the annotation service: without
    // it (no hub, or a hub without the service) nothing of the widget is
    // drawn, neither its look nor the plug-in's marks over it.
    const auto service = AnnotService();
    if (!service) return;
    const FieldW field = FieldOf(widget.get());
    if (!field) {
      service->DrawAnnotCommon(widget.get(), params, scale, rotation, flags);
      return;
    }
    if (FieldType(field.get()) == Types().button) ShiftPressedButton(widget, params);
    service->DrawAnnotCommon(widget.get(), params, scale, rotation, flags);
    Dispatch(widget, 0, [&](auto h) { return decltype(h)::OnDraw(widget, params, scale, rotation, flags), 0; });
    if (flags & kDrawHighlightFields) HighlightField(widget, params);
  }

  static void ShowTooltip(const View& view, unsigned page, const AnnotW& widget) {
    const FieldW field = FieldOf(widget.get());
    if (!field) return;
    const std::wstring name = ReadModelText([&](wchar_t* b, uint32_t n, uint32_t* got) {
      return ZUVI_FORMS(AFPDFieldGetUIName)(field.get(), b, n, got);
    });
    if (name.empty()) return;
    SLRectF rect{0, 0, 0, 0};
    WidgetRect(widget.get(), &rect);
    SLRectI device{0, 0, 0, 0};
    view->MapRectToDevice(page, &rect, &device);
    view->ShowTooltip(&device, name.c_str());
  }
};

}  // namespace

const FieldTypes& Types() {
  static const FieldTypes types{AtomOf("Btn"), AtomOf("Tx"), AtomOf("Ch"), AtomOf("Sig")};
  return types;
}

FieldW FieldOf(_PDAnnotRec* widget) {
  _AFPDFieldRec* raw = nullptr;
  if (widget && ZUVI_FORMS(PDWidgetAnnotGetParent)(widget, &raw) != SOResult::kOk) raw = nullptr;
  return FieldW(raw, true);
}

uint32_t FieldType(_AFPDFieldRec* field) {
  uint32_t type = SL::kNoAtom;
  if (field) ZUVI_FORMS(AFPDFieldGetType)(field, &type);
  return type;
}

uint32_t FieldFlags(_AFPDFieldRec* field) {
  uint32_t flags = 0;
  if (field && ZUVI_FORMS(AFPDFieldGetFlags)(field, &flags) != SOResult::kOk) flags = 0;
  return flags;
}

bool WidgetRect(_PDAnnotRec* widget, SLRectF* rect) {
  *rect = SLRectF{0, 0, 0, 0};
  if (ZUVI_DOC(PDAnnotGetRect)(widget, rect) == SOResult::kOk) return true;
  *rect = SLRectF{0, 0, 0, 0};
  return false;
}

void SetPointingHand() { SetPointerCursor(kBLCursorPointingHand); }

Ptr<BLPDAnnotHandler> CreatePDAnnotWidgetHandler() {
  auto made = BL::PDAnnotHandlerBase<WidgetAnnotHandler>::CreateInstance();
  return Ptr<BLPDAnnotHandler>::Attach(static_cast<BLPDAnnotHandler*>(made.Detach()));
}

}  // namespace form_plugin
