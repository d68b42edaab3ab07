// What the tests and the sandbox probe share: the services, the lock and
// context scopes, and running a text to its value's text.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "service-common/ServiceProviderClient.h"
#include "support/ScriptServices.h"

namespace scripttest {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

inline Ptr<JSService> Js() { return SP::GetServiceAs<JSService>("JSService"); }
inline Ptr<ScriptLogicService> Logic() { return SP::GetServiceAs<ScriptLogicService>("ScriptLogicService"); }

template <class I>
Ptr<I> Own(I* p) {
  return Ptr<I>::Attach(p);
}

class LockScope {
 public:
  explicit LockScope(JSService* js) : js_(js) { js_->Lock(&record_); }
  ~LockScope() {
    if (record_) js_->Unlock(record_);
  }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  JSService* js_;
  _JSLockRec* record_ = nullptr;
};

class ContextScope {
 public:
  explicit ContextScope(JSContext* context) : context_(context) { context_->Enter(); }
  ~ContextScope() { context_->Exit(); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  JSContext* context_;
};

inline Ptr<JSContext> NewContext() {
  JSContext* context = nullptr;
  Logic()->CreateContextForDocument(&context);
  return Own(context);
}

// The value's text by the two-call protocol.
inline std::wstring Text(JSValue* value) {
  uint32_t length = 0;
  value->ToString(nullptr, 0, &length);
  std::wstring text(length, L'\0');
  value->ToString(text.data(), length, &length);
  text.resize(length);
  return text;
}

// Compiles and runs `source` in the entered context; null when it does
// not compile. Failing runs raise.
inline Ptr<JSValue> Eval(JSService* js, const std::wstring& source) {
  JSScript* script = nullptr;
  js->CompileScript(source.c_str(), &script);
  if (!script) return {};
  auto owned = Own(script);
  JSValue* result = nullptr;
  owned->Run(&result);
  return Own(result);
}

}  // namespace scripttest
