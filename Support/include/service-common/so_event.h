// Events of service objects: the subscriber list an object keeps per event,
// and the client's subscription objects that end a subscription when dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "service-common/service_object.h"

namespace SOEvent {

struct SpinLockTraits {
  static void Lock(uint32_t* word);
  static void Unlock(uint32_t* word);
};

// The slot types of one event with arguments A...: the callback receives the
// arguments followed by the subscriber's data pointer.
template <class Sig>
struct EventTypes;

template <class... A>
struct EventTypes<void(A...)> {
  using Callback = void (*)(A..., void*);
  using ReleaseData = void (*)(void*);
  using Subscribe = void* (*)(ServiceObject*, Callback, ReleaseData, void*);
  using Unsubscribe = int32_t (*)(ServiceObject*, void*);
  using Function = std::function<void(A...)>;
};

// The subscriber list of one event of one object. A node copied by a firing
// stays allocated, and its data unreleased, until that firing has finished
// with it; the block itself outlives every firing that uses it.
template <class Sig>
struct EventData;

template <class... A>
struct EventData<void(A...)> {
  using Types = EventTypes<void(A...)>;
  struct Node {
    typename Types::Callback callback;
    typename Types::ReleaseData release;
    void* data;
    Node* next;
    Node* prev;
    uint32_t holds;  // firings that copied this node and have not finished
    bool unlinked;   // removed from the list while held
  };

  Node sentinel;
  uint32_t count;
  uint32_t lock;
  uint32_t firings;
  bool dead;

  EventData() : sentinel{nullptr, nullptr, nullptr, &sentinel, &sentinel, 0, false}, count(0), lock(0), firings(0),
                dead(false) {}
  EventData(const EventData&) = delete;
  EventData& operator=(const EventData&) = delete;

  void* Subscribe(typename Types::Callback callback, typename Types::ReleaseData release, void* data) {
    Node* node = new Node{callback, release, data, &sentinel, nullptr, 0, false};
    SpinLockTraits::Lock(&lock);
    node->prev = sentinel.prev;
    sentinel.prev->next = node;
    sentinel.prev = node;
    ++count;
    SpinLockTraits::Unlock(&lock);
    return node;
  }

  int32_t Unsubscribe(void* handle) {
    SpinLockTraits::Lock(&lock);
    for (Node* n = sentinel.next; n != &sentinel; n = n->next) {
      if (n != handle) continue;
      Unlink(n);
      Drop(n);
      break;
    }
    SpinLockTraits::Unlock(&lock);
    return SOResult::kOk;
  }

  // Calls every subscriber present now, in subscription order, outside the lock.
  void Fire(A... args) {
    SpinLockTraits::Lock(&lock);
    std::vector<Node*> copy;
    copy.reserve(count);
    for (Node* n = sentinel.next; n != &sentinel; n = n->next) {
      if (!n->callback) continue;
      ++n->holds;
      copy.push_back(n);
    }
    ++firings;
    SpinLockTraits::Unlock(&lock);
    struct Finish {
      EventData* self;
      std::vector<Node*>& copy;
      ~Finish() { self->EndFiring(copy); }
    } finish{this, copy};
    for (Node* n : copy) n->callback(args..., n->data);
  }

  // The owner's end: every subscriber's data is released once; a firing that
  // is still running keeps its nodes and this block until it finishes.
  static void Destroy(EventData* data) {
    SpinLockTraits::Lock(&data->lock);
    while (data->sentinel.next != &data->sentinel) {
      Node* n = data->sentinel.next;
      data->Unlink(n);
      data->Drop(n);
    }
    data->dead = true;
    const bool idle = data->firings == 0;
    SpinLockTraits::Unlock(&data->lock);
    if (idle) delete data;
  }

 private:
  void Unlink(Node* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = n->prev = nullptr;
    --count;
  }
  // Under the lock: releases an unlinked node now, or leaves it to the last
  // firing that holds it.
  void Drop(Node* n) {
    if (n->holds > 0) {
      n->unlinked = true;
      return;
    }
    if (n->release) n->release(n->data);
    delete n;
  }
  void EndFiring(std::vector<Node*>& copy) {
    SpinLockTraits::Lock(&lock);
    for (Node* n : copy) {
      if (--n->holds == 0 && n->unlinked) Drop(n);
    }
    const bool last = --firings == 0 && dead;
    SpinLockTraits::Unlock(&lock);
    if (last) delete this;
  }
};

class SubscriptionBase {
 public:
  virtual ~SubscriptionBase() = default;
};

// The subscriptions of one holder; dropping the last owner of one ends it.
class Subscriptions {
 public:
  Subscriptions& operator+=(std::shared_ptr<SubscriptionBase> s) {
    if (s) items_.push_back(std::move(s));
    return *this;
  }
  // Drops the held subscriptions from the last to the first.
  void Cleanup() {
    while (!items_.empty()) items_.pop_back();
  }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  ~Subscriptions() { Cleanup(); }

 private:
  std::vector<std::shared_ptr<SubscriptionBase>> items_;
};

// One subscription to the event whose unsubscribe slot is `Unsub` in I.
template <class I, class Sig, auto Unsub>
class EventSubscription final : public SubscriptionBase {
 public:
  EventSubscription(SODetails::ServiceObjectWeakReference weak, void* handle)
      : weak_(std::move(weak)), handle_(handle) {}
  // After the source object ended, or for an object without weak references,
  // nothing is called: the object released the callback data itself.
  ~EventSubscription() override {
    if (!handle_ || !weak_.IsAlive()) return;
    SODetails::BasicServiceObjectPtr<ServiceObject> object = weak_.Lock();
    if (!object) return;
    I* iface = static_cast<I*>(object.get());
    const auto& slot = iface->*Unsub;
    if (SODetails::CoversSlot(iface, &slot) && slot) slot(iface, handle_);
  }

 private:
  SODetails::ServiceObjectWeakReference weak_;
  void* handle_;
};

// The client's side of an event with arguments A...: the function object a
// subscriber gives is kept on the heap and called through StaticCall.
template <class Sig>
struct ClientEvent;

template <class... A>
struct ClientEvent<void(A...)> {
  using Types = EventTypes<void(A...)>;
  static void StaticCall(A... args, void* data) { (*static_cast<typename Types::Function*>(data))(args...); }
  static void ReleaseData(void* data) { delete static_cast<typename Types::Function*>(data); }

  template <class I, auto Sub, auto Unsub>
  static std::shared_ptr<SubscriptionBase> Subscribe(I* iface, typename Types::Function f) {
    const auto& slot = iface->*Sub;
    if (!SODetails::CoversSlot(iface, &slot) || !slot) return {};
    auto* data = new typename Types::Function(std::move(f));
    void* handle = slot(iface, &StaticCall, &ReleaseData, data);
    if (!handle) {
      delete data;
      return {};
    }
    // The weak reference is taken while a counted one keeps the object.
    SODetails::BasicServiceObjectPtr<I> keep(iface);
    return std::make_shared<EventSubscription<I, void(A...), Unsub>>(
        SODetails::ServiceObjectWeakReference(keep.get()), handle);
  }
};

}  // namespace SOEvent
