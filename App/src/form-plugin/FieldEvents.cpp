#include "FieldEvents.h"

#include <algorithm>
#include <vector>

#include "ScriptSupport.h"
#include "support-proxy/typed-settings/Options.h"

namespace form_plugin {
namespace {

constexpr char kSource[] = __FILE__;

enum class Event { kKeystroke, kValidate, kFormat };

const wchar_t* EventName(Event event) {
  switch (event) {
    case Event::kKeystroke: return L"Keystroke";
    case Event::kValidate: return L"Validate";
    case Event::kFormat: break;
  }
  return L"Format";
}

const char* Operation(Event event) {
  switch (event) {
    case Event::kKeystroke: return "OnModify";
    case Event::kValidate: return "OnValidate";
    case Event::kFormat: break;
  }
  return "OnFormat";
}

ActionW FieldAction(Event event, _AFPDFieldRec* field) {
  _PDActionRec* raw = nullptr;
  switch (event) {
    case Event::kKeystroke:
      ZUVI_FORMS(AFPDFieldGetModifyAction)(field, &raw);
      break;
    case Event::kValidate:
      ZUVI_FORMS(AFPDFieldGetValidateAction)(field, &raw);
      break;
    case Event::kFormat:
      ZUVI_FORMS(AFPDFieldGetFormatAction)(field, &raw);
      break;
  }
  return ActionW(raw, true);
}

bool IsJavaScript(_PDActionRec* action) {
  uint32_t type = SL::kNoAtom;
  ZUVI_DOC(PDActionGetType)(action, &type);
  return type == AtomOf("JavaScript");
}

// R1 to R5: the action's script runs in the entered context, unless scripts
// are switched off.
void ExecuteJavaScriptAction(_PDActionRec* action) {
  constexpr char kOperation[] = "_ExecuteJavaScriptAction";
  if (!__TypeSettingOptions::Instance()->General.EnableJavaScript.Value()) return;
  const std::wstring source = ReadModelText([action](wchar_t* b, uint32_t n, uint32_t* got) {
    return ZUVI_DOC(PDActionJavaScriptGetScript)(action, b, n, got);
  });
  const auto js = ScriptEngine(Hub());
  if (!js) NotInitialized(kOperation, kSource);
  JSScript* raw = nullptr;
  js->CompileScript(source.c_str(), &raw);
  const auto script = Ptr<JSScript>::Attach(raw);
  if (!script) NotInitialized(kOperation, kSource);
  script->Run(nullptr);
}

// The target's field is the caller's; it is let go on every way out.
struct TargetRelease {
  EventObject* event = nullptr;
  ~TargetRelease() {
    if (event) event->ForgetTarget();
  }
};

struct Keystroke {
  std::wstring* change;
  uint32_t selStart;
  uint32_t selEnd;
  bool willCommit;
};

// Keystroke, Validate and Format: the steps they share.
bool RunFieldEvent(Event event, BLDocument* document, _AFPDFieldRec* field, std::wstring& value,
                   const Keystroke* keystroke) {
  bool result = true;
  if (!field) return result;
  const ActionW action = FieldAction(event, field);
  if (!action || !IsJavaScript(action.get())) return result;
  const char* operation = Operation(event);
  try {
    const ScriptSession session(document, operation, kSource);
    const auto& hub = session.hub;
    const auto& context = session.context;
    EventObject object(session.js.get());
    TargetRelease release;
    object.SetText(L"type", L"Field");
    object.SetText(L"name", EventName(event));
    const auto logic = ScriptLogic(hub);
    if (!logic) NotInitialized(operation, kSource);
    object.SetTarget(logic.get(), field);
    release.event = &object;
    object.SetText(L"targetName", FieldName(field));
    object.SetText(L"value", value);
    object.SetBool(L"rc", true);
    if (keystroke) {
      object.SetText(L"change", *keystroke->change);
      object.SetBool(L"willCommit", keystroke->willCommit);
      object.SetInt(L"selStart", static_cast<int32_t>(std::min(keystroke->selStart, keystroke->selEnd)));
      object.SetInt(L"selEnd", static_cast<int32_t>(std::max(keystroke->selStart, keystroke->selEnd)));
    }
    object.Publish(context.get());
    ExecuteJavaScriptAction(action.get());

    if (event != Event::kFormat) {
      const auto rc = object.Get(L"rc");
      if (!rc) NotInitialized(operation, kSource);
      result = Truth(rc.get());
    }
    const auto back = object.Get(event == Event::kKeystroke ? L"change" : L"value");
    if (!back) NotInitialized(operation, kSource);
    if (keystroke)
      *keystroke->change = Text(back.get());
    else
      value = Text(back.get());
  } catch (const ServiceObjectException&) {
    // A failing script or service leaves the event with what it had.
  }
  return result;
}

}  // namespace
}  // namespace form_plugin

