/*
 * Converts a UTC time to local wall-clock time through seconds since 1970 and localtime_r, so the
 * system's zone rules for that date apply; fractions of a second are dropped.
 */
#include "support-proxy/local_time.h"

#include <time.h>

#include <stdexcept>

#include <boost/date_time/gregorian/gregorian_types.hpp>

namespace Time {

namespace pt = boost::posix_time;

pt::ptime _LocalAdjustor<pt::ptime>::utc_to_local(const pt::ptime& t) {
  const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
  // Special values such as not_a_date_time have no date to count days from, so they are refused
  // too.
  if (t.is_special() || t < epoch) throw std::out_of_range("Cannot convert dates prior to Jan 1, 1970");
  const long long days = (t.date() - epoch.date()).days();
  const pt::time_duration tod = t.time_of_day();
  // 1970-01-02 01:00:05 gives 86400 + 3600 + 5 = 90005.
  const long long seconds = days * 86400LL + tod.hours() * 3600LL + tod.minutes() * 60LL + tod.seconds();
  const time_t when = static_cast<time_t>(seconds);
  struct tm local {};
  if (!localtime_r(&when, &local)) throw std::runtime_error("Could not convert calendar time to local time");
  // tm counts years from 1900 and months from 0.
  return pt::ptime(boost::gregorian::date(static_cast<unsigned short>(local.tm_year + 1900),
                                          static_cast<unsigned short>(local.tm_mon + 1),
                                          static_cast<unsigned short>(local.tm_mday)),
                   pt::time_duration(local.tm_hour, local.tm_min, local.tm_sec));
}

}  // namespace Time
