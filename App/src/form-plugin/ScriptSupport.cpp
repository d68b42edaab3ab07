/*
 * Connects form events to the scripting engine. A caller opens a session, which finds the hub,
 * takes the engine's lock and enters the document's context. It then fills an event object with
 * properties and a target field, publishes it as a global for scripts to see, and reads the
 * answers back through the truth and text helpers. Services hand out raw pointers, which are
 * attached to owning ones at once, so early returns and exceptions release them.
 */
#include "ScriptSupport.h"

#include <algorithm>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"

namespace form_plugin {

// The line recorded is that of this throw, whoever calls, so only the function and file arguments
// tell where the failure arose.
void NotInitialized(const char* function, const char* file) {
  throw ServiceObjectException(kNotInitialized, L"Not initialized", function, file, __LINE__);
}

Ptr<BLService> Hub() { return SP::GetServiceAs<BLService>("BLService"); }

void SetPointerCursor(BLCursorType kind) {
  const auto hub = Hub();
  if (!hub) return;
  BLCursor* raw = nullptr;
  try {
    hub->GetBLCursor(&raw);
  } catch (const ServiceObjectException&) {
    // A hub without the cursor service leaves the pointer as it is.
    return;
  }
  const auto cursor = Ptr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(kind);
}

Ptr<JSService> ScriptEngine(const Ptr<BLService>& hub) {
  JSService* raw = nullptr;
  // A null hub gives an empty result, so the session's one check on the engine covers both
  // failures.
  if (hub) hub->GetJSService(&raw);
  return Ptr<JSService>::Attach(raw);
}

Ptr<ScriptLogicService> ScriptLogic(const Ptr<BLService>& hub) {
  ScriptLogicService* raw = nullptr;
  if (hub) hub->GetJavaScriptService(&raw);
  return Ptr<ScriptLogicService>::Attach(raw);
}

Ptr<JSContext> ScriptContext(BLDocument* document) {
  JSContext* raw = nullptr;
  if (document) document->GetJavaScriptContext(&raw);
  return Ptr<JSContext>::Attach(raw);
}

// The hub must be declared before the engine, which is initialised from it. Lock, context and
// scope follow in that order and are destroyed in reverse, so the context is left before the lock
// is released.
ScriptSession::ScriptSession(BLDocument* document, const char* operation, const char* source)
    : hub(Hub()), js(ScriptEngine(hub)) {
  if (!js) NotInitialized(operation, source);
  lock_.emplace(js.get());
  context = ScriptContext(document);
  if (!context) NotInitialized(operation, source);
  scope_.emplace(context.get());
}

std::wstring FieldName(_AFPDFieldRec* field) {
  if (!field) return {};
  // The lambda runs twice, first with no buffer to learn the length. A null field, an empty name
  // and a failed read all come back as empty text.
  return ReadModelText([field](wchar_t* b, uint32_t n, uint32_t* got) {
    return ZUVI_FORMS(AFPDFieldGetName)(field, b, n, got);
  });
}

std::wstring FieldValue(_AFPDFieldRec* field) {
  if (!field) return {};
  return ReadModelText([field](wchar_t* b, uint32_t n, uint32_t* got) {
    return ZUVI_FORMS(AFPDFieldGetValue)(field, b, n, got);
  });
}

void SetFieldValue(_AFPDFieldRec* field, const std::wstring& value) {
  if (field) ZUVI_FORMS(AFPDFieldSetValue)(field, value.c_str(), static_cast<uint32_t>(value.size()), nullptr);
}

// The engine is kept as a bare pointer, so the caller must hold it for as long as properties are
// being set.
EventObject::EventObject(JSService* js) : js_(js) {
  JSObject* raw = nullptr;
  js_->NewObject(&raw);
  object_ = Ptr<JSObject>::Attach(raw);
  if (!object_) NotInitialized("EventObject", __FILE__);
}

void EventObject::SetValue(const wchar_t* name, JSValue* value) { object_->Set(name, value); }

void EventObject::SetText(const wchar_t* name, const std::wstring& text) {
  JSValue* raw = nullptr;
  // Capped before the cast, since a size above INT32_MAX would not fit the signed length.
  js_->NewString(text.c_str(), static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX)), &raw);
  const auto value = Ptr<JSValue>::Attach(raw);
  SetValue(name, value.get());
}

void EventObject::SetBool(const wchar_t* name, bool b) {
  JSValue* raw = nullptr;
  js_->NewBoolean(b, &raw);
  const auto value = Ptr<JSValue>::Attach(raw);
  SetValue(name, value.get());
}

void EventObject::SetInt(const wchar_t* name, int32_t n) {
  JSValue* raw = nullptr;
  js_->NewInt32(n, &raw);
  const auto value = Ptr<JSValue>::Attach(raw);
  SetValue(name, value.get());
}

void EventObject::SetTarget(ScriptLogicService* logic, _AFPDFieldRec* field) {
  JSObject* raw = nullptr;
  logic->NewClassInstance(L"Field", &raw);
  target_ = Ptr<JSObject>::Attach(raw);
  if (!target_) NotInitialized("EventObject", __FILE__);
  // The script object carries the bare field handle in slot 0, the slot ForgetTarget later clears.
  target_->SetInternalField(0, field);
  JSValue* rawValue = nullptr;
  target_->ToValue(&rawValue);
  const auto value = Ptr<JSValue>::Attach(rawValue);
  SetValue(L"target", value.get());
}

void EventObject::Publish(JSContext* context) {
  JSObject* rawGlobal = nullptr;
  context->GetGlobal(&rawGlobal);
  const auto global = Ptr<JSObject>::Attach(rawGlobal);
  JSValue* rawValue = nullptr;
  object_->ToValue(&rawValue);
  const auto value = Ptr<JSValue>::Attach(rawValue);
  if (!global || !value) NotInitialized("EventObject", __FILE__);
  global->Set(L"event", value.get());
}

Ptr<JSValue> EventObject::Get(const wchar_t* name) {
  JSValue* raw = nullptr;
  object_->Get(name, &raw);
  return Ptr<JSValue>::Attach(raw);
}

void EventObject::ForgetTarget() noexcept {
  if (!target_) return;
  // Nothing may escape a noexcept method, so a service error ends here.
  try {
    target_->SetInternalField(0, nullptr);
  } catch (const ServiceObjectException&) {
  }
}

// The value must not be null, though Get can return an empty pointer: test that first.
bool Truth(JSValue* value) {
  bool truth = false;
  value->ToBoolean(&truth);
  return truth;
}

std::wstring Text(JSValue* value) {
  uint32_t length = 0;
  value->ToString(nullptr, 0, &length);
  // A script's answer longer than any field holds is refused whole.
  if (length > kMaxScriptText) NotInitialized("Text", __FILE__);
  std::wstring text(length, L'\0');
  if (length) value->ToString(text.data(), length, &length);
  // The second call rewrites the length. With 5 characters allocated, a report of 3 trims the text
  // to 3, while a report of 9 leaves it at 5.
  text.resize(std::min<std::size_t>(length, text.size()));
  return text;
}

}  // namespace form_plugin