using namespace form_plugin;

bool FieldTriggerEvents::OnModify(const Document& document, const FormFieldHandle& field, const std::wstring& value,
                                  std::wstring& change, uint32_t selStart, uint32_t selEnd, bool willCommit) {
  std::wstring before = value;
  const Keystroke keystroke{&change, selStart, selEnd, willCommit};
  return RunFieldEvent(Event::kKeystroke, document.get(), field.get(), before, &keystroke);
}

bool FieldTriggerEvents::OnValidate(const Document& document, const FormFieldHandle& field, std::wstring& value) {
  return RunFieldEvent(Event::kValidate, document.get(), field.get(), value, nullptr);
}

void FieldTriggerEvents::OnFormat(const Document& document, const FormFieldHandle& field, std::wstring& value) {
  RunFieldEvent(Event::kFormat, document.get(), field.get(), value, nullptr);
}

void FieldTriggerEvents::OnCalculate(const Document& document, const FormFieldHandle& /*field*/) {
  constexpr char kOperation[] = "OnCalculate";
  _PDDocRec* doc = nullptr;
  if (document) document->GetPDDoc(&doc);
  if (!doc) NotInitialized(kOperation, kSource);
  int32_t count = 0;
  ZUVI_FORMS(AFCalculationOrderGetNumFields)(doc, &count);
  if (count <= 0) return;
  // The engine and the context are held for the whole pass.
  const ScriptSession session(document.get(), kOperation, kSource);
  const auto& hub = session.hub;
  const auto& js = session.js;
  const auto& context = session.context;
  for (int32_t i = 0; i < count; ++i) {
    _AFPDFieldRec* rawField = nullptr;
    ZUVI_FORMS(AFCalculationOrderGetField)(doc, i, &rawField);
    const FieldW field(rawField, true);
    if (!field) continue;
    _PDActionRec* rawAction = nullptr;
    ZUVI_FORMS(AFPDFieldGetCalculateAction)(field.get(), &rawAction);
    const ActionW action(rawAction, true);
    if (!action || !IsJavaScript(action.get())) continue;
    try {
      const std::wstring current = FieldValue(field.get());
      EventObject object(js.get());
      TargetRelease release;
      object.SetText(L"type", L"Field");
      object.SetText(L"name", L"Calculate");
      const auto logic = ScriptLogic(hub);
      if (!logic) NotInitialized(kOperation, kSource);
      object.SetTarget(logic.get(), field.get());
      release.event = &object;
      object.SetText(L"targetName", FieldName(field.get()));
      object.SetText(L"value", current);
      object.SetBool(L"rc", true);
      object.Publish(context.get());
      ExecuteJavaScriptAction(action.get());

      const auto rc = object.Get(L"rc");
      if (!rc) NotInitialized(kOperation, kSource);
      if (!Truth(rc.get())) continue;
      const auto value = object.Get(L"value");
      if (!value) NotInitialized(kOperation, kSource);
      int32_t type = -1;
      value->GetType(&type);
      if (type == -1) continue;
      const std::wstring text = Text(value.get());
      if (text == FieldValue(field.get())) continue;
      SetFieldValue(field.get(), text);
    } catch (const ServiceObjectException&) {
      // This field keeps its value; the pass goes on.
    }
  }
}
