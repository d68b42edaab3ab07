// The online-services account kept between runs. The session is a
// credential: it lives in the protected credential store, never in the tree.
#pragma once

#include "support-proxy/settings/settings_defaults.h"
#include "support-proxy/typed-settings/TypedSettings.h"

#define ONLINE_SERVICES_GENERAL(V)                                    \
  V(Login, Text, L"Login", L"")                                       \
  V(Session, Secret, L"Session", L"")                                 \
  V(FirstName, Text, L"First Name", L"")                              \
  V(LastName, Text, L"Last Name", L"")                                \
  V(ReceiveSpam, Flag, L"Optin", true)                                \
  V(AutoLogin, Flag, L"Auto login", true)                             \
  V(VerifyPeer, Flag, L"Verify peer", true)                           \
  V(MappingPath, Text, L"Mapping path", GenerateOnlineMappingPath())

class __TypeSettingOnlineServices : public TypedSettings::SettingSet {
  TS_SET_COMMON(__TypeSettingOnlineServices, 'O', 'n', 'l', 'i', L"OnlineServices")

  TS_GROUP(General, L"General", ONLINE_SERVICES_GENERAL)
  __TypeGroupGeneral General;

  template <class F>
  void _for_each_value(F&& visit) {
    General._for_each_value(visit);
  }
};
