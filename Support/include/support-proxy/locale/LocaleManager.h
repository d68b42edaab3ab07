// The "LocaleManager" service: the locales delivered with the program, the
// current one, and translation of the program's texts through its catalogue.
// Texts it hands out are borrowed: copy a translation at once.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

extern "C" {

// One locale as clients see it. Texts belong to the service and stay valid
// for its life; an absent value is an empty text, never null.
struct _LocaleInfo {
  const char* LangID;
  const char* LangName;
  const wchar_t* LangNameNative;
  const char* CountryID;
  const char* CountryName;
  const wchar_t* CountryNameNative;
  const char* Encoding;
  void* Reserved;  // always null
};

}  // extern "C"

SO_INTERFACE_BEGIN(LocaleManager)
SO_METHOD(0, GetLocaleInfo, (const char*, const _LocaleInfo**))
SO_METHOD(1, EnumLocalies, (const _LocaleInfo**, unsigned*))
SO_METHOD(2, GetCurrentLocale, (const _LocaleInfo**))
SO_METHOD(3, SetCurrentLocale, (const char*, const _LocaleInfo**))
SO_METHOD(4, TranslateA1, (const char**, const char*))
SO_METHOD(5, TranslateA2, (const char**, const char*, const char*))
SO_METHOD(6, TranslateA3, (const char**, const char*, const char*, int))
SO_METHOD(7, TranslateA4, (const char**, const char*, const char*, const char*, int))
SO_METHOD(8, TranslateW1, (const wchar_t**, const wchar_t*))
SO_METHOD(9, TranslateW2, (const wchar_t**, const wchar_t*, const wchar_t*))
SO_METHOD(10, TranslateW3, (const wchar_t**, const wchar_t*, const wchar_t*, int))
SO_METHOD(11, TranslateW4, (const wchar_t**, const wchar_t*, const wchar_t*, const wchar_t*, int))
SO_METHOD(12, LoadLocaleNameOption, (wchar_t*, unsigned*))
SO_INTERFACE_END(LocaleManager)

// Sent after every switch of the current locale; the data is the new
// locale's _LocaleInfo, the sender the service.
inline constexpr const char* kLocaleChangedNotification = "LocaleManager_Notification_Locale_Changed";
