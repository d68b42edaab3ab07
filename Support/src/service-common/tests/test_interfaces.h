// Interfaces that the fixture modules implement and the tests call.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(SOTestIface)
  SO_METHOD(0, Return, (int))
  SO_METHOD(1, Mix, (bool, short, int, float, long long, const char*, long long*))
  SO_METHOD(2, WhoAmI, (const char**))
  SO_METHOD(3, Ping, (int))
  SO_EVENT(4, OnPing, (int))
SO_INTERFACE_END(SOTestIface)

// Shares method names with SOTestIface; implemented by another class of the same module.
SO_INTERFACE_BEGIN(SOTestOther)
  SO_METHOD(0, WhoAmI, (const char**))
  SO_METHOD(1, OnlyInOther, (int*))
SO_INTERFACE_END(SOTestOther)

// The value Mix computes from its arguments.
inline long long MixValue(bool flag, short s, int i, float f, long long big, const char* text) {
  long long n = 0;
  while (text && text[n]) ++n;
  return (flag ? 1000000 : 0) + s + i + static_cast<long long>(f * 10) + big + n;
}
