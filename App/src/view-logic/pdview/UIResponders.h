// Named notifications caught on whatever thread sends them and delivered
// again on the main thread, through the owner's invoker.
//
//   ns::UIRespondersHolder holder;
//   holder.Push(&invoker, atom, [this](auto sender, void* data, bool*) { ... }, storage);
//
// A responder attaches to the storage it is given. Each catch queues one
// delivery and returns; the sending thread never waits. Deliveries still
// queued when the holder is gone run nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "service-common/service_object.h"
#include "signal-service/Notifications.h"
#include "signal-service/Signaler.h"
#include "ui/UIInvokeWrapper.h"

namespace ns {

// Turns a notification's data word, when it is caught, into something the
// delivery owns: the delivery passes the pointer it holds instead of the
// word. For data that lives only while the send runs, or for a stamp taken
// at the time of the catch. It runs on the sending thread and must not reach
// into the owner.
using CatchData = std::function<std::shared_ptr<void>(void* data)>;

namespace detail {

// Tells queued deliveries whether their owner still lives. A delivery runs
// under the gate's lock, so closing the gate from another thread waits for a
// delivery that is running.
class OwnerGate {
 public:
  template <class F>
  void Run(F&& f) {
    std::lock_guard lock(mutex_);
    if (open_) f();
  }
  void Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::recursive_mutex mutex_;
  bool open_ = true;
};

}  // namespace detail

class UIAsyncResponder {
 public:
  static constexpr uint32_t kTag = 0x50534552;
  static constexpr int kNotAttached = 19;

  UIAsyncResponder(UI::Invoker* invoker, uint32_t atom, ResponderCallback callback,
                   SODetails::BasicServiceObjectPtr<NSRespondersStorage> storage, CatchData onCatch,
                   std::shared_ptr<detail::OwnerGate> gate);
  ~UIAsyncResponder();
  UIAsyncResponder(const UIAsyncResponder&) = delete;
  UIAsyncResponder& operator=(const UIAsyncResponder&) = delete;

  // 19 until attached, then what the storage answered; only 0 is attached.
  int Status() const { return status_; }

  // The function the storage calls, on the sending thread.
  static void _NSResponderCallback(NSResponderData* data);

 private:
  void Catch(const NSResponderData& data);

  uint32_t tag_ = kTag;
  SODetails::BasicServiceObjectPtr<NSRespondersStorage> storage_;
  uint32_t atom_;
  ResponderCallback callback_;
  CatchData onCatch_;
  int status_ = kNotAttached;
  UI::Invoker* invoker_;
  std::shared_ptr<detail::OwnerGate> gate_;
};

class UIRespondersHolder {
 public:
  UIRespondersHolder() = default;
  // Closes the gate first, so nothing queued reaches the owner any more.
  ~UIRespondersHolder();
  UIRespondersHolder(const UIRespondersHolder&) = delete;
  UIRespondersHolder& operator=(const UIRespondersHolder&) = delete;

  // A refusal of the storage that its client check lets through (1 or 10)
  // keeps the responder unattached; any other raises and nothing is kept.
  void Push(UI::Invoker* invoker, uint32_t atom, ResponderCallback callback,
            SODetails::BasicServiceObjectPtr<NSRespondersStorage> storage, CatchData onCatch = {});

  size_t Size() const { return responders_.size(); }
  int Status(size_t index) const;

 private:
  std::shared_ptr<detail::OwnerGate> gate_ = std::make_shared<detail::OwnerGate>();
  std::list<std::shared_ptr<UIAsyncResponder>> responders_;
};

}  // namespace ns
