#include "pdview/UIResponders.h"

#include <exception>
#include <set>
#include <string>

#include "logger/Logger.h"

namespace ns {

namespace {

// The responders that may be called. The storage calls a responder outside
// its own lock, so a catch can race with the responder's release: a catch
// looks its context up here, under this mutex, before it reads anything of
// the record, and a release takes the record out under the same mutex first.
// Never destroyed, so that a late catch at exit still finds a mutex.
struct LiveResponders {
  std::mutex mutex;
  std::set<const void*> records;
};

LiveResponders& Live() {
  static LiveResponders* live = new LiveResponders;
  return *live;
}

void Enter(const void* record) {
  std::lock_guard lock(Live().mutex);
  Live().records.insert(record);
}

void Leave(const void* record) {
  std::lock_guard lock(Live().mutex);
  Live().records.erase(record);
}

// Nobody waits for a delivery's result on the main thread, so its error is
// logged and goes no further.
void Deliver(const ResponderCallback& callback, const SODetails::BasicServiceObjectPtr<ServiceObject>& sender,
             void* data) {
  try {
    callback(sender, data, nullptr);
  } catch (const ServiceObjectException& e) {
    const ServiceObjectException& inner = e.Innermost();
    ORLO_LOG(1) << L"Notification handler failed: " << inner.GetMessage() << L" (code " << inner.GetCode() << L")";
  } catch (const std::exception& e) {
    ORLO_LOG(1) << L"Notification handler failed: " << e.what();
  } catch (...) {
    ORLO_LOG(1) << L"Notification handler failed";
  }
}

}  // namespace

UIAsyncResponder::UIAsyncResponder(UI::Invoker* invoker, uint32_t atom, ResponderCallback callback,
                                   SODetails::BasicServiceObjectPtr<NSRespondersStorage> storage, CatchData onCatch,
                                   std::shared_ptr<detail::OwnerGate> gate)
    : storage_(std::move(storage)),
      atom_(atom),
      callback_(std::move(callback)),
      onCatch_(std::move(onCatch)),
      invoker_(invoker),
      gate_(std::move(gate)) {
  Enter(this);
  if (!storage_) return;
  try {
    status_ = storage_->AttachResponder(atom_, this, &_NSResponderCallback);
  } catch (...) {
    Leave(this);
    throw;
  }
}

UIAsyncResponder::~UIAsyncResponder() {
  Leave(this);
  tag_ = 0;
  if (!storage_ || status_ != 0) return;
  try {
    status_ = storage_->DetachResponder(atom_, this);
  } catch (...) {
    // Out of the live set already: a late call finds nothing to read.
  }
}

void UIAsyncResponder::_NSResponderCallback(NSResponderData* data) {
  if (!data || !data->context) return;
  std::lock_guard lock(Live().mutex);
  if (!Live().records.count(data->context)) return;
  static_cast<UIAsyncResponder*>(data->context)->Catch(*data);
}

// Under the live set's mutex: the record, the owner's invoker and the gate
// stay valid until it returns.
void UIAsyncResponder::Catch(const NSResponderData& data) {
  if (tag_ != kTag || data.id != atom_ || !callback_ || !invoker_ || !invoker_->IsValid()) return;
  std::shared_ptr<void> held;
  void* word = data.data;
  if (onCatch_) {
    held = onCatch_(data.data);
    word = held.get();
  }
  SODetails::BasicServiceObjectPtr<ServiceObject> sender(data.sender);
  invoker_->UIInvokeAsync([callback = callback_, gate = gate_, sender = std::move(sender), held = std::move(held), word] {
    gate->Run([&] { Deliver(callback, sender, word); });
  });
}

UIRespondersHolder::~UIRespondersHolder() {
  gate_->Close();
  responders_.clear();
}

void UIRespondersHolder::Push(UI::Invoker* invoker, uint32_t atom, ResponderCallback callback,
                              SODetails::BasicServiceObjectPtr<NSRespondersStorage> storage, CatchData onCatch) {
  responders_.push_back(std::make_shared<UIAsyncResponder>(invoker, atom, std::move(callback), std::move(storage),
                                                           std::move(onCatch), gate_));
}

int UIRespondersHolder::Status(size_t index) const {
  size_t i = 0;
  for (const auto& r : responders_)
    if (i++ == index) return r->Status();
  return UIAsyncResponder::kNotAttached;
}

}  // namespace ns
