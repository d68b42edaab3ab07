/*
 * Constructs the three typed settings sets, which follow one pattern: the base receives the name
 * of the set's node, __init_ attaches the groups, and Load runs last. The order matters, because
 * the groups must belong to the set before their values are read.
 */
#include "support-proxy/typed-settings/CreatorUser.h"
#include "support-proxy/typed-settings/OnlineServices.h"
#include "support-proxy/typed-settings/Options.h"

// Each constructor builds the groups with their defaults, wires them and
// loads every value.
__TypeSettingOptions::__TypeSettingOptions() : SettingSet(L"Options") {
  __init_();
  Load();
}

void __TypeSettingOptions::__init_() {
  _wire_group(General);
  _wire_group(Graphics);
  _wire_group(Layout);
  _wire_group(Fonts);
  _wire_group(Forms);
  _wire_group(Proxy);
  _wire_group(Snapping);
  _wire_group(LookAndFeel);
}

__TypeSettingOnlineServices::__TypeSettingOnlineServices() : SettingSet(L"Online Services") {
  __init_();
  Load();
}

void __TypeSettingOnlineServices::__init_() { _wire_group(General); }

__TypeSettingCreatorUser::__TypeSettingCreatorUser() : SettingSet(kNodeName) {
  __init_();
  Load();
}

void __TypeSettingCreatorUser::__init_() { _wire_group(General); }
