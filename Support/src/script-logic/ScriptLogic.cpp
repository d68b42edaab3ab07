// The scripting services, "JSService" and "ScriptLogicService", and the
// objects they hand out, over the process's one engine.
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>

#include "Engine.h"
#include "service-common/module_entry.h"
#include "support/ScriptServices.h"

using script::Context;
using script::Engine;
using script::Pinned;

namespace {

constexpr wchar_t kFieldClass[] = L"Field";

// The implementation behind `object` when it is one of this module's
// objects of class Impl; null for a foreign or missing object.
template <class Impl, class I>
Impl* Ours(I* object) {
  if (!object) return nullptr;
  const ServiceObject* so = object;
  if (so->so_Invoke != &SODetails::ServiceObjectCppTheConcrete<Impl>::_static_Invoke) return nullptr;
  return static_cast<Impl*>(object);
}

// A new object of class Impl; the caller owns its reference.
template <class Impl, class... A>
typename Impl::Interface* Make(A&&... args) {
  return static_cast<typename Impl::Interface*>(Impl::CreateInstance(std::forward<A>(args)...).Detach());
}

duk_context* CtxOf(Engine* e, const Pinned& held) { return held.owner ? held.owner->thread : e->Main(); }

// An object may only meet objects of its own context.
bool SameContext(const Pinned& a, const Pinned& b) {
  return !a.isObject || !b.isObject || a.owner == b.owner;
}

class JSValueImpl;
class JSObjectImpl;

class JSValueImpl : public SOImpl::CppJSValueBase<JSValueImpl> {
 public:
  explicit JSValueImpl(std::unique_ptr<Pinned> held) : held_(std::move(held)) {}

  int32_t GetType(int32_t* type) {
    if (!type) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    int32_t code = -1;
    const bool ok = e->Protected(CtxOf(e, *held_), [&](duk_context* c) {
      e->PushPinned(c, held_->pin);
      switch (duk_get_type(c, -1)) {
        case DUK_TYPE_UNDEFINED:
          code = JSValueType::kUndefined;
          break;
        case DUK_TYPE_NULL:
          code = JSValueType::kNull;
          break;
        case DUK_TYPE_BOOLEAN:
          code = JSValueType::kBoolean;
          break;
        case DUK_TYPE_NUMBER:
          code = JSValueType::kNumber;
          break;
        case DUK_TYPE_STRING:
          code = duk_is_symbol(c, -1) ? JSValueType::kSymbol : JSValueType::kString;
          break;
        case DUK_TYPE_LIGHTFUNC:
          code = JSValueType::kFunction;
          break;
        default:
          code = duk_is_function(c, -1) ? JSValueType::kFunction : JSValueType::kObject;
          break;
      }
    });
    if (!ok) return SOResult::kFailed;
    *type = code;
    return SOResult::kOk;
  }

  int32_t ToBoolean(bool* value) {
    if (!value) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    bool truth = false;
    if (!e->Protected(CtxOf(e, *held_), [&](duk_context* c) {
          e->PushPinned(c, held_->pin);
          truth = duk_to_boolean(c, -1) != 0;
        }))
      return SOResult::kFailed;
    *value = truth;
    return SOResult::kOk;
  }

  // A value's text (ToString may run the script's own toString) in the
  // two-call protocol: the length first, then exactly that many characters.
  int32_t ToString(wchar_t* buffer, uint32_t capacity, uint32_t* length) {
    if (!length) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    std::wstring text;
    std::wstring error;
    if (!e->Protected(
            CtxOf(e, *held_),
            [&](duk_context* c) {
              e->PushPinned(c, held_->pin);
              duk_size_t n = 0;
              duk_to_string(c, -1);
              const char* s = duk_get_lstring(c, -1, &n);
              text = script::FromEngineText(s, n);
            },
            &error)) {
      script::LogScriptError(L"A script value could not be converted to text", error);
      return SOResult::kFailed;
    }
    if (text.size() > UINT32_MAX) return SOResult::kFailed;
    *length = static_cast<uint32_t>(text.size());
    if (!buffer || capacity < text.size()) return SOResult::kBufferTooSmall;
    std::wmemcpy(buffer, text.data(), text.size());
    return SOResult::kOk;
  }

