// Date-time texts of the plug-in host: the registration time of the
// configuration and the module modification time of the plug-in objects.
#pragma once

#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "support-proxy/local_time.h"

namespace Time {

inline constexpr const wchar_t* kDefaultFormat = L"%Y-%m-%d %H:%M:%S";
// The catalogue context under which the default format is translated, so
// that a locale may give its own date format.
inline constexpr const wchar_t* kFormatContext = L"DateTime format (Boost.Date_Time format flags)";

// `time` written with `format` in the date-time library's format language;
// a value that holds no time gives "not-a-date-time".
std::wstring Serialize(const boost::posix_time::ptime& time, const std::wstring& format);
// Serialize with the translated default format; raises std::runtime_error
// when the process-wide locale-manager holder cannot be had.
std::wstring TimeSerialize(const boost::posix_time::ptime& time);
// The translated default format.
std::wstring DefaultFormat();

// 1970-01-01 00:00:00 plus `seconds`, in local time; the invalid time when
// the conversion fails.
boost::posix_time::ptime LocalFromEpochSeconds(uint32_t seconds);

}  // namespace Time
