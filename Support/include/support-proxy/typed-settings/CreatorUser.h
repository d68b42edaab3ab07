// The account values of document creation.
#pragma once

#include "support-proxy/typed-settings/TypedSettings.h"

#define CREATOR_USER_GENERAL(V)         \
  V(Login, Text, L"Login", L"")         \
  V(ReceiveSpam, Flag, L"Optin", true)  \
  V(FirstName, Text, L"First Name", L"") \
  V(LastName, Text, L"Last Name", L"")

class __TypeSettingCreatorUser : public TypedSettings::SettingSet {
  TS_SET_COMMON(__TypeSettingCreatorUser, 'C', 'r', 'e', 'a', L"CreatorUser")
  static constexpr const wchar_t* kNodeName = L"Creator User";

  TS_GROUP(General, L"General", CREATOR_USER_GENERAL)
  __TypeGroupGeneral General;

  template <class F>
  void _for_each_value(F&& visit) {
    General._for_each_value(visit);
  }
};
