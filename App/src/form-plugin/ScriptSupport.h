// What the field and widget events share: the hub and the scripting
// services, event objects built property by property, and texts read in two
// calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "JsScopes.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "bl/BLScripting.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"

namespace form_plugin {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

using FieldW = ZUVI::_Detail::WrapperBase<_AFPDFieldRec*, ZUVI::_Detail::AFPDFieldTraits>;
using ActionW = ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits>;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

inline constexpr int32_t kNotInitialized = 2;
// The longest text read back from a script, in characters.
inline constexpr uint32_t kMaxScriptText = 1u << 24;

using SL::AtomOf;

// Raises "Not initialized" for `function` of `file`.
[[noreturn]] void NotInitialized(const char* function, const char* file);

Ptr<BLService> Hub();
// The pointer's shape over the document view; nothing without a hub or its
// cursor service.
void SetPointerCursor(BLCursorType kind);

// A service the plug-in can do without (the render service, the locale
// manager): empty when no provider has it, where the lookup would raise.
template <class I>
Ptr<I> ServiceIfAny(const char* name) {
  try {
    return SP::GetServiceAs<I>(name);
  } catch (const ServiceObjectException&) {
    return {};
  }
}
Ptr<JSService> ScriptEngine(const Ptr<BLService>& hub);
Ptr<ScriptLogicService> ScriptLogic(const Ptr<BLService>& hub);
Ptr<JSContext> ScriptContext(BLDocument* document);

// A text of the document model's two-call protocol (length, then the text).
template <class Get>
std::wstring ReadModelText(const Get& get) {
  uint32_t length = 0;
  get(static_cast<wchar_t*>(nullptr), uint32_t{0}, &length);
  if (length == 0) return {};
  std::wstring text(length, L'\0');
  uint32_t got = 0;
  if (get(text.data(), length, &got) != 0) return {};
  text.resize(std::min(got, length));
  return text;
}

// The engine held and the document's context entered for one event or
// pass; "Not initialized" for `operation` of `source` without either.
class ScriptSession {
 public:
  ScriptSession(BLDocument* document, const char* operation, const char* source);
  ScriptSession(const ScriptSession&) = delete;
  ScriptSession& operator=(const ScriptSession&) = delete;

  const Ptr<BLService> hub;
  const Ptr<JSService> js;

 private:
  std::optional<js::Lock> lock_;

 public:
  Ptr<JSContext> context;

 private:
  std::optional<js::ContextScope> scope_;
};

std::wstring FieldName(_AFPDFieldRec* field);
std::wstring FieldValue(_AFPDFieldRec* field);
void SetFieldValue(_AFPDFieldRec* field, const std::wstring& value);

// Builds one event object in the entered context.
class EventObject {
 public:
  explicit EventObject(JSService* js);
  void SetText(const wchar_t* name, const std::wstring& text);
  void SetBool(const wchar_t* name, bool value);
  void SetInt(const wchar_t* name, int32_t value);
  void SetValue(const wchar_t* name, JSValue* value);
  // "target": a new "Field" over `field` (which may be null).
  void SetTarget(ScriptLogicService* logic, _AFPDFieldRec* field);
  // Makes it the global "event" of `context`.
  void Publish(JSContext* context);
  // The property, null when absent.
  Ptr<JSValue> Get(const wchar_t* name);
  // The target's field handle is the caller's: the target lets it go when
  // the event is over, so that a script that kept it reaches no freed field.
  void ForgetTarget() noexcept;

 private:
  JSService* js_;
  Ptr<JSObject> object_;
  Ptr<JSObject> target_;
};

bool Truth(JSValue* value);
std::wstring Text(JSValue* value);

}  // namespace form_plugin
