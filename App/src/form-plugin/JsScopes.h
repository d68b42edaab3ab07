// Scopes over the scripting proxies: the engine's lock and an entered
// context, each given back on every way out.
#pragma once

#include "bl/BLScripting.h"
#include "service-common/so_declare.h"

namespace js {

// Holds the engine exclusively from construction to destruction.
class Lock {
 public:
  explicit Lock(JSService* js) : js_(js) { js_->Lock(&record_); }
  ~Lock() {
    try {
      if (record_) js_->Unlock(record_);
    } catch (const ServiceObjectException&) {
      // The engine refused its own record: nothing more to give back.
    }
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  JSService* js_;
  _JSLockRec* record_ = nullptr;
};

// The context entered from construction to destruction; taken inside a Lock.
class ContextScope {
 public:
  explicit ContextScope(JSContext* context) : context_(context) { context_->Enter(); }
  ~ContextScope() {
    try {
      context_->Exit();
    } catch (const ServiceObjectException&) {
      // Leaving a context that is not the innermost one is the engine's error.
    }
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  JSContext* context_;
};

}  // namespace js
