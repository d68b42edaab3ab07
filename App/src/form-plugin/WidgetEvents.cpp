/*
 * Runs the action a widget holds for a pointer or focus event. Each public method passes its own
 * getter and event name to Perform, which stops quietly when there is no widget or no action.
 * Otherwise _PerformWidgetEvent opens a script session on the view's document, fills and publishes
 * the event object, and then has the action service execute the action. Publishing has to come
 * first, since a script in the action may read the event.
 */
#include "WidgetEvents.h"

#include "ScriptSupport.h"
#include "bl/BLPDAction.h"

using namespace form_plugin;

namespace {

constexpr char kSource[] = __FILE__;

using ActionGetter = int32_t (*)(_PDAnnotRec*, _PDActionRec**);

template <class Proc>
void Perform(const WidgetTriggerEvents::View& view, const WidgetTriggerEvents::Widget& widget, Proc getter,
             const char* eventName) {
  if (!widget) return;
  _PDActionRec* raw = nullptr;
  // The getter's status is not looked at: raw starts as null, so a getter that writes nothing
  // leaves the action empty and the event ends here.
  getter(widget.get(), &raw);
  const ActionW action(raw, true);
  if (!action) return;
  WidgetTriggerEvents::_PerformWidgetEvent(view, widget, eventName, action.get());
}

}  // namespace

void WidgetTriggerEvents::PerformFocus(const View& view, const Widget& widget) {
  Perform(view, widget, ZUVI_FORMS(PDWidgetAnnotGetFocusAction), "Focus");
}
void WidgetTriggerEvents::PerformBlur(const View& view, const Widget& widget) {
  Perform(view, widget, ZUVI_FORMS(PDWidgetAnnotGetBlurAction), "Blur");
}
void WidgetTriggerEvents::PerformMouseEnter(const View& view, const Widget& widget) {
  Perform(view, widget, ZUVI_FORMS(PDWidgetAnnotGetMouseEnterAction), "Mouse Enter");
}
void WidgetTriggerEvents::PerformMouseExit(const View& view, const Widget& widget) {
  Perform(view, widget, ZUVI_FORMS(PDWidgetAnnotGetMouseExitAction), "Mouse Exit");
}
void WidgetTriggerEvents::PerformMouseDown(const View& view, const Widget& widget) {
  Perform(view, widget, ZUVI_FORMS(PDWidgetAnnotGetMouseDownAction), "Mouse Down");
}
void WidgetTriggerEvents::PerformMouseUp(const View& view, const Widget& widget) {
  Perform(view, widget, ZUVI_FORMS(PDWidgetAnnotGetMouseUpAction), "Mouse Up");
}

void WidgetTriggerEvents::_PerformWidgetEvent(const View& view, const Widget& widget, const char* eventName,
                                              _PDActionRec* action) {
  constexpr char kOperation[] = "_PerformWidgetEvent";
  if (!view) NotInitialized(kOperation, kSource);
  BLDocument* rawDocument = nullptr;
  view->GetDocument(&rawDocument);
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  const ScriptSession session(document.get(), kOperation, kSource);
  const auto& hub = session.hub;
  const auto& context = session.context;

  _AFPDFieldRec* rawField = nullptr;
  ZUVI_FORMS(PDWidgetAnnotGetParent)(widget.get(), &rawField);
  const FieldW field(rawField, true);

  EventObject object(session.js.get());
  // Declared after the object, so it is destroyed before it: the target is forgotten while the
  // object still exists, on an early exit or an exception too.
  struct Release {
    EventObject* event;
    ~Release() { event->ForgetTarget(); }
  } release{&object};
  object.SetText(L"type", L"Field");
  const std::string narrow(eventName);
  // Widens byte by byte, which is enough for the plain ASCII names passed above, such as "Mouse
  // Enter".
  object.SetText(L"name", std::wstring(narrow.begin(), narrow.end()));
  const auto logic = ScriptLogic(hub);
  if (!logic) NotInitialized(kOperation, kSource);
  object.SetTarget(logic.get(), field.get());
  object.SetText(L"targetName", FieldName(field.get()));
  // A widget without a parent field publishes an empty value instead of asking for the export
  // value of a null field.
  object.SetText(L"value", field ? ReadModelText([&](wchar_t* b, uint32_t n, uint32_t* got) {
    return ZUVI_FORMS(AFPDFieldGetExportValue)(field.get(), b, n, got);
  })
                                 : std::wstring());
  object.SetBool(L"modifier", false);
  object.SetBool(L"shift", false);
  object.Publish(context.get());

  BLPDActionService* rawService = nullptr;
  hub->GetPDActionService(&rawService);
  const auto service = Ptr<BLPDActionService>::Attach(rawService);
  if (!service) NotInitialized(kOperation, kSource);
  // Runs while the session, the field and the published event are still in scope; they are
  // released only after Execute returns.
  service->Execute(view.get(), action);
}
