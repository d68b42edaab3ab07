// Sending and receiving named notifications through the process-wide signal
// service. A responder attaches itself when it is built and detaches itself
// when it is destroyed.
#pragma once

#include <functional>
#include <list>
#include <memory>

#include "service-common/service_object.h"
#include "signal-service/Signaler.h"

namespace ns {

namespace detail {
struct GetGlobalNSSignalerServiceStrategy {
  static SODetails::BasicServiceObjectPtr<NSSignaler> GetNSSignalerService();
};
}  // namespace detail

template <class Strategy = detail::GetGlobalNSSignalerServiceStrategy>
class NSSignalerHolder {
 public:
  NSSignalerHolder() = default;
  ~NSSignalerHolder();
  NSSignalerHolder(const NSSignalerHolder&) = delete;
  NSSignalerHolder& operator=(const NSSignalerHolder&) = delete;

  bool _CheckPtr();
  SODetails::BasicServiceObjectPtr<NSSignaler> GetSignaler();
  bool Notify(const NSNotificationData& data);

 private:
  int state_ = 0;  // 0 not looked at, 1 valid, 2 missing or wrong kind, 3 destroyed
  SODetails::BasicServiceObjectPtr<NSSignaler> signaler_;
};

// True for a service object of the signaler's interface (by its signature).
bool IsNSSignaler(const ServiceObject* object);

// In the header so that a module can give the holder a strategy of its own
// (a private signaler, say).
template <class Strategy>
NSSignalerHolder<Strategy>::~NSSignalerHolder() {
  signaler_.reset();
  state_ = 3;
}

template <class Strategy>
bool NSSignalerHolder<Strategy>::_CheckPtr() {
  if (state_ == 0) {
    signaler_ = Strategy::GetNSSignalerService();
    state_ = (signaler_ && IsNSSignaler(signaler_.get())) ? 1 : 2;
  }
  return state_ == 1 && signaler_;
}

template <class Strategy>
SODetails::BasicServiceObjectPtr<NSSignaler> NSSignalerHolder<Strategy>::GetSignaler() {
  if (!_CheckPtr())
    throw ServiceObjectException(2, L"Init NSSignaler service object failed", "GetSignaler",
                                 __FILE__, __LINE__);
  return signaler_;
}

template <class Strategy>
bool NSSignalerHolder<Strategy>::Notify(const NSNotificationData& data) {
  if (!_CheckPtr()) return false;
  bool delivered = false;
  const int rc = signaler_->Notify(&data, &delivered);
  if (rc != 0)
    throw ServiceObjectException(rc, L"Call NSSignaler.Notify is failed.", "Notify",
                                 __FILE__, __LINE__);
  return delivered;
}

template <class Holder = NSSignalerHolder<>>
struct NotificationSender {
  static bool _DoNotify(const NSNotificationData& data) {
    Holder holder;
    return holder.Notify(data);
  }
};

// Sends a notification through the process-wide signal service; false when
// nobody was attached for it or there is no signal service.
bool Notify(uint32_t id, void* data = nullptr, ServiceObject* sender = nullptr);

using ResponderCallback =
    std::function<void(SODetails::BasicServiceObjectPtr<ServiceObject> sender, void* data, bool* handled)>;

template <class Strategy = detail::GetGlobalNSSignalerServiceStrategy>
class ResponderBase {
 public:
  static constexpr uint32_t kMarker = 0x50534552;

  ResponderBase(uint32_t atom, ResponderCallback callback,
                SODetails::BasicServiceObjectPtr<NSRespondersStorage> storage);
  ~ResponderBase();
  ResponderBase(const ResponderBase&) = delete;
  ResponderBase& operator=(const ResponderBase&) = delete;

  void Subscribe();
  void Unsubscribe();
  int Status() const { return status_; }

  static void _NSResponderCallback(NSResponderData* data);
  static SODetails::BasicServiceObjectPtr<NSRespondersStorage> _GetClobalRespondersStorage();

 protected:
  void OnRespond(const NSResponderData& notification, bool* handled);

 private:
  // First word of the object: the delivery callback checks it before use.
  uint32_t marker_ = kMarker;
  SODetails::BasicServiceObjectPtr<NSRespondersStorage> storage_;
  uint32_t atom_;
  ResponderCallback callback_;
  int status_ = 19;
  bool keep_storage_ = true;
};

template <class Strategy = detail::GetGlobalNSSignalerServiceStrategy>
class DirectResponder : public ResponderBase<Strategy> {
 public:
  DirectResponder(uint32_t atom, ResponderCallback callback)
      : ResponderBase<Strategy>(atom, std::move(callback), ResponderBase<Strategy>::_GetClobalRespondersStorage()) {}
};

template <class Responder = DirectResponder<>>
class RespondersHolder {
 public:
  void Push(uint32_t atom, ResponderCallback callback) {
    responders_.push_back(std::make_shared<Responder>(atom, std::move(callback)));
  }
  void Clear() { responders_.clear(); }

 private:
  std::list<std::shared_ptr<Responder>> responders_;
};

extern template class NSSignalerHolder<detail::GetGlobalNSSignalerServiceStrategy>;
extern template class ResponderBase<detail::GetGlobalNSSignalerServiceStrategy>;

}  // namespace ns