  int32_t ToObject(JSObject** object);

  Pinned& Held() { return *held_; }

 private:
  std::unique_ptr<Pinned> held_;
};

class JSObjectImpl : public SOImpl::CppJSObjectBase<JSObjectImpl> {
 public:
  explicit JSObjectImpl(std::unique_ptr<Pinned> held) : held_(std::move(held)) {}

  int32_t ToValue(JSValue** value) {
    if (!value) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    std::unique_ptr<Pinned> held;
    if (!e->Protected(CtxOf(e, *held_), [&](duk_context* c) {
          e->PushPinned(c, held_->pin);
          held = e->Hold(c, -1, held_->owner);
        }))
      return SOResult::kFailed;
    *value = Make<JSValueImpl>(std::move(held));
    return SOResult::kOk;
  }

  int32_t Set(const wchar_t* name, JSValue* value) {
    JSValueImpl* v = Ours<JSValueImpl>(value);
    if (!name || !v) return SOResult::kInvalidArgument;
    if (!SameContext(*held_, v->Held())) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    const std::string key = script::ToEngineText(name, std::wcslen(name));
    std::wstring error;
    if (!e->Protected(
            CtxOf(e, *held_),
            [&](duk_context* c) {
              e->PushPinned(c, held_->pin);
              duk_push_lstring(c, key.data(), key.size());
              e->PushPinned(c, v->Held().pin);
              duk_put_prop(c, -3);
            },
            &error)) {
      script::LogScriptError(L"A script property could not be set", error);
      return SOResult::kFailed;
    }
    return SOResult::kOk;
  }

  int32_t Get(const wchar_t* name, JSValue** value) {
    if (!name || !value) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    const std::string key = script::ToEngineText(name, std::wcslen(name));
    std::unique_ptr<Pinned> held;
    std::wstring error;
    if (!e->Protected(
            CtxOf(e, *held_),
            [&](duk_context* c) {
              e->PushPinned(c, held_->pin);
              duk_push_lstring(c, key.data(), key.size());
              if (!duk_has_prop(c, -2)) return;
              duk_push_lstring(c, key.data(), key.size());
              duk_get_prop(c, -2);
              held = e->Hold(c, -1, held_->owner);
            },
            &error)) {
      script::LogScriptError(L"A script property could not be read", error);
      return SOResult::kFailed;
    }
    *value = held ? Make<JSValueImpl>(std::move(held)) : nullptr;
    return SOResult::kOk;
  }

  int32_t SetInternalField(int index, void* field) {
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    return e->SetInternalField(held_->heapptr, index, field);
  }

  int32_t GetInternalField(int index, void** field) {
    if (!field) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    return e->GetInternalField(held_->heapptr, index, field);
  }

  int32_t GetPrototype(JSValue** value) {
    if (!value) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    std::unique_ptr<Pinned> held;
    const Context* context = held_->owner.get();
    if (!e->Protected(CtxOf(e, *held_), [&](duk_context* c) {
          // The binding of the document and its view lives on the prototype
          // the context made; a script that swaps the global's prototype
          // must not hand natives an object of its choosing.
          if (context && held_->heapptr == context->global) {
            e->PushPinned(c, context->hostPrototypePin);
          } else {
            e->PushPinned(c, held_->pin);
            duk_get_prototype(c, -1);
          }
          if (duk_is_object(c, -1)) held = e->Hold(c, -1, held_->owner);
        }))
      return SOResult::kFailed;
    *value = held ? Make<JSValueImpl>(std::move(held)) : nullptr;
    return SOResult::kOk;
  }

  Pinned& Held() { return *held_; }

