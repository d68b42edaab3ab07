/*
 * Keeps an ordered list of observer pointers and an array of protocols, and sends an invocation to
 * the observers one after another. AddObserver keeps null and duplicates out of the list, which
 * lets Observers() build an Array from it, since Array rejects null. Delivery walks such an array
 * and not the live list, so observers may be added or removed while it runs.
 */
#include "notice-hub/NotificationCenter.h"

#include <algorithm>

namespace ui {

const Class* NotificationCenter::CenterClass() {
  static const Class cls("NotificationCenter", Object::RootClass(), {});
  return &cls;
}

NotificationCenter::NotificationCenter() : Object(CenterClass()), protocols_(Array::WithObjects({})) {}

NotificationCenter::NotificationCenter(Array* protocols) : NotificationCenter() {
  // The delegated constructor has already set an empty array, so protocols_ is never null and the
  // other methods use it unchecked.
  if (protocols != nullptr) protocols_ = Ref<Array>(protocols);
}

NotificationCenter::~NotificationCenter() { observers_.clear(); }

Ref<Array> NotificationCenter::Observers() const { return Array::WithObjects(observers_); }

void NotificationCenter::AddProtocols(const Array* protocols) {
  protocols_ = protocols_->ArrayByAddingObjectsFromArray(protocols);
}

void NotificationCenter::AddObserver(Object* observer) {
  if (observer == nullptr || HasObserver(observer)) return;
  observers_.push_back(observer);
}

void NotificationCenter::AddObservers(const Array* observers) {
  if (observers == nullptr) return;
  for (std::size_t i = 0; i < observers->Count(); ++i) AddObserver(observers->At(i));
}

void NotificationCenter::RemoveObserver(Object* observer) {
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end()) observers_.erase(it);
}

void NotificationCenter::NotifyObserversWith(Invocation* invocation, const Protocol* /*conformsToProtocol*/) {
  if (invocation == nullptr) return;
  // The snapshot holds a reference to every observer: one removed and
  // released by another during this delivery still receives it, and is
  // freed only when the delivery is over. Observers added meanwhile wait for
  // the next delivery.
  const Ref<Array> snapshot = Observers();
  // Keeps the invocation alive if an observer drops the caller's reference while handling it.
  const Ref<Invocation> keep(invocation);
  for (std::size_t i = 0; i < snapshot->Count(); ++i) {
    Object* observer = snapshot->At(i);
    if (!observer->RespondsToSelector(invocation->GetSelector())) continue;
    // One invocation serves all the observers, so an argument or return value changed by one is
    // seen by the next.
    invocation->SetTarget(observer);
    invocation->Invoke();
  }
}

bool NotificationCenter::HasObserver(const Object* observer) const {
  return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
}

bool NotificationCenter::HasProtocol(const Protocol* protocol) const {
  for (std::size_t i = 0; i < protocols_->Count(); ++i) {
    // Elements that are not protocols give null here and are passed over.
    const Protocol* p = protocols_->At(i)->AsProtocol();
    if (p != nullptr && p->IsEqual(protocol)) return true;
  }
  return false;
}

}  // namespace ui
