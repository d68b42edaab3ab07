/*
 * Connects callbacks to the process's notification service. A ResponderBase registers itself with
 * a responders storage for one atom when it is constructed; the storage then calls the static
 * _NSResponderCallback, which finds the object again through the context pointer and runs its
 * callback. Notify works the other way and sends a notification to the responders.
 */
#include "signal-service/Notifications.h"

#include <cstdlib>
#include <cstring>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"

namespace ns {

namespace detail {
SODetails::BasicServiceObjectPtr<NSSignaler> GetGlobalNSSignalerServiceStrategy::GetNSSignalerService() {
  SP::ServiceObjectPtr object = SP::GetService("SignalService");
  return SODetails::BasicServiceObjectPtr<NSSignaler>(static_cast<NSSignaler*>(object.get()));
}
}  // namespace detail

// Compares the object's signature with the hash of the interface name; a null object gives false.
bool IsNSSignaler(const ServiceObject* object) {
  uint32_t hash = 0;
  const char* name = NSSignaler::kInterfaceName;
  CalculateSequenceHash(name, static_cast<uint32_t>(strnlen(name, 8192)), &hash);
  return object && object->so_signature == hash;
}

bool Notify(uint32_t id, void* data, ServiceObject* sender) {
  // The structure takes the sender before the data, the reverse of this function's parameters.
  return NotificationSender<>::_DoNotify(NSNotificationData{id, sender, data});
}

template <class Strategy>
ResponderBase<Strategy>::ResponderBase(uint32_t atom, ResponderCallback callback,
                                       SODetails::BasicServiceObjectPtr<NSRespondersStorage> storage)
    : storage_(std::move(storage)), atom_(atom), callback_(std::move(callback)) {
  Subscribe();
}

template <class Strategy>
ResponderBase<Strategy>::~ResponderBase() {
  try {
    Unsubscribe();
  } catch (...) {
    // A responder that cannot detach would be called after it is gone.
    std::abort();
  }
}

template <class Strategy>
void ResponderBase<Strategy>::Subscribe() {
  // A status_ of 0 means attached, so a second call does not attach again. It must start non-zero
  // for the constructor's call to have an effect.
  if (storage_ && status_ != 0) status_ = storage_->AttachResponder(atom_, this, &_NSResponderCallback);
  if (!keep_storage_) storage_.reset();
}

template <class Strategy>
void ResponderBase<Strategy>::Unsubscribe() {
  // Detaching needs the storage, so it happens only when the responder kept it and the attach
  // succeeded.
  if (keep_storage_ && storage_ && status_ == 0) status_ = storage_->DetachResponder(atom_, this);
}

template <class Strategy>
void ResponderBase<Strategy>::_NSResponderCallback(NSResponderData* data) {
  if (!data || !data->context) return;
  // The context must begin with kMarker before it is treated as a responder. memcpy reads those
  // four bytes without assuming the type behind the pointer.
  uint32_t first_word = 0;
  std::memcpy(&first_word, data->context, sizeof first_word);
  if (first_word != kMarker) return;
  auto* self = static_cast<ResponderBase*>(data->context);
  self->OnRespond(*data, data->handled);
}

template <class Strategy>
void ResponderBase<Strategy>::OnRespond(const NSResponderData& notification, bool* handled) {
  if (!callback_) return;
  // The handled pointer goes through unchanged, so the callback writes its answer straight into
  // the sender's flag.
  callback_(SODetails::BasicServiceObjectPtr<ServiceObject>(notification.sender), notification.data, handled);
}

// Without a signaler the result is empty, and Subscribe then attaches nothing.
template <class Strategy>
SODetails::BasicServiceObjectPtr<NSRespondersStorage> ResponderBase<Strategy>::_GetClobalRespondersStorage() {
  auto signaler = Strategy::GetNSSignalerService();
  if (!signaler) return {};
  NSRespondersStorage* storage = nullptr;
  signaler->GetRespondersStorage(&storage);
  return SODetails::BasicServiceObjectPtr<NSRespondersStorage>::Attach(storage);
}

template class NSSignalerHolder<detail::GetGlobalNSSignalerServiceStrategy>;
template class ResponderBase<detail::GetGlobalNSSignalerServiceStrategy>;

}  // namespace ns
