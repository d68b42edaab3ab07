// Registrations are shared records with a live flag: a post copies the
// matching ones and delivers outside the lock, skipping any that were
// removed meanwhile, so observers may come and go from inside a callback or
// from other threads.
#include "pk/NotificationCenter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "pk/Foundation.h"

namespace pk {

namespace {

// A record is either an observer with a selector or a callback with a null observer. The observer
// and sender are raw pointers that are not retained, so an observer has to be removed before it is
// destroyed; the sender is only compared by address.
struct Registration {
  NotificationCenter::Token token;
  const ui::Object* observer;  // null for a callback
  ui::Selector selector;
  std::string name;
  const ui::Object* sender;
  NotificationCenter::Callback fn;
  // Atomic because a post reads it without the mutex, while a removal clears it under the mutex.
  std::atomic<bool> live{true};
};

}  // namespace

struct NotificationCenter::Impl {
  std::mutex mutex;
  // Kept in the order of registration, which is also the order of delivery.
  std::vector<std::shared_ptr<Registration>> registrations;
  Token nextToken = 1;

  // The predicate runs with the mutex held, so it must not call back into the center. Dropped
  // records move to a vector declared before the locked block and are destroyed after unlocking: a
  // callback's captured objects may call the center from their destructors, and the mutex is not
  // recursive.
  template <class Pred>
  void RemoveIf(Pred pred) {
    std::vector<std::shared_ptr<Registration>> removed;
    {
      std::lock_guard lock(mutex);
      for (auto it = registrations.begin(); it != registrations.end();) {
        if (pred(**it)) {
          (*it)->live.store(false);
          removed.push_back(std::move(*it));
          // erase() returns the next element, so the iterator advances by itself only when the
          // record is kept.
          it = registrations.erase(it);
        } else {
          ++it;
        }
      }
    }
    // Callbacks (and what they hold) go outside the lock.
  }
};

const ui::Class* Notification::NotificationClass() {
  static const ui::Class cls("Notification", ui::Object::RootClass(), {});
  return &cls;
}

Notification::Notification(std::string name, ui::Object* sender, Dictionary* userInfo)
    : ui::Object(NotificationClass()), name_(std::move(name)), sender_(sender), userInfo_(userInfo) {}

ui::Ref<Notification> Notification::Create(std::string name, ui::Object* sender, Dictionary* userInfo) {
  return ui::Ref<Notification>::Adopt(new Notification(std::move(name), sender, userInfo));
}

NotificationCenter::NotificationCenter() : impl_(new Impl()) {}

NotificationCenter::~NotificationCenter() { delete impl_; }

NotificationCenter& NotificationCenter::Default() {
  // Never destroyed: observers may still leave while the process exits.
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

void NotificationCenter::AddObserver(ui::Object* observer, const ui::Selector& selector, const std::string& name,
                                     const ui::Object* sender) {
  // A null observer is what marks a callback record, so it must not get into the list this way.
  if (observer == nullptr || selector.IsNull()) return;
  auto r = std::make_shared<Registration>();
  r->observer = observer;
  r->selector = selector;
  r->name = name;
  r->sender = sender;
  std::lock_guard lock(impl_->mutex);
  // This token is not handed out; records of this kind are removed by their observer.
  r->token = impl_->nextToken++;
  impl_->registrations.push_back(std::move(r));
}

NotificationCenter::Token NotificationCenter::AddObserver(const std::string& name, const ui::Object* sender,
                                                          Callback fn) {
  auto r = std::make_shared<Registration>();
  r->observer = nullptr;
  r->name = name;
  r->sender = sender;
  r->fn = std::move(fn);
  std::lock_guard lock(impl_->mutex);
  r->token = impl_->nextToken++;
  // Read before the push, which leaves r empty.
  const Token token = r->token;
  impl_->registrations.push_back(std::move(r));
  return token;
}

void NotificationCenter::RemoveObserver(const ui::Object* observer) {
  if (observer == nullptr) return;
  impl_->RemoveIf([&](const Registration& r) { return r.observer == observer; });
}

// An empty name or a null sender widens the removal to every name or sender. A given sender must
// match exactly: a registration made for any sender (null) stays when a particular sender is
// passed here.
void NotificationCenter::RemoveObserver(const ui::Object* observer, const std::string& name,
                                        const ui::Object* sender) {
  if (observer == nullptr) return;
  impl_->RemoveIf([&](const Registration& r) {
    return r.observer == observer && (name.empty() || r.name == name) && (sender == nullptr || r.sender == sender);
  });
}

void NotificationCenter::RemoveObserver(Token token) {
  // The null check limits tokens to callback records, so a number that belongs to an observer's
  // record removes nothing.
  impl_->RemoveIf([&](const Registration& r) { return r.observer == nullptr && r.token == token; });
}

void NotificationCenter::Post(const std::string& name, ui::Object* sender, Dictionary* userInfo) {
  // The local reference keeps the notification alive until the last observer has returned.
  ui::Ref<Notification> n = Notification::Create(name, sender, userInfo);
  Post(*n);
}

void NotificationCenter::Post(const Notification& notification) {
  // Shared pointers, so a record removed by one of the callbacks still exists when the loop below
  // reaches it.
  std::vector<std::shared_ptr<Registration>> matching;
  {
    std::lock_guard lock(impl_->mutex);
    for (const auto& r : impl_->registrations) {
      // An empty name or null sender in the record matches anything. A record for "Saved" with a
      // null sender gets "Saved" from every sender, but not "Closed".
      if ((r->name.empty() || r->name == notification.Name()) &&
          (r->sender == nullptr || r->sender == notification.Sender()))
        matching.push_back(r);
    }
  }
  for (const auto& r : matching) {
    // This sees a removal made by an earlier observer of this same post, which the copied list
    // cannot show.
    if (!r->live.load()) continue;
    try {
      if (r->fn) {
        r->fn(notification);
      } else {
        auto* observer = const_cast<ui::Object*>(r->observer);
        ui::Ref<ui::Invocation> inv = ui::Invocation::WithTarget(observer, r->selector);
        // Caught below and logged like any other failure, so the remaining observers still get the
        // notification.
        if (!inv) throw std::logic_error("the observer does not respond to " + r->selector.Name());
        // The notification goes in at index 2, and only when the method has more than two
        // arguments; a shorter method is invoked without it.
        if (inv->Signature().NumberOfArguments() > 2)
          inv->SetArgument(std::any(static_cast<ui::Object*>(const_cast<Notification*>(&notification))), 2);
        inv->Invoke();
      }
    } catch (const std::exception& e) {
      Log("An observer of \"" + notification.Name() + "\" failed: " + e.what());
    }
  }
}

}  // namespace pk