 private:
  std::unique_ptr<Pinned> held_;
};

int32_t JSValueImpl::ToObject(JSObject** object) {
  if (!object) return SOResult::kInvalidArgument;
  Engine* e = Engine::Get();
  if (!e) return SOResult::kFailed;
  std::lock_guard lock(e->Mutex());
  // A primitive becomes an object of the context entered now.
  std::shared_ptr<Context> owner = held_->isObject ? held_->owner : e->Entered();
  duk_context* ctx = owner ? owner->thread : e->Main();
  if (!held_->isObject && !owner) return SOResult::kFailed;
  std::unique_ptr<Pinned> held;
  std::wstring error;
  if (!e->Protected(
          ctx,
          [&](duk_context* c) {
            e->PushPinned(c, held_->pin);
            duk_to_object(c, -1);
            held = e->Hold(c, -1, owner);
          },
          &error)) {
    script::LogScriptError(L"A script value is not an object", error);
    return SOResult::kFailed;
  }
  *object = Make<JSObjectImpl>(std::move(held));
  return SOResult::kOk;
}

class JSScriptImpl : public SOImpl::CppJSScriptBase<JSScriptImpl> {
 public:
  explicit JSScriptImpl(std::unique_ptr<Pinned> held) : held_(std::move(held)) {}

  // Runs in the context the script was compiled for.
  int32_t Run(JSValue** result) {
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    std::unique_ptr<Pinned> value;
    std::wstring error;
    if (!e->Protected(
            CtxOf(e, *held_),
            [&](duk_context* c) {
              e->PushPinned(c, held_->pin);
              duk_call(c, 0);
              if (result) value = e->Hold(c, -1, held_->owner);
            },
            &error)) {
      script::LogScriptError(L"A script failed", error);
      return SOResult::kFailed;
    }
    if (result) *result = Make<JSValueImpl>(std::move(value));
    return SOResult::kOk;
  }

 private:
  std::unique_ptr<Pinned> held_;
};

class JSContextImpl : public SOImpl::CppJSContextBase<JSContextImpl> {
 public:
  explicit JSContextImpl(std::shared_ptr<Context> context) : context_(std::move(context)) {}

  int32_t Enter() {
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    e->Enter(context_);
    return SOResult::kOk;
  }

  int32_t Exit() {
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    return e->Exit(context_.get()) ? SOResult::kOk : SOResult::kFailed;
  }

  int32_t GetGlobal(JSObject** global) {
    if (!global) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    std::unique_ptr<Pinned> held;
    if (!e->Protected(context_->thread, [&](duk_context* c) {
          duk_push_global_object(c);
          held = e->Hold(c, -1, context_);
        }))
      return SOResult::kFailed;
    *global = Make<JSObjectImpl>(std::move(held));
    return SOResult::kOk;
  }

 private:
  std::shared_ptr<Context> context_;
};

class JSServiceImpl : public SOImpl::CppJSServiceBase<JSServiceImpl> {
 public:
  int32_t Lock(_JSLockRec** record) {
    if (!record) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    *record = e->Lock();
    return SOResult::kOk;
  }

  int32_t Unlock(_JSLockRec* record) {
    if (!record) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    return e->Unlock(record);
  }

  int32_t NewBoolean(bool value, JSValue** out) {
    return NewPrimitive(out, [value](duk_context* c) { duk_push_boolean(c, value); });
  }

  int32_t NewInt32(int32_t value, JSValue** out) {
    return NewPrimitive(out, [value](duk_context* c) { duk_push_int(c, value); });
  }

  int32_t NewString(const wchar_t* text, int32_t length, JSValue** out) {
    if (!text || !out || length < kJSZeroTerminated) return SOResult::kInvalidArgument;
    const std::size_t n = length == kJSZeroTerminated ? std::wcslen(text) : static_cast<std::size_t>(length);
    // Every character takes at least one byte of the heap.
    if (n > script::kHeapCap) return SOResult::kFailed;
    const std::string s = script::ToEngineText(text, n);
    return NewPrimitive(out, [&s](duk_context* c) { duk_push_lstring(c, s.data(), s.size()); });
  }

