// The library's two doors, resolved by name by the window kit and the command set.
#include "notice-hub/NotificationCenter.h"

extern "C" {

ui::NotificationCenter* CreateNotificationCenterWithProtocols(ui::Array* protocols) {
  return new ui::NotificationCenter(protocols);
}

int ReleaseNotificationCenter(ui::NotificationCenter* center) {
  if (center != nullptr) center->Release();
  return 0;
}
}
