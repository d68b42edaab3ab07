// Push buttons, check boxes and radio buttons: a click or Return or Space
// runs the button's action and moves a check box or radio button on, and a
// pressed button is drawn with its highlight mode's inversion.
#include "FormFieldSetValueCommand.h"
#include "WidgetAnnotHandler.h"
#include "bl/BLPDAction.h"
#include "graphics/internal/RenderTarget.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

namespace form_plugin {

namespace {

bool PressingKey(uint32_t key) { return key == kKeyReturn || key == kKeySpace; }

// Runs the widget's action, if it has one, through the hub's action service. A missing action, hub
// or service ends it quietly, and a ServiceObjectException is swallowed so that Toggle goes on.
void RunAction(const View& view, const AnnotW& widget) {
  _PDActionRec* raw = nullptr;
  // A failed call counts as no action, whatever it left in raw.
  if (ZUVI_FORMS(PDButtonWidgetAnnotGetAction)(widget.get(), &raw) != SOResult::kOk) raw = nullptr;
  const ActionW action(raw, true);
  if (!action) return;
  // A failing action does not keep the button from moving on.
  try {
    const auto hub = Hub();
    if (!hub) return;
    BLPDActionService* rawService = nullptr;
    hub->GetPDActionService(&rawService);
    const auto service = Ptr<BLPDActionService>::Attach(rawService);
    if (service) service->Execute(view.get(), action.get());
  } catch (const ServiceObjectException&) {
  }
}

// Gives the name of the widget's current appearance state, or an empty string when there is no
// state atom or its text cannot be looked up.
std::wstring StateName(_PDAnnotRec* widget) {
  uint32_t atom = SL::kNoAtom;
  ZUVI_DOC(PDAnnotGetAppearanceState)(widget, &atom);
  const char* text = nullptr;
  if (atom == SL::kNoAtom || SLGetStringFromAtom(atom, &text) != 0 || !text) return {};
  return conv::a2w(text);
}

}  // namespace

void ButtonWidgetStaticHandler::OnMouseEnter(const View&, unsigned, const AnnotW&) { SetPointingHand(); }

// The press itself changes nothing; the action and the toggle wait for OnMouseUp.
bool ButtonWidgetStaticHandler::OnMouseDown(const View&, unsigned, const AnnotW&, const SLPointI&) { return true; }

bool ButtonWidgetStaticHandler::OnMouseUp(const View& view, unsigned, const AnnotW& widget, const SLPointI&) {
  Toggle(view, widget);
  return true;
}

// Only marks the widget as down, which OnDraw shows as the highlight. Since Toggle waits for
// OnKeyUp, a held key that repeats does not run the action again.
bool ButtonWidgetStaticHandler::OnKeyDown(const View& view, unsigned, const AnnotW& widget, uint32_t key) {
  if (!PressingKey(key)) return false;
  ZUVI_DOC(PDAnnotSetState)(widget.get(), kStateDown);
  view->Invalidate();
  return true;
}

bool ButtonWidgetStaticHandler::OnKeyUp(const View& view, unsigned, const AnnotW& widget, uint32_t key) {
  if (!PressingKey(key)) return false;
  Toggle(view, widget);
  ZUVI_DOC(PDAnnotSetState)(widget.get(), kStateNormal);
  // Needed for push buttons, where Toggle returns before its own Invalidate and the highlight
  // would stay on screen.
  view->Invalidate();
  return true;
}

// The field and its flags are read before the action runs, so the action cannot change which
// branch is taken.
void ButtonWidgetStaticHandler::Toggle(const View& view, const AnnotW& widget) {
  const FieldW field = FieldOf(widget.get());
  const uint32_t flags = FieldFlags(field.get());
  RunAction(view, widget);
  if (flags & kFieldPushbutton) return;
  ZUVI_FORMS(PDButtonWidgetAnnotToggle)(widget.get());
  BLDocument* rawDocument = nullptr;
  view->GetDocument(&rawDocument);
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  if (document && field) {
    // Must follow the toggle: the value stored in the field is the name of the state the widget
    // has just moved to.
    DoSetFieldValue(document.get(), field.get(), StateName(widget.get()));
  }
  view->Invalidate();
}

// Draws only while the widget is down. A highlight mode other than outline or invert adds nothing.
void ButtonWidgetStaticHandler::OnDraw(const AnnotW& widget, const PageRenderParams* params, float, PDRotate,
                                       unsigned char) {
  int32_t state = kStateNormal;
  if (ZUVI_DOC(PDAnnotGetState)(widget.get(), &state) != SOResult::kOk || state != kStateDown) return;
  int32_t mode = kHighlightNone;
  ZUVI_FORMS(PDWidgetAnnotGetHighlight)(widget.get(), &mode);
  GRenderTarget* target = params->target;
  if (mode == kHighlightOutline) {
    PDBorderStyle border{};
    ZUVI_FORMS(PDWidgetAnnotGetBorderStyle)(widget.get(), &border);
    if (!(border.width > 0)) return;
    SLRectF rect{0, 0, 0, 0};
    WidgetRect(widget.get(), &rect);
    // With a 100 x 20 rectangle at the origin and a border of 2, the whole is inverted, then (2,
    // 2) to (98, 18) is inverted again and looks as before. The min and max put the corners in
    // order, so the inset goes inwards whichever way the rectangle is stored.
    target->InvertRect(&rect);
    // The inner rectangle inverted back leaves the border band.
    const SLRectF inner{std::fmin(rect.x1, rect.x2) + border.width, std::fmin(rect.y1, rect.y2) + border.width,
                        std::fmax(rect.x1, rect.x2) - border.width, std::fmax(rect.y1, rect.y2) - border.width};
    target->InvertRect(&inner);
  } else if (mode == kHighlightInvert) {
    SLRectF rect{0, 0, 0, 0};
    WidgetRect(widget.get(), &rect);
    target->InvertRect(&rect);
  }
}

}  // namespace form_plugin
