// The process's invoker object: main-thread jobs given as callable objects,
// for the user-interface code that hands work back to the main thread (the
// comments list, its panel, plug-ins). The application makes one at
// start-up and keeps it.
#pragma once

#include <cstdint>
#include <functional>

#include "notice-hub/ObjectModel.h"
#include "service-common/service_object.h"
#include "ui/UIInvoker.h"
#include "ui/WindowKitApi.h"

namespace UI {

class WINDOW_KIT_API UIInvokerProtocol : public ui::Object {
 public:
  using ui::Object::Object;
  // The object holds an invoker.
  virtual bool IsValid() const = 0;
  // The calling thread is not the one that made the object.
  virtual bool NeedInvoke() const = 0;
  // The callable's result; 0 for an empty callable or without an invoker.
  virtual int32_t InvokeSync(std::function<int32_t()> fn) = 0;
  virtual void InvokeAsync(std::function<void()> fn) = 0;
  virtual void UIInvokeAsyncLater(std::function<void()> fn, uint32_t delayMs) = 0;
};

// A new object with one reference for the caller. An empty pointer asks the
// "BLUIGateway" service for an invoker; when it has none this throws
// ServiceObjectException code 2 "Not initialized" ("Invoker").
WINDOW_KIT_API UIInvokerProtocol* CreateUIInvokerProtocol(SODetails::BasicServiceObjectPtr<UIInvoker> invoker);

}  // namespace UI
