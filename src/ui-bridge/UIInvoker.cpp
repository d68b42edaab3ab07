// "UIInvoker" over the main queue. A job keeps a weak record of its invoker
// and holds the invoker while it runs, so it never keeps the invoker alive
// and never runs once the invoker's destruction began.
#include "ui/UIInvoker.h"

#include <memory>

#include "main-queue/MainQueue.h"
#include "service-common/so_result.h"

namespace {

// "UIIC" in memory.
constexpr uint32_t kCallbackMarkerValue = 0x43494955;
const uint32_t _callback_marker = kCallbackMarkerValue;

class callback {
 public:
  callback(ServiceObject* invoker, void* arg) : marker_(_callback_marker), arg_(arg), invoker_(invoker) {}
  virtual ~callback() = default;
  callback(const callback&) = delete;
  callback& operator=(const callback&) = delete;

  // The queue's entry: runs the job while its invoker lives, then frees it.
  static void dispatch(void* context) {
    auto* record = static_cast<callback*>(context);
    if (!record || record->marker_ != _callback_marker) return;
    std::unique_ptr<callback> owned(record);
    const auto holder = owned->invoker_.Lock();
    if (holder) owned->call();
  }

 protected:
  virtual void call() = 0;
  void* arg() const { return arg_; }

 private:
  uint32_t marker_;
  void* arg_;
  SODetails::ServiceObjectWeakReference invoker_;
};

class async_callback final : public callback {
 public:
  async_callback(ServiceObject* invoker, UIInvokeAsyncFunction fn, void* arg) : callback(invoker, arg), fn_(fn) {}

 private:
  void call() override {
    if (fn_) fn_(arg());
  }
  UIInvokeAsyncFunction fn_;
};

class sync_callback final : public callback {
 public:
  sync_callback(ServiceObject* invoker, UIInvokeSyncFunction fn, void* arg, int32_t* result)
      : callback(invoker, arg), fn_(fn), result_(result) {}

 private:
  void call() override {
    if (fn_ && result_) *result_ = fn_(arg());
  }
  UIInvokeSyncFunction fn_;
  int32_t* result_;
};

class UIInvokerImpl : public SOImpl::CppUIInvokerBase<UIInvokerImpl> {
 public:
  int32_t UIInvokeSync(UIInvokeSyncFunction fn, void* arg, int32_t* result) {
    if (!fn || !result) return SOResult::kInvalidArgument;
    if (MainQueueIsCurrent()) {
      *result = fn(arg);
      return SOResult::kOk;
    }
    // The record is freed by the queue's entry, on the main thread.
    MainQueuePostAndWait(&callback::dispatch, new sync_callback(Self(), fn, arg, result));
    return SOResult::kOk;
  }

  int32_t UIInvokeAsync(UIInvokeAsyncFunction fn, void* arg) {
    if (!fn) return SOResult::kInvalidArgument;
    MainQueuePost(&callback::dispatch, new async_callback(Self(), fn, arg));
    return SOResult::kOk;
  }

  int32_t UIInvokeAsyncLater(UIInvokeAsyncFunction fn, void* arg, uint32_t delay) {
    if (!fn) return SOResult::kInvalidArgument;
    const uint64_t delayNs = uint64_t{delay} * 1000000ull;
    MainQueuePostAfter(delayNs, &callback::dispatch, new async_callback(Self(), fn, arg));
    return SOResult::kOk;
  }

 private:
  ServiceObject* Self() { return static_cast<UIInvoker*>(this); }
};

}  // namespace

SODetails::BasicServiceObjectPtr<UIInvoker> CreateUIInvoker() {
  auto made = UIInvokerImpl::CreateInstance();
  return SODetails::BasicServiceObjectPtr<UIInvoker>::Attach(static_cast<UIInvoker*>(made.Detach()));
}
