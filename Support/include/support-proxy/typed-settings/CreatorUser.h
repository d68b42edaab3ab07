// The account values of document creation.
#pragma once

#include "support-proxy/typed-settings/TypedSettings.h"

#define CREATOR_USER_GENERAL(V)         \
  V(Login, Text, L"Login", L"")         \
  V(ReceiveSpam, Flag, L"Optin", true)  \
  V(FirstName, Text, L"First Name", L"") \
  V(LastName, Text, L"Last Name", L"")

class __TypeSettingCreatorUser : public TypedSettings::SettingSet {
 public:
  static constexpr uint32_t kSingletonId = SLSingletonId('C', 'r', 'e', 'a');
  static constexpr const wchar_t* kNameInMessages = L"CreatorUser";
  static constexpr const wchar_t* kNodeName = L"Creator User";
  using __TypeSettingCreatorUser_Holder = TypedSettings::SetHolder<__TypeSettingCreatorUser>;

  static __TypeSettingCreatorUser* Instance() { return TypedSettings::InstanceOf<__TypeSettingCreatorUser>(); }

  // A new object loaded from the settings; modules use Instance().
  __TypeSettingCreatorUser();
  void __init_();

  TS_GROUP(General, L"General", CREATOR_USER_GENERAL)
  __TypeGroupGeneral General;

  template <class F>
  void _for_each_value(F&& visit) {
    General._for_each_value(visit);
  }
};
