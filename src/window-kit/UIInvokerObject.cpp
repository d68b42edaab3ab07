/*
 * Adapts an Invoker, built over a service object, to the UIInvokerProtocol interface by forwarding
 * validity checks and calls to it; the factory makes and fills the adapter in one step.
 */
#include "ui/UIInvokerObject.h"

#include <memory>
#include <utility>

#include "ui/UIInvokeWrapper.h"

namespace UI {

namespace {

class _UIInvoker final : public UIInvokerProtocol {
 public:
  void initWithInwokerSO(SODetails::BasicServiceObjectPtr<UIInvoker> invoker) {
    _invoker = std::make_unique<Invoker>(std::move(invoker));
  }
  bool IsValid() const override { return _invoker && _invoker->IsValid(); }
  bool NeedInvoke() const override { return _invoker && _invoker->NeedInvoke(); }
  // With no _invoker yet, fn is not run and 0 comes back, which a function that did run may also
  // return.
  int32_t InvokeSync(std::function<int32_t()> fn) override {
    return _invoker ? _invoker->UIInvokeSync(std::move(fn)) : 0;
  }
  void InvokeAsync(std::function<void()> fn) override {
    if (_invoker) _invoker->UIInvokeAsync(std::move(fn));
  }
  void UIInvokeAsyncLater(std::function<void()> fn, uint32_t delayMs) override {
    if (_invoker) _invoker->UIInvokeAsyncLater(std::move(fn), delayMs);
  }

 private:
  ~_UIInvoker() override = default;
  std::unique_ptr<Invoker> _invoker;
};

}  // namespace

// Adopt takes over the new object's first reference and Detach hands it out, so the caller owns it
// and must call Release.
UIInvokerProtocol* CreateUIInvokerProtocol(SODetails::BasicServiceObjectPtr<UIInvoker> invoker) {
  auto made = ui::Ref<_UIInvoker>::Adopt(new _UIInvoker());
  made->initWithInwokerSO(std::move(invoker));
  return made.Detach();
}

}  // namespace UI
