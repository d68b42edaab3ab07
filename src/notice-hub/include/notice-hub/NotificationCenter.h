// The user interface's observer registry: a list of protocols and a set of
// observers to which prepared invocations are delivered. The set holds
// observers by identity without retaining them, so an observer must be
// removed before it goes. Used on the main thread only; no locks.
#pragma once

#include "notice-hub/ObjectModel.h"

#include <vector>

#if defined(ORLO_NOTICE_HUB_BUILD)
#define ORLO_NOTICE_HUB_API __attribute__((visibility("default")))
#else
#define ORLO_NOTICE_HUB_API
#endif

namespace ui {

class NotificationCenter : public Object {
 public:
  static const Class* CenterClass();

  NotificationCenter();
  // Retains protocols; null stands for no protocols.
  explicit NotificationCenter(Array* protocols);

  // All observers, in the order they were added.
  virtual Ref<Array> Observers() const;
  virtual const Array* Protocols() const { return protocols_.get(); }
  // The old protocols followed by the given ones.
  virtual void AddProtocols(const Array* protocols);
  // Null does nothing; adding an observer twice keeps one entry.
  virtual void AddObserver(Object* observer);
  virtual void AddObservers(const Array* observers);
  // An object that is not an observer is ignored.
  virtual void RemoveObserver(Object* observer);
  // Sends the invocation to every observer that responds to its selector.
  // The protocol does not take part in the choice.
  virtual void NotifyObserversWith(Invocation* invocation, const Protocol* conformsToProtocol);
  virtual bool HasObserver(const Object* observer) const;
  virtual bool HasProtocol(const Protocol* protocol) const;

 protected:
  // Forgets the observers without sending them anything.
  ~NotificationCenter() override;

 private:
  Ref<Array> protocols_;
  std::vector<Object*> observers_;
};

}  // namespace ui

extern "C" {
// A new centre owned by the caller (one reference).
ORLO_NOTICE_HUB_API ui::NotificationCenter* CreateNotificationCenterWithProtocols(ui::Array* protocols);
// Releases the centre when not null; the result carries no meaning.
ORLO_NOTICE_HUB_API int ReleaseNotificationCenter(ui::NotificationCenter* center);
}

using CreateNotificationCenterWithProtocolsFn = ui::NotificationCenter* (*)(ui::Array*);
using ReleaseNotificationCenterFn = int (*)(ui::NotificationCenter*);
