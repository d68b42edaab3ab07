// Insert > Stamp: one item a stamp of the stamp library, the business stamps
// by their translated names first, then the user's custom and dynamic
// stamps by their files' titles. The library is asked to load when the menu
// is first opened; what it announces later (a load, an added or a deleted
// stamp, on its own threads) marks the items stale, and they are made anew
// on the main thread the next time the menu opens. Main thread only, but
// for that mark.
#pragma once

#include <atomic>
#include <memory>

#include "menu-bar/MenuItems.h"
#include "service-common/so_event.h"

namespace UI {

class MenuWithStamps : public MenuWithLocalizedTitle {
 public:
  static ui::Ref<MenuWithStamps> Create();
  // The manager new items bind to; null unbinds them.
  void setCommandManager(CommandManagerMac* manager);
  void MenuWillOpen(pk::Menu* menu) override;
  // Makes the items now, from what the library holds.
  void rebuild();

 protected:
  MenuWithStamps();
  ~MenuWithStamps() override;

 private:
  void Connect();

  CommandManagerMac* manager_ = nullptr;
  bool connected_ = false;
  // Shared with the library's announcements, which may come after the menu
  // is gone.
  std::shared_ptr<std::atomic<bool>> stale_;
  SOEvent::Subscriptions subscriptions_;
};

}  // namespace UI