  int32_t NewObject(JSObject** out) {
    if (!out) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    std::shared_ptr<Context> context = e->Entered();
    if (!context) return SOResult::kFailed;
    std::unique_ptr<Pinned> held;
    if (!e->Protected(context->thread, [&](duk_context* c) {
          duk_push_object(c);
          held = e->Hold(c, -1, context);
        }))
      return SOResult::kFailed;
    *out = Make<JSObjectImpl>(std::move(held));
    return SOResult::kOk;
  }

  // A text that does not compile (or does not fit the heap or the time
  // budget) gives a null script.
  int32_t CompileScript(const wchar_t* text, JSScript** out) {
    if (!text || !out) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    std::shared_ptr<Context> context = e->Entered();
    if (!context) return SOResult::kFailed;
    *out = nullptr;
    const std::size_t n = std::wcslen(text);
    if (n > script::kHeapCap) {
      script::LogScriptError(L"A script did not compile", L"the text is larger than the engine's heap");
      return SOResult::kOk;
    }
    const std::string source = script::ToEngineText(text, n);
    std::unique_ptr<Pinned> held;
    std::wstring error;
    const bool ok = e->Protected(
        context->thread,
        [&](duk_context* c) {
          duk_push_lstring(c, source.data(), source.size());
          duk_push_string(c, "script");
          duk_compile(c, 0);
          held = e->Hold(c, -1, context);
        },
        &error);
    if (!ok) {
      script::LogScriptError(L"A script did not compile", error);
      return SOResult::kOk;
    }
    *out = Make<JSScriptImpl>(std::move(held));
    return SOResult::kOk;
  }

 private:
  template <class Push>
  int32_t NewPrimitive(JSValue** out, const Push& push) {
    if (!out) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    std::unique_ptr<Pinned> held;
    if (!e->Protected(e->Main(), [&](duk_context* c) {
          push(c);
          held = e->Hold(c, -1, nullptr);
        }))
      return SOResult::kFailed;
    *out = Make<JSValueImpl>(std::move(held));
    return SOResult::kOk;
  }
};

class ScriptLogicServiceImpl : public SOImpl::CppScriptLogicServiceBase<ScriptLogicServiceImpl> {
 public:
  int32_t Initialize() { return Engine::Get() ? SOResult::kOk : SOResult::kFailed; }

  int32_t CreateContextForDocument(JSContext** out) {
    if (!out) return SOResult::kInvalidArgument;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    std::wstring error;
    std::shared_ptr<Context> context = e->NewContext(&error);
    if (!context) {
      script::LogScriptError(L"No script context could be made", error);
      return SOResult::kFailed;
    }
    *out = Make<JSContextImpl>(std::move(context));
    return SOResult::kOk;
  }

  int32_t NewClassInstance(const wchar_t* className, JSObject** out) {
    if (!className || !out) return SOResult::kInvalidArgument;
    if (std::wcscmp(className, kFieldClass) != 0) return SOResult::kNotFound;
    Engine* e = Engine::Get();
    if (!e) return SOResult::kFailed;
    std::lock_guard lock(e->Mutex());
    std::shared_ptr<Context> context = e->Entered();
    if (!context) return SOResult::kFailed;
    std::unique_ptr<Pinned> held;
    if (!e->Protected(context->thread, [&](duk_context* c) {
          duk_push_object(c);
          e->PushPinned(c, context->fieldPrototypePin);
          duk_set_prototype(c, -2);
          e->MakeHostObject(c, -1, script::kFieldClassFields);
          held = e->Hold(c, -1, context);
        }))
      return SOResult::kFailed;
    *out = Make<JSObjectImpl>(std::move(held));
    return SOResult::kOk;
  }
};

}  // namespace

SO_REGISTER_CLASS(JSServiceImpl, "JSService");
SO_REGISTER_CLASS(ScriptLogicServiceImpl, "ScriptLogicService");
