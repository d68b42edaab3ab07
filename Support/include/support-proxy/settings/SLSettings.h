// The settings storage service "SLSettings": two trees of named sections
// (application-wide and current user) holding typed values. Sections are
// paths of node names joined by one backslash; keys name values within a
// section. Every method takes the scope first.
//
// What callers rely on: reading a value that does not exist fails (code 8,
// with a recorded error) and never answers 0 with a made-up value; a set
// creates its section; the existence tests answer 0 for a missing section;
// calls come from any thread.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

typedef int32_t SLSettingType;
typedef int32_t SLSettingValueType;

namespace SLSettingScope {
inline constexpr SLSettingType kApplication = 0;
inline constexpr SLSettingType kUser = 1;
}  // namespace SLSettingScope

namespace SLSettingValue {
inline constexpr SLSettingValueType kInt = 1;     // 32-bit signed, also flags
inline constexpr SLSettingValueType kLong = 2;    // 32-bit unsigned
inline constexpr SLSettingValueType kString = 3;  // wide text
inline constexpr SLSettingValueType kBinary = 4;  // bytes
}  // namespace SLSettingValue

// Names listed by an enumeration; each name stays valid while the list is held.
SO_INTERFACE_BEGIN(SLNodesList)
SO_METHOD(0, GetCount, (uint32_t*))
SO_METHOD(1, GetNodeName, (uint32_t, const wchar_t**))
SO_INTERFACE_END(SLNodesList)

SO_INTERFACE_BEGIN(SLSettings)
SO_METHOD(0, IsValueExist, (SLSettingType, const wchar_t*, const wchar_t*, int32_t*))
SO_METHOD(1, IsKeyExists, (SLSettingType, const wchar_t*, int32_t*))
SO_METHOD(2, GetValueInt, (SLSettingType, const wchar_t*, const wchar_t*, int32_t*))
SO_METHOD(3, SetValueInt, (SLSettingType, const wchar_t*, const wchar_t*, int32_t))
SO_METHOD(4, GetValueLong, (SLSettingType, const wchar_t*, const wchar_t*, uint32_t*))
SO_METHOD(5, SetValueLong, (SLSettingType, const wchar_t*, const wchar_t*, uint32_t))
// Two slots nobody calls; they answer 8.
SO_METHOD(6, ReservedSlot6, (SLSettingType))
SO_METHOD(7, ReservedSlot7, (SLSettingType))
// With no buffer and length 0: writes the length in characters (no
// terminator). With a buffer of length + 1 characters: fills it, writes the
// characters copied and a terminator; 10 and the needed length when the
// value does not fit.
SO_METHOD(8, GetValueString, (SLSettingType, const wchar_t*, const wchar_t*, wchar_t*, int32_t*))
SO_METHOD(9, SetValueString, (SLSettingType, const wchar_t*, const wchar_t*, const wchar_t*, int32_t))
// The same size protocol in bytes: no buffer gives the size; a buffer too
// small gives 10 and the size, nothing copied.
SO_METHOD(10, GetValueBinary, (SLSettingType, const wchar_t*, const wchar_t*, uint8_t*, int32_t*))
SO_METHOD(11, SetValueBinary, (SLSettingType, const wchar_t*, const wchar_t*, const uint8_t*, int32_t))
SO_METHOD(12, GetValueType, (SLSettingType, const wchar_t*, const wchar_t*, int32_t*))
SO_METHOD(13, EnumerateChildNodes, (SLSettingType, const wchar_t*, SLNodesList**))
SO_METHOD(14, EnumerateChildValues, (SLSettingType, const wchar_t*, SLNodesList**))
SO_METHOD(15, CreateSection, (SLSettingType, const wchar_t*))
SO_METHOD(16, DeleteSection, (SLSettingType, const wchar_t*))
SO_METHOD(17, ClearSection, (SLSettingType, const wchar_t*))
SO_METHOD(18, DeleteKey, (SLSettingType, const wchar_t*, const wchar_t*))
SO_INTERFACE_END(SLSettings)
